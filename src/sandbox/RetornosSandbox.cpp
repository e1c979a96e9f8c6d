/*
 * Builds, as strings, the XML that the sandbox service answers with: results per event, period
 * totals, answers to queries by key, returns of whole lots and the SOAP envelopes. Small helpers
 * check and format single values, and the builders join the pieces in the order of each layout.
 * For an event, the list of occurrences drives the result: Aceito decides the status and whether
 * the receipt and totals have something to show. Finished event returns can go into the lot
 * builders as ready markup, and a finished return into EnvelopeSoap. Nothing is kept between
 * calls; times, ids and totals come from the caller.
 */
#include "sandbox/RetornosSandbox.h"

#include <cstdio>
#include <ctime>
#include <regex>

#include "sandbox/XmlSandbox.h"

namespace nv::sandbox {

// Only a prefix: each builder appends the name of its layout and a version, so the trailing slash
// must stay.
const char* const kNsReinf = "http://www.reinf.esocial.gov.br/schemas/";
const char* const kNsServicos = "http://sped.fazenda.gov.br/";
const char* const kNsSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
// Written in the 2.x lot return twice, as the version that received the lot and as the one that
// processed it.
const char* const kVersaoAplicativo = "NvReinfSandbox 1.0.0";

namespace {

const char* const kDeclaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The current return layout of the 2.x service, whatever the event's version.
const char* const kVersaoRetorno2 = "v2_01_02";
// The one code written in each infoCRTom block, whatever the event.
const char* const kCRTom = "116201";

// The match covers the whole text, so the patterns need no anchors and "2026-01x" fails a month
// pattern. The expression is compiled again at each call.
bool Casa(const std::string& t, const char* padrao) {
    return std::regex_match(t, std::regex(padrao));
}

std::string IdeContri(const TContribuinte& c) {
    return "<ideContri>" + Elemento("tpInsc", c.TpInsc) + Elemento("nrInsc", c.NrInsc) +
           "</ideContri>";
}

// regOcorrs of R-9001/R-9005 (2.x: localErroAviso optional) and R-5001/R-5011 (required).
std::string RegOcorrs(const std::vector<TOcorrencia>& oc, bool localObrigatorio) {
    // An empty list gives an empty string, so an accepted event without warnings carries just the
    // code and the description in its status.
    std::string r;
    for (const auto& o : oc) {
        std::string local = Limitar(o.Localizacao, 200);
        // The fallback points at the document root, because the layouts that require the location
        // need some path even when the rule had none to give.
        if (local.empty() && localObrigatorio) local = "/Reinf";
        // Only type 2 stays "2"; any other value is written as "1", the same split that Aceito
        // uses to reject an event.
        r += "<regOcorrs>" + Elemento("tpOcorr", o.Tipo == 2 ? "2" : "1");
        if (!local.empty()) r += Elemento("localErroAviso", local);
        r += Elemento("codResp", Limitar(o.Codigo, 6)) +
             Elemento("dscResp", Limitar(o.Descricao.empty() ? "Ocorrência" : o.Descricao, 999)) +
             "</regOcorrs>";
    }
    return r;
}

// The code and the text both come from Aceito, so they cannot disagree. Occurrences are written in
// both cases: an event with only warnings answers 0, SUCESSO, followed by its regOcorrs.
std::string IdeStatus(const TEventoAnalisado& e, bool localObrigatorio) {
    return "<ideRecRetorno><ideStatus>" + Elemento("cdRetorno", e.Aceito() ? "0" : "1") +
           Elemento("descRetorno", e.Aceito() ? "SUCESSO" : "ERRO") +
           RegOcorrs(e.Ocorrencias, localObrigatorio) + "</ideStatus></ideRecRetorno>";
}

// An event whose kind could not be read still needs a value in tpEv, so it becomes "R-0000";
// "2010" becomes "R-2010".
std::string TpEv(const TEventoAnalisado& e) {
    return "R-" + (e.Codigo.empty() ? std::string("0000") : e.Codigo);
}

// Falls back from the event's own id to the one it had in the lot, and then to "?", so that the
// return of an event without any id still has something in idEv.
std::string IdEv(const TEventoAnalisado& e) {
    std::string id = e.IdEvento.empty() ? e.IdLote : e.IdEvento;
    return Limitar(id.empty() ? "?" : id, 36);
}

// A hash shorter than three characters, the empty one included, is replaced by three dashes, so
// the element always has at least three characters.
std::string Hash(const TEventoAnalisado& e) {
    return e.Hash.size() >= 3 ? e.Hash : "---";
}

// Needs a root with at least 8 digits; a full 14-digit number also works because only its first 8
// are used. For example, 12345678 becomes 123456780001 and then 12345678000195.
std::string Cnpj14(const std::string& raiz8) {
    // Establishment 0001 of the root, with its check digits.
    std::string b = raiz8.substr(0, 8) + "0001";
    // Modulo 11 check digit, for an input of 12 or 13 digits. For 123456780001 the weighted sum is
    // 222, the remainder is 2 and the digit is 11 - 2 = 9; remainders 0 and 1 give 0.
    auto dv = [](const std::string& s) {
        static const int pesos[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        int soma = 0;
        // Aligns the weights to the right, so one table serves both digits: 12 digits skip the
        // first weight and start at 5, 13 digits start at 6.
        std::size_t desloc = 13 - s.size();
        for (std::size_t i = 0; i < s.size(); ++i) soma += (s[i] - '0') * pesos[i + desloc];
        int r = soma % 11;
        return static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
    };
    // The second digit is computed over the first one too, so the two calls must stay in sequence.
    // With the 9 appended the sum is 237, the remainder 6 and the second digit 5.
    b += dv(b);
    b += dv(b);
    return b;
}

// The name of the value element is a parameter because the layouts spell it differently: vlrCRTom
// in the 2.x returns and VlrCRTom in the 1.x ones. The amount joins the main and the additional
// withholding, so 110000 and 4000 cents give "1140,00".
std::string InfoCRTom(const TTomador& t, const char* nomeValor) {
    return "<infoCRTom>" + Elemento("CRTom", kCRTom) +
           Elemento(nomeValor, Valor(t.RetPrinc + t.RetAdic)) + "</infoCRTom>";
}

}  // namespace

// Works as a filter: a month from 2000-01 to 2099-12 comes back unchanged, and anything else, a
// full date included, comes back empty so that callers can leave the element out.
std::string PerApurMensal(const std::string& p) {
    return Casa(p, "20[0-9]{2}-(0[1-9]|1[0-2])") ? p : std::string();
}

// Checks the kind of inscription together with the number of digits: kind 1 takes 8 digits (root)
// or 14, kind 2 takes 11. Check digits are not verified.
bool TContribuinte::Valido() const {
    return (TpInsc == "1" && Casa(NrInsc, "[0-9]{8}|[0-9]{14}")) ||
           (TpInsc == "2" && Casa(NrInsc, "[0-9]{11}"));
}

// One occurrence of a type other than 2 is enough to reject the event. With no occurrences, or
// with warnings alone, it is accepted.
bool TEventoAnalisado::Aceito() const {
    for (const auto& o : Ocorrencias)
        if (o.Tipo != 2) return false;
    return true;
}

std::string Valor(std::int64_t centavos) {
    // Negative amounts are written as "0,00"; this also keeps a minus sign out of both halves of
    // the format below.
    if (centavos < 0) centavos = 0;
    char b[48];
    // The decimal separator is a comma and the cents have two digits: 123456 gives "1234,56" and 5
    // gives "0,05".
    std::snprintf(b, sizeof b, "%lld,%02lld", static_cast<long long>(centavos / 100),
                  static_cast<long long>(centavos % 100));
    return b;
}

// Reads an amount with a comma or a point as decimal separator. Zero is also the answer for
// unreadable text, so the caller cannot tell "0,00" from "abc" or from an empty string.
std::int64_t Centavos(const std::string& texto) {
    std::int64_t inteiro = 0, frac = 0;
    int casas = 0;
    bool depois = false;
    for (char c : texto) {
        if (c == ',' || c == '.') {
            // A second separator makes the text unreadable, so thousands separators are not
            // accepted: "1.234,56" gives 0.
            if (depois) return 0;
            depois = true;
        } else if (c >= '0' && c <= '9') {
            if (!depois) {
                // Tested before the multiplication, this bounds the whole part to about 10^15, so
                // that neither the next digit nor the final conversion to cents can overflow 64
                // bits.
                if (inteiro > 100000000000000LL) return 0;
                inteiro = inteiro * 10 + (c - '0');
            } else if (casas < 2) {
                // Only two decimals count; later digits are still checked but dropped without
                // rounding, so "10,999" gives 1099.
                frac = frac * 10 + (c - '0');
                ++casas;
            }
        } else {
            return 0;
        }
    }
    // A single decimal stands for tenths: "12,5" has frac 5, which becomes 50, and the result is
    // 1250.
    if (casas == 1) frac *= 10;
    return inteiro * 100 + frac;
}

namespace {
std::tm Brasilia(std::int64_t ms) {
    // The fixed three-hour shift followed by a UTC conversion gives the local time without
    // depending on the time zone of the machine. The "-03:00" that DataHora writes must match this
    // shift.
    std::time_t t = static_cast<std::time_t>(ms / 1000) - 3 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::string DataHora(std::int64_t ms) {
    std::tm tm = Brasilia(ms);
    char b[40];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &tm);
    char r[64];
    // The milliseconds come from the original instant, since the broken-down time stops at
    // seconds. For example, 1500 gives 1969-12-31T21:00:01.500-03:00.
    std::snprintf(r, sizeof r, "%s.%03d-03:00", b, static_cast<int>(ms % 1000));
    return r;
}

// The month is that of the shifted clock, so an instant at 01:00 UTC on the first day of a month
// still belongs to the previous month.
std::string AnoMes(std::int64_t ms) {
    std::tm tm = Brasilia(ms);
    char b[16];
    std::strftime(b, sizeof b, "%Y%m", &tm);
    return b;
}

// The id has 36 characters for a numeric inscription: "ID", 1 digit for the kind, 14 for the
// inscription, 14 for date and time and 5 for the sequence. Returns to one contributor within the
// same second differ only in the sequence.
std::string IdRetorno(const TContribuinte& c, std::int64_t ms, std::int64_t seq) {
    std::string nr = c.NrInsc.substr(0, 14);
    // Shorter inscriptions are filled with zeros on the right: the root 12345678 becomes
    // 12345678000000.
    nr.resize(14, '0');
    std::tm tm = Brasilia(ms);
    char quando[16];
    std::strftime(quando, sizeof quando, "%Y%m%d%H%M%S", &tm);
    char s[8];
    // The remainder keeps the field at five digits, so the sequence starts over after 99999 and
    // 100001 is written as 00001.
    std::snprintf(s, sizeof s, "%05lld", static_cast<long long>(seq % 100000));
    return "ID" + (c.TpInsc == "2" ? std::string("2") : std::string("1")) + nr + quando + s;
}

std::string XmlR9001(const TEventoAnalisado& e, const TDadosRetorno& d) {
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf + "evtTotal/" +
                    kVersaoRetorno2 + "\"><evtTotal id=\"" + d.Id + "\">";
    std::string per = e.PerApur;
    // Accepts a month or a full date, since some kinds are identified by a day. Without a usable
    // period the whole ideEvento is left out.
    if (Casa(per, "2[0-9]{3}-(0[1-9]|1[0-2])(-(0[1-9]|[12][0-9]|3[01]))?"))
        r += "<ideEvento>" + Elemento("perApur", per) + "</ideEvento>";
    r += IdeContri(d.Contribuinte) + IdeStatus(e, false) + "<infoRecEv>";
    if (e.Aceito()) r += Elemento("nrRecArqBase", e.Recibo);
    r += Elemento("nrProtEntr", Limitar(d.Protocolo, 49)) + Elemento("dhRecepcao", d.DhRecepcao) +
         Elemento("dhProcess", d.DhProcess) + Elemento("tpEv", TpEv(e)) +
         Elemento("idEv", IdEv(e)) + Elemento("hash", Hash(e)) + "</infoRecEv>";
    // Totals need an accepted event with a service taker's data. Tomador is tested before it is
    // dereferenced, and a badly formed establishment or provider number drops the whole block
    // instead of writing invalid values in it.
    if (e.Aceito() && e.Tomador && Casa(e.TpInscEstab, "1|4") &&
        Casa(e.NrInscEstab, "[0-9]{8}|[0-9]{11}|[0-9]{14}") &&
        Casa(e.Tomador->CnpjPrestador, "[0-9]{14}")) {
        const TTomador& t = *e.Tomador;
        r += "<infoTotal><ideEstab>" + Elemento("tpInsc", e.TpInscEstab) +
             Elemento("nrInsc", e.NrInscEstab) + "<RTom>" +
             Elemento("cnpjPrestador", t.CnpjPrestador) +
             Elemento("vlrTotalBaseRet", Valor(t.BaseRet)) + InfoCRTom(t, "vlrCRTom") +
             "</RTom></ideEstab></infoTotal>";
    }
    return r + "</evtTotal></Reinf>";
}

std::string XmlR9005(const TEventoAnalisado& e, const TDadosRetorno& d) {
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf + "evtRet/" +
                    kVersaoRetorno2 + "\"><evtRet id=\"" + d.Id + "\">";
    // Only a month is accepted here, unlike in R-9001; for a full date ideEvento is omitted.
    if (std::string per = PerApurMensal(e.PerApur); !per.empty())
        r += "<ideEvento>" + Elemento("perApur", per) + "</ideEvento>";
    r += IdeContri(d.Contribuinte) + IdeStatus(e, false) + "<infoRecEv>" +
         Elemento("nrRecArqBase", e.Aceito() ? e.Recibo : std::string()) +
         Elemento("nrProtLote", Limitar(d.Protocolo, 30)) + Elemento("dhRecepcao", d.DhRecepcao) +
         Elemento("dhProcess", d.DhProcess) + Elemento("tpEv", TpEv(e)) +
         Elemento("idEv", IdEv(e)) + Elemento("hash", Hash(e)) + "</infoRecEv>";
    // The kinds of establishment differ from those of R-9001: 1, 2 or 3 here, 1 or 4 there. The
    // beneficiary fields inside the block are each optional.
    if (e.Aceito() && Casa(e.TpInscEstab, "1|2|3") &&
        Casa(e.NrInscEstab, "[0-9]{8}|[0-9]{11}|[0-9]{14}")) {
        r += "<infoTotal><ideEstab>" + Elemento("tpInsc", e.TpInscEstab) +
             Elemento("nrInsc", e.NrInscEstab);
        if (Casa(e.NrInscBenef, "[0-9]{11}|[0-9]{14}")) r += Elemento("nrInscBenef", e.NrInscBenef);
        if (!e.NmBenef.empty()) r += Elemento("nmBenef", Limitar(e.NmBenef, 70));
        if (!e.IdeEvtAdic.empty()) r += Elemento("ideEvtAdic", Limitar(e.IdeEvtAdic, 8));
        r += "</ideEstab></infoTotal>";
    }
    return r + "</evtRet></Reinf>";
}

std::string XmlR9011(const TEventoAnalisado& e, const TDadosRetorno& d, const TTotaisContrib& t,
                     const std::string& identEscritDCTF) {
    // The period is written as it comes, without the pattern check of the event returns above, so
    // the caller must supply a valid one.
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf + "evtTotalContrib/" +
                    kVersaoRetorno2 + "\"><evtTotalContrib id=\"" + d.Id + "\"><ideEvento>" +
                    Elemento("perApur", e.PerApur) + "</ideEvento>" + IdeContri(d.Contribuinte) +
                    IdeStatus(e, false) + "<infoRecEv>" +
                    Elemento("nrProtEntr", Limitar(d.Protocolo, 49));
    // In this layout the receipt follows the protocol, while in R-9001 it precedes it; keep the
    // order of each builder when moving code between them.
    if (e.Aceito()) r += Elemento("nrRecArqBase", e.Recibo);
    r += Elemento("dhRecepcao", d.DhRecepcao) + Elemento("dhProcess", d.DhProcess) +
         Elemento("tpEv", TpEv(e)) + Elemento("idEv", IdEv(e)) + Elemento("hash", Hash(e)) +
         "</infoRecEv>";
    if (e.Aceito()) {
        // 1: bases or taxes to show; 2: events without them; 3: no event in the period.
        const char* existe = !t.Tomados.empty() || !t.Prestados.empty() ? "1"
                             : t.Eventos > 0                            ? "2"
                                                                        : "3";
        r += "<infoTotalContrib>" + Elemento("indExistInfo", existe) +
             Elemento("identEscritDCTF", identEscritDCTF);
        for (const auto& x : t.Tomados)
            r += "<RTom>" + Elemento("cnpjPrestador", x.CnpjPrestador) +
                 Elemento("vlrTotalBaseRet", Valor(x.BaseRet)) + InfoCRTom(x, "vlrCRTom") +
                 "</RTom>";
        for (const auto& x : t.Prestados) {
            r += "<RPrest>" + Elemento("tpInscTomador", x.TpInscTomador) +
                 Elemento("nrInscTomador", x.NrInscTomador) +
                 Elemento("vlrTotalBaseRet", Valor(x.BaseRet)) +
                 Elemento("vlrTotalRetPrinc", Valor(x.RetPrinc));
            // The base and the main withholding are written even when zero; these three amounts
            // appear only when they are not zero.
            if (x.RetAdic) r += Elemento("vlrTotalRetAdic", Valor(x.RetAdic));
            if (x.NRetPrinc) r += Elemento("vlrTotalNRetPrinc", Valor(x.NRetPrinc));
            if (x.NRetAdic) r += Elemento("vlrTotalNRetAdic", Valor(x.NRetAdic));
            r += "</RPrest>";
        }
        r += "</infoTotalContrib>";
    }
    return r + "</evtTotalContrib></Reinf>";
}

std::string XmlR9015(const TEventoAnalisado& e, const TDadosRetorno& d, const std::string& fechRet,
                     int eventos, const std::string& identEscritDCTF) {
    // The value of fechRet is echoed in infoRecEv for rejected events too; only the block after it
    // depends on acceptance.
    std::string r =
        std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf + "evtRetCons/" + kVersaoRetorno2 +
        "\"><evtRetCons id=\"" + d.Id + "\"><ideEvento>" + Elemento("perApur", e.PerApur) +
        "</ideEvento>" + IdeContri(d.Contribuinte) + IdeStatus(e, false) + "<infoRecEv>" +
        Elemento("nrRecArqBase", e.Aceito() ? e.Recibo : std::string()) +
        Elemento("nrProtLote", Limitar(d.Protocolo, 30)) + Elemento("dhRecepcao", d.DhRecepcao) +
        Elemento("dhProcess", d.DhProcess) + Elemento("tpEv", TpEv(e)) + Elemento("idEv", IdEv(e)) +
        Elemento("hash", Hash(e)) + Elemento("fechRet", fechRet) + "</infoRecEv>";
    // The totals per revenue code are not computed (the natRend to revenue code table is
    // not part of the published schemas); a closing says whether the period has events.
    if (e.Aceito() && fechRet == "0")
        r += "<infoCR_CNR>" + Elemento("indExistInfo", eventos > 0 ? "1" : "3") +
             Elemento("identEscritDCTF", identEscritDCTF) + "</infoCR_CNR>";
    return r + "</evtRetCons></Reinf>";
}

std::string XmlR5001(const TEventoAnalisado& e, const TDadosRetorno& d) {
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
                    "evtTotal/v1_05_01\"><evtTotal id=\"" + d.Id + "\">";
    std::string per = e.PerApur;
    if (!Casa(per, "20[0-9]{2}-(0[1-9]|1[0-2])(-(3[01]|[0-2][0-9]))?")) {
        // Events without a period (R-1000, R-1070) are totalled in the month received.
        per = d.DhRecepcao.substr(0, 7);
    }
    r += "<ideEvento>" + Elemento("perApur", per) + "</ideEvento>" + IdeContri(d.Contribuinte) +
         IdeStatus(e, true) + "<infoRecEv>";
    // The protocol is written only when it has exactly 49 characters, and otherwise the element is
    // left out.
    if (e.Aceito() && d.Protocolo.size() == 49) r += Elemento("nrProtEntr", d.Protocolo);
    r += Elemento("dhProcess", d.DhProcess) + Elemento("tpEv", TpEv(e)) +
         Elemento("idEv", IdEv(e)) + Elemento("hash", Limitar(Hash(e), 60)) + "</infoRecEv>";
    if (e.Aceito()) {
        // Prefers the event's own establishment when it has 14 digits. Otherwise a contributor of
        // kind 1 gets establishment 0001 computed from its root, and one of kind 2 gets an empty
        // text, which suppresses infoTotal along with the receipt inside it.
        std::string estab = Casa(e.NrInscEstab, "[0-9]{14}") ? e.NrInscEstab
                            : d.Contribuinte.TpInsc == "1"   ? Cnpj14(d.Contribuinte.NrInsc)
                                                             : std::string();
        if (!estab.empty()) {
            r += "<infoTotal>" + Elemento("nrRecArqBase", e.Recibo) + "<ideEstab>" +
                 Elemento("tpInsc", e.TpInscEstab == "4" ? "4" : "1") + Elemento("nrInsc", estab);
            if (e.Tomador && Casa(e.Tomador->CnpjPrestador, "[0-9]{14}")) {
                const TTomador& t = *e.Tomador;
                r += "<RTom>" + Elemento("cnpjPrestador", t.CnpjPrestador) +
                     Elemento("vlrTotalBaseRet", Valor(t.BaseRet)) + InfoCRTom(t, "VlrCRTom") +
                     "</RTom>";
            }
            r += "</ideEstab></infoTotal>";
        }
    }
    return r + "</evtTotal></Reinf>";
}

std::string XmlR5011(const TDadosRetorno& d, const std::string& perApur, const std::string& tpEv,
                     const std::string& idEv, const std::string& hash, const std::string& recibo,
                     const std::string& identEscritDCTF, const std::vector<TTomador>& tomadores) {
    // The status written here is fixed as success and there is no place for occurrences, so this
    // return suits only a closing that was accepted.
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
                    "evtTotalContrib/v1_05_01\"><evtTotalContrib id=\"" + d.Id + "\"><ideEvento>";
    // Unlike in R-9005, ideEvento stays even when the period is not a month; only perApur is
    // dropped from it.
    if (std::string per = PerApurMensal(perApur); !per.empty()) r += Elemento("perApur", per);
    r += "</ideEvento>" + IdeContri(d.Contribuinte) + "<ideRecRetorno><ideStatus>" +
         Elemento("cdRetorno", "0") + Elemento("descRetorno", "SUCESSO") +
         "</ideStatus></ideRecRetorno><infoRecEv>" + Elemento("nrProtEntr", d.Protocolo) +
         Elemento("dhProcess", d.DhProcess) + Elemento("tpEv", Limitar(tpEv, 6)) +
         Elemento("idEv", Limitar(idEv, 36)) +
         Elemento("hash", Limitar(hash.empty() ? "---" : hash, 60)) +
         "</infoRecEv><infoTotalContrib>";
    if (!recibo.empty()) r += Elemento("nrRecArqBase", Limitar(recibo, 52));
    // Only two answers are possible here: "1" with at least one taker and "3" with none. The "2"
    // of R-9011 needs a count of events, which this function does not receive.
    r += Elemento("indExistInfo", tomadores.empty() ? "3" : "1") +
         Elemento("identEscritDCTF", identEscritDCTF);
    for (const auto& t : tomadores)
        r += "<RTom>" + Elemento("cnpjPrestador", t.CnpjPrestador) +
             Elemento("vlrTotalBaseRet", Valor(t.BaseRet)) + InfoCRTom(t, "VlrCRTom") + "</RTom>";
    return r + "</infoTotalContrib></evtTotalContrib></Reinf>";
}

std::string XmlRecibosChave(const std::vector<TReciboChave>& recibos) {
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
                    "retornoRecibosChaveEvento/v1_05_01\"><ideStatus>" +
                    Elemento("cdRetorno", "0") + Elemento("descRetorno", "Sucesso.") +
                    "</ideStatus>";
    // A query that finds nothing is still a success: the status goes alone, without an empty
    // retornoEventos.
    if (recibos.empty()) return r + "</Reinf>";
    r += "<retornoEventos>";
    for (const TReciboChave& e : recibos) {
        r += "<evento id=\"" + e.IdEvento + "\">" +
             Elemento("dtHoraRecebimento", e.DhRecepcao) +
             Elemento("nrProtocolo", Limitar(e.Protocolo, 49)) + Elemento("nrRecibo", e.Recibo) +
             Elemento("situacaoEvento", e.Situacao) + Elemento("aplicacaoRecepcao", "1");
        if (!e.IniValid.empty()) r += Elemento("iniValid", e.IniValid);
        if (!e.FimValid.empty()) r += Elemento("fimValid", e.FimValid);
        r += "</evento>";
    }
    return r + "</retornoEventos></Reinf>";
}

std::string XmlStatusConsulta(int cdRetorno, const std::string& descricao,
                              const std::vector<TOcorrencia>& ocorrencias) {
    // Uses the same root and layout as XmlRecibosChave, so a failed query answers in the same
    // document type as a successful one. The code of an occurrence has no element here; only type,
    // location and description are written.
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
                    "retornoRecibosChaveEvento/v1_05_01\"><ideStatus>" +
                    Elemento("cdRetorno", std::to_string(cdRetorno)) +
                    Elemento("descRetorno", Limitar(descricao, 1000));
    for (const auto& o : ocorrencias)
        r += "<regOcorrs>" + Elemento("tpOcorr", o.Tipo == 2 ? "2" : "1") +
             Elemento("localErroAviso",
                      Limitar(o.Localizacao.empty() ? "/Reinf" : o.Localizacao, 200)) +
             Elemento("dscResp", Limitar(o.Descricao, 999)) + "</regOcorrs>";
    return r + "</ideStatus></Reinf>";
}

std::string XmlRetornoLote2(const TContribuinte& c, int cdResposta, const std::string& descricao,
                            const std::vector<TOcorrencia>& ocorrencias,
                            const std::optional<TRecepcaoLote>& recepcao, bool processado,
                            const std::vector<std::pair<std::string, std::string>>& eventos) {
    std::string r =
        std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
        "retornoLoteEventosAssincrono/v1_00_00\"><retornoLoteEventosAssincrono><ideContribuinte>" +
        Elemento("tpInsc", c.TpInsc) + Elemento("nrInsc", c.NrInsc) + "</ideContribuinte><status>" +
        Elemento("cdResposta", std::to_string(cdResposta)) +
        Elemento("descResposta", Limitar(descricao, 2048));
    if (!ocorrencias.empty()) {
        r += "<ocorrencias>";
        for (const auto& o : ocorrencias) {
            r += "<ocorrencia>" + Elemento("codigo", o.Codigo) +
                 Elemento("descricao", Limitar(o.Descricao, 2048)) +
                 Elemento("tipo", o.Tipo == 2 ? "2" : "1");
            if (!o.Localizacao.empty()) r += Elemento("localizacao", Limitar(o.Localizacao, 2048));
            r += "</ocorrencia>";
        }
        r += "</ocorrencias>";
    }
    r += "</status>";
    // Reception data exist only once the lot was received; a lot refused before that passes no
    // value and the block is omitted.
    if (recepcao)
        r += "<dadosRecepcaoLote>" + Elemento("dhRecepcao", recepcao->DhRecepcao) +
             Elemento("versaoAplicativoRecepcao", kVersaoAplicativo) +
             Elemento("protocoloEnvio", recepcao->Protocolo) + "</dadosRecepcaoLote>";
    // Events are written only for a processed lot: with processado false, the list is ignored even
    // if it has items.
    if (processado) {
        r += "<dadosProcessamentoLote>" +
             Elemento("versaoAplicativoProcessamentoLote", kVersaoAplicativo) +
             "</dadosProcessamentoLote>";
        if (!eventos.empty()) {
            r += "<retornoEventos>";
            // The id is escaped because it goes into an attribute, while xml goes in as markup. It
            // must therefore be well formed already and carry no XML declaration, which is allowed
            // only at the start of a document.
            for (const auto& [id, xml] : eventos)
                r += "<evento Id=\"" + Escapar(id) + "\"><retornoEvento>" + xml +
                     "</retornoEvento></evento>";
            r += "</retornoEventos>";
        }
    }
    return r + "</retornoLoteEventosAssincrono></Reinf>";
}

std::string XmlRetornoLote1(const std::string& id, const std::string& idTransmissor,
                            const std::string& cdStatus, const std::string& descricao,
                            const std::vector<TOcorrencia>& ocorrencias,
                            const std::vector<std::pair<std::string, std::string>>& eventos) {
    std::string r = std::string(kDeclaracao) + "<Reinf xmlns=\"" + kNsReinf +
                    "retornoLoteEventos/v1_05_01\"><retornoLoteEventos id=\"" + id +
                    "\"><ideTransmissor>" + Elemento("IdTransmissor", Limitar(idTransmissor, 14)) +
                    "</ideTransmissor><status>" + Elemento("cdStatus", cdStatus) +
                    Elemento("descRetorno", Limitar(descricao, 255));
    if (!ocorrencias.empty()) {
        r += "<dadosRegistroOcorrenciaLote>";
        // In the 1.x lot return "1" is a warning and "2" an error.
        for (const auto& o : ocorrencias) {
            // The types swap on the way out: an internal 2 (warning) is written as "1" and any
            // other type as "2". Copying the expression used in the 2.x lot return would turn
            // errors into warnings.
            r += "<ocorrencias>" + Elemento("tipo", o.Tipo == 2 ? "1" : "2");
            if (!o.Localizacao.empty())
                r += Elemento("localizacaoErroAviso", Limitar(o.Localizacao, 100));
            r += Elemento("codigo", Limitar(o.Codigo, 6)) +
                 Elemento("descricao", Limitar(o.Descricao, 255)) + "</ocorrencias>";
        }
        r += "</dadosRegistroOcorrenciaLote>";
    }
    r += "</status>";
    // There is no flag for a processed lot as in the 2.x return; a non-empty list is enough for
    // the events to be written.
    if (!eventos.empty()) {
        r += "<retornoEventos>";
        for (const auto& [idEv, xml] : eventos)
            r += "<evento id=\"" + Escapar(idEv) + "\">" + xml + "</evento>";
        r += "</retornoEventos>";
    }
    return r + "</retornoLoteEventos></Reinf>";
}

// Follows the naming of the service's operations: for an operation X the body holds XResponse with
// XResult inside. The content is inserted as markup, and a Reinf document keeps its own namespace
// because its root declares one, overriding the default set here.
std::string EnvelopeSoap(const std::string& operacao, const std::string& conteudo) {
    return std::string(kDeclaracao) + "<Envelope xmlns=\"" + kNsSoap11 + "\"><Body><" + operacao +
           "Response xmlns=\"" + kNsServicos + "\"><" + operacao + "Result>" + conteudo + "</" +
           operacao + "Result></" + operacao + "Response></Body></Envelope>";
}

std::string FalhaSoap(const std::string& codigo, const std::string& texto) {
    // The s prefix is needed here: the fault code is a qualified name that uses it, and without a
    // default namespace faultcode and faultstring stay unqualified, as SOAP 1.1 expects. The
    // caller gives the code without a prefix, so "Client" becomes "s:Client".
    return std::string(kDeclaracao) + "<s:Envelope xmlns:s=\"" + kNsSoap11 +
           "\"><s:Body><s:Fault>" + Elemento("faultcode", "s:" + codigo) +
           "<faultstring xml:lang=\"pt-BR\">" + Escapar(texto) +
           "</faultstring></s:Fault></s:Body></s:Envelope>";
}

}  // namespace nv::sandbox
