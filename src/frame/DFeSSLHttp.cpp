/*
 * Sends HTTP and HTTPS requests through libcurl and OpenSSL, with an optional client certificate,
 * and turns failures into error codes and Portuguese texts. Enviar runs a back end's Execute and
 * builds one error text from what it leaves behind. The WinHttp back end copies its settings into
 * a TNvWinReqResp, which goes through a fixed sequence of steps; the OpenSSL and Indy ones
 * describe the request in a TTroca and hand it to Trocar. Both paths use TEstadoCurl,
 * OpcoesComuns, Executar and CodigoInterno, and keep the handle in a TConexaoHttp for the next
 * exchange of equal identity. Trust stores and counters are shared by the process.
 */
#include "frame/DFeSSLHttp.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "frame/ModuloPKCS11.h"

namespace nv {

namespace {

// The cast to unsigned char is required: tolower has undefined behaviour for a negative char,
// which a byte above 127 is where char is signed. Maiusculas and Aparar cast for the same reason.
std::string Minusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Maiusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Text of blanks alone gives an empty string: the first loop runs i up to f, the second has
// nothing left to do, and substr gets length 0.
std::string Aparar(const std::string& s) {
    std::size_t i = 0, f = s.size();
    while (i < f && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    while (f > i && std::isspace(static_cast<unsigned char>(s[f - 1]))) --f;
    return s.substr(i, f - i);
}

bool ComecaCom(const std::string& s, const std::string& prefixo) {
    return s.size() >= prefixo.size() && Minusculas(s.substr(0, prefixo.size())) == prefixo;
}

// OPENSSL_cleanse overwrites the bytes in a way the compiler may not drop; clear alone would leave
// the password readable in the string's buffer. The order matters, because after clear the size is
// 0 and nothing would be overwritten.
void LimparSegredo(std::string& s) {
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// Replaces the first "%s" as plain text instead of going through printf, so a percent sign inside
// valor has no effect. A format without "%s" comes back unchanged.
std::string Formatar(const char* formato, const std::string& valor) {
    std::string r = formato;
    const auto p = r.find("%s");
    if (p != std::string::npos) r.replace(p, 2, valor);
    return r;
}

// libcurl's global set-up must be done once before any handle exists, and several threads may
// create their first handle together; call_once makes the others wait until it is finished.
void IniciarCurl() {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// --- one libcurl exchange: the options every carrier shares and the callbacks

struct TEstadoCurl {
    // The state of one exchange and the libcurl handles that carry it. libcurl holds raw pointers
    // to this object (error buffer, callback data), so it can't be copied and is passed around in
    // a unique_ptr, which keeps its address fixed.
    CURL* curl = nullptr;
    // The transfers' multi handle, kept with the easy one: it owns the open connections,
    // which a new one per transfer would close.
    CURLM* multi = nullptr;
    curl_slist* cabecalhos = nullptr;
    // libcurl writes its error text here during the transfer. Reiniciar empties it, so that
    // TextoCurl doesn't report the text of an earlier exchange.
    char erro[CURL_ERROR_SIZE] = {};

    std::string corpo;
    THttpHeader cabecalhosResp;
    std::size_t maximo = 0;
    // Set by ReceberCorpo when the answer passes `maximo`. libcurl reports that case as a mere
    // write error, so CodigoInterno needs this flag to tell what happened.
    bool excedeu = false;
    // Tells SendData whether a failure came while the answer was being read or before any of it
    // arrived.
    bool recebeuCabecalho = false;

    // Up to two independent abort signals, either of which stops the transfer; a null entry is
    // skipped. They are borrowed and must outlive the exchange.
    const std::atomic<bool>* abortar[2] = {nullptr, nullptr};
    long parado = 30000;  // ms without bytes moving, once connected

    // Borrowed, not owned: the caller's shared pointers must keep both objects alive until
    // Executar returns. AjustarContextoTLS reads them during the handshake, not when the options
    // are set.
    const TCredencialHttp* credencial = nullptr;
    const TListaCAs* cas = nullptr;
    // Filled by AjustarContextoTLS, which can only return a CURLcode to libcurl; CodigoInterno
    // gives this code and its detail precedence over that CURLcode.
    int erroCertificado = 0;
    std::string detalheCertificado;

    TEstadoCurl() {
        IniciarCurl();
        curl = curl_easy_init();
    }
    // No transfer is running here, since Executar takes the easy handle out of the multi handle
    // before it returns. Cleaning up the multi handle closes the connections kept open in it.
    ~TEstadoCurl() {
        if (multi) curl_multi_cleanup(multi);
        if (cabecalhos) curl_slist_free_all(cabecalhos);
        if (curl) curl_easy_cleanup(curl);
    }
    TEstadoCurl(const TEstadoCurl&) = delete;
    TEstadoCurl& operator=(const TEstadoCurl&) = delete;

    bool Abortado() const {
        for (const auto* a : abortar)
            if (a && a->load()) return true;
        return false;
    }

    // Ready for a new exchange on the same handle: options, answer and error forgotten;
    // the open connections, TLS sessions and name cache kept.
    void Reiniciar() {
        // The reset comes before the header list is freed, so the handle doesn't keep an option
        // that points to freed memory. It also drops the pointers to the previous exchange's body
        // and callbacks, which is why the options must be set afresh after Retomar.
        curl_easy_reset(curl);
        if (cabecalhos) curl_slist_free_all(cabecalhos);
        cabecalhos = nullptr;
        erro[0] = 0;
        corpo.clear();
        cabecalhosResp.Clear();
        maximo = 0;
        excedeu = recebeuCabecalho = false;
        abortar[0] = abortar[1] = nullptr;
        parado = 30000;
        credencial = nullptr;
        cas = nullptr;
        erroCertificado = 0;
        detalheCertificado.clear();
    }
};

// Totals of the whole process, added to by Executar from whichever thread runs it, hence atomic.
// Times are kept as whole microseconds and turned into seconds by EstatisticasHttp.
std::atomic<std::uint64_t> gConexoesAbertas{0}, gMicrossegundosHandshake{0},
    gMicrossegundosTrocas{0};

// What a kept connection was opened with: the client certificate (by its digest), the
// trusted CAs, the TLS versions and the proxy. A connection is only used again for the
// same ones; with another certificate it would still speak for the first.
std::string IdentidadeConexao(const TCredencialHttp* credencial, const TListaCAs* cas,
                              long versaoTLS, const std::string& proxyHost,
                              const std::string& proxyPorta, const std::string& proxyUsuario) {
    // Without certificate, CAs and proxy, and with version 0, the result is "\n\n0\n:\n": a usable
    // identity is never empty. Empty is left to mean that the digest failed, and Retomar doesn't
    // reuse a connection for it. The server's host isn't included because libcurl itself matches
    // kept connections by host.
    std::string r;
    if (credencial && credencial->Certificado()) {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (X509_digest(credencial->Certificado(), EVP_sha256(), md, &n) != 1) return {};
        r.assign(reinterpret_cast<const char*>(md), n);
    }
    r += '\n';
    if (cas) r += cas->Identidade();
    r += '\n' + std::to_string(versaoTLS) + '\n' + proxyHost + ':' + proxyPorta + '\n' +
         proxyUsuario;
    return r;
}

// Collects the body and enforces the limit on what really arrives, which also covers answers that
// announce no length. With maximo 100 and 90 bytes held, a block of 10 is accepted, while one of
// 16 would make 106: it is refused whole and the 90 stay in corpo.
size_t ReceberCorpo(char* p, size_t tam, size_t n, void* dados) {
    auto* e = static_cast<TEstadoCurl*>(dados);
    const size_t total = tam * n;
    if (e->corpo.size() + total > e->maximo) {
        e->excedeu = true;
        return 0;  // makes libcurl stop with a write error
    }
    e->corpo.append(p, total);
    return total;
}

// Called by libcurl once per header line, line ending included. The blank line that closes the
// headers isn't stored, but still marks the answer as begun. When a new status line arrives the
// list starts over, so after a 100 or a followed redirect only the last answer's headers remain.
// The limit on lines keeps an endless header from filling memory; returning 0 makes libcurl stop
// the transfer.
size_t ReceberCabecalho(char* p, size_t tam, size_t n, void* dados) {
    auto* e = static_cast<TEstadoCurl*>(dados);
    const size_t total = tam * n;
    std::string linha(p, total);
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.pop_back();
    if (linha.rfind("HTTP/", 0) == 0) e->cabecalhosResp.Clear();  // a new answer (100, ...)
    if (!linha.empty()) {
        if (e->cabecalhosResp.Count() > 1000) return 0;
        e->cabecalhosResp.Add(linha);
    }
    e->recebeuCabecalho = true;
    return total;
}

// A result other than zero makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, the same
// code Executar sets when it notices the abort itself.
int Progresso(void* dados, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TEstadoCurl*>(dados)->Abortado() ? 1 : 0;
}

// The trust store of the servers: the system's CAs (libcurl's default bundle) and the
// extra ones, built once per process and CA file, since reading the system bundle costs
// more than a whole exchange. A store is only read once built, which OpenSSL allows
// from any thread.
X509_STORE* LojaConfianca(const TListaCAs* extras) {
    struct TLoja {
        std::string chave;
        X509_STORE* loja;
    };
    static std::mutex trava;
    // Allocated and not freed on purpose: the list is then still valid for a thread that connects
    // while static objects are being destroyed at exit.
    static auto* lojas = new std::vector<TLoja>();
    const std::string chave = extras ? extras->Identidade() : std::string();
    // Held while the store is built too, so two threads that need the same store don't both read
    // the system bundle; the second waits and finds it in the list.
    std::lock_guard guarda(trava);
    for (auto& l : *lojas) {
        if (l.chave == chave) {
            X509_STORE_up_ref(l.loja);
            return l.loja;
        }
    }
    X509_STORE* loja = X509_STORE_new();
    if (!loja) return nullptr;
    // Asks libcurl for the CA file and directory it was built with, once per process. Either can
    // be missing, in which case its string stays empty.
    static const std::pair<std::string, std::string> padrao = [] {
        std::pair<std::string, std::string> r;
        if (CURL* c = curl_easy_init()) {
            char* v = nullptr;
            if (curl_easy_getinfo(c, CURLINFO_CAINFO, &v) == CURLE_OK && v) r.first = v;
            v = nullptr;
            if (curl_easy_getinfo(c, CURLINFO_CAPATH, &v) == CURLE_OK && v) r.second = v;
            curl_easy_cleanup(c);
        }
        return r;
    }();
    std::error_code ec;
    // The bundle file is preferred, then the directory, then OpenSSL's own default paths. The
    // error_code overload makes a path that can't be examined count as absent instead of raising
    // an exception.
    if (!padrao.first.empty() && std::filesystem::is_regular_file(padrao.first, ec))
        X509_STORE_load_file(loja, padrao.first.c_str());
    else if (!padrao.second.empty() && std::filesystem::is_directory(padrao.second, ec))
        X509_STORE_load_path(loja, padrao.second.c_str());
    else
        X509_STORE_set_default_paths(loja);
    if (extras)
        for (X509* ca : extras->Certificados()) X509_STORE_add_cert(loja, ca);  // repeats fail
    // Refused repeats leave entries in this thread's OpenSSL error queue. The TLS calls that
    // follow look at that queue to explain their own result, so it must be empty again.
    ERR_clear_error();
    // As libcurl does: a trusted intermediate is an anchor of its own.
    X509_STORE_set_flags(loja, X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    lojas->push_back({chave, loja});
    X509_STORE_up_ref(loja);
    return loja;
}

// Puts the trust store, and the client certificate with its chain and key, into the TLS
// context of a new connection. The key object may be a token key: OpenSSL calls the
// token for the handshake signature, the key itself never leaves it.
CURLcode AjustarContextoTLS(CURL*, void* contexto, void* dados) {
    // libcurl calls this when it sets up a TLS connection, before the handshake; a request over a
    // connection already open doesn't come here. A result other than CURLE_OK ends the transfer,
    // with the reason left in erroCertificado for CodigoInterno.
    auto* ctx = static_cast<SSL_CTX*>(contexto);
    auto* e = static_cast<TEstadoCurl*>(dados);
    X509_STORE* loja = LojaConfianca(e->cas);
    if (!loja) return CURLE_OUT_OF_MEMORY;
    // set1 takes a reference of its own, so the one received from LojaConfianca is released right
    // after.
    SSL_CTX_set1_cert_store(ctx, loja);
    X509_STORE_free(loja);
    if (const TCredencialHttp* c = e->credencial) {
        // The certificate goes in first: the chain certificates are attached to the context's
        // current certificate, and the key is compared with it.
        if (SSL_CTX_use_certificate(ctx, c->Certificado()) != 1) {
            e->erroCertificado = ERRO_CHAVE_PRIVADA;
            e->detalheCertificado = "Certificado do cliente recusado pela biblioteca TLS";
            ERR_clear_error();
            return CURLE_SSL_CERTPROBLEM;
        }
        if (STACK_OF(X509)* cadeia = c->Cadeia()) {
            for (int i = 0; i < sk_X509_num(cadeia); ++i)
                SSL_CTX_add1_chain_cert(ctx, sk_X509_value(cadeia, i));
        }
        // The second call compares the public halves of key and certificate, so a key of another
        // certificate is reported here with a clear text and not as an obscure handshake failure.
        if (SSL_CTX_use_PrivateKey(ctx, c->Chave()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
            e->erroCertificado = ERRO_CHAVE_PRIVADA;
            e->detalheCertificado = "Chave Privada não corresponde ao Certificado";
            ERR_clear_error();
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    return CURLE_OK;
}

// Options every carrier shares: HTTP/1.1 only, http and https only, the server
// certificate verified (chain and host name) against the system's CAs and the extra
// ones, the client certificate, abort, answer size limit, the answer collected.
void OpcoesComuns(TEstadoCurl& e, const std::string& userAgent) {
    // Needs e.maximo already set, since the limit is copied into the handle below. Carriers that
    // want something else, such as Trocar with redirects, must change the option after this call
    // or it would be overwritten.
    CURL* c = e.curl;
    // Keeps libcurl from using signals for its time-outs, which doesn't work in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, e.erro);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    // The trust store comes whole from LojaConfianca.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    // Turns off libcurl's own cache of CA stores, leaving LojaConfianca as the one place where
    // stores are kept.
    curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, AjustarContextoTLS);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &e);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, ReceberCorpo);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &e);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReceberCabecalho);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &e);
    // A proxy's answer to CONNECT stays out of ReceberCabecalho; otherwise it would set
    // recebeuCabecalho before the server had answered and SendData would name the wrong phase.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Despite its name this switches progress on: with the default of 1, libcurl wouldn't call
    // Progresso.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progresso);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &e);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 32768L);
    // Refuses an answer by its announced length before the body is read. ReceberCorpo watches the
    // bytes that arrive.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(e.maximo));
    // TNvWinReqResp::Execute follows redirects itself, by its own rules; Trocar switches this on
    // for the carrier that leaves them to libcurl.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    if (!userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent.c_str());
}

// Resolve and connect (TLS handshake included) are limited by libcurl's connect
// time-out; sending and receiving by a stall of that long, watched by Executar. Without
// a positive value, the Windows defaults.
CURLcode AjustarTimeouts(TEstadoCurl& e, int ms) {
    // With ms 10000 both limits are 10 seconds. With 0 or a negative value the stall limit is 30
    // seconds and the connect limit 60.
    e.parado = ms > 0 ? ms : 30000;
    return curl_easy_setopt(e.curl, CURLOPT_CONNECTTIMEOUT_MS,
                            ms > 0 ? static_cast<long>(ms) : 60000L);
}

// The configured proxy, else the standard proxy variables (read by libcurl).
// `semProxy` lists hosts always reached directly; with the variables, their own
// no_proxy list still counts.
CURLcode AjustarProxy(CURL* c, const std::string& host, const std::string& porta,
                      std::string semProxy) {
    // A list given to libcurl replaces the no_proxy variable instead of adding to it, so the
    // variable is appended by hand when the proxy comes from the environment: "a.com" and no_proxy
    // "b.com" give "a.com,b.com". With neither host nor list, nothing is set and libcurl reads the
    // variables alone.
    CURLcode rc = CURLE_OK;
    if (!host.empty()) {
        const std::string proxy = porta.empty() ? host : host + ":" + porta;
        rc = curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
    } else if (!semProxy.empty()) {
        const char* ambiente = std::getenv("no_proxy");
        if (!ambiente || !*ambiente) ambiente = std::getenv("NO_PROXY");
        if (ambiente && *ambiente) semProxy += std::string(",") + ambiente;
    }
    if (rc == CURLE_OK && !semProxy.empty())
        rc = curl_easy_setopt(c, CURLOPT_NOPROXY, semProxy.c_str());
    return rc;
}

// A value of blanks alone counts as not given, but any other is passed on untrimmed, because a
// blank may belong to a password.
CURLcode AjustarUsuarioProxy(CURL* c, const std::string& usuario, const std::string& senha) {
    CURLcode rc = CURLE_OK;
    if (!Aparar(usuario).empty()) rc = curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, usuario.c_str());
    if (rc == CURLE_OK && !Aparar(senha).empty())
        rc = curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, senha.c_str());
    return rc;
}

// TLS version range of a setting; the versions the library does not offer (or that
// are unsafe) raise "<library>, não suporta <setting>".
long VersaoTLS(TSSLType t) {
    switch (t) {
        case TSSLType::LT_all:
            // A minimum without a maximum: TLS 1.2 or anything newer that both sides offer. The
            // next case adds a maximum to the same number and so allows 1.2 alone.
            return CURL_SSLVERSION_TLSv1_2;
        case TSSLType::LT_TLSv1_2:
            return static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                   static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2);
        case TSSLType::LT_TLSv1_3:
            return CURL_SSLVERSION_TLSv1_3;
        default:
            throw ENvDFeException(VersaoBibliotecaTLS() + ", não suporta " + NomeSSLType(t));
    }
}

// libcurl keeps a pointer to this list and doesn't copy it, so the list stays in the state until
// the next exchange or the destructor. A list from an earlier call is freed first.
CURLcode AjustarCabecalhos(TEstadoCurl& e, const std::vector<std::string>& linhas) {
    if (e.cabecalhos) {
        curl_slist_free_all(e.cabecalhos);
        e.cabecalhos = nullptr;
    }
    // Only what the carrier sends: no "Accept: */*", no "Expect: 100-continue".
    std::vector<std::string> todas = linhas;
    // A name with nothing after the colon tells libcurl to leave out the header it would add by
    // itself.
    todas.emplace_back("Accept:");
    todas.emplace_back("Expect:");
    for (const auto& l : todas) {
        // A line break inside a value would end the header and start another one in the request,
        // so the whole request is refused.
        if (l.find_first_of("\r\n") != std::string::npos) return CURLE_BAD_FUNCTION_ARGUMENT;
        // The append returns null on failure and leaves the old list intact. Storing the result
        // only after the test keeps that list owned, and freed later, by the state.
        curl_slist* n = curl_slist_append(e.cabecalhos, l.c_str());
        if (!n) return CURLE_OUT_OF_MEMORY;
        e.cabecalhos = n;
    }
    return curl_easy_setopt(e.curl, CURLOPT_HTTPHEADER, e.cabecalhos);
}

// libcurl keeps the pointer to the body without copying it: corpo must neither change nor be
// destroyed until the transfer ends. The explicit size lets it contain zero bytes. A method other
// than GET and POST is sent like a POST with its name replaced.
CURLcode AjustarMetodo(CURL* c, const std::string& metodo, const std::string& corpo) {
    CURLcode rc;
    if (metodo == "GET") {
        rc = curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        rc =
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
        if (rc == CURLE_OK) rc = curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.data());
        if (rc == CURLE_OK && metodo != "POST")
            rc = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.c_str());
    }
    return rc;
}

// Tells a chain that ends in no trusted CA from the other verification failures, such as an
// expired certificate, so that the user can be told to install the CA.
bool RaizNaoConfiavel(long resultado) {
    switch (resultado) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED:
            return true;
        default:
            return false;
    }
}

// For time and size items of type curl_off_t alone: libcurl writes through the pointer according
// to the item, so one of another type would corrupt v. A failed query gives 0.
curl_off_t Info(CURL* c, CURLINFO i) {
    curl_off_t v = 0;
    curl_easy_getinfo(c, i, &v);
    return v;
}

// Performs the transfer, watching every 50 ms for a stall longer than `parado` (once the
// connection is up) and for an abort. A token key is used under its module's lock, as
// every use of the token is.
CURLcode Executar(TEstadoCurl& e) {
    using Relogio = std::chrono::steady_clock;
    // The lock is taken for the whole transfer, because the handshake that signs with the key
    // can't be separated from the rest. Exchanges with keys of the same module therefore run one
    // after another; without a module no lock is held.
    TModuloPKCS11* modulo = e.credencial ? e.credencial->Modulo() : nullptr;
    std::unique_lock<std::recursive_mutex> travaToken;
    if (modulo) travaToken = std::unique_lock(modulo->Trava());

    if (!e.multi) e.multi = curl_multi_init();
    CURLM* multi = e.multi;
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, e.curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode rc = CURLE_OK;
    bool conectado = false;
    // No real sum is negative, so the first look after connecting counts as movement and starts
    // the stall clock.
    curl_off_t movidos = -1;
    auto ultimoMovimento = Relogio::now();
    int rodando = 1;
    for (;;) {
        if (curl_multi_perform(multi, &rodando) != CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (!rodando) break;
        if (e.Abortado()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // This time stays zero until name, connection and handshake are done. Before that the
        // connect time-out applies, so a slow handshake isn't mistaken for a stall.
        if (!conectado && Info(e.curl, CURLINFO_PRETRANSFER_TIME_T) > 0) {
            conectado = true;
            ultimoMovimento = Relogio::now();
        }
        if (conectado) {
            // Header bytes aren't part of the downloaded size, so the header lines are added to
            // show that an answer is arriving. The sum may also fall, when a new answer clears the
            // list; that is movement too, hence a test for difference and not for growth.
            const curl_off_t agora = Info(e.curl, CURLINFO_SIZE_UPLOAD_T) +
                                     Info(e.curl, CURLINFO_SIZE_DOWNLOAD_T) +
                                     static_cast<curl_off_t>(e.cabecalhosResp.Count());
            if (agora != movidos) {
                movidos = agora;
                ultimoMovimento = Relogio::now();
            } else if (Relogio::now() - ultimoMovimento > std::chrono::milliseconds(e.parado)) {
                std::snprintf(e.erro, sizeof e.erro,
                              "Tempo esgotado: nenhum dado por %ld milissegundos", e.parado);
                rc = CURLE_OPERATION_TIMEDOUT;
                break;
            }
        }
        // Waits for activity on the sockets, at most 50 ms, so that the loop neither spins nor
        // goes long without looking at the abort signals and the stall clock.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // The transfer's own result exists only if it ran to its end. After a break, rodando is still
    // set and the code chosen in the loop stands.
    if (!rodando) {
        int restantes = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &restantes))
            if (m->msg == CURLMSG_DONE && m->easy_handle == e.curl) rc = m->data.result;
    }
    long novas = 0;
    if (curl_easy_getinfo(e.curl, CURLINFO_NUM_CONNECTS, &novas) == CURLE_OK && novas > 0)
        gConexoesAbertas += static_cast<std::uint64_t>(novas);
    // Zero for a request over a connection already open.
    const curl_off_t tls = Info(e.curl, CURLINFO_APPCONNECT_TIME_T);
    if (tls > 0) {
        // From TCP connected to TLS ready: with 20000 and 65000 microseconds, 45000 are added. The
        // floor of zero matters because a negative difference cast to unsigned would become a huge
        // number.
        gMicrossegundosHandshake +=
            static_cast<std::uint64_t>(std::max<curl_off_t>(0, tls - Info(e.curl, CURLINFO_CONNECT_TIME_T)));
    }
    gMicrossegundosTrocas += static_cast<std::uint64_t>(Info(e.curl, CURLINFO_TOTAL_TIME_T));
    // Takes the handle out so that it can be added again for the next exchange; the open
    // connection stays behind in the multi handle.
    curl_multi_remove_handle(multi, e.curl);
    return rc;
}

// Prefers the text libcurl wrote for this failure, which names hosts and causes, to the general
// description of the code.
std::string TextoCurl(const TEstadoCurl& e, CURLcode rc) {
    return e.erro[0] ? std::string(e.erro) : std::string(curl_easy_strerror(rc));
}

// A libcurl failure as one of the carriers' error codes, with its detail.
int CodigoInterno(TEstadoCurl& e, CURLcode rc, std::string& detalhe) {
    detalhe = TextoCurl(e, rc);
    // The two causes known to this code come before the switch. A body over the limit ends as a
    // write error, which the switch would report as a plain internal error with libcurl's text.
    if (e.excedeu || rc == CURLE_FILESIZE_EXCEEDED) {
        detalhe =
            "A resposta do servidor excede o limite de " + std::to_string(e.maximo) + " bytes";
        return ERRO_INTERNO;
    }
    if (e.erroCertificado) {
        detalhe = e.detalheCertificado;
        return e.erroCertificado;
    }
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return ERRO_TIMEOUT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERRO_NOME_NAO_RESOLVIDO;
        case CURLE_COULDNT_CONNECT:
            return ERRO_CONEXAO_FALHOU;
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return ERRO_CONEXAO_ENCERRADA;
        case CURLE_RECV_ERROR:
            return ERRO_CONEXAO_REDEFINIDA;
        case CURLE_ABORTED_BY_CALLBACK:
            detalhe = "Conexão foi abortada";
            return ERRO_OPERACAO_CANCELADA;
        case CURLE_PEER_FAILED_VERIFICATION: {
            long resultado = X509_V_OK;
            // The code alone covers every verification failure. A wrong host name leaves the chain
            // result at X509_V_OK and so counts as a bad server certificate, while a self-signed
            // one counts as an untrusted CA.
            curl_easy_getinfo(e.curl, CURLINFO_SSL_VERIFYRESULT, &resultado);
            return RaizNaoConfiavel(resultado) ? ERRO_CA_NAO_CONFIAVEL : ERRO_CERTIFICADO_SERVIDOR;
        }
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ISSUER_ERROR:
            return ERRO_CERTIFICADO_SERVIDOR;
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ERRO_REVOGACAO_OFFLINE;
        case CURLE_SSL_CERTPROBLEM:
            return ERRO_CHAVE_PRIVADA;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return ERRO_CANAL_SEGURO;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERRO_PROTOCOLO_DESCONHECIDO;
        case CURLE_URL_MALFORMAT:
            return ERRO_URL_INVALIDA;
        default:
            return ERRO_INTERNO;
    }
}

// The URL without user information and fragment, and its parts.
struct TPartesURL {
    bool valida = false;
    std::string url, protocolo, host, porta, caminho;  // caminho: path with query
    bool portaPadrao = true;
};

TPartesURL Dividir(const std::string& url) {
    TPartesURL r;
    CURLU* u = curl_url();
    if (!u) return r;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto parte = [&](CURLUPart p, std::string& destino) {
            char* v = nullptr;
            if (curl_url_get(u, p, &v, 0) == CURLUE_OK && v) destino = v;
            // The parser allocates each part for the caller, so it must be given back with
            // curl_free; null is accepted.
            curl_free(v);
        };
        parte(CURLUPART_SCHEME, r.protocolo);
        parte(CURLUPART_HOST, r.host);
        parte(CURLUPART_PORT, r.porta);
        std::string caminho, consulta;
        parte(CURLUPART_PATH, caminho);
        parte(CURLUPART_QUERY, consulta);
        r.protocolo = Minusculas(r.protocolo);
        r.caminho = (caminho.empty() ? "/" : caminho) + (consulta.empty() ? "" : "?" + consulta);
        const std::string padrao = r.protocolo == "https" ? "443" : "80";
        r.portaPadrao = r.porta.empty() || r.porta == padrao;
        curl_url_set(u, CURLUPART_USER, nullptr, 0);
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
        parte(CURLUPART_URL, r.url);
        r.valida = !r.host.empty() && (r.protocolo == "http" || r.protocolo == "https");
    }
    curl_url_cleanup(u);
    return r;
}

// The address for error texts: without user and password.
std::string URLSemCredenciais(const std::string& url) {
    const auto esquema = url.find("://");
    const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
    const auto fimHost = url.find_first_of("/?#", inicio);
    const auto arroba = url.rfind('@', fimHost == std::string::npos ? url.size() : fimHost);
    if (arroba == std::string::npos || arroba < inicio) return url;
    return url.substr(0, inicio) + url.substr(arroba + 1);
}

// Thrown by Enviar so that an unwanted HTTP status takes the same road as a failed transfer. Its
// text is empty because the status already stands in the message built there.
struct TEnvioStatusHttp : std::exception {
    const char* what() const noexcept override { return ""; }
};

}  // namespace

// Holds at most one idle handle with its open connections. Retomar takes it out and Guardar puts
// it back, so an exchange that raises in between destroys the handle and nothing of a broken
// connection is reused.
struct TConexaoHttp {
    std::unique_ptr<TEstadoCurl> estado;
    std::string identidade;

    // The handle for an exchange of `id`: the kept one, made ready again, when it was
    // opened with the same identity; otherwise a new one (the kept one is closed with its
    // connections).
    std::unique_ptr<TEstadoCurl> Retomar(const std::string& id) {
        std::unique_ptr<TEstadoCurl> e = std::move(estado);
        if (e && e->curl && !id.empty() && id == identidade) {
            e->Reiniciar();
            return e;
        }
        return std::make_unique<TEstadoCurl>();
    }
    // Kept for the next exchange, after one that went through.
    void Guardar(std::unique_ptr<TEstadoCurl> e, std::string id) {
        // The handle may still hold pointers to the finished exchange's credential and CAs. They
        // aren't used while it is idle, and Retomar has Reiniciar clear them before the next
        // transfer.
        estado = std::move(e);
        identidade = std::move(id);
    }
};

// The three totals are read one after another, so exchanges running meanwhile may show in one and
// not yet in another. 2500000 microseconds come out as 2.5 seconds.
TEstatisticasHttp EstatisticasHttp() {
    TEstatisticasHttp r;
    r.Conexoes = gConexoesAbertas.load();
    r.SegundosHandshake = static_cast<double>(gMicrossegundosHandshake.load()) / 1e6;
    r.SegundosTrocas = static_cast<double>(gMicrossegundosTrocas.load()) / 1e6;
    return r;
}

// ------------------------------------------------------------------------------------

std::string THttpHeader::GetHeaderValue(const std::string& nome) const {
    const std::string procurado = Minusculas(nome);
    for (const auto& l : FLinhas) {
        const auto p = l.find(':');
        if (p == std::string::npos) continue;
        if (Minusculas(Aparar(l.substr(0, p))) == procurado) return Aparar(l.substr(p + 1));
    }
    return {};
}

std::string THttpHeader::Text() const {
    std::string r;
    for (std::size_t i = 0; i < FLinhas.size(); ++i) r += (i ? "\r\n" : "") + FLinhas[i];
    return r;
}

// Takes references of its own, so the caller keeps and frees those it passed in. ReterUso is
// matched by SoltarUso in the destructor, which holds the module in use for as long as the key
// exists.
TCredencialHttp::TCredencialHttp(X509* certificado, STACK_OF(X509) * cadeia, EVP_PKEY* chave,
                                 std::shared_ptr<TModuloPKCS11> modulo)
    : FModulo(std::move(modulo)) {
    if (certificado && X509_up_ref(certificado) == 1) FCertificado = certificado;
    if (chave && EVP_PKEY_up_ref(chave) == 1) FChave = chave;
    if (cadeia) {
        FCadeia = sk_X509_new_null();
        for (int i = 0; FCadeia && i < sk_X509_num(cadeia); ++i) {
            X509* x = sk_X509_value(cadeia, i);
            if (X509_up_ref(x) != 1) continue;
            // If the push fails, nobody else holds the reference just taken, so it is released
            // here.
            if (!sk_X509_push(FCadeia, x)) X509_free(x);
        }
    }
    if (FModulo) FModulo->ReterUso();
}

// The module is let go last, after the key that may depend on it. The lock's block has ended by
// then, so SoltarUso is called without this lock.
TCredencialHttp::~TCredencialHttp() {
    if (FChave) {
        // A token key is released under its module's lock, like every use of it.
        if (FModulo) {
            std::lock_guard trava(FModulo->Trava());
            EVP_PKEY_free(FChave);
        } else {
            EVP_PKEY_free(FChave);
        }
    }
    X509_free(FCertificado);
    if (FCadeia) sk_X509_pop_free(FCadeia, X509_free);
    if (FModulo) FModulo->SoltarUso();
}

TListaCAs::TListaCAs(const std::string& arquivo) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec))
        throw ENvDFeException("Arquivo: " + arquivo + " não encontrado");
    const auto escrito = std::filesystem::last_write_time(arquivo, ec);
    // Path, size and time of last write, joined by "|". A CA file that is replaced thus gets
    // another identity, and with it a new trust store and new connections instead of the ones
    // built from the old content.
    FIdentidade = std::filesystem::absolute(arquivo, ec).string() + "|" +
                  std::to_string(std::filesystem::file_size(arquivo, ec)) + "|" +
                  std::to_string(escrito.time_since_epoch().count());
    FILE* f = std::fopen(arquivo.c_str(), "rb");
    if (!f) throw ENvDFeException("Arquivo: " + arquivo + " não encontrado");
    while (X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr)) FCertificados.push_back(x);
    std::fclose(f);
    ERR_clear_error();
    if (FCertificados.empty())
        throw ENvDFeException("Arquivo: " + arquivo + " não contém certificados de AC");
}

TListaCAs::~TListaCAs() {
    for (X509* x : FCertificados) X509_free(x);
}

TParametrosHttp::TParametrosHttp() = default;
TParametrosHttp::~TParametrosHttp() {
    LimparSegredo(ProxyPass);
}
TParametrosHttp::TParametrosHttp(const TParametrosHttp&) = default;
// Written out so that the old password is wiped before the new one is stored; the self-assignment
// test comes first because the wipe would otherwise erase the value to be copied. A new field of
// the class must be added here by hand, while the copy constructor takes it up by itself.
TParametrosHttp& TParametrosHttp::operator=(const TParametrosHttp& o) {
    if (this == &o) return *this;
    LimparSegredo(ProxyPass);
    ProxyHost = o.ProxyHost;
    ProxyPort = o.ProxyPort;
    ProxyUser = o.ProxyUser;
    ProxyPass = o.ProxyPass;
    TimeOut = o.TimeOut;
    SSLType = o.SSLType;
    UseCertificateHTTP = o.UseCertificateHTTP;
    Credencial = o.Credencial;
    CAs = o.CAs;
    TamanhoMaximoResposta = o.TamanhoMaximoResposta;
    return *this;
}

std::string NomeSSLType(TSSLType t) {
    switch (t) {
        case TSSLType::LT_all:
            return "LT_all";
        case TSSLType::LT_SSLv2:
            return "LT_SSLv2";
        case TSSLType::LT_SSLv3:
            return "LT_SSLv3";
        case TSSLType::LT_TLSv1:
            return "LT_TLSv1";
        case TSSLType::LT_TLSv1_1:
            return "LT_TLSv1_1";
        case TSSLType::LT_TLSv1_2:
            return "LT_TLSv1_2";
        case TSSLType::LT_TLSv1_3:
            return "LT_TLSv1_3";
        case TSSLType::LT_SSHv2:
            return "LT_SSHv2";
    }
    return "?";
}

std::string VersaoBibliotecaTLS() {
    return OpenSSL_version(OPENSSL_VERSION);
}

// ------------------------------------------------------------------------------------
// Base back end

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL* ssl) : FSSL(ssl) {}

TDFeSSLHttpClass::~TDFeSSLHttpClass() = default;

// Forgets the previous answer and its codes, so that a request failing early doesn't show the
// status or body of the one before.
void TDFeSSLHttpClass::ConfigConnection() {
    DataResp.clear();
    HeaderResp.Clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
}

std::string TDFeSSLHttpClass::GetLastErrorDesc() {
    return {};
}

void TDFeSSLHttpClass::Execute() {
    ConfigConnection();
}

// Sets a flag and returns at once, so another thread can call it; the thread inside Execute
// notices the flag and ends the transfer there.
void TDFeSSLHttpClass::Abortar() {
    FAbortado.store(true);
}

std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::NovaInstancia() const {
    // The new object has no TDFeSSL and doesn't take over Parametros; whoever asks for it has to
    // fill them in.
    return std::make_unique<TDFeSSLHttpClass>(nullptr);
}

// The method follows from the content: an empty one makes a GET. HeaderReq is cleared, so headers
// set beforehand don't reach the request and Authorization is the one added here. Each
// std::exception leaves as ENvDFeException with codes, address, description and whatever body
// arrived.
std::string TDFeSSLHttpClass::Enviar(const std::string& conteudo, const std::string& url,
                                     const std::string& soapAction, const std::string& mimeType,
                                     const std::string& autorizacao, bool checarStatusHttp) {
    DataReq = conteudo;
    URL = url;
    SoapAction = soapAction;
    MimeType = mimeType;
    Method = conteudo.empty() ? "GET" : "POST";
    HeaderReq.Clear();
    if (!autorizacao.empty()) HeaderReq.AddHeader("Authorization", autorizacao);
    try {
        Execute();
        // Accepts 200, 201 and 202. Without the check a 404 or 500 counts as success and its body
        // is returned.
        if (checarStatusHttp && (HTTPResultCode < 200 || HTTPResultCode > 202))
            throw TEnvioStatusHttp();
    } catch (const std::exception& e) {
        std::string descricao = GetLastErrorDesc();
        if (descricao.empty()) descricao = e.what();
        // 64 bytes are enough: the fixed text takes 34 characters and two ints at most 11 each, 56
        // in all plus the ending zero. The address has no fixed length, so it is joined as a
        // string.
        char cabecalho[64];
        std::snprintf(cabecalho, sizeof cabecalho,
                      "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: ", InternalErrorCode,
                      HTTPResultCode);
        throw ENvDFeException(cabecalho + URLSemCredenciais(url) + "\r\n" + descricao + "\r\n" +
                              DataResp);
    }
    return DataResp;
}

std::unique_ptr<TDFeSSLHttpClass> CriarSSLHttpClass(TSSLHttpLib lib, TDFeSSL* ssl) {
    switch (lib) {
        case TSSLHttpLib::httpWinINet:
            return std::make_unique<TDFeHttpWinHttp>(ssl, true);
        case TSSLHttpLib::httpWinHttp:
            return std::make_unique<TDFeHttpWinHttp>(ssl, false);
        case TSSLHttpLib::httpOpenSSL:
            return std::make_unique<TDFeHttpOpenSSL>(ssl);
        case TSSLHttpLib::httpIndy:
            return std::make_unique<TDFeHttpIndy>(ssl);
        default:
            // Any other value gets the base class, whose Execute contacts no server and leaves the
            // status at 0, so Enviar with the status check on raises an error.
            return std::make_unique<TDFeSSLHttpClass>(ssl);
    }
}

// ------------------------------------------------------------------------------------
// The carriers that stand in for WinHTTP and WinINet

std::string DescricaoErroWin(int codigo, const std::string& detalhe) {
    static const struct {
        int codigo;
        const char* texto;
    } tabela[] = {
        {12002, "TimeOut de Requisição"},
        {12007, "O nome do servidor não pode ser resolvido"},
        {12029, "Conexão com o Servidor falhou"},
        {12030,
         "A conexão com o servidor foi redefinida ou encerrada, ou um protocolo SSL "
         "incompatível foi encontrado"},
        {12031, "A conexão com o servidor foi redefinida"},
        {12045, "Certificado raiz não é confiável pelo provedor de confiança"},
        {12057,
         "Revogação do Certificado não pode ser verificada porque o servidor de revogação está "
         "offline"},
        {12157, "Erro relacionado ao Canal Seguro"},
        {12175,
         "Um ou mais erros foram encontrados no certificado Secure Sockets Layer (SSL) enviado "
         "pelo servidor"},
        {12185,
         "O contexto para o certificado de cliente SSL não tem uma chave privada associada a "
         "ele. O certificado de cliente pode ter sido importado para o computador sem a chave "
         "privada"},
        {12186, "Falha ao obter a Chave Privada do Certificado para comunicação segura"},
    };
    std::string r = "Erro: " + std::to_string(codigo);
    for (const auto& t : tabela)
        if (t.codigo == codigo) return r + " - " + t.texto;
    if (!detalhe.empty()) r += " - " + detalhe;
    return r;
}

struct TNvWinReqResp::TEstado {
    // Set from AbrirSessao until GuardarConexao or CloseConnection; between requests it is null
    // and the handle rests in `guardada`.
    std::unique_ptr<TEstadoCurl> curl;
    std::string identidade;  // of `curl`
    TConexaoHttp guardada;   // kept between requests
    std::atomic<bool> abortado{false};
};

TNvWinReqResp::TNvWinReqResp() : FEstado(std::make_unique<TEstado>()) {}

TNvWinReqResp::~TNvWinReqResp() {
    LimparSegredo(ProxyPass);
}

// Puts the request's own fields back to their defaults. Address, proxy, CAs and the kept
// connection aren't touched, so a following request can still reuse the connection.
void TNvWinReqResp::Reset() {
    HeaderReq.Clear();
    TimeOut = 10000;
    Method = "GET";
    MimeType = "text/html";
    Charsets = "utf-8";
    SOAPAction.clear();
    Certificado.reset();
    Data.clear();
    FRedirecionamentos = 0;
}

void TNvWinReqResp::SetURL(const std::string& url) {
    FURL = url;
    const TPartesURL p = Dividir(url);
    FProtocolo = p.protocolo;
    FHost = p.host;
    // An address without a port gets the default of its protocol, which SetHeaderReq needs to
    // decide whether the Host line names the port. An invalid address raises nothing here;
    // AbrirConexao reports it.
    FPorta = p.porta.empty() ? (p.protocolo == "https" ? "443" : "80") : p.porta;
    FPath = p.caminho;
}

std::string TNvWinReqResp::GetErrorDesc() {
    return DescricaoErroWin(FUltimoErro, FDetalheErro);
}

void TNvWinReqResp::Abortar() {
    FEstado->abortado.store(true);
}

// Each step after AbrirSessao starts with this, so an abort between two steps takes effect at the
// next one. A step called without an open session ends in the same error.
void TNvWinReqResp::ChecarConexao() {
    if (!FConectado || !FEstado->curl || FEstado->abortado.load() ||
        (SinalAbortar && SinalAbortar->load())) {
        FUltimoErro = ERRO_OPERACAO_CANCELADA;
        FDetalheErro = "Conexão foi abortada";
        throw ENvWinReqResp("Conexão foi abortada");
    }
}

// Doesn't return. Code and detail are stored first because GetErrorDesc, called for the message,
// reads them from the fields.
void TNvWinReqResp::Falhar(const char* formato, int codigo, const std::string& detalhe) {
    FUltimoErro = codigo;
    FDetalheErro = detalhe;
    throw ENvWinReqResp(Formatar(formato, GetErrorDesc()));
}

void TNvWinReqResp::IniciarRequisicao() {
    FStatus = 0;
    HeaderResp.Clear();
    FUltimoErro = 0;
    FDetalheErro.clear();
}

void TNvWinReqResp::AbrirSessao() {
    const bool https = Dividir(FURL).protocolo == "https";
    // For plain http the certificate is left out and the version is 0, so a handle opened for http
    // isn't taken for https, or the reverse. VersaoTLSDaSessao may raise here, before any session
    // exists.
    FEstado->identidade = IdentidadeConexao(
        https ? Certificado.get() : nullptr, CAs.get(), https ? VersaoTLSDaSessao() : 0, ProxyHost,
        ProxyPort, ProxyUser);
    auto e = FEstado->guardada.Retomar(FEstado->identidade);
    if (!e->curl) Falhar("Falha abrindo Sessão HTTP. %s", ERRO_INTERNO, "libcurl não iniciou");
    // Must come before OpcoesComuns, which copies the limit into the handle. The two abort signals
    // are this object's own and the one lent by the back end.
    e->maximo = TamanhoMaximoResposta;
    e->abortar[0] = &FEstado->abortado;
    e->abortar[1] = SinalAbortar;
    e->cas = CAs.get();
    OpcoesComuns(*e, UserAgent());
    if (AjustarProxy(e->curl, ProxyHost, ProxyPort, ListaSemProxy()) != CURLE_OK)
        Falhar("Falha abrindo Sessão HTTP. %s", ERRO_INTERNO, TextoCurl(*e, CURLE_OK));
    // Handed over only when complete. A failure above destroys the local handle and leaves
    // FEstado->curl null, which Execute checks before it reads anything from it.
    FEstado->curl = std::move(e);
    FConectado = true;
}

void TNvWinReqResp::SetConnectionTimeOut() {
    ChecarConexao();
    if (AjustarTimeouts(*FEstado->curl, TimeOut) != CURLE_OK)
        Falhar("Falha ajustando Timeout da Conexão. %s", ERRO_INTERNO);
}

long TNvWinReqResp::VersaoTLSDaSessao() const {
    return VersaoTLS(SSLType);  // raises for what is not offered
}

// Disregards SSLType, so no setting raises an error here: TLS 1.2 is the minimum and newer
// versions are allowed.
long TNvWinINetReqResp::VersaoTLSDaSessao() const {
    return CURL_SSLVERSION_TLSv1_2;
}

void TNvWinReqResp::SetConnectionSSL() {
    ChecarConexao();
    if (curl_easy_setopt(FEstado->curl->curl, CURLOPT_SSLVERSION, VersaoTLSDaSessao()) != CURLE_OK)
        Falhar("Falha ajustando SSL. %s", ERRO_CANAL_SEGURO);
}

void TNvWinReqResp::AbrirConexao() {
    ChecarConexao();
    const TPartesURL p = Dividir(FURL);
    if (!p.valida) {
        const bool semProtocolo =
            !p.protocolo.empty() && p.protocolo != "http" && p.protocolo != "https";
        Falhar("Falha abrindo Conexão HTTP. %s",
               semProtocolo ? ERRO_PROTOCOLO_DESCONHECIDO : ERRO_URL_INVALIDA,
               "Endereço inválido: " + URLSemCredenciais(FURL));
    }
    if (curl_easy_setopt(FEstado->curl->curl, CURLOPT_URL, p.url.c_str()) != CURLE_OK)
        Falhar("Falha abrindo Conexão HTTP. %s", ERRO_URL_INVALIDA);
}

void TNvWinReqResp::AbrirRequisicao() {
    ChecarConexao();
    // AjustarMetodo compares with "GET" and "POST" exactly, and Execute does so again on a
    // redirect. From here to the end of SendData, Data must stay unchanged, since libcurl reads it
    // in place.
    Method = Maiusculas(Method);
    if (AjustarMetodo(FEstado->curl->curl, Method, Data) != CURLE_OK)
        Falhar("Falha abrindo Requisição HTTP. %s", ERRO_INTERNO);
}

void TNvWinReqResp::SetConnectionCertificate() {
    ChecarConexao();
    if (!Certificado || !Certificado->Certificado()) return;
    if (!Certificado->Chave())
        Falhar("Falha ajustando certificado na Conexão. %s", ERRO_CERTIFICADO_SEM_CHAVE);
    // Stores the pointer alone; AjustarContextoTLS loads the certificate during the handshake. A
    // missing key is reported above already, before the server is contacted.
    FEstado->curl->credencial = Certificado.get();
}

void TNvWinReqResp::SetConnectionSecurityFlags() {
    ChecarConexao();
    // The server certificate is always checked: trusted chain, host name, dates.
    CURL* c = FEstado->curl->curl;
    if (curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK)
        Falhar("Falha ajustando parâmetros de segurança na Conexão. %s", ERRO_CANAL_SEGURO);
}

void TNvWinReqResp::SetProxyUser() {
    ChecarConexao();
    if (ProxyHost.empty()) return;
    if (AjustarUsuarioProxy(FEstado->curl->curl, ProxyUser, ProxyPass) != CURLE_OK)
        Falhar("Falha ajustando Usuário no Proxy. %s", ERRO_INTERNO);
}

void TNvWinReqResp::SetHeaderReq() {
    ChecarConexao();
    std::vector<std::string> linhas;
    const bool portaPadrao =
        (FProtocolo == "https" && FPorta == "443") || (FProtocolo == "http" && FPorta == "80");
    // The port is named when it isn't the protocol's default: "Host: h" for https on 443, "Host:
    // h:8443" on 8443. This line replaces the one libcurl would write.
    linhas.push_back("Host: " + FHost + (portaPadrao ? "" : ":" + FPorta));
    for (const auto& l : HeaderReq.Linhas()) linhas.push_back(l);
    if (!MimeType.empty()) {
        // A content type that names its charset already keeps it alone.
        const bool temCharset = Minusculas(MimeType).find("charset=") != std::string::npos;
        // "text/xml" with Charsets "utf-8" becomes "text/xml; charset=utf-8".
        linhas.push_back("Content-Type: " + MimeType +
                         (temCharset || Charsets.empty() ? "" : "; charset=" + Charsets));
    }
    if (!Charsets.empty()) linhas.push_back("Accept-Charset: " + Charsets);
    if (!SOAPAction.empty()) linhas.push_back("SOAPAction: \"" + SOAPAction + "\"");
    if (AjustarCabecalhos(*FEstado->curl, linhas) != CURLE_OK)
        Falhar("Falha ajustando o Cabeçalho da Requisição. %s", ERRO_INTERNO, "Cabeçalho inválido");
}

void TNvWinReqResp::SendData() {
    ChecarConexao();
    TEstadoCurl& e = *FEstado->curl;
    const CURLcode rc = Executar(e);
    if (rc == CURLE_OK) return;
    std::string detalhe;
    const int codigo = CodigoInterno(e, rc, detalhe);
    // An abort was asked for by the program, so its text goes out bare, without the prefix and
    // error number that Falhar would add.
    if (rc == CURLE_ABORTED_BY_CALLBACK && !e.excedeu) {
        FUltimoErro = codigo;
        FDetalheErro = detalhe;
        throw ENvWinReqResp("Conexão foi abortada");
    }
    // From here on the text names the phase that failed, latest first: headers seen means reading
    // the answer; a pretransfer time above zero means the connection was ready and no answer came;
    // otherwise the request didn't get out.
    if (e.erroCertificado) Falhar("Falha ajustando certificado na Conexão. %s", codigo, detalhe);
    if (e.recebeuCabecalho) Falhar("Falha ao Ler Dados da Resposta. %s", codigo, detalhe);
    curl_off_t inicio = 0;
    curl_easy_getinfo(e.curl, CURLINFO_PRETRANSFER_TIME_T, &inicio);
    if (inicio > 0) Falhar("Falha ao Receber Resposta. %s", codigo, detalhe);
    Falhar("Falha Enviando a Requisição. %s", codigo, detalhe);
}

void TNvWinReqResp::ReceiveResponse() {
    ChecarConexao();
    long status = 0;
    curl_easy_getinfo(FEstado->curl->curl, CURLINFO_RESPONSE_CODE, &status);
    FStatus = static_cast<int>(status);
    HeaderResp = FEstado->curl->cabecalhosResp;
}

void TNvWinReqResp::ReadData(std::string& resposta) {
    ChecarConexao();
    resposta = std::move(FEstado->curl->corpo);
    // A string that was moved from has an unspecified content, so it is emptied explicitly.
    FEstado->curl->corpo.clear();
}

void TNvWinReqResp::CloseConnection() {
    FEstado->curl.reset();
    FConectado = false;
}

void TNvWinReqResp::GuardarConexao() {
    FEstado->guardada.Guardar(std::move(FEstado->curl), FEstado->identidade);
    FConectado = false;
}

// The order of the steps is fixed: AbrirSessao creates the handle that the others need, and the
// options must all be set before SendData. Each pass of the loop is one request; a redirect
// changes the fields and goes round again. After ten redirects, or without a Location, the
// redirect's own answer is what the caller gets.
void TNvWinReqResp::Execute(std::string& resposta) {
    IniciarRequisicao();
    resposta.clear();
    for (;;) {
        try {
            AbrirSessao();
            SetConnectionTimeOut();
            const bool https = Dividir(FURL).protocolo == "https";
            if (https) SetConnectionSSL();
            AbrirConexao();
            AbrirRequisicao();
            if (https) SetConnectionCertificate();
            SetConnectionSecurityFlags();
            SetProxyUser();
            SetHeaderReq();
            SendData();
            ReceiveResponse();
            ReadData(resposta);
        } catch (...) {
            // A failure inside AbrirSessao leaves no handle, and then there is nothing to collect.
            if (FEstado->curl) {
                // What came before the failure stays readable.
                long status = 0;
                curl_easy_getinfo(FEstado->curl->curl, CURLINFO_RESPONSE_CODE, &status);
                FStatus = static_cast<int>(status);
                HeaderResp = FEstado->curl->cabecalhosResp;
                resposta = std::move(FEstado->curl->corpo);
            }
            CloseConnection();
            throw;
        }
        // The connection stays open for the next request (a redirect's too).
        GuardarConexao();

        const int s = FStatus;
        if ((s != 301 && s != 302 && s != 303 && s != 307) || FRedirecionamentos >= 10) break;
        std::string local = HeaderResp.GetHeaderValue("Location");
        // Anything from the first semicolon on is cut off: "/x;y=1" becomes "/x". Without a
        // semicolon, find gives npos and the whole value is kept.
        local = Aparar(local.substr(0, local.find(';')));
        if (local.empty()) break;

        const TPartesURL atual = Dividir(FURL);
        std::string novo;
        if (local.rfind("//", 0) == 0) {
            novo = atual.protocolo + ":" + local;
        } else if (local.find("://") != std::string::npos) {
            novo = local;
        } else if (ComecaCom(local, "www.")) {
            novo = atual.protocolo + "://" + local;
        } else {
            const std::string origem =
                atual.protocolo + "://" + atual.host + (atual.portaPadrao ? "" : ":" + atual.porta);
            if (local[0] == '/') {
                novo = origem + local;
            } else {
                const std::string caminho = atual.caminho.substr(0, atual.caminho.find('?'));
                novo = origem + caminho.substr(0, caminho.rfind('/') + 1) + local;
            }
        }
        // The request (and the certificate's session) never drops to plain text.
        if (atual.protocolo == "https" && Dividir(novo).protocolo != "https")
            Falhar("Falha ao Receber Resposta. %s", ERRO_HTTPS_PARA_HTTP,
                   "Redirecionamento de HTTPS para HTTP recusado");

        ++FRedirecionamentos;
        SetURL(novo);
        // Headers given for the first address, such as Authorization, aren't passed on to the
        // place it redirects to.
        HeaderReq.Clear();
        // A 303 always turns into a GET, a 301 or 302 only from a POST. A 307 keeps the method,
        // and with it the body.
        if (s == 303 || ((s == 301 || s == 302) && Method == "POST")) Method = "GET";
        // A 307 repeats the request as it was; any other becomes a plain new request.
        if (s != 307) {
            Data.clear();
            MimeType = "text/html";
        }
        resposta.clear();
        HeaderResp.Clear();
        FStatus = 0;
    }
}

// ------------------------------------------------------------------------------------

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL* ssl, bool winINet)
    : TDFeSSLHttpClass(ssl), FWinINet(winINet) {
    if (winINet)
        FReqResp = std::make_unique<TNvWinINetReqResp>();
    else
        FReqResp = std::make_unique<TNvWinHTTPReqResp>();
    // Lends the back end's abort signal to the object that runs the transfer, so an abort asked of
    // the back end reaches Executar.
    FReqResp->SinalAbortar = SinalAbortar();
}

TDFeHttpWinHttp::~TDFeHttpWinHttp() = default;

// Reached through the base Execute, before the request runs. Reset comes first because it would
// wipe the fields copied after it; it also drops the previous certificate, so with
// UseCertificateHTTP off none is sent. The password is left by Reset and is therefore wiped here
// before being replaced.
void TDFeHttpWinHttp::ConfigConnection() {
    TDFeSSLHttpClass::ConfigConnection();
    TNvWinReqResp& r = *FReqResp;
    r.Reset();
    r.ProxyHost = Parametros.ProxyHost;
    r.ProxyPort = Parametros.ProxyPort;
    r.ProxyUser = Parametros.ProxyUser;
    LimparSegredo(r.ProxyPass);
    r.ProxyPass = Parametros.ProxyPass;
    r.SetURL(URL);
    r.Method = Method;
    r.MimeType = MimeType;
    r.SOAPAction = SoapAction;
    r.HeaderReq = HeaderReq;
    if (Parametros.UseCertificateHTTP) r.Certificado = Parametros.Credencial;
    r.CAs = Parametros.CAs;
    r.SSLType = Parametros.SSLType;
    r.TimeOut = Parametros.TimeOut;
    r.TamanhoMaximoResposta = Parametros.TamanhoMaximoResposta;
    r.Data = DataReq;
}

// Empty when no internal error was recorded, as with an unwanted HTTP status; Enviar then falls
// back on the text of the exception.
std::string TDFeHttpWinHttp::GetLastErrorDesc() {
    return InternalErrorCode ? FReqResp->GetErrorDesc() : std::string();
}

// The results are copied on both ways out, since Enviar puts codes and body into its error text
// after a failure as well.
void TDFeHttpWinHttp::Execute() {
    TDFeSSLHttpClass::Execute();
    try {
        FReqResp->Execute(DataResp);
    } catch (...) {
        HTTPResultCode = FReqResp->GetHttpResultCode();
        InternalErrorCode = FReqResp->LastError();
        HeaderResp = FReqResp->HeaderResp;
        throw;
    }
    HTTPResultCode = FReqResp->GetHttpResultCode();
    InternalErrorCode = FReqResp->LastError();
    HeaderResp = FReqResp->HeaderResp;
}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpWinHttp::NovaInstancia() const {
    return std::make_unique<TDFeHttpWinHttp>(nullptr, FWinINet);
}

// ------------------------------------------------------------------------------------
// The HTTP client over OpenSSL

namespace {

// The exchange of the two carriers that keep no step structure of their own.
struct TTroca {
    std::vector<std::string> cabecalhos;
    std::string userAgent;
    // On, libcurl follows redirects; off, a redirect's answer is returned as it came.
    bool seguirRedirecionamentos = false;
    // Off, SSLType is disregarded and TLS 1.2 is the minimum, so no setting can raise an error.
    bool escolherVersaoTLS = true;
};

// Performs the request of a back end; failures raise ENvDFeException with the
// detail, having set the back end's codes, answer and headers.
void Trocar(TDFeSSLHttpClass& b, TConexaoHttp& conexao, const TTroca& t,
            const std::atomic<bool>* abortar, std::string& detalheErro,
            const char* erroCertificado) {
    detalheErro.clear();
    const TParametrosHttp& p = b.Parametros;
    // Looked at before anything is prepared, so an abort asked for beforehand opens no connection.
    if (abortar && abortar->load()) {
        b.InternalErrorCode = ERRO_OPERACAO_CANCELADA;
        detalheErro = "Conexão foi abortada";
        throw ENvDFeException(detalheErro);
    }
    const TPartesURL partes = Dividir(b.URL);
    if (!partes.valida) {
        b.InternalErrorCode = ERRO_URL_INVALIDA;
        detalheErro = "Endereço inválido: " + URLSemCredenciais(b.URL);
        throw ENvDFeException(detalheErro);
    }
    const bool https = partes.protocolo == "https";
    const long versaoTLS = https && t.escolherVersaoTLS
                               ? VersaoTLS(p.SSLType)
                               : static_cast<long>(CURL_SSLVERSION_TLSv1_2);
    const bool comCertificado =
        https && p.UseCertificateHTTP && p.Credencial && p.Credencial->Certificado();
    // The proxy user counts only along with a proxy host, because without a host it isn't sent; a
    // leftover user name then doesn't prevent reuse of the connection.
    const std::string identidade =
        IdentidadeConexao(comCertificado ? p.Credencial.get() : nullptr, p.CAs.get(), versaoTLS,
                          p.ProxyHost, p.ProxyPort, p.ProxyHost.empty() ? "" : p.ProxyUser);
    // Local until the end: every throw below destroys the handle with its connections, and the
    // next request starts with a new one.
    std::unique_ptr<TEstadoCurl> guardado = conexao.Retomar(identidade);
    TEstadoCurl& e = *guardado;
    if (!e.curl) throw ENvDFeException("libcurl não iniciou");
    e.maximo = p.TamanhoMaximoResposta;
    e.abortar[0] = abortar;
    e.cas = p.CAs.get();
    OpcoesComuns(e, t.userAgent);
    CURL* c = e.curl;
    curl_easy_setopt(c, CURLOPT_SSLVERSION, versaoTLS);
    AjustarTimeouts(e, p.TimeOut);
    AjustarProxy(c, p.ProxyHost, p.ProxyPort, "");
    if (!p.ProxyHost.empty() && AjustarUsuarioProxy(c, p.ProxyUser, p.ProxyPass) != CURLE_OK) {
        b.InternalErrorCode = ERRO_INTERNO;
        throw ENvDFeException("Erro ao ajustar INTERNET_OPTION_PROXY_USERNAME: " +
                              std::to_string(ERRO_INTERNO));
    }
    if (comCertificado) {
        if (!p.Credencial->Chave()) {
            b.InternalErrorCode = ERRO_CERTIFICADO_SEM_CHAVE;
            detalheErro = DescricaoErroWin(ERRO_CERTIFICADO_SEM_CHAVE, "");
            throw ENvDFeException(std::string(erroCertificado) +
                                  std::to_string(ERRO_CERTIFICADO_SEM_CHAVE));
        }
        e.credencial = p.Credencial.get();
    }
    if (t.seguirRedirecionamentos) {
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        // Never from https down to plain http.
        if (https) curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(c, CURLOPT_URL, partes.url.c_str());
    AjustarMetodo(c, Maiusculas(b.Method), b.DataReq);
    if (AjustarCabecalhos(e, t.cabecalhos) != CURLE_OK) {
        b.InternalErrorCode = ERRO_INTERNO;
        detalheErro = "Cabeçalho inválido";
        throw ENvDFeException(detalheErro);
    }

    const CURLcode rc = Executar(e);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Taken over before the result is examined, so after a failure the back end still shows the
    // status, headers and part of the body that did arrive.
    b.HTTPResultCode = static_cast<int>(status);
    b.HeaderResp = e.cabecalhosResp;
    b.DataResp = std::move(e.corpo);
    if (rc != CURLE_OK) {
        b.InternalErrorCode = CodigoInterno(e, rc, detalheErro);
        if (e.erroCertificado)
            throw ENvDFeException(std::string(erroCertificado) + std::to_string(e.erroCertificado));
        throw ENvDFeException(detalheErro);
    }
    // Only after an exchange that went through: a failed one leaves nothing to reuse.
    conexao.Guardar(std::move(guardado), identidade);
}

}  // namespace

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL* ssl) : TDFeSSLHttpClass(ssl) {}

TDFeHttpOpenSSL::~TDFeHttpOpenSSL() = default;

std::string TDFeHttpOpenSSL::GetLastErrorDesc() {
    return FDetalheErro;
}

// Sends the settings' headers first and those of HeaderReq last. Redirects aren't followed: a 302
// comes back as the result, and Enviar's status check refuses it.
void TDFeHttpOpenSSL::Execute() {
    TDFeSSLHttpClass::Execute();
    FDetalheErro.clear();
    TTroca t;
    t.userAgent = "Synapse OpenSSL Nv/1.0";
    t.cabecalhos.push_back("Host: " + Dividir(URL).host);
    if (!MimeType.empty()) t.cabecalhos.push_back("Content-Type: " + MimeType);
    if (!SoapAction.empty()) t.cabecalhos.push_back("SOAPAction: \"" + SoapAction + "\"");
    for (const auto& l : HeaderReq.Linhas()) t.cabecalhos.push_back(l);
    // Created at the first request and kept in the back end, so later calls on the same object can
    // reuse the open connection.
    if (!FConexao) FConexao = std::make_unique<TConexaoHttp>();
    Trocar(*this, *FConexao, t, SinalAbortar(), FDetalheErro,
           "Erro ao ajustar certificado do cliente: ");
}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpOpenSSL::NovaInstancia() const {
    return std::make_unique<TDFeHttpOpenSSL>(nullptr);
}

// ------------------------------------------------------------------------------------
// The SOAP HTTP transport

TDFeHttpIndy::TDFeHttpIndy(TDFeSSL* ssl) : TDFeSSLHttpClass(ssl) {}

TDFeHttpIndy::~TDFeHttpIndy() = default;

std::string TDFeHttpIndy::GetLastErrorDesc() {
    // Known codes give their fixed text; FDetalheErro shows for the others. Without an internal
    // code the result is empty and Enviar uses the exception's text.
    return InternalErrorCode ? DescricaoErroWin(InternalErrorCode, FDetalheErro) : std::string();
}

void TDFeHttpIndy::Execute() {
    TDFeSSLHttpClass::Execute();
    FDetalheErro.clear();
    TTroca t;
    t.userAgent = "SOAP Nv/1.0";
    t.seguirRedirecionamentos = true;
    t.escolherVersaoTLS = false;  // the system's choice, as the transport's API does
    if (!SoapAction.empty()) t.cabecalhos.push_back("SOAPAction: \"" + SoapAction + "\"");
    // A content type among the given headers is dropped because the one from MimeType is added
    // below, and the request must carry a single one.
    for (const auto& l : HeaderReq.Linhas())
        if (Minusculas(l).rfind("content-type:", 0) != 0) t.cabecalhos.push_back(l);
    t.cabecalhos.push_back("Content-Type: " + MimeType);
    try {
        if (!FConexao) FConexao = std::make_unique<TConexaoHttp>();
        Trocar(*this, *FConexao, t, SinalAbortar(), FDetalheErro,
               "Erro ao ajustar INTERNET_OPTION_CLIENT_CERT_CONTEXT: ");
    } catch (...) {
        // The rule for success holds after a failure too: a part of the body that arrived gives
        // 200, none gives 0. InternalErrorCode keeps the cause in this case.
        HTTPResultCode = DataResp.empty() ? 0 : 200;
        throw;
    }
    // This transport never sees the real status: an answer is a 200.
    HTTPResultCode = DataResp.empty() ? 0 : 200;
    InternalErrorCode = 0;
}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpIndy::NovaInstancia() const {
    return std::make_unique<TDFeHttpIndy>(nullptr);
}

}  // namespace nv
