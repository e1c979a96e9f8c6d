#pragma once
// The generic web-service call: the fixed cycle every call of the tax authority's
// services runs (prepare, build the request, save it, transmit, read the answer, save
// it, log), with the certificate-validity check and the transmission hooks of the
// component. Each concrete call fills in its address, action, data and answer reading.
#include <exception>
#include <functional>
#include <string>

#include "frame/NvDFe.h"

namespace nv {

// Shows a text to the user (the window's message box); the frame itself shows nothing.
using TDFeExibirMensagem = std::function<void(const std::string& texto)>;

class TDFeWebService {
  public:
    explicit TDFeWebService(TNvDFe& componente);
    virtual ~TDFeWebService();
    TDFeWebService(const TDFeWebService&) = delete;
    TDFeWebService& operator=(const TDFeWebService&) = delete;

    // Runs the cycle; true when the answer was read successfully. A failure of the
    // exchange or of the reading is raised through LevantarErro (false when the log
    // handler marked it handled).
    virtual bool Realizar();

    // Name used in the log and in the error texts (the concrete call's class name).
    virtual std::string NomeClasse() const { return "TDFeWebService"; }

    TNvDFe& Componente() const { return FComponente; }

    // --- request and answer
    std::string Conteudo;  // the request data
    std::string Envelope;  // what is sent (empty: a GET)
    std::string URL;
    std::string Servico;
    std::string SoapAction;   // "*" stands for none
    std::string MimeType;     // empty: "application/soap+xml; charset=utf-8"
    std::string Autorizacao;  // value of an Authorization header; empty for none
    bool ChecarStatusHttp = true;
    std::string Resposta;  // the raw answer
    std::string Retorno;   // the unwrapped answer
    std::string SufixoEnvio;
    std::string SufixoResposta;
    std::string VersaoServico;  // layout version text
    std::string Msg;            // the call's message text

    // --- SOAP envelope of the base MontarEnvelope
    std::string PrefixoEnvelope = "soap12";
    std::string ElementoCabecalho = "nfeCabecMsg";
    std::string ElementoDados = "nfeDadosMsg";
    std::string DeclaracoesEnvelope =
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";

    // Codes of the last exchange (also after a failure).
    int HttpResultCode() const { return FHttpResultCode; }
    int InternalErrorCode() const { return FInternalErrorCode; }

    // Where RegistrarLog shows texts marked "show" when WebServices.Visualizar is on.
    TDFeExibirMensagem OnExibirMensagem;

  protected:
    // Offers the text to OnGerarLog; unless handled, shows it when `exibir` is set and
    // Visualizar is on. Empty texts are not logged.
    virtual void RegistrarLog(const std::string& texto, bool exibir = false);
    // `texto`, plus "\r\n" and the exception's message when one is given, offered to
    // OnGerarLog as "ERRO: " + text and raised as ENvDFeException unless handled.
    virtual void LevantarErro(const std::string& texto, const std::exception* e = nullptr);
    virtual void Preparar();
    virtual void DefinirServicoEAction();
    virtual void DefinirURL();
    virtual void DefinirDadosMsg();
    // Parameters of a fiscal integrator device; base: nothing.
    virtual void DefinirDadosIntegrador();
    virtual void MontarEnvelope();
    virtual void GuardarEnvio();
    virtual void Transmitir();
    virtual bool TratarResposta();
    virtual void GuardarResposta();
    virtual void Encerrar();
    // "Erro ao obter resposta do webservice." (and the raw answer) when Retorno is empty.
    virtual void VerificarSemResposta();
    // The component's namespace followed by "/wsdl/".
    virtual std::string GetUrlWsdl();
    // `xml` signed by the facade.
    virtual std::string AssinarXML(const std::string& xml, const std::string& docElement,
                                   const std::string& infElement,
                                   const std::string& signatureNode = "",
                                   const std::string& selectionNamespaces = "",
                                   const std::string& idSignature = "");
    virtual std::string MensagemLog();
    virtual std::string MensagemErro(const std::exception& e);
    // Version data followed by the state code.
    virtual std::string GerarCabecalhoSoap();
    virtual std::string GerarVersaoDadosSoap();
    virtual std::string GerarUFSoap();
    // Local time "yyyymmddhhnnss".
    virtual std::string PrefixoArquivo();
    virtual void Limpar();

    // Raises `texto` through LevantarErro; when the handler took it, ends the cycle
    // quietly with false.
    [[noreturn]] void Falhar(const std::string& texto);

  private:
    bool ConfiguracaoTemCertificado() const;
    void VerificarValidadeCertificado();
    void Salvar(const std::string& prefixo, const std::string& sufixo, const std::string& texto,
                bool soap, bool resposta);

    TNvDFe& FComponente;
    int FHttpResultCode = 0;
    int FInternalErrorCode = 0;
};

}  // namespace nv
