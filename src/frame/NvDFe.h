#pragma once
// Base of the document-exchange components: owns the certificate/transport facade and
// the configuration, carries the log and transport notifications, the error path and
// the file writer of the frame.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frame/Configuracoes.h"
#include "frame/DFeSSL.h"

namespace nv {

// A log line; a handler that sets `tratado` suppresses the message box or the error
// that would follow.
using TNvGravarLog = std::function<void(const std::string& msg, bool& tratado)>;

// Replaces the HTTP exchange: receives what would be sent and returns the answer and
// the codes; a non-zero internal error code fails the exchange.
using TNvDFeOnTransmit =
    std::function<void(const std::string& dados, const std::string& url,
                       const std::string& soapAction, const std::string& mimeType,
                       std::string& resposta, int& httpResultCode, int& internalErrorCode)>;

// Told about a failed exchange; may ask for a retry or declare the failure handled.
using TNvDFeOnTransmitError = std::function<void(
    int httpError, int internalError, const std::string& url, const std::string& dadosEnviados,
    const std::string& soapAction, bool& retentar, bool& tratado)>;

inline constexpr std::string_view CUTF8DeclaracaoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Whether the text declares UTF-8: its first 50 characters, lower-cased, hold
// "encoding" with "utf-8" after it.
bool XmlEhUTF8(std::string_view xml);
// The text with a UTF-8 declaration in front, unless it already declares UTF-8. An
// XML declaration of another encoding is replaced rather than left behind the new
// one, and a byte-order mark is dropped, so the result stays well-formed.
std::string ConverteXMLtoUTF8(std::string_view xml);

// Folder of the running executable, with a trailing separator.
std::string PathPrograma();

class TNvDFe {
  public:
    // A component with a plain TConfiguracoes.
    TNvDFe();
    virtual ~TNvDFe();
    TNvDFe(const TNvDFe&) = delete;
    TNvDFe& operator=(const TNvDFe&) = delete;

    TConfiguracoes& Configuracoes() { return *FConfiguracoes; }
    TDFeSSL& SSL() { return *FSSL; }

    TNvGravarLog OnGerarLog;
    TNvDFeOnTransmit OnTransmit;
    TNvDFeOnTransmitError OnTransmitError;

    // Name of the document model ("Reinf" for the Reinf component); base: empty.
    virtual std::string GetNomeModeloDFe() const { return {}; }
    // Namespace of the services; base: empty.
    virtual std::string GetNameSpaceURI() const { return {}; }

    // Offers a line to OnGerarLog; `tratado` tells whether the handler took care of it.
    void FazerLog(const std::string& msg, bool& tratado);
    // The error path: the message (followed by "\r\n" and the cause's message when one
    // is given) is offered to OnGerarLog as "ERRO: " + message, and raised as
    // ENvDFeException unless the handler marks it handled.
    void GerarException(const std::string& msg, const std::exception* causa = nullptr);

    // Writes a text file atomically (temporary file in the same folder, flushed, then
    // renamed over the target), so that neither a crash nor a failed write ever leaves
    // a half-written or emptied file. The folder is the name's own, else `pasta`, else
    // Arquivos.PathSalvar; it is created when missing. The text is stored with a UTF-8
    // declaration (see ConverteXMLtoUTF8); `semRecodificar` asks for the declaration
    // without recoding, which makes no difference since all text here is UTF-8.
    // Failures go to GerarException("Erro ao salvar.", ...); the result is false when
    // the handler suppressed the error.
    bool GravarArquivo(const std::string& nomeArquivo, const std::string& conteudo,
                       bool semRecodificar = false, const std::string& pasta = "");
    // The text as GravarArquivo stores it (UTF-8 declaration, no field marks), for a
    // caller that writes many files in one batch (TGravacaoEmLote).
    static std::string TextoArquivo(const std::string& conteudo);

  protected:
    using TCriarConfiguracoes = std::function<std::unique_ptr<TConfiguracoes>(TNvDFe*)>;
    // For components with their own configuration class. The facade is created first,
    // then the configuration, whose values are copied into the facade. Virtual calls do
    // not reach the subclass here: the subclass sets the facade's NameSpaceURI itself.
    explicit TNvDFe(const TCriarConfiguracoes& criarConfiguracoes);

  private:
    void CopiarConfiguracoesParaSSL();

    std::unique_ptr<TDFeSSL> FSSL;
    std::unique_ptr<TConfiguracoes> FConfiguracoes;
};

}  // namespace nv
