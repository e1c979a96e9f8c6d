// The send on a worker thread with a deadline (TimeOutPorThread), the abandoned worker
// that frees itself, and requests through one facade taking turns.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "frame/DFeSSL.h"
#include "frame/DFeSSLHttp.h"
#include "support_pki.h"
#include "support_servidor_http.h"

using namespace nv;
using namespace nv::teste_pki;
using namespace nv::teste_http;

namespace {

using Relogio = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the measured
// milliseconds.
long Desde(Relogio::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - t).count());
}

std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Returned when nothing was raised, so the comparison fails with a readable text.
    return "(nenhuma exceção)";
}

TResposta Texto(const std::string& corpo, int status = 200) {
    TResposta r;
    r.Status = status;
    r.Corpo = corpo;
    return r;
}

// An answer that trickles in: no carrier time-out ever fires, it just takes long
// (150 ms a byte of body).
TResposta Lenta(const std::string& corpo = "<resposta-lenta-que-demora-muito-a-chegar/>") {
    TResposta r = Texto(corpo);
    // At 150 ms a byte the default body of 43 bytes takes about 6.5 s, and "<curta/>" with 8 bytes
    // about 1.2 s. The limits in the tests below rest on these two durations, so a change of
    // either text or of the pace moves them.
    r.GotejarMs = 150;
    return r;
}

// Leaves TimeOut and TimeOutPorThread to each test, as they are what the tests vary.
void ConfigurarPFX(TDFeSSL& ssl) {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha(kSenha);
    ssl.CAServidor = Pki("cadeia-ca.pem");
}

class EnvioEmThread : public ::testing::Test {
  protected:
    void SetUp() override { LimparProxyAmbiente(); }
    // No worker may outlive its test.
    void TearDown() override {
        // The count of running sends is static, shared by all facades, so a worker left over from
        // one test would disturb the waits of the next. Ten seconds exceed even the slow answer's
        // full 6.5 s.
        EXPECT_TRUE(EsperarAte([] { return TDFeSSL::EnviosEmAndamento() == 0; }, 10000));
    }
};

}  // namespace

TEST_F(EnvioEmThread, PrazoVenceEmboraOPortadorAindaEspere) {
    TServidorHttp servidor(
        [](const TRequisicao& r) { return r.Alvo == "/curta" ? Lenta("<curta/>") : Lenta(); });
    TDFeSSL ssl;
    ConfigurarPFX(ssl);
    ssl.TimeOut = 1000;
    ssl.TimeOutPorThread = true;
    std::string corpo = "<lote/>";
    const auto inicio = Relogio::now();
    // The deadline counts the whole send: bytes arrive every 150 ms, yet after 1000 ms the caller
    // gets the time-out. The bounds below allow up to 1.5 s for scheduling.
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/"), "", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor");
    const long ms = Desde(inicio);
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 2500);
    EXPECT_EQ(ssl.InternalErrorCode(), ERRO_TIMEOUT);
    // No status is reported, although the server had begun to answer.
    EXPECT_EQ(ssl.HttpResultCode(), 0);

    // The abandoned worker was told to stop: it ends seconds before the answer would.
    const auto abandono = Relogio::now();
    EXPECT_TRUE(EsperarAte([] { return TDFeSSL::EnviosEmAndamento() == 0; }, 8000));
    // Left alone, the worker would read for more than five seconds after the deadline; ending
    // within 2.5 s shows that it reacts to the abort.
    EXPECT_LT(Desde(abandono), 2500);

    // Without the thread a trickling answer is no time-out: bytes keep coming.
    ssl.TimeOutPorThread = false;
    // "/curta" needs about 1.2 s, longer than TimeOut, and still succeeds, because without the
    // worker the limit applies to the wait for data and not to the total.
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/curta"), "", ""), "<curta/>");
}

TEST_F(EnvioEmThread, RespostaErroECodigosVoltamDoWorker) {
    TServidorHttp servidor([](const TRequisicao& r) {
        if (r.Alvo == "/500") return Texto("<falha/>", 500);
        if (r.Alvo == "/400") return Texto("<rejeitado/>", 400);
        return Texto("<ok>" + r.Cabecalho("Authorization") + "</ok>");
    });
    TDFeSSL ssl;
    ConfigurarPFX(ssl);
    ssl.TimeOut = 5000;
    ssl.TimeOutPorThread = true;
    std::string corpo = "<lote/>";

    // The server echoes the Authorization header, so the answer proves that the argument reached
    // the worker's request.
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/ok"), "", "", "Bearer t"), "<ok>Bearer t</ok>");
    EXPECT_EQ(ssl.HttpResultCode(), 200);

    const std::string url = servidor.Url("/500");
    // An error raised on the worker is raised again in the caller with a prefix; the rest of the
    // text, the status and the stored body are the same as for a direct send.
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, url, "", ""); }),
              "Erro na thread de envio: Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + url +
                  "\r\n\r\n<falha/>");
    EXPECT_EQ(ssl.HttpResultCode(), 500);
    EXPECT_EQ(ssl.RespostaHttp(), "<falha/>");

    // The call's own status rule holds on the worker too.
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/400"), "", "application/xml", "", false),
              "<rejeitado/>");
    EXPECT_EQ(ssl.HttpResultCode(), 400);

    // A transport failure on the worker carries its code.
    const std::string erro = MensagemDe([&] { ssl.Enviar(corpo, "https://localhost:1/", "", ""); });
    EXPECT_EQ(erro.rfind("Erro na thread de envio: Erro Interno: 12029", 0), 0u) << erro;
    EXPECT_EQ(ssl.InternalErrorCode(), ERRO_CONEXAO_FALHOU);
}

TEST_F(EnvioEmThread, WorkerAbandonadoSobreviveAoFacade) {
    TServidorHttp servidor([](const TRequisicao&) { return Lenta(); });
    // Run once with a PFX and once with a token, because the abandoned worker then depends on
    // different resources: a key in memory or a session of the PKCS#11 module.
    for (bool token : {false, true}) {
        SCOPED_TRACE(token ? "token" : "PFX");
        auto ssl = std::make_unique<TDFeSSL>();
        if (token) {
            auto env = TokenEnv();
            ssl->SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
            ssl->ModuloPKCS11 = PrepararToken();
            ssl->SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
            ssl->SetNumeroSerie(env["NV_TOKEN_SERIE"]);
            ssl->SetSenha(env["NV_TOKEN_PIN"]);
            ssl->CAServidor = Pki("cadeia-ca.pem");
        } else {
            ConfigurarPFX(*ssl);
        }
        // 500 ms against an answer of about 6.5 s makes sure the worker is still busy when the
        // caller gives up.
        ssl->TimeOut = 500;
        ssl->TimeOutPorThread = true;
        std::string corpo = "<lote/>";
        EXPECT_EQ(MensagemDe([&] { ssl->Enviar(corpo, servidor.Url("/"), "", ""); }),
                  "Timeout - Não foi possível obter a resposta do servidor");
        // The facade (certificate, key, token session) goes while the worker still runs.
        ssl.reset();
        // The count is static, so it can still be asked after the facade is gone.
        EXPECT_TRUE(EsperarAte([] { return TDFeSSL::EnviosEmAndamento() == 0; }, 5000));
    }
    // One request per pass: both workers had reached the server before they were abandoned.
    EXPECT_EQ(servidor.Requisicoes().size(), 2u);
}

TEST_F(EnvioEmThread, PedidoSeguinteEsperaOAbandonadoSoltarOFacade) {
    TServidorHttp servidor(
        [](const TRequisicao& r) { return r.Alvo == "/lento" ? Lenta() : Texto("<rapido/>"); });
    TDFeSSL ssl;
    ConfigurarPFX(ssl);
    ssl.TimeOut = 500;
    ssl.TimeOutPorThread = true;
    std::string corpo = "<lote/>";
    EXPECT_EQ(MensagemDe([&] { ssl.Enviar(corpo, servidor.Url("/lento"), "", ""); }),
              "Timeout - Não foi possível obter a resposta do servidor");
    ssl.TimeOut = 3000;
    EXPECT_EQ(ssl.Enviar(corpo, servidor.Url("/rapido"), "", ""), "<rapido/>");
    // The server never had two requests open at once, so "/rapido" went out only after the
    // abandoned "/lento" had ended.
    EXPECT_EQ(servidor.MaximoSimultaneo(), 1);
}

TEST_F(EnvioEmThread, PedidosPorUmFacadeSaoEmSerie) {
    TServidorHttp servidor([](const TRequisicao&) {
        TResposta r = Texto("<ok/>");
        // The delay keeps each request open long enough for an overlap to be seen by the server,
        // if two callers were let through together.
        r.AtrasoMs = 80;
        return r;
    });
    for (bool porThread : {false, true}) {
        SCOPED_TRACE(porThread);
        TDFeSSL ssl;
        ConfigurarPFX(ssl);
        // Callers queue behind each other: six requests of at least 80 ms take about half a
        // second, far below this limit.
        ssl.TimeOut = 10000;
        ssl.TimeOutPorThread = porThread;
        std::vector<std::thread> chamadores;
        // Atomic because the three calling threads increment it.
        std::atomic<int> respostas{0};
        for (int t = 0; t < 3; ++t)
            chamadores.emplace_back([&] {
                for (int i = 0; i < 2; ++i) {
                    // Enviar takes the body by reference, so each call gets a string of its own
                    // that no other thread touches.
                    std::string corpo = "<lote/>";
                    if (ssl.Enviar(corpo, servidor.Url("/"), "", "") == "<ok/>") ++respostas;
                }
            });
        // All callers must have ended before the count is read and before ssl and the counter,
        // which they use by reference, go out of scope.
        for (auto& c : chamadores) c.join();
        // Three threads with two requests each.
        EXPECT_EQ(respostas.load(), 6);
    }
    // The server outlives both passes, so its maximum covers direct sends and sends through the
    // worker.
    EXPECT_EQ(servidor.MaximoSimultaneo(), 1);
}
