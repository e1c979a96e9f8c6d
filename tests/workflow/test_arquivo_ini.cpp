// The INI conventions the settings file relies on: lookup without regard to case,
// integers and Booleans by the Windows profile rules, defaults for whatever is missing
// or unreadable, order kept on rewrite, atomic save, and garbage that never crashes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "workflow/ArquivoIni.h"
#include "xml/Valor.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the CR, LF and code-page bytes that the assertions
// compare arrive unchanged. A file that cannot be opened gives an empty string rather than an
// error.
std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are out before the
// caller's next line reads the file. Existing content is replaced, and the folder must already
// exist.
void Escrever(const fs::path& p, const std::string& texto) {
    std::ofstream(p, std::ios::binary) << texto;
}

// Owns one folder for the length of a test. Two random numbers in the name keep parallel runs
// apart, and everything put under the folder disappears with the object, so paths taken from it
// must not be used after it.
class PastaTemp {
  public:
    PastaTemp() {
        std::random_device rd;
        pasta_ =
            fs::temp_directory_path() / ("nv-ini-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(pasta_);
    }
    ~PastaTemp() {
        // Both calls use the overloads that report through ec, because an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        // Opens only the top folder again. A test that locks a folder below it has to unlock that
        // one itself before remove_all runs.
        fs::permissions(pasta_, fs::perms::owner_all, ec);
        fs::remove_all(pasta_, ec);
    }
    fs::path operator/(const std::string& nome) const { return pasta_ / nome; }
    const fs::path& Caminho() const { return pasta_; }

  private:
    fs::path pasta_;
};

// Shared by the first three tests, and its irregularities are deliberate inputs: a key before any
// section, a line without "=", a repeated key, and a second [certificado] differing only in case.
// Adding a section changes the expected Secoes list, and adding a key or section named Falta
// breaks the default cases.
const std::string kBase =
    "; settings of the program\n"
    "chave_solta=antes de qualquer seção\n"
    "[Certificado]\n"
    "SSLLib=1\n"
    "  Caminho  =  /home/u/cert.pfx  \n"
    "Vazio=\n"
    "Aspas=\"  com brancos  \"\n"
    "Simples='x'\n"
    "Igual=a=b\n"
    "Repetida=primeira\n"
    "Repetida=segunda\n"
    "lixo sem igual\n"
    "[WebService]\n"
    "Inteiro=12\n"
    "Negativo= -3\n"
    "Mais=+4\n"
    "Hexa=$1F\n"
    "HexaC=0x1f\n"
    "Misto=12abc\n"
    "Decimal=1.5\n"
    "Enorme=99999999999\n"
    "Limite=2147483647\n"
    "SoSinal=-\n"
    "Verdade=true\n"
    "Dois=2\n"
    "Zero=0\n"
    "[certificado]\n"
    "SSLLib=9\n"
    "Extra=da segunda seção\n";

struct CasoTexto {
    const char* secao;
    const char* chave;
    const char* esperado;
};

struct CasoInteiro {
    const char* secao;
    const char* chave;
    int esperado;  // with default 7
};

// Has no section because each case reads from WebService. The default varies by row, since with a
// fixed one a value that was read could not be told from a fallback.
struct CasoBooleano {
    const char* chave;
    bool padrao;
    bool esperado;
};

}  // namespace

TEST(ArquivoIni, LeTextosComAsRegrasDoWindows) {
    TArquivoIni ini;
    ini.CarregarTexto(kBase);
    // The default "(padrão)" appears nowhere in the fixture, so it separates a missing key from
    // one that exists with an empty value: Vazio must give "", not the default.
    const CasoTexto casos[] = {
        {"Certificado", "SSLLib", "1"},
        {"CERTIFICADO", "sslLIB", "1"},                      // names without regard to case
        {" Certificado ", " Caminho ", "/home/u/cert.pfx"},  // blanks around names and value
        {"Certificado", "Vazio", ""},
        {"Certificado", "Aspas", "  com brancos  "},  // a pair of quotes comes off
        {"Certificado", "Simples", "x"},
        {"Certificado", "Igual", "a=b"},          // the first "=" splits
        {"Certificado", "Repetida", "primeira"},  // the first key wins
        {"Certificado", "Extra", "(padrão)"},     // a repeated section is not merged
        {"Certificado", "chave_solta", "(padrão)"},
        {"Certificado", "lixo sem igual", "(padrão)"},
        {"Certificado", "Inexistente", "(padrão)"},
        {"Inexistente", "SSLLib", "(padrão)"},
        {"WebService", "Inteiro", "12"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ini.LerTexto(c.secao, c.chave, "(padrão)"), c.esperado)
            << c.secao << "/" << c.chave;
    // A key with nothing after "=" still exists; only its value is empty.
    EXPECT_TRUE(ini.ExisteChave("certificado", "VAZIO"));
    EXPECT_FALSE(ini.ExisteChave("Certificado", "Extra"));
    // The repeated section is listed once, in the spelling of its first appearance.
    EXPECT_EQ(ini.Secoes(), (std::vector<std::string>{"Certificado", "WebService"}));
}

TEST(ArquivoIni, InteirosQueNaoConvertemDaoOPadrao) {
    TArquivoIni ini;
    ini.CarregarTexto(kBase);
    // No value in the fixture converts to 7, so a result of 7 can only be the default. $1F and
    // 0x1f both give 1*16 + 15 = 31. Limite is the largest 32-bit integer and is accepted, while
    // Enorme lies beyond it and must fall back instead of wrapping or being clamped.
    const CasoInteiro casos[] = {
        {"WebService", "Inteiro", 12},
        {"WebService", "Negativo", -3},
        {"WebService", "Mais", 4},
        {"WebService", "Hexa", 31},
        {"WebService", "HexaC", 31},
        {"WebService", "Misto", 7},
        {"WebService", "Decimal", 7},
        {"WebService", "Enorme", 7},
        {"WebService", "Limite", 2147483647},
        {"WebService", "SoSinal", 7},
        {"WebService", "Verdade", 7},
        {"Certificado", "Vazio", 7},
        {"Certificado", "Caminho", 7},
        {"WebService", "Falta", 7},
        {"Falta", "Inteiro", 7},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ini.LerInteiro(c.secao, c.chave, 7), c.esperado) << c.chave;
}

TEST(ArquivoIni, BooleanosSaoInteiros) {
    TArquivoIni ini;
    ini.CarregarTexto(kBase);
    // A value that converts to an integer is true when it is not zero, so 2 and -3 are true. The
    // word "true" is not an integer and gives the default, which is why Verdade appears with both
    // defaults.
    const CasoBooleano casos[] = {
        {"Inteiro", false, true},  {"Zero", true, false},     {"Dois", false, true},
        {"Negativo", false, true}, {"Verdade", false, false}, {"Verdade", true, true},
        {"Misto", false, false},   {"Falta", true, true},     {"Falta", false, false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ini.LerBooleano("WebService", c.chave, c.padrao), c.esperado) << c.chave;
}

TEST(ArquivoIni, AceitaBomCrLfECodigoDoWindows) {
    TArquivoIni ini;
    ini.CarregarTexto(
        "\xEF\xBB\xBF[Geral]\r\nPathSalvar=C:\\Usu\xC3\xA1rios\\Logs\r\nTimeOut=9\r\n");
    // The two bytes C3 A1 are "á" in UTF-8, and no carriage return may stay at the end of the
    // value.
    EXPECT_EQ(ini.LerTexto("Geral", "PathSalvar"), "C:\\Usuários\\Logs");
    EXPECT_EQ(ini.LerInteiro("Geral", "TimeOut", 0), 9);
    // The byte order mark is dropped on load, but the CRLF line ends come back in the rewritten
    // text.
    EXPECT_EQ(ini.Texto(), "[Geral]\r\nPathSalvar=C:\\Usuários\\Logs\r\nTimeOut=9\r\n");

    // A file saved by a Windows program in its code page.
    TArquivoIni ansi;
    // E3 followed by "o" is not valid UTF-8, so the text has to be taken as Windows-1252. There 80
    // is the euro sign and 93 and 94 are curly quotes, which ISO 8859-1 would turn into control
    // codes.
    ansi.CarregarTexto("[Geral]\nPasta=S\xE3o Paulo \x80\nFormato=\x93x\x94\n");
    EXPECT_EQ(ansi.LerTexto("Geral", "Pasta"), "São Paulo €");
    // Curly quotes belong to the value; only the plain pairs come off.
    EXPECT_EQ(ansi.LerTexto("Geral", "Formato"), "\u201Cx\u201D");
}

TEST(ArquivoIni, ArquivoAusenteOuInvalidoDaOsPadroes) {
    PastaTemp tmp;
    TArquivoIni ini;
    EXPECT_FALSE(ini.Carregar((tmp / "nao-existe.ini").string()));
    EXPECT_FALSE(ini.Carregar(tmp.Caminho().string()));  // a folder
    EXPECT_FALSE(ini.Carregar(""));
    // After three failed loads the object is still usable and behaves as an empty file.
    EXPECT_EQ(ini.LerInteiro("Geral", "TimeOut", 5000), 5000);
    EXPECT_EQ(ini.Texto(), "");

    // An empty file counts as loaded, unlike a missing one, although both then give only defaults.
    Escrever(tmp / "vazio.ini", "");
    EXPECT_TRUE(ini.Carregar((tmp / "vazio.ini").string()));
    EXPECT_EQ(ini.LerTexto("Geral", "X", "p"), "p");
}

TEST(ArquivoIni, LixoNuncaDerruba) {
    // The fixed seed makes a failing text come up again at the same iteration when run with the
    // same standard library.
    std::mt19937 gerador(20240611);
    std::uniform_int_distribution<int> byte(0, 255), tamanho(0, 400);
    // Random bytes alone would hardly ever form a section or a key, so about half of the pieces
    // come from this list of fragments that mean something to the parser. The null byte needs the
    // count constructor, because "\0" as a C string would be empty.
    const std::string pedacos[] = {"[",
                                   "]",
                                   "=",
                                   "\n",
                                   "\r\n",
                                   "Secao",
                                   "chave",
                                   ";",
                                   "\"",
                                   "'",
                                   std::string(1, '\0'),
                                   "\xEF\xBB\xBF",
                                   "\xC3",
                                   " "};
    for (int i = 0; i < 3000; ++i) {
        std::string texto;
        const int n = tamanho(gerador);
        for (int k = 0; k < n; ++k) {
            if (byte(gerador) < 128)
                texto += static_cast<char>(byte(gerador));
            else
                texto += pedacos[static_cast<std::size_t>(byte(gerador)) % std::size(pedacos)];
        }
        TArquivoIni ini;
        ini.CarregarTexto(texto);
        (void)ini.LerInteiro("Secao", "chave", 1);
        (void)ini.LerBooleano("secao", "CHAVE", true);
        // What is written back reads back the same.
        const std::string reescrito = ini.Texto();
        // The comparison is between the first and second rewriting, not with the random input,
        // since loading may itself change bytes, as when it drops a byte order mark or converts a
        // code page.
        TArquivoIni de_novo;
        de_novo.CarregarTexto(reescrito);
        ASSERT_EQ(de_novo.Texto(), reescrito);
        ASSERT_EQ(de_novo.LerTexto("Secao", "chave", "?"), ini.LerTexto("Secao", "chave", "?"));
        // An ENvException is tolerated here, but the check after it still demands the new value,
        // so a refused write does not pass unnoticed. Another exception type fails the test.
        try {
            ini.EscreverTexto("Secao", "chave", "valor");
        } catch (const ENvException&) {
        }
        EXPECT_EQ(ini.LerTexto("Secao", "chave"), "valor");
    }
}

TEST(ArquivoIni, ReescritaMantemOrdemComentariosEDesconhecidos) {
    TArquivoIni ini;
    ini.CarregarTexto(
        "; topo\n[Certificado]\nSSLLib=1\n; nota\nCaminho=a.pfx\nDesconhecida=fica\n\n"
        "[Outra]\nX=1\n\n[Geral]\nSalvar=0\n");
    ini.EscreverInteiro("certificado", "sslLib", 4);      // in place, keeps its position
    ini.EscreverTexto("Certificado", "NumSerie", "ABC");  // after the last key of the section
    ini.EscreverBooleano("Geral", "Salvar", true);
    ini.EscreverBooleano("Geral", "RetirarAcentos", false);
    ini.EscreverTexto("Proxy", "Host", "proxy.local");     // new section at the end
    ini.EscreverTexto("Certificado", "Caminho", "a.pfx");  // same value: the line is untouched
    // NumSerie lands before the blank line that closes its section, not after it. Booleans are
    // written as 1 and 0, and the new section is set off by a blank line.
    EXPECT_EQ(ini.Texto(),
              "; topo\n[Certificado]\nSSLLib=4\n; nota\nCaminho=a.pfx\nDesconhecida=fica\n"
              "NumSerie=ABC\n\n[Outra]\nX=1\n\n[Geral]\nSalvar=1\nRetirarAcentos=0\n\n"
              "[Proxy]\nHost=proxy.local\n");
    // Removing the only key leaves its section header in place.
    ini.ApagarChave("Outra", "X");
    EXPECT_FALSE(ini.ExisteChave("Outra", "X"));
    EXPECT_TRUE(ini.ExisteSecao("Outra"));
}

TEST(ArquivoIni, ValoresVoltamComoForamEscritos) {
    // These would change if written raw: reading trims blanks and takes off a pair of quotes, so "
    // a " would return as "a". A lone quote is not a pair and must also survive.
    const std::string valores[] = {"",    " a ",   "\"entre aspas\"",
                                   "'x'", "a=b;c", "[x]",
                                   "ç€",  "\t",    "%TAG%(%DESCRICAO%) - %MSG%.",
                                   "\"",  "'"};
    for (const auto& v : valores) {
        TArquivoIni ini;
        ini.EscreverTexto("S", "k", v);
        // A second object forces the value through the text form. The default "?" shows a lost key
        // apart from an empty value.
        TArquivoIni lido;
        lido.CarregarTexto(ini.Texto());
        EXPECT_EQ(lido.LerTexto("S", "k", "?"), v) << ini.Texto();
    }
}

TEST(ArquivoIni, RecusaOQueInjetariaChaves) {
    TArquivoIni ini;
    ini.EscreverTexto("Certificado", "Caminho", "a.pfx");
    const std::string antes = ini.Texto();
    // Written as it stands, this value would add a [Proxy] section with its own Host.
    EXPECT_THROW(ini.EscreverTexto("Certificado", "Caminho", "x\n[Proxy]\nHost=mal"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("Certificado", "Caminho", "x\ry"), ENvException);
    // The explicit length of 3 keeps the null byte; without it the string would end at "x".
    EXPECT_THROW(ini.EscreverTexto("Certificado", "Caminho", std::string("x\0y", 3)), ENvException);
    // Reading splits at the first "=", so the line a=b=x would come back as key "a" with value
    // "b=x".
    EXPECT_THROW(ini.EscreverTexto("Certificado", "a=b", "x"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("Certificado", "", "x"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("Certificado", ";k", "x"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("Certificado", "[k", "x"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("A]B", "k", "x"), ENvException);
    EXPECT_THROW(ini.EscreverTexto("", "k", "x"), ENvException);
    // Each refusal has to come before the text is touched, so nine failed writes leave it
    // identical.
    EXPECT_EQ(ini.Texto(), antes);
}

TEST(ArquivoIni, GravacaoAtomicaMantemPermissoesESegueLink) {
    PastaTemp tmp;
    const fs::path arq = tmp / "reinf.ini";
    Escrever(arq, "[Geral]\nSalvar=0\n");
    ::chmod(arq.c_str(), 0640);

    TArquivoIni ini(arq.string());
    ini.EscreverBooleano("Geral", "Salvar", true);
    ini.Gravar(arq.string());
    EXPECT_EQ(Ler(arq), "[Geral]\nSalvar=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(arq.c_str(), &st), 0);
    // The mask removes the file type bits and keeps the permission bits. A replacement file would
    // otherwise carry its own mode instead of 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Through a link, the file it names is rewritten and the link stays.
    const fs::path link = tmp / "link.ini";
    fs::create_symlink(arq, link);
    ini.EscreverInteiro("Geral", "VersaoDF", 6);
    ini.Gravar(link.string());
    // Renaming a new file onto the link's own path would turn the link into a regular file, so the
    // target has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Ler(arq), "[Geral]\nSalvar=1\nVersaoDF=6\n");

    // No temporary file is left behind.
    int arquivos = 0;
    for (const auto& e : fs::directory_iterator(tmp.Caminho())) {
        (void)e;
        ++arquivos;
    }
    // The two entries are reinf.ini and link.ini; a third would be a leftover of saving.
    EXPECT_EQ(arquivos, 2);
}

TEST(ArquivoIni, FalhaNaGravacaoNaoTocaNoArquivo) {
    PastaTemp tmp;
    TArquivoIni ini;
    ini.EscreverTexto("Geral", "X", "1");
    // No such folder.
    EXPECT_THROW(ini.Gravar((tmp / "falta" / "reinf.ini").string()), ENvException);
    // A folder where the file should be.
    fs::create_directory(tmp / "pasta.ini");
    EXPECT_THROW(ini.Gravar((tmp / "pasta.ini").string()), ENvException);
    EXPECT_TRUE(fs::is_directory(tmp / "pasta.ini"));
    EXPECT_THROW(ini.Gravar(""), ENvException);

    // A folder without write permission (root writes anywhere: nothing to check then).
    if (::geteuid() != 0) {
        // In a folder with mode 0555 no entry can be created or renamed, even though the file
        // inside is itself writable. The mode goes back to 0755 at the end because PastaTemp
        // reopens only its top folder and could not delete this one's content.
        const fs::path ro = tmp / "ro";
        fs::create_directory(ro);
        Escrever(ro / "reinf.ini", "[Geral]\nX=antigo\n");
        ::chmod(ro.c_str(), 0555);
        EXPECT_THROW(ini.Gravar((ro / "reinf.ini").string()), ENvException);
        EXPECT_EQ(Ler(ro / "reinf.ini"), "[Geral]\nX=antigo\n");
        ::chmod(ro.c_str(), 0755);
    }
}

TEST(ArquivoIni, TextoParaInteiro) {
    struct Caso {
        const char* texto;
        bool ok;
        int valor;
    };
    // The limits are those of a 32-bit int: -2147483648 fits and 2147483648 is one too many. The
    // sign comes before the hexadecimal prefix, so "-$10" is -16. A prefix without digits fails,
    // and so does a digit outside ASCII.
    const Caso casos[] = {{"0", true, 0},           {"-2147483648", true, -2147483648},
                          {"2147483648", false, 0}, {"$", false, 0},
                          {"0x", false, 0},         {"--1", false, 0},
                          {"1 2", false, 0},        {" 5 ", true, 5},
                          {"$ff", true, 255},       {"-$10", true, -16},
                          {"١", false, 0},          {"", false, 0}};
    for (const auto& c : casos) {
        int v = 0;
        EXPECT_EQ(TextoParaInteiro(c.texto, v), c.ok) << c.texto;
        // The output value is checked only on success; the test promises nothing about it after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(v, c.valor) << c.texto;
        }
    }
}
