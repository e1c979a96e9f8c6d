#include "frame/DFeOpenSSL.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "frame/Base64.h"
#include "frame/DadosX509.h"
#include "frame/Segredo.h"

namespace nv {

namespace {

std::mutex gTravaBibliotecas;
std::atomic<bool> gBibliotecasCarregadas{false};
OSSL_PROVIDER* gPadrao = nullptr;
OSSL_PROVIDER* gLegado = nullptr;

std::string UltimoErroOpenSSL() {
    unsigned long e = ERR_peek_last_error();
    std::string r;
    if (e != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        r = buf;
    }
    ERR_clear_error();
    return r;
}

struct LiberaMD {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};
struct LiberaMDCtx {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct LiberaBIO {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaP12 {
    void operator()(PKCS12* p) const { PKCS12_free(p); }
};

std::unique_ptr<EVP_MD, LiberaMD> BuscarDigest(TSSLDgst dgst) {
    CarregarBibliotecasOpenSSL();
    // SHA-0 has no implementation in OpenSSL 3.
    if (dgst == TSSLDgst::dgstSHA) return nullptr;
    // Fetched once per process and shared by reference count: a fetch searches the
    // providers' tables, which costs more than hashing a signed document.
    // Given back at exit (before the library's own clean-up, which was registered
    // earlier), so that nothing fetched outlives the process's bookkeeping.
    struct TBuscados {
        std::map<TSSLDgst, EVP_MD*> Mds;
        ~TBuscados() {
            for (auto& [d, m] : Mds) EVP_MD_free(m);
        }
    };
    static std::mutex trava;
    static TBuscados buscados;
    std::lock_guard t(trava);
    EVP_MD*& md = buscados.Mds[dgst];
    if (!md) {
        md = EVP_MD_fetch(nullptr, NomeDigest(dgst).c_str(), nullptr);
        ERR_clear_error();
        if (!md) return nullptr;
    }
    if (EVP_MD_up_ref(md) != 1) return nullptr;
    return std::unique_ptr<EVP_MD, LiberaMD>(md);
}

// Address without user and password, for messages.
std::string EnderecoSemCredenciais(const std::string& url) {
    size_t esquema = url.find("://");
    size_t ini = esquema == std::string::npos ? 0 : esquema + 3;
    size_t fimHost = url.find_first_of("/?#", ini);
    size_t arroba = url.rfind('@', fimHost == std::string::npos ? url.size() : fimHost);
    if (arroba == std::string::npos || arroba < ini) return url;
    return url.substr(0, ini) + url.substr(arroba + 1);
}

std::string Formatar(const char* modelo, const std::string& a) {
    std::string r = modelo;
    size_t p = r.find("%s");
    if (p != std::string::npos) r.replace(p, 2, a);
    return r;
}

size_t ReceberDados(char* p, size_t tam, size_t n, void* destino) {
    constexpr size_t kLimite = 16 * 1024 * 1024;  // no PFX is this big
    auto* s = static_cast<std::string*>(destino);
    if (s->size() + tam * n > kLimite) return 0;
    s->append(p, tam * n);
    return tam * n;
}

// Plain GET without client certificate; returns the HTTP status and the body.
long BaixarPFX(const TDFeSSL& ssl, const std::string& url, std::string& corpo) {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    const std::string endereco = EnderecoSemCredenciais(url);
    if (!curl) throw ENvDFeException("Erro ao baixar Certificado de " + endereco);
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, ReceberDados);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &corpo);
    if (ssl.TimeOut > 0)
        curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(ssl.TimeOut));
    TSegredo senhaProxy(ssl.ProxyHost.empty() || ssl.ProxyUser.empty() ? std::string()
                                                                       : ssl.ProxyPass());
    std::string proxy;
    if (!ssl.ProxyHost.empty()) {
        proxy = ssl.ProxyHost + (ssl.ProxyPort.empty() ? "" : ":" + ssl.ProxyPort);
        curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
        if (!ssl.ProxyUser.empty()) {
            curl_easy_setopt(curl.get(), CURLOPT_PROXYUSERNAME, ssl.ProxyUser.c_str());
            curl_easy_setopt(curl.get(), CURLOPT_PROXYPASSWORD, senhaProxy.c_str());
        }
    }
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        throw ENvDFeException("Erro ao baixar Certificado de " + endereco + ": " +
                              (erro[0] ? erro : curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool LerArquivo(const std::string& caminho, std::string& dados) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) return false;
    dados.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

bool EscritoHoje(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0) return false;
    std::time_t t = st.st_mtime, agora = std::time(nullptr);
    std::tm a{}, b{};
    localtime_r(&t, &a);
    localtime_r(&agora, &b);
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

void GravarArquivoSubstituindo(const std::string& caminho, const std::string& dados) {
    // Written beside and renamed, so a failure never leaves half a PFX behind.
    std::filesystem::path destino(caminho);
    std::filesystem::path temp = destino;
    temp += ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(dados.data(), static_cast<std::streamsize>(dados.size()));
        f.close();
        if (!f) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw ENvDFeException("Erro ao gravar o Certificado em: " + caminho);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, destino, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw ENvDFeException("Erro ao gravar o Certificado em: " + caminho);
    }
}

}  // namespace

void CarregarBibliotecasOpenSSL() {
    if (gBibliotecasCarregadas.load(std::memory_order_acquire)) return;
    std::lock_guard trava(gTravaBibliotecas);
    if (gBibliotecasCarregadas.load(std::memory_order_relaxed)) return;
    if (OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                                OPENSSL_INIT_ADD_ALL_DIGESTS,
                            nullptr) != 1 ||
        (gPadrao = OSSL_PROVIDER_load(nullptr, "default")) == nullptr) {
        ERR_clear_error();
        throw ENvDFeException("Erro ao carregar bibliotecas do OpenSSL");
    }
    // Older PFX files (RC2, 3DES) need the legacy provider; without it they still fail
    // with a clear message.
    gLegado = OSSL_PROVIDER_load(nullptr, "legacy");
    ERR_clear_error();
    // Runs before OpenSSL's own clean-up, which was registered earlier.
    std::atexit([] {
        if (gLegado) OSSL_PROVIDER_unload(gLegado);
        if (gPadrao) OSSL_PROVIDER_unload(gPadrao);
    });
    gBibliotecasCarregadas.store(true, std::memory_order_release);
}

std::string NomeDigest(TSSLDgst dgst) {
    switch (dgst) {
        case TSSLDgst::dgstMD2:
            return "MD2";
        case TSSLDgst::dgstMD4:
            return "MD4";
        case TSSLDgst::dgstMD5:
            return "MD5";
        case TSSLDgst::dgstRMD160:
            return "RIPEMD160";
        case TSSLDgst::dgstSHA:
            return "SHA";
        case TSSLDgst::dgstSHA1:
            return "SHA1";
        case TSSLDgst::dgstSHA256:
            return "SHA256";
        case TSSLDgst::dgstSHA512:
            return "SHA512";
    }
    return "?";
}

// ------------------------------------------------------------------------------------

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) {}

TDFeOpenSSL::~TDFeOpenSSL() {
    LiberarCertificado();
}

void TDFeOpenSSL::LiberarCertificado() {
    FChave.reset();
    FCertificado.reset();
    FCadeia.reset();
    if (!FPFX.empty()) OPENSSL_cleanse(FPFX.data(), FPFX.size());
    FPFX.clear();
}

std::string TDFeOpenSSL::DadosPFX() {
    return FPFX.empty() ? TDFeSSLCryptClass::DadosPFX() : FPFX;
}

TMensagensPFX TDFeOpenSSL::MensagensPFX() const {
    return {"Erro ao ler informações do Certificado.\r\nDadosPFX informado não são válidos",
            "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada",
            "Erro ao ler informações do Certificado.\r\nO PFX não contém a Chave Privada do "
            "Certificado"};
}

void TDFeOpenSSL::CarregarPFX(const std::string& pfx) {
    CarregarBibliotecasOpenSSL();
    LiberarCertificado();
    const TMensagensPFX msg = MensagensPFX();

    std::unique_ptr<BIO, LiberaBIO> bio(BIO_new_mem_buf(pfx.data(), static_cast<int>(pfx.size())));
    std::unique_ptr<PKCS12, LiberaP12> p12(bio ? d2i_PKCS12_bio(bio.get(), nullptr) : nullptr);
    if (!p12) {
        ERR_clear_error();
        throw ENvDFeException(msg.Invalido);
    }

    TSegredo senha(FSSL.Senha());
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12.get(), senha.c_str(), &chave, &cert, &ca) != 1) {
        ERR_clear_error();
        throw ENvDFeException(msg.SenhaErrada);
    }
    senha.Limpar();
    std::unique_ptr<EVP_PKEY, LiberaChave> k(chave);
    std::unique_ptr<X509, LiberaX509> c(cert);
    std::unique_ptr<STACK_OF(X509), LiberaCadeia> cadeia(ca ? ca : sk_X509_new_null());

    if (!k) throw ENvDFeException(msg.SemChave);
    // The certificate is the one that matches the key, wherever the PFX put it.
    if (!c || X509_check_private_key(c.get(), k.get()) != 1) {
        ERR_clear_error();
        if (c) sk_X509_push(cadeia.get(), c.release());
        for (int i = 0; i < sk_X509_num(cadeia.get()); ++i) {
            X509* x = sk_X509_value(cadeia.get(), i);
            if (X509_check_private_key(x, k.get()) == 1) {
                c.reset(sk_X509_delete(cadeia.get(), i));
                break;
            }
        }
        ERR_clear_error();
        if (!c) throw ENvDFeException(msg.SemChave);
    }
    FChave = std::move(k);
    FCertificado = std::move(c);
    FCadeia = std::move(cadeia);
    FPFX = pfx;
}

void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
    CarregarPFX(FSSL.DadosPFX());
}

void TDFeOpenSSL::AbrirDeURLPFX() {
    const std::string url = FSSL.URLPFX();
    const std::string arquivo = FSSL.ArquivoPFX();
    const std::string endereco = EnderecoSemCredenciais(url);

    // A file downloaded before serves as long as it is fresh enough.
    bool haviaArquivo = false;
    std::string documentoAnterior;
    std::error_code ec;
    if (!arquivo.empty() && std::filesystem::is_regular_file(arquivo, ec)) {
        std::string dados;
        if (LerArquivo(arquivo, dados)) {
            try {
                CarregarPFX(dados);
                haviaArquivo = true;
                documentoAnterior = DocumentoTitularX509(FCertificado.get());
                auto fim = X509_get0_notAfter(FCertificado.get());
                int dias = 0, segundos = 0;
                bool validoMais15 = ASN1_TIME_diff(&dias, &segundos, nullptr, fim) == 1 &&
                                    (dias > 15 || (dias == 15 && segundos > 0));
                if (validoMais15 || EscritoHoje(arquivo)) {
                    OPENSSL_cleanse(dados.data(), dados.size());
                    return;
                }
            } catch (const ENvDFeException&) {
                // An unreadable file is replaced by the download.
            }
        }
        if (!dados.empty()) OPENSSL_cleanse(dados.data(), dados.size());
        LiberarCertificado();
    }

    std::string corpo;
    long status = BaixarPFX(FSSL, url, corpo);
    if (status < 200 || status > 202) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Http erro %ld, baixando Certificado de ", status);
        throw ENvDFeException(buf + endereco);
    }
    if (corpo.empty())
        throw ENvDFeException(Formatar("Certificado obtido de %s é inválido", endereco));
    try {
        CarregarPFX(corpo);
    } catch (const ENvDFeException&) {
        OPENSSL_cleanse(corpo.data(), corpo.size());
        throw ENvDFeException(Formatar("Certificado obtido de %s é inválido", endereco));
    }
    if (haviaArquivo && DocumentoTitularX509(FCertificado.get()) != documentoAnterior) {
        LiberarCertificado();
        OPENSSL_cleanse(corpo.data(), corpo.size());
        throw ENvDFeException(
            Formatar("CNPJ do Certificado obtido de %s é diferente do CNPJ atual", endereco));
    }
    if (!arquivo.empty()) GravarArquivoSubstituindo(arquivo, corpo);
    OPENSSL_cleanse(corpo.data(), corpo.size());
}

void TDFeOpenSSL::LerDadosCertificado() {
    if (!FCertificado) throw ENvDFeException("Certificado Digital não Carregado!");
    LerDadosX509(FCertificado.get(), DadosCertificado);
    DadosCertificado.TipoChave = TTipoChave::tkA1;
}

std::string TDFeOpenSSL::VersaoBiblioteca() {
    return OpenSSL_version(OPENSSL_VERSION);
}

std::string TDFeOpenSSL::CalcHash(const std::string& dados, TSSLDgst dgst, bool assinar) {
    auto md = BuscarDigest(dgst);
    if (!md) throw ENvDFeException("Erro ao carregar Digest: " + NomeDigest(dgst));

    std::unique_ptr<EVP_MD_CTX, LiberaMDCtx> ctx(EVP_MD_CTX_new());
    if (!ctx) throw ENvDFeException("Erro ao calcular Hash: " + UltimoErroOpenSSL());

    if (!assinar) {
        unsigned char saida[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
            EVP_DigestUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
            EVP_DigestFinal_ex(ctx.get(), saida, &n) != 1)
            throw ENvDFeException("Erro ao calcular Hash: " + UltimoErroOpenSSL());
        return std::string(reinterpret_cast<char*>(saida), n);
    }

    EVP_PKEY* chave = ChavePrivada();
    if (!chave) {
        if (!FCertificado) throw ENvDFeException("Certificado Digital não Carregado!");
        throw ENvDFeException("Chave Privada do Certificado não disponível");
    }
    EVP_PKEY_CTX* pctx = nullptr;
    if (EVP_DigestSignInit(ctx.get(), &pctx, md.get(), nullptr, chave) != 1) {
        ERR_clear_error();
        throw ENvDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                              NomeDigest(dgst));
    }
    if (EVP_PKEY_get_base_id(chave) == EVP_PKEY_RSA &&
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
        ERR_clear_error();
        throw ENvDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                              NomeDigest(dgst));
    }
    size_t tam = 0;
    if (EVP_DigestSignUpdate(ctx.get(), dados.data(), dados.size()) != 1 ||
        EVP_DigestSignFinal(ctx.get(), nullptr, &tam) != 1)
        throw ENvDFeException("Erro ao assinar: " + UltimoErroOpenSSL());
    std::string assinatura(tam, '\0');
    if (EVP_DigestSignFinal(ctx.get(), reinterpret_cast<unsigned char*>(assinatura.data()), &tam) !=
        1)
        throw ENvDFeException("Erro ao assinar: " + UltimoErroOpenSSL());
    assinatura.resize(tam);
    return assinatura;
}

bool TDFeOpenSSL::ValidarHash(const std::string& dados, TSSLDgst dgst, const std::string& hash,
                              bool assinado) {
    if (!assinado) {
        std::string calculado = CalcHash(dados, dgst, false);
        return calculado.size() == hash.size() &&
               CRYPTO_memcmp(calculado.data(), hash.data(), hash.size()) == 0;
    }
    auto md = BuscarDigest(dgst);
    if (!md) throw ENvDFeException("Erro ao carregar Digest: " + NomeDigest(dgst));
    if (!FCertificado) throw ENvDFeException("Certificado Digital não Carregado!");
    EVP_PKEY* publica = X509_get0_pubkey(FCertificado.get());
    if (!publica) throw ENvDFeException("Erro ao ler a Chave Pública do Certificado");

    std::unique_ptr<EVP_MD_CTX, LiberaMDCtx> ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, md.get(), nullptr, publica) != 1) {
        ERR_clear_error();
        throw ENvDFeException("O Provedor de Criptografia não suporta o algoritmo: " +
                              NomeDigest(dgst));
    }
    if (EVP_PKEY_get_base_id(publica) == EVP_PKEY_RSA)
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING);
    int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(hash.data()),
                              hash.size(), reinterpret_cast<const unsigned char*>(dados.data()),
                              dados.size());
    ERR_clear_error();
    return ok == 1;
}

void TDFeOpenSSL::FecharCertificado() {
    LiberarCertificado();
    TDFeSSLCryptClass::FecharCertificado();
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& certificadoBase64) {
    CarregarBibliotecasOpenSSL();
    FecharCertificado();
    // PEM armour is tolerated: only the Base64 between the markers is taken.
    std::string texto = certificadoBase64;
    if (auto ini = texto.find("-----BEGIN"); ini != std::string::npos) {
        auto fimLinha = texto.find('\n', ini);
        auto fim = texto.find("-----END", ini + 10);
        texto = fimLinha == std::string::npos || fim == std::string::npos || fim < fimLinha
                    ? std::string()
                    : texto.substr(fimLinha + 1, fim - fimLinha - 1);
    }
    auto der = DecodificarBase64(texto);
    if (!der || der->empty()) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der->data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
    if (!cert) {
        ERR_clear_error();
        return false;
    }
    FCertificado.reset(cert);
    LerDadosX509(cert, DadosCertificado);
    DadosCertificado.TipoChave = TTipoChave::tkDesconhecida;
    CertificadoLido = !DadosCertificado.Titular.empty();
    if (!CertificadoLido) FecharCertificado();
    return CertificadoLido;
}

}  // namespace nv
