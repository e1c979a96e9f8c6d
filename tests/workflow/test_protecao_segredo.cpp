// Protection of the settings' secrets: AES-256-GCM with the user's key file, the plain
// values of old files, tampering, and the key file's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "frame/Base64.h"
#include "workflow/ProtecaoSegredo.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Reads the file whole, in binary so that no byte of a key is translated. A file that can't be
// opened gives an empty string, not an error.
std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Gives the permission bits together with setuid, setgid and sticky; the mask drops the file type.
// lstat describes a symbolic link itself, not its target. A path that doesn't exist gives 0, since
// st starts zeroed.
unsigned Modo(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs the command through the shell with its error output folded into the result, so a failed
// test can show why. The caller quotes the arguments. rc becomes the exit code, or -1 when the
// process didn't exit by itself.
std::string Executar(const std::string& comando, int& rc) {
    std::string saida;
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return saida;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) saida.append(buf.data(), n);
    const int st = pclose(p);
    rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return saida;
}

// Every test has its own user settings folder.
class Protecao : public ::testing::Test {
  protected:
    // The key's default path depends on XDG_CONFIG_HOME, so pointing it at a folder with a random
    // name keeps the tests away from the user's real key and from each other. pasta and chave are
    // only computed here, not created: some tests check that the key file is still absent.
    void SetUp() override {
        std::random_device rd;
        base =
            fs::temp_directory_path() / ("nv-prot-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(base);
        // The old value is copied because the pointer from getenv may stop being valid once setenv
        // runs. temXdg tells a variable that was unset from one set to empty, which TearDown must
        // put back differently.
        const char* antigo = std::getenv("XDG_CONFIG_HOME");
        if (antigo) xdgAntigo = antigo;
        temXdg = antigo != nullptr;
        ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
        pasta = base / "efd-reinf";
        chave = pasta / "chave";
    }
    void TearDown() override {
        if (temXdg)
            ::setenv("XDG_CONFIG_HOME", xdgAntigo.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        // With an error_code a failed removal doesn't throw, so cleaning up can't fail a test that
        // passed.
        fs::remove_all(base, ec);
    }

    fs::path base, pasta, chave;
    std::string xdgAntigo;
    bool temXdg = false;
};

// The accented letters take two bytes each in UTF-8, so the round trip also covers bytes outside
// ASCII: 25 bytes for 23 characters.
const std::string kSegredo = "s3nh@-do-certificado-ÇÃ";

}  // namespace

TEST_F(Protecao, PastaDoUsuarioSegueXdgOuHome) {
    EXPECT_EQ(PastaConfiguracaoUsuario(), base.string() + "/efd-reinf");
    ::setenv("XDG_CONFIG_HOME", "relativo/nao/vale", 1);
    // A relative XDG_CONFIG_HOME is ignored and the path falls back to .config under HOME. The
    // check runs only when HOME is absolute.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        EXPECT_EQ(PastaConfiguracaoUsuario(), std::string(home) + "/.config/efd-reinf");
    }
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    EXPECT_EQ(TProtecaoSegredo().ArquivoChave(), chave.string());
}

TEST_F(Protecao, IdaEVoltaComChaveCriadaSoParaOUsuario) {
    TProtecaoSegredo p;
    const std::string protegido = p.Proteger(kSegredo, "Certificado.Senha");
    ASSERT_TRUE(TProtecaoSegredo::EhProtegido(protegido)) << protegido;
    EXPECT_EQ(protegido.find(kSegredo), std::string::npos);
    EXPECT_EQ(protegido.find("s3nh"), std::string::npos);
    EXPECT_EQ(protegido.find_first_of("\r\n"), std::string::npos);

    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_EQ(Modo(chave), 0600u);
    // 32 bytes are the 256 bits of an AES-256 key, stored raw with no encoding or line end.
    EXPECT_EQ(fs::file_size(chave), 32u);

    std::string texto, erro;
    EXPECT_TRUE(p.Desproteger(protegido, "Certificado.Senha", texto, erro)) << erro;
    EXPECT_EQ(texto, kSegredo);
    EXPECT_TRUE(erro.empty());

    // A fresh nonce every time; the key stays the same.
    const std::string chaveAntes = Ler(chave);
    EXPECT_NE(p.Proteger(kSegredo, "Certificado.Senha"), protegido);
    EXPECT_EQ(Ler(chave), chaveAntes);
    // An empty secret stays empty, without a prefix.
    EXPECT_EQ(p.Proteger("", "Certificado.Senha"), "");
}

// The stored form is the one documented: prefix, Base64 of nonce (12), ciphertext, tag
// (16), with the prefix and the setting's name as associated data. Checked with an
// AES-GCM that is not ours.
TEST_F(Protecao, FormatoConfereComOutraImplementacao) {
    int rc = 0;
    Executar("python3 -c 'import cryptography'", rc);
    if (rc != 0) GTEST_SKIP() << "python3-cryptography não instalado";
    TProtecaoSegredo p;
    const std::string protegido = p.Proteger(kSegredo, "Proxy.Pass");
    // v[8:] skips the eight characters of the prefix. This AESGCM class expects the tag at the end
    // of the ciphertext, so b[12:] is passed whole. Its last argument must equal the prefix plus
    // the name given to Proteger above; with another name decryption raises and the exit code
    // isn't 0. write adds no line end, so the output can be compared exactly.
    const std::string script =
        "import base64,sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "k=open(sys.argv[1],'rb').read()\n"
        "v=sys.argv[2]\n"
        "assert v.startswith('nvprot1:')\n"
        "b=base64.b64decode(v[8:])\n"
        "sys.stdout.write(AESGCM(k).decrypt(b[:12],b[12:],b'nvprot1:Proxy.Pass').decode())\n";
    const fs::path py = base / "abrir.py";
    std::ofstream(py) << script;
    const std::string saida =
        Executar("python3 '" + py.string() + "' '" + chave.string() + "' '" + protegido + "'", rc);
    EXPECT_EQ(rc, 0) << saida;
    EXPECT_EQ(saida, kSegredo);
}

TEST_F(Protecao, ValorSemPrefixoEAceitoComoEsta) {
    TProtecaoSegredo p;
    std::string texto, erro;
    EXPECT_TRUE(p.Desproteger("senha antiga", "Certificado.Senha", texto, erro));
    EXPECT_EQ(texto, "senha antiga");
    EXPECT_TRUE(p.Desproteger("", "Certificado.Senha", texto, erro));
    EXPECT_EQ(texto, "");
    // Reading plain values never needs, nor creates, the key.
    EXPECT_FALSE(fs::exists(chave));
}

TEST_F(Protecao, ValorAlteradoOuDeOutroLugarLeVazioComMensagem) {
    TProtecaoSegredo p;
    const std::string protegido = p.Proteger(kSegredo, "Certificado.Senha");
    std::string bloco = *DecodificarBase64(protegido.substr(CPrefixoProtegido.size()));

    std::vector<std::pair<std::string, std::string>> casos;  // value, setting
    // With the 25-byte secret the block has 12 + 25 + 16 = 53 bytes: position 0 falls in the
    // nonce, 12 and 26 in the ciphertext, 52 in the tag. One flipped bit in each of these must be
    // enough for a refusal.
    for (std::size_t pos : {std::size_t{0}, std::size_t{12}, bloco.size() / 2, bloco.size() - 1}) {
        std::string alterado = bloco;
        alterado[pos] = static_cast<char>(alterado[pos] ^ 0x01);
        casos.emplace_back(std::string(CPrefixoProtegido) + CodificarBase64(alterado),
                           "Certificado.Senha");
    }
    casos.emplace_back(protegido, "Proxy.Pass");  // moved to another key
    // 53 bytes make 72 Base64 characters; without the last 8, 64 remain. That is still a multiple
    // of four and decodes, to 48 bytes, so bad Base64 isn't what gets this value refused.
    casos.emplace_back(protegido.substr(0, protegido.size() - 8), "Certificado.Senha");  // cut
    casos.emplace_back("nvprot1:", "Certificado.Senha");
    casos.emplace_back("nvprot1:@@@não é base64@@@", "Certificado.Senha");
    // 27 bytes are one short of the 12 + 16 = 28 that a nonce and a tag need even with an empty
    // ciphertext.
    casos.emplace_back("nvprot1:" + CodificarBase64(std::string(27, 'x')), "Certificado.Senha");

    for (const auto& [valor, contexto] : casos) {
        // texto starts with other content, so the check below proves that a refusal clears it.
        std::string texto = "lixo", erro;
        EXPECT_FALSE(p.Desproteger(valor, contexto, texto, erro)) << valor;
        EXPECT_EQ(texto, "") << valor;
        EXPECT_FALSE(erro.empty()) << valor;
        // For the bare prefix the rest would be empty, and find of an empty string returns 0,
        // which would fail the check for no reason.
        if (valor.size() > 8) {
            EXPECT_EQ(erro.find(valor.substr(8)), std::string::npos) << "a mensagem repete o valor";
        }
        EXPECT_NE(erro.find(contexto), std::string::npos) << erro;
    }
}

TEST_F(Protecao, OutraChaveNaoAbre) {
    const std::string protegido = TProtecaoSegredo().Proteger(kSegredo, "Certificado.Senha");
    fs::remove(chave);
    TProtecaoSegredo p;
    std::string texto, erro;
    // No key file at all: nothing is created while reading.
    EXPECT_FALSE(p.Desproteger(protegido, "Certificado.Senha", texto, erro));
    EXPECT_NE(erro.find("não encontrado"), std::string::npos) << erro;
    EXPECT_FALSE(fs::exists(chave));
    // A new key (another user, another machine).
    (void)p.Proteger("x", "y");
    // Proteger above created a new key at the same path. The old value now fails authentication,
    // which is reported as an error instead of giving garbled text.
    EXPECT_FALSE(p.Desproteger(protegido, "Certificado.Senha", texto, erro));
    EXPECT_EQ(texto, "");
    EXPECT_NE(erro.find("não confere"), std::string::npos) << erro;
}

TEST_F(Protecao, RecusaChaveComPermissoesAbertas) {
    TProtecaoSegredo p;
    const std::string protegido = p.Proteger(kSegredo, "Certificado.Senha");

    struct Caso {
        const char* descricao;
        unsigned modoChave, modoPasta;
    };
    // Each case loosens only the key or only the folder and keeps the other at 0600 or 0700, so
    // the refusal can be traced to one of them.
    const Caso casos[] = {{"chave legível pelo grupo", 0640, 0700},
                          {"chave legível por todos", 0604, 0700},
                          {"chave gravável pelo grupo", 0620, 0700},
                          {"pasta gravável por todos", 0600, 0777},
                          {"pasta gravável pelo grupo", 0600, 0770}};
    for (const auto& c : casos) {
        ::chmod(chave.c_str(), c.modoChave);
        ::chmod(pasta.c_str(), c.modoPasta);
        std::string texto, erro;
        EXPECT_FALSE(p.Desproteger(protegido, "Certificado.Senha", texto, erro)) << c.descricao;
        EXPECT_EQ(texto, "") << c.descricao;
        EXPECT_NE(erro.find("recusada"), std::string::npos) << c.descricao << ": " << erro;
        // Desproteger reports through its return value and erro; Proteger has no such parameter
        // and throws.
        EXPECT_THROW((void)p.Proteger("x", "Certificado.Senha"), ESegredo) << c.descricao;
    }
    // Read-only for others but not writable: the folder is fine.
    ::chmod(chave.c_str(), 0600);
    ::chmod(pasta.c_str(), 0755);
    std::string texto, erro;
    // The value protected at the start still opens, which shows that the refused calls didn't
    // replace the key.
    EXPECT_TRUE(p.Desproteger(protegido, "Certificado.Senha", texto, erro)) << erro;
    EXPECT_EQ(texto, kSegredo);
}

TEST_F(Protecao, RecusaLinkSimbolicoEChaveInvalida) {
    TProtecaoSegredo p;
    const std::string protegido = p.Proteger(kSegredo, "Certificado.Senha");
    const fs::path real = pasta / "real";
    fs::rename(chave, real);
    // The target is the valid key moved aside with its mode unchanged, so the only reason left for
    // refusing is the link itself.
    fs::create_symlink(real, chave);
    std::string texto, erro;
    EXPECT_FALSE(p.Desproteger(protegido, "Certificado.Senha", texto, erro));
    EXPECT_NE(erro.find("link simbólico"), std::string::npos) << erro;
    EXPECT_THROW((void)p.Proteger("x", "y"), ESegredo);

    // remove deletes the link, not its target; without it the next line would write through the
    // link into the old key file.
    fs::remove(chave);
    // Five bytes instead of 32. The chmod that follows rules out the permissions as the reason for
    // the refusal.
    std::ofstream(chave, std::ios::binary) << "curta";
    ::chmod(chave.c_str(), 0600);
    EXPECT_FALSE(p.Desproteger(protegido, "Certificado.Senha", texto, erro));
    EXPECT_NE(erro.find("não contém uma chave válida"), std::string::npos) << erro;
    EXPECT_THROW((void)p.Proteger("x", "y"), ESegredo);
}

TEST_F(Protecao, ArquivoDeChaveExplicito) {
    const fs::path outra = base / "outra" / "minha.chave";
    TProtecaoSegredo p(outra.string());
    const std::string protegido = p.Proteger(kSegredo, "Certificado.Senha");
    EXPECT_TRUE(fs::exists(outra));
    EXPECT_EQ(Modo(outra), 0600u);
    EXPECT_FALSE(fs::exists(chave));
    std::string texto, erro;
    // A second object with the same path has only the file to take the key from.
    EXPECT_TRUE(
        TProtecaoSegredo(outra.string()).Desproteger(protegido, "Certificado.Senha", texto, erro));
    EXPECT_EQ(texto, kSegredo);
}

// Programs starting together end with one key: whatever each of them protected opens
// with the key that stayed.
TEST_F(Protecao, ChaveCriadaAoMesmoTempoPorVarios) {
    constexpr int kQuantos = 8;
    // Sized before the threads start: each one writes its own element, so no lock is needed. Each
    // also builds its own TProtecaoSegredo, so they meet only at the key file.
    std::vector<std::string> protegidos(kQuantos);
    std::vector<std::thread> threads;
    for (int i = 0; i < kQuantos; ++i)
        threads.emplace_back([&, i] {
            protegidos[static_cast<std::size_t>(i)] =
                TProtecaoSegredo().Proteger("segredo " + std::to_string(i), "Certificado.Senha");
        });
    for (auto& t : threads) t.join();
    int arquivos = 0;
    for (const auto& e : fs::directory_iterator(pasta)) {
        (void)e;
        ++arquivos;
    }
    EXPECT_EQ(arquivos, 1);  // the key, no temporary file left
    for (int i = 0; i < kQuantos; ++i) {
        std::string texto, erro;
        // A value protected with a key that lost the race would fail here, because the stored key
        // couldn't authenticate it.
        EXPECT_TRUE(TProtecaoSegredo().Desproteger(protegidos[static_cast<std::size_t>(i)],
                                                   "Certificado.Senha", texto, erro))
            << erro;
        EXPECT_EQ(texto, "segredo " + std::to_string(i));
    }
}
