# shellcheck shell=bash
# Sourced by the demo database checks: assertions, CNPJ/CPF check digits (computed
# here on their own, not by the generator's code), and the checks of one database,
# written once in SQL that both engines run.
set -euo pipefail

falhas=0
falhar() {
    echo "FALHA: $*" >&2
    falhas=$((falhas + 1))
}
igual() { [ "$2" = "$3" ] || falhar "$1: esperado [$2], obtido [$3]"; }
pelo_menos() { [ "$3" -ge "$2" ] 2>/dev/null || falhar "$1: esperado pelo menos $2, obtido [$3]"; }
terminar() {
    if [ "$falhas" -gt 0 ]; then
        echo "$falhas verificação(ões) falharam" >&2
        exit 1
    fi
    echo "ok"
}

# ---- CNPJ / CPF -------------------------------------------------------------------------

cnpj_digitos_validos() {
    local d=$1 i s r dv1 dv2
    [[ $d =~ ^[0-9]{14}$ ]] || return 1
    local -a p1=(5 4 3 2 9 8 7 6 5 4 3 2) p2=(6 5 4 3 2 9 8 7 6 5 4 3 2)
    s=0
    for i in {0..11}; do s=$((s + ${d:i:1} * p1[i])); done
    r=$((s % 11)); dv1=$((r < 2 ? 0 : 11 - r))
    s=0
    for i in {0..12}; do s=$((s + ${d:i:1} * p2[i])); done
    r=$((s % 11)); dv2=$((r < 2 ? 0 : 11 - r))
    [ "${d:12:1}" = "$dv1" ] && [ "${d:13:1}" = "$dv2" ]
}

cpf_digitos_validos() {
    local d=$1 i s r dv1 dv2
    [[ $d =~ ^[0-9]{11}$ ]] || return 1
    [[ $d =~ ^(.)\1{10}$ ]] && return 1
    s=0
    for i in {0..8}; do s=$((s + ${d:i:1} * (10 - i))); done
    r=$((s % 11)); dv1=$((r < 2 ? 0 : 11 - r))
    s=0
    for i in {0..9}; do s=$((s + ${d:i:1} * (11 - i))); done
    r=$((s % 11)); dv2=$((r < 2 ? 0 : 11 - r))
    [ "${d:9:1}" = "$dv1" ] && [ "${d:10:1}" = "$dv2" ]
}

# Punctuated as the ERP stores them; the program takes the digits by fixed positions,
# so the punctuation must be exactly in place.
cnpj_pontuado_valido() {
    [[ $1 =~ ^[0-9]{2}\.[0-9]{3}\.[0-9]{3}/[0-9]{4}-[0-9]{2}$ ]] &&
        cnpj_digitos_validos "${1:0:2}${1:3:3}${1:7:3}${1:11:4}${1:16:2}"
}
cpf_pontuado_valido() {
    [[ $1 =~ ^[0-9]{3}\.[0-9]{3}\.[0-9]{3}-[0-9]{2}$ ]] &&
        cpf_digitos_validos "${1:0:3}${1:4:3}${1:8:3}${1:12:2}"
}

# ---- Queries ----------------------------------------------------------------------------

# q MOTOR BANCO SQL: rows of the answer, columns separated by "|".
q() {
    case $1 in
        sqlite) sqlite3 -bail -batch -noheader -list -separator '|' "$2" "$3" ;;
        postgresql) psql -X -A -t -q -F '|' -v ON_ERROR_STOP=1 -d "$2" -c "$3" ;;
    esac
}

# Column names of a table, in their order, one line.
colunas() {
    case $1 in
        sqlite) q sqlite "$2" "SELECT upper(name) FROM pragma_table_info('$3') ORDER BY cid" ;;
        postgresql)
            q postgresql "$2" "SELECT upper(column_name) FROM information_schema.columns
                               WHERE table_name = lower('$3') ORDER BY ordinal_position" ;;
    esac | tr '\n' ' ' | sed 's/ $//'
}

TABELAS="CTBEMPR2 CTBFILIAL CTBEXERC CTBSALD2 CTBCONTA REINF_TABELA09 ESTENTRA ESTFORNE
CTBREINF_NF_COMPL CTBREINF_4010 CTBREINF_4020 CTBREINF_PROTOCOL"

# Row count and total of the amounts (in cents) of every table, one line per table: what
# must be the same in both engines.
resumo() {
    local motor=$1 banco=$2 t
    for t in $TABELAS; do
        local soma="0"
        case $t in
            CTBSALD2) soma="SUM(S_CRE11 + S_DEB11 + S_CRE01)" ;;
            ESTENTRA) soma="SUM(D_VLR)" ;;
            CTBREINF_NF_COMPL) soma="SUM(NFC_VLR1 + NFC_VLR2 + NFC_VLR3 + NFC_VLR5 + NFC_VLR6 + NFC_VLR7)" ;;
            CTBREINF_4010) soma="SUM(RI_VLR_BRU + RI_VLR_TRI + RI_VLR_IR)" ;;
            CTBREINF_4020) soma="SUM(RI_VLR_BRU + RI_VLR_IR + RI_AGREG + RI_CSLL + RI_COFINS + RI_PIS)" ;;
            REINF_TABELA09) soma="SUM(T09_ALI)" ;;
        esac
        echo "$t $(q "$motor" "$banco" "SELECT COUNT(*), CAST(ROUND(COALESCE($soma, 0) * 100) AS BIGINT) FROM $t")"
    done
}

MES_INI="2026-11-01"
MES_FIM="2026-11-30"

# verificar_banco MOTOR BANCO NOTAS PAGAMENTOS: the demo data, as the program's queries
# see them.
verificar_banco() {
    local m=$1 b=$2 notas=$3 pagamentos=$4
    local n v

    # Layout the program inserts by position.
    igual "colunas de CTBREINF_4010" \
        "RI_EMP RI_COM RI_13 RI_CPF RI_NOM RI_DE1_CPF RI_DE1_TIP RI_DE1_DES RI_DE2_CPF RI_DE2_TIP RI_DE2_DES RI_DE3_CPF RI_DE3_TIP RI_DE3_DES RI_DE4_CPF RI_DE4_TIP RI_DE4_DES RI_DE5_CPF RI_DE5_TIP RI_DE5_DES RI_REN_COD RI_REN_DAT RI_VLR_BRU RI_VLR_TRI RI_VLR_IR RI_RRA" \
        "$(colunas "$m" "$b" CTBREINF_4010)"
    igual "colunas de CTBREINF_4020" \
        "RI_EMP RI_COM RI_CNPJ RI_NOM RI_REN_COD RI_REN_DAT RI_VLR_BRU RI_VLR_BAS RI_VLR_IR RI_AGR_BAS RI_AGREG RI_CSL_BAS RI_CSLL RI_COF_BAS RI_COFINS RI_PIS_BAS RI_PIS" \
        "$(colunas "$m" "$b" CTBREINF_4020)"
    igual "colunas de CTBREINF_PROTOCOL" \
        "PR_EMP PR_REG PR_COD PR_DAT PR_HOR PR_SEQ PR_PROTOCOL PR_SIT PR_RECIBO" \
        "$(colunas "$m" "$b" CTBREINF_PROTOCOL)"

    # Companies: punctuated CNPJ and CPFs with valid check digits, and the contact person.
    igual "empresas" "001 002" "$(q "$m" "$b" "SELECT E_CO FROM CTBEMPR2 ORDER BY E_CO" | tr '\n' ' ' | sed 's/ $//')"
    while IFS='|' read -r n cgc rci cic nome fone cel email noc cemail; do
        cnpj_pontuado_valido "$cgc" || falhar "empresa $n: CNPJ inválido [$cgc]"
        cpf_pontuado_valido "$rci" || falhar "empresa $n: CPF do contato inválido [$rci]"
        cpf_pontuado_valido "$cic" || falhar "empresa $n: CPF do responsável inválido [$cic]"
        [ -n "$nome" ] && [ -n "$noc" ] || falhar "empresa $n: sem nome de contato/responsável"
        [[ $fone =~ ^[0-9]{10,13}$ ]] || falhar "empresa $n: telefone [$fone]"
        [[ $cel =~ ^[0-9]{10,13}$ ]] || falhar "empresa $n: celular [$cel]"
        [[ $email =~ ^[^@\ ]+@[^@\ ]+\.[a-z]+$ ]] || falhar "empresa $n: e-mail [$email]"
        [[ $cemail =~ ^[^@\ ]+@[^@\ ]+\.[a-z]+$ ]] || falhar "empresa $n: e-mail do responsável [$cemail]"
    done < <(q "$m" "$b" "SELECT E_CO, E_CGC, E_RCI, E_CIC, E_RNO, TRIM(E_DDD) || TRIM(E_TEL), E_TEX,
                                 E_EMAIL, E_NOC, E_CONT_EMAIL FROM CTBEMPR2")
    igual "empresas sem estabelecimento" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBEMPR2 WHERE NOT EXISTS (SELECT 1 FROM CTBFILIAL WHERE F_EMP = E_CO)")"

    # Suppliers: legal entities with CNPJ, individuals with CPF, all punctuated.
    local pj=0 pf=0
    while IFS='|' read -r n tipo doc; do
        case $tipo in
            J) cnpj_pontuado_valido "$doc" || falhar "fornecedor $n: CNPJ inválido [$doc]"; pj=$((pj + 1)) ;;
            F) cpf_pontuado_valido "$doc" || falhar "fornecedor $n: CPF inválido [$doc]"; pf=$((pf + 1)) ;;
            *) falhar "fornecedor $n: tipo [$tipo]" ;;
        esac
        [ ${#n} -eq 6 ] || falhar "fornecedor $n: código de ${#n} caracteres"
    done < <(q "$m" "$b" "SELECT F_CO, F_TIP, F_CG FROM ESTFORNE")
    pelo_menos "fornecedores pessoa jurídica" 8 "$pj"
    pelo_menos "fornecedores pessoa física" 2 "$pf"
    igual "fornecedores" $((19 + notas / 50)) $((pj + pf))

    # Invoices of the month with withholding: the R-2010 preview query.
    local previa="FROM ESTENTRA JOIN CTBREINF_NF_COMPL ON NFC_EMP = D_EMP AND NFC_ALM = D_ALM
                  AND NFC_FOR = D_FOR AND NFC_DOC = D_DOC
                  WHERE D_EMP = '001' AND D_ALM = '001' AND D_TIP = 0
                  AND D_EMI BETWEEN '$MES_INI' AND '$MES_FIM'"
    igual "notas do mês (prévia R-2010)" "$notas" "$(q "$m" "$b" "SELECT COUNT(*) $previa")"
    igual "notas do mês nas somas do evento" "$notas" \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_NF_COMPL WHERE NFC_EMP = '001' AND NFC_ALM = '001'
                        AND NFC_EMI BETWEEN '$MES_INI' AND '$MES_FIM'")"
    igual "notas do mês sem retenção" 0 "$(q "$m" "$b" "SELECT COUNT(*) $previa AND NFC_VLR2 <= 0")"
    igual "retenção fora de 11 % / 3,5 % do bruto" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_NF_COMPL WHERE ABS(NFC_VLR2 - NFC_VLR1 *
                        CASE NFC_IND WHEN '0' THEN 0.11 ELSE 0.035 END) > 0.011
                        OR NFC_VLR3 > NFC_VLR2 OR NFC_VLR5 + NFC_VLR6 + NFC_VLR7 > NFC_VLR1")"
    if [ "$notas" -ge 5 ]; then
        local col
        for col in NFC_VLR5 NFC_VLR6 NFC_VLR7; do
            pelo_menos "notas do mês com $col (aposentadoria especial)" 1 \
                "$(q "$m" "$b" "SELECT COUNT(*) $previa AND $col > 0")"
        done
    fi
    if [ "$notas" -ge 6 ]; then
        pelo_menos "notas do mês com retenção de subempreitada" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) $previa AND NFC_VLR3 > 0")"
    fi
    if [ "$notas" -ge 12 ]; then
        pelo_menos "notas do mesmo prestador no mês" 2 \
            "$(q "$m" "$b" "SELECT MAX(c) FROM (SELECT COUNT(*) AS c $previa GROUP BY D_FOR) x")"
        pelo_menos "números de nota com mais de 10 caracteres" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) $previa AND LENGTH(D_DOC) > 10")"
    fi
    while IFS='|' read -r doc ser tip ind; do
        [[ $doc =~ ^[0-9A-Za-z]{1,15}$ ]] || falhar "nota [$doc]: número"
        [[ $ser =~ ^.{1,5}$ ]] || falhar "nota [$doc]: série [$ser]"
        [[ $tip =~ ^1[0-9]{8}$ ]] || falhar "nota [$doc]: tipo de serviço [$tip]"
        [[ $ind =~ ^[01]$ ]] || falhar "nota [$doc]: indicador de CPRB [$ind]"
    done < <(q "$m" "$b" "SELECT NFC_DOC, NFC_SER, NFC_TIP, NFC_IND FROM CTBREINF_NF_COMPL")
    # Data that belong together.
    igual "complementos sem fornecedor pessoa jurídica" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_NF_COMPL WHERE NOT EXISTS
                        (SELECT 1 FROM ESTFORNE WHERE F_CO = NFC_FOR AND F_TIP = 'J')")"
    igual "complementos sem nota de entrada da mesma data" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_NF_COMPL WHERE NOT EXISTS
                        (SELECT 1 FROM ESTENTRA WHERE D_EMP = NFC_EMP AND D_ALM = NFC_ALM
                         AND D_FOR = NFC_FOR AND D_DOC = NFC_DOC AND D_EMI = NFC_EMI)")"
    igual "entradas de fornecedor inexistente" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM ESTENTRA WHERE NOT EXISTS (SELECT 1 FROM ESTFORNE WHERE F_CO = D_FOR)")"
    # Rows next to the month that its queries must leave out.
    igual "notas de 31/10 e 01/12 com retenção" 2 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM ESTENTRA JOIN CTBREINF_NF_COMPL ON NFC_EMP = D_EMP
                        AND NFC_ALM = D_ALM AND NFC_FOR = D_FOR AND NFC_DOC = D_DOC
                        WHERE D_EMP = '001' AND D_EMI IN ('2026-10-31', '2026-12-01')")"
    igual "notas da empresa 002 no mês" 6 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_NF_COMPL WHERE NFC_EMP = '002'
                        AND NFC_EMI BETWEEN '$MES_INI' AND '$MES_FIM'")"

    # CPRB: the chart of the year, accounts linked to activities of table 09 with a rate.
    local plano25 plano26 emp
    plano25=$(q "$m" "$b" "SELECT E_PCO FROM CTBEXERC WHERE E_EMP = '001' AND E_ANO = 2025")
    plano26=$(q "$m" "$b" "SELECT E_PCO FROM CTBEXERC WHERE E_EMP = '001' AND E_ANO = 2026")
    [ -n "$plano26" ] && [ "$plano25" != "$plano26" ] ||
        falhar "plano de contas por exercício: 2025 [$plano25], 2026 [$plano26]"
    for emp in 001 002; do
        local cprb="FROM CTBSALD2, CTBCONTA, REINF_TABELA09 WHERE S_EMP = '$emp' AND S_FIL = '001'
                    AND S_ANO = 2026 AND C_PC = '$plano26' AND C_CO = S_CON AND C_CPRB = 'S'
                    AND T09_COD = C_CPRB_TAB AND S_CRE11 > 0 AND T09_ALI > 0"
        pelo_menos "contas CPRB com receita em 11/2026, empresa $emp" 2 \
            "$(q "$m" "$b" "SELECT COUNT(*) $cprb")"
    done
    local cprb001="FROM CTBSALD2, CTBCONTA, REINF_TABELA09 WHERE S_EMP = '001' AND S_FIL = '001'
                   AND S_ANO = 2026 AND C_PC = '$plano26' AND C_CO = S_CON AND C_CPRB = 'S'
                   AND T09_COD = C_CPRB_TAB"
    pelo_menos "atividades CPRB com receita, empresa 001" 2 \
        "$(q "$m" "$b" "SELECT COUNT(DISTINCT T09_COD) $cprb001 AND S_CRE11 > 0")"
    pelo_menos "contas de uma mesma atividade" 2 \
        "$(q "$m" "$b" "SELECT MAX(c) FROM (SELECT COUNT(*) AS c $cprb001 AND S_CRE11 > 0 GROUP BY T09_COD) x")"
    pelo_menos "conta CPRB sem crédito no mês, só débito" 1 \
        "$(q "$m" "$b" "SELECT COUNT(*) $cprb001 AND S_CRE11 = 0 AND S_DEB11 > 0")"
    igual "contas CPRB sem atividade na tabela 09" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBCONTA WHERE C_CPRB = 'S' AND NOT EXISTS
                        (SELECT 1 FROM REINF_TABELA09 WHERE T09_COD = C_CPRB_TAB)")"
    igual "códigos da tabela 09 fora do formato" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM REINF_TABELA09 WHERE LENGTH(T09_COD) <> 8 OR T09_ALI <= 0")"
    igual "saldos de conta fora do plano do exercício" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBSALD2 s WHERE NOT EXISTS (SELECT 1 FROM CTBEXERC e, CTBCONTA c
                        WHERE e.E_EMP = s.S_EMP AND e.E_ANO = s.S_ANO AND c.C_PC = e.E_PCO AND c.C_CO = s.S_CON)")"
    igual "saldos de estabelecimento inexistente" 0 \
        "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBSALD2 WHERE NOT EXISTS
                        (SELECT 1 FROM CTBFILIAL WHERE F_EMP = S_EMP AND SUBSTR(F_COD, 1, 3) = S_FIL)")"

    # R-4010 records of the period.
    local r4010="FROM CTBREINF_4010 WHERE RI_EMP = '001' AND RI_COM = '11/2026'"
    igual "registros R-4010 de 11/2026" "$pagamentos" "$(q "$m" "$b" "SELECT COUNT(*) $r4010")"
    if [ "$pagamentos" -ge 5 ]; then
        pelo_menos "beneficiário com pagamento comum e 13º" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) FROM (SELECT RI_CPF $r4010 GROUP BY RI_CPF
                            HAVING COUNT(DISTINCT RI_13) = 2) x")"
        pelo_menos "registros com dois dependentes ou mais" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) $r4010 AND COALESCE(RI_DE1_CPF, '') <> '' AND COALESCE(RI_DE2_CPF, '') <> ''")"
        pelo_menos "dependente \"Agregado/Outros\" com descrição" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) $r4010 AND RI_DE1_TIP = 8 AND COALESCE(RI_DE1_DES, '') <> ''")"
        pelo_menos "dependente com relação e sem CPF" 1 \
            "$(q "$m" "$b" "SELECT COUNT(*) $r4010 AND COALESCE(RI_DE1_CPF, '') = '' AND RI_DE1_TIP >= 0")"
    fi
    local dep=""
    for n in 1 2 3 4 5; do
        dep="$dep${dep:+ UNION ALL }SELECT RI_DE${n}_CPF, RI_DE${n}_TIP, COALESCE(RI_DE${n}_DES, '') FROM CTBREINF_4010"
    done
    while IFS='|' read -r n tipo v; do
        if [ -n "$n" ]; then cpf_digitos_validos "$n" || falhar "dependente: CPF inválido [$n]"; fi
        [[ $tipo =~ ^(-1|[0-8])$ ]] || falhar "dependente [$n]: relação [$tipo]"
        [ ${#v} -le 30 ] || falhar "dependente [$n]: descrição longa"
    done < <(q "$m" "$b" "$dep")
    while IFS='|' read -r n v tipo cod dat rra; do
        cpf_digitos_validos "$n" || falhar "R-4010: CPF inválido [$n]"
        [[ $v =~ ^[SN]$ && $rra =~ ^[SN]$ ]] || falhar "R-4010 [$n]: indicadores [$v] [$rra]"
        [[ $cod =~ ^[0-9]{5}$ ]] && natureza_conhecida "$cod" || falhar "R-4010 [$n]: natureza [$cod]"
        [ "${tipo}" = ok ] || falhar "R-4010 [$n]: valores incoerentes"
        [[ $dat > "$MES_INI" || $dat = "$MES_INI" ]] && [[ $dat < "$MES_FIM" || $dat = "$MES_FIM" ]] ||
            falhar "R-4010 [$n]: data [$dat] fora do mês"
    done < <(q "$m" "$b" "SELECT RI_CPF, RI_13, CASE WHEN RI_VLR_TRI <= RI_VLR_BRU AND RI_VLR_IR >= 0
                           AND RI_VLR_IR < RI_VLR_TRI + 0.01 AND RI_VLR_BRU > 0 THEN 'ok' ELSE 'x' END,
                           RI_REN_COD, RI_REN_DAT, RI_RRA $r4010")

    # R-4020 records of the period.
    local r4020="FROM CTBREINF_4020 WHERE RI_EMP = '001' AND RI_COM = '11/2026'"
    igual "registros R-4020 de 11/2026" "$pagamentos" "$(q "$m" "$b" "SELECT COUNT(*) $r4020")"
    while IFS='|' read -r n cod dat v; do
        cnpj_digitos_validos "$n" || falhar "R-4020: CNPJ inválido [$n]"
        [[ $cod =~ ^[0-9]{5}$ ]] && natureza_conhecida "$cod" || falhar "R-4020 [$n]: natureza [$cod]"
        [ "$v" = ok ] || falhar "R-4020 [$n]: valores incoerentes"
        [[ $dat > "$MES_INI" || $dat = "$MES_INI" ]] && [[ $dat < "$MES_FIM" || $dat = "$MES_FIM" ]] ||
            falhar "R-4020 [$n]: data [$dat] fora do mês"
    done < <(q "$m" "$b" "SELECT RI_CNPJ, RI_REN_COD, RI_REN_DAT, CASE WHEN RI_VLR_BRU > 0
                           AND RI_VLR_BAS <= RI_VLR_BRU AND RI_VLR_IR < RI_VLR_BAS
                           AND RI_AGREG <= RI_AGR_BAS AND RI_CSLL <= RI_CSL_BAS
                           AND RI_COFINS <= RI_COF_BAS AND RI_PIS <= RI_PIS_BAS
                           THEN 'ok' ELSE 'x' END $r4020")
    if [ "$pagamentos" -ge 7 ]; then
        pelo_menos "R-4020 com CSLL, Cofins e PIS" 1 "$(q "$m" "$b" "SELECT COUNT(*) $r4020 AND RI_CSLL > 0 AND RI_COFINS > 0 AND RI_PIS > 0")"
        pelo_menos "R-4020 com retenção agregada" 1 "$(q "$m" "$b" "SELECT COUNT(*) $r4020 AND RI_AGREG > 0")"
    fi

    # Protocol log: earlier sends, with a sortable stamp.
    pelo_menos "protocolos já registrados" 1 "$(q "$m" "$b" "SELECT COUNT(*) FROM CTBREINF_PROTOCOL")"
    while IFS='|' read -r n v; do
        [[ $v =~ ^[0-9]{8}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || falhar "protocolo $n: PR_SEQ [$v]"
    done < <(q "$m" "$b" "SELECT PR_COD, PR_SEQ FROM CTBREINF_PROTOCOL")
}

# Nature-of-income codes of the reference table.
NATUREZAS_CSV=${NATUREZAS_CSV:-}
natureza_conhecida() {
    [ -n "$NATUREZAS_CSV" ] || return 0
    grep -q "^$1;" "$NATUREZAS_CSV"
}
