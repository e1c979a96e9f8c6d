// The generation request on the demo ERP database (SQLite and PostgreSQL) with the real
// Reinf component and the test e-CNPJ: preview rows of the five kinds with the protocol
// columns read from the log, "Gerar XML" writing signed events that the official XSDs and
// xmlsec1 accept without touching the log, the R-1000 clean-up confirmation, and
// "Gerar e Enviar" against the sandbox: the lot's return shown and one log row per send,
// none when the send fails.
#include <gtest/gtest.h>

#include <memory>

#include "test_banco_apoio.h"
#include "test_requisicao_apoio.h"
#include "transmission/NvReinf.h"
#include "workflow/LogProtocolo.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"

using namespace nv;
using namespace nvteste;
using namespace nvreq;

namespace {

using T = TTipoEventoReinf;

struct TTelaGravada : ITelaRequisicao {
    std::vector<std::string> mensagens, confirmacoes, xml, dados;
    bool responder = false;
    void Mensagem(const std::string& t) override { mensagens.push_back(t); }
    bool Confirmar(const std::string& t) override {
        confirmacoes.push_back(t);
        return responder;
    }
    void XmlRetorno(const std::string& x) override { xml.push_back(x); }
    void AcrescentarDados(const std::vector<std::string>& l) override {
        dados.insert(dados.end(), l.begin(), l.end());
    }
};

class RequisicaoBanco : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = (PastaTemp() / ("saida-" + Aleatorio())).string() + "/";
        std::filesystem::create_directories(pasta_);

        ConfigurarComponente(reinf_, pasta_);
        reinf_.OnGerarLog = [this](const std::string& l, bool&) { log_ += l + "\n"; };

        estado_.Empresa.CodEmpresa = "001";
        estado_.Empresa.CarregarEmpresa(banco_);
        servicos_ =
            std::make_unique<TServicosRequisicao>(reinf_, banco_, estado_, entradas_, tela_);
        servicos_->OnLerConfiguracoes = [this] {
            ++leituras_;
            reinf_.Configuracoes().Geral().IdContribuinte = estado_.Empresa.Dados.EmitCNPJ;
        };
        req_ = std::make_unique<TRequisicao>(reinf_, *servicos_, tela_, estado_, entradas_);
    }

    int LinhasDoLog() { return std::stoi(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL")); }

    // Every file saved by the last generate step, judged; their texts.
    std::vector<std::string> ArquivosAceitos(const std::string& xsd, const std::string& raiz) {
        std::vector<std::string> textos;
        TGeradosCollection& g = reinf_.Eventos().Gerados();
        for (int i = 0; i < g.Count(); ++i) {
            const std::string caminho = g.Items(i).Caminho + ".xml";
            EXPECT_TRUE(ArquivoAceito(caminho, xsd, raiz));
            textos.push_back(Ler(caminho));
        }
        return textos;
    }

    void ApontarParaOSandbox(const TSandboxProcesso& s) {
        Escrever(pasta_ + "servicos.ini", TabelaServicos(s.Base()));
        reinf_.Configuracoes().Arquivos().SetIniServicos(pasta_ + "servicos.ini");
        reinf_.Configuracoes().WebServices().SetTimeOut(15000);
        reinf_.SSL().CAServidor = Pki("cadeia-ca.pem");
    }

    TNvReinf reinf_;
    TEstadoJanela estado_;
    TEntradasRequisicao entradas_;
    TTelaGravada tela_;
    std::unique_ptr<TServicosRequisicao> servicos_;
    std::unique_ptr<TRequisicao> req_;
    std::string pasta_, log_;
    int leituras_ = 0;
};

TEST_P(RequisicaoBanco, PreviaComOsProtocolosDoLog) {
    // R-1000 of the demo: the company and its last logged send
    entradas_.Selecionar(T::teR1000);
    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_EQ(leituras_, 1);
    const TGradePrevia& g = req_->Grade();
    EXPECT_EQ(g.Celula(1, 0), "001");
    EXPECT_EQ(g.Celula(1, 1), "METALÚRGICA SERRA AZUL LTDA");
    EXPECT_EQ(g.Celula(1, 2), "1.2.202601.0000000000004812377");
    EXPECT_EQ(g.Celula(1, 3), "15/01/2026 09:12:44");
    EXPECT_EQ(g.Celula(1, 4), "4812-02-1000-2601-4812");
    EXPECT_EQ(g.LinhasPreenchidas(), 1);
    EXPECT_TRUE(req_->EnviarAgoraHabilitado());
    req_->Sair();

    // R-2099 and R-4099 find what a send logged under their own key
    Demo().Sql("INSERT INTO CTBREINF_PROTOCOL VALUES ('001','R-2099','" +
               ChaveProtocolo("R-2099", "11/2026") +
               "','2026-12-01','08:00:00','20261201 08:00:00','P-2099','0','REC-2099');"
               "INSERT INTO CTBREINF_PROTOCOL VALUES ('001','R-4099','" +
               ChaveProtocolo("R-4099", "11/2026") +
               "','2026-12-02','09:30:00','20261202 09:30:00','P-4099','0',NULL)");
    entradas_.Selecionar(T::teR2099);
    entradas_.fecha00 = "11/2026";
    entradas_.inf_a2 = 0;
    entradas_.inf_b2 = 1;
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    EXPECT_EQ(g.Celula(1, 0), "11/2026");
    EXPECT_EQ(g.Celula(1, 1), "01/11/2026 a 30/11/2026");
    EXPECT_EQ(g.Celula(1, 2), "P-2099");
    EXPECT_EQ(g.Celula(1, 3), "01/12/2026 08:00:00");
    EXPECT_EQ(g.Celula(1, 4), "REC-2099");
    req_->Sair();
    entradas_.Selecionar(T::teR4099);
    entradas_.comp_4099 = "11/2026";
    entradas_.acao_4099 = 0;
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    EXPECT_EQ(g.Celula(1, 1), "11/2026  [Fechamento]");
    EXPECT_EQ(g.Celula(1, 2), "P-4099");
    EXPECT_EQ(g.Celula(1, 4), "");
    req_->Sair();

    // the payment records of the period, each row with the beneficiary
    entradas_.Selecionar(T::teR4010);
    entradas_.comp_4010 = "11/2026";
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    const int n4010 = std::stoi(Demo().Sql(
        "SELECT COUNT(*) FROM CTBREINF_4010 WHERE RI_EMP = '001' AND RI_COM = '11/2026'"));
    EXPECT_GT(n4010, 1);
    EXPECT_EQ(g.LinhasPreenchidas(), n4010);
    const std::string primeiro = Demo().Sql(
        "SELECT RI_CPF || ' ' || RI_NOM FROM CTBREINF_4010 WHERE RI_EMP = '001' AND RI_COM = "
        "'11/2026' AND RI_CPF = '31839962275'");
    bool achou = false;
    for (int i = 1; i <= n4010; ++i) {
        EXPECT_EQ(g.Celula(i, 0), "11/2026");
        achou = achou || g.Celula(i, 1) == primeiro;
    }
    EXPECT_TRUE(achou) << primeiro;
    req_->Sair();

    // a company code that carries SQL stays data: no row, nothing sent
    estado_.Empresa.CodEmpresa = "0' OR '1'='1";
    entradas_.Selecionar(T::teR1000);
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    EXPECT_EQ(g.LinhasPreenchidas(), 0);
    EXPECT_FALSE(req_->EnviarAgoraHabilitado());
}

struct TCasoGeracao {
    T tipo;
    std::string xsd, raiz, perApur;
};

TEST_P(RequisicaoBanco, GerarXmlDasCincoEspeciesAssinadasEValidasSemTocarNoLog) {
    entradas_.reabre00 = "10/2026";
    entradas_.fecha00 = "11/2026";
    entradas_.inf_a2 = 1;
    entradas_.inf_b2 = 0;
    entradas_.exc00 = "09/2026";
    entradas_.edRecibo = "  1234-02-2010-2609-1234  ";
    entradas_.cbEvento = "R-2010";
    entradas_.comp_4099 = "11/2026";
    entradas_.acao_4099 = 1;
    const TCasoGeracao casos[] = {
        {T::teR1000, "evtInfoContribuinte-v2_01_02.xsd", "evtInfoContri", ""},
        {T::teR2098, "evtReabreEvPer-v2_01_02.xsd", "evtReabreEvPer", "2026-10"},
        {T::teR2099, "evtFechamento-v2_01_02.xsd", "evtFechaEvPer", "2026-11"},
        {T::teR9000, "evtExclusao-v2_01_02.xsd", "evtExclusao", "2026-09"},
        {T::teR4099, "evt4099FechamentoDirf-v2_01_02.xsd", "evtFech", "2026-11"},
    };
    const int linhasAntes = LinhasDoLog();
    for (const auto& c : casos) {
        SCOPED_TRACE(TipoEventoCodigo(c.tipo));
        entradas_.Selecionar(c.tipo);
        tela_ = TTelaGravada{};
        ASSERT_TRUE(req_->Gerar(kModoGerar));
        ASSERT_TRUE(req_->EnviarAgoraHabilitado());
        EXPECT_EQ(req_->EnviarAgoraCaption(), "Gerar Agora");
        req_->EnviarAgora();
        EXPECT_EQ(tela_.mensagens, std::vector<std::string>{"XML Gerado com Sucesso!"}) << log_;
        const auto textos = ArquivosAceitos(c.xsd, c.raiz);
        ASSERT_EQ(textos.size(), 1u);
        // the contributor is the company of the database, not the certificate's
        EXPECT_EQ(Valor(textos[0], "nrInsc"), "31584062");
        if (!c.perApur.empty()) {
            EXPECT_EQ(Valor(textos[0], "perApur"), c.perApur);
        }
        if (c.tipo == T::teR9000) {
            EXPECT_EQ(Valor(textos[0], "nrRecEvt"), "1234-02-2010-2609-1234");
            EXPECT_EQ(Valor(textos[0], "tpEvento"), "R-2010");
        }
        if (c.tipo == T::teR2099) {
            EXPECT_EQ(Valor(textos[0], "evtServTm"), "N");
            EXPECT_EQ(Valor(textos[0], "evtCPRB"), "S");
        }
        EXPECT_FALSE(req_->PainelAberto());
        EXPECT_TRUE(tela_.xml.empty());
    }
    EXPECT_EQ(LinhasDoLog(), linhasAntes) << "Gerar XML não grava protocolo";
}

TEST_P(RequisicaoBanco, LimpezaDoR1000PedeConfirmacao) {
    entradas_.Selecionar(T::teR1000);
    entradas_.rgTipoAmb = 1;
    entradas_.rdgOperacao = 1;
    entradas_.chk1000Limpar = true;

    // No: the request goes on with nothing to generate
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    req_->EnviarAgora();
    EXPECT_EQ(tela_.confirmacoes, std::vector<std::string>{kConfirmacaoLimpeza});
    EXPECT_EQ(reinf_.Eventos().Gerados().Count(), 0);
    EXPECT_EQ(tela_.mensagens.back(), "XML Gerado com Sucesso!");

    // Yes: the clean-up event
    tela_ = TTelaGravada{};
    tela_.responder = true;
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    req_->EnviarAgora();
    const auto textos = ArquivosAceitos("evtInfoContribuinte-v2_01_02.xsd", "evtInfoContri");
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_EQ(Valor(textos[0], "verProc"), "RemoverContribuinte");
    EXPECT_EQ(Valor(textos[0], "classTrib"), "00");
    EXPECT_NE(textos[0].find("<alteracao>"), std::string::npos);
}

TEST_P(RequisicaoBanco, GerarEEnviarGravaOProtocoloEORecibo) {
    TSandboxProcesso sandbox(pasta_);
    ApontarParaOSandbox(sandbox);
    entradas_.Selecionar(T::teR1000);
    const int linhasAntes = LinhasDoLog();

    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_EQ(req_->EnviarAgoraCaption(), "Enviar Agora");
    req_->EnviarAgora();
    EXPECT_EQ(tela_.mensagens, std::vector<std::string>{"Fim da transmissão"}) << log_;
    ASSERT_EQ(reinf_.WebServices().Lotes().size(), 1u);
    const std::string protocolo = reinf_.WebServices().Lotes()[0].Protocolo();
    ASSERT_FALSE(protocolo.empty()) << reinf_.WebServices().Lotes()[0].Retorno;

    // the reception, then the consultation of the lot, went to the memos
    ASSERT_EQ(tela_.xml.size(), 2u);
    EXPECT_NE(tela_.xml[0].find(protocolo), std::string::npos);
    EXPECT_NE(tela_.xml[1].find("<cdResposta>2</cdResposta>"), std::string::npos) << tela_.xml[1];
    ASSERT_FALSE(tela_.dados.empty());
    EXPECT_EQ(tela_.dados[0].rfind("ideTransmissor: ", 0), 0u);
    std::string recibo;
    for (const std::string& l : tela_.dados)
        if (l.rfind("   Nro Recibo...: ", 0) == 0) recibo = l.substr(18);
    ASSERT_FALSE(recibo.empty());

    // one row, read back by the engine's own client, with the lot's protocol and, once
    // the lot was processed, the event's receipt
    EXPECT_EQ(LinhasDoLog(), linhasAntes + 1);
    EXPECT_EQ(Demo().Sql("SELECT PR_EMP || '|' || PR_REG || '|' || PR_COD || '|' || PR_PROTOCOL "
                         "|| '|' || PR_SIT || '|' || PR_RECIBO FROM CTBREINF_PROTOCOL WHERE "
                         "PR_PROTOCOL = '" + protocolo + "'"),
              "001|R-1000|001|" + protocolo + "|1|" + recibo);
    EXPECT_EQ(req_->LinhasEnviadas(), std::vector<int>{1});

    // and the next preview shows both
    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_EQ(req_->Grade().Celula(1, 2), protocolo);
    EXPECT_EQ(req_->Grade().Celula(1, 4), recibo);
}

// An answer cut short is a send that failed (a 2.x refusal with its own return document is
// an answer, shown and logged like any other).
TEST_P(RequisicaoBanco, EnvioQueFalhaNaoGravaNada) {
    TSandboxProcesso sandbox(pasta_, {"--falha", "truncado"});
    ApontarParaOSandbox(sandbox);
    entradas_.Selecionar(T::teR1000);
    const int linhasAntes = LinhasDoLog();
    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_THROW(req_->EnviarAgora(), std::exception);
    EXPECT_EQ(LinhasDoLog(), linhasAntes);
    EXPECT_TRUE(tela_.mensagens.empty());
    EXPECT_TRUE(req_->PainelAberto()) << "o painel fica para o usuário fechar";
    // the event itself was generated and saved before the send
    EXPECT_EQ(reinf_.Eventos().Gerados().Count(), 1);
}

NV_INSTANCIAR_MOTORES(RequisicaoBanco);

}  // namespace
