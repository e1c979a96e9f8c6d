#pragma once
// The certificate facade: where the certificate comes from, what is read out of it,
// digests and RSA signatures with its key, and the XML signature and schema
// validation, each delegated to a back end chosen by the settings.
#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "xml/Valor.h"

namespace nv {

class ENvDFeException : public ENvException {
public:
    using ENvException::ENvException;
};

// Raised by the Reinf event code for signing and validation failures.
class ENvReinfException : public ENvDFeException {
public:
    using ENvDFeException::ENvDFeException;
};

// Member order is the numeric value stored in settings files.
enum class TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomSoap, libWinCrypt, libCustom };
enum class TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum class TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2 };
enum class TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };
enum class TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum class TTipoChave { tkDesconhecida, tkA1, tkA3 };

// Output forms of CalcHash.
enum TSSLHashOutput { outHexa = 0, outBase64 = 1, outBinary = 2 };

struct TDadosCertificado {
    std::string Serie;       // big-endian serial bytes, upper-case hex, no separators
    std::string HashSHA1;    // SHA-1 thumbprint, upper-case hex
    std::string Titular;     // subject DN, one line, ", " between components
    std::string NomeTitular;
    std::string DocumentoTitular;  // CNPJ (14 digits) or CPF (11 digits)
    TDataHora Vencimento;          // end of validity, local time
    std::string Emissor;
    std::string NomeEmissor;
    std::string CertificadoBase64;  // DER in Base64, no line breaks
    TTipoChave TipoChave = TTipoChave::tkDesconhecida;

    void Limpar() { *this = TDadosCertificado{}; }
};

using TListaCertificados = std::vector<TDadosCertificado>;

class TDFeSSL;
class TDFeSSLHttpClass;
struct TParametrosHttp;

// Crypto back end: certificate and private key.
class TDFeSSLCryptClass {
public:
    explicit TDFeSSLCryptClass(TDFeSSL& ssl);
    virtual ~TDFeSSLCryptClass();
    TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
    TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

    // What the HTTPS carrier presents as client certificate: the loaded certificate
    // and its private key (a handle to a token key stays on the token). Base: none.
    virtual X509* CertificadoX509() { return nullptr; }
    virtual EVP_PKEY* ChavePrivada() { return nullptr; }
    // The certificate with its key as PFX bytes; base: the facade's DadosPFX.
    virtual std::string DadosPFX();

    virtual void AbrirDeArquivoPFX();
    virtual void AbrirDeURLPFX();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void LerDadosCertificado();
    virtual void LimparDados();
    virtual std::string VersaoBiblioteca() { return {}; }
    // Raw digest bytes, or with `assinar` the RSA PKCS#1 v1.5 signature of the digest.
    virtual std::string CalcHash(const std::string& dados, TSSLDgst dgst, bool assinar);
    virtual bool ValidarHash(const std::string& dados, TSSLDgst dgst, const std::string& hash,
                             bool assinado);
    virtual void FecharCertificado();
    virtual std::string SelecionarCertificado();
    virtual void LerCertificadosStore();
    virtual bool CarregarCertificadoPublico(const std::string& certificadoBase64);

    virtual std::string NomeClasse() const { return "TDFeSSLCryptClass"; }

    bool CertificadoLido = false;
    TDadosCertificado DadosCertificado;
    TListaCertificados ListaCertificados;

protected:
    TDFeSSL& FSSL;
};

// XML-signature back end: enveloped signature, its verification, schema validation.
class TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL& ssl);
    virtual ~TDFeSSLXmlSignClass();
    TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
    TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

    virtual std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                                const std::string& infElement, const std::string& signatureNode,
                                const std::string& selectionNamespaces,
                                const std::string& idSignature, const std::string& atributoId);
    virtual bool Validar(const std::string& conteudoXML, const std::string& arqSchema,
                         std::string& msgErro);
    virtual bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                   const std::string& infElement, const std::string& signatureNode,
                                   const std::string& selectionNamespaces,
                                   const std::string& idSignature, const std::string& atributoId);
    // Assinar, then the signed document validated against `arqSchema` (the outcome in
    // `valido` and `msgErro`, as Validar gives them). Base: Validar of the signed text;
    // a back end that holds the signed tree validates the tree instead of reading the
    // text again.
    virtual std::string AssinarEValidar(const std::string& conteudoXML,
                                        const std::string& docElement,
                                        const std::string& infElement,
                                        const std::string& atributoId,
                                        const std::string& arqSchema, bool& valido,
                                        std::string& msgErro);

    virtual std::string NomeClasse() const { return "TDFeSSLXmlSignClass"; }

protected:
    TDFeSSL& FSSL;
};

// Hook before signing: may change the text; a changed text is the result and no
// signing is done.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces,
    const std::string& idSignature)>;

// Selection hook of the certificate store: receives the store's list and returns the
// chosen serial, or "" when the user cancels. The desktop window fills it with its
// own dialog; the command line and the tests fill it otherwise.
using TDFeSSLSelecionarCertificado = std::function<std::string(const TListaCertificados& lista)>;

class TDFeSSL {
public:
    TDFeSSL();
    virtual ~TDFeSSL();
    TDFeSSL(const TDFeSSL&) = delete;
    TDFeSSL& operator=(const TDFeSSL&) = delete;

    // --- back ends
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SetSSLCryptLib(TSSLCryptLib v);
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SetSSLHttpLib(TSSLHttpLib v);
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib v);
    TDFeSSLCryptClass& SSLCryptClass() { return *FSSLCryptClass; }
    TDFeSSLXmlSignClass& SSLXmlSignClass() { return *FSSLXmlSignClass; }

    // --- plain settings
    TSSLType SSLType = TSSLType::LT_TLSv1_2;
    TSSLDgst SSLDgst = TSSLDgst::dgstSHA1;
    TSSLStoreLocation StoreLocation = TSSLStoreLocation::slCurrentUser;
    std::string StoreName = "My";
    std::string ProxyHost, ProxyPort, ProxyUser;
    int TimeOut = 5000;
    bool TimeOutPorThread = false;
    std::string NameSpaceURI;
    bool UseCertificateHTTP = true;
    TDFeSSLAntesDeAssinar AntesDeAssinar;
    // PKCS#11 module of the certificate store (tokens and smart cards).
    std::string ModuloPKCS11 = ModuloPKCS11Padrao();
    TDFeSSLSelecionarCertificado OnSelecionarCertificado;
    // Title and prompt of the selection dialog that fills OnSelecionarCertificado.
    static constexpr const char* TituloSelecaoCertificado = "Selecione um Certificado";
    static constexpr const char* PromptSelecaoCertificado =
        "Selecione o Certificado que deseja utilizar:";

    static std::string ModuloPKCS11Padrao();

    // --- certificate sources (mutually exclusive; a change unloads the certificate)
    const std::string& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& v);
    const std::string& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& v);
    const std::string& URLPFX() const { return FURLPFX; }
    void SetURLPFX(const std::string& v);
    const std::string& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const std::string& v);
    // Password or token PIN; never held in clear here.
    std::string Senha() const;
    void SetSenha(const std::string& v);
    std::string ProxyPass() const;
    void SetProxyPass(const std::string& v);

    // --- certificate
    void AbrirCertificado();
    void FecharCertificado();
    void CarregarCertificadoSeNecessario();
    bool CertificadoCarregado() const;
    const TDadosCertificado& DadosCertificado();  // loads when needed
    std::string Serie();
    std::string Titular();
    std::string NomeTitular();
    std::string DocumentoTitular();
    std::string Emissor();
    std::string NomeEmissor();
    TDataHora Vencimento();
    const TListaCertificados& ListaCertificados() const;
    std::string SelecionarCertificado();
    void LerCertificadosStore();
    bool CarregarCertificadoPublico(const std::string& certificadoBase64);

    // --- digests and signatures of raw data
    std::string CalcHash(const std::string& dados, TSSLDgst dgst, int saida = outHexa,
                         bool assinar = false);
    bool ValidarHash(const std::string& dados, TSSLDgst dgst, const std::string& hash,
                     bool assinado = false);

    // --- XML signature and schema validation
    std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                        const std::string& infElement, const std::string& signatureNode = "",
                        const std::string& selectionNamespaces = "",
                        const std::string& idSignature = "", const std::string& atributoId = "");
    bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                           const std::string& infElement = "",
                           const std::string& signatureNode = "",
                           const std::string& selectionNamespaces = "",
                           const std::string& idSignature = "",
                           const std::string& atributoId = "");
    bool Validar(const std::string& conteudoXML, const std::string& arqSchema,
                 std::string& msgErro);
    // Assinar and Validar of the signed document in one step (the signed tree is
    // validated as it stands, not read back from the text): the signed text, and the
    // validation's outcome in `valido` and `msgErro`. Signing failures raise, as do a
    // missing schema name or file (after signing, as with Assinar followed by Validar).
    std::string AssinarEValidar(const std::string& conteudoXML, const std::string& docElement,
                                const std::string& infElement, const std::string& atributoId,
                                const std::string& arqSchema, bool& valido,
                                std::string& msgErro);

    // A second facade that signs with the same certificate and key, for a worker thread
    // of its own, with the same back ends and digest; null when the key cannot be
    // shared (a key held by a token or smart card signs one request at a time, through
    // this facade only). Loads the certificate when needed; raises as loading does.
    std::unique_ptr<TDFeSSL> CriarAssinadorParalelo();

    // Serialises the requests made through one facade.
    std::recursive_mutex& Trava() { return FTrava; }

    // --- transport
    // The HTTP back end of SSLHttpLib (created when first needed).
    TDFeSSLHttpClass& SSLHttpClass();
    // Posts `conteudo` (a GET when it is empty) to `url` over the HTTP back end, with
    // the certificate as client certificate when UseCertificateHTTP is on; returns the
    // answer body. An empty `mimeType` becomes "application/soap+xml; charset=utf-8".
    // With `checarStatusHttp` an HTTP status outside 200-202 is a failure.
    std::string Enviar(std::string& conteudo, const std::string& url,
                       const std::string& soapAction, std::string mimeType = "",
                       const std::string& autorizacao = "", bool checarStatusHttp = true);
    // The body of an HTTP GET of `url`, without client certificate and without checking
    // the status (read it from HttpResultCode).
    std::string BaixarURL(const std::string& url);
    // Codes and answer body of the last exchange, also when it failed.
    int HttpResultCode() const { return FHttpResultCode; }
    int InternalErrorCode() const { return FInternalErrorCode; }
    const std::string& RespostaHttp() const { return FRespostaHttp; }
    // Everything a back end takes from the facade for one request, copied (the client
    // certificate and key by reference count), so that a request may outlive the facade.
    TParametrosHttp ParametrosHttp(bool comCertificado);
    // Workers of TimeOutPorThread still running in this process (abandoned ones too).
    static int EnviosEmAndamento();

    // PEM file of CA certificates trusted for the servers in addition to the system's.
    std::string CAServidor;
    // Largest answer body taken; a larger answer fails.
    std::size_t TamanhoMaximoResposta = 64 * 1024 * 1024;

private:
    // Assinar's work; with `schema`, AssinarEValidar's.
    std::string AssinarDocumento(const std::string& conteudoXML, const std::string& docElement,
                                 const std::string& infElement, const std::string& signatureNode,
                                 const std::string& selectionNamespaces,
                                 const std::string& idSignature, const std::string& atributoId,
                                 const std::string* schema, bool* valido, std::string* msgErro);
    void ExigirSchema(const std::string& arqSchema) const;

    TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
    TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
    std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
    std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
    std::string FArquivoPFX, FDadosPFX, FURLPFX, FNumeroSerie;
    std::vector<unsigned char> FSenha, FProxyPass;  // protected forms
    std::vector<unsigned char> FChave;              // per-facade random key
    std::recursive_mutex FTrava;
    // Transport: shared, so that a worker thread never depends on the facade's life.
    std::shared_ptr<TDFeSSLHttpClass> FSSLHttpClass;
    std::shared_ptr<std::mutex> FTravaEnvio = std::make_shared<std::mutex>();
    int FHttpResultCode = 0;
    int FInternalErrorCode = 0;
    std::string FRespostaHttp;
    void GuardarResultado(const TDFeSSLHttpClass& http);
};

}  // namespace nv
