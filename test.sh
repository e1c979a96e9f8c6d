#!/usr/bin/env bash
# Runs every test: installs what is missing, starts the services the tests use,
# builds the normal and the sanitizer configuration, runs both test suites and
# a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

bash tools/bootstrap.sh

# Services: a private PostgreSQL cluster (stopped again when this script ends).
source tools/services.sh
nv_start_services
trap nv_stop_services EXIT

echo "== Build (RelWithDebInfo) =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
echo "== Tests =="
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Build (clang: AddressSanitizer + UndefinedBehaviorSanitizer + fuzz targets) =="
# One instrumented tree serves both the sanitizer run of the suite and the fuzz targets,
# so the program is compiled twice in all, not three times. Line tables are all the
# sanitizers' reports need; -O0 halves the compile time of -O1, which the short fuzz
# runs would not win back.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O0" -DNV_SANITIZE=ON -DNV_FUZZ=ON -DNV_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
echo "== Tests under sanitizers =="
# The ODBC runs repeat the database suites through other drivers: the program's code
# they reach is that of the SQLite and PostgreSQL runs, so the sanitizers skip them to
# keep the whole run within its time.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E Odbc

echo "== Fuzzing (libFuzzer, short run) =="
# Every target for a short while on a copy of its corpus (about 2 minutes for all of
# them); tools/fuzz.sh runs them longer and keeps what they find.
mkdir -p build-asan/achados
for f in build-asan/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus="tests/fuzz/corpus/$(basename "$f")"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  "$f" -max_total_time="${NV_FUZZ_SECONDS:-8}" -rss_limit_mb=2048 -max_len=65536 -timeout=30 \
    -artifact_prefix=build-asan/achados/ "$work"
  rm -rf "$work"
done
echo "Todos os testes passaram."
