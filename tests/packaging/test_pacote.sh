#!/usr/bin/env bash
# The Debian package end to end, without touching the system: cpack builds it from this
# build tree; its control fields and contents are checked (Debian package names that
# this Debian has, nothing of the tests inside); dpkg installs it into a scratch root
# with an administration folder of its own; the installed programs run from there (the
# version, a signature that finds the installed schemas by itself, validar-schema against
# an installed schema, judged again by xmllint); the man pages go through groff, the
# desktop entry through desktop-file-validate; dpkg purges it and nothing is left.
#
#   test_pacote.sh BUILD VERSAO PASTA_PKI EVENTO_SEM_ASSINATURA.xml
set -euo pipefail
build=$1
versao=$2
pki=$3
evento=$4
source "$(dirname "$0")/../demo/comum.sh"

for ferramenta in cpack dpkg dpkg-deb dpkg-shlibdeps gzip groff xmllint; do
    if ! command -v "$ferramenta" >/dev/null; then
        echo "SKIP: $ferramenta não instalado"
        exit 77
    fi
done
# dpkg looks for ldconfig and friends in PATH.
export PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- the package ----------------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/cpack" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FALHA: cpack não gerou o pacote" >&2
    exit 1
fi
debs=("$tmp"/cpack/*.deb)
igual "um pacote" 1 "${#debs[@]}"
deb=${debs[0]}
campo() { dpkg-deb -f "$deb" "$1"; }
igual "Package" "efd-reinf" "$(campo Package)"
igual "Version: a versão do projeto" "$versao" "$(campo Version)"
igual "Architecture" "$(dpkg --print-architecture)" "$(campo Architecture)"

# Every dependency is a Debian package that this system has, at a version that meets it.
depends=$(campo Depends)
for alternativas in $(echo "$depends" | tr -d ' ' | tr ',' ' '); do
    satisfeita=no
    IFS='|' read -r -a opcoes <<<"$alternativas"
    for opcao in "${opcoes[@]}"; do
        nome=${opcao%%(*}
        nome=${nome%%:*}
        instalada=$(dpkg-query -W -f='${Version}' "$nome" 2>/dev/null || true)
        [ -n "$instalada" ] || continue
        if [[ $opcao == *"("* ]]; then
            restricao=${opcao#*(}
            restricao=${restricao%)}
            operador=$(echo "$restricao" | grep -oE '^(>=|<=|>>|<<|=)')
            exigida=${restricao#"$operador"}
            case $operador in
                '>=') op=ge ;; '<=') op=le ;; '>>') op=gt ;; '<<') op=lt ;; '=') op=eq ;;
            esac
            dpkg --compare-versions "$instalada" "$op" "$exigida" || continue
        fi
        satisfeita=yes
    done
    [ "$satisfeita" = yes ] || falhar "dependência que o Debian daqui não satisfaz: $alternativas"
done
for nome in libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc \
    libxml2 libssl3 libcurl4 libxmlsec1-openssl; do
    [[ ",$(echo "$depends" | tr -d ' ')," == *",$nome"[,\(:]* ]] ||
        falhar "Depends sem $nome: $depends"
done

# The contents: the programs, the schemas, the man pages, the desktop entry and the
# icons; nothing else, and nothing that belongs to the tests.
dpkg-deb -c "$deb" | awk '{print $2 " " $6}' >"$tmp/conteudo"
awk '{print $2}' "$tmp/conteudo" | grep -v '/$' | sed 's|^\./|/|' | sort >"$tmp/arquivos"
awk '$1 != "root/root" {print}' "$tmp/conteudo" | grep -q . && falhar "arquivos de outro dono que root"
esquemas=$(find "$build/Schemas" -maxdepth 1 -name '*.xsd' | wc -l)
pelo_menos "schemas no build" 1 "$esquemas"
igual "schemas no pacote" "$esquemas" "$(grep -c '^/usr/share/efd-reinf/Schemas/[^/]*\.xsd$' "$tmp/arquivos")"
for f in /usr/bin/reinf /usr/bin/efd-reinf /usr/share/man/man1/reinf.1.gz \
    /usr/share/man/man1/efd-reinf.1.gz /usr/share/applications/efd-reinf.desktop \
    /usr/share/icons/hicolor/scalable/apps/efd-reinf.svg; do
    grep -qx "$f" "$tmp/arquivos" || falhar "falta $f no pacote"
done
tamanhos=(16 22 24 32 48 64 128 256)
for t in "${tamanhos[@]}"; do
    grep -qx "/usr/share/icons/hicolor/${t}x${t}/apps/efd-reinf.png" "$tmp/arquivos" ||
        falhar "falta o ícone ${t}x${t}"
done
outros=$(grep -vE '^/usr/(bin/(reinf|efd-reinf)|share/efd-reinf/Schemas/[^/]+\.xsd|share/man/man1/(reinf|efd-reinf)\.1\.gz|share/applications/efd-reinf\.desktop|share/icons/hicolor/[^/]+/apps/efd-reinf\.(png|svg))$' "$tmp/arquivos" || true)
igual "arquivos além dos do programa" "" "$outros"
suspeitos=$(grep -iE 'pki|pfx|p12|chave|key|\.pem|softhsm|token|demo|teste|test|sqlite' "$tmp/arquivos" | grep -v '/Schemas/' || true)
igual "material de teste no pacote" "" "$suspeitos"

# ---- installed into a scratch root ----------------------------------------------------
raiz=$tmp/raiz
admin=$raiz/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
touch "$admin/status" "$admin/available"
dpkg_raiz() {
    dpkg --instdir="$raiz" --admindir="$admin" --log="$tmp/dpkg.log" \
        --force-not-root --force-script-chrootless "$@"
}
# The dependencies are this system's, not the scratch root's.
if ! dpkg_raiz --force-depends -i "$deb" >"$tmp/dpkg-i.log" 2>&1; then
    cat "$tmp/dpkg-i.log" >&2
    falhar "dpkg -i na raiz temporária"
    terminar
fi
igual "estado" "install ok installed" "$(dpkg_raiz -s efd-reinf 2>/dev/null | sed -n 's/^Status: //p')"
igual "arquivos conferem com o pacote (dpkg --verify)" "" "$(dpkg_raiz --verify efd-reinf 2>&1)"

bin=$raiz/usr/bin
igual "reinf --version" "reinf (efd-reinf) $versao" "$("$bin/reinf" --version)"
igual "efd-reinf --version" "efd-reinf $versao" "$("$bin/efd-reinf" --version)"
grep -qx COMANDOS <<<"$("$bin/reinf" --help)" || falhar "reinf --help sem COMANDOS"
grep -qx ARGUMENTOS <<<"$("$bin/efd-reinf" --help)" || falhar "efd-reinf --help sem ARGUMENTOS"

# Signing validates against the event's schema: with no --schemas the installed program
# takes the schemas installed with it...
xsd=$raiz/usr/share/efd-reinf/Schemas/evtInfoContribuinte-v2_01_02.xsd
mkdir "$tmp/trabalho"
if ! (cd "$tmp/trabalho" && SENHA=1234 "$bin/reinf" assinar --pfx "$pki/ecnpj.pfx" \
    --senha-env SENHA "$evento" assinado.xml) >"$tmp/assinar.log" 2>&1; then
    cat "$tmp/assinar.log" >&2
    falhar "reinf assinar com os schemas instalados"
fi
# ... which a copy of the program outside the installation does not find.
mkdir "$tmp/solto"
cp "$bin/reinf" "$tmp/solto/reinf"
if (cd "$tmp/trabalho" && SENHA=1234 "$tmp/solto/reinf" assinar --pfx "$pki/ecnpj.pfx" \
    --senha-env SENHA "$evento" solto.xml) >"$tmp/solto.log" 2>&1; then
    falhar "uma cópia fora da instalação achou schemas"
fi
grep -q "Schemas" "$tmp/solto.log" || falhar "a falha da cópia solta não nomeia os schemas: $(cat "$tmp/solto.log")"

igual "reinf validar-schema no schema instalado" "OK" \
    "$("$bin/reinf" validar-schema "$tmp/trabalho/assinado.xml" "$xsd" 2>&1)"
xmllint --noout --schema "$xsd" "$tmp/trabalho/assinado.xml" 2>"$tmp/xmllint.log" ||
    falhar "xmllint recusa o documento: $(cat "$tmp/xmllint.log")"
# and a document that the schema refuses is refused
sed 's|<tpInsc>1</tpInsc>|<tpInsc>9</tpInsc>|' "$tmp/trabalho/assinado.xml" >"$tmp/ruim.xml"
if "$bin/reinf" validar-schema "$tmp/ruim.xml" "$xsd" >/dev/null 2>&1; then
    falhar "validar-schema aceitou um tpInsc fora do schema"
fi

# The man pages: groff reads them without a warning; the header carries the version.
for p in reinf efd-reinf; do
    pagina=$raiz/usr/share/man/man1/$p.1.gz
    avisos=$(gzip -dc "$pagina" | groff -man -ww -z 2>&1 || echo "groff falhou")
    igual "avisos do groff em $p.1" "" "$avisos"
    gzip -dc "$pagina" | grep -qF "\"efd\\-reinf $versao\"" || falhar "$p.1 sem a versão $versao"
done
gzip -dc "$raiz/usr/share/man/man1/reinf.1.gz" | grep -q '^\.SS "reinf validar\\-schema"' ||
    falhar "reinf.1 sem o comando validar-schema"

if command -v desktop-file-validate >/dev/null; then
    igual "desktop-file-validate" "" \
        "$(desktop-file-validate "$raiz/usr/share/applications/efd-reinf.desktop" 2>&1)"
else
    echo "desktop-file-validate não instalado: entrada não conferida" >&2
fi
# Each PNG has the size of its folder (width and height from the PNG header).
for t in "${tamanhos[@]}"; do
    png=$raiz/usr/share/icons/hicolor/${t}x${t}/apps/efd-reinf.png
    read -r -a b < <(od -An -tu1 -j16 -N8 "$png")
    igual "tamanho do ícone ${t}" "${t}x${t}" \
        "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
done

# ---- removed --------------------------------------------------------------------------
if ! dpkg_raiz -P efd-reinf >"$tmp/dpkg-p.log" 2>&1; then
    cat "$tmp/dpkg-p.log" >&2
    falhar "dpkg -P na raiz temporária"
fi
grep -i 'warning\|aviso' "$tmp/dpkg-p.log" && falhar "avisos do dpkg na remoção"
igual "estado após a remoção" "" "$(dpkg_raiz -s efd-reinf 2>/dev/null | sed -n 's/^Status: //p')"
sobras=$(cd "$raiz" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
    -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*' | sort)
igual "o que sobrou na raiz" "" "$sobras"

terminar
