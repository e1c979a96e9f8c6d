# Shared by the screenshot scripts: a private Xvfb display (tools/captura-janela.sh,
# tools/captura-editores.sh) and the options --build and --saida (captura-editores.sh).
# Sourced, not run.

# nv_captura_opcoes SCRIPT "$@": reads --build PASTA and --saida CAMINHO (and the help,
# lines 2 to 9 of SCRIPT); sets `build` (absolute; default build/ or NV_BUILD_DIR) and
# `saida` (empty when not given).
nv_captura_opcoes() {
    local script=$1 nome
    nome=$(basename "$script" .sh)
    shift
    build=${NV_BUILD_DIR:-$root/build}
    saida=""
    while [ $# -gt 0 ]; do
        case $1 in
            --build) [ $# -ge 2 ] || { echo "$nome: --build espera uma pasta" >&2; exit 2; }
                     build=$2; shift 2 ;;
            --saida) [ $# -ge 2 ] || { echo "$nome: --saida espera um caminho" >&2; exit 2; }
                     saida=$2; shift 2 ;;
            -h | --ajuda | --help) sed -n '2,9p' "$script" | sed 's/^# \{0,1\}//'; exit 0 ;;
            *) echo "$nome: opção desconhecida: $1" >&2; exit 2 ;;
        esac
    done
    build=$(cd "$build" && pwd)
}

# nv_iniciar_xvfb PASTA: starts Xvfb on a display it picks itself (its number written in
# PASTA/display, its messages in PASTA/xvfb.log), exports DISPLAY and sets `xvfb` to its
# process id, for the caller's clean-up.
nv_iniciar_xvfb() {
    local pasta=$1
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$pasta/display" 2>"$pasta/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$pasta/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || { cat "$pasta/xvfb.log" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$pasta/display" ] || { echo "o Xvfb não informou o display" >&2; exit 1; }
    export DISPLAY=:$(head -n1 "$pasta/display")
}
