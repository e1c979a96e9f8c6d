// The ERP database failing under the request, on the real PostgreSQL server reached
// through a local relay that the test cuts: the connection lost during the preview, the
// generation and the send, a table or a column the ERP lacks, a value of a type the
// table does not take. Each ends in a message naming the table, writes nothing partial,
// keeps every protocol and receipt the send got (in the table or in the local journal),
// and the next request reconnects and works.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "test_banco_apoio.h"
#include "test_proxy_apoio.h"
#include "test_requisicao_apoio.h"
#include "transmission/NvReinf.h"
#include "workflow/LogProtocolo.h"
#include "workflow/LotesPendentes.h"
#include "workflow/RegistroEnvios.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"

using namespace nv;
using namespace nvteste;
using namespace nvreq;

namespace {

using T = TTipoEventoReinf;

struct TTela : ITelaRequisicao {
    std::vector<std::string> mensagens, avisos, dados;
    std::function<void()> aoAbrirPrevia, aoGerarLinha;
    void Mensagem(const std::string& t) override { mensagens.push_back(t); }
    void Aviso(const std::string& t) override { avisos.push_back(t); }
    void AcrescentarDados(const std::vector<std::string>& l) override {
        dados.insert(dados.end(), l.begin(), l.end());
    }
    void PaineisHabilitados(bool h) override {
        if (!h && aoAbrirPrevia) std::exchange(aoAbrirPrevia, nullptr)();
    }
    void LinhaCorrente(int) override {
        if (aoGerarLinha) std::exchange(aoGerarLinha, nullptr)();
    }
};

bool Contem(const std::vector<std::string>& textos, const std::string& parte) {
    for (const std::string& t : textos)
        if (t.find(parte) != std::string::npos) return true;
    return false;
}

std::string Juntar(const std::vector<std::string>& textos) {
    std::string r;
    for (const std::string& t : textos) r += t + "\n";
    return r;
}

// The demo database on the private server, reached through the relay; the request, its
// services and the journal beside a settings file of the test's own folder.
class FalhasBanco : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PgDisponivel()) {
            if (PgObrigatorio()) FAIL() << "NV_REQUIRE_PG=1, mas o PostgreSQL não está disponível";
            GTEST_SKIP() << "PostgreSQL não disponível (NV_PG_AVAILABLE não definido)";
        }
        demo_ = std::make_unique<TBancoDemo>(Motor::PostgreSQL);
        proxy_ = std::make_unique<TProxyTcp>(std::stoi(Ambiente("PGPORT")));
        pasta_ = (PastaTemp() / ("falhas-" + Aleatorio())).string() + "/";
        std::filesystem::create_directories(pasta_);
        diario_ = std::make_unique<TLotesPendentes>(ArquivoLotesPendentes(pasta_ + "efd-reinf.ini"));

        std::vector<std::string> linha = demo_->Linha();
        linha[2] = "127.0.0.1";
        linha[3] = std::to_string(proxy_->Porta());
        ASSERT_TRUE(banco_.Conectar(TArgumentosERP::Ler(linha))) << banco_.UltimoErro();

        ConfigurarComponente(reinf_, pasta_);
        estado_.Empresa.CodEmpresa = "001";
        estado_.Empresa.CarregarEmpresa(banco_);
        servicos_ = std::make_unique<TServicosRequisicao>(reinf_, banco_, estado_, entradas_, tela_);
        servicos_->Pendentes = diario_.get();
        servicos_->OnLerConfiguracoes = [this] {
            reinf_.Configuracoes().Geral().IdContribuinte = estado_.Empresa.Dados.EmitCNPJ;
        };
        req_ = std::make_unique<TRequisicao>(reinf_, *servicos_, tela_, estado_, entradas_);
    }

    void ApontarParaOSandbox(const TSandboxProcesso& s) {
        Escrever(pasta_ + "servicos.ini", TabelaServicos(s.Base()));
        reinf_.Configuracoes().Arquivos().SetIniServicos(pasta_ + "servicos.ini");
        reinf_.Configuracoes().WebServices().SetTimeOut(15000);
        reinf_.SSL().CAServidor = Pki("cadeia-ca.pem");
    }

    int LinhasDoLog() { return std::stoi(demo_->Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL")); }
    std::string LinhaDoProtocolo(const std::string& p) {
        return demo_->Sql("SELECT PR_REG || '|' || PR_COD || '|' || PR_SIT || '|' || "
                          "COALESCE(PR_RECIBO, '') FROM CTBREINF_PROTOCOL WHERE PR_PROTOCOL = '" +
                          p + "'");
    }

    // A request that fails shows its error in the window's error box: here the text.
    std::string Erro(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    std::unique_ptr<TBancoDemo> demo_;
    std::unique_ptr<TProxyTcp> proxy_;
    std::unique_ptr<TLotesPendentes> diario_;
    std::string pasta_;
    TBancoDados banco_;
    TNvReinf reinf_;
    TEstadoJanela estado_;
    TEntradasRequisicao entradas_;
    TTela tela_;
    std::unique_ptr<TServicosRequisicao> servicos_;
    std::unique_ptr<TRequisicao> req_;
};

// The connection cut during the preview and during the generation: the message names the
// table being read, nothing is written, and the same request then works on a new
// connection.
TEST_F(FalhasBanco, ConexaoCortadaNaPreviaENaGeracao) {
    const int antes = LinhasDoLog();
    entradas_.Selecionar(T::teR4010);
    entradas_.comp_4010 = "11/2026";

    // Preview: cut as the preview opens, before its first query. Cut for a moment, the
    // reads go on over a new connection; cut for good, the message names the table.
    tela_.aoAbrirPrevia = [this] { proxy_->Cortar(); };
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    const int linhas = req_->Grade().LinhasPreenchidas();
    EXPECT_GT(linhas, 1);
    req_->Sair();
    tela_.aoAbrirPrevia = [this] {
        proxy_->Recusar(true);
        proxy_->Cortar();
    };
    std::string erro = Erro([&] { req_->Gerar(kModoGerar); });
    EXPECT_NE(erro.find("tabela CTBREINF_4010"), std::string::npos) << erro;
    EXPECT_FALSE(req_->PainelAberto());
    proxy_->Recusar(false);
    ASSERT_TRUE(req_->Gerar(kModoGerar)) << "a conexão é aberta de novo pelo próximo pedido";
    EXPECT_EQ(req_->Grade().LinhasPreenchidas(), linhas);

    // Generation: cut when the row's gathering starts.
    tela_.aoGerarLinha = [this] {
        proxy_->Recusar(true);
        proxy_->Cortar();
    };
    erro = Erro([&] { req_->EnviarAgora(); });
    EXPECT_NE(erro.find("tabela CTBREINF_4010"), std::string::npos) << erro;
    EXPECT_EQ(reinf_.Eventos().Gerados().Count(), 0) << "nada gerado pela metade";
    proxy_->Recusar(false);
    req_->EnviarAgora();
    EXPECT_GT(reinf_.Eventos().Gerados().Count(), 1);
    EXPECT_EQ(LinhasDoLog(), antes) << "Gerar XML não escreve no log";
}

// The connection cut between the send and its log row. Still cut when the result comes:
// the protocol and the receipt wait in the journal, the user told where and why, and
// the table gets them, whole, on the next consultation of the pending lots. Cut only for
// a moment: the row is written on a new connection in the same request.
TEST_F(FalhasBanco, ConexaoCortadaNoEnvioNaoPerdeProtocoloNemRecibo) {
    TSandboxProcesso sandbox(pasta_);
    ApontarParaOSandbox(sandbox);
    entradas_.Selecionar(T::teR1000);
    const int antes = LinhasDoLog();

    struct TCaso {
        const char* nome;
        bool recusarDepois;  // new connections refused until the request ends
    };
    for (const TCaso& caso : {TCaso{"cortada até o fim", true}, TCaso{"cortada por um instante", false}}) {
        SCOPED_TRACE(caso.nome);
        tela_ = TTela{};
        ASSERT_TRUE(req_->Gerar(kModoEnviar));
        reinf_.OnTransmissaoEventos = [&](const std::string&, TEventosReinf tipo) {
            if (tipo != TEventosReinf::erRetornoLote) return;
            proxy_->Recusar(caso.recusarDepois);
            proxy_->Cortar();
        };
        // Still cut at the end, the company's data cannot be reloaded: that error is the
        // one the window shows.
        const std::string erro = Erro([&] { req_->EnviarAgora(); });
        EXPECT_EQ(erro.empty(), !caso.recusarDepois) << erro;
        reinf_.OnTransmissaoEventos = nullptr;
        proxy_->Recusar(false);
        ASSERT_EQ(reinf_.WebServices().Lotes().size(), 1u);
        const std::string protocolo = reinf_.WebServices().Lotes()[0].Protocolo();
        ASSERT_FALSE(protocolo.empty());

        if (!caso.recusarDepois) {
            EXPECT_TRUE(tela_.avisos.empty()) << Juntar(tela_.avisos);
            EXPECT_EQ(LinhaDoProtocolo(protocolo).substr(0, 11), "R-1000|001|");
            EXPECT_TRUE(diario_->Ler().empty());
            continue;
        }
        // Told, with the table, the reason and where it is kept.
        ASSERT_FALSE(tela_.avisos.empty());
        EXPECT_TRUE(Contem(tela_.avisos, protocolo)) << Juntar(tela_.avisos);
        EXPECT_TRUE(Contem(tela_.avisos, "CTBREINF_PROTOCOL")) << Juntar(tela_.avisos);
        EXPECT_TRUE(Contem(tela_.avisos, diario_->Arquivo())) << Juntar(tela_.avisos);
        EXPECT_EQ(LinhaDoProtocolo(protocolo), "");
        // The journal holds the lot and the receipt the consultation brought.
        const std::vector<TLotePendente> guardados = diario_->Ler();
        ASSERT_EQ(guardados.size(), 1u);
        EXPECT_EQ(guardados[0].Protocolo, protocolo);
        EXPECT_TRUE(guardados[0].RegistroPendente);
        EXPECT_FALSE(guardados[0].Motivo.empty());
        ASSERT_EQ(guardados[0].Eventos.size(), 1u);
        EXPECT_EQ(guardados[0].Eventos[0].Situacao, kSituacaoAceito);
        const std::string recibo = guardados[0].Eventos[0].Recibo;
        ASSERT_FALSE(recibo.empty());

        // The next consultation of the pending lots writes it and empties the journal.
        TTela tela;
        EXPECT_EQ(servicos_->ConsultarPendentes(tela, false), 0) << Juntar(tela.avisos);
        EXPECT_TRUE(tela.avisos.empty()) << Juntar(tela.avisos);
        EXPECT_TRUE(Contem(tela.dados, "Gravados agora em CTBREINF_PROTOCOL: 1 de 1")) << Juntar(tela.dados);
        EXPECT_EQ(LinhaDoProtocolo(protocolo), "R-1000|001|1|" + recibo);
        EXPECT_TRUE(diario_->Ler().empty());
    }
    EXPECT_EQ(LinhasDoLog(), antes + 2);
}

// What the ERP's tables may lack or hold: a column or a table missing, a column of
// another type. The preview names the table; a send keeps its protocol in the journal
// until the table is put right.
TEST_F(FalhasBanco, TabelaOuColunaQueFaltaEValorDeOutroTipo) {
    struct TCaso {
        const char* nome;
        T evento;
        const char* estragar;
        const char* consertar;
        const char* tabela;  // named in the message
        bool naPrevia;       // the preview fails (else the send's log row)
    };
    const TCaso casos[] = {
        {"tabela de pagamentos que falta", T::teR4010,
         "ALTER TABLE CTBREINF_4010 RENAME TO CTBREINF_4010_X",
         "ALTER TABLE CTBREINF_4010_X RENAME TO CTBREINF_4010", "CTBREINF_4010", true},
        {"coluna do log que falta", T::teR1000,
         "ALTER TABLE CTBREINF_PROTOCOL RENAME COLUMN PR_RECIBO TO PR_RECIBO_X",
         "ALTER TABLE CTBREINF_PROTOCOL RENAME COLUMN PR_RECIBO_X TO PR_RECIBO",
         "CTBREINF_PROTOCOL", true},
        {"coluna do log de outro tipo", T::teR1000,
         "ALTER TABLE CTBREINF_PROTOCOL ALTER COLUMN PR_SEQ TYPE BIGINT USING "
         "regexp_replace(COALESCE(PR_SEQ, '0'), '[^0-9]', '', 'g')::BIGINT",
         "ALTER TABLE CTBREINF_PROTOCOL ALTER COLUMN PR_SEQ TYPE VARCHAR(17)",
         "CTBREINF_PROTOCOL", false},
    };
    TSandboxProcesso sandbox(pasta_);
    ApontarParaOSandbox(sandbox);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        tela_ = TTela{};
        entradas_.Selecionar(c.evento);
        if (c.evento == T::teR4010) entradas_.comp_4010 = "11/2026";
        const int antes = LinhasDoLog();
        demo_->Sql(c.estragar);

        if (c.naPrevia) {
            const std::string erro = Erro([&] { req_->Gerar(kModoEnviar); });
            EXPECT_NE(erro.find(std::string("tabela ") + c.tabela), std::string::npos) << erro;
            EXPECT_FALSE(req_->PainelAberto());
        } else {
            ASSERT_TRUE(req_->Gerar(kModoEnviar));
            req_->EnviarAgora();
            const std::string avisos = Juntar(tela_.avisos);
            EXPECT_NE(avisos.find(std::string("tabela ") + c.tabela), std::string::npos) << avisos;
            EXPECT_NE(avisos.find("bigint"), std::string::npos) << avisos;
            ASSERT_EQ(diario_->Ler().size(), 1u);
            EXPECT_TRUE(diario_->Ler()[0].RegistroPendente);
        }
        EXPECT_EQ(LinhasDoLog(), antes) << "nada escrito pela metade";

        demo_->Sql(c.consertar);
        TTela tela;
        EXPECT_EQ(servicos_->ConsultarPendentes(tela, false), 0) << Juntar(tela.avisos);
        EXPECT_TRUE(diario_->Ler().empty());
        EXPECT_EQ(LinhasDoLog(), antes + (c.naPrevia ? 0 : 1));
        // Usable again: the same request goes through.
        EXPECT_TRUE(req_->Gerar(kModoGerar)) << Juntar(tela_.mensagens);
        req_->Sair();
    }
}

}  // namespace
