#!/usr/bin/env bash
# The demo database in SQLite, created by tools/criar-demo.sh and read with sqlite3.
# Arguments: the gerar_demo executable, a work folder.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
source "$aqui/comum.sh"
export NV_GERAR_DEMO=$1
trabalho=$2/sqlite
raiz=$(cd "$aqui/../.." && pwd)
rm -rf "$trabalho"
mkdir -p "$trabalho"
criar() { "$raiz/tools/criar-demo.sh" "$@" >/dev/null; }

# Default size, and sizes given on the command line (one that adds suppliers).
criar --sqlite "$trabalho/padrao.sqlite"
verificar_banco sqlite "$trabalho/padrao.sqlite" 40 12
criar --sqlite "$trabalho/maior.sqlite" --notas 260 --pagamentos 31
verificar_banco sqlite "$trabalho/maior.sqlite" 260 31
criar --sqlite "$trabalho/vazio.sqlite" --notas 0 --pagamentos 0
verificar_banco sqlite "$trabalho/vazio.sqlite" 0 0

# Each run starts from scratch: the same file twice holds the same rows, not twice as many.
antes=$(resumo sqlite "$trabalho/padrao.sqlite")
criar --sqlite "$trabalho/padrao.sqlite"
igual "segunda criação no mesmo arquivo" "$antes" "$(resumo sqlite "$trabalho/padrao.sqlite")"

# A file that is not a database is replaced.
echo "não é um banco" >"$trabalho/lixo.sqlite"
criar --sqlite "$trabalho/lixo.sqlite" --notas 3 --pagamentos 2
igual "arquivo substituído" 3 "$(q sqlite "$trabalho/lixo.sqlite" "SELECT COUNT(*) FROM ESTENTRA
    WHERE D_EMP = '001' AND D_ALM = '001' AND D_TIP = 0 AND D_EMI BETWEEN '$MES_INI' AND '$MES_FIM'
    AND EXISTS (SELECT 1 FROM CTBREINF_NF_COMPL WHERE NFC_EMP = D_EMP AND NFC_FOR = D_FOR AND NFC_DOC = D_DOC)")"

# A failed run leaves the previous database as it was and no half-made file behind.
for args in "--notas -1" "--notas 1000001" "--pagamentos x" "--desconhecida 1"; do
    # shellcheck disable=SC2086
    if "$raiz/tools/criar-demo.sh" --sqlite "$trabalho/padrao.sqlite" $args >/dev/null 2>&1; then
        falhar "criar-demo aceitou $args"
    fi
    igual "banco anterior intacto após $args" "$antes" "$(resumo sqlite "$trabalho/padrao.sqlite")"
done
igual "arquivos temporários deixados" "" "$(find "$trabalho" -mindepth 1 ! -name '*.sqlite')"

# Dates are ISO text; the table refuses any other form, as a DATE column would.
for data in "05/11/2026" "2026-02-30" "2026-11-5"; do
    if q sqlite "$trabalho/padrao.sqlite" "INSERT INTO CTBREINF_PROTOCOL VALUES
        ('001', 'R-4099', '112026', '$data', '10:00:00', '20261105 10:00:00', '', '0', '')" 2>/dev/null; then
        falhar "data [$data] aceita"
    fi
done
# Oracle takes '' for NULL, so the log refuses an empty event key.
if q sqlite "$trabalho/padrao.sqlite" "INSERT INTO CTBREINF_PROTOCOL VALUES
    ('001', 'R-4099', '', '2026-11-05', '10:00:00', '20261105 10:00:00', '', '0', '')" 2>/dev/null; then
    falhar "chave de evento vazia aceita"
fi
q sqlite "$trabalho/padrao.sqlite" "INSERT INTO CTBREINF_PROTOCOL VALUES
    ('001', 'R-4099', '112026', '2026-11-05', '10:00:00', '20261105 10:00:00', '', '0', '')" ||
    falhar "registro de protocolo válido recusado"

terminar
