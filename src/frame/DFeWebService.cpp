/*
 * Runs one web service exchange from start to finish, with the steps that vary left to derived
 * classes. Realizar fixes the order: prepare the address and service, build Conteudo, wrap it in
 * Envelope, save, transmit, interpret and save again. The steps pass data through the object's own
 * fields: Conteudo feeds Envelope, Transmitir fills Resposta, and the saving and checking steps
 * expect the extracted answer in Retorno. A failure either leaves as an exception or, when the
 * component's error routine returns normally, ends the cycle quietly with false.
 */
#include "frame/DFeWebService.h"

#include <cctype>
#include <cstdio>
#include <tuple>

#include "frame/DFeSSL.h"

namespace nv {

namespace {

// Ends the cycle quietly after a failure the log handler has taken care of.
struct TCicloEncerrado {};

// Compares byte by byte, ignoring case. An empty search text is never found. The size test also
// keeps the loop from running on a text that is too short: "xml" in "abXML" tries positions 0 to 2
// and matches at 2. The unsigned char casts are required, since tolower is undefined for the
// negative values accented UTF-8 bytes can have.
bool ContemSemCaixa(const std::string& texto, const std::string& procurado) {
    if (procurado.empty() || texto.size() < procurado.size()) return false;
    for (std::size_t i = 0; i + procurado.size() <= texto.size(); ++i) {
        std::size_t j = 0;
        while (j < procurado.size() && std::tolower(static_cast<unsigned char>(texto[i + j])) ==
                                           std::tolower(static_cast<unsigned char>(procurado[j])))
            ++j;
        if (j == procurado.size()) return true;
    }
    return false;
}

bool TemAssinatura(const std::string& xml) {
    return ContemSemCaixa(xml, "<signature");
}

// A name part that stays a name: no folder separators.
std::string ParteDeNome(std::string s) {
    for (char& c : s)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    return s;
}

std::string DoisDigitos(int v) {
    // Sixteen bytes hold any 32-bit int with its sign and terminator; 7 becomes "07".
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

TDFeWebService::TDFeWebService(TNvDFe& componente) : FComponente(componente) {}

TDFeWebService::~TDFeWebService() = default;

void TDFeWebService::RegistrarLog(const std::string& texto, bool exibir) {
    if (texto.empty()) return;
    bool tratado = false;
    // The component's log handler goes first. Setting tratado suppresses the on-screen message,
    // whatever exibir and Visualizar say.
    FComponente.FazerLog(texto, tratado);
    if (!tratado && exibir && FComponente.Configuracoes().WebServices().Visualizar &&
        OnExibirMensagem)
        OnExibirMensagem(texto);
}

// This can return: GerarException decides whether the error becomes an exception. Code that must
// not go on after it should call Falhar instead.
void TDFeWebService::LevantarErro(const std::string& texto, const std::exception* e) {
    FComponente.GerarException(texto, e);
}

// Never returns normally: either LevantarErro throws or TCicloEncerrado does. The bodies below
// that must return a value rely on this, as they end with this call and have no return statement.
void TDFeWebService::Falhar(const std::string& texto) {
    LevantarErro(texto);
    throw TCicloEncerrado();
}

void TDFeWebService::Preparar() {
    // Clears what an earlier run left behind before the derived class sets its fields.
    Limpar();
    DefinirURL();
    if (URL.empty()) Falhar("URL não definida para: " + NomeClasse());
    DefinirServicoEAction();
    if (Servico.empty()) Falhar("Servico não definido para: " + NomeClasse());
    if (SoapAction.empty()) Falhar("SoapAction não definido para: " + NomeClasse());
    // "*" is how a service says it has no action: it passes the empty check above and is then sent
    // as an empty string.
    if (SoapAction == "*") SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
    Falhar("DefinirServicoEAction não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirURL() {
    Falhar("DefinirURL não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirDadosMsg() {
    Falhar("DefinirDadosMsg não implementado para: " + NomeClasse());
}

void TDFeWebService::DefinirDadosIntegrador() {}

void TDFeWebService::MontarEnvelope() {
    // DeclaracoesEnvelope is glued straight to the element name, so a non-empty value must begin
    // with its own space. Conteudo and the header go in as raw markup, without escaping, and must
    // already be well formed.
    const std::string& p = PrefixoEnvelope;
    std::string cabecalho = GerarCabecalhoSoap();
    Envelope = "<" + p + ":Envelope" + DeclaracoesEnvelope + ">" + "<" + p + ":Header>" + "<" +
               ElementoCabecalho + " xmlns=\"" + Servico + "\">" + cabecalho + "</" +
               ElementoCabecalho + ">" + "</" + p + ":Header>" + "<" + p + ":Body>" + "<" +
               ElementoDados + " xmlns=\"" + Servico + "\">" + Conteudo + "</" + ElementoDados +
               ">" + "</" + p + ":Body>" + "</" + p + ":Envelope>";
}

void TDFeWebService::Salvar(const std::string& prefixo, const std::string& sufixo,
                            const std::string& texto, bool soap, bool resposta) {
    const std::string nome =
        ParteDeNome(prefixo) + "-" + ParteDeNome(sufixo) + (soap ? "-soap.xml" : ".xml");
    // Request texts keep their bytes (a declaration only) when they carry a signature.
    FComponente.GravarArquivo(nome, texto, resposta || TemAssinatura(texto));
}

void TDFeWebService::GuardarEnvio() {
    if (SufixoEnvio.empty()) return;
    TConfiguracoes& conf = FComponente.Configuracoes();
    // Taken once so that the plain and the SOAP files of the same request share a prefix. The two
    // settings are independent; either, both or neither file may be written.
    const std::string prefixo = PrefixoArquivo();
    if (conf.Geral().Salvar) Salvar(prefixo, SufixoEnvio, Conteudo, false, false);
    if (conf.WebServices().Salvar) Salvar(prefixo, SufixoEnvio, Envelope, true, false);
}

void TDFeWebService::GuardarResposta() {
    if (SufixoResposta.empty()) return;
    TConfiguracoes& conf = FComponente.Configuracoes();
    const std::string prefixo = PrefixoArquivo();
    if (conf.Geral().Salvar) Salvar(prefixo, SufixoResposta, Retorno, false, true);
    if (conf.WebServices().Salvar) Salvar(prefixo, SufixoResposta, Resposta, true, true);
}

bool TDFeWebService::ConfiguracaoTemCertificado() const {
    TCertificadosConf& c = FComponente.Configuracoes().Certificados();
    return !c.NumeroSerie().empty() || !c.DadosPFX().empty() || !c.ArquivoPFX().empty();
}

void TDFeWebService::VerificarValidadeCertificado() {
    if (!ConfiguracaoTemCertificado() ||
        !FComponente.Configuracoes().Certificados().VerificarValidade)
        return;
    const TDataHora venc = FComponente.SSL().Vencimento();
    const TDataHora agora = Agora();
    // The tuples compare field by field from the year down, so 2025-01-01 is later than 2024-12-31
    // although its month and day are smaller. A certificate is still accepted in the exact second
    // it expires.
    auto chave = [](const TDataHora& d) {
        return std::tie(d.ano, d.mes, d.dia, d.hora, d.minuto, d.segundo);
    };
    if (chave(agora) > chave(venc)) {
        char data[32];
        std::snprintf(data, sizeof data, "%02d/%02d/%04d", venc.dia, venc.mes, venc.ano);
        throw ENvDFeException(std::string("Data de Validade do Certificado já expirou: ") + data);
    }
}

void TDFeWebService::Transmitir() {
    Resposta.clear();
    Retorno.clear();
    FHttpResultCode = 0;
    FInternalErrorCode = 0;

    VerificarValidadeCertificado();

    // An empty type counts as XML because TDFeSSL::Enviar replaces it with a SOAP type. A signed
    // envelope is not converted, as changed bytes could break the signature. This happens before
    // the loop, so a retry starts from the converted text.
    const bool mimeXml = MimeType.empty() || ContemSemCaixa(MimeType, "xml");
    if (mimeXml && !Envelope.empty() && !TemAssinatura(Envelope))
        Envelope = ConverteXMLtoUTF8(Envelope);

    TDFeSSL& ssl = FComponente.SSL();
    bool retentar;
    do {
        // Reset on each pass, so the error handler has to ask again for every further attempt; no
        // limit is kept here.
        retentar = false;
        try {
            if (FComponente.OnTransmit) {
                std::string resposta;
                int http = 0, interno = 0;
                FComponente.OnTransmit(Envelope, URL, SoapAction, MimeType, resposta, http,
                                       interno);
                Resposta = resposta;
                FHttpResultCode = http;
                FInternalErrorCode = interno;
                // The codes and answer are stored first, so a failure reported by the handler
                // reaches OnTransmitError with the same data as one from the facade.
                if (interno != 0) throw ENvDFeException("Erro ao Transmitir");
            } else {
                try {
                    Resposta = ssl.Enviar(Envelope, URL, SoapAction, MimeType, Autorizacao,
                                          ChecarStatusHttp);
                } catch (...) {
                    // The answer that came with the failure is kept (and saved).
                    Resposta = ssl.RespostaHttp();
                    FHttpResultCode = ssl.HttpResultCode();
                    FInternalErrorCode = ssl.InternalErrorCode();
                    throw;
                }
                FHttpResultCode = ssl.HttpResultCode();
                FInternalErrorCode = ssl.InternalErrorCode();
            }
        } catch (const std::exception&) {
            if (!FComponente.OnTransmitError) throw;
            bool tratado = false;
            FComponente.OnTransmitError(FHttpResultCode, FInternalErrorCode, URL, Envelope,
                                        SoapAction, retentar, tratado);
            // With retentar the loop sends again. With only tratado it ends normally, and Realizar
            // goes on to TratarResposta with whatever answer was kept. With neither, the original
            // exception continues.
            if (!retentar && !tratado) throw;
        }
    } while (retentar);
}

bool TDFeWebService::TratarResposta() {
    Falhar("TratarResposta não implementado para: " + NomeClasse());
}

void TDFeWebService::Encerrar() {}

// Tests the extracted Retorno, not the raw answer; if the server did send something, that text is
// added to the message to help diagnosis.
void TDFeWebService::VerificarSemResposta() {
    if (!Retorno.empty()) return;
    throw ENvDFeException("Erro ao obter resposta do webservice." +
                          (Resposta.empty() ? std::string() : "\r\n" + Resposta));
}

std::string TDFeWebService::GetUrlWsdl() {
    return FComponente.GetNameSpaceURI() + "/wsdl/";
}

std::string TDFeWebService::AssinarXML(const std::string& xml, const std::string& docElement,
                                       const std::string& infElement,
                                       const std::string& signatureNode,
                                       const std::string& selectionNamespaces,
                                       const std::string& idSignature) {
    return FComponente.SSL().Assinar(xml, docElement, infElement, signatureNode,
                                     selectionNamespaces, idSignature);
}

std::string TDFeWebService::MensagemLog() {
    return {};
}

std::string TDFeWebService::MensagemErro(const std::exception&) {
    return {};
}

std::string TDFeWebService::GerarCabecalhoSoap() {
    return GerarVersaoDadosSoap() + GerarUFSoap();
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
    Falhar("GerarVersaoDadosSoap não implementado para: " + NomeClasse());
}

std::string TDFeWebService::GerarUFSoap() {
    return "<cUF>" + std::to_string(FComponente.Configuracoes().WebServices().UFCodigo()) +
           "</cUF>";
}

// Builds a 14-digit local stamp: 2024-03-07 09:05:02 gives 20240307090502. Request and answer each
// ask for it when saved, so with this default their prefixes can differ by the time the exchange
// took.
std::string TDFeWebService::PrefixoArquivo() {
    const TDataHora a = Agora();
    char b[32];
    std::snprintf(b, sizeof b, "%04d", a.ano);
    return b + DoisDigitos(a.mes) + DoisDigitos(a.dia) + DoisDigitos(a.hora) +
           DoisDigitos(a.minuto) + DoisDigitos(a.segundo);
}

void TDFeWebService::Limpar() {
    Conteudo.clear();
    Envelope.clear();
    Resposta.clear();
    Retorno.clear();
    Msg.clear();
}

bool TDFeWebService::Realizar() {
    bool resultado = false;
    try {
        RegistrarLog("Inicio " + NomeClasse(), false);
        Preparar();
        DefinirDadosMsg();
        MontarEnvelope();
        GuardarEnvio();

        bool respostaGuardada = false;
        try {
            Transmitir();
            resultado = TratarResposta();
            RegistrarLog(MensagemLog(), true);
            // Set before saving, so if GuardarResposta itself fails, the handler below neither
            // logs the message twice nor tries the save again.
            respostaGuardada = true;
            GuardarResposta();
        } catch (const TCicloEncerrado&) {
            // TCicloEncerrado is not a std::exception, so it passes the reporting branch below and
            // the error is not raised a second time.
            throw;
        } catch (const std::exception& e) {
            // The log line and the answer (an error answer too) still go out; a failure
            // there does not hide the one being reported.
            try {
                if (!respostaGuardada) RegistrarLog(MensagemLog(), true);
            } catch (...) {
            }
            if (!respostaGuardada) {
                try {
                    GuardarResposta();
                } catch (...) {
                }
            }
            // TratarResposta may already have returned true when a later log or save failed.
            resultado = false;
            // If this throws, the outer handler runs Encerrar and lets the exception out; if it
            // returns, the cycle ends below with false.
            LevantarErro(MensagemErro(e), &e);
        }
    } catch (const TCicloEncerrado&) {
        resultado = false;
    } catch (...) {
        // Encerrar runs on this path too, but its own failure is swallowed so that the exception
        // in flight is the one the caller sees.
        try {
            Encerrar();
        } catch (...) {
        }
        throw;
    }
    Encerrar();
    return resultado;
}

}  // namespace nv
