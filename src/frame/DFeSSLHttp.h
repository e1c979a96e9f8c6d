#pragma once
// HTTP back ends of the facade, all carried by libcurl over OpenSSL: the two carriers
// that stand in for the Windows HTTP APIs, the OpenSSL client and the SOAP transport,
// each with its own headers, redirects, TLS version rules and error texts.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "frame/DFeSSL.h"

namespace nv {

class TModuloPKCS11;

// Header list: one "Name: value" line per item, in order.
class THttpHeader {
  public:
    void Clear() { FLinhas.clear(); }
    int Count() const { return static_cast<int>(FLinhas.size()); }
    const std::string& Items(int i) const { return FLinhas.at(static_cast<std::size_t>(i)); }
    const std::vector<std::string>& Linhas() const { return FLinhas; }
    void Add(const std::string& linha) { FLinhas.push_back(linha); }
    void AddHeader(const std::string& nome, const std::string& valor) {
        FLinhas.push_back(nome + ": " + valor);
    }
    // Value of the first header of that name (case-insensitive), trimmed; "" when absent.
    std::string GetHeaderValue(const std::string& nome) const;
    // The lines joined by CRLF.
    std::string Text() const;

  private:
    std::vector<std::string> FLinhas;
};

// The client certificate of a request: the certificate, its CA chain and its private
// key (a token key stays on its token), held by reference count so that they survive
// the facade unloading them; a token's module is held in use meanwhile.
class TCredencialHttp {
  public:
    TCredencialHttp(X509* certificado, STACK_OF(X509) * cadeia, EVP_PKEY* chave,
                    std::shared_ptr<TModuloPKCS11> modulo);
    ~TCredencialHttp();
    TCredencialHttp(const TCredencialHttp&) = delete;
    TCredencialHttp& operator=(const TCredencialHttp&) = delete;

    X509* Certificado() const { return FCertificado; }
    STACK_OF(X509) * Cadeia() const { return FCadeia; }
    EVP_PKEY* Chave() const { return FChave; }
    // The token module whose lock guards the key's use; null for a key in software.
    TModuloPKCS11* Modulo() const { return FModulo.get(); }

  private:
    X509* FCertificado = nullptr;
    STACK_OF(X509) * FCadeia = nullptr;
    EVP_PKEY* FChave = nullptr;
    std::shared_ptr<TModuloPKCS11> FModulo;
};

// CA certificates read from a PEM file.
class TListaCAs {
  public:
    // Raises ENvDFeException when the file is missing or holds no certificate.
    explicit TListaCAs(const std::string& arquivo);
    ~TListaCAs();
    TListaCAs(const TListaCAs&) = delete;
    TListaCAs& operator=(const TListaCAs&) = delete;
    const std::vector<X509*>& Certificados() const { return FCertificados; }
    // The file's path, size and time of writing: a changed file is another list.
    const std::string& Identidade() const { return FIdentidade; }

  private:
    std::vector<X509*> FCertificados;
    std::string FIdentidade;
};

// What a back end takes from the facade for one request.
struct TParametrosHttp {
    TParametrosHttp();
    ~TParametrosHttp();
    TParametrosHttp(const TParametrosHttp&);
    TParametrosHttp& operator=(const TParametrosHttp&);

    std::string ProxyHost, ProxyPort, ProxyUser;
    std::string ProxyPass;  // wiped when the parameters go away
    int TimeOut = 5000;     // ms; 0 or less: the carrier's defaults
    TSSLType SSLType = TSSLType::LT_TLSv1_2;
    bool UseCertificateHTTP = true;
    std::shared_ptr<const TCredencialHttp> Credencial;  // null: no client certificate
    std::shared_ptr<const TListaCAs> CAs;               // trusted beside the system's
    std::size_t TamanhoMaximoResposta = 64 * 1024 * 1024;
};

// Name of a TSSLType member ("LT_TLSv1_2"...).
std::string NomeSSLType(TSSLType t);
// Version text of the TLS library ("OpenSSL 3.0...").
std::string VersaoBibliotecaTLS();

// A libcurl handle a back end keeps between its requests, so that the next request to
// the same server goes over the connection (and TLS session) already open.
struct TConexaoHttp;
// What the HTTP back ends of this process have done so far, for measuring them.
struct TEstatisticasHttp {
    // Connections opened (TCP and, for https, a TLS handshake); a request over a
    // connection kept open adds nothing.
    std::uint64_t Conexoes = 0;
    double SegundosHandshake = 0;  // in TLS handshakes
    double SegundosTrocas = 0;     // in whole exchanges, handshakes included
};
TEstatisticasHttp EstatisticasHttp();

// Base of the HTTP back ends; on its own (httpNone) a request does nothing and gives
// an empty answer with result code 0.
class TDFeSSLHttpClass {
  public:
    // `ssl` may be null: a back end of a worker thread works on its own parameters.
    explicit TDFeSSLHttpClass(TDFeSSL* ssl);
    virtual ~TDFeSSLHttpClass();
    TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
    TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

    std::string DataReq;     // request body, exact bytes
    std::string DataResp;    // answer body
    THttpHeader HeaderReq;   // extra request headers
    THttpHeader HeaderResp;  // answer headers, status line first
    int HTTPResultCode = 0;
    int InternalErrorCode = 0;
    std::string URL;
    std::string Method = "GET";
    std::string MimeType;
    std::string SoapAction;
    TParametrosHttp Parametros;

    // Copies the request settings into the carrier; base: clears the answer and codes.
    virtual void ConfigConnection();
    // Text for InternalErrorCode; base: empty.
    virtual std::string GetLastErrorDesc();
    // Performs the request; base: only ConfigConnection.
    virtual void Execute();
    // Stops the request in progress and refuses later ones; callable from another
    // thread. Base: marks the back end aborted.
    virtual void Abortar();

    // The back end's send: POST of `conteudo` (GET when it is empty) with an
    // Authorization header when `autorizacao` is set. Failures, and with
    // `checarStatusHttp` a status outside 200-202, raise ENvDFeException with
    // "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s", the error description and the
    // answer body received so far.
    std::string Enviar(const std::string& conteudo, const std::string& url,
                       const std::string& soapAction, const std::string& mimeType,
                       const std::string& autorizacao, bool checarStatusHttp);

    // A new back end of the same class, with no facade, for a worker thread.
    virtual std::unique_ptr<TDFeSSLHttpClass> NovaInstancia() const;
    virtual std::string NomeClasse() const { return "TDFeSSLHttpClass"; }

    TDFeSSL* SSL() const { return FSSL; }
    bool Abortado() const { return FAbortado.load(); }

  protected:
    const std::atomic<bool>* SinalAbortar() const { return &FAbortado; }
    // The connection kept for the next request of this back end.
    std::unique_ptr<TConexaoHttp> FConexao;

  private:
    TDFeSSL* FSSL;
    std::atomic<bool> FAbortado{false};
};

// Creates the back end of a setting (`ssl` may be null).
std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttpClass(TSSLHttpLib lib, TDFeSSL* ssl);

// --- the carriers that stand in for WinHTTP and WinINet

class ENvWinReqResp : public ENvDFeException {
  public:
    using ENvDFeException::ENvDFeException;
};

// Internal error codes of the carriers (the Windows Internet error numbers).
enum : int {
    ERRO_INTERNO = 12004,
    ERRO_URL_INVALIDA = 12005,
    ERRO_PROTOCOLO_DESCONHECIDO = 12006,
    ERRO_TIMEOUT = 12002,
    ERRO_NOME_NAO_RESOLVIDO = 12007,
    ERRO_OPERACAO_CANCELADA = 12017,
    ERRO_CONEXAO_FALHOU = 12029,
    ERRO_CONEXAO_ENCERRADA = 12030,
    ERRO_CONEXAO_REDEFINIDA = 12031,
    ERRO_HTTPS_PARA_HTTP = 12040,
    ERRO_CA_NAO_CONFIAVEL = 12045,
    ERRO_REVOGACAO_OFFLINE = 12057,
    ERRO_CANAL_SEGURO = 12157,
    ERRO_CERTIFICADO_SERVIDOR = 12175,
    ERRO_CERTIFICADO_SEM_CHAVE = 12185,
    ERRO_CHAVE_PRIVADA = 12186,
};

// "Erro: code - text": the detail of the failure when the code has no text of its own
// in the carriers' table, the table's text otherwise; "Erro: code" with neither.
std::string DescricaoErroWin(int codigo, const std::string& detalhe);

class TNvWinReqResp {
  public:
    TNvWinReqResp();
    virtual ~TNvWinReqResp();
    TNvWinReqResp(const TNvWinReqResp&) = delete;
    TNvWinReqResp& operator=(const TNvWinReqResp&) = delete;

    // Back to the defaults: no headers, timeout 10000 ms, GET, "text/html", "utf-8",
    // no SOAP action, no client certificate, no redirects followed.
    void Reset();

    // Request settings.
    std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    std::string Method = "GET";
    std::string MimeType = "text/html";
    std::string Charsets = "utf-8";
    std::string SOAPAction;
    THttpHeader HeaderReq;
    std::shared_ptr<const TCredencialHttp> Certificado;
    std::shared_ptr<const TListaCAs> CAs;
    TSSLType SSLType = TSSLType::LT_TLSv1_2;
    int TimeOut = 10000;
    std::size_t TamanhoMaximoResposta = 64 * 1024 * 1024;
    std::string Data;  // body, sent as it is
    // Set by the owner to stop the request from another thread.
    const std::atomic<bool>* SinalAbortar = nullptr;

    // Splits into protocol, host, port and path with query.
    void SetURL(const std::string& url);
    const std::string& URL() const { return FURL; }
    const std::string& Protocolo() const { return FProtocolo; }
    const std::string& Host() const { return FHost; }
    const std::string& Porta() const { return FPorta; }
    const std::string& Path() const { return FPath; }

    // Answer.
    THttpHeader HeaderResp;
    int RedirecionamentosSeguidos() const { return FRedirecionamentos; }
    int LastError() const { return FUltimoErro; }

    virtual int GetHttpResultCode() { return FStatus; }
    virtual bool GetConectado() { return FConectado; }
    // Sends the request, following redirects, and reads the whole body into `resposta`
    // (also what came before a failure). Failures raise ENvWinReqResp.
    virtual void Execute(std::string& resposta);
    // Stops the request in progress; callable from another thread.
    virtual void Abortar();
    virtual std::string GetErrorDesc();

    virtual std::string UserAgent() const = 0;
    virtual std::string NomeClasse() const = 0;

  protected:
    // One request of the cycle, in order; each raises ENvWinReqResp with its text.
    virtual void IniciarRequisicao();
    virtual void AbrirSessao();
    virtual void AbrirConexao();
    virtual void AbrirRequisicao();
    virtual void SetHeaderReq();
    virtual void SendData();
    virtual void ReceiveResponse();
    virtual void ReadData(std::string& resposta);
    virtual void SetConnectionTimeOut();
    virtual void SetConnectionSSL();
    // The TLS versions of the session (a libcurl CURL_SSLVERSION value); raises for a
    // setting the library does not offer.
    virtual long VersaoTLSDaSessao() const;
    virtual void SetConnectionCertificate();
    virtual void SetConnectionSecurityFlags();
    virtual void SetProxyUser();
    virtual void CloseConnection();
    // After a request that went through: its connection is kept open for the next one
    // with the same certificate, trust list, TLS versions and proxy.
    void GuardarConexao();
    // Hosts reached without the configured proxy ("" for none).
    virtual std::string ListaSemProxy() const { return {}; }

    void ChecarConexao();
    [[noreturn]] void Falhar(const char* formato, int codigo, const std::string& detalhe = "");

    struct TEstado;
    std::unique_ptr<TEstado> FEstado;
    std::string FURL, FProtocolo, FHost, FPorta, FPath;
    bool FConectado = false;
    int FStatus = 0;
    int FUltimoErro = 0;
    std::string FDetalheErro;
    int FRedirecionamentos = 0;
};

class TNvWinHTTPReqResp : public TNvWinReqResp {
  public:
    std::string UserAgent() const override { return "WinHTTP Nv/1.0"; }
    std::string NomeClasse() const override { return "TNvWinHTTPReqResp"; }

  protected:
    std::string ListaSemProxy() const override { return "localhost"; }
};

class TNvWinINetReqResp : public TNvWinReqResp {
  public:
    std::string UserAgent() const override { return "WinINet Nv/1.0"; }
    std::string NomeClasse() const override { return "TNvWinINetReqResp"; }

  protected:
    // The TLS versions are the system's choice.
    long VersaoTLSDaSessao() const override;
};

// httpWinHttp and httpWinINet.
class TDFeHttpWinHttp : public TDFeSSLHttpClass {
  public:
    TDFeHttpWinHttp(TDFeSSL* ssl, bool winINet);
    ~TDFeHttpWinHttp() override;

    void ConfigConnection() override;
    std::string GetLastErrorDesc() override;
    void Execute() override;
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia() const override;
    std::string NomeClasse() const override { return "TDFeHttpWinHttp"; }

    TNvWinReqResp& WinReqResp() { return *FReqResp; }
    bool WinINet() const { return FWinINet; }

  private:
    bool FWinINet;
    std::unique_ptr<TNvWinReqResp> FReqResp;
};

// httpOpenSSL: the HTTP client over OpenSSL TLS.
class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
  public:
    explicit TDFeHttpOpenSSL(TDFeSSL* ssl);
    ~TDFeHttpOpenSSL() override;

    std::string GetLastErrorDesc() override;
    void Execute() override;
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia() const override;
    std::string NomeClasse() const override { return "TDFeHttpOpenSSL"; }

  private:
    std::string FDetalheErro;
};

// httpIndy: the SOAP HTTP transport, which does not read the real HTTP status.
class TDFeHttpIndy : public TDFeSSLHttpClass {
  public:
    explicit TDFeHttpIndy(TDFeSSL* ssl);
    ~TDFeHttpIndy() override;

    std::string GetLastErrorDesc() override;
    void Execute() override;
    std::unique_ptr<TDFeSSLHttpClass> NovaInstancia() const override;
    std::string NomeClasse() const override { return "TDFeHttpIndy"; }

  private:
    std::string FDetalheErro;
};

}  // namespace nv
