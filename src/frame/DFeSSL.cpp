// The certificate side of the facade: back-end choice, certificate sources, loading,
// certificate data, digests and signatures of raw data; and the crypto back end base,
// which supplies nothing.
#include "frame/DFeSSL.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "frame/Base64.h"
#include "frame/DFeOpenSSL.h"
#include "frame/DFeWinCrypt.h"
#include "frame/DadosX509.h"
#include "frame/Segredo.h"

namespace nv {

namespace {

// `classe` comes from the virtual NomeClasse(), so the message names the back end in use, for
// example "\"CalcHash\" não suportado em: TDFeSSLCryptClass".
std::string NaoSuportado(const std::string& operacao, const std::string& classe) {
    return "\"" + operacao + "\" não suportado em: " + classe;
}

constexpr size_t kTamanhoChave = 64;
// Each secret uses its own part of the facade's key.
constexpr size_t kDeslocSenha = 0;
constexpr size_t kDeslocProxy = kTamanhoChave / 2;

// OPENSSL_cleanse is used because a plain memset before the buffer is dropped may be optimised
// away. It has to run before clear(), which sets the size to 0 and would leave nothing to wipe.
void Apagar(std::vector<unsigned char>& v) {
    if (!v.empty()) OPENSSL_cleanse(v.data(), v.size());
    v.clear();
}

}  // namespace

// ------------------------------------------------------------------------------------
// Crypto back end base

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ssl) : FSSL(ssl) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

std::string TDFeSSLCryptClass::DadosPFX() {
    return FSSL.DadosPFX();
}

// Turns a file source into a bytes source: it reads the whole file, hands it to the facade and
// goes on through the virtual CarregarCertificadoDeDadosPFX. A back end that can open bytes
// therefore opens files too, without overriding this method.
void TDFeSSLCryptClass::AbrirDeArquivoPFX() {
    const std::string arquivo = FSSL.ArquivoPFX();
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing, so a missing path, a
    // folder and an unreadable parent folder all end in the same message.
    if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec))
        throw ENvDFeException("Arquivo: " + arquivo + " não encontrado");

    std::ifstream f(arquivo, std::ios::binary);
    std::string dados((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that exists but cannot be opened sets failbit without eofbit and is caught here,
    // before the empty text could be reported as an empty file.
    if (!f.good() && !f.eof()) throw ENvDFeException("Erro ao ler o Arquivo: " + arquivo);
    if (dados.empty()) throw ENvDFeException("Arquivo: " + arquivo + " está vazio");

    // SetDadosPFX clears FArquivoPFX, so from here on the source is the bytes: a later reopening
    // does not read the file again until SetArquivoPFX is called. This runs while AbrirCertificado
    // holds FTrava, which works because the mutex is recursive.
    FSSL.SetDadosPFX(dados);
    // The facade has its own copy by now, so the local one can be wiped before loading, which may
    // throw.
    OPENSSL_cleanse(dados.data(), dados.size());
    CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::AbrirDeURLPFX() {
    throw ENvDFeException(NaoSuportado("AbrirDeURLPFX", NomeClasse()));
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() {
    throw ENvDFeException("\"CarregarCertificadoDeDadosPFX\" não implementado em: " + NomeClasse());
}

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() {
    throw ENvDFeException(NaoSuportado("CarregarCertificadoDeNumeroSerie", NomeClasse()));
}

// Empty rather than throwing, because AbrirCertificado calls it after every successful load,
// whatever the back end.
void TDFeSSLCryptClass::LerDadosCertificado() {}

// Goes further than FecharCertificado, which keeps ListaCertificados, but leaves CertificadoLido
// alone. AbrirCertificado calls both.
void TDFeSSLCryptClass::LimparDados() {
    DadosCertificado.Limpar();
    ListaCertificados.clear();
}

std::string TDFeSSLCryptClass::CalcHash(const std::string&, TSSLDgst, bool) {
    throw ENvDFeException(NaoSuportado("CalcHash", NomeClasse()));
}

bool TDFeSSLCryptClass::ValidarHash(const std::string&, TSSLDgst, const std::string&, bool) {
    throw ENvDFeException(NaoSuportado("ValidarHash", NomeClasse()));
}

// Resetting the flag makes the next CarregarCertificadoSeNecessario load again. The source and
// password live in the facade and are kept.
void TDFeSSLCryptClass::FecharCertificado() {
    DadosCertificado.Limpar();
    CertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() {
    throw ENvDFeException(NaoSuportado("SelecionarCertificado", NomeClasse()));
}

void TDFeSSLCryptClass::LerCertificadosStore() {
    throw ENvDFeException(NaoSuportado("LerCertificadosStore", NomeClasse()));
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) {
    throw ENvDFeException(NaoSuportado("CarregarCertificadoPublico", NomeClasse()));
}

// ------------------------------------------------------------------------------------
// Facade

TDFeSSL::TDFeSSL() {
    // The key must be filled before any secret is stored and stay unchanged afterwards, since the
    // stored forms can only be read back with the same bytes.
    FChave.resize(kTamanhoChave);
    // RAND_bytes returns 1 only on success; otherwise each key byte is the low byte of one
    // random_device value.
    if (RAND_bytes(FChave.data(), static_cast<int>(FChave.size())) != 1) {
        std::random_device rd;
        for (auto& b : FChave) b = static_cast<unsigned char>(rd());
    }
    // The base classes stand in until a library is chosen, so the pointers are set from the start
    // and an unsupported crypto operation raises a message instead of meeting a null pointer.
    FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
}

TDFeSSL::~TDFeSSL() {
    // The back ends may still read the facade (token logout) while they close.
    try {
        FSSLCryptClass.reset();
    } catch (...) {
    }
    FSSLXmlSignClass.reset();
    Apagar(FSenha);
    Apagar(FProxyPass);
    Apagar(FChave);
    if (!FDadosPFX.empty()) OPENSSL_cleanse(FDadosPFX.data(), FDadosPFX.size());
}

// The search runs once per process, at the first call, and the static keeps its result; a module
// installed later is not noticed until a restart. The order of the candidates is their priority.
std::string TDFeSSL::ModuloPKCS11Padrao() {
    // The p11-kit proxy offers every token module the system has registered.
    static const std::string modulo = [] {
        std::vector<std::string> candidatos;
#if defined(__x86_64__)
        candidatos.push_back("/usr/lib/x86_64-linux-gnu/p11-kit-proxy.so");
#elif defined(__aarch64__)
        candidatos.push_back("/usr/lib/aarch64-linux-gnu/p11-kit-proxy.so");
#elif defined(__i386__)
        candidatos.push_back("/usr/lib/i386-linux-gnu/p11-kit-proxy.so");
#elif defined(__arm__)
        candidatos.push_back("/usr/lib/arm-linux-gnueabihf/p11-kit-proxy.so");
#endif
        for (const char* c :
             {"/usr/lib64/p11-kit-proxy.so", "/usr/lib/p11-kit-proxy.so",
              "/usr/local/lib/p11-kit-proxy.so", "/usr/lib64/pkcs11/p11-kit-proxy.so",
              "/usr/lib/pkcs11/p11-kit-proxy.so", "/usr/local/lib/pkcs11/p11-kit-proxy.so"})
            candidatos.push_back(c);
        // Any other multiarch folder.
        std::error_code ec;
        // With the error_code, a missing /usr/lib gives an empty loop instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib", ec)) {
            auto p = e.path() / "p11-kit-proxy.so";
            if (e.path().filename().string().find("-linux-") != std::string::npos)
                candidatos.push_back(p.string());
        }
        for (const auto& c : candidatos)
            if (std::filesystem::exists(c, ec)) return c;
        // Nothing was found: the preferred path is returned although it does not exist. The list
        // cannot be empty, because the fixed paths are added on every architecture.
        return candidatos.front();
    }();
    return modulo;
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib v) {
    std::lock_guard trava(FTrava);
    // Choosing the same library keeps the loaded certificate. The pointer is tested too: if a back
    // end's constructor threw in an earlier call, it is null while FSSLCryptLib still holds the
    // old value, and choosing that value again must rebuild it.
    if (v == FSSLCryptLib && FSSLCryptClass) return;
    // Refused before anything is released, so the facade keeps a working back end.
    if (v == TSSLCryptLib::cryCapicom)
        throw ENvDFeException(
            "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    // The loaded certificate goes with the old back end. Sources and password stay in the facade,
    // so the new one can load from them on demand.
    FSSLCryptClass.reset();
    switch (v) {
        case TSSLCryptLib::cryOpenSSL:
            FSSLCryptClass = std::make_unique<TDFeOpenSSL>(*this);
            break;
        case TSSLCryptLib::cryWinCrypt:
            FSSLCryptClass = std::make_unique<TDFeWinCrypt>(*this);
            break;
        default:
            FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
            break;
    }
    FSSLCryptLib = v;
}

// --- sources

void TDFeSSL::SetArquivoPFX(const std::string& v) {
    std::lock_guard trava(FTrava);
    if (v == FArquivoPFX) return;
    FecharCertificado();
    FArquivoPFX = v;
    // Only a real value displaces other sources; setting an empty path leaves them as they are.
    if (!v.empty()) {
        FNumeroSerie.clear();
        // AbrirCertificado tries the bytes before the file, so old bytes left here would be loaded
        // instead of the new file.
        FDadosPFX.clear();
    }
}

void TDFeSSL::SetDadosPFX(const std::string& v) {
    std::lock_guard trava(FTrava);
    // Besides keeping the certificate loaded for equal bytes, this protects a call that passes
    // DadosPFX() itself: `v` would then be the very string wiped below.
    if (v == FDadosPFX) return;
    FecharCertificado();
    if (!FDadosPFX.empty()) OPENSSL_cleanse(FDadosPFX.data(), FDadosPFX.size());
    FDadosPFX = v;
    if (!v.empty()) {
        FArquivoPFX.clear();
        FURLPFX.clear();
        FNumeroSerie.clear();
    }
}

void TDFeSSL::SetURLPFX(const std::string& v) {
    std::lock_guard trava(FTrava);
    if (v == FURLPFX) return;
    FecharCertificado();
    FURLPFX = v;
    if (!v.empty()) {
        FNumeroSerie.clear();
        FDadosPFX.clear();
    }
}

// Normalises before comparing, so "1a 2b 3c" and "1A2B3C" are the same serial and do not unload
// the certificate. Only whitespace is removed; other separators remain.
void TDFeSSL::SetNumeroSerie(const std::string& v) {
    std::string serie;
    for (char c : v)
        if (!std::isspace(static_cast<unsigned char>(c)))
            serie += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::lock_guard trava(FTrava);
    if (serie == FNumeroSerie) return;
    FecharCertificado();
    FNumeroSerie = serie;
    if (!serie.empty()) {
        FArquivoPFX.clear();
        FDadosPFX.clear();
        FURLPFX.clear();
    }
}

// --- secrets: kept XOR-ed with this facade's random key, never in clear

namespace {

// XOR undoes itself, so the same call protects and recovers: 0x41 with key byte 0x5A gives 0x1B,
// and 0x1B with 0x5A gives 0x41 again. The key index wraps: at offset 32 of a 64-byte key, byte 40
// uses key byte 8. `chave` must not be empty, and `destino` needs room for `n` bytes.
void Embaralhar(const std::vector<unsigned char>& chave, size_t desloc, const unsigned char* origem,
                size_t n, unsigned char* destino) {
    for (size_t i = 0; i < n; ++i) destino[i] = origem[i] ^ chave[(desloc + i) % chave.size()];
}

}  // namespace

// The result is a copy in clear text, so wiping it is up to the caller.
std::string TDFeSSL::Senha() const {
    std::string r(FSenha.size(), '\0');
    Embaralhar(FChave, kDeslocSenha, FSenha.data(), FSenha.size(),
               reinterpret_cast<unsigned char*>(r.data()));
    return r;
}

void TDFeSSL::SetSenha(const std::string& v) {
    std::lock_guard trava(FTrava);
    {
        // The inner block ends the life of the clear copy before the new password is stored.
        TSegredo atual(Senha());
        if (atual.Texto() == v) return;
    }
    // The certificate was opened with the old password; closing it makes the next use try the new
    // one.
    FecharCertificado();
    Apagar(FSenha);
    FSenha.resize(v.size());
    Embaralhar(FChave, kDeslocSenha, reinterpret_cast<const unsigned char*>(v.data()), v.size(),
               FSenha.data());
}

std::string TDFeSSL::ProxyPass() const {
    std::string r(FProxyPass.size(), '\0');
    Embaralhar(FChave, kDeslocProxy, FProxyPass.data(), FProxyPass.size(),
               reinterpret_cast<unsigned char*>(r.data()));
    return r;
}

void TDFeSSL::SetProxyPass(const std::string& v) {
    std::lock_guard trava(FTrava);
    // Unlike SetSenha, this does not close the certificate, which does not depend on the proxy
    // password.
    Apagar(FProxyPass);
    FProxyPass.resize(v.size());
    Embaralhar(FChave, kDeslocProxy, reinterpret_cast<const unsigned char*>(v.data()), v.size(),
               FProxyPass.data());
}

// --- certificate

void TDFeSSL::AbrirCertificado() {
    std::lock_guard trava(FTrava);
    FSSLCryptClass->FecharCertificado();
    FSSLCryptClass->LimparDados();

    // The order is a priority: address, bytes, file, serial number. Bytes come before the file
    // because AbrirDeArquivoPFX leaves its content there.
    if (!FURLPFX.empty())
        FSSLCryptClass->AbrirDeURLPFX();
    else if (!FDadosPFX.empty())
        FSSLCryptClass->CarregarCertificadoDeDadosPFX();
    else if (!FArquivoPFX.empty())
        FSSLCryptClass->AbrirDeArquivoPFX();
    else if (!FNumeroSerie.empty())
        FSSLCryptClass->CarregarCertificadoDeNumeroSerie();
    else
        throw ENvDFeException("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");

    FSSLCryptClass->LerDadosCertificado();
    // Set last, so that an exception in loading or reading does not mark the certificate as loaded
    // and the next use tries again.
    FSSLCryptClass->CertificadoLido = true;
}

void TDFeSSL::FecharCertificado() {
    std::lock_guard trava(FTrava);
    if (FSSLCryptClass) FSSLCryptClass->FecharCertificado();
}

void TDFeSSL::CarregarCertificadoSeNecessario() {
    // The test and the load happen under one lock, so two threads arriving together do not both
    // open the certificate.
    std::lock_guard trava(FTrava);
    if (!CertificadoCarregado()) AbrirCertificado();
}

bool TDFeSSL::CertificadoCarregado() const {
    return FSSLCryptClass && FSSLCryptClass->CertificadoLido;
}

std::unique_ptr<TDFeSSL> TDFeSSL::CriarAssinadorParalelo() {
    std::lock_guard trava(FTrava);
    CarregarCertificadoSeNecessario();
    // Only a key in software can sign from two threads at once; a token's key stays
    // behind this facade's lock.
    if (FSSLCryptLib != TSSLCryptLib::cryOpenSSL ||
        FSSLCryptClass->DadosCertificado.TipoChave != TTipoChave::tkA1)
        return nullptr;
    // Asks the back end rather than FDadosPFX, since the back end may hold the bytes it loaded
    // from. Without bytes there is nothing to build a second facade from, hence null.
    TSegredo pfx(FSSLCryptClass->DadosPFX());
    if (pfx.empty()) return nullptr;

    // The copy has its own lock, so it does not wait for this facade. Only what signing needs is
    // carried over; proxy, timeout and other transport settings keep their defaults.
    auto copia = std::make_unique<TDFeSSL>();
    copia->SetSSLCryptLib(FSSLCryptLib);
    copia->SetSSLXmlSignLib(FSSLXmlSignLib);
    copia->SSLDgst = SSLDgst;
    copia->NameSpaceURI = NameSpaceURI;
    copia->AntesDeAssinar = AntesDeAssinar;
    copia->SetDadosPFX(pfx.Texto());
    {
        // FSenha cannot be copied as it stands, because the new facade has a different random key;
        // the password has to be recovered and protected again.
        TSegredo senha(Senha());
        copia->SetSenha(senha.Texto());
    }
    // Loading now raises any error to the caller here, rather than later in the worker thread.
    copia->CarregarCertificadoSeNecessario();
    return copia;
}

// The reference points into the back end: closing the certificate clears its content, and
// SetSSLCryptLib destroys it.
const TDadosCertificado& TDFeSSL::DadosCertificado() {
    CarregarCertificadoSeNecessario();
    return FSSLCryptClass->DadosCertificado;
}

// Like the getters below, it may open the certificate and so raise what AbrirCertificado raises;
// the value returned is a copy.
std::string TDFeSSL::Serie() {
    return DadosCertificado().Serie;
}
std::string TDFeSSL::Titular() {
    return DadosCertificado().Titular;
}
std::string TDFeSSL::NomeTitular() {
    return DadosCertificado().NomeTitular;
}
std::string TDFeSSL::DocumentoTitular() {
    return DadosCertificado().DocumentoTitular;
}
std::string TDFeSSL::Emissor() {
    return DadosCertificado().Emissor;
}
std::string TDFeSSL::NomeEmissor() {
    return DadosCertificado().NomeEmissor;
}
TDataHora TDFeSSL::Vencimento() {
    return DadosCertificado().Vencimento;
}

// Unlike the getters above, this does not load anything; it gives the list as the back end holds
// it.
const TListaCertificados& TDFeSSL::ListaCertificados() const {
    return FSSLCryptClass->ListaCertificados;
}

std::string TDFeSSL::SelecionarCertificado() {
    std::lock_guard trava(FTrava);
    return FSSLCryptClass->SelecionarCertificado();
}

void TDFeSSL::LerCertificadosStore() {
    std::lock_guard trava(FTrava);
    FSSLCryptClass->LerCertificadosStore();
}

bool TDFeSSL::CarregarCertificadoPublico(const std::string& certificadoBase64) {
    std::lock_guard trava(FTrava);
    // Closing comes before the empty check, so a call with empty text returns false and still
    // unloads the current certificate.
    FecharCertificado();
    if (certificadoBase64.empty()) return false;
    return FSSLCryptClass->CarregarCertificadoPublico(certificadoBase64);
}

// --- digests and signatures

std::string TDFeSSL::CalcHash(const std::string& dados, TSSLDgst dgst, int saida, bool assinar) {
    std::lock_guard trava(FTrava);
    if (dados.empty()) throw ENvDFeException("Stream vazio");
    // A plain digest needs no certificate and works with no source configured; only signing opens
    // one.
    if (assinar) CarregarCertificadoSeNecessario();
    std::string bruto = FSSLCryptClass->CalcHash(dados, dgst, assinar);
    // A SHA-1 digest of 20 bytes becomes 40 hex characters or 28 in Base64. `saida` is a plain
    // int, and a value other than these two returns the raw bytes.
    switch (saida) {
        case outHexa:
            return ParaHexMaiusculo(reinterpret_cast<const unsigned char*>(bruto.data()),
                                    bruto.size());
        case outBase64:
            return Aparar(CodificarBase64(bruto));
        default:
            return bruto;
    }
}

bool TDFeSSL::ValidarHash(const std::string& dados, TSSLDgst dgst, const std::string& hash,
                          bool assinado) {
    std::lock_guard trava(FTrava);
    if (dados.empty()) throw ENvDFeException("Stream vazio");
    if (hash.empty()) throw ENvDFeException("Hash vazio");
    if (assinado) CarregarCertificadoSeNecessario();
    // `hash` goes to the back end exactly as received; no hex or Base64 is decoded here.
    return FSSLCryptClass->ValidarHash(dados, dgst, hash, assinado);
}

}  // namespace nv
