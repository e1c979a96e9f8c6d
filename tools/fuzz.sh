#!/usr/bin/env bash
# Runs the libFuzzer targets (tests/fuzz) for as long as asked and keeps what they learn:
# the kept corpus tests/fuzz/corpus/<target> becomes the smallest set of inputs, old and
# new, that reaches every code edge any of them reaches (so it grows only with new code
# reached, and stays small enough for the short run of test.sh); a crash leaves its input
# under build-fuzz/achados/<target>/ and the script ends with status 1.
#
#   tools/fuzz.sh [-s SECONDS] [-j JOBS] [--sem-build] [TARGET...]
#
# TARGET is a name with or without "fuzz_" (default: every target); SECONDS is the time
# of each target (default 600); JOBS targets run side by side (default 1). Each run's
# log is build-fuzz/logs/<target>.log; a summary line per target shows runs, seconds,
# coverage (cov), features (ft) and the corpus size after the merge.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

segundos=600
paralelos=1
construir=1
alvos=()
while [ $# -gt 0 ]; do
  case "$1" in
    -s) segundos="${2:-}"; shift 2 ;;
    -s*) segundos="${1#-s}"; shift ;;
    -j) paralelos="${2:-}"; shift 2 ;;
    -j*) paralelos="${1#-j}"; shift ;;
    --sem-build) construir=0; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) alvos+=("fuzz_${1#fuzz_}"); shift ;;
  esac
done
case "$segundos" in ''|*[!0-9]*) echo "fuzz.sh: -s espera um número de segundos" >&2; exit 2 ;; esac
case "$paralelos" in ''|*[!0-9]*|0) echo "fuzz.sh: -j espera um número positivo" >&2; exit 2 ;; esac

build=build-fuzz
if [ "$construir" = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DNV_FUZZ=ON -DNV_TESTS=OFF -DNV_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target nv_fuzzers
fi
if [ ${#alvos[@]} -eq 0 ]; then
  for f in "$build"/tests/fuzz/fuzz_*; do [ -x "$f" ] && alvos+=("$(basename "$f")"); done
fi
mkdir -p "$build/logs" "$build/achados"

# One target: fuzz a copy of its corpus, then merge what is new into the kept corpus.
rodar() {
  local alvo="$1" exe="$build/tests/fuzz/$1" corpus="tests/fuzz/corpus/$1"
  local log="$build/logs/$alvo.log" achados="$build/achados/$alvo/" trabalho minimo
  if [ ! -x "$exe" ]; then echo "$alvo: não construído" >&2; return 1; fi
  mkdir -p "$corpus" "$achados"
  trabalho=$(mktemp -d)
  cp -r "$corpus"/. "$trabalho"/
  local rc=0
  "$exe" -max_total_time="$segundos" -rss_limit_mb=2048 -max_len=65536 -timeout=30 \
    -artifact_prefix="$achados" -print_final_stats=1 "$trabalho" >"$log" 2>&1 || rc=$?
  # Edges only (no hit counts): a corpus per distinct count would be ten times larger.
  minimo=$(mktemp -d)
  if "$exe" -merge=1 -use_counters=0 -rss_limit_mb=2048 "$minimo" "$corpus" "$trabalho" \
       >>"$log" 2>&1 && [ -n "$(ls -A "$minimo")" ]; then
    find "$corpus" -maxdepth 1 -type f -delete
    cp "$minimo"/. "$corpus"/ -r
  fi
  rm -rf "$trabalho" "$minimo"
  local execs cov ft tamanho
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  tamanho=$(ls "$corpus" | wc -l)
  printf '%-28s %s runs=%s s=%s cov=%s ft=%s corpus=%s\n' "$alvo" \
    "$([ $rc = 0 ] && echo ok || echo ACHADO)" "${execs:-?}" "$segundos" "${cov:-?}" "${ft:-?}" "$tamanho"
  return $rc
}

falhas=0
ativos=0
for alvo in "${alvos[@]}"; do
  rodar "$alvo" &
  ativos=$((ativos + 1))
  if [ "$ativos" -ge "$paralelos" ]; then
    wait -n || falhas=$((falhas + 1))
    ativos=$((ativos - 1))
  fi
done
while [ "$ativos" -gt 0 ]; do
  wait -n || falhas=$((falhas + 1))
  ativos=$((ativos - 1))
done
if [ "$falhas" -gt 0 ]; then
  echo "fuzz.sh: $falhas alvo(s) com achados; entradas em $build/achados/, registros em $build/logs/" >&2
  exit 1
fi
