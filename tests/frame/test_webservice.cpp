// The generic web-service call: its cycle with log lines and saved files, the checks
// of Preparar, the certificate-validity check, the encoding rule, and the transmission
// hooks (replacing the exchange, retrying, declaring a failure handled), against a
// local HTTPS server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "frame/DFeSSLHttp.h"
#include "frame/DFeWebService.h"
#include "frame/NvDFe.h"
#include "support_pki.h"
#include "support_servidor_http.h"

using namespace nv;
using namespace nv::teste_pki;
using namespace nv::teste_http;
namespace fs = std::filesystem;

namespace {

// Expected in front of unsigned XML requests and of saved files; the tests compare whole texts, so
// it must match byte for byte.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Ler(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Returns sorted names without paths. The error_code overload turns a folder that does not exist
// into an empty set, which the tests that delete the folder and then expect no files rely on.
std::set<std::string> Arquivos(const std::string& pasta) {
    std::set<std::string> r;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(pasta, ec)) r.insert(e.path().filename().string());
    return r;
}

TResposta Texto(const std::string& corpo, int status = 200) {
    TResposta r;
    r.Status = status;
    r.Corpo = corpo;
    return r;
}

// A call as the Reinf calls are made: address, action, data, its own envelope and
// answer reading; records the steps it went through.
class TChamadaTeste : public TDFeWebService {
  public:
    using TDFeWebService::TDFeWebService;
    std::string NomeClasse() const override { return "TChamadaTeste"; }

    std::string url;
    std::string servico = "http://servico.exemplo/Recepcao";
    std::string acao = "http://servico.exemplo/Recepcao/Receber";
    // The accented letters are deliberate: they show that UTF-8 text reaches the request and the
    // files without being re-encoded.
    std::string conteudo = "<lote>ação</lote>";
    // Held as a function so that a test can swap the whole envelope; it receives Conteudo as
    // DefinirDadosMsg left it.
    std::function<std::string(const std::string&)> envelope = [](const std::string& c) {
        return "<soap:Envelope><soap:Body>" + c + "</soap:Body></soap:Envelope>";
    };
    std::string mimeType = "text/xml";
    bool checar = true;
    bool falharAoTratar = false;
    // A fixed prefix makes the saved file names predictable; the inherited version builds it from
    // the current time.
    std::string prefixo = "20240131235959";
    // Only Transmitir, TratarResposta, GuardarResposta and Encerrar record themselves here, so a
    // refusal during preparation shows up as Encerrar alone.
    std::vector<std::string> etapas;

  protected:
    // The lower-case fields are the test's inputs and are copied to the inherited ones while
    // Realizar runs, so they have to be set before that call.
    void DefinirURL() override { URL = url; }
    void DefinirServicoEAction() override {
        Servico = servico;
        SoapAction = acao;
    }
    void DefinirDadosMsg() override { Conteudo = conteudo; }
    // Needs Conteudo filled, so it depends on DefinirDadosMsg having run. The suffixes follow the
    // prefix in the file names: prefix P gives P-env-lot.xml for the data and P-env-lot-soap.xml
    // for the envelope.
    void MontarEnvelope() override {
        Envelope = envelope(Conteudo);
        MimeType = mimeType;
        ChecarStatusHttp = checar;
        SufixoEnvio = "env-lot";
        SufixoResposta = "rec";
    }
    void Transmitir() override {
        // Recorded before the inherited exchange, so the step is listed even when that exchange
        // throws.
        etapas.push_back("Transmitir");
        TDFeWebService::Transmitir();
    }
    bool TratarResposta() override {
        etapas.push_back("TratarResposta");
        // Thrown before Retorno is set, to stand for an answer that arrived but cannot be read.
        // The text comes out at the end of the message the caller receives.
        if (falharAoTratar) throw ENvDFeException("resposta ilegível");
        Retorno = "<retorno>" + Resposta + "</retorno>";
        return true;
    }
    void GuardarResposta() override {
        etapas.push_back("GuardarResposta");
        TDFeWebService::GuardarResposta();
    }
    std::string MensagemLog() override { return "Status: " + std::to_string(HttpResultCode()); }
    // Gives only the general part and ignores the exception; the tests expect the specific cause
    // after it, on a new line.
    std::string MensagemErro(const std::exception&) override {
        return "WebService: " + Servico + "\r\n- Inativo ou Inoperante tente novamente.";
    }
    std::string PrefixoArquivo() override { return prefixo; }
    void Encerrar() override { etapas.push_back("Encerrar"); }
};

// Holds one component set up for a call with a client certificate, and a folder of its own for
// saved files. Each test builds its calls on this component, so settings, hooks and log lines
// carry over from one call to the next inside a test.
class ChamadaWebService : public ::testing::Test {
  protected:
    void SetUp() override {
        LimparProxyAmbiente();
        pasta = PastaTemporaria("webservice");
        auto& conf = componente.Configuracoes();
        conf.Arquivos().SetPathSalvar(pasta);
        conf.Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        conf.Geral().SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
        conf.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
        conf.Certificados().SetSenha(kSenha);
        conf.WebServices().SetTimeOut(3000);
        componente.SSL().CAServidor = Pki("cadeia-ca.pem");
        componente.OnGerarLog = [this](const std::string& linha, bool& tratado) {
            log.push_back(linha);
            // One switch answers for each log line, including the error line. Set to true, it
            // makes a failing Realizar return false instead of throwing, and also keeps the status
            // message from being displayed.
            tratado = tratarLog;
        };
    }

    std::string Arquivo(const std::string& nome) { return pasta + "/" + nome; }

    TNvDFe componente;
    std::string pasta;
    std::vector<std::string> log;
    bool tratarLog = false;
};

// Turns each outcome into text, so one comparison covers the type and the message: an unexpected
// exception type gets a prefix and a call that did not throw gives a fixed phrase, and neither can
// equal an expected error.
std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENvDFeException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("outra exceção: ") + e.what();
    }
    return "(nenhuma exceção)";
}

}  // namespace

TEST_F(ChamadaWebService, CicloCompletoComArquivosELog) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<resposta>ok</resposta>"); });
    componente.Configuracoes().WebServices().Salvar = true;
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/ws");
    ASSERT_TRUE(chamada.Realizar());

    // at() throws when no request arrived, so the test fails cleanly instead of reading past an
    // empty list.
    const TRequisicao r = servidor.Requisicoes().at(0);
    // The unsigned envelope went out with a UTF-8 declaration in front.
    EXPECT_EQ(r.Corpo,
              kDecl + "<soap:Envelope><soap:Body><lote>ação</lote></soap:Body></soap:Envelope>");
    // The quotes and the charset on the next line are added on the way out; SoapAction and
    // MimeType themselves hold neither.
    EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"http://servico.exemplo/Recepcao/Receber\"");
    EXPECT_EQ(r.Cabecalho("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(chamada.Resposta, "<resposta>ok</resposta>");
    // Resposta is the raw body from the server, Retorno what TratarResposta made of it. They are
    // saved separately, as rec-soap and rec.
    EXPECT_EQ(chamada.Retorno, "<retorno>" + chamada.Resposta + "</retorno>");

    // The second line is the result of MensagemLog and is written after the exchange, which is why
    // it already knows the HTTP status.
    const std::vector<std::string> logEsperado = {"Inicio TChamadaTeste", "Status: 200"};
    EXPECT_EQ(log, logEsperado);
    const std::vector<std::string> etapas = {"Transmitir", "TratarResposta", "GuardarResposta",
                                             "Encerrar"};
    EXPECT_EQ(chamada.etapas, etapas);

    const std::string p = "20240131235959";
    // The test switched on only WebServices().Salvar, which governs the two -soap files. The other
    // two depend on Geral().Salvar, so that one is on from the start.
    EXPECT_EQ(Arquivos(pasta), (std::set<std::string>{p + "-env-lot.xml", p + "-env-lot-soap.xml",
                                                      p + "-rec.xml", p + "-rec-soap.xml"}));
    EXPECT_EQ(Ler(Arquivo(p + "-env-lot.xml")), kDecl + "<lote>ação</lote>");
    // The sent envelope is saved exactly as transmitted; the data and both forms of the answer had
    // no declaration of their own and get one in the file.
    EXPECT_EQ(Ler(Arquivo(p + "-env-lot-soap.xml")), r.Corpo);
    EXPECT_EQ(Ler(Arquivo(p + "-rec-soap.xml")), kDecl + chamada.Resposta);
    EXPECT_EQ(Ler(Arquivo(p + "-rec.xml")), kDecl + chamada.Retorno);
}

// The two settings are independent: the general one saves data and treated answer, the web-service
// one saves the envelope and the raw answer.
TEST_F(ChamadaWebService, QuaisArquivosSaoGravados) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<r/>"); });
    struct Caso {
        bool geral, webServices;
        std::set<std::string> arquivos;
    } casos[] = {
        {true, false, {"P-env-lot.xml", "P-rec.xml"}},
        {false, true, {"P-env-lot-soap.xml", "P-rec-soap.xml"}},
        {false, false, {}},
    };
    for (const auto& c : casos) {
        // Removes the folder itself, so every case also shows that saving creates it again when
        // needed and leaves it absent when nothing is saved.
        fs::remove_all(pasta);
        componente.Configuracoes().Geral().Salvar = c.geral;
        componente.Configuracoes().WebServices().Salvar = c.webServices;
        TChamadaTeste chamada(componente);
        chamada.url = servidor.Url("/");
        chamada.prefixo = "P";
        ASSERT_TRUE(chamada.Realizar());
        EXPECT_EQ(Arquivos(pasta), c.arquivos);
    }
    // A prefix never leads out of the folder.
    fs::remove_all(pasta);
    componente.Configuracoes().Geral().Salvar = true;
    componente.Configuracoes().WebServices().Salvar = false;
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/");
    // Each slash becomes an underscore while the dots stay, so "../../1.2/3" turns into
    // ".._.._1.2_3", an ordinary file name inside the folder.
    chamada.prefixo = "../../1.2/3";
    ASSERT_TRUE(chamada.Realizar());
    EXPECT_EQ(Arquivos(pasta),
              (std::set<std::string>{".._.._1.2_3-env-lot.xml", ".._.._1.2_3-rec.xml"}));
}

TEST_F(ChamadaWebService, EnvelopeAssinadoVaiComoEsta) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<r/>"); });
    const std::string assinado =
        "<soap:Envelope><soap:Body><evt>x</evt><Signature "
        "xmlns=\"http://www.w3.org/2000/09/xmldsig#\">abc</Signature></soap:Body></soap:Envelope>";
    struct Caso {
        std::string envelope, mime, enviado;
    } casos[] = {
        {assinado, "text/xml", assinado},
        {"<e>sem declaração</e>", "application/xml", kDecl + "<e>sem declaração</e>"},
        {"<e/>", "", kDecl + "<e/>"},
        // Already UTF-8: unchanged; another encoding: the declaration is replaced.
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><e/>", "text/xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><e/>"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e/>", "text/xml", kDecl + "<e/>"},
        {"{\"json\":1}", "application/json", "{\"json\":1}"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.envelope);
        TChamadaTeste chamada(componente);
        chamada.url = servidor.Url("/");
        // Captures the case by reference, which is valid because the call is built, run and
        // discarded within the same pass of the loop.
        chamada.envelope = [&](const std::string&) { return c.envelope; };
        chamada.mimeType = c.mime;
        ASSERT_TRUE(chamada.Realizar());
        // One server serves all the cases and keeps every request, so the newest one belongs to
        // this pass.
        EXPECT_EQ(servidor.Requisicoes().back().Corpo, c.enviado);
    }
}

TEST_F(ChamadaWebService, RespostaDeErroLevantadaEGravada) {
    TServidorHttp servidor(
        [](const TRequisicao&) { return Texto("<soap:Fault>x</soap:Fault>", 500); });
    componente.Configuracoes().WebServices().Salvar = true;
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/ws");
    // The parts come in a fixed order: the text of MensagemErro, the internal code, the HTTP
    // status, the URL and, after a blank line, the body. The internal code is 0 because the
    // exchange itself worked and only the status was refused.
    const std::string esperado =
        "WebService: http://servico.exemplo/Recepcao\r\n- Inativo ou Inoperante tente "
        "novamente.\r\nErro Interno: 0\r\nErro HTTP: 500\r\nURL: " +
        chamada.url + "\r\n\r\n<soap:Fault>x</soap:Fault>";
    EXPECT_EQ(MensagemDe([&] { chamada.Realizar(); }), esperado);
    // The status stays readable on the object after the exception, so a caller can still tell a
    // 500 from a connection failure.
    EXPECT_EQ(chamada.HttpResultCode(), 500);
    // The log line of the call and the answer file still came out.
    const std::vector<std::string> logEsperado = {"Inicio TChamadaTeste", "Status: 500",
                                                  "ERRO: " + esperado};
    EXPECT_EQ(log, logEsperado);
    EXPECT_EQ(Ler(Arquivo("20240131235959-rec-soap.xml")), kDecl + "<soap:Fault>x</soap:Fault>");
    // TratarResposta is missing because the status is checked first; saving the answer and closing
    // happen regardless of the failure.
    const std::vector<std::string> etapas = {"Transmitir", "GuardarResposta", "Encerrar"};
    EXPECT_EQ(chamada.etapas, etapas);

    // A handler that takes the error makes the call end with false.
    tratarLog = true;
    TChamadaTeste tratada(componente);
    tratada.url = servidor.Url("/ws");
    EXPECT_FALSE(tratada.Realizar());
}

TEST_F(ChamadaWebService, FalhaAoLerARespostaTambemSalvaAResposta) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<ilegivel/>"); });
    componente.Configuracoes().WebServices().Salvar = true;
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/");
    chamada.falharAoTratar = true;
    EXPECT_EQ(MensagemDe([&] { chamada.Realizar(); }),
              "WebService: http://servico.exemplo/Recepcao\r\n- Inativo ou Inoperante tente "
              "novamente.\r\nresposta ilegível");
    // The raw answer is on disk although reading it failed, so the text that could not be
    // understood can still be inspected.
    EXPECT_EQ(Ler(Arquivo("20240131235959-rec-soap.xml")), kDecl + "<ilegivel/>");
    EXPECT_EQ(chamada.etapas.back(), "Encerrar");
}

TEST_F(ChamadaWebService, PrepararRecusaOQueFalta) {
    struct Caso {
        std::string url, servico, acao, erro;
    } casos[] = {
        {"", "s", "a", "URL não definida para: TChamadaTeste"},
        {"https://x/", "", "a", "Servico não definido para: TChamadaTeste"},
        {"https://x/", "s", "", "SoapAction não definido para: TChamadaTeste"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.erro);
        // Without clearing, the last line could be left over from the previous pass and hide a
        // missing error line.
        log.clear();
        TChamadaTeste chamada(componente);
        chamada.url = c.url;
        chamada.servico = c.servico;
        chamada.acao = c.acao;
        // The previous pass ended with true, which would make this call return false instead of
        // throwing.
        tratarLog = false;
        // The message is compared whole: a refusal during preparation comes without the "Inativo
        // ou Inoperante" text, since no service was tried yet.
        EXPECT_EQ(MensagemDe([&] { chamada.Realizar(); }), c.erro);
        EXPECT_EQ(log.back(), "ERRO: " + c.erro);
        EXPECT_EQ(chamada.etapas, std::vector<std::string>{"Encerrar"});
        tratarLog = true;
        TChamadaTeste tratada(componente);
        tratada.url = c.url;
        tratada.servico = c.servico;
        tratada.acao = c.acao;
        EXPECT_FALSE(tratada.Realizar());
        EXPECT_EQ(tratada.etapas, std::vector<std::string>{"Encerrar"});
    }
    EXPECT_TRUE(Arquivos(pasta).empty());

    // The generic call itself knows no address.
    tratarLog = false;
    TDFeWebService generica(componente);
    EXPECT_EQ(MensagemDe([&] { generica.Realizar(); }),
              "DefinirURL não implementado para: TDFeWebService");
}

TEST_F(ChamadaWebService, AcaoAsteriscoNaoEnviaSOAPAction) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<r/>"); });
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/");
    // An asterisk says on purpose that there is no action and ends up as an empty SoapAction
    // without a header. An empty action, in contrast, is refused by Preparar as forgotten.
    chamada.acao = "*";
    ASSERT_TRUE(chamada.Realizar());
    EXPECT_EQ(chamada.SoapAction, "");
    EXPECT_FALSE(servidor.Requisicoes().back().Tem("SOAPAction"));
}

TEST_F(ChamadaWebService, CertificadoVencidoNaoChegaAConectar) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<r/>"); });
    auto& cert = componente.Configuracoes().Certificados();
    cert.SetArquivoPFX(Pki("vencido.pfx"));
    const std::string fim = VencimentoLocalOpenSSL(Pki("vencido.pem"));  // YYYY-MM-DDThh:mm:ss
    // Rebuilds YYYY-MM-DD as DD/MM/YYYY, the form used in the message: the day sits at offset 8,
    // the month at 5 and the year at 0. Reading it from the certificate keeps the test correct
    // when the test certificates are generated again.
    const std::string data = fim.substr(8, 2) + "/" + fim.substr(5, 2) + "/" + fim.substr(0, 4);

    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/");
    const std::string erro = MensagemDe([&] { chamada.Realizar(); });
    EXPECT_EQ(erro,
              "WebService: http://servico.exemplo/Recepcao\r\n- Inativo ou Inoperante tente "
              "novamente.\r\nData de Validade do Certificado já expirou: " +
                  data);
    // Zero connections, not just zero requests: the validity check comes before the network is
    // touched.
    EXPECT_EQ(servidor.Conexoes(), 0);

    // Without the check the request goes out (and this server refuses the old certificate).
    cert.VerificarValidade = false;
    TChamadaTeste semChecar(componente);
    semChecar.url = servidor.Url("/");
    // Only the label is checked, because the code depends on how the refused handshake shows up;
    // its presence proves that the failure came from the exchange and not from the validity check.
    EXPECT_NE(MensagemDe([&] { semChecar.Realizar(); }).find("Erro Interno:"), std::string::npos);
    EXPECT_GE(servidor.Conexoes(), 1);
}

TEST_F(ChamadaWebService, OnTransmitSubstituiATroca) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<servidor/>"); });
    std::vector<std::string> recebidos;
    // The hook stands in for the whole exchange. It receives the final envelope with its
    // declaration, but the action without quotes and the MIME type without charset, and whatever
    // it writes to the last three parameters becomes the result of the call.
    componente.OnTransmit = [&](const std::string& dados, const std::string& url,
                                const std::string& acao, const std::string& mime,
                                std::string& resposta, int& http, int& interno) {
        recebidos = {dados, url, acao, mime};
        resposta = "<do-evento/>";
        http = 202;
        interno = 0;
    };
    TChamadaTeste chamada(componente);
    chamada.url = servidor.Url("/ws");
    ASSERT_TRUE(chamada.Realizar());
    EXPECT_EQ(chamada.Resposta, "<do-evento/>");
    EXPECT_EQ(chamada.HttpResultCode(), 202);
    const std::vector<std::string> esperado = {
        kDecl + "<soap:Envelope><soap:Body><lote>ação</lote></soap:Body></soap:Envelope>",
        servidor.Url("/ws"), "http://servico.exemplo/Recepcao/Receber", "text/xml"};
    EXPECT_EQ(recebidos, esperado);
    // The URL points to a running server on purpose, so that an exchange made in addition to the
    // hook would be counted here.
    EXPECT_EQ(servidor.Conexoes(), 0);

    // A non-zero internal error fails the exchange.
    componente.OnTransmit = [](const std::string&, const std::string&, const std::string&,
                               const std::string&, std::string&, int&,
                               int& interno) { interno = 12002; };
    TChamadaTeste falha(componente);
    falha.url = servidor.Url("/ws");
    EXPECT_EQ(MensagemDe([&] { falha.Realizar(); }),
              "WebService: http://servico.exemplo/Recepcao\r\n- Inativo ou Inoperante tente "
              "novamente.\r\nErro ao Transmitir");
}

TEST_F(ChamadaWebService, OnTransmitErrorRetentaOuTrata) {
    int tentativas = 0;
    componente.OnTransmit = [&](const std::string&, const std::string&, const std::string&,
                                const std::string&, std::string& resposta, int& http,
                                int& interno) {
        ++tentativas;
        // Only the first attempt fails, and it leaves a partial body behind. That lets the two
        // halves of the test be told apart: a retry must replace the partial answer, while a
        // handled failure must keep it.
        resposta = tentativas == 1 ? "<parcial/>" : "<completa/>";
        http = tentativas == 1 ? 0 : 200;
        interno = tentativas == 1 ? 12002 : 0;
    };
    struct Recebido {
        int http, interno;
        std::string url, dados, acao;
    };
    std::vector<Recebido> erros;
    bool retentar = true;
    componente.OnTransmitError = [&](int http, int interno, const std::string& url,
                                     const std::string& dados, const std::string& acao,
                                     bool& pedirRetentar, bool& tratado) {
        erros.push_back({http, interno, url, dados, acao});
        // One flag drives both outputs, so each failure is either retried or declared handled,
        // never both and never neither.
        pedirRetentar = retentar;
        tratado = !retentar;
    };

    // Asked to retry: the exchange runs again at once and succeeds.
    TChamadaTeste chamada(componente);
    // Nothing connects to this address, since OnTransmit replaces the exchange; it is only handed
    // through to the error hook.
    chamada.url = "https://servico.exemplo/ws";
    ASSERT_TRUE(chamada.Realizar());
    EXPECT_EQ(tentativas, 2);
    EXPECT_EQ(chamada.Resposta, "<completa/>");
    // Two attempts but one report: the hook is called for the failed exchange and not for the
    // successful one after it.
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_EQ(erros[0].interno, 12002);
    EXPECT_EQ(erros[0].http, 0);
    EXPECT_EQ(erros[0].url, "https://servico.exemplo/ws");
    EXPECT_EQ(erros[0].acao, "http://servico.exemplo/Recepcao/Receber");
    EXPECT_EQ(erros[0].dados,
              kDecl + "<soap:Envelope><soap:Body><lote>ação</lote></soap:Body></soap:Envelope>");

    // Declared handled: the call goes on with the answer there is.
    tentativas = 0;
    retentar = false;
    TChamadaTeste tratada(componente);
    tratada.url = "https://servico.exemplo/ws";
    ASSERT_TRUE(tratada.Realizar());
    EXPECT_EQ(tentativas, 1);
    EXPECT_EQ(tratada.Retorno, "<retorno><parcial/></retorno>");
}

TEST_F(ChamadaWebService, OnTransmitErrorComFalhaRealDeTransporte) {
    int chamadas = 0;
    componente.OnTransmitError = [&](int http, int interno, const std::string&, const std::string&,
                                     const std::string&, bool& retentar, bool& tratado) {
        ++chamadas;
        EXPECT_EQ(http, 0);
        EXPECT_EQ(interno, ERRO_CONEXAO_FALHOU);
        // Asks for a retry after the first and second failure and not after the third, so three
        // attempts run. As the last one is neither retried nor handled, the call throws.
        retentar = chamadas < 3;
        tratado = false;
    };
    TChamadaTeste chamada(componente);
    // A port where no server is expected to listen, so the failure comes from the real transport
    // and not from a replaced exchange.
    chamada.url = "https://localhost:1/ws";
    const std::string erro = MensagemDe([&] { chamada.Realizar(); });
    EXPECT_EQ(chamadas, 3);
    EXPECT_NE(erro.find("Erro Interno: 12029"), std::string::npos) << erro;
}

TEST_F(ChamadaWebService, MensagemExibidaSoComVisualizarESemTratamento) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<r/>"); });
    struct Caso {
        bool visualizar, tratar;
        std::vector<std::string> exibidas;
    } casos[] = {{true, false, {"Status: 200"}}, {true, true, {}}, {false, false, {}}};
    for (const auto& c : casos) {
        componente.Configuracoes().WebServices().Visualizar = c.visualizar;
        tratarLog = c.tratar;
        std::vector<std::string> exibidas;
        TChamadaTeste chamada(componente);
        chamada.OnExibirMensagem = [&](const std::string& t) { exibidas.push_back(t); };
        chamada.url = servidor.Url("/");
        ASSERT_TRUE(chamada.Realizar());
        EXPECT_EQ(exibidas, c.exibidas);
    }
}

namespace {

// Leaves the envelope and prefix builders as inherited and only makes them callable from outside,
// so the test can check the defaults directly without running a whole call or a server.
class TChamadaSoap : public TDFeWebService {
  public:
    using TDFeWebService::TDFeWebService;
    std::string NomeClasse() const override { return "TChamadaSoap"; }
    using TDFeWebService::MontarEnvelope;
    using TDFeWebService::PrefixoArquivo;

  protected:
    std::string GerarVersaoDadosSoap() override { return "<versaoDados>1.00</versaoDados>"; }
};

}  // namespace

TEST_F(ChamadaWebService, EnvelopePadraoEPrefixoDeHorario) {
    TChamadaSoap chamada(componente);
    // Set by hand because Realizar does not run here and so nothing else fills them. Servico is
    // used twice in the result, as the namespace of the header block and of the data block.
    chamada.Servico = "http://ws.exemplo/Servico";
    chamada.Conteudo = "<dados/>";
    chamada.MontarEnvelope();
    EXPECT_EQ(chamada.Envelope,
              "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Header>"
              "<nfeCabecMsg xmlns=\"http://ws.exemplo/Servico\"><versaoDados>1.00</versaoDados>"
              "<cUF>35</cUF></nfeCabecMsg></soap12:Header><soap12:Body><nfeDadosMsg "
              "xmlns=\"http://ws.exemplo/Servico\"><dados/></nfeDadosMsg></soap12:Body>"
              "</soap12:Envelope>");
    const TDataHora a = Agora();
    const std::string p = chamada.PrefixoArquivo();
    ASSERT_EQ(p.size(), 14u);
    // Only the year is compared, since the seconds may have moved on between reading the clock and
    // building the prefix. The 14 characters match the form of the fixed prefix used above, date
    // and time without separators.
    EXPECT_EQ(p.substr(0, 4), std::to_string(a.ano));
}
