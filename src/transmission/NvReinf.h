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
#include "frame/NvDFe.h"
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

  private:
    std::unique_ptr<TEventos> FEventos;
    TSituacaoReinf FSituacao = TSituacaoReinf::srOcioso;
};

}  // namespace nv
