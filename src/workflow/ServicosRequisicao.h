#pragma once
// The request's services on the ERP database and the Reinf component: the preview
// queries, the protocol log, the dispatch to the gatherings and the lot send. The window
// and `reinf gerar` both use it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/Coleta.h"
#include "workflow/Requisicao.h"

namespace nv {

class TServicosRequisicao : public IServicosRequisicao {
  public:
    // Everything given is kept by reference and must outlive this object; the clean-up
    // confirmation of R-1000 is asked through `tela`.
    TServicosRequisicao(TNvReinf& reinf, TBancoDados& banco, TEstadoJanela& estado,
                        const TEntradasRequisicao& entradas, ITelaRequisicao& tela);

    // The caller's `LerConfiguracoes` (the window re-reads its settings file; the command
    // line applies its file and options again). Unset: nothing is re-read.
    std::function<void()> OnLerConfiguracoes;
    // A log row that could not be written; the user of the window is not told, the
    // command line warns. Gets the database's reason.
    std::function<void(const std::string& motivo)> OnProtocoloNaoGravado;

    // The gathering of each kind (`PreencherEventos`). R-1000, R-2098, R-2099, R-9000 and
    // R-4099 are set up here; the other kinds add theirs. A kind without one raises.
    std::map<TTipoEventoReinf, std::function<void()>> Rotinas;
    // R-2010 preview rows and totals; unset: none.
    std::function<TPreviaR2010(const TEstadoJanela&, const std::string& periodo)> RotinaPreviaR2010;

    TColeta& Coleta() { return FColeta; }

    void LerConfiguracoes() override;
    std::vector<std::pair<std::string, std::string>> Empresa(
        const std::string& codEmpresa) override;
    std::vector<std::pair<std::string, std::string>> Pagamentos4010(
        const std::string& codEmpresa, const std::string& periodo) override;
    std::vector<std::pair<std::string, std::string>> Pagamentos4020(
        const std::string& codEmpresa, const std::string& periodo) override;
    TPreviaR2010 PreviaR2010(const TEstadoJanela& estado, const std::string& periodo) override;
    std::optional<TProtocoloRegistrado> UltimoProtocolo(const std::string& codEmpresa,
                                                        const std::string& registro,
                                                        const std::string& chave) override;
    void PreencherEventos(TTipoEventoReinf tipo) override;
    bool TransmitirLote() override;
    bool LoteRecebido() override;
    std::string XmlRetornoLote() override;
    std::vector<std::string> ExibirRetornoLote() override;
    void GravarProtocolo(int linha, const std::string& titulo, const std::string& chave) override;
    void CarregarEmpresa() override;

  private:
    // 2.x: the protocol of the last lot of the send that the tax authority took.
    std::string ProtocoloRecebido();

    TNvReinf& FReinf;
    TBancoDados& FBanco;
    TEstadoJanela& FEstado;
    TColeta FColeta;
};

}  // namespace nv
