// The transport side of the facade: the choice of HTTP back end, the send (on the
// caller's thread or on a worker thread with a deadline), the download of an address,
// and the codes of the last exchange.
#include <atomic>
#include <chrono>
#include <thread>

#include "frame/DFeOpenSSL.h"
#include "frame/DFeSSL.h"
#include "frame/DFeSSLHttp.h"
#include "frame/DFeWinCrypt.h"
#include "frame/ModuloPKCS11.h"

namespace nv {

namespace {

constexpr const char* kMimeTypePadrao = "application/soap+xml; charset=utf-8";

std::atomic<int> gEnviosEmAndamento{0};

// What the caller and its worker thread share. The worker owns copies of everything it
// sends with and its own back end; the caller reads the results only after `terminou`,
// and otherwise only ever asks the back end to abort.
struct TEnvioEmThread {
    std::unique_ptr<TDFeSSLHttpClass> http;
    std::shared_ptr<std::mutex> travaEnvio;
    std::string corpo, url, soapAction, mimeType, autorizacao;
    bool checarStatusHttp = true;

    std::atomic<bool> terminou{false};
    bool falhou = false;
    std::string resposta, erro;
    int httpResultCode = 0, internalErrorCode = 0;
};

// The facade's back end holds the request's parameters (the certificate and key among
// them) only while the request runs.
class TUsoDoBackEnd {
  public:
    TUsoDoBackEnd(TDFeSSLHttpClass& http, const TParametrosHttp& parametros) : FHttp(http) {
        FHttp.Parametros = parametros;
    }
    ~TUsoDoBackEnd() { FHttp.Parametros = TParametrosHttp(); }
    TUsoDoBackEnd(const TUsoDoBackEnd&) = delete;
    TUsoDoBackEnd& operator=(const TUsoDoBackEnd&) = delete;

  private:
    TDFeSSLHttpClass& FHttp;
};

void ExecutarEnvio(TEnvioEmThread& envio) {
    try {
        std::lock_guard trava(*envio.travaEnvio);
        envio.resposta =
            envio.http->Enviar(envio.corpo, envio.url, envio.soapAction, envio.mimeType,
                               envio.autorizacao, envio.checarStatusHttp);
    } catch (const std::exception& e) {
        envio.falhou = true;
        envio.erro = e.what();
    } catch (...) {
        envio.falhou = true;
        envio.erro = "erro desconhecido";
    }
    envio.httpResultCode = envio.http->HTTPResultCode;
    envio.internalErrorCode = envio.http->InternalErrorCode;
    if (envio.falhou) envio.resposta = envio.http->DataResp;
    envio.terminou.store(true, std::memory_order_release);
}

}  // namespace

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib v) {
    std::lock_guard trava(FTrava);
    if (v == FSSLHttpLib && FSSLHttpClass) return;
    std::lock_guard envio(*FTravaEnvio);
    FSSLHttpClass = CriarSSLHttpClass(v, this);
    FSSLHttpLib = v;
}

TDFeSSLHttpClass& TDFeSSL::SSLHttpClass() {
    std::lock_guard trava(FTrava);
    if (!FSSLHttpClass) FSSLHttpClass = CriarSSLHttpClass(FSSLHttpLib, this);
    return *FSSLHttpClass;
}

int TDFeSSL::EnviosEmAndamento() {
    return gEnviosEmAndamento.load();
}

TParametrosHttp TDFeSSL::ParametrosHttp(bool comCertificado) {
    std::lock_guard trava(FTrava);
    TParametrosHttp p;
    p.ProxyHost = ProxyHost;
    p.ProxyPort = ProxyPort;
    p.ProxyUser = ProxyUser;
    p.ProxyPass = ProxyPass();
    p.TimeOut = TimeOut;
    p.SSLType = SSLType;
    p.UseCertificateHTTP = comCertificado && UseCertificateHTTP;
    // No limit at all is never meant: 0 is the default one.
    p.TamanhoMaximoResposta =
        TamanhoMaximoResposta ? TamanhoMaximoResposta : TParametrosHttp().TamanhoMaximoResposta;
    if (!CAServidor.empty()) p.CAs = std::make_shared<TListaCAs>(CAServidor);
    if (p.UseCertificateHTTP && CertificadoCarregado()) {
        TDFeSSLCryptClass& cripto = *FSSLCryptClass;
        if (X509* cert = cripto.CertificadoX509()) {
            // A token key asks for the PIN here, on the caller's thread.
            EVP_PKEY* chave = cripto.ChavePrivada();
            STACK_OF(X509)* cadeia = nullptr;
            if (auto* openssl = dynamic_cast<TDFeOpenSSL*>(&cripto)) cadeia = openssl->CadeiaX509();
            std::shared_ptr<TModuloPKCS11> modulo;
            if (auto* token = dynamic_cast<TDFeWinCrypt*>(&cripto);
                token && token->CertificadoNoToken())
                modulo = TModuloPKCS11::Obter(ModuloPKCS11);
            p.Credencial = std::make_shared<TCredencialHttp>(cert, cadeia, chave, modulo);
        }
    }
    return p;
}

std::string TDFeSSL::Enviar(std::string& conteudo, const std::string& url,
                            const std::string& soapAction, std::string mimeType,
                            const std::string& autorizacao, bool checarStatusHttp) {
    std::unique_lock trava(FTrava);
    FHttpResultCode = 0;
    FInternalErrorCode = 0;
    FRespostaHttp.clear();
    if (UseCertificateHTTP) CarregarCertificadoSeNecessario();
    if (mimeType.empty()) mimeType = kMimeTypePadrao;
    TParametrosHttp parametros = ParametrosHttp(true);

    if (!TimeOutPorThread) {
        std::lock_guard envio(*FTravaEnvio);
        TDFeSSLHttpClass& http = SSLHttpClass();
        TUsoDoBackEnd uso(http, parametros);
        try {
            std::string r =
                http.Enviar(conteudo, url, soapAction, mimeType, autorizacao, checarStatusHttp);
            GuardarResultado(http);
            return r;
        } catch (...) {
            GuardarResultado(http);
            throw;
        }
    }

    auto envio = std::make_shared<TEnvioEmThread>();
    envio->http = SSLHttpClass().NovaInstancia();
    envio->http->Parametros = parametros;
    envio->travaEnvio = FTravaEnvio;
    envio->corpo = conteudo;
    envio->url = url;
    envio->soapAction = soapAction;
    envio->mimeType = mimeType;
    envio->autorizacao = autorizacao;
    envio->checarStatusHttp = checarStatusHttp;
    const int timeOut = TimeOut;
    trava.unlock();

    ++gEnviosEmAndamento;
    try {
        std::thread([envio]() mutable {
            ExecutarEnvio(*envio);
            // An abandoned worker frees everything here, the last one holding it.
            envio.reset();
            --gEnviosEmAndamento;
        }).detach();
    } catch (...) {
        --gEnviosEmAndamento;
        throw;
    }

    // Without a time-out the worker is awaited: its carrier has time-outs of its own.
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeOut);
    while (!envio->terminou.load(std::memory_order_acquire) &&
           (timeOut <= 0 || std::chrono::steady_clock::now() < prazo))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    trava.lock();
    if (!envio->terminou.load(std::memory_order_acquire)) {
        // Left to finish on its own; its late answer is dropped.
        envio->http->Abortar();
        FHttpResultCode = 0;
        FInternalErrorCode = ERRO_TIMEOUT;
        throw ENvDFeException("Timeout - Não foi possível obter a resposta do servidor");
    }
    FHttpResultCode = envio->httpResultCode;
    FInternalErrorCode = envio->internalErrorCode;
    FRespostaHttp = envio->resposta;
    envio->http->Parametros = TParametrosHttp();
    if (envio->falhou) throw ENvDFeException("Erro na thread de envio: " + envio->erro);
    return envio->resposta;
}

std::string TDFeSSL::BaixarURL(const std::string& url) {
    std::lock_guard trava(FTrava);
    std::lock_guard envio(*FTravaEnvio);
    FHttpResultCode = 0;
    FInternalErrorCode = 0;
    FRespostaHttp.clear();
    TDFeSSLHttpClass& http = SSLHttpClass();
    TUsoDoBackEnd uso(http, ParametrosHttp(false));
    try {
        std::string r = http.Enviar("", url, "", "", "", false);
        GuardarResultado(http);
        return r;
    } catch (...) {
        GuardarResultado(http);
        throw;
    }
}

void TDFeSSL::GuardarResultado(const TDFeSSLHttpClass& http) {
    FHttpResultCode = http.HTTPResultCode;
    FInternalErrorCode = http.InternalErrorCode;
    FRespostaHttp = http.DataResp;
}

}  // namespace nv
