#pragma once
// The Reinf component: the one object through which the program reaches everything
// Reinf. It owns the Reinf configuration, the certificate facade (through TNvDFe) and
// the event container, keeps the transmission status and carries the notifications.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "events/ReinfEventos.h"
#include "frame/ConfiguracoesReinf.h"
#include "frame/DFeWebService.h"
#include "frame/NvDFe.h"
#include "transmission/ReinfWebServices.h"
#include "transmission/ServicosReinf.h"
#include "xml/ConversaoReinf.h"

namespace nv {

// Namespace base of the tax authority's Reinf web services, as their service
// descriptions declare it.
inline constexpr std::string_view BaseNamespaceServicos = "http://sped.fazenda.gov.br/";

// What the component is doing; the web-service calls set it while they run.
enum class TSituacaoReinf { srOcioso, srEnviandoLote, srConsultando };

class TNvReinf;

// The status changed; the component is the sender.
using TNotifyEventReinf = std::function<void(TNvReinf& sender)>;
// A text exchanged with the web services, and which one it is.
using TNotifyEventosReinf = std::function<void(const std::string& xml, TEventosReinf tipo)>;

class TNvReinf : public TNvDFe {
  public:
    // Configuration, facade (with the configured settings, the services namespace and
    // SHA-256 digests), then the event container.
    TNvReinf();
    ~TNvReinf() override;

    TConfiguracoesReinf& Configuracoes() {
        return static_cast<TConfiguracoesReinf&>(TNvDFe::Configuracoes());
    }
    TEventos& Eventos() { return *FEventos; }

    TSituacaoReinf Situacao() const { return FSituacao; }
    // A different value is stored and fires OnStatusChange; the same value fires nothing.
    void SetSituacao(TSituacaoReinf situacao);

    TNotifyEventReinf OnStatusChange;
    TNotifyEventosReinf OnTransmissaoEventos;

    // The facade's before-signing hook; the component keeps no copy of its own.
    const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() { return SSL().AntesDeAssinar; }
    void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar hook) { SSL().AntesDeAssinar = std::move(hook); }

    std::string GetNomeModeloDFe() const override { return TConfiguracoesReinf::NomeModelo(); }
    std::string GetNameSpaceURI() const override {
        return std::string(BaseNamespaceServicos) + "RecepcaoLoteReinf";
    }

    // Generates, signs and validates every event of the container, then saves them when
    // Geral.Salvar is on. An error is offered to OnGerarLog as "ERRO: " + message first
    // and raised unless the handler marks it handled (nothing is saved then).
    void ProcessarEventos();

    // Sends the generated events as lots (the services take at most 50 events per lot
    // in 2.x, 100 in 1.x: a larger batch goes as consecutive lots in container order)
    // and reads each answer; WebServices().Lotes() holds one result per lot. Failures
    // raise (after "ERRO: " + message went to OnGerarLog).
    bool TransmitirLote();
    // Consults the lot of `protocolo`; the answer is read into the Consultar call's
    // return objects. Failures raise.
    bool ConsultarProtocolo(const std::string& protocolo);
    // Consults the receipts of the events of one key, as WebServices().
    // ConsultarReciboEvento() was filled (kind, code, period, establishment, party).
    // Failures raise.
    bool ConsultarReciboEvento();
    TWebServices& WebServices() { return *FWebServices; }

    // Address of a service for the configured environment and the layout number
    // `versao`, from the service table (loaded at the first lookup: the IniServicos file
    // when it exists and is not empty, else the built-in table; its lines go to
    // WebServices.Params).
    std::string LerURL(const std::string& servico, double versao);
    // Forgets the loaded table, so that the next lookup loads it again.
    void RecarregarServicos() { FServicos.Limpar(); }
    // Uses the service table of `arquivo` from the next lookup on; empty: the default
    // (the file beside the program, else the built-in table). A named file must exist
    // and hold addresses: falling back to the built-in table would send to the real
    // services instead of the ones the user chose. Raises ENvException.
    void DefinirTabelaServicos(const std::string& arquivo);

    // Shows a text to the user: log texts marked "show" when WebServices.Visualizar is
    // on (the window's message box). Unset: nothing is shown.
    TDFeExibirMensagem OnExibirMensagem;

  private:
    std::unique_ptr<TEventos> FEventos;
    TServicosReinf FServicos;
    std::unique_ptr<TWebServices> FWebServices;
    TSituacaoReinf FSituacao = TSituacaoReinf::srOcioso;
};

}  // namespace nv
