// The HTTP carriers against local HTTPS servers of the test PKI: client certificate from
// a PFX and from the token in a real handshake, method and headers as they reach the
// server, status rules, redirects, TLS versions, server verification and the error codes
// and texts of each failure.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <cstdio>

#include <chrono>
#include <functional>
#include <memory>

#include "frame/DFeSSL.h"
#include "frame/DFeSSLHttp.h"
#include "support_pki.h"
#include "support_servidor_http.h"

using namespace nv;
using namespace nv::teste_pki;
using namespace nv::teste_http;

namespace {

// The holder name that the server reads from the client certificate of ecnpj.pfx; an empty name
// means that none was presented.
const std::string kTitular = "EMPRESA DEMONSTRACAO LTDA:11222333000181";

// Only ENvDFeException gives its bare text. Anything else gets a prefix, so a comparison with the
// exact message also fails when the exception has the wrong type. The specific catch has to stand
// before the general one.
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

TResposta Texto(const std::string& corpo, int status = 200) {
    TResposta r;
    r.Status = status;
    r.Corpo = corpo;
    // The type is set on the answer only; the Content-Type checks below look at what the client
    // sent.
    r.Cabecalhos.emplace_back("Content-Type", "text/xml; charset=utf-8");
    return r;
}

// The facade with the A1 certificate of the test PKI and the test CA trusted.
void ConfigurarPFX(TDFeSSL& ssl, TSSLHttpLib lib) {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(lib);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(kSenha);
    ssl.CAServidor = Pki("cadeia-ca.pem");
    ssl.TimeOut = 5000;
}

struct TPortador {
    TSSLHttpLib lib;
    const char* nome;
};

// The carriers differ in headers, redirects and status handling, so tests that loop over this
// table either check what all four share or branch on lib.
const TPortador kPortadores[] = {{TSSLHttpLib::httpWinHttp, "WinHttp"},
                                 {TSSLHttpLib::httpWinINet, "WinINet"},
                                 {TSSLHttpLib::httpOpenSSL, "OpenSSL"},
                                 {TSSLHttpLib::httpIndy, "Indy"}};

class Transporte : public ::testing::Test {
  protected:
    // Proxy variables of the machine would otherwise send these requests, or the lookups of names
    // that do not exist, to a proxy and change the results.
    void SetUp() override { LimparProxyAmbiente(); }
};

}  // namespace

TEST_F(Transporte, CadaPortadorApresentaOCertificadoDoPFXEmPostEGet) {
    TServidorHttp servidor([](const TRequisicao& r) { return Texto("<ok>" + r.Metodo + "</ok>"); });
    // The serial is read from the PEM by the helper and not through the facade, so the comparison
    // has an independent source.
    const std::string serie = SerieOpenSSL(Pki("ecnpj.pem"));
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        // The server keeps every request of the loop; this carrier's two are found from this
        // offset, POST first.
        const size_t antes = servidor.Requisicoes().size();

        // The accented letters take two bytes each in UTF-8: 16 characters, 18 bytes.
        // Content-Length has to count bytes, or the server would read a truncated body.
        std::string corpo = "<lote>ção</lote>";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/recepcao/lotes"), "", "application/xml"),
                  "<ok>POST</ok>");
        EXPECT_EQ(ssl.HttpResultCode(), 200);
        EXPECT_EQ(ssl.InternalErrorCode(), 0);

        std::string vazio;
        // The method follows from the body: an empty string is sent as GET, anything else as POST.
        EXPECT_EQ(ssl.Enviar(vazio, servidor.Url("/consulta/lotes/1.2.3"), "", "application/xml"),
                  "<ok>GET</ok>");

        auto reqs = servidor.Requisicoes();
        // Ends the test on a wrong count, since the two elements are indexed below.
        ASSERT_EQ(reqs.size(), antes + 2);
        const TRequisicao& post = reqs[antes];
        EXPECT_EQ(post.Metodo, "POST");
        EXPECT_EQ(post.Alvo, "/recepcao/lotes");
        EXPECT_EQ(post.Versao, "HTTP/1.1");
        EXPECT_EQ(post.Corpo, "<lote>ção</lote>");
        EXPECT_EQ(post.Cabecalho("Content-Length"), std::to_string(corpo.size()));
        EXPECT_EQ(post.TitularCliente, kTitular);
        EXPECT_EQ(post.SerieCliente, serie);
        const TRequisicao& get = reqs[antes + 1];
        EXPECT_EQ(get.Metodo, "GET");
        EXPECT_EQ(get.Alvo, "/consulta/lotes/1.2.3");
        EXPECT_TRUE(get.Corpo.empty());
        // A GET must carry no Content-Length at all, not even a zero.
        EXPECT_FALSE(get.Tem("Content-Length"));
        EXPECT_EQ(get.TitularCliente, kTitular);
    }
}

TEST_F(Transporte, CertificadoDoTokenNoHandshake) {
    const std::string modulo = PrepararToken();
    auto env = TokenEnv();
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<ok/>"); });
    // Both versions are tried because the handshake signature differs: with an RSA key TLS 1.3
    // accepts only PSS padding, so a token that can sign for 1.2 is no proof for 1.3.
    for (TSSLType versao : {TSSLType::LT_TLSv1_2, TSSLType::LT_TLSv1_3}) {
        SCOPED_TRACE(NomeSSLType(versao));
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        ssl.ModuloPKCS11 = modulo;
        ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
        // In this mode the certificate is picked by its serial number and the password is the
        // token's PIN.
        ssl.SetNumeroSerie(env["NV_TOKEN_SERIE"]);
        ssl.SetSenha(env["NV_TOKEN_PIN"]);
        ssl.CAServidor = Pki("cadeia-ca.pem");
        ssl.SSLType = versao;
        std::string corpo = "<lote/>";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", "application/xml"), "<ok/>");
        auto reqs = servidor.Requisicoes();
        ASSERT_FALSE(reqs.empty());
        // The serial seen by the server ties the handshake to the token's certificate, and the
        // check after it proves that the requested version was really negotiated.
        EXPECT_EQ(reqs.back().SerieCliente, env["NV_TOKEN_SERIE"]);
        EXPECT_EQ(reqs.back().VersaoTLS, versao == TSSLType::LT_TLSv1_3 ? "TLSv1.3" : "TLSv1.2");
    }
}

TEST_F(Transporte, SemUseCertificateHTTPNenhumCertificadoVai) {
    TOpcoesServidor opcional;
    // This server asks for no certificate, while the second keeps the default and demands one; the
    // same facade settings are tried on both.
    opcional.ExigirCertificadoCliente = false;
    TServidorHttp livre([](const TRequisicao&) { return Texto("livre"); }, opcional);
    TServidorHttp exigente([](const TRequisicao&) { return Texto("exigente"); });
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ssl.SetSSLHttpLib(p.lib);
        ssl.CAServidor = Pki("cadeia-ca.pem");
        ssl.UseCertificateHTTP = false;  // and no certificate configured at all
        std::string corpo = "<a/>";
        EXPECT_EQ(ssl.Enviar(corpo, livre.Url("/"), "", "text/xml"), "livre");
        EXPECT_EQ(livre.Requisicoes().back().TitularCliente, "");
        // A server that demands one refuses the handshake.
        const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, exigente.Url("/"), "", ""); });
        // Only the prefix and a non-zero code are checked, because the point where the refusal
        // surfaces varies: in TLS 1.3 the client may finish its side of the handshake before the
        // server's rejection arrives.
        EXPECT_EQ(erro.rfind("Erro Interno: ", 0), 0u) << erro;
        EXPECT_NE(ssl.InternalErrorCode(), 0);
    }
    // The refused connections never got as far as an HTTP request.
    EXPECT_TRUE(exigente.Requisicoes().empty());
}

TEST_F(Transporte, SemFonteDeCertificadoFalhaAntesDeConectar) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("x"); });
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
    std::string corpo = "<a/>";
    // No PFX, data, URL or serial is configured while the client certificate is still wanted, so
    // the send stops at the missing source.
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(kSenha);
    // The certificate is now in order, so the next failure comes from the CA file alone; it must
    // be reported and not silently replaced by another trust list.
    ssl.CAServidor = Pki("nao-existe.pem");
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); }),
              "Arquivo: " + Pki("nao-existe.pem") + " não encontrado");
    // Counts connections and not requests: both mistakes are found before a socket is opened.
    EXPECT_EQ(servidor.Conexoes(), 0);
}

TEST_F(Transporte, CertificadoSemChavePrivadaNaoVai) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("x"); });
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
    // Replaces the loaded certificate by its public part, so the facade holds a certificate that
    // cannot sign the handshake, although a PFX was configured before.
    ASSERT_TRUE(ssl.CarregarCertificadoPublico(DerBase64OpenSSL(Pki("ecnpj.pem"))));
    std::string corpo = "<a/>";
    const std::string url = servidor.Url("/");
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, url, "", ""); }),
              "Erro Interno: 12185\r\nErro HTTP: 0\r\nURL: " + url +
                  "\r\nErro: 12185 - O contexto para o certificado de cliente SSL não tem uma "
                  "chave privada associada a ele. O certificado de cliente pode ter sido "
                  "importado para o computador sem a chave privada\r\n");
    // The missing key is detected locally, without contacting the server.
    EXPECT_EQ(servidor.Conexoes(), 0);
}

TEST_F(Transporte, QuebraDeLinhaNaoEntraNosCabecalhos) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("x"); });
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        std::string corpo = "<a/>";
        // A line break in a value would end the header and start another of the caller's choosing.
        // CR LF is tried in the SOAP action and a lone LF in the authorization; each must raise,
        // and cutting or escaping the value would not satisfy this test.
        const std::string acao = MensagemDe(
            [&] { ssl.Enviar(corpo, servidor.Url("/"), "urn:a\r\nX-Injetado: 1", "text/xml"); });
        EXPECT_EQ(acao.rfind("Erro Interno: ", 0), 0u) << acao;
        const std::string autorizacao = MensagemDe(
            [&] { ssl.Enviar(corpo, servidor.Url("/"), "", "text/xml", "Basic x\nHost: y"); });
        EXPECT_EQ(autorizacao.rfind("Erro Interno: ", 0), 0u) << autorizacao;
    }
    // Covers all carriers and both values: nothing was sent, not even without the offending
    // header.
    EXPECT_TRUE(servidor.Requisicoes().empty());
}

// --- headers

TEST_F(Transporte, CabecalhosDosPortadoresWindowsNaOrdem) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<ok/>"); });
    for (bool winINet : {false, true}) {
        SCOPED_TRACE(winINet ? "WinINet" : "WinHTTP");
        TDFeSSL ssl;
        ConfigurarPFX(ssl, winINet ? TSSLHttpLib::httpWinINet : TSSLHttpLib::httpWinHttp);
        std::string envelope = "<soap:Envelope/>";
        ssl.Enviar(envelope, servidor.Url("/ws/Recepcao.svc?x=1"), "http://acao/Receber",
                   "text/xml", "Bearer abc");
        std::string vazio;
        ssl.Enviar(vazio, servidor.Url("/consulta"), "", "application/xml");

        auto reqs = servidor.Requisicoes();
        ASSERT_GE(reqs.size(), 2u);
        // The server is shared by both passes, so the two requests are taken from the end: the
        // POST is the last but one, the GET the last.
        const TRequisicao& post = reqs[reqs.size() - 2];
        EXPECT_EQ(post.Alvo, "/ws/Recepcao.svc?x=1");
        const std::vector<std::string> esperados = {
            "Host",           "User-Agent", "Authorization", "Content-Type",
            "Accept-Charset", "SOAPAction", "Content-Length"};
        // Comparing the whole vectors checks the order as well as the set, so an additional header
        // fails the test just like a missing or moved one.
        EXPECT_EQ(post.Nomes(), esperados);
        EXPECT_EQ(post.Cabecalho("Host"), "localhost:" + std::to_string(servidor.Porta()));
        EXPECT_EQ(post.Cabecalho("Authorization"), "Bearer abc");
        // These carriers append the charset to the MimeType argument and put the SOAP action in
        // double quotes; the caller passes both bare.
        EXPECT_EQ(post.Cabecalho("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(post.Cabecalho("Accept-Charset"), "utf-8");
        EXPECT_EQ(post.Cabecalho("SOAPAction"), "\"http://acao/Receber\"");
        EXPECT_EQ(post.Cabecalho("User-Agent"), winINet ? "WinINet Nv/1.0" : "WinHTTP Nv/1.0");

        const TRequisicao& get = reqs.back();
        // Empty authorization and action arguments drop their headers completely, and a request
        // without a body has no Content-Length.
        const std::vector<std::string> semAcao = {"Host", "User-Agent", "Content-Type",
                                                  "Accept-Charset"};
        EXPECT_EQ(get.Nomes(), semAcao);
        EXPECT_EQ(get.Cabecalho("Content-Type"), "application/xml; charset=utf-8");
    }
}

TEST_F(Transporte, CabecalhosDoClienteOpenSSLEDoTransporteSOAP) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("<ok/>"); });
    {
        TDFeSSL ssl;
        ConfigurarPFX(ssl, TSSLHttpLib::httpOpenSSL);
        std::string envelope = "<e/>";
        ssl.Enviar(envelope, servidor.Url("/ws"), "urn:Acao", "text/xml", "Basic eDp5");
        const TRequisicao r = servidor.Requisicoes().back();
        EXPECT_EQ(r.Cabecalho("User-Agent"), "Synapse OpenSSL Nv/1.0");
        EXPECT_EQ(r.Cabecalho("Host"), "localhost");  // never with the port
        // Unlike the Windows carriers, this one sends MimeType exactly as given, with no charset
        // added and no Accept-Charset.
        EXPECT_EQ(r.Cabecalho("Content-Type"), "text/xml");
        EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"urn:Acao\"");
        EXPECT_EQ(r.Cabecalho("Authorization"), "Basic eDp5");
        EXPECT_FALSE(r.Tem("Accept-Charset"));
        EXPECT_EQ(r.Versao, "HTTP/1.1");
    }
    {
        TDFeSSL ssl;
        ConfigurarPFX(ssl, TSSLHttpLib::httpIndy);
        std::string envelope = "<e/>";
        // An extra Content-Type loses to MimeType.
        ssl.Enviar(envelope, servidor.Url("/ws"), "urn:Acao", "", "");
        const TRequisicao r = servidor.Requisicoes().back();
        // The MimeType argument was empty, and the carrier supplied this content type itself; the
        // SOAP action still goes in its own header.
        EXPECT_EQ(r.Cabecalho("Content-Type"), "application/soap+xml; charset=utf-8");
        EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"urn:Acao\"");
    }
}

// --- status

TEST_F(Transporte, StatusHttpComESemChecagem) {
    // Any other path, such as "/vazio", answers 500 with no body, which is the one case the Indy
    // carrier can tell from a success.
    TServidorHttp servidor([](const TRequisicao& r) {
        if (r.Alvo == "/400") return Texto("<erro>lote inválido</erro>", 400);
        if (r.Alvo == "/500") return Texto("<soap:Fault>falhou</soap:Fault>", 500);
        if (r.Alvo == "/202") return Texto("<aceito/>", 202);
        return Texto("", 500);
    });
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        const bool indy = p.lib == TSSLHttpLib::httpIndy;
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        std::string corpo = "<lote/>";

        // 2.x style: the body of a 4xx is the answer.
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/400"), "", "application/xml", "", false),
                  "<erro>lote inválido</erro>");
        EXPECT_EQ(ssl.HttpResultCode(), indy ? 200 : 400);
        // With the check left on, a 202 is accepted just as a 200 would be.
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/202"), "", "application/xml"), "<aceito/>");

        // 1.x style: a 500 raises with the code and the body at the end.
        const std::string url = servidor.Url("/500");
        const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, url, "urn:a", "text/xml"); });
        if (indy) {
            // This transport reads no status: an answer body counts as 200.
            EXPECT_EQ(erro, "(nenhuma exceção)");
            EXPECT_EQ(ssl.HttpResultCode(), 200);
            // With an empty body Indy has nothing to count as success: the status stays 0 and the
            // checked send raises, without mentioning the 500.
            const std::string vazio =
                MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/vazio"), "urn:a", "text/xml"); });
            EXPECT_EQ(vazio.rfind("Erro Interno: 0\r\nErro HTTP: 0\r\nURL: ", 0), 0u) << vazio;
        } else {
            // The message keeps an empty line between the URL and the body, because there is no
            // transport error text to put there.
            EXPECT_EQ(erro, "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url +
                                "\r\n\r\n<soap:Fault>falhou</soap:Fault>");
            EXPECT_EQ(ssl.HttpResultCode(), 500);
            // The body stays available after the exception, so a caller can parse the fault
            // without cutting it out of the message.
            EXPECT_EQ(ssl.RespostaHttp(), "<soap:Fault>falhou</soap:Fault>");
        }
    }
}

TEST_F(Transporte, HttpNoneNaoFazNada) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("x"); });
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpNone);
    std::string corpo = "<a/>";
    // With the check off, the carrier that does nothing returns an empty answer. With it on, the
    // status 0 counts as a failure and the same call raises.
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", "", "", false), "");
    EXPECT_EQ(ssl.HttpResultCode(), 0);
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); }),
              "Erro Interno: 0\r\nErro HTTP: 0\r\nURL: " + servidor.Url("/") + "\r\n\r\n");
    // Neither call opened a connection.
    EXPECT_EQ(servidor.Conexoes(), 0);
}

TEST_F(Transporte, RespostaAcimaDoLimiteFalhaComMensagemClara) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto(std::string(5000, 'x')); });
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        // The limit is far below the 5000 bytes of the answer. The status check is off in the
        // calls, so only the limit can raise.
        ssl.TamanhoMaximoResposta = 1000;
        std::string corpo = "<a/>";
        const std::string erro =
            MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", "", "", false); });
        // Searched for and not compared whole, since the text around this sentence is not what the
        // test fixes.
        EXPECT_NE(erro.find("A resposta do servidor excede o limite de 1000 bytes"),
                  std::string::npos)
            << erro;
        // A limit equal to the size passes, so the bound is inclusive: 5000 bytes are accepted
        // under a limit of 5000.
        ssl.TamanhoMaximoResposta = 5000;
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", "", "", false).size(), 5000u);
    }
}

TEST_F(Transporte, BaixarURLSemCertificadoDoCliente) {
    TOpcoesServidor opcoes;
    // Needed because BaixarURL presents no certificate; a server demanding one would refuse the
    // handshake.
    opcoes.ExigirCertificadoCliente = false;
    TServidorHttp servidor(
        [](const TRequisicao& r) {
            return r.Alvo == "/pfx" ? Texto("PFXBYTES") : Texto("não há", 404);
        },
        opcoes);
    TDFeSSL ssl;
    // The PFX is configured on purpose: the empty holder checked below then shows that BaixarURL
    // leaves it out by itself.
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
    EXPECT_EQ(ssl.BaixarURL(servidor.Url("/pfx")), "PFXBYTES");
    EXPECT_EQ(ssl.HttpResultCode(), 200);
    // A 404 does not raise. Its body is returned like a good one, so a caller has to look at
    // HttpResultCode before using the data.
    EXPECT_EQ(ssl.BaixarURL(servidor.Url("/outro")), "não há");
    EXPECT_EQ(ssl.HttpResultCode(), 404);
    for (const auto& r : servidor.Requisicoes()) {
        EXPECT_EQ(r.Metodo, "GET");
        EXPECT_EQ(r.TitularCliente, "");
    }
}

// --- redirects

TEST_F(Transporte, CadeiaDeOnzeRedirecionamentosParaNoDecimo) {
    // The handler needs the port for its absolute addresses, but the port is known only once the
    // server exists. It is captured by reference and filled in before the first request.
    int porta = 0;
    TServidorHttp servidor([&porta](const TRequisicao& r) {
        // The hop number is the text after the last slash: "/r/3" gives 3, and the answer points
        // to 4.
        const int n = std::stoi(r.Alvo.substr(r.Alvo.rfind('/') + 1));
        TResposta resp = Texto("salto " + std::to_string(n), 302);
        const std::string prox = std::to_string(n + 1);
        const std::string base = "localhost:" + std::to_string(porta);
        // Each form of Location in turn: path, relative, absolute, scheme-relative.
        const std::string locais[] = {"/r/" + prox, prox, "https://" + base + "/r/" + prox,
                                      "//" + base + "/r/" + prox + " ; x=1"};
        // The hop number picks the form: 0 the path, 1 the relative name, 2 the absolute address,
        // 3 the scheme-relative one, then again from the start. The " ; x=1" behind the last form
        // must be cut off, as the request after "/r/3" is expected to be exactly "/r/4".
        resp.Cabecalhos.emplace_back("Location", locais[n % 4]);
        return resp;
    });
    porta = servidor.Porta();
    for (bool winINet : {false, true}) {
        SCOPED_TRACE(winINet);
        const size_t antes = servidor.Requisicoes().size();
        TDFeSSL ssl;
        ConfigurarPFX(ssl, winINet ? TSSLHttpLib::httpWinINet : TSSLHttpLib::httpWinHttp);
        std::string corpo = "<lote/>";
        // "/r/0" and ten followed redirects make eleven requests. The answer of "/r/10" is itself
        // a 302 and is returned as it is; the status check is off so that this 302 does not raise.
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/r/0"), "", "application/xml", "", false),
                  "salto 10");
        EXPECT_EQ(ssl.HttpResultCode(), 302);
        auto reqs = servidor.Requisicoes();
        ASSERT_EQ(reqs.size() - antes, 11u);
        for (int i = 0; i <= 10; ++i) {
            EXPECT_EQ(reqs[antes + i].Alvo, "/r/" + std::to_string(i));
            // The client certificate is presented on every hop, not only to the first address.
            EXPECT_EQ(reqs[antes + i].TitularCliente, kTitular);
        }
        EXPECT_EQ(reqs[antes].Metodo, "POST");
        // The 302 turns the POST into a GET without a body, and the content type goes back to the
        // default instead of describing a body that is no longer sent.
        EXPECT_EQ(reqs[antes + 1].Metodo, "GET");
        EXPECT_EQ(reqs[antes + 1].Cabecalho("Content-Type"), "text/html; charset=utf-8");
        EXPECT_TRUE(reqs[antes + 1].Corpo.empty());
    }
}

TEST_F(Transporte, RegrasDeMetodoNosRedirecionamentos) {
    // Each row gives the status of the redirect, whether the first request is a POST, and the
    // method and body expected at the final address. Only the 307 repeats a POST with its body;
    // the GET rows stay GET whatever the status.
    struct Caso {
        int status;
        bool post;
        const char* metodo;
        bool comCorpo;
    } casos[] = {{301, true, "GET", false}, {302, true, "GET", false},  {303, true, "GET", false},
                 {307, true, "POST", true}, {301, false, "GET", false}, {307, false, "GET", false}};
    TServidorHttp servidor([](const TRequisicao& r) {
        if (r.Alvo != "/ini/fim") {
            // The first five characters are "/ini/", so "/ini/307" yields 307. The relative
            // Location "fim" then resolves against the folder and becomes "/ini/fim".
            TResposta resp = Texto("", std::stoi(r.Alvo.substr(5)));
            resp.Cabecalhos.emplace_back("Location", "fim");
            return resp;
        }
        return Texto("fim " + r.Metodo);
    });
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.status) + (c.post ? " POST" : " GET"));
        TDFeSSL ssl;
        ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
        // The empty string is what makes the first request a GET.
        std::string corpo = c.post ? "<dados/>" : "";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/ini/" + std::to_string(c.status)), "",
                             "application/xml"),
                  std::string("fim ") + c.metodo);
        const TRequisicao fim = servidor.Requisicoes().back();
        EXPECT_EQ(fim.Alvo, "/ini/fim");
        EXPECT_EQ(fim.Corpo, c.comCorpo ? "<dados/>" : "");
        // A repeated request keeps its content type; a new one is plain.
        EXPECT_EQ(fim.Cabecalho("Content-Type"),
                  c.status == 307 ? "application/xml; charset=utf-8" : "text/html; charset=utf-8");
    }
}

TEST_F(Transporte, RedirecionamentoParaHttpSemTLSRecusado) {
    TOpcoesServidor plano;
    // This server speaks plain HTTP, so its Url gives the target that a redirect from the TLS
    // server must not lead to.
    plano.Tls = false;
    TServidorHttp semTls([](const TRequisicao&) { return Texto("em claro"); }, plano);
    TServidorHttp servidor([&](const TRequisicao&) {
        TResposta r = Texto("", 302);
        r.Cabecalhos.emplace_back("Location", semTls.Url("/x"));
        return r;
    });
    for (const auto& p : kPortadores) {
        if (p.lib == TSSLHttpLib::httpOpenSSL) continue;  // follows no redirect at all
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        std::string corpo = "<lote/>";
        // The redirect is refused as an error and not returned as a 302 answer, so the caller
        // cannot mistake it for a result.
        const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); });
        EXPECT_EQ(erro.rfind("Erro Interno: ", 0), 0u) << erro;
    }
    // No request, and so no body or header, went out in the clear.
    EXPECT_TRUE(semTls.Requisicoes().empty());
}

// --- TLS

TEST_F(Transporte, VersoesDeTLS) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("ok"); });
    TOpcoesServidor so12;
    // Caps this server at TLS 1.2; the failing handshake at the end of the test depends on it.
    so12.VersaoMaxima = TLS1_2_VERSION;
    TServidorHttp servidor12([](const TRequisicao&) { return Texto("ok"); }, so12);

    struct Caso {
        TSSLHttpLib lib;
        TSSLType tipo;
        const char* negociada;  // nullptr: refused by the client
    } casos[] = {
        {TSSLHttpLib::httpWinHttp, TSSLType::LT_TLSv1_2, "TLSv1.2"},
        {TSSLHttpLib::httpWinHttp, TSSLType::LT_TLSv1_3, "TLSv1.3"},
        {TSSLHttpLib::httpWinHttp, TSSLType::LT_all, "TLSv1.3"},
        {TSSLHttpLib::httpOpenSSL, TSSLType::LT_TLSv1_2, "TLSv1.2"},
        {TSSLHttpLib::httpOpenSSL, TSSLType::LT_TLSv1_3, "TLSv1.3"},
        // These carriers leave the version to the system.
        {TSSLHttpLib::httpWinINet, TSSLType::LT_TLSv1, "TLSv1.3"},
        {TSSLHttpLib::httpIndy, TSSLType::LT_SSLv3, "TLSv1.3"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(NomeSSLType(c.tipo));
        TDFeSSL ssl;
        ConfigurarPFX(ssl, c.lib);
        ssl.SSLType = c.tipo;
        std::string corpo = "<a/>";
        // The server allows both 1.2 and 1.3, so the version it records is decided by the client's
        // setting: LT_TLSv1_2 holds it at 1.2, while LT_all ends at the highest, 1.3.
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""), "ok");
        EXPECT_EQ(servidor.Requisicoes().back().VersaoTLS, c.negociada);
    }

    // Asking for 1.3 of a server that stops at 1.2 fails in the handshake.
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
    // LT_TLSv1_3 is a fixed demand and not an upper limit: the client does not fall back to 1.2
    // but reports 12157.
    ssl.SSLType = TSSLType::LT_TLSv1_3;
    std::string corpo = "<a/>";
    const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, servidor12.Url("/"), "", ""); });
    EXPECT_NE(erro.find("Erro: 12157 - Erro relacionado ao Canal Seguro"), std::string::npos)
        << erro;
}

TEST_F(Transporte, VersoesQueABibliotecaNaoOfereceSaoRecusadas) {
    TServidorHttp servidor([](const TRequisicao&) { return Texto("ok"); });
    // Only these two are tried, because WinINet and Indy ignore SSLType, as the table of the test
    // above shows.
    for (TSSLHttpLib lib : {TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpOpenSSL}) {
        for (TSSLType t : {TSSLType::LT_SSLv2, TSSLType::LT_SSLv3, TSSLType::LT_TLSv1,
                           TSSLType::LT_TLSv1_1, TSSLType::LT_SSHv2}) {
            SCOPED_TRACE(NomeSSLType(t));
            TDFeSSL ssl;
            ConfigurarPFX(ssl, lib);
            ssl.SSLType = t;
            std::string corpo = "<a/>";
            const std::string erro =
                MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); });
            // The message names the OpenSSL library in use, so the expected text is built from
            // OpenSSL_version at run time and does not break with another release.
            EXPECT_NE(erro.find(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                                NomeSSLType(t)),
                      std::string::npos)
                << erro;
        }
    }
    // The refusal comes before the connection, for every version and both carriers.
    EXPECT_EQ(servidor.Conexoes(), 0);
}

// --- failures and their codes

namespace {

// A server certificate for another name, issued by the test intermediate CA.
std::string CertificadoOutroNome(std::string& chave) {
    const std::string pasta = PastaTemporaria("outro-nome");
    chave = pasta + "/chave.pem";
    const std::string cert = pasta + "/cert.pem";
    // Makes a key and a request, signs it with the intermediate CA and joins leaf and intermediate
    // into cert.pem, leaf first, so that a client can build the chain. With the chain in order,
    // the host name is the only thing wrong. The steps are linked by &&, so the exit code is zero
    // only if all succeed.
    const auto r = Executar(
        "cd " + Aspas(pasta) + " && openssl req -new -newkey rsa:2048 -nodes -keyout chave.pem " +
        "-subj '/CN=outro.exemplo' -out pedido.csr 2>/dev/null && " +
        "printf 'subjectAltName=DNS:outro.exemplo\\nextendedKeyUsage=serverAuth\\n' > ext.cnf && " +
        "openssl x509 -req -in pedido.csr -CA " + Aspas(Pki("ca-intermediaria.pem")) + " -CAkey " +
        Aspas(Pki("ca-intermediaria-chave.pem")) +
        " -CAcreateserial -days 30 -extfile ext.cnf -out folha.pem 2>/dev/null && " +
        "cat folha.pem " + Aspas(Pki("ca-intermediaria.pem")) + " > cert.pem");
    if (r.rc != 0) throw std::runtime_error("openssl falhou");
    return cert;
}

int PortaFechada() {
    int porta;
    {
        // The server lives only in this inner block: it obtains a port from the system and gives
        // it up again, which leaves a number where a connection is refused.
        TServidorHttp s([](const TRequisicao&) { return TResposta{}; });
        porta = s.Porta();
    }
    return porta;
}

}  // namespace

TEST_F(Transporte, FalhasComCodigoETextoDosPortadoresWindows) {
    TServidorHttp normal([](const TRequisicao&) { return Texto("ok"); });
    std::string chave;
    TOpcoesServidor outro;
    // This call also fills chave, so it has to run before the key is copied on the next line.
    outro.Certificado = CertificadoOutroNome(chave);
    outro.Chave = chave;
    TServidorHttp outroNome([](const TRequisicao&) { return Texto("ok"); }, outro);
    TOpcoesServidor mudo;
    // The TCP connection is accepted but TLS never starts, so the client has to run into its
    // time-out while still in the handshake.
    mudo.SemHandshake = true;
    TServidorHttp semHandshake([](const TRequisicao&) { return Texto("ok"); }, mudo);
    TServidorHttp nuncaResponde([](const TRequisicao&) {
        TResposta r;
        // Here the handshake succeeds and the request is taken, but no answer follows; the
        // time-out falls in the receiving phase and gives the same code 12002.
        r.NuncaResponder = true;
        return r;
    });

    struct Caso {
        const char* nome;
        std::string url;
        bool confiarNaCA;
        int codigo;
        const char* texto;
    } casos[] = {
        {"nome", "https://nao-existe.invalid/servico", true, 12007,
         "O nome do servidor não pode ser resolvido"},
        {"recusada", "https://localhost:" + std::to_string(PortaFechada()) + "/", true, 12029,
         "Conexão com o Servidor falhou"},
        {"ca", normal.Url("/"), false, 12045,
         "Certificado raiz não é confiável pelo provedor de confiança"},
        {"host", outroNome.Url("/"), true, 12175,
         "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado "
         "pelo servidor"},
        {"handshake", semHandshake.Url("/"), true, 12002, "TimeOut de Requisição"},
        {"resposta", nuncaResponde.Url("/"), true, 12002, "TimeOut de Requisição"},
    };
    for (const auto& c : casos) {
        // Both Windows carriers must give the same code and text for each failure.
        for (TSSLHttpLib lib : {TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpWinINet}) {
            SCOPED_TRACE(std::string(c.nome) + (lib == TSSLHttpLib::httpWinINet ? " WinINet" : ""));
            TDFeSSL ssl;
            ConfigurarPFX(ssl, lib);
            // Without this CA file the test PKI is unknown to the client, which turns an otherwise
            // good server certificate into 12045.
            if (!c.confiarNaCA) ssl.CAServidor.clear();
            ssl.TimeOut = 1000;
            std::string corpo = "<a/>";
            const auto inicio = std::chrono::steady_clock::now();
            const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, c.url, "", ""); });
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - inicio)
                                .count();
            const std::string codigo = std::to_string(c.codigo);
            // The whole text is compared, line ends included. The status is 0 throughout, since no
            // case gets an HTTP answer.
            EXPECT_EQ(erro, "Erro Interno: " + codigo + "\r\nErro HTTP: 0\r\nURL: " + c.url +
                                "\r\nErro: " + codigo + " - " + c.texto + "\r\n");
            EXPECT_EQ(ssl.InternalErrorCode(), c.codigo);
            EXPECT_EQ(ssl.HttpResultCode(), 0);
            // Leaves room for more than one phase of 1000 ms, but would catch a time-out setting
            // that is ignored.
            EXPECT_LT(ms, 4000);
        }
    }
    // The unknown root and the wrong host name are both found in the handshake, before any request
    // is sent.
    EXPECT_TRUE(normal.Requisicoes().empty());
    EXPECT_TRUE(outroNome.Requisicoes().empty());
}

TEST_F(Transporte, FalhasDoClienteOpenSSLTrazemOTextoDoSocket) {
    TServidorHttp normal([](const TRequisicao&) { return Texto("ok"); });
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpOpenSSL);
    // Dropping the test CA provokes a verification failure whose code, 12045, matches the Windows
    // carriers; only the text after the URL differs.
    ssl.CAServidor.clear();
    std::string corpo = "<a/>";
    const std::string url = normal.Url("/");
    const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, url, "", ""); });
    EXPECT_EQ(erro.rfind("Erro Interno: 12045\r\nErro HTTP: 0\r\nURL: " + url + "\r\n", 0), 0u)
        << erro;
    // One word is enough: the rest of the sentence belongs to the library and may change with its
    // version.
    EXPECT_NE(erro.find("certificate"), std::string::npos) << erro;
}

TEST(DescricaoErroWin, TabelaDetalheOuSoOCodigo) {
    // A code found in the table keeps the table's text even when a detail is passed; 12040 further
    // down uses the caller's detail, and 12004, with neither, shows just the number.
    EXPECT_EQ(DescricaoErroWin(12002, "ignorado"), "Erro: 12002 - TimeOut de Requisição");
    EXPECT_EQ(DescricaoErroWin(12031, ""), "Erro: 12031 - A conexão com o servidor foi redefinida");
    EXPECT_EQ(DescricaoErroWin(12057, ""),
              "Erro: 12057 - Revogação do Certificado não pode ser verificada porque o servidor "
              "de revogação está offline");
    EXPECT_EQ(DescricaoErroWin(12040, "Redirecionamento recusado"),
              "Erro: 12040 - Redirecionamento recusado");
    EXPECT_EQ(DescricaoErroWin(12004, ""), "Erro: 12004");
}

// --- the carrier's own steps and texts

namespace {

// The A1 certificate with a key that is not its own.
std::shared_ptr<TCredencialHttp> ChaveTrocada() {
    FILE* f = std::fopen(Pki("ecnpj.pem").c_str(), "r");
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    EVP_PKEY* outra = EVP_RSA_gen(2048);
    // The credential is built from a certificate and a freshly generated key that do not belong
    // together. Both local references are released right after, so TCredencialHttp has to hold
    // references of its own.
    auto r = std::make_shared<TCredencialHttp>(cert, nullptr, outra, nullptr);
    X509_free(cert);
    EVP_PKEY_free(outra);
    return r;
}

}  // namespace

TEST(NvWinReqResp, FalhasNasEtapasComSeusTextos) {
    // Called by hand because this is a plain TEST without the Transporte fixture.
    LimparProxyAmbiente();
    TOpcoesServidor semCertificado;
    // The request carries no certificate in this case, so the server must not ask for one;
    // otherwise the handshake would fail before the wait for the answer is reached.
    semCertificado.ExigirCertificadoCliente = false;
    TServidorHttp nuncaResponde(
        [](const TRequisicao&) {
            TResposta r;
            r.NuncaResponder = true;
            return r;
        },
        semCertificado);
    TServidorHttp responde([](const TRequisicao&) { return Texto("parcial"); });
    auto ca = std::make_shared<TListaCAs>(Pki("cadeia-ca.pem"));
    // Each row stops Execute at a different stage, and the beginning of the expected text names
    // that stage: opening, sending, receiving, aborting or setting the certificate.
    struct Caso {
        std::string url;
        bool abortar;
        std::string esperado;
    } casos[] = {
        {"ftp://localhost/x", false,
         "Falha abrindo Conexão HTTP. Erro: 12006 - Endereço inválido: ftp://localhost/x"},
        {"https://localhost:" + std::to_string(PortaFechada()) + "/", false,
         "Falha Enviando a Requisição. Erro: 12029 - Conexão com o Servidor falhou"},
        {nuncaResponde.Url("/"), false,
         "Falha ao Receber Resposta. Erro: 12002 - TimeOut de Requisição"},
        {responde.Url("/"), true, "Conexão foi abortada"},
        {responde.Url("/"), false,
         "Falha ajustando certificado na Conexão. Erro: 12186 - Falha ao obter a Chave Privada "
         "do Certificado para comunicação segura"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        TNvWinHTTPReqResp r;
        r.Reset();
        r.SetURL(c.url);
        r.TimeOut = 1000;
        r.CAs = ca;
        // The signal is given by pointer and must live until Execute returns. In the abort row it
        // is already true at the start, so the send is given up although the server would answer.
        std::atomic<bool> sinal{c.abortar};
        r.SinalAbortar = &sinal;
        // The row expecting 12186 is recognised by its text and is the only one given a
        // certificate; its key does not match, so setting it on the connection fails.
        if (c.esperado.find("12186") != std::string::npos) r.Certificado = ChaveTrocada();
        std::string resposta;
        try {
            r.Execute(resposta);
            // Records the failure without leaving the loop, so the check of the closed connection
            // still runs.
            ADD_FAILURE() << "sem exceção";
        } catch (const ENvWinReqResp& e) {
            EXPECT_EQ(std::string(e.what()), c.esperado);
        }
        EXPECT_FALSE(r.GetConectado());  // closed in every case
    }
}

TEST(NvWinReqResp, DivideOEnderecoComoOPortador) {
    TNvWinINetReqResp r;
    // The query stays part of the path, since both go into the request line together.
    r.SetURL("https://servico.exemplo:8443/a/b.svc?x=1&y=2");
    EXPECT_EQ(r.Protocolo(), "https");
    EXPECT_EQ(r.Host(), "servico.exemplo");
    EXPECT_EQ(r.Porta(), "8443");
    EXPECT_EQ(r.Path(), "/a/b.svc?x=1&y=2");
    r.SetURL("http://servico.exemplo");
    // Without an explicit port the scheme decides, 80 for http and 443 for https, and a missing
    // path becomes "/". The same object is reused, so no part of the earlier address may survive
    // SetURL.
    EXPECT_EQ(r.Porta(), "80");
    EXPECT_EQ(r.Path(), "/");
    r.SetURL("https://servico.exemplo/");
    EXPECT_EQ(r.Porta(), "443");
}
