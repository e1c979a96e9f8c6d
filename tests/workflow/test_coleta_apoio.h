#pragma once
// What the tests of the ledger-fed gatherings (R-2010 and R-2060) share: a fixture on a
// fresh demo database of either engine with the real Reinf component (test e-CNPJ,
// official schemas, files saved in a folder of the test), the request over the
// database-backed services, and a screen that records what the request shows and the
// signed documents of every generate step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_banco_apoio.h"
#include "test_requisicao_apoio.h"
#include "transmission/NvReinf.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"

namespace nvcoleta {

struct TTelaColeta : nv::ITelaRequisicao {
    explicit TTelaColeta(nv::TNvReinf& reinf) : FReinf(reinf) {}
    std::vector<std::string> mensagens, xml, dados;
    // (row, file) of every document generated, in order.
    std::vector<std::pair<int, std::string>> gerados;
    void Mensagem(const std::string& t) override { mensagens.push_back(t); }
    void XmlRetorno(const std::string& x) override { xml.push_back(x); }
    void AcrescentarDados(const std::vector<std::string>& l) override {
        dados.insert(dados.end(), l.begin(), l.end());
    }
    void LinhaGerada(int linha) override {
        const auto& g = FReinf.Eventos().Gerados();
        for (int i = 0; i < g.Count(); ++i)
            gerados.emplace_back(linha, g.Items(i).Caminho + ".xml");
    }

  private:
    nv::TNvReinf& FReinf;
};

class TesteColeta : public nvteste::TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = (nvteste::PastaTemp() / ("saida-" + nvteste::Aleatorio())).string() + "/";
        std::filesystem::create_directories(pasta_);

        auto& cfg = reinf_.Configuracoes();
        cfg.Geral().SetSSLLib(nv::TSSLLib::libOpenSSL);
        cfg.Geral().VersaoDF = nv::TVersaoReinf::v2_01_02;
        cfg.Geral().Salvar = true;
        cfg.Certificados().SetArquivoPFX(nvreq::Pki("ecnpj.pfx"));
        cfg.Certificados().SetSenha("1234");
        cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
        cfg.Arquivos().SetPathSalvar(pasta_);
        cfg.Arquivos().SetIniServicos(pasta_ + "sem-tabela.ini");
        cfg.WebServices().Ambiente = nv::TnvTipoAmbiente::taHomologacao;

        estado_.Empresa.CodEmpresa = "001";
        estado_.Empresa.CarregarEmpresa(banco_);
        servicos_ =
            std::make_unique<nv::TServicosRequisicao>(reinf_, banco_, estado_, entradas_, tela_);
        servicos_->OnLerConfiguracoes = [this] {
            reinf_.Configuracoes().Geral().IdContribuinte = estado_.Empresa.Dados.EmitCNPJ;
        };
        req_ = std::make_unique<nv::TRequisicao>(reinf_, *servicos_, tela_, estado_, entradas_);
    }

    bool Postgres() const { return nvteste::GuardaEmPostgreSQL(GetParam()); }

    // The files generated since the screen was last reset, each judged by the XSD of the
    // layout and by xmlsec1; their texts.
    std::vector<std::string> Aceitos(const std::string& xsd, const std::string& raiz) {
        std::vector<std::string> textos;
        for (const auto& [linha, caminho] : tela_.gerados) {
            EXPECT_TRUE(nvreq::ArquivoAceito(caminho, xsd, raiz)) << "linha " << linha;
            textos.push_back(nvreq::Ler(caminho));
        }
        return textos;
    }

    nv::TNvReinf reinf_;
    nv::TEstadoJanela estado_;
    nv::TEntradasRequisicao entradas_;
    TTelaColeta tela_{reinf_};
    std::unique_ptr<nv::TServicosRequisicao> servicos_;
    std::unique_ptr<nv::TRequisicao> req_;
    std::string pasta_;
};

// The two layouts of the 2.x family, as the settings panel's combo indexes them.
struct TLeiaute {
    nv::TVersaoReinf versao;
    const char* sufixo;
};
inline constexpr TLeiaute kLeiautes2x[] = {{nv::TVersaoReinf::v2_01_01, "v2_01_01"},
                                           {nv::TVersaoReinf::v2_01_02, "v2_01_02"}};

}  // namespace nvcoleta
