#!/usr/bin/env bash
# Creates the demo ERP database from scratch: the tables of demo/schema-<engine>.sql and
# the data printed by gerar_demo.
#
#   tools/criar-demo.sh [--sqlite ARQUIVO] [--postgresql NOME_BANCO] [--notas N] [--pagamentos N]
#
# Without --sqlite or --postgresql it creates the SQLite file demo/demo.sqlite. Both may be
# given to create both. PostgreSQL is reached through the usual PGHOST, PGPORT and PGUSER
# (tools/services.sh sets them for the cluster of this checkout).
# The new database replaces the old one only once it is complete: a failed run leaves the
# previous database as it was.
# gerar_demo is built in build/ when needed; NV_GERAR_DEMO names another executable.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

uso() {
    sed -n '5p' "$0" | sed 's/^#   /Uso: /' >&2
    exit 2
}

sqlite=""
postgresql=""
opcoes=()
while [ $# -gt 0 ]; do
    case $1 in
        --sqlite) [ $# -ge 2 ] || uso; sqlite=$2; shift 2 ;;
        --postgresql) [ $# -ge 2 ] || uso; postgresql=$2; shift 2 ;;
        --notas | --pagamentos)
            [ $# -ge 2 ] || uso
            case $2 in '' | *[!0-9]*) echo "criar-demo: $1 espera um número: $2" >&2; exit 2 ;; esac
            opcoes+=("$1" "$2"); shift 2 ;;
        -h | --ajuda | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "criar-demo: opção desconhecida: $1" >&2; uso ;;
    esac
done
if [ -z "$sqlite" ] && [ -z "$postgresql" ]; then
    sqlite=$root/demo/demo.sqlite
fi

gerador=${NV_GERAR_DEMO:-}
if [ -z "$gerador" ]; then
    # A build folder configured before demo/ existed does not know the target yet.
    if [ ! -f "$root/build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
    fi
    if ! cmake --build "$root/build" --target gerar_demo >/dev/null 2>&1; then
        cmake -S "$root" -B "$root/build" >/dev/null
        cmake --build "$root/build" --target gerar_demo >/dev/null
    fi
    gerador=$root/build/demo/gerar_demo
fi
[ -x "$gerador" ] || { echo "criar-demo: gerador não encontrado: $gerador" >&2; exit 1; }

# Checks the options before anything is dropped.
"$gerador" "${opcoes[@]}" >/dev/null

if [ -n "$sqlite" ]; then
    command -v sqlite3 >/dev/null || { echo "criar-demo: sqlite3 não instalado" >&2; exit 1; }
    mkdir -p "$(dirname "$sqlite")"
    novo="$sqlite.novo.$$"
    trap 'rm -f "$novo"' EXIT
    rm -f "$novo"
    { cat "$root/demo/schema-sqlite.sql"; "$gerador" --dialeto sqlite "${opcoes[@]}"; } |
        sqlite3 -bail "$novo"
    rm -f "$sqlite-journal" "$sqlite-wal" "$sqlite-shm"
    mv -f "$novo" "$sqlite"
    trap - EXIT
    echo "Banco SQLite de demonstração: $sqlite"
fi

if [ -n "$postgresql" ]; then
    command -v psql >/dev/null || { echo "criar-demo: psql não instalado" >&2; exit 1; }
    if ! [[ $postgresql =~ ^[A-Za-z_][A-Za-z0-9_]{0,49}$ ]]; then
        echo "criar-demo: nome de banco inválido: $postgresql (letras, dígitos e _)" >&2
        exit 2
    fi
    export PGOPTIONS="${PGOPTIONS:-} -c client_min_messages=warning"
    manutencao=${NV_PG_MANUTENCAO:-postgres}
    novo="${postgresql}__novo"
    sql() { psql -X -q -v ON_ERROR_STOP=1 -d "$manutencao" "$@"; }
    sql -c "DROP DATABASE IF EXISTS \"$novo\" WITH (FORCE)" \
        -c "CREATE DATABASE \"$novo\" TEMPLATE template0 ENCODING 'UTF8'"
    if ! { cat "$root/demo/schema-postgresql.sql"; "$gerador" --dialeto postgresql "${opcoes[@]}"; } |
        psql -X -q -v ON_ERROR_STOP=1 -d "$novo" >/dev/null; then
        sql -c "DROP DATABASE IF EXISTS \"$novo\" WITH (FORCE)" || true
        echo "criar-demo: falha ao carregar o banco PostgreSQL $postgresql" >&2
        exit 1
    fi
    sql -c "DROP DATABASE IF EXISTS \"$postgresql\" WITH (FORCE)" \
        -c "ALTER DATABASE \"$novo\" RENAME TO \"$postgresql\""
    echo "Banco PostgreSQL de demonstração: $postgresql (${PGHOST:-localhost}:${PGPORT:-5432})"
fi
echo "Formato de data para a linha de comando do programa: yyyy-mm-dd"
