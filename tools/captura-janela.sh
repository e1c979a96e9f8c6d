#!/usr/bin/env bash
# Starts the desktop program on the demo database (SQLite, company 001) under a private
# Xvfb display and takes a screenshot of its main window. Prints the PNG path.
#
#   tools/captura-janela.sh [--build PASTA] [--saida ARQUIVO.png] [--tela4]
#
# PASTA is the build folder (default build/, or NV_BUILD_DIR); efd-reinf and gerar_demo
# are built there when missing. With --tela4 the screenshot shows the R-2060 screen of
# 11/2026, opened as a user would ("Eventos" tab, R-2060, the period, "Gerar XML"; needs
# xdotool). Works without a display: Xvfb picks a free display number itself. Needs Xvfb,
# xwininfo and ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=${NV_BUILD_DIR:-$root/build}
saida=""
tela4=""
while [ $# -gt 0 ]; do
    case $1 in
        --build) [ $# -ge 2 ] || { echo "captura-janela: --build espera uma pasta" >&2; exit 2; }
                 build=$2; shift 2 ;;
        --saida) [ $# -ge 2 ] || { echo "captura-janela: --saida espera um arquivo" >&2; exit 2; }
                 saida=$2; shift 2 ;;
        --tela4) tela4=1; shift ;;
        -h | --ajuda | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "captura-janela: opção desconhecida: $1" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
[ -n "$saida" ] || saida=$build/captura-janela.png
case $saida in /*) ;; *) saida=$PWD/$saida ;; esac

necessarios=(Xvfb xwininfo import)
[ -z "$tela4" ] || necessarios+=(xdotool)
for programa in "${necessarios[@]}"; do
    command -v "$programa" >/dev/null || { echo "captura-janela: $programa não encontrado" >&2; exit 1; }
done
if [ ! -x "$build/efd-reinf" ] || [ ! -x "$build/demo/gerar_demo" ]; then
    cmake --build "$build" -j2 --target efd-reinf gerar_demo >&2
fi

tmp=$(mktemp -d)
xvfb=""
programa=""
encerrar() {
    [ -n "$programa" ] && kill "$programa" 2>/dev/null && wait "$programa" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap encerrar EXIT

NV_GERAR_DEMO=$build/demo/gerar_demo "$root/tools/criar-demo.sh" --sqlite "$tmp/demo.sqlite" >/dev/null

source "$root/tools/captura-comum.sh"
nv_iniciar_xvfb "$tmp"

# A private home keeps the user's settings folder and secret key out of it; the settings
# file beside the executable is only read.
HOME=$tmp QT_QPA_PLATFORM=xcb "$build/efd-reinf" yyyy-mm-dd sqlite "" 0 "$tmp/demo.sqlite" "" "" 001 \
    >"$tmp/programa.log" 2>&1 &
programa=$!

janela=""
for _ in $(seq 150); do
    janela=$(xwininfo -root -tree 2>/dev/null | awk '/"EFD - REINF"/ { print $1; exit }')
    [ -n "$janela" ] && break
    kill -0 "$programa" 2>/dev/null || { cat "$tmp/programa.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$janela" ] || { echo "captura-janela: a janela principal não apareceu" >&2; exit 1; }
sleep 1.5  # first paint and the company list
if [ -n "$tela4" ]; then
    # Points of the window's layout (1065 x 648, fixed): the "Eventos" tab, the R-2060
    # radio button, its period field and "Gerar XML".
    clicar() { xdotool mousemove --window "$janela" "$1" "$2" click 1; sleep 0.4; }
    clicar 247 49
    clicar 222 126
    clicar 961 82
    xdotool key Home
    xdotool type --delay 60 112026
    sleep 0.3
    clicar 97 126
    sleep 1.5  # the ledger query and the screen's paint
fi
import -window "$janela" "$saida"
echo "$saida"
