/*
 * Configures a test component, drives an event through generation, signing and validation, and
 * hands the resulting text to command-line tools for a second opinion. The tool checks write the
 * document to a temporary file, run a shell command and turn its exit code into a test result.
 * EventoAceito reads TextoXML, so the event must have gone through Processar first;
 * AceitoSemAlertas keeps that order. The remaining functions inspect documents and alerts by plain
 * text search, without parsing the XML.
 */
#include "support_reinf.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "xml/ConversaoReinf.h"

namespace nvteste {

using namespace nv;

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

std::string VersaoNome(TVersaoReinf v) {
    return VersaoReinfNome(v);
}

// The factory given to the base class creates a TConfiguracoesReinf. Cfg depends on this, since
// its cast is unchecked, so a change of type here must be made there too.
TComponenteReinfTeste::TComponenteReinfTeste(TVersaoReinf versao)
    : TNvDFe([](TNvDFe* dono) { return std::make_unique<TConfiguracoesReinf>(dono); }) {
    auto& cfg = Cfg();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = versao;
    cfg.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    cfg.Certificados().SetSenha("1234");
    cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
    cfg.WebServices().Ambiente = TnvTipoAmbiente::taHomologacao;
    SSL().SSLDgst = TSSLDgst::dgstSHA256;
}

TConfiguracoesReinf& TComponenteReinfTeste::Cfg() {
    return static_cast<TConfiguracoesReinf&>(Configuracoes());
}

// Each step works on the result of the one before: generation fills TextoXML, signing takes that
// text and the root element name of the event's kind, and DefinirXML receives the signed text
// before the schema check runs.
std::string Processar(TReinfEvento& evento) {
    // A false return becomes an exception, so Processado can report it in the same way as errors
    // raised by the later steps.
    if (!evento.GerarDocumento()) throw std::runtime_error("evento não gerado");
    evento.DefinirXML(
        evento.AssinarEvento(evento.TextoXML, TipoEventoElemento(evento.TipoEvento())));
    evento.ValidarEvento(TipoEventoSchema(evento.TipoEvento()));
    return evento.TextoXML;
}

::testing::AssertionResult Processado(TReinfEvento& evento) {
    try {
        Processar(evento);
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << e.what();
    }
}

::testing::AssertionResult AceitoSemAlertas(TReinfEvento& evento) {
    // Returns at the first failure, so the message belongs to the step that broke. The outside
    // judges need the signed text that Processado leaves in the event.
    if (auto r = Processado(evento); !r) return r;
    if (auto r = EventoAceito(evento); !r) return r;
    const std::string alertas = ListaAlertas(evento);
    if (!alertas.empty()) return ::testing::AssertionFailure() << "alertas:\n" << alertas;
    return ::testing::AssertionSuccess();
}

TSaida Executar(const std::string& comando) {
    TSaida s;
    // popen captures standard output alone, so standard error is merged into it; otherwise the
    // tools' error messages would be missing from texto.
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return s;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) s.texto.append(buf.data(), n);
    // The output is read to its end before this wait, so a tool with much to say cannot block on a
    // full pipe.
    int st = pclose(p);
    // An exit code of 3 gives 3, while a process ended by a signal gives -1, the same value that
    // stays in rc when popen fails. A caller testing for 0 treats both as failure.
    s.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

namespace {

// Keeps a document on disk for as long as the object lives. The judges hold it in a local
// variable, so the file outlasts the command that reads it.
class ArquivoTemp {
  public:
    explicit ArquivoTemp(const std::string& conteudo) {
        std::random_device rd;
        caminho_ = std::filesystem::temp_directory_path() /
                   ("nv-evento-" + std::to_string(rd()) + "-" + std::to_string(rd()) + ".xml");
        // The unnamed stream is closed at the end of this statement, so the content is flushed
        // before a tool opens the file. Binary mode avoids newline translation, which would alter
        // signed text.
        std::ofstream(caminho_, std::ios::binary) << conteudo;
    }
    ~ArquivoTemp() { std::filesystem::remove(caminho_); }
    std::string Caminho() const { return caminho_.string(); }

  private:
    std::filesystem::path caminho_;
};

}  // namespace

::testing::AssertionResult XmlsecVerifica(const std::string& xml, const std::string& raiz) {
    ArquivoTemp arq(xml);
    // The id-attr option tells xmlsec1 that `id` on the root element is an identifier, so a
    // signature reference to it can be resolved without a DTD. The root CA is the trust anchor;
    // the intermediate merely helps to build the chain.
    TSaida s =
        Executar("xmlsec1 --verify --id-attr:id " + raiz + " --trusted-pem '" + Pki("ca-raiz.pem") +
                 "' --untrusted-pem '" + Pki("ca-intermediaria.pem") + "' '" + arq.Caminho() + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou a assinatura: " << s.texto;
}

::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& arquivoXsd) {
    ArquivoTemp arq(xml);
    // With --noout the document is not echoed, so texto holds just the messages, and --nonet stops
    // xmllint from fetching schemas over the network.
    TSaida s = Executar("xmllint --noout --nonet --schema '" + std::string(NV_SCHEMAS_DIR) + "/" +
                        arquivoXsd + "' '" + arq.Caminho() + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << arquivoXsd << " recusou o documento: " << s.texto << "\n"
           << xml;
}

::testing::AssertionResult EventoAceito(const TReinfEvento& evento) {
    const std::string xsd = SchemaArquivo(TipoEventoSchema(evento.TipoEvento())) + "-v" +
                            evento.TextoVersao() + ".xsd";
    auto r = XsdAceita(evento.TextoXML, xsd);
    if (!r) return r;
    return XmlsecVerifica(evento.TextoXML, TipoEventoElemento(evento.TipoEvento()));
}

// Matches an opening tag without attributes. For <perApur>2024-03</perApur> the start moves from 0
// to 9, past the name and its two brackets, the closing tag is found at 16, and the 7 characters
// between are returned. An empty or unclosed element also gives "".
std::string Valor(const std::string& xml, const std::string& tag) {
    std::size_t i = xml.find("<" + tag + ">");
    if (i == std::string::npos) return {};
    i += tag.size() + 2;
    std::size_t f = xml.find("</" + tag + ">", i);
    return f == std::string::npos ? std::string{} : xml.substr(i, f - i);
}

// The character after the name is part of the search, so asking for nrInsc does not match
// nrInscProd.
bool Tem(const std::string& xml, const std::string& tag) {
    return xml.find("<" + tag + ">") != std::string::npos ||
           xml.find("<" + tag + " ") != std::string::npos ||
           xml.find("<" + tag + "/>") != std::string::npos;
}

std::size_t Quantas(const std::string& texto, const std::string& trecho) {
    std::size_t n = 0;
    // The search resumes one character further on, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
    return n;
}

::testing::AssertionResult AlertasTerminamCom(const std::vector<std::string>& alertas,
                                              const std::vector<std::string>& fins) {
    auto falha = [&]() {
        auto r = ::testing::AssertionFailure();
        r << "alertas:";
        for (const auto& a : alertas) r << "\n  " << a;
        r << "\nesperados (finais):";
        for (const auto& f : fins) r << "\n  " << f;
        return r;
    };
    // Comparing the sizes first keeps alertas[i] in range in the loop below.
    if (alertas.size() != fins.size()) return falha();
    for (std::size_t i = 0; i < fins.size(); ++i) {
        const std::string& a = alertas[i];
        // An alert must start with "TAG:" and end with the expected text. The length test comes
        // before compare because the unsigned subtraction would wrap for an alert shorter than
        // that text.
        if (a.rfind("TAG:", 0) != 0 || a.size() < fins[i].size() ||
            a.compare(a.size() - fins[i].size(), fins[i].size(), fins[i]) != 0)
            return falha();
    }
    return ::testing::AssertionSuccess();
}

// The three opening forms exclude one another, so an element is counted once, and closing tags are
// not counted.
std::size_t Ocorrencias(const std::string& xml, const std::string& tag) {
    return Quantas(xml, "<" + tag + ">") + Quantas(xml, "<" + tag + " ") +
           Quantas(xml, "<" + tag + "/>");
}

std::string ListaAlertas(const TReinfEvento& evento) {
    std::string r;
    for (const auto& a : evento.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

}  // namespace nvteste
