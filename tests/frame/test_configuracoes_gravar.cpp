// The component's error path and its file writer: name checks, folder choice, the
// UTF-8 declaration, and the atomic replacement of the target.
#include <libxml/parser.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "frame/NvDFe.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Owns a fresh directory under the system temp path for the life of one test, so parallel or
// repeated runs do not meet each other's files. The destructor removes the whole tree, even when
// an assertion leaves the test early.
class PastaTemp {
  public:
    PastaTemp() {
        // mkdtemp needs the six trailing X characters and overwrites them in place, which is why
        // the name sits in a writable string and is copied to caminho_ only afterwards.
        std::string modelo = (fs::temp_directory_path() / "nvgravarXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        std::error_code ec;
        // A test may leave a subfolder without write permission, and its entries could then not be
        // unlinked. Each folder gets owner access back before the iterator steps into it, so
        // remove_all can empty it.
        for (auto& e : fs::recursive_directory_iterator(caminho_, ec))
            if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, ec);
        fs::remove_all(caminho_, ec);
    }
    std::string Str() const { return caminho_.string(); }
    // Trailing separators and dots are kept as given, since the path is not normalised; the name
    // checks rely on that for "sub/" and "..".
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

// Binary mode keeps \r\n intact for byte-for-byte comparison. A file that can't be opened reads as
// an empty string, so it fails any comparison with non-empty text.
std::string Ler(const std::string& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Escrever(const std::string& arquivo, const std::string& texto) {
    std::ofstream f(arquivo, std::ios::binary);
    f << texto;
}

// Lists one level only, subfolders included. Comparing the full set also exposes a temporary file
// left beside the target, whatever its name.
std::set<std::string> Conteudo(const std::string& pasta) {
    std::set<std::string> nomes;
    for (auto& e : fs::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
    return nomes;
}

// Without the recover option libxml2 returns null for text that is not well formed, so a non-null
// document is the whole answer. The document belongs to the caller and must be freed.
bool BemFormado(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "teste.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return false;
    xmlFreeDoc(doc);
    return true;
}

// No line break at the end: the expected results have the text follow the declaration directly.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

}  // namespace

// ---------------------------------------------------------------------------------
// Error path

TEST(NvDFeErro, OferecidoAoLogEDepoisLevantado) {
    TNvDFe comp;
    std::vector<std::string> linhas;
    // The flag is left untouched here, so the message is logged and the exception is still raised.
    comp.OnGerarLog = [&](const std::string& msg, bool&) { linhas.push_back(msg); };
    try {
        comp.GerarException("Falhou");
        FAIL();
    } catch (const ENvDFeException& e) {
        EXPECT_STREQ(e.what(), "Falhou");
    }
    const std::runtime_error causa("detalhe");
    try {
        comp.GerarException("Falhou", &causa);
        FAIL();
    } catch (const ENvDFeException& e) {
        EXPECT_STREQ(e.what(), "Falhou\r\ndetalhe");
    }
    // The log text carries the "ERRO: " prefix and the exception text does not. A cause is
    // appended after \r\n in both.
    EXPECT_EQ(linhas, (std::vector<std::string>{"ERRO: Falhou", "ERRO: Falhou\r\ndetalhe"}));

    // Marked handled: nothing raised.
    comp.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    EXPECT_NO_THROW(comp.GerarException("Falhou", &causa));
}

TEST(NvDFeErro, NomeSemArquivo) {
    PastaTemp tmp;
    TNvDFe comp;
    std::vector<std::string> linhas;
    comp.OnGerarLog = [&](const std::string& msg, bool&) { linhas.push_back(msg); };
    // Each of these has a folder part, a dot name or nothing at all, but no usable file name. The
    // folder "sub" does not exist beforehand, so the final emptiness check also shows that the
    // name is rejected before folders are created.
    for (const std::string& nome :
         {tmp.Str() + "/", std::string(), tmp / "sub/", tmp / "..", std::string(".")}) {
        linhas.clear();
        try {
            comp.GravarArquivo(nome, "<a/>");
            ADD_FAILURE() << "deveria falhar: " << nome;
        } catch (const ENvDFeException& e) {
            EXPECT_STREQ(e.what(), "Erro ao salvar.\r\nNome de arquivo não informado") << nome;
        }
        // Exactly one entry: the inner reason arrives joined to the outer message, not as a log
        // line of its own.
        EXPECT_EQ(linhas, std::vector<std::string>{
                              "ERRO: Erro ao salvar.\r\nNome de arquivo não informado"});
    }
    EXPECT_TRUE(Conteudo(tmp.Str()).empty());
}

TEST(NvDFeErro, TratadoPeloLogDevolveFalso) {
    PastaTemp tmp;
    TNvDFe comp;
    int chamadas = 0;
    comp.OnGerarLog = [&](const std::string& msg, bool& tratado) {
        ++chamadas;
        // rfind with position 0 is a prefix test. Only the save error is marked handled, which
        // turns the exception into a false return.
        tratado = msg.rfind("ERRO: Erro ao salvar.", 0) == 0;
    };
    EXPECT_FALSE(comp.GravarArquivo(tmp.Str() + "/", "<a/>"));
    EXPECT_EQ(chamadas, 1);
    EXPECT_TRUE(comp.GravarArquivo(tmp / "a.xml", "<a/>"));
    EXPECT_EQ(chamadas, 1);  // a good write logs nothing
}

// ---------------------------------------------------------------------------------
// Folder and text

TEST(GravarArquivo, EscolhaDaPasta) {
    PastaTemp tmp;
    TNvDFe comp;
    // Set before all three writes, so the first two also show that PathSalvar does not override
    // the name's folder or the fallback.
    comp.Configuracoes().Arquivos().SetPathSalvar(tmp / "salvar");

    // The name's own folder wins over the fallback; missing folders are created.
    EXPECT_TRUE(comp.GravarArquivo(tmp / "propria/a/b/um.xml", "<a/>", false, tmp / "reserva"));
    EXPECT_TRUE(fs::exists(tmp / "propria/a/b/um.xml"));
    // No folder in the name: the fallback folder, with the separator added.
    EXPECT_TRUE(comp.GravarArquivo("dois.xml", "<a/>", false, tmp / "reserva"));
    EXPECT_TRUE(fs::exists(tmp / "reserva/dois.xml"));
    // Neither: PathSalvar.
    EXPECT_TRUE(comp.GravarArquivo("tres.xml", "<a/>"));
    EXPECT_TRUE(fs::exists(tmp / "salvar/tres.xml"));
}

TEST(GravarArquivo, DeclaracaoUTF8) {
    PastaTemp tmp;
    TNvDFe comp;
    const std::string bom = "\xEF\xBB\xBF";
    std::string cedilhas;
    for (int i = 0; i < 30; ++i) cedilhas += "ç";
    // A text is kept as it is when "encoding" and then utf-8, in either case, appear near its
    // start; otherwise it gets kDecl in place of any declaration it had. In the 30-cedilha case
    // "encoding" starts at character offset 34 but byte offset 64, so counting bytes against 50
    // would wrongly add a declaration.
    struct Caso {
        const char* nome;
        std::string texto, gravado;
    } casos[] = {
        {"sem declaração", "<a>ação</a>", kDecl + "<a>ação</a>"},
        {"declara UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
        {"declara utf-8 com aspas simples", "<?xml version='1.0' encoding='utf-8'?>\n<a/>",
         "<?xml version='1.0' encoding='utf-8'?>\n<a/>"},
        {"outra codificação", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>ç</a>",
         kDecl + "<a>ç</a>"},
        {"declaração sem codificação", "<?xml version=\"1.0\"?>\r\n<a/>", kDecl + "\r\n<a/>"},
        {"marca de ordem", bom + "<a/>", kDecl + "<a/>"},
        {"instrução que não é declaração", "<?xml-stylesheet href=\"x.xsl\"?><a/>",
         kDecl + "<?xml-stylesheet href=\"x.xsl\"?><a/>"},
        {"utf-8 antes de encoding", "<a b=\"utf-8\" c=\"encoding\"/>",
         kDecl + "<a b=\"utf-8\" c=\"encoding\"/>"},
        {"encoding depois de 50 caracteres", "<a>" + std::string(50, 'x') + " encoding utf-8</a>",
         kDecl + "<a>" + std::string(50, 'x') + " encoding utf-8</a>"},
        // 48 characters but 78 bytes: the rule counts characters.
        {"50 caracteres, não bytes", "<a>" + cedilhas + " encoding=utf-8</a>",
         "<a>" + cedilhas + " encoding=utf-8</a>"},
        {"marcas <-><-> retiradas", "<Reinf><-><->x<-><-></Reinf>", kDecl + "<Reinf>x</Reinf>"},
        {"vazio", "", kDecl},
    };
    int n = 0;
    for (const auto& c : casos) {
        // Both values of the flag must give the same bytes for these inputs. The counter moves on
        // every pass, so the 12 cases write c0.xml to c23.xml and no result is read from an
        // earlier write.
        for (bool semRecodificar : {false, true}) {
            const std::string arquivo = tmp / ("c" + std::to_string(n++) + ".xml");
            ASSERT_TRUE(comp.GravarArquivo(arquivo, c.texto, semRecodificar)) << c.nome;
            const std::string gravado = Ler(arquivo);
            EXPECT_EQ(gravado, c.gravado) << c.nome;
            // Empty input yields the declaration alone, which has no root element and so can't be
            // well formed.
            if (!c.texto.empty()) {
                EXPECT_TRUE(BemFormado(gravado)) << c.nome;
            }
        }
    }
}

// ---------------------------------------------------------------------------------
// Atomic replacement

TEST(GravarArquivo, SubstituiMantendoPermissoes) {
    PastaTemp tmp;
    TNvDFe comp;
    const std::string alvo = tmp / "evento.xml";
    Escrever(alvo, "antigo");
    // Mode 0600 is narrower than a usual new file's, so a replacement that did not take over the
    // old mode would show up.
    fs::permissions(alvo, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(comp.GravarArquivo(alvo, "<novo/>"));
    EXPECT_EQ(Ler(alvo), kDecl + "<novo/>");
    EXPECT_EQ(fs::status(alvo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Conteudo(tmp.Str()), std::set<std::string>{"evento.xml"});

    // A new file gets what a plain create would give under the umask.
    const mode_t antiga = umask(027);
    ASSERT_TRUE(comp.GravarArquivo(tmp / "novo.xml", "<a/>"));
    // The umask belongs to the whole process, so it is put back for the tests that follow.
    umask(antiga);
    // 0666 with umask 027 gives 0640.
    EXPECT_EQ(fs::status(tmp / "novo.xml").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A folder the writer may not change: the write fails, and the old file, although
// itself writable, is left exactly as it was. As root the check runs as "nobody".
TEST(GravarArquivo, PastaSomenteLeituraPreservaArquivo) {
    PastaTemp tmp;
    const std::string pasta = tmp / "ro";
    fs::create_directory(pasta);
    const std::string alvo = pasta + "/resposta.xml";
    Escrever(alvo, "conteudo antigo");
    // mkdtemp creates the folder as 0700. Opening it to 0755 lets the unprivileged child reach the
    // file, so the failure comes from the "ro" folder and not from the path above it.
    fs::permissions(tmp.Str(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(alvo, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                              ~fs::perms::others_exec);
    // Mode 0555 allows listing and entering but no creating or renaming, while the file itself is
    // 0666. Writing straight into the target would therefore succeed and be caught by exit code 4.
    fs::permissions(pasta, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    TNvDFe comp;
    // Runs in a child process, so dropping privileges does not touch the test runner. The group
    // goes first, because after setuid the right to change it is gone. Exit codes: 3 setup failed,
    // 4 the write did not raise, 5 wrong message, 0 as expected.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            try {
                comp.GravarArquivo(alvo, "<novo>" + std::string(10000, 'x') + "</novo>");
                _exit(4);
            } catch (const ENvDFeException& e) {
                // Only the prefix is compared, as the detail after it depends on the failure.
                // _exit skips destructors, so the child does not delete the folder the parent
                // still has to inspect.
                _exit(std::string(e.what()).rfind("Erro ao salvar.\r\n", 0) == 0 ? 0 : 5);
            }
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Ler(alvo), "conteudo antigo");
    EXPECT_EQ(Conteudo(pasta), std::set<std::string>{"resposta.xml"});
}

// A write cut short (here by the file-size limit, as a full disk would) leaves the old
// file whole and no temporary file behind.
TEST(GravarArquivo, EscritaInterrompidaPreservaArquivo) {
    PastaTemp tmp;
    const std::string alvo = tmp / "lote.xml";
    const std::string antigo = kDecl + "<lote>antigo</lote>";
    Escrever(alvo, antigo);
    TNvDFe comp;
    // SIGXFSZ would kill the process by default; ignored, it lets the write past the limit fail
    // with an error instead. Only the child's soft limit is lowered, so the parent can still write
    // freely.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = 4096;
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(3);
            try {
                // Over 100,000 bytes against a limit of 4096: the first part fits, so the failure
                // comes midway and not at creation.
                comp.GravarArquivo(alvo, "<lote>" + std::string(100000, 'y') + "</lote>");
                _exit(4);
            } catch (const ENvDFeException& e) {
                _exit(std::string(e.what()).rfind("Erro ao salvar.\r\n", 0) == 0 ? 0 : 5);
            }
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Ler(alvo), antigo);
    EXPECT_EQ(Conteudo(tmp.Str()), std::set<std::string>{"lote.xml"});
}

// "alvo" is a valid file name, so it passes the name check and fails only because a folder already
// holds it. The folder, its content and the absence of leftovers are all checked afterwards.
TEST(GravarArquivo, AlvoQueEPastaNaoEDestruido) {
    PastaTemp tmp;
    fs::create_directories(tmp / "alvo");
    Escrever(tmp / "alvo/dentro.xml", "x");
    TNvDFe comp;
    try {
        comp.GravarArquivo(tmp / "alvo", "<a/>");
        FAIL();
    } catch (const ENvDFeException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro ao salvar.\r\n", 0), 0u) << e.what();
    }
    EXPECT_EQ(Ler(tmp / "alvo/dentro.xml"), "x");
    EXPECT_EQ(Conteudo(tmp.Str()), std::set<std::string>{"alvo"});
}
