// Faults on demand and the refusal of client certificates, as a client sees them
// through curl.
#include <chrono>
#include <future>

#include "support_sandbox.h"

using namespace teste;
using nv::sandbox::TConfiguracao;
using nv::sandbox::TFalha;

namespace {

// Starts a sandbox for each test, with the fault put into its configuration by Falha, and sends it
// lots and queries through curl. A fault shows either as an HTTP status (500, 495) or as a curl
// exit code (28 for a timeout, 18 for a cut body), so the tests look at status or rc accordingly.
// The last two tests run without a fault and cover TLS trust on both sides: the server refusing a
// client, and the client refusing the server.
const char* const kAcaoRecepcao = "http://sped.fazenda.gov.br/RecepcaoLoteReinf/ReceberLoteEventos";

// Both values are captured by copy, since the function returned outlives this call.
std::function<void(TConfiguracao&)> Falha(TFalha f, int lentidao = 30) {
    return [f, lentidao](TConfiguracao& c) {
        c.Falha = f;
        c.Lentidao = lentidao;
    };
}

}  // namespace

TEST(Falhas, Modo500DevolveCdResposta99OuFalhaSoap) {
    TSandbox s(Falha(TFalha::Erro500));
    TRespostaHttp r = s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(1))}));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(Campo(r.corpo, "cdResposta"), "99");
    EXPECT_TRUE(XsdAceita(r.corpo, "retornoLoteEventosAssincrono-v1_00_00.xsd"));
    r = s.ConsultarLote2("2.202601.0000000000000000001");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(Campo(r.corpo, "cdResposta"), "99");

    r = s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(Lote1({})));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(Campo(r.corpo, "faultcode"), "s:Server") << r.corpo;
}

TEST(Falhas, ModoLentoPassaDoTempoDoClienteEDepoisResponde) {
    TSandbox s(Falha(TFalha::Lento, 1));
    const std::string lote = Lote2({EventoAssinado("evtInfoContri", IdEvento(1))});
    // Half a second is less than the 1 s delay, so curl gives up before the answer comes.
    TRespostaHttp r =
        s.Pedir("POST", "/recepcao/lotes", lote, "application/xml", {"--max-time 0.5"});
    EXPECT_EQ(r.rc, 28) << "curl must time out: " << r.erro;

    const auto inicio = std::chrono::steady_clock::now();
    r = s.ConsultarLote2("2.202601.0000000000000000999");
    // The limit is 50 ms short of the delay, as a margin for timing.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(950));
    EXPECT_EQ(r.status, 404) << r.erro;
}

TEST(Falhas, PararNaoEsperaORestoDaLentidao) {
    TSandbox s(Falha(TFalha::Lento, 120));
    auto pedido = std::async(std::launch::async,
                             [&s] { return s.ConsultarLote2("2.202601.0000000000000000001"); });
    // Gives the request time to reach the server and be held there; stopping earlier would not
    // test the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto inicio = std::chrono::steady_clock::now();
    s.Parar();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15));
    // Joins the thread, which uses s by reference, while s still exists; how the request ended is
    // not judged.
    pedido.get();
}

TEST(Falhas, ModoTruncadoCortaORetorno) {
    TSandbox s(Falha(TFalha::Truncado));
    TRespostaHttp r = s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(1))}));
    // 18 means that fewer bytes came than the response announced; the checks below also want a
    // body that did begin.
    EXPECT_EQ(r.rc, 18) << "curl must see a partial body: " << r.erro;
    EXPECT_FALSE(r.corpo.empty());
    EXPECT_EQ(r.corpo.find("</Reinf>"), std::string::npos) << r.corpo;
    EXPECT_FALSE(XsdAceita(r.corpo, "retornoLoteEventosAssincrono-v1_00_00.xsd"));

    r = s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao,
               EnvelopeRecepcao1(Lote1({EventoAssinado("evtInfoContri", IdEvento(2))})));
    EXPECT_EQ(r.rc, 18) << r.erro;
    EXPECT_EQ(r.corpo.find("</Envelope>"), std::string::npos);
}

TEST(Falhas, Modo495RecusaComoCertificadoNaoAceito) {
    TSandbox s(Falha(TFalha::Recusa495));
    EXPECT_EQ(s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(1))})).status, 495);
    EXPECT_EQ(s.ConsultarLote2("2.202601.0000000000000000001").status, 495);
    EXPECT_EQ(s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(Lote1({})))
                  .status,
              495);
}

TEST(Falhas, CertificadoDoClienteAusenteOuNaoConfiavelERecusado) {
    TSandbox s;
    const std::string lote = Lote2({EventoAssinado("evtInfoContri", IdEvento(1))});
    // 495 and 496 are nginx's codes for a client certificate that fails verification and for one
    // that was not sent.
    struct {
        const char* nome;
        TCliente cliente;
        int status;
    } casos[] = {
        {"sem certificado", TCliente::SemCertificado, 496},
        {"de outra AC", TCliente::OutraAc, 495},
        {"vencido", TCliente::Vencido, 495},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRespostaHttp r =
            s.Pedir("POST", "/recepcao/lotes", lote, "application/xml", {}, c.cliente);
        // The handshake still completes: the refusal is an ordinary HTTP answer, not a TLS error.
        EXPECT_EQ(r.rc, 0) << r.erro;
        EXPECT_EQ(r.status, c.status) << r.corpo;
        EXPECT_NE(r.corpo.find("Certificado digital do cliente"), std::string::npos) << r.corpo;
        r = s.Pedir("POST", "/WsREINF/RecepcaoLoteReinf.svc", EnvelopeRecepcao1(Lote1({})),
                    "text/xml", {std::string("-H 'SOAPAction: ") + kAcaoRecepcao + "'"}, c.cliente);
        EXPECT_EQ(r.status, c.status) << r.corpo;
    }
    // Nothing of the refused requests was recorded: the first lot accepted gets number 1.
    TRespostaHttp ok = s.EnviarLote2(lote);
    ASSERT_EQ(ok.status, 201);
    const std::string protocolo = Campo(ok.corpo, "protocoloEnvio");
    // What follows the last dot is the sequence, here 1 even after six refused requests.
    EXPECT_EQ(protocolo.substr(protocolo.rfind('.') + 1), "0000000000000000001");
}

TEST(Falhas, ClienteQueNaoConfiaNoServidorNaoConecta) {
    TSandbox s;
    // With this --cacert curl does not find the server's issuer and stops during the handshake,
    // before any HTTP.
    TRespostaHttp r =
        s.Pedir("GET", "/consulta/lotes/2.202601.1", "", "", {"--cacert '" + OutraAc().Ca + "'"});
    EXPECT_EQ(r.rc, 60) << r.erro;  // peer certificate cannot be authenticated
}
