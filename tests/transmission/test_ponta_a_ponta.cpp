// End to end over real HTTPS with client certificates: the component generates and signs
// events, sends them as lots to the local sandbox of the tax authority's services (run
// as its own program), consults the protocol until the lot is processed and reads the
// receipts; the 2.x form with the PFX, the 1.x form with the SoftHSM2 token. Then the
// ways an exchange goes wrong: server down, a server certificate not trusted, a client
// certificate refused, answers cut short or not XML, HTTP 500, a server too slow.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "test_lote_apoio.h"

using namespace nv;
using namespace lote;

namespace {

std::map<std::string, std::string> LerEnv(const std::string& arquivo) {
    std::map<std::string, std::string> r;
    std::istringstream s(Ler(arquivo));
    for (std::string l; std::getline(s, l);) {
        const auto igual = l.find('=');
        if (igual != std::string::npos) r[l.substr(0, igual)] = l.substr(igual + 1);
    }
    return r;
}

class PontaAPonta : public ::testing::Test {
  protected:
    // Component as the program sets it up, with saving on and the service table pointed
    // at `base` (both environments), trusting the test chain for the server.
    void Preparar(TNvReinf& reinf, const std::string& base, TVersaoReinf versao) {
        Configurar(reinf, pasta.Texto(), versao);
        reinf.Configuracoes().Geral().Salvar = true;
        reinf.Configuracoes().WebServices().Salvar = true;
        reinf.Configuracoes().WebServices().SetTimeOut(15000);
        const std::string tabela = pasta.Arquivo("NvReinfServicos.ini");
        std::string t;
        for (const char* secao : {"[Reinf_H]\n", "[Reinf_P]\n"})
            t += std::string(secao) + "EnviarLoteEventos_1.40=" + base +
                 "/WsREINF/RecepcaoLoteReinf.svc\nConsultarLoteEventos_1.40=" + base +
                 "/WsREINFConsultas/ConsultasReinf.svc\nEnviarLoteEventos_2.10=" + base +
                 "/recepcao/lotes\nConsultarLoteEventos_2.10=" + base + "/consulta\n";
        Escrever(tabela, t);
        reinf.Configuracoes().Arquivos().SetIniServicos(tabela);
        reinf.SSL().CAServidor = Pki("cadeia-ca.pem");
        reinf.OnGerarLog = [this](const std::string& l, bool&) { log += l + "\n"; };
    }
    bool Existe(const std::string& nome) const {
        return std::filesystem::exists(pasta.Arquivo(nome));
    }
    // Files of the folder whose names end in `fim`.
    std::vector<std::string> Terminados(const std::string& fim) const {
        std::vector<std::string> r;
        for (const auto& f : pasta.Arquivos())
            if (f.size() >= fim.size() && f.compare(f.size() - fim.size(), fim.size(), fim) == 0)
                r.push_back(f);
        return r;
    }
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "nenhum erro";
        return {};
    }

    PastaTemp pasta;
    std::string log;
};

}  // namespace

// 2.x with the PFX: R-1000 and R-4099 go out in the asynchronous lot, the protocol comes
// back, the consultation is repeated while the lot is in processing, and then brings one
// R-9001 and, for the closing, one R-9015 with their receipts.
TEST_F(PontaAPonta, Lote2xComPfxAteOsRecibos) {
    TSandbox sandbox({"--atraso", "1"});
    TNvReinf reinf;
    Preparar(reinf, sandbox.Base(), TVersaoReinf::v2_01_02);
    R1000(reinf, 1);
    R4099(reinf, 2);
    reinf.ProcessarEventos();

    ASSERT_TRUE(reinf.TransmitirLote()) << log;
    ASSERT_EQ(reinf.WebServices().Lotes().size(), 1u);
    const TResultadoLote& lote = reinf.WebServices().Lotes()[0];
    EXPECT_EQ(lote.RetEnvioLote->Status.cdStatus, 1) << lote.Retorno;
    const std::string protocolo = lote.Protocolo();
    ASSERT_FALSE(protocolo.empty()) << lote.Retorno;
    EXPECT_EQ(reinf.WebServices().EnvioLote().HttpResultCode(), 201);

    // What went out is a lot the official schema accepts.
    const auto enviados = Terminados("-env-lot.xml");
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_TRUE(
        XsdAceita(Ler(pasta.Arquivo(enviados[0])), "envioLoteEventosAssincrono-v1_00_00.xsd"));
    EXPECT_EQ(Terminados("-rec-soap.xml").size(), 1u);

    int consultas = 0;
    TConsultar& c = reinf.WebServices().Consultar();
    for (;;) {
        ASSERT_TRUE(reinf.ConsultarProtocolo(protocolo)) << log;
        ++consultas;
        if (c.RetEnvioLote().Status.cdStatus != 1 || consultas > 40) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_GT(consultas, 1) << "o primeiro pedido ainda encontra o lote em processamento";
    EXPECT_EQ(c.RetEnvioLote().Status.cdStatus, 2) << c.Retorno;
    EXPECT_EQ(c.RetEnvioLote().dadosRecepcaoLote.protocoloEnvio, protocolo);
    ASSERT_EQ(c.RetEnvioLote().eventos.Count(), 2u) << c.Retorno;
    const auto& e1000 = c.RetEnvioLote().eventos.Items(0);
    const auto& e4099 = c.RetEnvioLote().eventos.Items(1);
    EXPECT_EQ(e1000.Id, reinf.WebServices().EnvioLote().Lote().Items(0).IdLote());
    EXPECT_EQ(e1000.evtTotal.ideStatus.cdRetorno, "0");
    EXPECT_FALSE(e1000.evtTotal.infoRecEv.nrRecArqBase.empty()) << e1000.XML;
    const auto& r9015 = c.RetConsulta_R9015().evtRetCons;
    EXPECT_EQ(r9015.ideStatus.cdRetorno, "0") << e4099.XML;
    EXPECT_FALSE(r9015.infoRecEv.nrRecArqBase.empty()) << e4099.XML;
    EXPECT_TRUE(Existe(e1000.Id + "-R9001.xml"));
    EXPECT_TRUE(Existe(e4099.Id + "-R9015.xml"));
    EXPECT_TRUE(Existe(protocolo + "-sit.xml"));
    EXPECT_TRUE(Existe(protocolo + "-ped-sit.xml"));
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
}

// 1.x with the token: the SOAP lot answered at once with one R-5001 per event, then the
// consultation of an event's delivery protocol answered with the R-5011 totals of its
// period.
TEST_F(PontaAPonta, Lote1xComTokenR5001ER5011) {
    const auto env = LerEnv(Pki("token.env"));
    ASSERT_TRUE(env.count("SOFTHSM2_CONF") && env.count("NV_PKCS11_MODULE") &&
                env.count("NV_TOKEN_SERIE"));
    ::setenv("SOFTHSM2_CONF", env.at("SOFTHSM2_CONF").c_str(), 1);

    TSandbox sandbox;
    TNvReinf reinf;
    Preparar(reinf, sandbox.Base(), TVersaoReinf::v2_01_02);
    auto& cfg = reinf.Configuracoes();
    cfg.Certificados().SetArquivoPFX("");
    reinf.SSL().ModuloPKCS11 = env.at("NV_PKCS11_MODULE");
    cfg.Geral().SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    cfg.Certificados().SetNumeroSerie(env.at("NV_TOKEN_SERIE"));
    cfg.Certificados().SetSenha("1234");

    // The events are written in the layout whose schemas are published (2.1.2) and go
    // in the 1.x lot form, which carries any Reinf document.
    R1000(reinf, 1);
    R2010(reinf, 2, "44555666000172", 1000, 110);
    R2010(reinf, 3, "22333444000181", 2500.5, 275.06);
    reinf.ProcessarEventos();
    cfg.Geral().VersaoDF = TVersaoReinf::v1_05_01;

    ASSERT_TRUE(reinf.TransmitirLote()) << log;
    TEnvioLote& envio = reinf.WebServices().EnvioLote();
    EXPECT_TRUE(envio.Conteudo.starts_with(
        "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/v1_05_01\">"));
    TRetEnvioLote& r = envio.RetEnvioLote();
    EXPECT_EQ(r.Status.cdStatus, 0) << envio.Retorno;
    EXPECT_FALSE(r.IdeTransmissor.IdTransmissor.empty());
    ASSERT_EQ(r.eventos.Count(), 3u) << envio.Retorno;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& ev = r.eventos.Items(i);
        SCOPED_TRACE(ev.Id);
        EXPECT_EQ(ev.evtTotal.ideStatus.cdRetorno, "0") << ev.XML;
        EXPECT_FALSE(ev.evtTotal.infoRecEv.nrProtEntr.empty()) << ev.XML;
        EXPECT_FALSE(ev.evtTotal.infoTotal.nrRecArqBase.empty()) << ev.XML;
        EXPECT_TRUE(Existe(ev.Id + "-R5001.xml"));
    }
    EXPECT_TRUE(XsdAceita(Ler(pasta.Arquivo(Terminados("-env-lot.xml").at(0))),
                          "envioLoteEventos-v1_05_01.xsd"));

    // The second event is an R-2010 of 2024-05: its period's totals per provider.
    const std::string protEntr = r.eventos.Items(1).evtTotal.infoRecEv.nrProtEntr;
    ASSERT_TRUE(reinf.ConsultarProtocolo(protEntr)) << log;
    TConsultar& c = reinf.WebServices().Consultar();
    EXPECT_EQ(c.Servico,
              "http://sped.fazenda.gov.br/ConsultasReinf/ConsultaResultadoFechamento2099");
    const auto& t = c.RetConsulta().evtTotalContrib;
    EXPECT_FALSE(t.Id.empty()) << c.Retorno;
    EXPECT_EQ(t.ideEvento.perApur, "2024-05");
    EXPECT_EQ(t.infoRecEv.nrProtEntr, protEntr);
    ASSERT_EQ(t.infoTotalContrib.RTom.Count(), 2u) << c.Retorno;
    double base = 0, retido = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& tom = t.infoTotalContrib.RTom.Items(i);
        base += tom.vlrTotalBaseRet;
        for (std::size_t j = 0; j < tom.infoCRTom.Count(); ++j)
            retido += tom.infoCRTom.Items(j).VlrCRTom;
    }
    EXPECT_NEAR(base, 3500.5, 0.001);
    EXPECT_NEAR(retido, 385.06, 0.001);
    EXPECT_TRUE(Existe(t.ideContri.nrInsc + "-R5011.xml"));
    EXPECT_TRUE(Existe(protEntr + "-sit-soap.xml"));

    // v1_05_00 asks the same by the consolidated-information operation.
    cfg.Geral().VersaoDF = TVersaoReinf::v1_05_00;
    ASSERT_TRUE(reinf.ConsultarProtocolo(protEntr)) << log;
    EXPECT_EQ(c.RetConsulta().evtTotalContrib.infoRecEv.nrProtEntr, protEntr);
}

// ---------------------------------------------------------------------------------
// When the exchange goes wrong the call ends with a clear message, the request (and any
// answer) is saved, the status is back to idle, and nothing crashes.

TEST_F(PontaAPonta, ServidorForaDoAr) {
    TNvReinf reinf;
    Preparar(reinf, "https://localhost:" + std::to_string(PortaFechada()), TVersaoReinf::v2_01_02);
    R1000(reinf, 1);
    reinf.ProcessarEventos();
    const std::string e = Erro([&] { reinf.TransmitirLote(); });
    EXPECT_TRUE(
        e.starts_with("WebService: http://sped.fazenda.gov.br/RecepcaoLoteReinf/"
                      "ReceberLoteEventos\r\n- Inativo ou Inoperante tente novamente.\r\n"
                      "Erro Interno: "))
        << e;
    EXPECT_NE(e.find("URL: https://localhost:"), std::string::npos) << e;
    EXPECT_NE(log.find("ERRO: WebService:"), std::string::npos);
    EXPECT_EQ(Terminados("-env-lot.xml").size(), 1u);
    EXPECT_EQ(Terminados("-env-lot-soap.xml").size(), 1u);
    EXPECT_TRUE(reinf.WebServices().Lotes().empty());
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);

    const std::string c = Erro([&] { reinf.ConsultarProtocolo("2.202405.1"); });
    EXPECT_TRUE(c.starts_with("\r\nErro Interno: ")) << c;
}

TEST_F(PontaAPonta, CertificadoDoServidorSemACConfiavel) {
    TSandbox sandbox;
    TNvReinf reinf;
    Preparar(reinf, sandbox.Base(), TVersaoReinf::v2_01_02);
    reinf.SSL().CAServidor.clear();  // only the system's CAs, which do not know the test chain
    R1000(reinf, 1);
    reinf.ProcessarEventos();
    const std::string e = Erro([&] { reinf.TransmitirLote(); });
    EXPECT_NE(e.find("Inativo ou Inoperante"), std::string::npos) << e;
    EXPECT_NE(e.find("Erro Interno: "), std::string::npos) << e;
    EXPECT_NE(e.find("certific"), std::string::npos) << e;
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
}

// The sandbox refuses an expired client certificate with HTTP 495 and a plain-text
// reason: the 2.x call reads any status and says that no Reinf document came; the 1.x
// call checks the status.
TEST_F(PontaAPonta, CertificadoDoClienteRecusado) {
    TSandbox sandbox;
    for (TVersaoReinf versao : {TVersaoReinf::v2_01_02, TVersaoReinf::v1_05_01}) {
        SCOPED_TRACE(VersaoReinfTexto(versao));
        TNvReinf reinf;
        Preparar(reinf, sandbox.Base(), versao);
        reinf.Configuracoes().Certificados().SetArquivoPFX(Pki("vencido.pfx"));
        reinf.Configuracoes().Certificados().SetSenha("1234");
        // With the validity check on, nothing leaves the program.
        const std::string antes = Erro([&] { reinf.TransmitirLote(); });
        EXPECT_NE(antes.find("Data de Validade do Certificado já expirou: 02/01/2021"),
                  std::string::npos)
            << antes;
        reinf.Configuracoes().Certificados().VerificarValidade = false;
        const std::string e = Erro([&] { reinf.TransmitirLote(); });
        if (versao == TVersaoReinf::v2_01_02)
            EXPECT_NE(e.find("não contém o elemento Reinf (HTTP 495)"), std::string::npos) << e;
        else
            EXPECT_NE(e.find("Erro HTTP: 495"), std::string::npos) << e;
        EXPECT_NE(e.find("Certificado"), std::string::npos) << e;
        EXPECT_FALSE(Terminados("-rec-soap.xml").empty());
    }
}

TEST_F(PontaAPonta, RespostasCortadasComErroOuLentas) {
    struct Caso {
        const char* nome;
        std::vector<std::string> extras;
        TVersaoReinf versao;
        std::string trecho;
        int tempoLimite;
    } casos[] = {
        {"cortada 2.x", {"--falha", "truncado"}, TVersaoReinf::v2_01_02, "Erro Interno: ", 15000},
        {"cortada 1.x", {"--falha", "truncado"}, TVersaoReinf::v1_05_01, "Erro Interno: ", 15000},
        {"HTTP 500 1.x", {"--falha", "500"}, TVersaoReinf::v1_05_01, "Erro HTTP: 500", 15000},
        {"lenta",
         {"--falha", "lento", "--lentidao", "5"},
         TVersaoReinf::v2_01_02,
         "Erro Interno: ",
         700},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const auto& f : pasta.Arquivos()) std::filesystem::remove_all(pasta.Arquivo(f));
        TSandbox sandbox(c.extras);
        TNvReinf reinf;
        Preparar(reinf, sandbox.Base(), c.versao);
        reinf.Configuracoes().WebServices().SetTimeOut(c.tempoLimite);
        R1000(reinf, 1);
        reinf.ProcessarEventos();
        const std::string e = Erro([&] { reinf.TransmitirLote(); });
        EXPECT_TRUE(e.starts_with("WebService: ")) << e;
        EXPECT_NE(e.find(c.trecho), std::string::npos) << e;
        EXPECT_EQ(Terminados("-env-lot-soap.xml").size(), 1u);
        EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
    }

    // HTTP 500 in 2.x carries the service's own answer (cdResposta 99), which is read.
    TSandbox sandbox({"--falha", "500"});
    TNvReinf reinf;
    Preparar(reinf, sandbox.Base(), TVersaoReinf::v2_01_02);
    R1000(reinf, 1);
    reinf.ProcessarEventos();
    ASSERT_TRUE(reinf.TransmitirLote()) << log;
    EXPECT_EQ(reinf.WebServices().EnvioLote().RetEnvioLote().Status.cdStatus, 99);
    EXPECT_TRUE(reinf.WebServices().Lotes().at(0).Protocolo().empty());
}
