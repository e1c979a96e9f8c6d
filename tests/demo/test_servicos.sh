#!/usr/bin/env bash
# tools/services.sh on a cluster of its own (another folder and port, so that the
# cluster the other tests use is not touched): start, reuse, stop, recovery from a lock
# file left by a server that no longer runs.
# Skipped when the PostgreSQL server is not installed, unless NV_REQUIRE_PG=1.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
source "$aqui/comum.sh"
raiz=$(cd "$aqui/../.." && pwd)

if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    if [ "${NV_REQUIRE_PG:-}" = 1 ]; then
        echo "FALHA: NV_REQUIRE_PG=1 mas o servidor PostgreSQL não está instalado" >&2
        exit 1
    fi
    echo "servidor PostgreSQL não instalado: teste ignorado"
    exit 77
fi

pasta=$(mktemp -d /tmp/nv-servicos-teste.XXXXXX)
chmod 755 "$pasta"
export NV_SERVICES_DIR=$pasta NV_PG_PORT=$((56000 + $$ % 1000))
unset NV_PG_AVAILABLE PGHOST PGPORT PGUSER
export NV_REQUIRE_PG=1
limpar() {
    bash -c "source '$raiz/tools/services.sh'; nv_stop_services --forcar" >/dev/null 2>&1 || true
    rm -rf "$pasta"
}
trap limpar EXIT

responde() { psql -X -At -h "$pasta/pg" -p "$NV_PG_PORT" -U postgres -d postgres -c "SELECT 1" 2>/dev/null; }

source "$raiz/tools/services.sh"
nv_start_services 2>/dev/null
igual "NV_PG_AVAILABLE" 1 "${NV_PG_AVAILABLE:-}"
igual "PGHOST" "$pasta/pg" "${PGHOST:-}"
igual "PGPORT" "$NV_PG_PORT" "${PGPORT:-}"
igual "consulta pelo ambiente exportado" 1 "$(psql -X -At -c 'SELECT 1' -d postgres)"
igual "codificação" UTF8 "$(psql -X -At -c 'SHOW server_encoding' -d postgres)"
if psql -X -At -h 127.0.0.1 -p "$NV_PG_PORT" -U postgres -d postgres -c "SELECT 1" >/dev/null 2>&1; then :; else
    falhar "sem resposta em 127.0.0.1:$NV_PG_PORT"
fi
pid=$(head -1 "$pasta/pg/data/postmaster.pid")

# Called again, in this shell or in another, the running server is reused; the other
# shell's stop leaves it running, since that shell did not start it.
nv_start_services 2>/dev/null
bash -c "source '$raiz/tools/services.sh'; nv_start_services; nv_stop_services" 2>/dev/null
igual "mesmo servidor após novo início" "$pid" "$(head -1 "$pasta/pg/data/postmaster.pid")"
igual "servidor após parada de outro shell" 1 "$(responde)"

# The shell that started it stops it.
nv_stop_services
igual "servidor após a parada" "" "$(responde || true)"
igual "NV_PG_AVAILABLE após a parada" "" "${NV_PG_AVAILABLE:-}"

# A lock file left behind by a server that no longer runs (a machine reset).
echo "999999" >"$pasta/pg/data/postmaster.pid"
chown --reference="$pasta/pg/data" "$pasta/pg/data/postmaster.pid" 2>/dev/null || true
nv_start_services 2>/dev/null
igual "início com arquivo de trava antigo" 1 "$(responde)"
nv_stop_services

terminar
