#!/usr/bin/env bash
# gerar_demo on its own: the same text every time, the size options, bad options.
# Argument: the gerar_demo executable.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
source "$aqui/comum.sh"
gerar=$1
trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT

# Fixed data: two runs print the same text, in both dialects.
for d in sqlite postgresql; do
    "$gerar" --dialeto "$d" --notas 120 --pagamentos 20 >"$trabalho/a.$d"
    "$gerar" --dialeto="$d" --notas=120 --pagamentos=20 >"$trabalho/b.$d"
    cmp -s "$trabalho/a.$d" "$trabalho/b.$d" || falhar "$d: duas execuções diferentes"
done
# The dialects differ only in how dates are written (and PostgreSQL's encoding line).
igual "diferença entre dialetos" "" "$(diff <(sed -E "s/DATE ('[0-9-]{10}')/\1/g" "$trabalho/a.postgresql" |
    grep -v -e '^SET client_encoding' -e '^-- ') <(grep -v '^-- ' "$trabalho/a.sqlite"))"
grep -q "DATE '2026-11-" "$trabalho/a.postgresql" || falhar "postgresql: datas sem DATE"
"$gerar" >"$trabalho/padrao"
"$gerar" --dialeto sqlite --notas 40 --pagamentos 12 >"$trabalho/explicito"
cmp -s "$trabalho/padrao" "$trabalho/explicito" ||
    falhar "padrão diferente de --dialeto sqlite --notas 40 --pagamentos 12"

# The size of one part does not change the others: payment records are the same for any
# number of invoices.
pagamentos_de() { sed -n '/^INSERT INTO CTBREINF_4010/,/;$/p' "$1"; }
"$gerar" --notas 7 --pagamentos 20 >"$trabalho/c"
"$gerar" --notas 500 --pagamentos 20 >"$trabalho/d"
cmp -s <(pagamentos_de "$trabalho/c") <(pagamentos_de "$trabalho/d") ||
    falhar "registros R-4010 mudam com --notas"

# Bad options: a message, exit status 2, no SQL.
while IFS='|' read -r args mensagem; do
    saida=$trabalho/saida
    set +e
    # shellcheck disable=SC2086
    "$gerar" $args >"$saida" 2>"$trabalho/erro"
    codigo=$?
    set -e
    igual "código de saída de [$args]" 2 "$codigo"
    [ ! -s "$saida" ] || falhar "[$args] escreveu na saída"
    grep -q "$mensagem" "$trabalho/erro" || falhar "[$args]: mensagem sem '$mensagem': $(cat "$trabalho/erro")"
done <<'CASOS'
--notas -1|valor inválido para --notas
--notas 1000001|valor inválido para --notas
--notas 99999999999999999999|valor inválido para --notas
--notas 12x|valor inválido para --notas
--notas|falta o valor
--pagamentos=|valor inválido para --pagamentos
--dialeto oracle|dialeto desconhecido
--dialeto|falta o valor
--tamanho 3|opção desconhecida
extra|opção desconhecida
CASOS
"$gerar" --ajuda | grep -q -- "--pagamentos" || falhar "--ajuda sem o uso"

# A reader that goes away does not leave the generator hanging or crashing.
set +e
"$gerar" --notas 200000 | head -c 1000 >/dev/null
codigo=${PIPESTATUS[0]}
set -e
case $codigo in 0 | 1 | 141) ;; *) falhar "saída fechada: código $codigo" ;; esac

terminar
