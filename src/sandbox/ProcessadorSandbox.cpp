/*
 * Answers lots and consultations in the manner of the EFD-Reinf services, both the 2.x form in
 * plain XML and the 1.x form in SOAP. The two reception methods send each event through
 * AnalisarEvento, which gathers occurrences, and then Registrar, which applies the rules, gives
 * the receipt and stores the signed answer. A lot is written in one FBanco transaction while
 * FMutex is held, and each event is stored before the next is analysed, so later events are judged
 * against earlier ones. Consultations take the same mutex and mostly read back what reception
 * stored.
 */
#include "sandbox/ProcessadorSandbox.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

namespace nv::sandbox {

namespace {

// Ties the name of an event's element to its code. Retencao makes Retorno2 choose the R-9005
// answer instead of R-9001 for the kinds without a special answer.
struct TTipoEvento {
    const char* Elemento;
    const char* Codigo;
    bool Retencao;
};

// An element that is not in this table leaves Codigo empty in AnalisarEvento, which refuses the
// event with MS0070 and does not read it for the rules.
const TTipoEvento kTipos[] = {
    {"evtInfoContri", "1000", false},    {"evtTabLig", "1050", false},
    {"evtTabProcesso", "1070", false},   {"evtServTom", "2010", false},
    {"evtServPrest", "2020", false},     {"evtAssocDespRec", "2030", false},
    {"evtAssocDespRep", "2040", false},  {"evtComProd", "2050", false},
    {"evtAqProd", "2055", false},        {"evtCPRB", "2060", false},
    {"evtReabreEvPer", "2098", false},   {"evtFechaEvPer", "2099", false},
    {"evtEspDesportivo", "3010", false}, {"evtRetPF", "4010", true},
    {"evtRetPJ", "4020", true},          {"evtBenefNId", "4040", true},
    {"evtRetRec", "4080", true},         {"evtFech", "4099", true},
    {"evtExclusao", "9000", false},
};

const char* const kXsdLote2 = "envioLoteEventosAssincrono-v1_00_00.xsd";
const char* const kXsdLote1 = "envioLoteEventos-v1_05_01.xsd";
const char* const kTextoPlano = "text/plain; charset=utf-8";
const char* const kXml2 = "application/xml; charset=utf-8";
const char* const kXmlSoap = "text/xml; charset=utf-8";
constexpr std::size_t kMaxEventos2 = 50;

// Compares the media type without its parameters, white space or case: "Text/XML ; charset=utf-8"
// matches "text/xml". esperado must therefore be given in lower case and without spaces.
bool MidiaEh(const std::string& tipo, const char* esperado) {
    std::string t = tipo.substr(0, tipo.find(';'));
    t.erase(std::remove_if(t.begin(), t.end(), [](unsigned char c) { return std::isspace(c); }),
            t.end());
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t == esperado;
}

std::string Sha256Base64(const std::string& texto) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(texto.data(), texto.size(), md, &n, EVP_sha256(), nullptr);
    // Base64 writes four characters for each started group of three bytes, and EVP_EncodeBlock
    // adds a terminating NUL. For the 32 bytes of SHA-256 that is 4 * 11 + 1 = 45; the resize
    // below drops the NUL and leaves 44.
    std::string r(4 * ((n + 2) / 3) + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()), md, static_cast<int>(n));
    r.resize(static_cast<std::size_t>(len));
    return r;
}

// CNPJ root for comparisons and the period query.
TContribuinte Raiz(const TContribuinte& c) {
    TContribuinte r = c;
    // Only type 1 with 14 characters is cut: "12345678000190" becomes "12345678". Any other type
    // or length passes unchanged, so applying Raiz twice does no harm.
    if (r.TpInsc == "1" && r.NrInsc.size() == 14) r.NrInsc = r.NrInsc.substr(0, 8);
    return r;
}

// The width is a minimum and does not cut: Zeros(7, 3) gives "007" and Zeros(1234, 3) gives
// "1234". The buffer has room for the widest use here, 40 digits.
std::string Zeros(std::int64_t n, int largura) {
    char b[64];
    std::snprintf(b, sizeof b, "%0*lld", largura, static_cast<long long>(n));
    return b;
}

// ISO 7064 mod 97-10 check digits of a digit string.
std::string DigitosVerificadores(const std::string& digitos) {
    int resto = 0;
    // Keeps only the remainder at each digit, so the length of the string cannot overflow the int.
    // The characters must all be digits; Recibo makes sure of that for the event code.
    for (char c : digitos) resto = (resto * 10 + (c - '0')) % 97;
    // Makes room for the two check digits. For "5" the remainder is 500 % 97 = 15 and the digits
    // are 98 - 15 = 83; the complete number 583 then leaves 1 when divided by 97. The result lies
    // between 2 and 98, so two places are enough.
    resto = (resto * 100) % 97;
    return Zeros(98 - resto, 2);
}

// Receipt in the pattern of the 2.1 layouts' nrRecibo/nrRecEvt: event number, check
// digits, kind, period (AAMM; AAMMDD for a daily period, as R-3010 asks), lot number.
std::string Recibo(std::int64_t seq, const std::string& codigo, const std::string& periodo,
                   std::int64_t lote, std::int64_t ms) {
    static const std::regex mensal("20[0-9]{2}-(0[1-9]|1[0-2])");
    static const std::regex diario("20[0-9]{2}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])");
    // "2024-05" becomes "2405" and "2024-05-17" becomes "240517". Any other text, including an
    // empty period, falls back to the month of reception.
    std::string periodoRecibo =
        std::regex_match(periodo, mensal) ? periodo.substr(2, 2) + periodo.substr(5, 2)
        : std::regex_match(periodo, diario)
            ? periodo.substr(2, 2) + periodo.substr(5, 2) + periodo.substr(8, 2)
            : AnoMes(ms).substr(2);
    // A code that is not four digits, such as the empty one of an unknown kind, would break the
    // digit arithmetic of DigitosVerificadores, hence "0000".
    const std::string tipo =
        std::regex_match(codigo, std::regex("[0-9]{4}")) ? codigo : std::string("0000");
    // Event and lot numbers of at least six digits, as the service's receipts are never
    // shorter than 18 characters (the receipt consultation's schema says so).
    auto seis = [](std::int64_t v) {
        std::string t = std::to_string(v);
        return t.size() < 6 ? std::string(6 - t.size(), '0') + t : t;
    };
    const std::string n = seis(seq), l = seis(lote);
    // The check digits cover the four fields joined without hyphens, in the order in which they
    // are printed. Event 12 of kind 2010, period 2024-05, in lot 3 gives
    // 000012-84-2010-2405-000003.
    return n + "-" + DigitosVerificadores(n + tipo + periodoRecibo + l) + "-" + tipo + "-" +
           periodoRecibo + "-" + l;
}

// Returns nothing for another kind of event or when the provider group is absent. AnalisarEvento
// uses it for the event's own answer and TotaisSerie2000 for the sums of a period.
std::optional<TTomador> ExtrairTomador(const xmlNode* evt) {
    if (NomeLocal(evt) != "evtServTom") return std::nullopt;
    xmlNode* p = Descendente(evt, "idePrestServ");
    if (!p) return std::nullopt;
    TTomador t;
    t.CnpjPrestador = Texto(Filho(p, "cnpjPrestador"));
    t.BaseRet = Centavos(Texto(Filho(p, "vlrTotalBaseRet")));
    t.RetPrinc = Centavos(Texto(Filho(p, "vlrTotalRetPrinc")));
    t.RetAdic = Centavos(Texto(Filho(p, "vlrTotalRetAdic")));
    return t;
}

// The R-2020 counterpart of ExtrairTomador, used only when a period is totalled. The taker is
// identified by type and number together, so both are kept.
std::optional<TPrestado> ExtrairPrestado(const xmlNode* evt) {
    if (NomeLocal(evt) != "evtServPrest") return std::nullopt;
    xmlNode* t = Descendente(evt, "ideTomador");
    if (!t) return std::nullopt;
    TPrestado p;
    p.TpInscTomador = Texto(Filho(t, "tpInscTomador"));
    p.NrInscTomador = Texto(Filho(t, "nrInscTomador"));
    p.BaseRet = Centavos(Texto(Filho(t, "vlrTotalBaseRet")));
    p.RetPrinc = Centavos(Texto(Filho(t, "vlrTotalRetPrinc")));
    p.RetAdic = Centavos(Texto(Filho(t, "vlrTotalRetAdic")));
    p.NRetPrinc = Centavos(Texto(Filho(t, "vlrTotalNRetPrinc")));
    p.NRetAdic = Centavos(Texto(Filho(t, "vlrTotalNRetAdic")));
    return p;
}

// Prefers the path given by the validator and falls back to the line number; with neither, the
// location is left empty.
std::string LocalDoErro(const TErroXsd& e) {
    if (!e.Local.empty()) return e.Local;
    return e.Linha > 0 ? "linha " + std::to_string(e.Linha) : std::string();
}

}  // namespace

namespace {
// Creates the folder only for the default path; the folder of a configured file must already
// exist. A failure to create it is not reported at this point but shows up when the database
// cannot be opened.
std::string ArquivoDados(const TConfiguracao& c) {
    if (!c.Dados.empty()) return c.Dados;
    std::string arquivo = ArquivoDadosPadrao();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(arquivo).parent_path(), ec);
    return arquivo;
}
}  // namespace

// FRegras is built on FBanco, so FBanco must be declared first in the class: members are
// initialised in declaration order, not in the order of this list. The server's own certificate
// and key also sign the answers.
TProcessador::TProcessador(const TConfiguracao& config)
    : FConfig(config),
      FSchemas(config.Schemas),
      FBanco(ArquivoDados(config)),
      FRegras(FBanco),
      FVerificador(LerCertificadosDer(config.CAs)),
      FAssinador(config.Certificado, config.Chave) {
    // Unix time in milliseconds, the unit of RecebidoEmMs; delays configured in seconds are
    // multiplied by 1000 before they are compared with it.
    Agora = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

// Answers need a contributor even when the caller's certificate yields none, so a fixed
// placeholder of type 1 with eight zeros takes its place.
TContribuinte TProcessador::ContribuinteResposta(const TChamador& quem) const {
    return quem.Contribuinte.Valido() ? quem.Contribuinte : TContribuinte{"1", "00000000"};
}

// Reads one event of a lot and adds each problem found to e.Ocorrencias instead of stopping at the
// first, so the sender sees schema, signature and contributor problems together. It returns early
// only when there is no readable Reinf document. It writes nothing to the database; the business
// rules come later, in Registrar. A null esperado means there is no contributor to compare with
// yet.
void TProcessador::AnalisarEvento(xmlDoc* lote, xmlNode* evento, const TContribuinte* esperado,
                                  TEventoAnalisado& e, TLeituraRegras& regras) {
    // Both spellings of the attribute are accepted, "Id" first.
    e.IdLote = Atributo(evento, "Id");
    if (e.IdLote.empty()) e.IdLote = Atributo(evento, "id");
    xmlNode* reinf = PrimeiroElemento(evento);
    if (!reinf || NomeLocal(reinf) != "Reinf") {
        e.Xml = reinf ? Serializar(lote, reinf) : std::string();
        // The hash is set on this path too, because the event is recorded and answered even though
        // it was refused.
        e.Hash = Sha256Base64(e.Xml);
        e.Ocorrencias.push_back(
            {"MS0070", "O evento do lote não contém um documento Reinf.", 1, Caminho(evento)});
        return;
    }
    // The event is cut out of the lot and parsed again below, so that schema and signature are
    // checked on a document whose root is the event's own Reinf. The same text is what gets hashed
    // and stored.
    e.Xml = Serializar(lote, reinf);
    e.Hash = Sha256Base64(e.Xml);
    std::string erro;
    TDocXml doc = LerXml(e.Xml, erro);
    if (!doc) {
        e.Ocorrencias.push_back({"MS0031", "O evento não pôde ser lido: " + erro, 1, "/Reinf"});
        return;
    }
    // raiz and evt point into doc, which is freed when this method returns, so nothing that
    // outlives the call may keep them.
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    xmlNode* evt = PrimeiroElemento(raiz);
    e.Elemento = NomeLocal(evt);
    for (const auto& t : kTipos)
        if (e.Elemento == t.Elemento) {
            e.Codigo = t.Codigo;
            e.Retencao = t.Retencao;
        }
    e.IdEvento = Atributo(evt, "id");
    e.PerApur = Texto(Filho(Filho(evt, "ideEvento"), "perApur"));
    xmlNode* ideContri = Filho(evt, "ideContri");
    e.Contribuinte = {Texto(Filho(ideContri, "tpInsc")), Texto(Filho(ideContri, "nrInsc"))};
    e.TpInscEstab = TextoDe(evt, "tpInscEstab");
    e.NrInscEstab = TextoDe(evt, "nrInscEstab");
    e.NrInscBenef = TextoDe(evt, "cpfBenef");
    // The beneficiary is a person or a company; the CNPJ is tried only when there is no CPF.
    if (e.NrInscBenef.empty()) e.NrInscBenef = TextoDe(evt, "cnpjBenef");
    e.NmBenef = TextoDe(evt, "nmBenef");
    e.IdeEvtAdic = TextoDe(evt, "ideEvtAdic");
    e.Tomador = ExtrairTomador(evt);
    // For an unknown kind regras stays as the caller created it, and its empty Codigo later tells
    // Registrar not to judge the event.
    if (!e.Codigo.empty()) regras = LerParaRegras(evt, e.Codigo, e.Elemento);

    const std::string local = "/Reinf/" + (e.Elemento.empty() ? std::string("?") : e.Elemento);
    if (e.Codigo.empty())
        e.Ocorrencias.push_back({"MS0070",
                                 "Tipo de evento não reconhecido: " +
                                     (e.Elemento.empty() ? "(vazio)" : e.Elemento) + ".",
                                 1, local});

    const std::string ns = Namespace(raiz);
    const std::string xsd = TSchemas::ArquivoDoNamespace(ns);
    // The schema is chosen by the namespace of the event's root. A namespace that maps to no file
    // and a file absent from the schema folder get the same answer, MS0030.
    if (xsd.empty() || !FSchemas.Existe(xsd)) {
        e.Ocorrencias.push_back(
            {"MS0030",
             "O evento está em desconformidade com o esquema XSD. O namespace " +
                 (ns.empty() ? std::string("(vazio)") : ns) +
                 " informado no documento XML não é um namespace reconhecido.",
             1, "/Reinf"});
    } else {
        std::vector<TErroXsd> erros;
        if (!FSchemas.Validar(doc.get(), xsd, erros, 10))
            for (const auto& x : erros)
                e.Ocorrencias.push_back(
                    {"MS0031", "Evento em desconformidade com o esquema " + xsd + ": " + x.Mensagem,
                     1, LocalDoErro(x)});
    }

    if (evt) {
        // The signature is checked even when the schema check failed, so one sending can report
        // both.
        TResultadoAssinatura a = FVerificador.Verificar(doc.get(), evt);
        if (!a.Valida) e.Ocorrencias.push_back({a.Codigo, a.Motivo, 1, "/Reinf/Signature"});
    }

    // Roots are compared, so a lot sent for "12345678" may hold events that give the full 14
    // digits of the same company. An invalid esperado skips the comparison.
    if (esperado && esperado->Valido() && !(Raiz(e.Contribuinte) == Raiz(*esperado)))
        e.Ocorrencias.push_back({"MS0050",
                                 "O contribuinte do evento (tpInsc " + e.Contribuinte.TpInsc +
                                     ", nrInsc " + e.Contribuinte.NrInsc +
                                     ") difere do contribuinte do lote (tpInsc " +
                                     esperado->TpInsc + ", nrInsc " + esperado->NrInsc + ").",
                                 1, local + "/ideContri"});

    // Only accepted events count, so a refused event can be corrected and sent again under the
    // same Id. As earlier events of the lot are already stored, a repetition inside one lot is
    // found as well.
    if (!e.IdEvento.empty())
        if (auto anterior = FBanco.EventoAceito(e.IdEvento))
            e.Ocorrencias.push_back({"MS0060",
                                     "Evento duplicado: já foi recebido um evento com o Id " +
                                         e.IdEvento + " (recibo " + anterior->Recibo + ").",
                                     1, local + "/@id"});
}

// Adds up the period's series 2000 events per provider and per taker, reading the amounts again
// from the stored XML. Two R-2010 events for the same provider with bases of 100 and 250 give one
// entry of 350. raiz must already be the inscription root, under which events are stored.
TTotaisContrib TProcessador::TotaisSerie2000(const TContribuinte& raiz,
                                             const std::string& perApur) {
    TTotaisContrib t;
    std::map<std::string, TTomador> porPrestador;
    std::map<std::string, TPrestado> porTomador;
    // Taking current versions only keeps a replaced event from being added together with its
    // replacement.
    for (const auto& e : FBanco.VigentesDoPeriodo(raiz.TpInsc, raiz.NrInsc, perApur)) {
        if (SerieDoTipo(e.Tipo) != "2000") continue;
        // Counted before the XML is read, so an event whose XML cannot be parsed still counts but
        // adds no amounts.
        ++t.Eventos;
        std::string erro;
        TDocXml d = LerXml(e.Xml, erro);
        if (!d) continue;
        xmlNode* evt = PrimeiroElemento(xmlDocGetRootElement(d.get()));
        if (auto x = ExtrairTomador(evt); x && x->CnpjPrestador.size() == 14) {
            TTomador& s = porPrestador[x->CnpjPrestador];
            s.CnpjPrestador = x->CnpjPrestador;
            s.BaseRet += x->BaseRet;
            s.RetPrinc += x->RetPrinc;
            s.RetAdic += x->RetAdic;
        }
        if (auto x = ExtrairPrestado(evt)) {
            // Type and number are joined in the key, so equal numbers of different types stay
            // separate takers.
            TPrestado& s = porTomador[x->TpInscTomador + "|" + x->NrInscTomador];
            s.TpInscTomador = x->TpInscTomador;
            s.NrInscTomador = x->NrInscTomador;
            s.BaseRet += x->BaseRet;
            s.RetPrinc += x->RetPrinc;
            s.RetAdic += x->RetAdic;
            s.NRetPrinc += x->NRetPrinc;
            s.NRetAdic += x->NRetAdic;
        }
    }
    // std::map hands the entries over sorted by key, so the order of the totals does not depend on
    // the order of reception.
    for (auto& [_, x] : porPrestador) t.Tomados.push_back(x);
    for (auto& [_, x] : porTomador) t.Prestados.push_back(x);
    return t;
}

// Chooses the answer for a 2.x event: R-9011 for the closing of series 2000, R-9015 for that of
// series 4000, and otherwise R-9005 or R-9001. Registrar calls it after the rules have been
// applied and e.Seq and the receipt are set, since the answer uses them.
std::string TProcessador::Retorno2(const TEventoAnalisado& e, const TLeituraRegras& regras,
                                   const TDadosRetorno& d) {
    // A closing without a valid monthly period cannot be totalled and falls through to the plain
    // answer on the last line.
    const bool mensal = !PerApurMensal(e.PerApur).empty();
    const std::string ident = Zeros(e.Seq, 8);
    if (e.Codigo == "2099" && mensal)
        return XmlR9011(
            e, d, e.Aceito() ? TotaisSerie2000(Raiz(e.Contribuinte), e.PerApur) : TTotaisContrib{},
            ident);
    // Any other value of FechRet takes the ordinary path, which for R-4099 means R-9005.
    if (e.Codigo == "4099" && mensal && (regras.FechRet == "0" || regras.FechRet == "1")) {
        int eventos = 0;
        if (e.Aceito())
            for (const auto& v : FBanco.VigentesDoPeriodo(Raiz(e.Contribuinte).TpInsc,
                                                          Raiz(e.Contribuinte).NrInsc, e.PerApur))
                eventos += SerieDoTipo(v.Tipo) == "4000";
        return XmlR9015(e, d, regras.FechRet, eventos, ident);
    }
    return e.Retencao ? XmlR9005(e, d) : XmlR9001(e, d);
}

// Judges, numbers, answers and stores one event. The row is written twice: NovoEvento yields the
// sequence number that the receipt and the answer need, and ConcluirEvento then adds the outcome.
// The caller must hold FMutex and have a transaction open, so that a failure between the two
// writes leaves no half-recorded event.
void TProcessador::Registrar(TEventoAnalisado& e, const TLeituraRegras& regras, std::int64_t lote,
                             bool familia2, const std::string& protocolo, std::int64_t recebidoMs,
                             const TContribuinte& doLote) {
    // The contributor shown in the answer: the event's own, else that of the lot, else the
    // placeholder. The stored row below keeps the event's own inscription even when it is not
    // valid.
    const TContribuinte c = e.Contribuinte.Valido() ? e.Contribuinte
                            : doLote.Valido()       ? doLote
                                                    : TContribuinte{"1", "00000000"};
    const TContribuinte raiz = Raiz(e.Contribuinte);
    // The rules judge only what passed the structure and signature checks.
    const bool julgado = e.Aceito() && !regras.Codigo.empty();
    // The occurrences added here can turn an event accepted so far into a refused one. That is why
    // julgado is fixed beforehand and Aceito() is asked again below.
    if (julgado)
        for (auto& o : FRegras.Julgar(raiz, regras)) e.Ocorrencias.push_back(std::move(o));
    TEventoGravado g;
    g.Lote = lote;
    g.Ordem = e.Ordem;
    g.IdLote = e.IdLote;
    g.IdEvento = e.IdEvento;
    g.Tipo = e.Codigo;
    g.PerApur = e.PerApur;
    g.TpInsc = raiz.TpInsc;
    g.NrInsc = raiz.NrInsc;
    g.Hash = e.Hash;
    g.Xml = e.Xml;
    g.RecebidoEmMs = recebidoMs;
    // Period and key are stored for every event that reached the rules, including one the rules
    // then refused; events that failed earlier checks keep both empty.
    if (julgado) {
        g.Periodo = regras.Periodo;
        g.Chave = regras.Chave;
    }
    e.Seq = g.Seq = FBanco.NovoEvento(g);
    if (e.Aceito()) {
        e.Recibo = Recibo(e.Seq, e.Codigo, regras.Periodo, lote, recebidoMs);
        // Updates the state the rules look at, so the next event of the same lot is judged with
        // this one in force. Refused events must not get here.
        FRegras.Aplicar(raiz, regras, e.Seq);
    }

    TDadosRetorno d;
    d.Id = IdRetorno(c, recebidoMs, e.Seq);
    d.DhRecepcao = DataHora(recebidoMs);
    // The processing time of a 2.x lot is its reception plus the configured delay, matching the
    // moment from which ConsultarLote2 hands out the results. With a delay of 60 it is one minute
    // later.
    d.DhProcess = DataHora(recebidoMs + (familia2 ? std::int64_t{FConfig.Atraso} * 1000 : 0));
    d.Contribuinte = c;
    std::string xml;
    if (familia2) {
        d.Protocolo = protocolo;
        xml = Retorno2(e, regras, d);
    } else {
        // Only accepted 1.x events get a delivery protocol, by which ConsultarFechamento1 later
        // finds them. It must be set before XmlR5001 builds the answer.
        if (e.Aceito()) e.NrProtEntr = "2." + AnoMes(recebidoMs) + "." + Zeros(e.Seq, 40);
        d.Protocolo = e.NrProtEntr;
        xml = XmlR5001(e, d);
    }
    // An exception from signing passes through to the reception method, which then undoes the
    // whole lot.
    e.Retorno = FAssinador.Assinar(xml);
    g.Aceito = e.Aceito();
    g.Recibo = e.Recibo;
    g.NrProtEntr = e.NrProtEntr;
    g.Retorno = e.Retorno;
    FBanco.ConcluirEvento(g);
}

// Receives a 2.x lot. Media type, XML, number of events and schema are checked in that order, and
// a refusal at any of them returns before the lock is taken or anything is stored. The events are
// processed at once, but the answer carries only the protocol; their outcome comes from
// ConsultarLote2.
TResposta TProcessador::ReceberLote2(const std::string& tipoConteudo, const std::string& corpo,
                                     const TChamador& quem) {
    if (!MidiaEh(tipoConteudo, "application/xml"))
        return {415, kTextoPlano,
                "Tipo de mídia não suportado (" + tipoConteudo +
                    "): o lote deve ser enviado como application/xml.\n"};
    const TContribuinte doCertificado = ContribuinteResposta(quem);
    std::string erro;
    TDocXml doc = LerXml(corpo, erro);
    if (!doc) {
        // Text that fails to parse gets 415, unless it contains a DOCTYPE, which has its own
        // occurrence and a 422 answer in XML.
        if (corpo.find("<!DOCTYPE") == std::string::npos)
            return {415, kTextoPlano, "O conteúdo enviado não é um documento XML: " + erro + "\n"};
        return {422, kXml2,
                XmlRetornoLote2(doCertificado, 7,
                                "Lote não recebido: o documento apresenta ocorrências.",
                                {{"MS0020", "Documento com DOCTYPE não é aceito.", 1, ""}},
                                std::nullopt, false, {})};
    }
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    xmlNode* envio = Filho(raiz, "envioLoteEventos");
    xmlNode* ide = Filho(envio, "ideContribuinte");
    const TContribuinte doLote{Texto(Filho(ide, "tpInsc")), Texto(Filho(ide, "nrInsc"))};
    // Only the answers use this fallback. The events are compared with doLote as it was sent, so a
    // lot without a valid contributor is not measured against the certificate's.
    const TContribuinte resp = doLote.Valido() ? doLote : doCertificado;

    std::vector<xmlNode*> eventos = Filhos(Filho(envio, "eventos"), "evento");
    // Counted before the schema is applied, so that a lot of, say, 51 events gets the specific
    // MS0022 with its count and not a general schema message.
    if (eventos.size() > kMaxEventos2)
        return {422, kXml2,
                XmlRetornoLote2(resp, 7, "Lote não recebido: o documento apresenta ocorrências.",
                                {{"MS0022",
                                  "O lote contém " + std::to_string(eventos.size()) +
                                      " eventos; o máximo permitido é " +
                                      std::to_string(kMaxEventos2) + " eventos por lote.",
                                  1, "/Reinf/envioLoteEventos/eventos"}},
                                std::nullopt, false, {})};
    std::vector<TErroXsd> erros;
    if (!FSchemas.Validar(doc.get(), kXsdLote2, erros, 20)) {
        std::vector<TOcorrencia> oc;
        for (const auto& x : erros)
            oc.push_back({"MS0021",
                          "Lote em desconformidade com o esquema " + std::string(kXsdLote2) + ": " +
                              x.Mensagem,
                          1, LocalDoErro(x)});
        return {422, kXml2,
                XmlRetornoLote2(resp, 7, "Lote não recebido: o documento apresenta ocorrências.",
                                oc, std::nullopt, false, {})};
    }

    // Held until the method returns, so that duplicate checks, rules and numbering of one lot do
    // not mix with another's. The mutex is not recursive: what is called from here on, such as
    // AnalisarEvento or Registrar, must not lock it again.
    std::lock_guard<std::mutex> trava(FMutex);
    // The clock is read once, so the lot, its events and the protocol all carry the same reception
    // time.
    const std::int64_t agora = Agora();
    const std::string dh = DataHora(agora);
    std::string protocolo;
    FBanco.Iniciar();
    try {
        TLoteGravado l;
        l.Familia = "2";
        l.TpInsc = Raiz(doLote).TpInsc;
        l.NrInsc = Raiz(doLote).NrInsc;
        l.RecebidoEmMs = agora;
        l.DhRecepcao = dh;
        std::int64_t seq = FBanco.NovoLote(l, corpo);
        // The protocol contains the lot's own number, so the row has to be inserted first and
        // completed afterwards. It is "2.", year and month, and the number padded to 19 digits,
        // the form that ConsultarLote2 requires.
        protocolo = "2." + AnoMes(agora) + "." + Zeros(seq, 19);
        FBanco.DefinirProtocolo(seq, protocolo);
        int ordem = 0;
        for (xmlNode* ev : eventos) {
            TEventoAnalisado e;
            TLeituraRegras regras;
            e.Ordem = ++ordem;
            AnalisarEvento(doc.get(), ev, &doLote, e, regras);
            // Registering inside the loop, and not after it, lets AnalisarEvento see the previous
            // events of this lot as already received.
            Registrar(e, regras, seq, true, protocolo, agora, resp);
        }
        FBanco.Confirmar();
    } catch (const std::exception& ex) {
        // Everything recorded for the lot is undone, including its number and events, so the
        // sender can send it again without meeting duplicates.
        FBanco.Desfazer();
        std::fprintf(stderr, "Sandbox: falha ao registrar o lote: %s\n", ex.what());
        return ErroInterno2(quem);
    }
    // Success here means that the lot was received; its events may still have been refused.
    return {201, kXml2,
            XmlRetornoLote2(resp, 1, "Lote recebido com sucesso.", {}, TRecepcaoLote{dh, protocolo},
                            false, {})};
}

namespace {

// The segments of a receipt consultation after the kind, and where each one is in the
// kind's event key (0 the period, then the identifying fields; -1 not part of the key).
struct TCaminhoRecibo {
    const char* Codigo;
    std::vector<int> Posicoes;  // after tpInsc and nrInsc of the contributor
    bool ParteOpcional = false;  // R-4010/R-4020: the beneficiary may be left out
};

// For R-2020 the positions {0, 2, 3, 4} mean that the segments after the inscription are compared
// with key fields 0, 2, 3 and 4, while field 1 is not asked for. An empty list means that the path
// ends with the inscription. Returns null for a kind that has no receipt consultation; otherwise
// the pointer stays valid, as the table is static.
const TCaminhoRecibo* CaminhoRecibo(const std::string& codigo) {
    static const std::vector<TCaminhoRecibo> caminhos = {
        {"1000", {}},         {"1050", {}},         {"1070", {}},
        {"2098", {0}},        {"2099", {0}},        {"4099", {0}},
        {"2010", {0, 1, 2, 3}}, {"2020", {0, 2, 3, 4}}, {"2030", {0, 1, 2}},
        {"2040", {0, 1, 2}},  {"2050", {0, 1, 2}},  {"2060", {0, 1, 2}},
        {"4040", {0, 1, 2}},  {"2055", {0, 1, 2, 3, 4}}, {"3010", {0, 2}},
        {"4010", {0, 1, 2, 3}, true}, {"4020", {0, 1, 2, 3}, true}, {"4080", {0, 1, 2, 3}},
    };
    for (const auto& c : caminhos)
        if (codigo == c.Codigo) return &c;
    return nullptr;
}

// Keeps empty parts, so positions are preserved: "a||b" gives "a", "" and "b". An empty text gives
// one empty part, so the result has at least one element.
std::vector<std::string> Partes(const std::string& texto, char separador) {
    std::vector<std::string> r;
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = texto.find(separador, i);
        r.push_back(texto.substr(i, j == std::string::npos ? j : j - i));
        if (j == std::string::npos) return r;
        i = j + 1;
    }
}

}  // namespace

// Lists the receipts of one kind of event for a path such as R2099/1/12345678/2024-05: the kind,
// the inscription, then the key segments that CaminhoRecibo describes. The path is checked in
// full, and its contributor compared with the caller's, before the database is read.
TResposta TProcessador::ConsultarRecibos2(const std::string& caminho, const TChamador& quem) {
    auto recusa = [](int status, const std::string& codigo, const std::string& texto) {
        return TResposta{status, kXml2, XmlStatusConsulta(1, "A consulta apresenta ocorrências.",
                                                          {{codigo, texto, 1, "/consulta"}})};
    };
    std::vector<std::string> p = Partes(caminho, '/');
    const std::string evento = p.empty() ? std::string() : p.front();
    // The kind is written without a hyphen in the path: "R2010" gives "2010". Anything else gives
    // an empty code, for which CaminhoRecibo finds nothing.
    const std::string codigo = evento.size() == 5 && evento[0] == 'R' ? evento.substr(1) : "";
    const TCaminhoRecibo* forma = CaminhoRecibo(codigo);
    if (!forma) return recusa(422, "MS0070", "Tipo de evento não reconhecido: " + Limitar(evento, 20) + ".");
    p.erase(p.begin());
    // For the kinds with an optional beneficiary, this fixed word may come before the inscription;
    // it is dropped so that the segments line up as in the other form.
    if (forma->ParteOpcional && !p.empty() && p.front() == "semCpfBeneficiario") p.erase(p.begin());
    // R-4010 has four positions with the last one optional, so it takes 5 or 6 segments; R-2099
    // has one position and takes exactly 3.
    const std::size_t minimo = 2 + forma->Posicoes.size() - (forma->ParteOpcional ? 1 : 0);
    if (p.size() < minimo || p.size() > 2 + forma->Posicoes.size())
        return recusa(422, "MS0025", "Caminho da consulta de recibos incompleto para o R-" + codigo + ".");
    // The period of the key as the service takes it: AAAA-MM, or the day of the sports event
    // (AAAA-MM-DD) for R-3010, whose events are kept by that day.
    if (!forma->Posicoes.empty() && forma->Posicoes.front() == 0 && p.size() > 2) {
        const bool dia = codigo == "3010";
        static const std::regex mes("[0-9]{4}-(0[1-9]|1[0-2])");
        static const std::regex data("[0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])");
        if (!std::regex_match(p[2], dia ? data : mes))
            return recusa(422, "MS0025",
                          std::string(dia ? "Data de apuração inválida (use AAAA-MM-DD)"
                                          : "Período de apuração inválido (use AAAA-MM)") +
                              " na consulta de recibos do R-" + codigo + ".");
    }
    const TContribuinte pedido{p[0], p[1]};
    // The inscription is compared as written, without Raiz, because events are stored under the
    // root and the path has to name it that way.
    if (!(ContribuinteResposta(quem) == pedido))
        return recusa(422, "MS0050",
                      "O certificado digital não pertence ao contribuinte " + p[0] + "/" + p[1] + ".");

    std::lock_guard<std::mutex> trava(FMutex);
    std::vector<TBancoSandbox::TEventoRecebido> eventos;
    try {
        // The events come oldest first, and the search for a later replacement further down
        // depends on that order.
        eventos = FBanco.AceitosDoTipo(pedido.TpInsc, pedido.NrInsc, codigo);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Sandbox: falha ao consultar recibos: %s\n", ex.what());
        return ErroInterno2(quem);
    }
    const bool comChave = !eventos.empty() && !eventos.front().Evento.Chave.empty();
    std::vector<TReciboChave> recibos;
    for (std::size_t i = 0; i < eventos.size(); ++i) {
        const TEventoGravado& e = eventos[i].Evento;
        // Each given segment must match its place in the event's key (or its period).
        const std::vector<std::string> chave = Partes(e.Chave.empty() ? e.Periodo : e.Chave, '|');
        bool confere = true;
        // Stops when the path has no more segments, so a beneficiary that was left out matches
        // every beneficiary.
        for (std::size_t s = 0; s < forma->Posicoes.size() && 2 + s < p.size() && confere; ++s) {
            const std::size_t pos = static_cast<std::size_t>(forma->Posicoes[s]);
            const std::string& valor = p[2 + s];
            // A position beyond the end of the key reads as empty and so does not match a segment
            // that has text.
            const std::string guardado = pos < chave.size() ? chave[pos] : std::string();
            confere = guardado == valor;
        }
        if (!confere) continue;
        // dtHoraRecebimento as the consultation writes it: AAAAMMDDhhmmss.
        std::string quando;
        // Nineteen characters cover date and time without fraction or offset:
        // "2024-05-17T10:20:30" gives "20240517102030".
        for (char c : eventos[i].DhRecepcao.substr(0, 19))
            if (c >= '0' && c <= '9') quando += c;
        TReciboChave r{e.IdEvento, quando, eventos[i].Protocolo, e.Recibo, "1", "", ""};
        // With keys, the table of current versions decides: "1" is the version in force, "2" one
        // followed by a later event with the same key, and "3" one that is no longer in force and
        // has no successor. Without keys, a later event of the same period makes it "2", and
        // otherwise it is "1".
        if (comChave) {
            bool substituido = false;
            for (std::size_t j = i + 1; j < eventos.size() && !substituido; ++j)
                substituido = eventos[j].Evento.Chave == e.Chave;
            r.Situacao = FBanco.EhVigente(e.Seq) ? "1" : substituido ? "2" : "3";
        } else {
            bool posterior = false;
            for (std::size_t j = i + 1; j < eventos.size() && !posterior; ++j)
                posterior = eventos[j].Evento.Periodo == e.Periodo;
            r.Situacao = posterior ? "2" : "1";
        }
        // Kinds without key segments in the path are the table events, whose Periodo is the start
        // of validity; seven characters keep AAAA-MM.
        if (forma->Posicoes.empty()) r.IniValid = e.Periodo.substr(0, 7);
        recibos.push_back(std::move(r));
    }
    return {200, kXml2, XmlRecibosChave(recibos)};
}

// Returns the answers stored at reception, so repeated consultations give the same signed texts.
// An ill-formed protocol gets 422 before the lock is taken, and an unknown one 404.
TResposta TProcessador::ConsultarLote2(const std::string& protocolo, const TChamador& quem) {
    const TContribuinte doCertificado = ContribuinteResposta(quem);
    if (!std::regex_match(protocolo, std::regex(R"([0-9]\.[0-9]{6}\.[0-9]{1,19})")))
        return {422, kXml2,
                XmlRetornoLote2(
                    doCertificado, 8, "A consulta apresenta ocorrências.",
                    {{"MS0023", "Número de protocolo inválido: " + Limitar(protocolo, 60) + ".", 1,
                      "numeroProtocolo"}},
                    std::nullopt, false, {})};
    std::lock_guard<std::mutex> trava(FMutex);
    std::optional<TLoteGravado> l;
    std::vector<TEventoGravado> eventos;
    try {
        l = FBanco.LotePorProtocolo(protocolo);
        if (l) eventos = FBanco.EventosDoLote(l->Seq);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Sandbox: falha ao consultar o lote: %s\n", ex.what());
        return ErroInterno2(quem);
    }
    // Lots of the 1.x service share the table but are not served here, so they are reported as not
    // found.
    if (!l || l->Familia != "2")
        return {404, kXml2,
                XmlRetornoLote2(doCertificado, 9, "Lote não encontrado.",
                                {{"MS0024", "Não existe lote com o protocolo " + protocolo + ".", 1,
                                  "numeroProtocolo"}},
                                std::nullopt, false, {})};
    const TContribuinte c{l->TpInsc, l->NrInsc};
    const TRecepcaoLote rec{l->DhRecepcao, l->Protocolo};
    // The delay is only simulated: the events were already processed at reception and their
    // answers are merely held back. A lot received at 10:00:00 with a delay of 60 is released from
    // 10:01:00 on.
    if (Agora() < l->RecebidoEmMs + std::int64_t{FConfig.Atraso} * 1000)
        return {200, kXml2,
                XmlRetornoLote2(c.Valido() ? c : doCertificado, 1,
                                "Lote em processamento. Consulte novamente mais tarde.", {}, rec,
                                false, {})};
    bool todos = true;
    std::vector<std::pair<std::string, std::string>> retornos;
    for (const auto& e : eventos) {
        // One refused event is enough to change the lot's status from 2 to 3; a lot without events
        // would count as fully accepted.
        todos = todos && e.Aceito;
        retornos.emplace_back(e.IdLote, e.Retorno);
    }
    return {200, kXml2,
            XmlRetornoLote2(c.Valido() ? c : doCertificado, todos ? 2 : 3,
                            todos ? "Lote processado com sucesso."
                                  : "Lote processado. Um ou mais eventos apresentaram ocorrências.",
                            {}, rec, true, retornos)};
}

// Uses the caller's contributor because a failure can happen before the lot's own is known. The
// cause goes to stderr and not into the answer.
TResposta TProcessador::ErroInterno2(const TChamador& quem) {
    return {500, kXml2,
            XmlRetornoLote2(ContribuinteResposta(quem), 99,
                            "Erro interno no servidor. Tente novamente mais tarde.", {},
                            std::nullopt, false, {})};
}

// The SOAP counterpart of ErroInterno2: the same message as a fault, with HTTP status 500.
TResposta TProcessador::ErroInterno1() {
    return RespostaSoap(
        500, FalhaSoap("Server", "Erro interno no servidor. Tente novamente mais tarde."));
}

TResposta TProcessador::RespostaSoap(int status, const std::string& corpo) const {
    return {status, kXmlSoap, corpo};
}

// Entry point of both 1.x services; recepcao tells which of the two was addressed, and an
// operation of the other one is refused. The method checks the envelope and passes the operation's
// element on. That element belongs to doc, which lives until the called method has returned.
TResposta TProcessador::Soap(bool recepcao, const std::string& soapAction,
                             const std::string& tipoConteudo, const std::string& corpo,
                             const TChamador& quem) {
    if (!MidiaEh(tipoConteudo, "text/xml"))
        return {415, kTextoPlano,
                "Tipo de mídia não suportado (" + tipoConteudo +
                    "): o serviço SOAP 1.1 espera text/xml.\n"};
    std::string erro;
    TDocXml doc = LerXml(corpo, erro);
    if (!doc) return RespostaSoap(500, FalhaSoap("Client", "Mensagem SOAP inválida: " + erro));
    xmlNode* env = xmlDocGetRootElement(doc.get());
    xmlNode* body = Filho(env, "Body");
    // Name and namespace are both checked, on the envelope and on the body, so a SOAP 1.2 message
    // is refused here although its elements have the same names.
    if (NomeLocal(env) != "Envelope" || Namespace(env) != kNsSoap11 || !body ||
        Namespace(body) != kNsSoap11)
        return RespostaSoap(
            500, FalhaSoap("VersionMismatch", "O documento não é um envelope SOAP 1.1."));
    xmlNode* op = PrimeiroElemento(body);
    std::string acao = soapAction;
    // The SOAPAction header usually arrives in quotation marks; these and the surrounding white
    // space must go before the exact comparison below.
    acao.erase(std::remove(acao.begin(), acao.end(), '"'), acao.end());
    while (!acao.empty() && std::isspace(static_cast<unsigned char>(acao.back()))) acao.pop_back();
    while (!acao.empty() && std::isspace(static_cast<unsigned char>(acao.front())))
        acao.erase(acao.begin());
    const std::string nome = NomeLocal(op);
    const bool nsOk = Namespace(op) == kNsServicos;
    if (recepcao) {
        // Namespace, element name and SOAPAction must all agree; a mismatch in any of them ends in
        // the fault at the bottom.
        if (nsOk && nome == "ReceberLoteEventos" &&
            acao == std::string(kNsServicos) + "RecepcaoLoteReinf/ReceberLoteEventos")
            return ReceberLote1(doc.get(), op, quem);
    } else {
        // The matched name is passed on because the answer's envelope is built with the name of
        // the operation that was called.
        for (const char* operacao :
             {"ConsultaInformacoesConsolidadas", "ConsultaResultadoFechamento2099"})
            if (nsOk && nome == operacao &&
                acao == std::string(kNsServicos) + "ConsultasReinf/" + operacao)
                return ConsultarFechamento1(op, operacao, quem);
    }
    return RespostaSoap(
        500, FalhaSoap("Client", "A ação SOAP '" + Limitar(acao, 200) + "' com a operação '" +
                                     Limitar(nome, 100) + "' não é atendida por este serviço."));
}

// Receives a 1.x lot and returns the outcome of its events in the same answer. Problems of the lot
// itself do not return early: they collect in falhas, skip the recording and go out in a signed
// answer with status 1.
TResposta TProcessador::ReceberLote1(xmlDoc* doc, xmlNode* operacao, const TChamador& quem) {
    xmlNode* reinf = PrimeiroElemento(Filho(operacao, "loteEventos"));
    std::vector<TOcorrencia> falhas;
    std::vector<xmlNode*> eventos;
    const std::string ns = Namespace(reinf);
    // Accepts the lot namespaces of the 1.x family, for example one ending in v1_04_00 or
    // v1_05_01.
    static const std::regex nsLote(std::string(kNsReinf) + R"(envioLoteEventos/v1_0[0-9]_0[0-9])");
    if (!reinf || NomeLocal(reinf) != "Reinf") {
        falhas.push_back(
            {"MS0025", "O elemento loteEventos não contém o lote (Reinf).", 1, "/loteEventos"});
    } else if (!std::regex_match(ns, nsLote)) {
        falhas.push_back({"MS0030",
                          "O lote está em desconformidade com o esquema XSD. O namespace " + ns +
                              " informado no documento XML não é um namespace reconhecido.",
                          1, "/Reinf"});
    } else {
        // The 1.x lot schemas differ only in their namespace: the lot is checked by the
        // published 1.5.1 file, in a copy whose lot namespace is that one.
        TDocXml copia(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        // The change of namespace is made on a deep copy because the events are still to be read,
        // and their signatures checked, from the original document.
        xmlNode* raizCopia = copia ? xmlDocCopyNode(reinf, copia.get(), 1) : nullptr;
        if (raizCopia) {
            xmlDocSetRootElement(copia.get(), raizCopia);
            const std::string alvo = std::string(kNsReinf) + "envioLoteEventos/v1_05_01";
            // In libxml2 the elements share the xmlNs record of their declaration, so changing
            // href once renames each element that uses it. The record owns its string, hence
            // xmlFree for the old one and xmlStrdup for the new one.
            for (xmlNs* n = raizCopia->nsDef; n; n = n->next)
                if (n->href && ns == reinterpret_cast<const char*>(n->href)) {
                    xmlFree(const_cast<xmlChar*>(n->href));
                    n->href = xmlStrdup(reinterpret_cast<const xmlChar*>(alvo.c_str()));
                }
            std::vector<TErroXsd> erros;
            if (!FSchemas.Validar(copia.get(), kXsdLote1, erros, 20))
                for (const auto& x : erros)
                    falhas.push_back({"MS0021",
                                      "Lote em desconformidade com o esquema: " + x.Mensagem, 1,
                                      LocalDoErro(x)});
        } else {
            falhas.push_back(
                {"MS0021", "O lote não pôde ser copiado para validação.", 1, "/Reinf"});
        }
        // Taken from the original and not from the copy, which is freed at the end of this block.
        eventos = Filhos(Filho(reinf, "loteEventos"), "evento");
    }

    std::lock_guard<std::mutex> trava(FMutex);
    const std::int64_t agora = Agora();
    std::string idTransmissor = quem.Documento;
    std::vector<std::pair<std::string, std::string>> retornos;
    // The status starts as refused; after recording it becomes "0" when all events were accepted
    // and "2" when at least one was not.
    std::string cdStatus = "1", desc = "Lote não processado: o lote apresenta ocorrências.";
    TContribuinte contribLote = ContribuinteResposta(quem);
    std::int64_t seqLote = 0;
    bool todos = true;
    if (falhas.empty()) {
        FBanco.Iniciar();
        try {
            TLoteGravado l;
            l.Familia = "1";
            l.RecebidoEmMs = agora;
            l.DhRecepcao = DataHora(agora);
            // The events have not been read yet, so the lot's row is stored with the caller's
            // contributor, while the answer may later use that of the first valid event.
            l.TpInsc = contribLote.TpInsc;
            l.NrInsc = contribLote.NrInsc;
            seqLote = FBanco.NovoLote(l, Serializar(doc, reinf));
            std::optional<TContribuinte> primeiro;
            int ordem = 0;
            for (xmlNode* ev : eventos) {
                TEventoAnalisado e;
                TLeituraRegras regras;
                e.Ordem = ++ordem;
                // The lot's contributor is taken from its events: the first one with a valid
                // contributor sets it, and the following ones are compared with it. Until then a
                // null pointer switches the comparison off.
                AnalisarEvento(doc, ev, primeiro ? &*primeiro : nullptr, e, regras);
                // Set after the analysis but before Registrar, so this same event is already
                // recorded with its own contributor as the lot's.
                if (!primeiro && e.Contribuinte.Valido()) primeiro = e.Contribuinte;
                Registrar(e, regras, seqLote, false, "", agora, primeiro ? *primeiro : contribLote);
                todos = todos && e.Aceito();
                retornos.emplace_back(e.IdLote, e.Retorno);
            }
            if (primeiro) contribLote = *primeiro;
            FBanco.Confirmar();
        } catch (const std::exception& ex) {
            FBanco.Desfazer();
            std::fprintf(stderr, "Sandbox: falha ao registrar o lote: %s\n", ex.what());
            return ErroInterno1();
        }
        cdStatus = todos ? "0" : "2";
        desc = todos ? "Sucesso." : "Lote processado. Um ou mais eventos apresentaram ocorrências.";
    }
    // When the certificate gave no document number, the lot's contributor stands in; this must
    // wait until the events have settled who that is.
    if (idTransmissor.empty()) idTransmissor = contribLote.NrInsc;
    try {
        // A refused lot was not stored, so its return identifier is built with lot number 0.
        std::string xml = XmlRetornoLote1(IdRetorno(contribLote, agora, seqLote), idTransmissor,
                                          cdStatus, desc, falhas, retornos);
        return RespostaSoap(200, EnvelopeSoap("ReceberLoteEventos", FAssinador.Assinar(xml)));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Sandbox: falha ao assinar o retorno do lote: %s\n", ex.what());
        return ErroInterno1();
    }
}

// Returns the R-5011 totals for an accepted event found by its delivery protocol. The sums are
// made at the time of the consultation from the versions then in force, so they can differ from
// those at the time of reception.
TResposta TProcessador::ConsultarFechamento1(xmlNode* operacao, const std::string& nomeOperacao,
                                             const TChamador& quem) {
    // The operations name the same fields differently, so a second name is tried when the first is
    // empty; b may be null. White space is removed throughout the value, which allows for indented
    // XML.
    auto campo = [&](const char* a, const char* b) {
        std::string v = Texto(Filho(operacao, a));
        if (v.empty() && b) v = Texto(Filho(operacao, b));
        v.erase(std::remove_if(v.begin(), v.end(), [](unsigned char c) { return std::isspace(c); }),
                v.end());
        return v;
    };
    const TContribuinte pedido{campo("tpInsc", "tipoInscricaoContribuinte"),
                               campo("nrInsc", "numeroInscricaoContribuinte")};
    const std::string protocolo = campo("numeroProtocoloFechamento", nullptr);

    std::lock_guard<std::mutex> trava(FMutex);
    std::optional<TEventoGravado> ev;
    TTotaisContrib totais;
    try {
        ev = FBanco.EventoPorProtocoloEntrega(protocolo);
        // The stored inscription is already the root, so it can be used for the totals without
        // Raiz.
        if (ev) totais = TotaisSerie2000({ev->TpInsc, ev->NrInsc}, ev->PerApur);
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Sandbox: falha na consulta: %s\n", ex.what());
        return ErroInterno1();
    }
    // An unknown protocol is a normal answer, not a SOAP fault: HTTP status 200 with an occurrence
    // inside the envelope.
    if (!ev)
        return RespostaSoap(
            200,
            EnvelopeSoap(nomeOperacao,
                         XmlStatusConsulta(
                             1, "Não há resultado para o protocolo informado.",
                             {{"", "O protocolo " + Limitar(protocolo, 60) + " não foi encontrado.",
                               1, "numeroProtocoloFechamento"}})));
    const TContribuinte doEvento{ev->TpInsc, ev->NrInsc};
    // Only the request is reduced to its root, so a caller may give either the 8 or the 14 digits
    // of the CNPJ.
    if (!(Raiz(pedido) == doEvento))
        return RespostaSoap(
            200,
            EnvelopeSoap(nomeOperacao,
                         XmlStatusConsulta(1, "Não há resultado para o protocolo informado.",
                                           {{"",
                                             "O protocolo informado não pertence ao contribuinte " +
                                                 Limitar(pedido.NrInsc, 14) + ".",
                                             1, "nrInsc"}})));
    // Services taken in the period (current versions), summed per provider.
    const std::vector<TTomador>& tomadores = totais.Tomados;
    const std::int64_t agora = Agora();
    TDadosRetorno d;
    // The identifier and processing time belong to this consultation, while the hash, receipt and
    // Id passed to XmlR5011 are those stored with the event.
    d.Id = IdRetorno(doEvento, agora, ev->Seq);
    d.Protocolo = protocolo;
    d.DhProcess = DataHora(agora);
    d.Contribuinte = doEvento;
    try {
        std::string xml =
            XmlR5011(d, ev->PerApur, "R-" + (ev->Tipo.empty() ? std::string("0000") : ev->Tipo),
                     ev->IdEvento, ev->Hash, ev->Recibo, std::to_string(ev->Seq), tomadores);
        return RespostaSoap(200, EnvelopeSoap(nomeOperacao, FAssinador.Assinar(xml)));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "Sandbox: falha ao assinar o R-5011: %s\n", ex.what());
        return ErroInterno1();
    }
}

}  // namespace nv::sandbox
