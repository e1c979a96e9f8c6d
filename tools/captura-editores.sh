#!/usr/bin/env bash
# Screenshots of the payment record editors (R-4010 and R-4020) on the demo database
# (SQLite, company 001, period 11/2026, a record loaded), drawn by the X server of a
# private Xvfb display. Prints the two PNG paths.
#
#   tools/captura-editores.sh [--build PASTA] [--saida PASTA]
#
# PASTA is the build folder (default build/, or NV_BUILD_DIR); the editors' widget test
# and gerar_demo are built there when missing, and the test draws the windows. Needs Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

source "$root/tools/captura-comum.sh"
nv_captura_opcoes "$0" "$@"
[ -n "$saida" ] || saida=$build
mkdir -p "$saida"
saida=$(cd "$saida" && pwd)

command -v Xvfb >/dev/null || { echo "captura-editores: Xvfb não encontrado" >&2; exit 1; }
teste=$build/tests/app/app_test_editores_pagamento
if [ ! -x "$teste" ] || [ ! -x "$build/demo/gerar_demo" ]; then
    cmake --build "$build" -j2 --target app_test_editores_pagamento gerar_demo >&2
fi

tmp=$(mktemp -d)
xvfb=""
encerrar() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap encerrar EXIT

nv_iniciar_xvfb "$tmp"
HOME=$tmp QT_QPA_PLATFORM=xcb NV_CAPTURA_EDITORES=$saida \
    "$teste" captura_das_janelas >"$tmp/teste.log" 2>&1 || { cat "$tmp/teste.log" >&2; exit 1; }
grep -q "^PASS   : .*captura_das_janelas" "$tmp/teste.log" || { cat "$tmp/teste.log" >&2; exit 1; }
echo "$saida/editor-r4010.png"
echo "$saida/editor-r4020.png"
