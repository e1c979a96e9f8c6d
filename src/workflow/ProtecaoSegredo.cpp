/*
 * Encrypts short settings with a key held in a file of the user's, and opens them again. Proteger
 * and Desproteger both get the key through LerChave, which checks the folder, opens the file and
 * checks it through the open descriptor; only Proteger lets it create them. Both directions share
 * one block layout and one authenticated text (prefix plus setting name), so a change to either
 * must be made in both and leaves values already stored unopenable. Key failures are raised as
 * ESegredo, which Desproteger turns into its erro text.
 */
#include "workflow/ProtecaoSegredo.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "frame/Base64.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTamChave = 32;
constexpr std::size_t kTamNonce = 12;
constexpr std::size_t kTamTag = 16;

// The key bytes, wiped when they go out of use.
struct TChave {
    std::string bytes;
    ~TChave() {
        // OPENSSL_cleanse is used because a plain memset just before the memory is released could
        // be optimised away.
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

struct LiberarCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, LiberarCtx>;

std::string Modo(mode_t m) {
    char b[8];
    std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m & 07777));
    return b;
}

std::string Motivo(int codigo) {
    return std::strerror(codigo);
}

// The folder of the key: made 0700 when missing; refused when it is no folder, belongs
// to somebody else or others may write in it (they could swap the key).
void GarantirPasta(const fs::path& pasta) {
    std::error_code ec;
    if (!fs::exists(pasta, ec)) {
        const fs::path pai = pasta.parent_path();
        if (!pai.empty() && !fs::exists(pai, ec)) {
            fs::create_directories(pai, ec);
            if (!ec) fs::permissions(pai, fs::perms::owner_all, ec);
        }
        // EEXIST is no failure: another program may have made the folder since the test above, and
        // the checks below judge whatever is there.
        if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST)
            throw ESegredo("Não foi possível criar a pasta da chave de proteção \"" +
                           pasta.string() + "\": " + Motivo(errno));
    }
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0)
        throw ESegredo("Pasta da chave de proteção inacessível \"" + pasta.string() +
                       "\": " + Motivo(errno));
    if (!S_ISDIR(st.st_mode))
        throw ESegredo("\"" + pasta.string() +
                       "\" não é uma pasta; a chave de proteção não pode ser guardada ali.");
    if (st.st_uid != ::geteuid())
        throw ESegredo("A pasta da chave de proteção \"" + pasta.string() +
                       "\" pertence a outro usuário; chave recusada.");
    // Reading by others is allowed here, writing is not: 0755 & 022 is 0, while 0775 & 022 is 020
    // and is refused.
    if ((st.st_mode & 022) != 0)
        throw ESegredo("A pasta da chave de proteção \"" + pasta.string() +
                       "\" pode ser alterada por outros usuários (permissões " + Modo(st.st_mode) +
                       "); chave recusada. Use: chmod 700 \"" + pasta.string() + "\"");
}

// Reads the key from an open descriptor after checking what it is.
std::string LerDescritor(int fd, const std::string& caminho) {
    struct stat st {};
    // The checks use the descriptor and not the path, so they speak of the very file read below,
    // even if the name passes to another file meanwhile.
    if (::fstat(fd, &st) != 0)
        throw ESegredo("Arquivo de chave inacessível \"" + caminho + "\": " + Motivo(errno));
    if (!S_ISREG(st.st_mode))
        throw ESegredo("\"" + caminho + "\" não é um arquivo comum; chave recusada.");
    if (st.st_uid != ::geteuid())
        throw ESegredo("O arquivo de chave \"" + caminho +
                       "\" pertence a outro usuário; chave recusada.");
    // Any right for group or others is refused, which is stricter than for the folder: 0640 & 077
    // is 040.
    if ((st.st_mode & 077) != 0)
        throw ESegredo("O arquivo de chave \"" + caminho +
                       "\" pode ser lido por outros usuários (permissões " + Modo(st.st_mode) +
                       "); chave recusada. Use: chmod 600 \"" + caminho + "\"");
    if (st.st_size != static_cast<off_t>(kTamChave))
        throw ESegredo("O arquivo de chave \"" + caminho + "\" não contém uma chave válida.");
    std::string chave(kTamChave, '\0');
    std::size_t lidos = 0;
    // read may give fewer bytes than asked, so each turn continues from lidos. A call interrupted
    // by a signal is repeated; 0 bytes means the file ended early despite the size check, and what
    // was read is wiped before raising.
    while (lidos < kTamChave) {
        const ssize_t n = ::read(fd, chave.data() + lidos, kTamChave - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            OPENSSL_cleanse(chave.data(), chave.size());
            throw ESegredo("Não foi possível ler o arquivo de chave \"" + caminho + "\".");
        }
        lidos += static_cast<std::size_t>(n);
    }
    return chave;
}

// A new key, written to a private temporary file and linked under the final name, so
// that two programs starting together end with one key, never a half-written one.
void CriarChave(const fs::path& arquivo) {
    TChave nova;
    nova.bytes.resize(kTamChave);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nova.bytes.data()), kTamChave) != 1)
        throw ESegredo("Não foi possível gerar a chave de proteção.");
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems.
    std::string temporario = arquivo.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporario.data());
    if (fd < 0)
        throw ESegredo("Não foi possível criar o arquivo de chave \"" + arquivo.string() +
                       "\": " + Motivo(errno));
    int codigo = 0;
    // All three steps must succeed before the file gets its final name; fsync comes first so that
    // the name does not appear ahead of the bytes. A short write need not set errno, so EIO keeps
    // codigo nonzero.
    if (::fchmod(fd, 0600) != 0 ||
        ::write(fd, nova.bytes.data(), kTamChave) != static_cast<ssize_t>(kTamChave) ||
        ::fsync(fd) != 0)
        codigo = errno ? errno : EIO;
    if (::close(fd) != 0 && codigo == 0) codigo = errno;
    // link, unlike rename, does not replace an existing file; a replaced key would make the values
    // protected with it unopenable. EEXIST means another program's key came first: this one is
    // dropped with the temporary file and LerChave reads the other.
    if (codigo == 0 && ::link(temporario.c_str(), arquivo.c_str()) != 0 && errno != EEXIST)
        codigo = errno;
    ::unlink(temporario.c_str());
    if (codigo != 0)
        throw ESegredo("Não foi possível gravar o arquivo de chave \"" + arquivo.string() +
                       "\": " + Motivo(codigo));
}

}  // namespace

// Tries in order an absolute XDG_CONFIG_HOME, an absolute HOME, the account's home folder and
// "/tmp"; the last three get "/.config" added. Relative values are ignored, since they would make
// the key's place depend on the current folder.
std::string PastaConfiguracaoUsuario() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
            base = pw->pw_dir;
        } else {
            base = "/tmp";
        }
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/efd-reinf";
}

TProtecaoSegredo::TProtecaoSegredo(std::string arquivoChave)
    : FArquivoChave(arquivoChave.empty() ? PastaConfiguracaoUsuario() + "/chave"
                                         : std::move(arquivoChave)) {}

bool TProtecaoSegredo::EhProtegido(std::string_view valor) {
    return valor.substr(0, CPrefixoProtegido.size()) == CPrefixoProtegido;
}

// With criar, the first turn of the loop may find no file, make one and open it on the second;
// without it a missing file is an error at once. The returned bytes are not wiped here, so callers
// hold them in a TChave.
std::string TProtecaoSegredo::LerChave(bool criar) const {
    const fs::path arquivo(FArquivoChave);
    fs::path pasta = arquivo.parent_path();
    if (pasta.empty()) pasta = ".";
    if (criar) {
        GarantirPasta(pasta);
    } else {
        std::error_code ec;
        // Tested before GarantirPasta, which would create a missing folder: opening a value must
        // not leave a new folder behind.
        if (!fs::exists(arquivo, ec))
            throw ESegredo("Arquivo de chave de proteção não encontrado: \"" + FArquivoChave +
                           "\".");
        GarantirPasta(pasta);
    }
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link,
        // which the message below then names.
        const int fd = ::open(FArquivoChave.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            try {
                std::string chave = LerDescritor(fd, FArquivoChave);
                ::close(fd);
                return chave;
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        if (errno == ELOOP)
            throw ESegredo("O arquivo de chave \"" + FArquivoChave +
                           "\" é um link simbólico; chave recusada.");
        if (errno != ENOENT || !criar)
            throw ESegredo("Não foi possível abrir o arquivo de chave \"" + FArquivoChave +
                           "\": " + Motivo(errno));
        CriarChave(arquivo);
    }
    throw ESegredo("Não foi possível abrir o arquivo de chave \"" + FArquivoChave + "\".");
}

std::string TProtecaoSegredo::Proteger(std::string_view texto, std::string_view contexto) const {
    if (texto.empty()) return {};
    TChave chave;
    chave.bytes = LerChave(true);

    // One block holds the nonce (12 bytes), the ciphertext (as long as the text) and the tag (16):
    // 8 bytes of text give 36 bytes, which are 48 characters in Base64.
    std::string bloco(kTamNonce + texto.size() + kTamTag, '\0');
    auto* saida = reinterpret_cast<unsigned char*>(bloco.data());
    // GCM must not use a nonce twice with the same key, so each call draws a new one; the same
    // text protected twice gives different values.
    if (RAND_bytes(saida, kTamNonce) != 1) throw ESegredo("Não foi possível gerar o nonce.");

    const std::string aad = std::string(CPrefixoProtegido) + std::string(contexto);
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    // The order matters: cipher, nonce length, key with nonce, authenticated text (null output),
    // text, end, tag. After the text's update n is its length, so the final call points at the end
    // of the ciphertext, where GCM adds nothing, and the tag fills the room kept there.
    bool ok = ctx &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kTamNonce, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                                 reinterpret_cast<const unsigned char*>(chave.bytes.data()),
                                 saida) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n,
                                reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), saida + kTamNonce, &n,
                                reinterpret_cast<const unsigned char*>(texto.data()),
                                static_cast<int>(texto.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), saida + kTamNonce + n, &n) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTamTag,
                                  saida + kTamNonce + texto.size()) == 1;
    if (!ok)
        throw ESegredo("Não foi possível proteger o valor de \"" + std::string(contexto) + "\".");
    return std::string(CPrefixoProtegido) + CodificarBase64(bloco);
}

bool TProtecaoSegredo::Desproteger(std::string_view valor, std::string_view contexto,
                                   std::string& texto, std::string& erro) const {
    texto.clear();
    erro.clear();
    if (!EhProtegido(valor)) {
        texto = std::string(valor);
        return true;
    }
    const std::string nome(contexto);
    auto bloco = DecodificarBase64(valor.substr(CPrefixoProtegido.size()));
    // Fewer than 28 bytes cannot hold nonce and tag, and the unsigned subtraction for tamCifra
    // below would wrap round.
    if (!bloco || bloco->size() < kTamNonce + kTamTag) {
        erro = "O valor protegido de \"" + nome + "\" está corrompido.";
        return false;
    }
    TChave chave;
    try {
        // The key is not created here: a new one could not open an old value, so a missing file is
        // reported instead.
        chave.bytes = LerChave(false);
    } catch (const ESegredo& e) {
        erro = "O valor protegido de \"" + nome + "\" não pôde ser aberto: " + e.what();
        return false;
    }

    const auto* entrada = reinterpret_cast<const unsigned char*>(bloco->data());
    const std::size_t tamCifra = bloco->size() - kTamNonce - kTamTag;
    std::string claro(tamCifra, '\0');
    const std::string aad = std::string(CPrefixoProtegido) + nome;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    unsigned char tag[kTamTag];
    std::memcpy(tag, entrada + kTamNonce + tamCifra, kTamTag);
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kTamNonce, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                                 reinterpret_cast<const unsigned char*>(chave.bytes.data()),
                                 entrada) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n,
                                reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()), &n,
                                entrada + kTamNonce, static_cast<int>(tamCifra)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTamTag, tag) == 1;
    int fim = 0;
    // This call compares the tag. Until it returns 1 the bytes in claro are unproven, so they
    // reach texto only afterwards and are wiped otherwise.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(claro.data()) + n,
                                   &fim) == 1;
    if (!ok) {
        if (!claro.empty()) OPENSSL_cleanse(claro.data(), claro.size());
        erro = "O valor protegido de \"" + nome +
               "\" não confere com a chave deste usuário (foi alterado ou gravado por outro "
               "usuário) e foi descartado.";
        return false;
    }
    texto = std::move(claro);
    return true;
}

}  // namespace nv
