/*
 * Turns an event kind and its key fields into a receipt query in two forms: an XML document
 * written through Gerador, and a path appended to a service address. Both entry points run
 * Normalizar first, which derives the registration-type codes from the lengths of the numbers, and
 * then pick the fields by event kind. Fields and their order differ between the two forms, so a
 * change to a kind has to be checked in both. Both forms work on the same members, and Normalizar
 * gives the same outcome when it runs twice on them.
 */
#include "transmission/ReinfConsulta.h"

#include <cstdio>
#include <vector>

namespace nv {

namespace {

using T = TTipoEventoReinf;

bool Um(T t, std::initializer_list<T> tipos) {
    for (T x : tipos)
        if (x == t) return true;
    return false;
}

// A path segment with anything but unreserved characters percent-encoded, so that a
// stray '/', '?' or '#' in a field cannot change which resource is asked for.
std::string Segmento(const std::string& valor) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string r;
    // The unsigned type keeps c >> 4 within 0 to 15; a signed byte above 127 would give a negative
    // index into hex.
    for (unsigned char c : valor) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            // High half first: '/' is 0x2F, so the digits are '2' and 'F' and the segment gets
            // %2F. A two-byte UTF-8 letter becomes two such groups.
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

}  // namespace

void TReinfConsulta::Normalizar() {
    if (nrInsc.size() == 8 || nrInsc.size() == 14) {
        // The whole number is copied before the cut: "12345678000195" goes to nrInscAdq and nrInsc
        // becomes "12345678". On a second run nrInsc has 8 characters, so nrInscAdq keeps the full
        // number.
        if (nrInsc.size() == 14) nrInscAdq = nrInsc;
        nrInsc.resize(8);
        tpInsc = "1";
    } else {
        tpInsc = "2";
    }
    tpInscEstab = nrInscEstab.size() == 14 ? "1" : "4";
    tpInscTomador = nrInscTomador.size() == 14 ? "1" : "4";
    // The producer of R-2055 is given in nrInscEstab, so its type comes from that length, with "2"
    // instead of "4" for the other case.
    tpInscProd = nrInscEstab.size() == 14 ? "1" : "2";
}

bool TReinfConsulta::GerarConsulta() {
    Normalizar();
    TGerador& g = Gerador;
    g.ArquivoFormatoXML.clear();
    // The verdict is about this request only.
    g.ListaDeAlertas.clear();
    // The consultar element itself carries no prefix while its fields carry "v1:", so the prefix
    // is cleared again before the closing tag is written.
    g.Prefixo.clear();
    g.GravarGrupo("consultar " + Declaracoes);
    g.Prefixo = "v1:";

    auto texto = [&](const std::string& id, const std::string& tag, int16_t min, int16_t max,
                     const std::string& valor) {
        g.GravarCampo(TTipoCampoXML::tcxTexto, id, tag, min, max, 1, valor, "XXX");
    };
    auto inteiro = [&](const std::string& id, const std::string& tag, const std::string& valor) {
        g.GravarCampo(TTipoCampoXML::tcxInteiro, id, tag, 1, 1, 1, valor, "XXX");
    };

    texto("C02", "tipoEvento", 4, 4, CodigoReinf(TipoEvento).substr(2));
    inteiro("C03", "tpInsc", tpInsc);
    texto("C05", "nrInsc", 11, 14, nrInsc);

    const T t = TipoEvento;
    if (Um(t, {T::teR2098, T::teR2099})) {
        texto("C06", "perApur", 7, 7, perApur);
    } else if (t == T::teR2010) {
        texto("C06", "perApur", 7, 7, perApur);
        texto("C07", "tpInscEstab", 1, 1, tpInscEstab);
        texto("C08", "nrInscEstab", 11, 14, nrInscEstab);
        texto("C09", "cnpjPrestador", 11, 14, cnpjPrestador);
    } else if (t == T::teR2020) {
        texto("C06", "perApur", 7, 7, perApur);
        texto("C07", "nrInscEstabPrest", 11, 14, nrInscEstab);
        texto("C07", "tpInscTomador", 1, 1, tpInscTomador);
        texto("C09", "nrInscTomador", 11, 14, nrInscTomador);
    } else if (Um(t, {T::teR2030, T::teR2040, T::teR2050})) {
        texto("C06", "perApur", 7, 7, perApur);
        texto("C07", "nrInscEstab", 11, 14, nrInscEstab);
    } else if (t == T::teR2055) {
        texto("C06", "perApur", 7, 7, perApur);
        inteiro("C07", "tpInscAdq", tpInsc);
        texto("C08", "nrInscAdq", 11, 14, nrInscAdq);
        texto("C09", "tpInscProd", 1, 1, tpInscProd);
        texto("C10", "nrInscProd", 11, 14, nrInscEstab);
    } else if (t == T::teR2060) {
        texto("C06", "perApur", 7, 7, perApur);
        texto("C07", "tpInscEstab", 1, 1, tpInscEstab);
        texto("C08", "nrInscEstab", 11, 14, nrInscEstab);
    } else if (t == T::teR3010) {
        g.GravarCampo(TTipoCampoXML::tcxData, "C06", "dtApur", 10, 10, 1, dtApur, "XXX");
        texto("C08", "nrInscEstab", 11, 14, nrInscEstab);
    }

    g.Prefixo.clear();
    g.GravarGrupo("/consultar");
    return g.ListaDeAlertas.empty();
}

void TReinfConsulta::AcrescentarCaminho(std::string& url) {
    Normalizar();
    std::string codigo = CodigoReinf(TipoEvento);
    std::erase(codigo, '-');
    url += "/" + codigo;
    char data[16] = "";
    // An empty date leaves the text empty. The remainders bound each part, so that the result fits
    // in the 16 bytes.
    if (!dtApur.DataVazia())
        std::snprintf(data, sizeof data, "%04d-%02d-%02d", dtApur.ano % 10000, dtApur.mes % 100,
                      dtApur.dia % 100);
    const std::string dataApuracao = data;

    // Pointers, not copies: they refer to members and to dataApuracao, which must stay alive and
    // unchanged until the loop at the end has read them.
    std::vector<const std::string*> segmentos;
    auto com = [&](std::initializer_list<const std::string*> s) {
        segmentos.insert(segmentos.end(), s);
    };
    const T t = TipoEvento;
    if (Um(t, {T::teR1000, T::teR1070, T::teR1050})) {
        com({&tpInsc, &nrInsc});
    } else if (Um(t, {T::teR2098, T::teR2099, T::teR4099})) {
        com({&tpInsc, &nrInsc, &perApur});
    } else if (t == T::teR2010) {
        com({&tpInsc, &nrInsc, &perApur, &tpInscEstab, &nrInscEstab, &cnpjPrestador});
    } else if (t == T::teR2020) {
        com({&tpInsc, &nrInsc, &perApur, &nrInscEstab, &tpInscTomador, &nrInscTomador});
    } else if (Um(t, {T::teR2030, T::teR2040, T::teR2050, T::teR2060, T::teR4040})) {
        com({&tpInsc, &nrInsc, &perApur, &tpInscEstab, &nrInscEstab});
    } else if (t == T::teR2055) {
        com({&tpInsc, &nrInsc, &perApur, &tpInsc, &nrInscAdq, &tpInscProd, &nrInscEstab});
    } else if (t == T::teR3010) {
        // The service keeps the sports event by its day: the date takes the period's place.
        com({&tpInsc, &nrInsc, &dataApuracao, &nrInscEstab});
    } else if (Um(t, {T::teR4010, T::teR4020})) {
        // Without a beneficiary this literal comes before the key fields; with one, the number is
        // the last segment instead.
        if (nrInscBenef.empty()) url += "/semCpfBeneficiario";
        com({&tpInsc, &nrInsc, &perApur, &tpInscEstab, &nrInscEstab});
        if (!nrInscBenef.empty()) com({&nrInscBenef});
    } else if (t == T::teR4080) {
        com({&tpInsc, &nrInsc, &perApur, &tpInscEstab, &nrInscEstab, &cnpjFont});
    }
    // An empty field still adds its '/', so the segments after it keep their positions.
    for (const std::string* s : segmentos) url += "/" + Segmento(*s);
}

}  // namespace nv
