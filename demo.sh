#!/usr/bin/env bash
# Runs the demo: installs what is missing, builds the project, creates the demo ERP
# database (SQLite, demo/demo.sqlite, period 11/2026) and shows what is in it.
set -euo pipefail
cd "$(dirname "$0")"

bash tools/bootstrap.sh

echo "== Compilação =="
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"

echo "== Banco de demonstração =="
banco=demo/demo.sqlite
NV_GERAR_DEMO=build/demo/gerar_demo tools/criar-demo.sh --sqlite "$banco"

consulta() { sqlite3 -batch -header -column "$banco" "$1"; echo; }
echo
echo "Empresas:"
consulta "SELECT E_CO AS Código, E_NO AS Nome, E_CGC AS CNPJ, E_RNO AS Contato FROM CTBEMPR2 ORDER BY E_CO"
echo "Notas de serviço com retenção de INSS em 11/2026 (R-2010):"
consulta "SELECT NFC_EMP AS Empresa, COUNT(*) AS Notas, COUNT(DISTINCT NFC_FOR) AS Prestadores,
                 printf('%.2f', SUM(NFC_VLR1)) AS Bruto, printf('%.2f', SUM(NFC_VLR2)) AS Retido,
                 SUM(NFC_VLR5 + NFC_VLR6 + NFC_VLR7 > 0) AS \"Aposent. especial\"
          FROM CTBREINF_NF_COMPL
          WHERE NFC_ALM = '001' AND NFC_EMI BETWEEN '2026-11-01' AND '2026-11-30'
          GROUP BY NFC_EMP ORDER BY NFC_EMP"
echo "Receita sujeita à CPRB em 11/2026 (R-2060):"
consulta "SELECT S_EMP AS Empresa, T09_COD AS Atividade, printf('%.2f', T09_ALI) AS '%',
                 printf('%.2f', SUM(S_CRE11 - S_DEB11)) AS Receita
          FROM CTBSALD2
          JOIN CTBEXERC ON E_EMP = S_EMP AND E_ANO = S_ANO
          JOIN CTBCONTA ON C_PC = E_PCO AND C_CO = S_CON
          JOIN REINF_TABELA09 ON T09_COD = C_CPRB_TAB
          WHERE S_ANO = 2026 AND C_CPRB = 'S' AND S_CRE11 > 0
          GROUP BY S_EMP, T09_COD, T09_ALI ORDER BY S_EMP, T09_COD"
echo "Pagamentos de 11/2026 (R-4010 pessoas físicas, R-4020 pessoas jurídicas):"
consulta "SELECT RI_EMP AS Empresa, 'R-4010' AS Evento, COUNT(*) AS Registros,
                 SUM(RI_13 = 'S') AS \"13º salário\", printf('%.2f', SUM(RI_VLR_BRU)) AS Bruto,
                 printf('%.2f', SUM(RI_VLR_IR)) AS IR
          FROM CTBREINF_4010 WHERE RI_COM = '11/2026' GROUP BY RI_EMP
          UNION ALL
          SELECT RI_EMP, 'R-4020', COUNT(*), 0, printf('%.2f', SUM(RI_VLR_BRU)),
                 printf('%.2f', SUM(RI_VLR_IR))
          FROM CTBREINF_4020 WHERE RI_COM = '11/2026' GROUP BY RI_EMP
          ORDER BY 1, 2"
