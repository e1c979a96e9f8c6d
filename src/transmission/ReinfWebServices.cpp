/*
 * Carries out the Reinf service calls: sending event lots, querying a lot by protocol and querying
 * event receipts. TWebServices owns one object per call and runs it through Realizar; the object
 * supplies the address, the request text in Conteudo, the Envelope, and the reading of Resposta
 * into Retorno and the result objects. Order matters: URL must be set before MontarEnvelope
 * extends it, and Conteudo must be written before it is wrapped. Layouts 2.x use plain XML or a
 * URL path, earlier ones a SOAP envelope. Answers are cut out with a small tag scanner, not a full
 * XML parser.
 */
#include "transmission/ReinfWebServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "transmission/NvReinf.h"
#include "transmission/ServicosReinf.h"

namespace nv {

namespace {

constexpr std::string_view kNsSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kBrancos = " \t\r\n";

bool IgualSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // be. Only single bytes are folded, which is enough for element names in ASCII.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Aparar(std::string_view s) {
    const std::size_t i = s.find_first_not_of(kBrancos);
    // Text made only of blanks gives an empty string, which the callers use as their test for an
    // answer without content.
    if (i == std::string_view::npos) return {};
    const std::size_t f = s.find_last_not_of(kBrancos);
    return std::string(s.substr(i, f - i + 1));
}

bool NomeChar(char c) {
    return !(c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n');
}

// End of the tag that starts at `i` (the position after its '>'), quotes respected;
// npos when it is not closed.
std::size_t FimDaTag(std::string_view t, std::size_t i) {
    char aspas = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (aspas) {
            // Only the quote character that opened the value closes it, so the '>' in a="x>y" does
            // not end the tag, nor does an apostrophe inside double quotes.
            if (c == aspas) aspas = 0;
        } else if (c == '"' || c == '\'') {
            aspas = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

struct TTag {
    std::size_t Inicio = 0;  // its '<'
    std::size_t Fim = 0;     // after its '>'
    bool Fechamento = false;
    bool Vazia = false;  // <x/>
    // A view into the scanned text, without the namespace prefix; it is valid only as long as that
    // text lives.
    std::string_view NomeLocal;
};

// The next element tag at or after `i` (comments, CDATA, declarations and processing
// instructions are stepped over); false when there is none.
bool ProximaTag(std::string_view t, std::size_t i, TTag& tag) {
    while (true) {
        const std::size_t lt = t.find('<', i);
        // The second test also protects the reads of t[lt + 1] below when '<' is the last
        // character.
        if (lt == std::string_view::npos || lt + 1 >= t.size()) return false;
        std::string_view resto = t.substr(lt);
        // Comments and CDATA are tested before the general '!' case, because they may contain '>'
        // and would otherwise be left too early.
        if (resto.substr(0, 4) == "<!--") {
            const std::size_t f = t.find("-->", lt + 4);
            if (f == std::string_view::npos) return false;
            i = f + 3;
            continue;
        }
        if (resto.substr(0, 9) == "<![CDATA[") {
            const std::size_t f = t.find("]]>", lt + 9);
            if (f == std::string_view::npos) return false;
            i = f + 3;
            continue;
        }
        if (t[lt + 1] == '!' || t[lt + 1] == '?') {
            const std::size_t f = t.find('>', lt + 2);
            if (f == std::string_view::npos) return false;
            i = f + 1;
            continue;
        }
        tag.Inicio = lt;
        tag.Fechamento = t[lt + 1] == '/';
        // The name starts one character after '<', or two in a closing tag, where '/' comes first.
        std::size_t n = lt + (tag.Fechamento ? 2 : 1);
        const std::size_t ini = n;
        while (n < t.size() && NomeChar(t[n])) ++n;
        std::string_view nome = t.substr(ini, n - ini);
        // The prefix is dropped so that the caller need not know which one the service chose:
        // "soap:Body" gives "Body".
        const std::size_t doisPontos = nome.rfind(':');
        tag.NomeLocal = doisPontos == std::string_view::npos ? nome : nome.substr(doisPontos + 1);
        tag.Fim = FimDaTag(t, n);
        if (tag.Fim == std::string_view::npos) return false;
        // Tag.Fim is one past '>', so the character two before it is the one just ahead of '>': a
        // '/' there marks <x/>.
        tag.Vazia = !tag.Fechamento && tag.Fim >= 2 && t[tag.Fim - 2] == '/';
        return true;
    }
}

// At most `max` characters of an answer, for a message.
std::string Trecho(const std::string& texto, std::size_t max = 1000) {
    if (texto.size() <= max) return texto;
    std::size_t n = max;
    // Do not cut a UTF-8 sequence in half.
    while (n > 0 && (static_cast<unsigned char>(texto[n]) & 0xC0) == 0x80) --n;
    return texto.substr(0, n) + "...";
}

// A name part that stays a plain file name whatever the answer carried.
std::string NomeSeguro(const std::string& s) {
    std::string r;
    for (char c : s) {
        const bool ok =
            std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        r += ok ? c : '_';
    }
    // A name made only of dots could mean the current or the parent folder, so ".." becomes "__".
    // An empty name stays empty.
    if (r.find_first_not_of('.') == std::string::npos) r.assign(r.size(), '_');
    return r;
}

// Percent-encoding of one path segment.
std::string SegmentoURL(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Works character by character in one pass, so the '&' of an entity just written is not escaped
// again: "a&<" becomes "a&amp;&lt;".
std::string EscaparXML(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&apos;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

// Replaces every occurrence of `de`, building the result aside. The search goes on in the source
// text after each match, so inserted text is not searched again within the same call. `de` must
// not be empty, or the position would never advance.
void SubstituirTodos(std::string& texto, std::string_view de, std::string_view para) {
    std::size_t p = texto.find(de);
    if (p == std::string::npos) return;
    std::string r;
    r.reserve(texto.size());
    std::size_t ini = 0;
    for (; p != std::string::npos; p = texto.find(de, ini)) {
        r.append(texto, ini, p - ini);
        r.append(para);
        ini = p + de.size();
    }
    r.append(texto, ini, std::string::npos);
    texto = std::move(r);
}

}  // namespace

// ---------------------------------------------------------------------------------

std::string ConteudoElemento(std::string_view texto, std::string_view nome) {
    TTag tag;
    // The first opening tag with this name wins, whatever its depth. An absent, self-closed or
    // unclosed element gives an empty string in each case, so callers cannot tell these apart.
    std::size_t i = 0;
    while (ProximaTag(texto, i, tag)) {
        i = tag.Fim;
        if (tag.Fechamento || !IgualSemCaixa(tag.NomeLocal, nome)) continue;
        if (tag.Vazia) return {};
        const std::size_t inicio = tag.Fim;
        // Counts nested elements of the same name so that the matching closing tag is found: for
        // "a" in <a><a>x</a></a> the depth goes 1, 2, 1, 0 and the result is <a>x</a>.
        int profundidade = 1;
        TTag t;
        std::size_t j = inicio;
        while (ProximaTag(texto, j, t)) {
            j = t.Fim;
            // A self-closed element opens and closes at once, so it must not change the depth.
            if (!IgualSemCaixa(t.NomeLocal, nome) || t.Vazia) continue;
            profundidade += t.Fechamento ? -1 : 1;
            if (profundidade == 0) return std::string(texto.substr(inicio, t.Inicio - inicio));
        }
        return {};
    }
    return {};
}

std::string DecodificarRetorno(std::string texto) {
    // The order matters (and is the services' own): "&amp;lt;" ends as "<".
    static constexpr std::pair<std::string_view, std::string_view> kEntidades[] = {
        {"&amp;", "&"},    {"&lt;", "<"},     {"&gt;", ">"},     {"&quot;", "\""},
        {"&#39;", "'"},    {"&#45;", "-"},    {"&aacute;", "á"}, {"&Aacute;", "Á"},
        {"&acirc;", "â"},  {"&Acirc;", "Â"},  {"&atilde;", "ã"}, {"&Atilde;", "Ã"},
        {"&agrave;", "à"}, {"&Agrave;", "À"}, {"&eacute;", "é"}, {"&Eacute;", "É"},
        {"&ecirc;", "ê"},  {"&Ecirc;", "Ê"},  {"&iacute;", "í"}, {"&Iacute;", "Í"},
        {"&oacute;", "ó"}, {"&Oacute;", "Ó"}, {"&otilde;", "õ"}, {"&Otilde;", "Õ"},
        {"&ocirc;", "ô"},  {"&Ocirc;", "Ô"},  {"&uacute;", "ú"}, {"&Uacute;", "Ú"},
        {"&uuml;", "ü"},   {"&Uuml;", "Ü"},   {"&ccedil;", "ç"}, {"&Ccedil;", "Ç"},
        {"&apos;", "'"},
    };
    // Text is UTF-8 throughout: there is no code page to convert to.
    if (texto.find('&') == std::string::npos) return texto;
    // Each pass runs over the result of the passes before it: "&amp;lt;" becomes "&lt;" in the
    // first and "<" in the second. Entities missing from the table stay as they are.
    for (const auto& [de, para] : kEntidades) SubstituirTodos(texto, de, para);
    return texto;
}

// ---------------------------------------------------------------------------------

TReinfWebService::TReinfWebService(TNvReinf& reinf, TSituacaoReinf status)
    : TDFeWebService(reinf), FReinf(reinf), FStatus(status) {
    PrefixoEnvelope = "soap";
    ElementoCabecalho = "Header";
    ElementoDados = "Body";
    // Starts with a space so that it can follow an element name directly, as in the consultar
    // element. It declares the v1 prefix which the request bodies use without declaring it
    // themselves.
    DeclaracoesEnvelope = " xmlns:soap=\"" + std::string(kNsSoap11) + "\"  xmlns:v1=\"" +
                          std::string(BaseNamespaceServicos) + "\"";
    MimeType = "text/xml";
}

// Picks the entry of the service table. Both consultations share one entry, and in 2.x their
// DefinirURL adds what tells them apart.
std::string TReinfWebService::NomeServico() const {
    return FTipoServico == kServicoEnvio ? "EnviarLoteEventos" : "ConsultarLoteEventos";
}

TVersaoReinf TReinfWebService::Versao() const {
    return FReinf.Configuracoes().Geral().VersaoDF;
}

bool TReinfWebService::Leiaute2x() const {
    return TLoteEventos::Leiaute2x(Versao());
}

bool TReinfWebService::Realizar() {
    // Set before the base class starts the call, so that OnStatusChange handlers see the activity
    // first; Encerrar puts the status back to srOcioso.
    FReinf.SetSituacao(FStatus);
    return TDFeWebService::Realizar();
}

void TReinfWebService::Preparar() {
    // A handler already set on this call object takes precedence; the component's handler only
    // fills the gap.
    if (!OnExibirMensagem) OnExibirMensagem = FReinf.OnExibirMensagem;
    TDFeWebService::Preparar();
}

void TReinfWebService::Encerrar() {
    FReinf.SetSituacao(TSituacaoReinf::srOcioso);
}

void TReinfWebService::LevantarErro(const std::string& texto, const std::exception* e) {
    // Filled before the base method is called, so that Msg holds the text together with the
    // exception's detail even if that method throws.
    Msg = e ? texto + "\r\n" + e->what() : texto;
    TDFeWebService::LevantarErro(texto, e);
}

std::string TReinfWebService::URLServico() {
    const double numero = NumeroLeiauteServicos(Versao());
    // The same number gives the version text and the address lookup, so the two cannot disagree.
    VersaoServico = FormatarNumeroLeiaute(numero);
    return FReinf.LerURL(NomeServico(), numero);
}

void TReinfWebService::DefinirURL() {
    // LerURL raises on its own when the service table is unusable; catching it here sends that
    // message through Falhar like the other failures of the call. URL is not assigned in that
    // case.
    try {
        URL = URLServico();
    } catch (const std::exception& e) {
        Falhar(e.what());
    }
}

// `corpo` is inserted as it is, so it must already be well-formed XML with its values escaped.
std::string TReinfWebService::EnvelopeSoap(const std::string& corpo) const {
    return "<soap:Envelope " + DeclaracoesEnvelope + "><soap:Body>" + corpo +
           "</soap:Body></soap:Envelope>";
}

void TReinfWebService::Inscricao(std::string& tipo, std::string& numero) const {
    const std::string& id = FReinf.Configuracoes().Geral().IdContribuinte;
    // The length decides the type: "12345678000195" gives type "1" and the root "12345678", while
    // any other length gives type "2" and the whole number.
    if (id.size() == 14) {
        tipo = "1";
        numero = id.substr(0, 8);
    } else {
        tipo = "2";
        numero = id;
    }
}

// Only the id is filtered: "../x" becomes ".._x". The suffix is appended unfiltered, so it must
// stay a text fixed in the code.
void TReinfWebService::SalvarRetornoEvento(const std::string& id, const std::string& sufixo,
                                           const std::string& xml) {
    if (!FReinf.Configuracoes().Arquivos().Salvar) return;
    // The id comes from the answer: it names a file in the save folder and nothing else.
    FReinf.GravarArquivo(NomeSeguro(id) + sufixo, xml, true);
}

void TReinfWebService::Notificar(const std::string& xml, TEventosReinf tipo) {
    // Calling an empty std::function throws, hence the test.
    if (FReinf.OnTransmissaoEventos) FReinf.OnTransmissaoEventos(xml, tipo);
}

// Ends with a throw on every path, so callers go on after it without testing anything.
void TReinfWebService::SemRetorno(const std::string& elemento) {
    // What came is kept as the answer, so that the saved answer file shows it.
    Retorno = Resposta;
    std::string msg = "A resposta do webservice não contém o elemento " + elemento + " (HTTP " +
                      std::to_string(HttpResultCode()) + ").";
    msg += Resposta.empty() ? "\r\nResposta vazia." : "\r\n" + Trecho(Resposta);
    throw ENvDFeException(msg);
}

std::string TReinfWebService::ExtrairRetorno(const std::string& elemento, bool reembrulhar) {
    std::string conteudo = ConteudoElemento(Resposta, elemento);
    // Tested before the wrapping below, since the wrapped text would never be blank.
    if (Aparar(conteudo).empty()) SemRetorno(elemento);
    // ConteudoElemento leaves out the element's own tags. They are put back for a reader that
    // expects them, without the attributes or prefix the service sent.
    if (reembrulhar) conteudo = "<" + elemento + ">" + conteudo + "</" + elemento + ">";
    return DecodificarRetorno(std::move(conteudo));
}

// ---------------------------------------------------------------------------------

TEnvioLote::TEnvioLote(TNvReinf& reinf)
    : TReinfWebService(reinf, TSituacaoReinf::srEnviandoLote),
      FLote(reinf),
      FRetEnvioLote(std::make_shared<TRetEnvioLote>()) {
    FTipoServico = kServicoEnvio;
    SufixoEnvio = "env-lot";
    SufixoResposta = "rec";
}

TEnvioLote::~TEnvioLote() = default;

void TEnvioLote::Limpar() {
    TReinfWebService::Limpar();
    FStatus = TSituacaoReinf::srEnviandoLote;
    FTipoServico = kServicoEnvio;
    SufixoEnvio = "env-lot";
    SufixoResposta = "rec";
    // A new object instead of emptying the old one: EnviarLote has handed the previous one to its
    // TResultadoLote, which must keep its content. FLote is deliberately left alone here, because
    // the later lots are cut from the events gathered for the first.
    FRetEnvioLote = std::make_shared<TRetEnvioLote>();
}

void TEnvioLote::DefinirServicoEAction() {
    // GetNameSpaceURI already ends with the name of the reception service, so only the operation
    // is added.
    Servico = FReinf.GetNameSpaceURI() + "/ReceberLoteEventos";
    SoapAction = Aparar(Servico);
}

void TEnvioLote::DefinirDadosMsg() {
    // Gathering fills FLote with the whole batch, and EscreverLote then writes only the stretch
    // that starts at PrimeiroEvento. EnviarLote turns the flag off for the lots after the first,
    // which keeps the positions stable across the batch.
    if (ReunirEventos) FLote.ReunirEventos();
    FLote.EscreverLote(PrimeiroEvento, QuantidadeEventos);
    Conteudo = FLote.XML;
    Notificar(Conteudo, TEventosReinf::erEnvioLote);
}

void TEnvioLote::MontarEnvelope() {
    if (Leiaute2x()) {
        MimeType = "application/xml";
        // The HTTP status is not checked in 2.x, so TratarResposta judges the answer by its
        // content, and SemRetorno reports the status when the expected element is missing.
        ChecarStatusHttp = false;
        // An XML document may have only one declaration, at its very start, so one is added only
        // when the lot does not begin with "<?".
        Envelope = Conteudo.compare(0, 2, "<?") == 0
                       ? Conteudo
                       : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Conteudo;
    } else {
        MimeType = "text/xml";
        ChecarStatusHttp = true;
        Envelope = EnvelopeSoap("<v1:ReceberLoteEventos><v1:loteEventos>" + Conteudo +
                                "</v1:loteEventos></v1:ReceberLoteEventos>");
    }
}

bool TEnvioLote::TratarResposta() {
    Retorno = ExtrairRetorno(Leiaute2x() ? "Reinf" : "ReceberLoteEventosResult");
    // The reader works on Leitor.Arquivo, so the text must be assigned before LerRetorno.
    FRetEnvioLote->Leitor.Arquivo = Retorno;
    FRetEnvioLote->LerRetorno();
    for (std::size_t i = 0; i < FRetEnvioLote->eventos.Count(); ++i) {
        const TeventoCollectionItem& ev = FRetEnvioLote->eventos.Items(i);
        // Events without a text of their own produce no file.
        if (!ev.XML.empty()) SalvarRetornoEvento(ev.Id, "-R5001.xml", ev.XML);
    }
    // Comes after the reading, so that a handler already finds the result objects filled.
    Notificar(Retorno, TEventosReinf::erRetornoLote);
    return true;
}

std::string TEnvioLote::MensagemLog() {
    const TStatus& s = FRetEnvioLote->Status;
    return "Versão Layout: " + VersaoReinfTexto(Versao()) + " \r\nAmbiente: " +
           std::to_string(FReinf.Configuracoes().WebServices().AmbienteCodigo()) +
           " \r\nStatus Código: " + std::to_string(s.cdStatus) +
           " \r\nStatus Descrição: " + s.descRetorno + " \r\n";
}

std::string TEnvioLote::PrefixoArquivo() {
    std::string prefixo = TReinfWebService::PrefixoArquivo();
    // The lot number is added only when the batch needs several lots, to tell their files apart.
    // With 120 events in lots of 50, the lot starting at 100 gets 100 / 50 + 1 = 3, hence "-3".
    // The first test also prevents a division by zero.
    if (QuantidadeEventos > 0 && FLote.Count() > QuantidadeEventos)
        prefixo += "-" + std::to_string(PrimeiroEvento / QuantidadeEventos + 1);
    return prefixo;
}

std::string TEnvioLote::MensagemErro(const std::exception&) {
    return "WebService: " + Servico + "\r\n" + "- Inativo ou Inoperante tente novamente.";
}

// ---------------------------------------------------------------------------------

TConsultar::TConsultar(TNvReinf& reinf)
    : TReinfWebService(reinf, TSituacaoReinf::srConsultando),
      FRetEnvioLote(std::make_shared<TRetEnvioLote>()),
      FRetConsulta(std::make_unique<TRetConsulta_R5011>()),
      FRetConsulta_R9011(std::make_unique<TRetConsulta_R9011>()),
      FRetConsulta_R9015(std::make_unique<TRetConsulta_R9015>()) {
    FTipoServico = kServicoConsulta;
    SufixoEnvio = "ped-sit";
    SufixoResposta = "sit";
}

TConsultar::~TConsultar() = default;

TRetConsulta_R5011& TConsultar::RetConsulta() {
    // TratarResposta fills this object only in the 1.x branch, so in 2.x it would be empty; the
    // exception points to the object that is filled.
    if (Leiaute2x())
        throw ENvDFeException(
            "Propriedade RetConsulta disponível apenas até a versão 1_05_01, utilize a "
            "RetConsulta_R9011 para versões posteriores");
    return *FRetConsulta;
}

void TConsultar::Limpar() {
    TReinfWebService::Limpar();
    FStatus = TSituacaoReinf::srConsultando;
    FTipoServico = kServicoConsulta;
    SufixoEnvio = "ped-sit";
    SufixoResposta = "sit";
    // Fresh objects, so that nothing read from an earlier answer remains. References obtained from
    // the previous ones, such as that of RetConsulta, are invalid from here on.
    FRetEnvioLote = std::make_shared<TRetEnvioLote>();
    FRetConsulta = std::make_unique<TRetConsulta_R5011>();
    FRetConsulta_R9011 = std::make_unique<TRetConsulta_R9011>();
    FRetConsulta_R9015 = std::make_unique<TRetConsulta_R9015>();
}

bool TConsultar::InformacoesConsolidadas() const {
    // Relies on TVersaoReinf listing the layouts in ascending order.
    return Versao() <= TVersaoReinf::v1_05_00;
}

// The name goes into the SOAP action, the body element and the message for a missing answer, which
// therefore stay in step.
std::string TConsultar::Operacao() const {
    return InformacoesConsolidadas() ? "ConsultaInformacoesConsolidadas"
                                     : "ConsultaResultadoFechamento2099";
}

void TConsultar::DefinirURL() {
    TReinfWebService::DefinirURL();
    // MontarEnvelope appends the protocol after this, giving an address that ends in /lotes/ and
    // the protocol.
    if (!URL.empty() && Leiaute2x()) URL += "/lotes";
}

void TConsultar::DefinirServicoEAction() {
    Servico = std::string(BaseNamespaceServicos) + "ConsultasReinf/" + Operacao();
    SoapAction = Aparar(Servico);
}

void TConsultar::DefinirDadosMsg() {
    std::string tipo, numero;
    Inscricao(tipo, numero);
    // The older layouts spell out the names of the registration fields, the later ones abbreviate
    // them; the protocol field is the same in both.
    const bool antigo = InformacoesConsolidadas();
    const std::string tagTipo = antigo ? "v1:tipoInscricaoContribuinte" : "v1:tpInsc";
    const std::string tagNumero = antigo ? "v1:numeroInscricaoContribuinte" : "v1:nrInsc";
    // In 2.x this document is not sent, since the URL carries the request, but it is still built
    // and handed to the notification.
    Conteudo = "<consultar" + DeclaracoesEnvelope + "><" + tagTipo + ">" + tipo + "</" + tagTipo +
               "><" + tagNumero + ">" + EscaparXML(numero) + "</" + tagNumero +
               "><v1:numeroProtocoloFechamento>" + EscaparXML(Protocolo) +
               "</v1:numeroProtocoloFechamento></consultar>";
    Notificar(Conteudo, TEventosReinf::erEnvioConsulta);
}

void TConsultar::MontarEnvelope() {
    if (Leiaute2x()) {
        MimeType = "application/xml";
        ChecarStatusHttp = false;
        // The protocol is one path segment, whatever was typed.
        URL += "/" + SegmentoURL(Protocolo);
        // The path holds the whole request, so there is no body.
        Envelope.clear();
    } else {
        MimeType = "text/xml";
        ChecarStatusHttp = true;
        const std::string op = Operacao();
        // Only the children of consultar go into the operation element. Their v1 prefix stays
        // valid because the envelope declares it as well.
        Envelope = EnvelopeSoap("<v1:" + op + ">" + ConteudoElemento(Conteudo, "consultar") +
                                "</v1:" + op + ">");
    }
}

bool TConsultar::TratarResposta() {
    if (Leiaute2x()) {
        Retorno = ExtrairRetorno("retornoLoteEventosAssincrono", true);
        FRetEnvioLote->Leitor.Arquivo = Retorno;
        FRetEnvioLote->LerRetorno();
        // The kind of each returned event is recognised by its closing tag, which has no
        // attributes and so can be matched as plain text. The '>' keeps "</evtRet>" from matching
        // "</evtRetCons>". When several events of one kind come back, each gets its file, but the
        // result object keeps the last one.
        for (std::size_t i = 0; i < FRetEnvioLote->eventos.Count(); ++i) {
            const TeventoCollectionItem& ev = FRetEnvioLote->eventos.Items(i);
            if (ev.XML.empty()) continue;
            std::string sufixo;
            if (ev.XML.find("</evtRetCons>") != std::string::npos) {
                FRetConsulta_R9015->Leitor.Arquivo = ev.XML;
                FRetConsulta_R9015->LerR9015();
                sufixo = "-R9015.xml";
            } else if (ev.XML.find("</evtTotalContrib>") != std::string::npos) {
                FRetConsulta_R9011->Leitor.Arquivo = ev.XML;
                FRetConsulta_R9011->LerR9011();
                sufixo = "-R9011.xml";
            } else if (ev.XML.find("</evtRet>") != std::string::npos) {
                sufixo = "-R9005.xml";
            } else {
                sufixo = "-R9001.xml";
            }
            SalvarRetornoEvento(ev.Id, sufixo, ev.XML);
        }
    } else {
        std::string conteudo;
        // Both names are tried whatever the layout, and the first with content wins; only the
        // error below depends on the configured operation.
        for (const char* elemento :
             {"ConsultaInformacoesConsolidadasResult", "ConsultaResultadoFechamento2099Response"}) {
            conteudo = ConteudoElemento(Resposta, elemento);
            if (!Aparar(conteudo).empty()) break;
        }
        if (Aparar(conteudo).empty()) SemRetorno(Operacao() + "Result");
        Retorno = DecodificarRetorno(std::move(conteudo));
        FRetConsulta->Leitor.Arquivo = Retorno;
        FRetConsulta->LerR5011();
        // This totaliser is saved under the contributor's registration number, not under an event
        // id as in the 2.x branch.
        if (!FRetConsulta->XML.empty())
            SalvarRetornoEvento(FRetConsulta->evtTotalContrib.ideContri.nrInsc, "-R5011.xml",
                                FRetConsulta->XML);
    }
    Notificar(Retorno, TEventosReinf::erRetornoConsulta);

    // Searches the raw Resposta, and all the fragments must be present for the answer to count as
    // a rejected namespace. By now the answer has been read and notified, so a handler has
    // received it even when the exception follows.
    if (Resposta.find("<codResp>MS0030</codResp>") != std::string::npos &&
        Resposta.find("em desconformidade com o esquema XSD. O namespace") != std::string::npos &&
        Resposta.find("informado no documento XML") != std::string::npos &&
        Resposta.find("um namespace reconhecido") != std::string::npos) {
        const std::string aviso = "Atenção: Os schemas da versão " + VersaoReinfTexto(Versao()) +
                                  " ainda não estão diponíveis ou foram descontinuados do "
                                  "ambiente utilizado";
        // With ExibirErroSchema off the call fails with this text; with it on the text is only
        // logged and the call succeeds.
        if (!FReinf.Configuracoes().Geral().ExibirErroSchema) throw ENvDFeException(aviso);
        RegistrarLog(aviso, true);
    }
    return true;
}

std::string TConsultar::MensagemLog() {
    return "Versão Layout: " + VersaoReinfTexto(Versao()) + " \r\nAmbiente: " +
           std::to_string(FReinf.Configuracoes().WebServices().AmbienteCodigo()) + " \r\n";
}

// ---------------------------------------------------------------------------------

TConsultarReciboEvento::TConsultarReciboEvento(TNvReinf& reinf)
    : TReinfWebService(reinf, TSituacaoReinf::srConsultando),
      FConsulta(std::make_unique<TReinfConsulta>()),
      FRetEnvioLote(std::make_unique<TRetEnvioLote>()),
      FRetConsulta(std::make_unique<TRetConsulta_R5011>()),
      FRetConsulta_R9011(std::make_unique<TRetConsulta_R9011>()),
      FRetConsulta_R9015(std::make_unique<TRetConsulta_R9015>()) {
    FTipoServico = kServicoConsulta;
    SufixoEnvio = "ped-con";
    SufixoResposta = "con";
}

TConsultarReciboEvento::~TConsultarReciboEvento() = default;

void TConsultarReciboEvento::Limpar() {
    TReinfWebService::Limpar();
    FStatus = TSituacaoReinf::srConsultando;
    FTipoServico = kServicoConsulta;
    SufixoEnvio = "ped-con";
    SufixoResposta = "con";
    // A fresh request record too, so that nothing an earlier request derived is left.
    FConsulta = std::make_unique<TReinfConsulta>();
    FRetEnvioLote = std::make_unique<TRetEnvioLote>();
    FRetConsulta = std::make_unique<TRetConsulta_R5011>();
    FRetConsulta_R9011 = std::make_unique<TRetConsulta_R9011>();
    FRetConsulta_R9015 = std::make_unique<TRetConsulta_R9015>();
}

void TConsultarReciboEvento::DefinirURL() {
    TReinfWebService::DefinirURL();
    // MontarEnvelope continues this address with the event code and the key fields.
    if (!URL.empty() && Leiaute2x()) URL += "/reciboevento";
}

void TConsultarReciboEvento::DefinirServicoEAction() {
    // The same CodigoEvento ends the action, the body element and the element looked for in the
    // answer, so it has to be right before the call starts.
    Servico =
        std::string(BaseNamespaceServicos) + "ConsultasReinf/ConsultaReciboEvento" + CodigoEvento;
    SoapAction = Aparar(Servico);
}

void TConsultarReciboEvento::DefinirDadosMsg() {
    TReinfConsulta& c = *FConsulta;
    TConfiguracoesReinf& cfg = FReinf.Configuracoes();
    c.Declaracoes = DeclaracoesEnvelope;
    c.TipoEvento = TipoEvento;
    // Assigned anew on every call, since GerarConsulta cuts a 14-digit number to its root in the
    // record. The type codes are not copied, because the record derives them itself.
    c.nrInsc = cfg.Geral().IdContribuinte;
    c.nrInscEstab = nrInscEstab;
    c.perApur = perApur;
    c.cnpjPrestador = cnpjPrestador;
    c.nrInscTomador = nrInscTomador;
    c.dtApur = dtApur;
    c.nrInscBenef = nrInscBenef;
    c.cnpjFont = cnpjFont;
    // The options must be in place before GerarConsulta, which writes the document with them.
    c.Gerador.Opcoes.FormatoAlerta = cfg.Geral().FormatoAlerta();
    c.Gerador.Opcoes.RetirarAcentos = cfg.Geral().RetirarAcentos;
    c.Gerador.Opcoes.RetirarEspacos = cfg.Geral().RetirarEspacos;
    c.Gerador.Opcoes.IdentarXML = cfg.Geral().IdentarXML;
    c.Gerador.Opcoes.QuebraLinha = cfg.WebServices().QuebradeLinha;
    c.GerarConsulta();
    Conteudo = c.Gerador.ArquivoFormatoXML;
    Notificar(Conteudo, TEventosReinf::erEnvioConsulta);
}

void TConsultarReciboEvento::MontarEnvelope() {
    if (Leiaute2x()) {
        MimeType = "application/xml";
        ChecarStatusHttp = false;
        // Reads the record that DefinirDadosMsg filled, so it must run after it. The document in
        // Conteudo is not sent in this branch.
        FConsulta->AcrescentarCaminho(URL);
        Envelope.clear();
    } else {
        MimeType = "text/xml";
        ChecarStatusHttp = true;
        const std::string op = "v1:ConsultaReciboEvento" + CodigoEvento;
        Envelope = EnvelopeSoap("<" + op + ">" + ConteudoElemento(Conteudo, "consultar") + "</" +
                                op + ">");
    }
}

bool TConsultarReciboEvento::TratarResposta() {
    if (Leiaute2x()) {
        // No element is cut out here: the whole body is the answer, so only a blank one counts as
        // missing.
        if (Aparar(Resposta).empty()) SemRetorno("Reinf");
        Retorno = DecodificarRetorno(Resposta);
        FRetConsulta_R9011->Leitor.Arquivo = Retorno;
        FRetConsulta_R9011->LerR9011();
    } else {
        const std::string base = "ConsultaReciboEvento" + CodigoEvento;
        std::string conteudo = ConteudoElemento(Resposta, base + "Result");
        // The Response element is the fallback for an answer without a filled Result element; if
        // both are blank, the error names the Result one.
        if (Aparar(conteudo).empty()) conteudo = ConteudoElemento(Resposta, base + "Response");
        if (Aparar(conteudo).empty()) SemRetorno(base + "Result");
        Retorno = DecodificarRetorno(std::move(conteudo));
        FRetConsulta->Leitor.Arquivo = Retorno;
        FRetConsulta->LerR5011();
    }
    Notificar(Retorno, TEventosReinf::erRetornoConsulta);
    return true;
}

std::string TConsultarReciboEvento::MensagemLog() {
    return "Versão Layout: " + VersaoReinfTexto(Versao()) + " \r\nAmbiente: " +
           std::to_string(FReinf.Configuracoes().WebServices().AmbienteCodigo()) + " \r\n";
}

// ---------------------------------------------------------------------------------

TWebServices::TWebServices(TNvReinf& reinf)
    : FReinf(reinf),
      FEnvioLote(std::make_unique<TEnvioLote>(reinf)),
      FConsultar(std::make_unique<TConsultar>(reinf)),
      FConsultarReciboEvento(std::make_unique<TConsultarReciboEvento>(reinf)) {}

TWebServices::~TWebServices() = default;

bool TWebServices::Executar(TReinfWebService& chamada) {
    // On failure the message goes to GerarException; the false below reaches the caller only if
    // that call returns instead of raising.
    if (chamada.Realizar()) return true;
    FReinf.GerarException(chamada.Mensagem());
    return false;
}

bool TWebServices::EnviarLote() {
    // Results are added lot by lot, so after a failure in a later lot the results of the lots
    // already sent are still here.
    FLotes.clear();
    FInterrompido = false;
    TEnvioLote& envio = *FEnvioLote;
    const int maximo = TLoteEventos::MaximoEventos(FReinf.Configuracoes().Geral().VersaoDF);
    int primeiro = 0;
    // The events are gathered once, by the first lot.
    struct TReunirDeNovo {
        TEnvioLote& envio;
        // Runs on every way out, exceptions included. Otherwise the flag would stay off after a
        // later lot and the next use of this object would send the old events.
        ~TReunirDeNovo() { envio.ReunirEventos = true; }
    } reunirDeNovo{envio};
    // The test comes last because the number of events is known only after the first lot has
    // gathered them. With 120 events and a maximum of 50, the lots start at 0, 50 and 100, and the
    // loop ends when the position reaches 150.
    do {
        envio.Limpar();
        envio.PrimeiroEvento = primeiro;
        envio.QuantidadeEventos = maximo;
        envio.ReunirEventos = primeiro == 0;
        if (!Executar(envio)) return false;
        TResultadoLote r;
        r.PrimeiroEvento = primeiro;
        // The last lot may be short: at position 100 of 120 events this gives 20, not 50.
        r.QuantidadeEventos = std::clamp(envio.Lote().Count() - primeiro, 0, maximo);
        r.RetEnvioLote = envio.RetEnvioLotePartilhado();
        r.Retorno = envio.Retorno;
        FLotes.push_back(std::move(r));
        primeiro += maximo;
        const int total = envio.Lote().Count();
        // The handler is asked only while events remain, with the number already sent and the
        // total. Its refusal stops the remaining lots but is no failure: the method still returns
        // true, and FInterrompido tells the difference.
        if (primeiro < total && OnLoteEnviado && !OnLoteEnviado(primeiro, total)) {
            FInterrompido = true;
            break;
        }
    } while (primeiro < envio.Lote().Count());
    return true;
}

bool TWebServices::ConsultarRecibo() {
    // The caller has already filled the fields of this object, and nothing is reset here.
    return Executar(*FConsultarReciboEvento);
}

bool TWebServices::ConsultarLote(const std::string& protocolo) {
    FConsultar->Limpar();
    // Set after Limpar, so that the reset cannot affect it.
    FConsultar->Protocolo = protocolo;
    return Executar(*FConsultar);
}

}  // namespace nv
