#pragma once
// The calls to the tax authority's Reinf services: sending a lot of events, consulting a
// lot by its protocol, consulting the receipt of an event. Each fills in the generic
// call cycle with the address of the service table, the request of the layout family (a
// SOAP 1.1 envelope for 1.x, a plain XML body or a GET for 2.x), the unwrapping of the
// answer for the return readers, the component status and the files written.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame/DFeWebService.h"
#include "transmission/LoteEventos.h"
#include "transmission/ReinfConsulta.h"
#include "transmission/RetConsulta.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"
#include "transmission/RetEnvioLote.h"
#include "xml/ConversaoReinf.h"

namespace nv {

class TNvReinf;
enum class TSituacaoReinf;

// Content of the first element `nome` of the text (case-insensitive, with or without a
// namespace prefix), up to its own end tag (nested elements of the same name included);
// empty when there is none or it is not closed.
std::string ConteudoElemento(std::string_view texto, std::string_view nome);
// The answer's character references turned back into characters: "&amp;", "&lt;",
// "&gt;", "&quot;", "&#39;", "&#45;", the accented letters by name ("&aacute;" ...
// "&Ccedil;"), and "&apos;", in this order.
std::string DecodificarRetorno(std::string texto);

class TReinfWebService : public TDFeWebService {
  public:
    // Service kinds: the index of the service name in the table.
    static constexpr int kServicoEnvio = 0;
    static constexpr int kServicoConsulta = 1;

    TReinfWebService(TNvReinf& reinf, TSituacaoReinf status);

    bool Realizar() override;
    std::string NomeClasse() const override { return "TReinfWebService"; }

    int TipoServico() const { return FTipoServico; }
    TSituacaoReinf Status() const { return FStatus; }
    TNvReinf& Reinf() const { return FReinf; }
    // "EnviarLoteEventos" for kind 0, "ConsultarLoteEventos" for kind 1.
    std::string NomeServico() const;

    // The call's message text after a failure.
    const std::string& Mensagem() const { return Msg; }

  protected:
    void LevantarErro(const std::string& texto, const std::exception* e = nullptr) override;
    void DefinirURL() override;
    void Encerrar() override;
    void Preparar() override;

    // Address of the call's service for the configured environment and layout.
    std::string URLServico();
    bool Leiaute2x() const;
    TVersaoReinf Versao() const;
    // The envelope around `corpo`: "<soap:Envelope" + declarations + "><soap:Body>" ...
    std::string EnvelopeSoap(const std::string& corpo) const;
    // Contributor identification of the consultations: "1" and the CNPJ root, or "2" and
    // the whole number.
    void Inscricao(std::string& tipo, std::string& numero) const;
    // Saves a per-event return under the save folder when Arquivos.Salvar is on.
    void SalvarRetornoEvento(const std::string& id, const std::string& sufixo,
                             const std::string& xml);
    void Notificar(const std::string& xml, TEventosReinf tipo);
    // Unwrapped and decoded answer; an answer without the expected document is a
    // failure, never an empty success.
    std::string ExtrairRetorno(const std::string& elemento, bool reembrulhar = false);
    [[noreturn]] void SemRetorno(const std::string& elemento);

    TNvReinf& FReinf;
    int FTipoServico = kServicoEnvio;
    TSituacaoReinf FStatus;
};

class TEnvioLote : public TReinfWebService {
  public:
    explicit TEnvioLote(TNvReinf& reinf);
    ~TEnvioLote() override;

    std::string NomeClasse() const override { return "TEnvioLote"; }

    TLoteEventos& Lote() { return FLote; }
    TRetEnvioLote& RetEnvioLote() { return *FRetEnvioLote; }
    std::shared_ptr<TRetEnvioLote> RetEnvioLotePartilhado() const { return FRetEnvioLote; }

    // Which of the gathered events go in this lot: [PrimeiroEvento, PrimeiroEvento +
    // QuantidadeEventos); a negative quantity means to the end. Not reset by Limpar.
    int PrimeiroEvento = 0;
    int QuantidadeEventos = -1;
    // Whether the lot gathers the container's events before writing its document; the
    // later lots of one send write theirs from the list the first one gathered. Not
    // reset by Limpar.
    bool ReunirEventos = true;

    void Limpar() override;

  protected:
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void MontarEnvelope() override;
    bool TratarResposta() override;
    std::string MensagemLog() override;
    std::string MensagemErro(const std::exception& e) override;
    // The time stamp; when the events go in several lots, followed by "-" and the lot's
    // number, so that the lots of one second do not overwrite each other's files.
    std::string PrefixoArquivo() override;

  private:
    TLoteEventos FLote;
    std::shared_ptr<TRetEnvioLote> FRetEnvioLote;
};

class TConsultar : public TReinfWebService {
  public:
    explicit TConsultar(TNvReinf& reinf);
    ~TConsultar() override;

    std::string NomeClasse() const override { return "TConsultar"; }

    std::string Protocolo;

    TRetEnvioLote& RetEnvioLote() { return *FRetEnvioLote; }
    std::shared_ptr<TRetEnvioLote> RetEnvioLotePartilhado() const { return FRetEnvioLote; }
    // Layouts up to 1_05_01 only; raises for the 2.x layouts.
    TRetConsulta_R5011& RetConsulta();
    TRetConsulta_R9011& RetConsulta_R9011() { return *FRetConsulta_R9011; }
    TRetConsulta_R9015& RetConsulta_R9015() { return *FRetConsulta_R9015; }

    void Limpar() override;

  protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void MontarEnvelope() override;
    bool TratarResposta() override;
    std::string MensagemLog() override;
    std::string PrefixoArquivo() override { return Protocolo; }

  private:
    // ConsultaInformacoesConsolidadas up to 1_05_00, else ConsultaResultadoFechamento2099.
    std::string Operacao() const;
    bool InformacoesConsolidadas() const;

    std::shared_ptr<TRetEnvioLote> FRetEnvioLote;
    std::unique_ptr<TRetConsulta_R5011> FRetConsulta;
    std::unique_ptr<TRetConsulta_R9011> FRetConsulta_R9011;
    std::unique_ptr<TRetConsulta_R9015> FRetConsulta_R9015;
};

class TConsultarReciboEvento : public TReinfWebService {
  public:
    explicit TConsultarReciboEvento(TNvReinf& reinf);
    ~TConsultarReciboEvento() override;

    std::string NomeClasse() const override { return "TConsultarReciboEvento"; }

    // The event code of the operation names ("1000" gives ConsultaReciboEvento1000);
    // set it together with TipoEvento.
    std::string CodigoEvento = "1000";
    TTipoEventoReinf TipoEvento = TTipoEventoReinf::teR1000;
    std::string nrInscEstab;
    std::string perApur;
    std::string cnpjPrestador;
    std::string nrInscTomador;
    TDataHora dtApur;
    std::string nrInscBenef;
    std::string cnpjFont;

    TReinfConsulta& Consulta() { return *FConsulta; }
    TRetEnvioLote& RetEnvioLote() { return *FRetEnvioLote; }
    TRetConsulta_R5011& RetConsulta() { return *FRetConsulta; }
    TRetConsulta_R9011& RetConsulta_R9011() { return *FRetConsulta_R9011; }
    TRetConsulta_R9015& RetConsulta_R9015() { return *FRetConsulta_R9015; }

    void Limpar() override;

  protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    void MontarEnvelope() override;
    bool TratarResposta() override;
    std::string MensagemLog() override;
    std::string PrefixoArquivo() override { return perApur + "-R" + CodigoEvento; }

  private:
    std::unique_ptr<TReinfConsulta> FConsulta;
    std::unique_ptr<TRetEnvioLote> FRetEnvioLote;
    std::unique_ptr<TRetConsulta_R5011> FRetConsulta;
    std::unique_ptr<TRetConsulta_R9011> FRetConsulta_R9011;
    std::unique_ptr<TRetConsulta_R9015> FRetConsulta_R9015;
};

// What one lot of a send left behind.
struct TResultadoLote {
    int PrimeiroEvento = 0;     // index of its first event among the gathered ones
    int QuantidadeEventos = 0;  // events it carried
    std::shared_ptr<TRetEnvioLote> RetEnvioLote;  // the tax authority's answer
    std::string Retorno;                          // the unwrapped answer text
    // The lot's protocol (2.x); empty for the 1.x layouts, whose events carry their own.
    std::string Protocolo() const {
        return RetEnvioLote ? RetEnvioLote->dadosRecepcaoLote.protocoloEnvio : std::string();
    }
};

class TWebServices {
  public:
    explicit TWebServices(TNvReinf& reinf);
    ~TWebServices();
    TWebServices(const TWebServices&) = delete;
    TWebServices& operator=(const TWebServices&) = delete;

    TEnvioLote& EnvioLote() { return *FEnvioLote; }
    TConsultar& Consultar() { return *FConsultar; }
    TConsultarReciboEvento& ConsultarReciboEvento() { return *FConsultarReciboEvento; }

    // Sends the container's events as consecutive lots of at most the services' limit
    // (50 events in 2.x, 100 in 1.x), in container order; without events, one empty
    // lot. Each lot's answer is kept in Lotes(), in order; the last one is also the
    // EnvioLote's. A failed lot raises its message; the lots sent before it stay in
    // Lotes(). Result true, also when OnLoteEnviado stopped the send between two lots
    // (Interrompido then tells so).
    bool EnviarLote();
    // After each lot of a send but the last: `enviados` of the `total` events have gone.
    // False stops the send there; the lots already sent stay in Lotes().
    std::function<bool(int enviados, int total)> OnLoteEnviado;
    // Whether the last send was stopped before its last lot.
    bool Interrompido() const { return FInterrompido; }
    // Consults the lot of `protocolo`; a failure raises. Result true.
    bool ConsultarLote(const std::string& protocolo);
    // Runs the receipt consultation with the parameters its caller set (the call is not
    // cleared here, so that they stay); a failure raises. Result true.
    bool ConsultarRecibo();

    const std::vector<TResultadoLote>& Lotes() const { return FLotes; }

  private:
    // Raises the call's message when Realizar ended without success (false when the
    // log handler took the error).
    bool Executar(TReinfWebService& chamada);

    TNvReinf& FReinf;
    std::unique_ptr<TEnvioLote> FEnvioLote;
    std::unique_ptr<TConsultar> FConsultar;
    std::unique_ptr<TConsultarReciboEvento> FConsultarReciboEvento;
    std::vector<TResultadoLote> FLotes;
    bool FInterrompido = false;
};

}  // namespace nv
