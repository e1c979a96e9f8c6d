// Proxies: the configured one (with its credentials, never shown in an error), the
// standard proxy variables when none is configured, the WinHTTP carrier's "localhost"
// bypass and a direct connection when there is no proxy at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "frame/Base64.h"
#include "frame/DFeSSL.h"
#include "frame/DFeSSLHttp.h"
#include "support_pki.h"
#include "support_servidor_http.h"

using namespace nv;
using namespace nv::teste_pki;
using namespace nv::teste_http;

namespace {

const std::string kUsuario = "usuario.proxy";
// The '@' also ends the credentials part of a URL, so a password pasted unescaped into a proxy
// address would be cut in the wrong place.
const std::string kSenhaProxy = "s3nh@-do-proxy";

// The fixed text for "nothing was raised" makes a missing exception show up as a readable mismatch
// in the comparison.
std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nenhuma exceção)";
}

// Sets the client certificate, the trusted CA and the time-out but no proxy, so a test decides
// separately whether the proxy comes from UsarProxy, from the environment or from nowhere. kSenha
// opens the PFX and is unrelated to kSenhaProxy.
void ConfigurarPFX(TDFeSSL& ssl, TSSLHttpLib lib) {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(lib);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(kSenha);
    ssl.CAServidor = Pki("cadeia-ca.pem");
    ssl.TimeOut = 5000;
}

// The password is a parameter so that a test can hand over one the proxy will refuse, while the
// user name stays right.
void UsarProxy(TDFeSSL& ssl, const TProxyHttp& proxy, const std::string& senha) {
    ssl.ProxyHost = "127.0.0.1";
    ssl.ProxyPort = std::to_string(proxy.Porta());
    ssl.ProxyUser = kUsuario;
    ssl.SetProxyPass(senha);
}

struct TPortador {
    TSSLHttpLib lib;
    const char* nome;
};

const TPortador kPortadores[] = {{TSSLHttpLib::httpWinHttp, "WinHttp"},
                                 {TSSLHttpLib::httpWinINet, "WinINet"},
                                 {TSSLHttpLib::httpOpenSSL, "OpenSSL"},
                                 {TSSLHttpLib::httpIndy, "Indy"}};

// Environment variables belong to the whole process. They are cleared before each test so the
// machine's own proxy settings have no effect, and after it because a test here sets them and does
// not remove them.
class Proxy : public ::testing::Test {
  protected:
    void SetUp() override { LimparProxyAmbiente(); }
    void TearDown() override { LimparProxyAmbiente(); }
};

}  // namespace

TEST_F(Proxy, ProxyConfiguradoComCredenciais) {
    TProxyHttp proxy(kUsuario, kSenhaProxy);
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        UsarProxy(ssl, proxy, kSenhaProxy);
        // A name only the proxy can reach: the answer can only have come through it.
        std::string corpo = "<lote/>";
        // For a plain http address the request line sent to the proxy carries the whole URL, query
        // included, and no CONNECT is made; the proxy's answer echoes that line.
        EXPECT_EQ(ssl.Enviar(corpo, "http://servico.invalid/ws?x=1", "", "text/xml"),
                  "pelo proxy: POST http://servico.invalid/ws?x=1");
        const TRequisicao r = proxy.Requisicoes().back();
        EXPECT_EQ(r.Cabecalho("Proxy-Authorization"),
                  "Basic " + CodificarBase64(kUsuario + ":" + kSenhaProxy));
        EXPECT_EQ(r.Cabecalho("Host"), "servico.invalid");  // default port: none
        EXPECT_EQ(r.Corpo, "<lote/>");
    }
}

TEST_F(Proxy, SenhaDoProxyNuncaApareceNoErro) {
    TProxyHttp proxy(kUsuario, kSenhaProxy);
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
    const std::string errada = "senha-errada-secreta";
    // The proxy expects kSenhaProxy, so this password earns a 407, which is reported as the HTTP
    // status with internal error 0.
    UsarProxy(ssl, proxy, errada);
    std::string corpo = "<lote/>";
    const std::string erro =
        MensagemDe([&] { ssl.Enviar(corpo, "http://servico.invalid/ws", "", "text/xml"); });
    EXPECT_EQ(ssl.HttpResultCode(), 407);
    EXPECT_EQ(erro.rfind("Erro Interno: 0\r\nErro HTTP: 407\r\nURL: http://servico.invalid/ws", 0),
              0u)
        << erro;
    EXPECT_EQ(erro.find(errada), std::string::npos);
    // Basic credentials travel in Base64, so an error text quoting the header would reveal the
    // password without containing it literally; both forms are searched for.
    EXPECT_EQ(erro.find(CodificarBase64(kUsuario + ":" + errada)), std::string::npos);
}

TEST_F(Proxy, HttpsPeloTunelDoProxy) {
    TServidorHttp servidor([](const TRequisicao& r) {
        TResposta resp;
        // The answer carries the certificate holder as the server saw it, which proves that the
        // client's TLS handshake ran through the tunnel to the server and did not end at the
        // proxy.
        resp.Corpo = "<ok>" + r.TitularCliente + "</ok>";
        return resp;
    });
    TProxyHttp proxy(kUsuario, kSenhaProxy);
    // WinHTTP is left out because it bypasses the proxy for "localhost", as
    // WinHTTPNaoUsaOProxyParaLocalhost checks.
    for (TSSLHttpLib lib :
         {TSSLHttpLib::httpWinINet, TSSLHttpLib::httpOpenSSL, TSSLHttpLib::httpIndy}) {
        TDFeSSL ssl;
        ConfigurarPFX(ssl, lib);
        UsarProxy(ssl, proxy, kSenhaProxy);
        std::string corpo = "<lote/>";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""),
                  "<ok>EMPRESA DEMONSTRACAO LTDA:11222333000181</ok>");
        EXPECT_EQ(proxy.Linhas().back(),
                  "CONNECT localhost:" + std::to_string(servidor.Porta()) + " HTTP/1.1");
    }
    // One request from each of the three carriers.
    EXPECT_EQ(servidor.Requisicoes().size(), 3u);
}

TEST_F(Proxy, WinHTTPNaoUsaOProxyParaLocalhost) {
    TServidorHttp servidor([](const TRequisicao&) {
        TResposta r;
        r.Corpo = "direto";
        return r;
    });
    TProxyHttp proxy;
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinHttp);
    // The proxy is fully configured and reachable, so its empty log at the end can only come from
    // the bypass.
    UsarProxy(ssl, proxy, kSenhaProxy);
    std::string corpo = "<lote/>";
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""), "direto");
    EXPECT_TRUE(proxy.Linhas().empty());
}

TEST_F(Proxy, VariaveisDeAmbienteQuandoNenhumEstaConfigurado) {
    TServidorHttp servidor([](const TRequisicao&) {
        TResposta r;
        r.Corpo = "servidor";
        return r;
    });
    TProxyHttp proxy;
    const std::string endereco = "http://127.0.0.1:" + std::to_string(proxy.Porta());
    ::setenv("https_proxy", endereco.c_str(), 1);
    ::setenv("http_proxy", endereco.c_str(), 1);
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        // The proxy's log grows through the whole loop, so each carrier is measured from its own
        // starting count. WinHTTP adds one line, the POST to servico.invalid; the others add two,
        // a CONNECT for the https address and then that POST.
        const size_t antes = proxy.Linhas().size();
        std::string corpo = "<lote/>";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""), "servidor");
        EXPECT_EQ(ssl.Enviar(corpo, "http://servico.invalid/x", "", ""),
                  "pelo proxy: POST http://servico.invalid/x");
        auto linhas = proxy.Linhas();
        // WinHTTP never takes "localhost" through a proxy.
        const bool direto = p.lib == TSSLHttpLib::httpWinHttp;
        // Stops the test on a wrong count, since linhas[antes] and back() below index into the
        // log.
        ASSERT_EQ(linhas.size(), antes + (direto ? 1 : 2));
        if (!direto) {
            EXPECT_EQ(linhas[antes],
                      "CONNECT localhost:" + std::to_string(servidor.Porta()) + " HTTP/1.1");
        }
        EXPECT_EQ(linhas.back(), "POST http://servico.invalid/x HTTP/1.1");
    }
    // no_proxy takes the server out again.
    ::setenv("no_proxy", "localhost", 1);
    // http_proxy and https_proxy are still set here, so the unchanged log shows no_proxy winning
    // over them for the https address.
    TDFeSSL ssl;
    ConfigurarPFX(ssl, TSSLHttpLib::httpWinINet);
    const size_t antes = proxy.Linhas().size();
    std::string corpo = "<lote/>";
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""), "servidor");
    EXPECT_EQ(proxy.Linhas().size(), antes);
}

TEST_F(Proxy, SemProxyAlgumConectaDireto) {
    TServidorHttp servidor([](const TRequisicao&) {
        TResposta r;
        r.Corpo = "direto";
        return r;
    });
    // A proxy is running but neither the facade nor the environment names it, so its log has to
    // stay empty.
    TProxyHttp proxy;
    for (const auto& p : kPortadores) {
        SCOPED_TRACE(p.nome);
        TDFeSSL ssl;
        ConfigurarPFX(ssl, p.lib);
        std::string corpo = "<lote/>";
        EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/"), "", ""), "direto");
    }
    EXPECT_TRUE(proxy.Linhas().empty());
    // One direct request for each of the four entries of kPortadores.
    EXPECT_EQ(servidor.Requisicoes().size(), 4u);
}
