#!/usr/bin/env bash
# Runs the demo: installs what is missing, builds the project, creates the demo ERP
# database (SQLite, demo/demo.sqlite, period 11/2026) and shows what is in it, starts the
# local sandbox of the tax authority's services, signs and sends an event to it with the
# demo certificate, consults the lot, generates and sends the month's R-2010 and R-2060
# from the database, and opens the desktop program on the demo database as the ERP would
# (under Xvfb when there is no display).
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

# ---------------------------------------------------------------------------------
# The road of an event: the local sandbox of the tax authority, the demo certificate
# (test material made by the build in build/pki), signing, sending and consulting.
saida=demo/saida
mkdir -p "$saida"
pki=build/pki
reinf=build/reinf
[ -x "$reinf" ] && [ -f "$pki/ecnpj.pfx" ] || { echo "Compilação incompleta: falta $reinf ou $pki"; exit 1; }

echo "== Sandbox da Receita (local, HTTPS com certificado de cliente) =="
pronto="$saida/sandbox.log"
# A fresh sandbox each run: the demo event keeps its Id, which a sandbox that already
# took it would refuse as a duplicate.
rm -f "$saida/sandbox.sqlite"
"$reinf" sandbox --porta 0 --certificado "$pki/servidor.pem" --chave "$pki/servidor-chave.pem" \
  --ca "$pki/cadeia-ca.pem" --schemas build/Schemas --atraso 2 \
  --dados "$saida/sandbox.sqlite" > "$pronto" 2>&1 &
sandbox_pid=$!
trap 'kill $sandbox_pid 2>/dev/null || true' EXIT
porta=""
for _ in $(seq 1 100); do
  porta=$(sed -n 's#.*https://127\.0\.0\.1:\([0-9]*\).*#\1#p' "$pronto" | head -n 1)
  [ -n "$porta" ] && break
  sleep 0.1
done
[ -n "$porta" ] || { cat "$pronto"; echo "O sandbox não iniciou."; exit 1; }
cat "$pronto"

# Service table pointing both environments at the sandbox (same format as the built-in one).
servicos="$saida/NvReinfServicos.ini"
{
  for secao in Reinf_H Reinf_P; do
    echo "[$secao]"
    echo "EnviarLoteEventos_2.10=https://localhost:$porta/recepcao/lotes"
    echo "ConsultarLoteEventos_2.10=https://localhost:$porta/consulta"
    echo "EnviarLoteEventos_1.40=https://localhost:$porta/WsREINF/RecepcaoLoteReinf.svc"
    echo "ConsultarLoteEventos_1.40=https://localhost:$porta/WsREINFConsultas/ConsultasReinf.svc"
  done
} > "$servicos"

export NV_DEMO_SENHA=1234   # password of the demo test certificate
comuns=(--pfx "$pki/ecnpj.pfx" --senha-env NV_DEMO_SENHA --schemas build/Schemas
        --versao v2_01_02 --ambiente restrita --saida "$saida"
        --servicos "$servicos" --ca-servidor "$pki/cadeia-ca.pem")

echo "== Certificado de demonstração =="
"$reinf" certificado "${comuns[@]}"

echo "== Assinatura de um R-1000 =="
"$reinf" assinar tests/cli/data/r1000-sem-assinatura.xml "$saida/r1000-assinado.xml" "${comuns[@]}"
xmlsec1 --verify --id-attr:id evtInfoContri --trusted-pem "$pki/ca-raiz.pem" \
  --untrusted-pem "$pki/ca-intermediaria.pem" "$saida/r1000-assinado.xml" 2>&1 | grep -E "^(OK|FAIL)" || true

echo "== Envio do lote ao sandbox =="
envio=$("$reinf" enviar "$saida/r1000-assinado.xml" "${comuns[@]}" || true)
echo "$envio"
protocolo=$(echo "$envio" | grep -o '[0-9]\.[0-9]\{6\}\.[0-9]\{19\}' | head -n 1 || true)
if [ -n "$protocolo" ]; then
  echo "== Consulta do protocolo $protocolo =="
  sleep 3
  "$reinf" consultar "$protocolo" "${comuns[@]}" || true
fi

# ---------------------------------------------------------------------------------
# The month's periodic events from the ERP's data, as the window's "Gerar e Enviar" makes
# them: R-2010 (one event per provider of the invoices with withholding) and R-2060 (the
# CPRB revenue of the ledger), sent to the sandbox and logged in CTBREINF_PROTOCOL.
erp=(--formato-data yyyy-mm-dd --protocolo sqlite --banco "$banco" --empresa 001
     --pfx "$pki/ecnpj.pfx" --senha-cert-env NV_DEMO_SENHA --schemas build/Schemas
     --versao v2_01_02 --ambiente restrita --saida "$saida"
     --servicos "$servicos" --ca-servidor "$pki/cadeia-ca.pem")
# Shows the preview, the files and the protocols (the lots' returns are saved in
# "$saida"); the component's log goes to "$saida/gerar.log", shown when the run fails.
gerar() {
  "$reinf" gerar "${erp[@]}" "$@" 2>"$saida/gerar.log" |
    grep -vE '^( |ideTransmissor|cdStatus|descRetorno|retornoEventos|protocoloEnvio)' ||
    { echo "(falhou: $saida/gerar.log)"; tail -n 5 "$saida/gerar.log"; }
}
# The company's R-1000 first: the tax authority takes no other event of a contributor
# before it.
echo "== R-1000 da empresa 001 (reinf gerar --enviar) =="
gerar --evento R-1000 --enviar
echo "== R-2010 de 11/2026: serviços tomados com retenção (reinf gerar --enviar) =="
gerar --evento R-2010 --periodo 11/2026 --enviar
echo "== R-2060 de 11/2026: contribuição sobre a receita bruta (reinf gerar --enviar) =="
envio=$(gerar --evento R-2060 --periodo 11/2026 --enviar)
echo "$envio"
protocolo=$(echo "$envio" | sed -n 's/^Protocolo: //p' | tail -n 1)
if [ -n "$protocolo" ]; then
  echo "== Consulta do lote do R-2060 ($protocolo) =="
  sleep 3
  "$reinf" consultar "$protocolo" "${comuns[@]}" || true
fi
# The payments of the month, from the records the payment editors keep: one event per
# beneficiary of the period.
echo "== R-4010 e R-4020 de 11/2026: pagamentos a pessoas físicas e jurídicas (reinf gerar --enviar) =="
gerar --evento R-4010 --periodo 11/2026 --enviar
gerar --evento R-4020 --periodo 11/2026 --enviar
echo "Protocolos gravados:"
consulta "SELECT PR_REG AS Evento, PR_COD AS Chave, PR_PROTOCOL AS Protocolo FROM CTBREINF_PROTOCOL
          WHERE PR_REG IN ('R-2010', 'R-2060', 'R-4010', 'R-4020') ORDER BY PR_SEQ"

# ---------------------------------------------------------------------------------
# The desktop program, started as the ERP starts it: the eight arguments (date format,
# protocol, host, port, database, user, password, company).
programa=build/efd-reinf
if [ -x "$programa" ]; then
  # Its settings file (beside the program, as it looks for it): the demo certificate
  # with its password protected for this user, the schemas, the restricted environment
  # and the sandbox above, so that "Gerar e Enviar" goes to the sandbox.
  echo "== Configurações do programa =="
  "$reinf" configurar build/efd-reinf.ini --pfx "$pki/ecnpj.pfx" --senha-env NV_DEMO_SENHA \
    --schemas build/Schemas --versao v2_01_02 --ambiente restrita --saida "$saida/janela" \
    --servicos "$servicos" --ca-servidor "$pki/cadeia-ca.pem"
  argumentos=(yyyy-mm-dd sqlite localhost 0 "$(pwd)/demo/demo.sqlite" demo "" 001)
  if [ -n "${DISPLAY:-}" ]; then
    echo "== Programa EFD-Reinf =="
    "$programa" "${argumentos[@]}"
  else
    echo "Sem tela (DISPLAY vazio). Para abrir o programa sob Xvfb:"
    echo "  xvfb-run -a $programa $(printf '%q ' "${argumentos[@]}")"
    echo "(o sandbox termina com esta demonstração: o envio pela janela pede ./demo.sh numa sessão com tela)"
    echo "Captura da janela principal: tools/captura-janela.sh"
    echo "Captura dos editores de pagamentos (R-4010, R-4020): tools/captura-editores.sh"
  fi
fi
