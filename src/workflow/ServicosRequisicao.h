#pragma once
// The request's services on the ERP database and the Reinf component: the preview
// queries, the protocol log, the dispatch to the gatherings and the lot send. The window
// and `reinf gerar` both use it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "transmission/AcompanhamentoLote.h"
#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/Coleta.h"
#include "workflow/ColetaPagamentos.h"
#include "workflow/ColetaR2010.h"
#include "workflow/LotesPendentes.h"
#include "workflow/RegistroEnvios.h"
#include "workflow/Requisicao.h"
#include "workflow/TelaCPRB.h"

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

    // The local list of lots whose results are not in the log yet (beside the settings
    // file); null: lots are followed only while the program runs.
    TLotesPendentes* Pendentes = nullptr;
    // Interval and tries of the consultations of a lot in processing (from the settings).
    TOpcoesConsultaLote OpcoesConsulta;

    // The gathering of each kind (`PreencherEventos`). R-1000, R-2010, R-2060, R-2098,
    // R-2099, R-9000, R-4010, R-4020 and R-4099 are set up here; the other kinds add
    // theirs. A kind without one raises.
    std::map<TTipoEventoReinf, std::function<void()>> Rotinas;
    // R-2010 preview rows and totals (set up here); unset: none.
    std::function<TPreviaR2010(const TEstadoJanela&, const std::string& periodo)> RotinaPreviaR2010;

    TColeta& Coleta() { return FColeta; }
    TColetaR2010& ColetaR2010() { return FColetaR2010; }
    // R-4010 and R-4020; which records each generated event carries.
    TColetaPagamentos& ColetaPagamentos() { return FColetaPagamentos; }

    void LerConfiguracoes() override;
    std::vector<std::pair<std::string, std::string>> Empresa(
        const std::string& codEmpresa) override;
    std::vector<std::pair<std::string, std::string>> Pagamentos4010(
        const std::string& codEmpresa, const std::string& periodo) override;
    std::vector<std::pair<std::string, std::string>> Pagamentos4020(
        const std::string& codEmpresa, const std::string& periodo) override;
    TPreviaR2010 PreviaR2010(const TEstadoJanela& estado, const std::string& periodo) override;
    TTelaCPRB* TelaCPRB() override { return &FTelaCPRB; }
    std::optional<TProtocoloRegistrado> UltimoProtocolo(const std::string& codEmpresa,
                                                        const std::string& registro,
                                                        const std::string& chave) override;
    // One read of the log for every key of the preview.
    std::map<std::string, TProtocoloRegistrado> UltimosProtocolos(
        const std::string& codEmpresa, const std::string& registro,
        const std::vector<std::string>& chaves) override;
    void PreencherEventos(TTipoEventoReinf tipo) override;
    bool TransmitirLote() override;
    void AoEnviarLote(std::function<bool(int, int)> gancho) override;
    bool EnvioInterrompido() override;
    bool LoteRecebido() override;
    std::string XmlRetornoLote() override;
    std::vector<std::string> ExibirRetornoLote() override;
    std::vector<std::string> GravarProtocolo(int linha, const std::string& titulo,
                                             const std::string& chave) override;
    // The same with each event's PR_COD from `chave` (events that carry their own keys,
    // such as those of a data file).
    std::vector<std::string> GravarProtocolo(const TChaveDoEvento& chave);
    void PrepararRetificacao(const std::string& titulo, int linha, const std::string& chave,
                             ITelaRequisicao& tela) override;
    void AcompanharLotes(ITelaRequisicao& tela) override;
    void CarregarEmpresa() override;

    // What the journal keeps for this database and the table did not take is written
    // again (what was kept and why is shown); then the pending lots (sent earlier,
    // results not in the log yet) are consulted once each or, with `aguardar`, until
    // processed, their outcomes shown and recorded. The number of lots still in the
    // journal afterwards.
    int ConsultarPendentes(ITelaRequisicao& tela, bool aguardar);

    // PR_COD of an event sent from the preview row of `chave`.
    std::string ChaveDoEvento(const std::string& titulo, const std::string& chave,
                              TTipoEventoReinf tipo, TReinfEvento& evento) const;

  private:
    // Consults the lots (until processed, or once), shows and records what came back;
    // the lots still pending are returned.
    std::vector<TLotePendente> Acompanhar(std::vector<TLotePendente> lotes, ITelaRequisicao& tela,
                                          bool aguardar);

    TNvReinf& FReinf;
    TBancoDados& FBanco;
    TEstadoJanela& FEstado;
    const TEntradasRequisicao& FEntradas;
    TColeta FColeta;
    TColetaR2010 FColetaR2010;
    TTelaCPRB FTelaCPRB;
    TColetaPagamentos FColetaPagamentos;
    // The 2.x lots of the current send loop, followed at its end.
    std::vector<TLotePendente> FLotesEnviados;
};

}  // namespace nv
