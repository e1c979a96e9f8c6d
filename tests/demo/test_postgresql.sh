#!/usr/bin/env bash
# The demo database in PostgreSQL, created by tools/criar-demo.sh and read with psql,
# checked as in SQLite and compared with SQLite table by table.
# Arguments: the gerar_demo executable, a work folder.
# Needs the server of tools/services.sh (NV_PG_AVAILABLE=1); without it the test is
# skipped, or fails when NV_REQUIRE_PG=1.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
source "$aqui/comum.sh"
export NV_GERAR_DEMO=$1
trabalho=$2/postgresql
raiz=$(cd "$aqui/../.." && pwd)

if [ "${NV_PG_AVAILABLE:-}" != 1 ]; then
    if [ "${NV_REQUIRE_PG:-}" = 1 ]; then
        echo "FALHA: NV_REQUIRE_PG=1 mas não há PostgreSQL (source tools/services.sh; nv_start_services)" >&2
        exit 1
    fi
    echo "PostgreSQL indisponível (NV_PG_AVAILABLE não é 1): teste ignorado"
    exit 77
fi
psql -X -q -c "SELECT 1" -d postgres >/dev/null || { echo "FALHA: servidor não responde" >&2; exit 1; }

rm -rf "$trabalho"
mkdir -p "$trabalho"
bancos=()
remover() {
    local b
    for b in "${bancos[@]}"; do
        psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$b\" WITH (FORCE)" >/dev/null 2>&1 || true
    done
}
trap remover EXIT
novo_banco() { echo "nv_demo_teste_$$_$1"; }

for tamanho in "40 12" "75 9"; do
    read -r notas pagamentos <<<"$tamanho"
    pg=$(novo_banco "$notas")
    bancos+=("$pg")
    lite=$trabalho/$notas.sqlite
    "$raiz/tools/criar-demo.sh" --postgresql "$pg" --sqlite "$lite" \
        --notas "$notas" --pagamentos "$pagamentos" >/dev/null
    verificar_banco postgresql "$pg" "$notas" "$pagamentos"
    # The same rows and amounts in both engines.
    igual "PostgreSQL e SQLite ($tamanho)" "$(resumo sqlite "$lite")" "$(resumo postgresql "$pg")"
    # The same tables and columns.
    for t in $TABELAS; do
        igual "colunas de $t nos dois motores" "$(colunas sqlite "$lite" "$t")" "$(colunas postgresql "$pg" "$t")"
    done
done
igual "tabelas no PostgreSQL" "$(echo $TABELAS | tr ' ' '\n' | sort | tr '\n' ' ')" \
    "$(q postgresql "$pg" "SELECT upper(table_name) FROM information_schema.tables
                          WHERE table_schema = 'public' ORDER BY 1" | tr '\n' ' ')"

# Recreated from scratch, and a failed run keeps the previous database.
antes=$(resumo postgresql "$pg")
"$raiz/tools/criar-demo.sh" --postgresql "$pg" --notas 75 --pagamentos 9 >/dev/null
igual "segunda criação no mesmo banco" "$antes" "$(resumo postgresql "$pg")"
if "$raiz/tools/criar-demo.sh" --postgresql "$pg" --notas abc >/dev/null 2>&1; then
    falhar "criar-demo aceitou --notas abc"
fi
igual "banco anterior intacto" "$antes" "$(resumo postgresql "$pg")"
if "$raiz/tools/criar-demo.sh" --postgresql "x; DROP DATABASE postgres" >/dev/null 2>&1; then
    falhar "criar-demo aceitou um nome de banco com SQL"
fi

# Dates are DATE columns: the program's text in "yyyy-mm-dd" goes in, a day the month
# does not have does not; an empty event key is refused as Oracle refuses it.
q postgresql "$pg" "INSERT INTO CTBREINF_PROTOCOL VALUES ('001', 'R-4099', '112026',
    '2026-11-05', '10:00:00', '20261105 10:00:00', '', '0', '')" >/dev/null ||
    falhar "registro de protocolo válido recusado"
for valores in "'112026', '2026-02-30'" "'', '2026-11-05'"; do
    if q postgresql "$pg" "INSERT INTO CTBREINF_PROTOCOL VALUES ('001', 'R-4099', $valores,
        '10:00:00', '20261105 10:00:00', '', '0', '')" >/dev/null 2>&1; then
        falhar "registro de protocolo aceito: $valores"
    fi
done
igual "data lida de volta" "2026-11-05" \
    "$(q postgresql "$pg" "SELECT PR_DAT FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-4099'")"

terminar
