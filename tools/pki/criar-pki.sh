#!/usr/bin/env bash
# Creates the test PKI in the folder given as first argument: an ICP-Brasil-like chain,
# A1 certificates in PFX files (good and broken ones), a TLS server certificate for
# localhost and a SoftHSM2 token holding an A3 e-CNPJ whose key was generated on it.
#
# TEST MATERIAL ONLY. Every PFX password and the token user PIN are "1234"; the token
# SO-PIN is "12345678". The CA keys are written unencrypted beside their certificates.
#
# Files (fixed names, other work depends on them):
#   ca-raiz.pem, ca-intermediaria.pem (+ -chave.pem), cadeia-ca.pem (intermediate, root)
#   ecnpj.pfx, ecnpj.pem, ecnpj-chave.pem  e-CNPJ A1, CN "EMPRESA DEMONSTRACAO LTDA:<CNPJ>"
#   ecpf.pfx, ecpf.pem                     e-CPF A1, CN "FULANO DE TAL:12345678909"
#   cn-invalido.pfx/.pem                   CN digits with wrong check digits, CNPJ in the SAN
#   cn-sem-documento.pfx/.pem              CN without ":", CPF only in the SAN (2.16.76.1.3.1)
#   sem-documento.pfx/.pem, vencido.pfx/.pem (2020-2021), sem-chave.pfx, truncado.pfx
#   servidor.pem (localhost certificate followed by the intermediate), servidor-chave.pem
#   softhsm2.conf, tokens/, token-ecnpj.pem    token "NvReinf A3" with the A3 e-CNPJ (ID 01)
#   token.env    SOFTHSM2_CONF, NV_PKCS11_MODULE (softhsm2 module), NV_TOKEN_URI,
#                NV_TOKEN_PIN, NV_TOKEN_SERIE (serial of the token certificate, upper hex)
#
# Environment: NV_PKI_CNPJ (14 digits, default 11222333000181) is the company's CNPJ.
# Runs again from scratch every time (a few seconds, no network); writes OUT_DIR/.pronto
# last, so a folder with .pronto is complete.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "uso: $0 PASTA_DE_SAIDA" >&2
    exit 2
fi

SENHA=1234
SO_PIN=12345678
CNPJ=${NV_PKI_CNPJ:-11222333000181}
CNPJ_SAN_ALTERNATIVO=11444777000161  # a second valid CNPJ, only in one certificate's SAN
CPF=12345678909
NASCIMENTO=15051980
ROTULO_TOKEN="NvReinf A3"

if ! [[ $CNPJ =~ ^[0-9]{14}$ ]]; then
    echo "NV_PKI_CNPJ deve ter 14 dígitos: '$CNPJ'" >&2
    exit 2
fi

mkdir -p "$1"
OUT=$(cd "$1" && pwd -P)
MARCA="$OUT/.nvreinf-pki"
# Only ever wipe a folder this script made (or an empty one, or one holding nothing
# but the ready mark of an earlier placeholder).
if [ -n "$(ls -A "$OUT")" ] && [ ! -e "$MARCA" ] && [ "$(ls -A "$OUT")" != ".pronto" ]; then
    echo "A pasta $OUT não está vazia e não foi criada por este script; nada foi alterado." >&2
    exit 1
fi
find "$OUT" -mindepth 1 -delete
touch "$MARCA"

for ferramenta in openssl softhsm2-util pkcs11-tool; do
    command -v "$ferramenta" >/dev/null || { echo "Falta o programa: $ferramenta" >&2; exit 1; }
done

MODULO_SOFTHSM=
for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so \
         /usr/lib/$(uname -m)-linux-gnu/softhsm/libsofthsm2.so /usr/lib64/softhsm/libsofthsm2.so \
         /usr/local/lib/softhsm/libsofthsm2.so; do
    if [ -e "$m" ]; then MODULO_SOFTHSM=$m; break; fi
done
[ -n "$MODULO_SOFTHSM" ] || { echo "libsofthsm2.so não encontrada" >&2; exit 1; }

T="$OUT/trabalho"
mkdir -p "$T/novos"
: >"$T/index.txt"
export OPENSSL_CONF=/dev/null  # no system-wide surprises

# One configuration for the CA operations and every extension profile. Names and
# dates come from the command line; the CA's own database lives in the work folder.
cat >"$T/ca.cnf" <<EOF
[ ca ]
default_ca = ca_teste

[ ca_teste ]
dir = $T
database = $T/index.txt
new_certs_dir = $T/novos
rand_serial = yes
default_md = sha256
policy = politica_livre
unique_subject = no
copy_extensions = none
email_in_dn = no

[ politica_livre ]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied

[ req ]
distinguished_name = dn_vazio
prompt = no
[ dn_vazio ]
CN = ignorado

[ ext_raiz ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ ext_intermediaria ]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
certificatePolicies = 2.16.76.1.1.0

[ ext_ecnpj ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
certificatePolicies = 2.16.76.1.2.1.1
subjectAltName = @san_ecnpj
[ san_ecnpj ]
otherName.1 = 2.16.76.1.3.4;OCTETSTRING:${NASCIMENTO}${CPF}00000000000000000000000000000SSPSP
otherName.2 = 2.16.76.1.3.2;OCTETSTRING:BELTRANO RESPONSAVEL
otherName.3 = 2.16.76.1.3.3;OCTETSTRING:${CNPJ}
otherName.4 = 2.16.76.1.3.7;OCTETSTRING:000000000000
email.1 = contato@empresa-demonstracao.com.br

[ ext_ecpf ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = @san_ecpf
[ san_ecpf ]
otherName.1 = 2.16.76.1.3.1;OCTETSTRING:${NASCIMENTO}${CPF}00000000000000000000000000000SSPSP
otherName.2 = 2.16.76.1.3.6;OCTETSTRING:000000000000
otherName.3 = 2.16.76.1.3.5;OCTETSTRING:0000000000000000000000000
email.1 = fulano@exemplo.com.br

[ ext_cn_invalido ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth
subjectAltName = otherName:2.16.76.1.3.3;OCTETSTRING:${CNPJ_SAN_ALTERNATIVO}

[ ext_cn_sem_documento ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth
subjectAltName = otherName:2.16.76.1.3.1;OCTETSTRING:${NASCIMENTO}${CPF}0000000000000000000000000SSPSP

[ ext_sem_documento ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = clientAuth
subjectAltName = email:ninguem@exemplo.com.br

[ ext_servidor ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:localhost, IP:127.0.0.1
EOF

chave() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }
pedido() { openssl req -new -config "$T/ca.cnf" -key "$1" -subj "$2" -utf8 -out "$3"; }
# emitir CSR SAIDA EXTENSOES [args de openssl ca...]
emitir() {
    local csr=$1 saida=$2 ext=$3
    shift 3
    openssl ca -batch -notext -config "$T/ca.cnf" -cert "$OUT/ca-intermediaria.pem" \
        -keyfile "$OUT/ca-intermediaria-chave.pem" -extensions "$ext" -preserveDN -utf8 \
        -in "$csr" -out "$saida" "$@" 2>/dev/null
}
pfx() {  # pfx CERT CHAVE SAIDA NOME
    openssl pkcs12 -export -in "$1" -inkey "$2" -certfile "$OUT/cadeia-ca.pem" -name "$4" \
        -passout "pass:$SENHA" -out "$3"
}
DN_RFB="/C=BR/O=ICP-Brasil/ST=SP/L=Sao Paulo/OU=Secretaria da Receita Federal do Brasil - RFB"

# --- chain
chave "$OUT/ca-raiz-chave.pem"
openssl req -new -x509 -config "$T/ca.cnf" -key "$OUT/ca-raiz-chave.pem" -sha256 -days 3650 \
    -subj "/C=BR/O=ICP-Brasil/OU=Instituto Nacional de Tecnologia da Informacao - ITI/CN=AC Raiz Teste NvReinf" \
    -extensions ext_raiz -out "$OUT/ca-raiz.pem"

chave "$OUT/ca-intermediaria-chave.pem"
pedido "$OUT/ca-intermediaria-chave.pem" \
    "/C=BR/O=ICP-Brasil/OU=Secretaria da Receita Federal do Brasil - RFB/CN=AC Teste NvReinf RFB v5" \
    "$T/intermediaria.csr"
openssl ca -batch -notext -config "$T/ca.cnf" -cert "$OUT/ca-raiz.pem" -keyfile "$OUT/ca-raiz-chave.pem" \
    -extensions ext_intermediaria -preserveDN -days 3000 -in "$T/intermediaria.csr" \
    -out "$OUT/ca-intermediaria.pem" 2>/dev/null
cat "$OUT/ca-intermediaria.pem" "$OUT/ca-raiz.pem" >"$OUT/cadeia-ca.pem"

# --- e-CNPJ A1 (3 years)
chave "$OUT/ecnpj-chave.pem"
pedido "$OUT/ecnpj-chave.pem" "$DN_RFB/OU=RFB e-CNPJ A1/OU=AR NvReinf/CN=EMPRESA DEMONSTRACAO LTDA:$CNPJ" "$T/ecnpj.csr"
emitir "$T/ecnpj.csr" "$OUT/ecnpj.pem" ext_ecnpj -days 1095
pfx "$OUT/ecnpj.pem" "$OUT/ecnpj-chave.pem" "$OUT/ecnpj.pfx" "EMPRESA DEMONSTRACAO LTDA"

# --- e-CPF A1
chave "$T/ecpf-chave.pem"
pedido "$T/ecpf-chave.pem" "$DN_RFB/OU=RFB e-CPF A1/OU=AR NvReinf/CN=FULANO DE TAL:$CPF" "$T/ecpf.csr"
emitir "$T/ecpf.csr" "$OUT/ecpf.pem" ext_ecpf -days 1095
pfx "$OUT/ecpf.pem" "$T/ecpf-chave.pem" "$OUT/ecpf.pfx" "FULANO DE TAL"

# --- holder-document cases: CN digits that are no valid CNPJ (document in the SAN),
# and a CN without ":" with the person's data only in the SAN
chave "$T/cn-invalido-chave.pem"
pedido "$T/cn-invalido-chave.pem" "$DN_RFB/OU=RFB e-CNPJ A1/CN=EMPRESA DIGITOS INVALIDOS:11222333000100" "$T/cn-invalido.csr"
emitir "$T/cn-invalido.csr" "$OUT/cn-invalido.pem" ext_cn_invalido -days 1095
pfx "$OUT/cn-invalido.pem" "$T/cn-invalido-chave.pem" "$OUT/cn-invalido.pfx" "cn-invalido"

chave "$T/cn-sem-documento-chave.pem"
pedido "$T/cn-sem-documento-chave.pem" "$DN_RFB/OU=RFB e-CPF A1/CN=CICRANO SEM DOCUMENTO NO NOME" "$T/cn-sem-documento.csr"
emitir "$T/cn-sem-documento.csr" "$OUT/cn-sem-documento.pem" ext_cn_sem_documento -days 1095
pfx "$OUT/cn-sem-documento.pem" "$T/cn-sem-documento-chave.pem" "$OUT/cn-sem-documento.pfx" "cn-sem-documento"

# --- no CNPJ/CPF anywhere
chave "$T/sem-documento-chave.pem"
pedido "$T/sem-documento-chave.pem" "/C=BR/O=Teste NvReinf/OU=Sem documento/CN=Certificado Sem Documento" "$T/sem-documento.csr"
emitir "$T/sem-documento.csr" "$OUT/sem-documento.pem" ext_sem_documento -days 1095
pfx "$OUT/sem-documento.pem" "$T/sem-documento-chave.pem" "$OUT/sem-documento.pfx" "sem-documento"

# --- expired: validity entirely in the past
chave "$T/vencido-chave.pem"
pedido "$T/vencido-chave.pem" "$DN_RFB/OU=RFB e-CNPJ A1/CN=EMPRESA VENCIDA LTDA:$CNPJ" "$T/vencido.csr"
emitir "$T/vencido.csr" "$OUT/vencido.pem" ext_ecnpj -startdate 20200102030405Z -enddate 20210102030405Z
pfx "$OUT/vencido.pem" "$T/vencido-chave.pem" "$OUT/vencido.pfx" "vencido"

# --- certificate without key, and a cut-off file
openssl pkcs12 -export -nokeys -in "$OUT/ecnpj.pem" -passout "pass:$SENHA" -out "$OUT/sem-chave.pfx"
head -c 100 "$OUT/ecnpj.pfx" >"$OUT/truncado.pfx"

# --- TLS server for localhost; servidor.pem holds the server certificate followed by the
# intermediate CA, so a server can present the chain
chave "$OUT/servidor-chave.pem"
pedido "$OUT/servidor-chave.pem" "/C=BR/O=Teste NvReinf/OU=Servidor de testes/CN=localhost" "$T/servidor.csr"
emitir "$T/servidor.csr" "$T/servidor.pem" ext_servidor -days 1095
cat "$T/servidor.pem" "$OUT/ca-intermediaria.pem" >"$OUT/servidor.pem"

# --- SoftHSM2 token with an A3 e-CNPJ; the key is generated on the token and never leaves it
mkdir -p "$OUT/tokens"
cat >"$OUT/softhsm2.conf" <<EOF
directories.tokendir = $OUT/tokens
objectstore.backend = file
log.level = ERROR
slots.removable = false
slots.mechanisms = ALL
library.reset_on_fork = false
EOF
export SOFTHSM2_CONF="$OUT/softhsm2.conf"
softhsm2-util --init-token --free --label "$ROTULO_TOKEN" --pin "$SENHA" --so-pin "$SO_PIN" >/dev/null
P11=(pkcs11-tool --module "$MODULO_SOFTHSM" --token-label "$ROTULO_TOKEN" --login --pin "$SENHA")
"${P11[@]}" --keypairgen --key-type rsa:2048 --id 01 --label "NvReinf A3 e-CNPJ" >/dev/null 2>&1

DN_A3="$DN_RFB/OU=RFB e-CNPJ A3/OU=AR NvReinf/CN=EMPRESA DEMONSTRACAO LTDA:$CNPJ"
# The request is signed by the token key through the pkcs11 engine; when the engine is
# not usable the certificate is issued for the token's public key directly.
DIR_ENGINES=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')
cat >"$T/engine.cnf" <<EOF
openssl_conf = inicio
[ inicio ]
engines = engines
[ engines ]
pkcs11 = pkcs11
[ pkcs11 ]
engine_id = pkcs11
dynamic_path = $DIR_ENGINES/pkcs11.so
MODULE_PATH = $MODULO_SOFTHSM
init = 0
[ req ]
distinguished_name = dn_vazio
prompt = no
[ dn_vazio ]
CN = ignorado
EOF
URI_CHAVE="pkcs11:token=NvReinf%20A3;id=%01;type=private;pin-value=$SENHA"
if [ -e "$DIR_ENGINES/pkcs11.so" ] &&
    OPENSSL_CONF="$T/engine.cnf" openssl req -new -engine pkcs11 -keyform engine -key "$URI_CHAVE" \
        -subj "$DN_A3" -utf8 -sha256 -out "$T/token.csr" >/dev/null 2>&1; then
    emitir "$T/token.csr" "$OUT/token-ecnpj.pem" ext_ecnpj -days 1095
else
    echo "aviso: engine pkcs11 indisponível; certificado do token emitido sobre a chave pública lida do token" >&2
    "${P11[@]}" --read-object --type pubkey --id 01 -o "$T/token-pub.der" >/dev/null 2>&1
    openssl pkey -pubin -inform DER -in "$T/token-pub.der" -out "$T/token-pub.pem"
    chave "$T/descartavel.pem"
    pedido "$T/descartavel.pem" "$DN_A3" "$T/token.csr"
    openssl x509 -req -in "$T/token.csr" -CA "$OUT/ca-intermediaria.pem" -CAkey "$OUT/ca-intermediaria-chave.pem" \
        -CAcreateserial -CAserial "$T/serial" -days 1095 -sha256 -force_pubkey "$T/token-pub.pem" \
        -extfile "$T/ca.cnf" -extensions ext_ecnpj -out "$OUT/token-ecnpj.pem" 2>/dev/null
fi
openssl x509 -in "$OUT/token-ecnpj.pem" -outform DER -out "$T/token-ecnpj.der"
"${P11[@]}" --write-object "$T/token-ecnpj.der" --type cert --id 01 --label "NvReinf A3 e-CNPJ" >/dev/null 2>&1

SERIE_TOKEN=$(openssl x509 -in "$OUT/token-ecnpj.pem" -noout -serial | sed 's/^serial=//')
cat >"$OUT/token.env" <<EOF
SOFTHSM2_CONF=$OUT/softhsm2.conf
NV_PKCS11_MODULE=$MODULO_SOFTHSM
NV_TOKEN_URI=pkcs11:token=NvReinf%20A3
NV_TOKEN_PIN=$SENHA
NV_TOKEN_SERIE=$SERIE_TOKEN
EOF

rm -rf "$T"
touch "$OUT/.pronto"
