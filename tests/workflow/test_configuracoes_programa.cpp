// The program's settings file: defaults, reading what Windows wrote, the round trip,
// protected secrets in the file, and the application to the Reinf component in its
// order with the retry rules, the state list, the environment and the folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "frame/Instalacao.h"
#include "workflow/ConfiguracoesPrograma.h"
#include "workflow/ProtecaoSegredo.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Reads the raw bytes, so the tests compare exact line endings and exact text. A path that can't
// be opened gives an empty string rather than an error.
std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the file's whole content. The stream is a temporary, so it is flushed and closed at the
// end of the statement, and a Ler of the model on the next line sees the complete text. Binary
// mode keeps "\r\n" exactly as written in the test.
void Escrever(const fs::path& p, const std::string& texto) {
    std::ofstream(p, std::ios::binary) << texto;
}

// Same form as the Booleans in the file, so a line from Campos can be read against the settings
// file directly.
std::string B(bool b) {
    return b ? "1" : "0";
}

// Every key of the model as "Secao/Chave=valor", in the file's order.
std::vector<std::string> Campos(const TConfiguracoesPrograma& c) {
    // Comparing two of these lists makes a failed test name the key that differs, not just a
    // value. Secrets appear here in clear, as the model holds them in memory. The SoftwareHouse
    // fields are left out; they have a test of their own. A new key must be added here and at the
    // same position in the list of PadroesQuandoNaoHaArquivo.
    return {
        "Certificado/SSLLib=" + std::to_string(c.Certificado.SSLLib),
        "Certificado/CryptLib=" + std::to_string(c.Certificado.CryptLib),
        "Certificado/HttpLib=" + std::to_string(c.Certificado.HttpLib),
        "Certificado/XmlSignLib=" + std::to_string(c.Certificado.XmlSignLib),
        "Certificado/Caminho=" + c.Certificado.Caminho,
        "Certificado/Senha=" + c.Certificado.Senha,
        "Certificado/NumSerie=" + c.Certificado.NumSerie,
        "Geral/AtualizarXML=" + B(c.Geral.AtualizarXML),
        "Geral/ExibirErroSchema=" + B(c.Geral.ExibirErroSchema),
        "Geral/FormatoAlerta=" + c.Geral.FormatoAlerta,
        "Geral/FormaEmissao=" + std::to_string(c.Geral.FormaEmissao),
        "Geral/VersaoDF=" + std::to_string(c.Geral.VersaoDF),
        "Geral/Salvar=" + B(c.Geral.Salvar),
        "Geral/RetirarAcentos=" + B(c.Geral.RetirarAcentos),
        "Geral/PathSalvar=" + c.Geral.PathSalvar,
        "Geral/PathSchemas=" + c.Geral.PathSchemas,
        "Geral/Trabalhadores=" + std::to_string(c.Geral.Trabalhadores),
        "WebService/UF=" + c.WebService.UF,
        "WebService/Ambiente=" + std::to_string(c.WebService.Ambiente),
        "WebService/Visualizar=" + B(c.WebService.Visualizar),
        "WebService/SalvarSOAP=" + B(c.WebService.SalvarSOAP),
        "WebService/AjustarAut=" + B(c.WebService.AjustarAut),
        "WebService/Aguardar=" + c.WebService.Aguardar,
        "WebService/Tentativas=" + c.WebService.Tentativas,
        "WebService/Intervalo=" + c.WebService.Intervalo,
        "WebService/TimeOut=" + std::to_string(c.WebService.TimeOut),
        "WebService/SSLType=" + std::to_string(c.WebService.SSLType),
        "WebService/ArquivoServicos=" + c.WebService.ArquivoServicos,
        "WebService/CAServidor=" + c.WebService.CAServidor,
        "Proxy/Host=" + c.Proxy.Host,
        "Proxy/Porta=" + c.Proxy.Porta,
        "Proxy/User=" + c.Proxy.User,
        "Proxy/Pass=" + c.Proxy.Pass,
        "Arquivos/Salvar=" + B(c.Arquivos.Salvar),
        "Arquivos/PastaMensal=" + B(c.Arquivos.PastaMensal),
        "Arquivos/AddLiteral=" + B(c.Arquivos.AddLiteral),
        "Arquivos/SalvarPathEvento=" + B(c.Arquivos.SalvarPathEvento),
        "Arquivos/SepararPorCNPJ=" + B(c.Arquivos.SepararPorCNPJ),
        "Arquivos/PathReinf=" + c.Arquivos.PathReinf,
        "Arquivos/PathEvento=" + c.Arquivos.PathEvento,
    };
}

// Gives each test a private folder: "prog" stands for the program's folder and "xdg" for the
// user's settings folder. XDG_CONFIG_HOME points into it for the length of the test, so the secret
// key and any settings that go to the user's folder don't touch those of the person who runs the
// tests.
class Configuracoes : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folder.
        base =
            fs::temp_directory_path() / ("nv-cfg-" + std::to_string(rd()) + std::to_string(rd()));
        // "prog" is created but "xdg" is not: several tests check that the code under test creates
        // the user's folder, or that it does not create the key.
        fs::create_directories(base / "prog");
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may stop being valid once the variable changes. temXdg tells a variable that was
        // not set from one that was set to empty text, so TearDown can restore either state.
        const char* antigo = std::getenv("XDG_CONFIG_HOME");
        temXdg = antigo != nullptr;
        if (antigo) xdgAntigo = antigo;
        ::setenv("XDG_CONFIG_HOME", (base / "xdg").c_str(), 1);
        // The trailing slash matters: the expected defaults are built by plain joining, such as
        // pastaPrograma + "Logs".
        pastaPrograma = (base / "prog").string() + "/";
        // Just the path; the file doesn't exist until a test writes it.
        ini = base / "prog" / "reinf.ini";
    }
    void TearDown() override {
        if (temXdg)
            ::setenv("XDG_CONFIG_HOME", xdgAntigo.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // With an error_code, remove_all reports a failure through it instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // A model whose folders are inside the test's folder.
    TConfiguracoesPrograma Modelo() const {
        // Aplicar creates the folder to save in, and tests check whether "saida" exists to learn
        // if Aplicar got that far. The schemas come from the folder given by the build, since
        // "prog" is empty.
        TConfiguracoesPrograma c(pastaPrograma);
        c.Geral.PathSalvar = (base / "saida").string();
        c.Geral.PathSchemas = NV_SCHEMAS_DIR;
        return c;
    }

    fs::path base, ini;
    std::string pastaPrograma, xdgAntigo;
    bool temXdg = false;
};

// Full path of a file in the test certificate folder, which the build passes in as NV_PKI_DIR.
std::string Pki(const std::string& nome) {
    return std::string(NV_PKI_DIR) + "/" + nome;
}

}  // namespace

TEST_F(Configuracoes, PadroesQuandoNaoHaArquivo) {
    TConfiguracoesPrograma c(pastaPrograma);
    // A missing file is not an error: Ler returns false, the model holds its defaults and no
    // notice is added.
    EXPECT_FALSE(c.Ler(ini.string()));
    // The list must follow the order of Campos, as the two vectors are compared position by
    // position. Two entries depend on the program's folder, PathSalvar and PathSchemas; the others
    // are fixed.
    const std::vector<std::string> esperado = {
        "Certificado/SSLLib=0",
        "Certificado/CryptLib=0",
        "Certificado/HttpLib=0",
        "Certificado/XmlSignLib=0",
        "Certificado/Caminho=",
        "Certificado/Senha=",
        "Certificado/NumSerie=",
        "Geral/AtualizarXML=1",
        "Geral/ExibirErroSchema=1",
        "Geral/FormatoAlerta=TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.",
        "Geral/FormaEmissao=0",
        "Geral/VersaoDF=0",
        "Geral/Salvar=1",
        "Geral/RetirarAcentos=1",
        "Geral/PathSalvar=" + pastaPrograma + "Logs",
        "Geral/PathSchemas=" + pastaPrograma + "Schemas/Reinf",
        "Geral/Trabalhadores=0",
        "WebService/UF=SP",
        "WebService/Ambiente=0",
        "WebService/Visualizar=0",
        "WebService/SalvarSOAP=0",
        "WebService/AjustarAut=0",
        "WebService/Aguardar=0",
        "WebService/Tentativas=5",
        "WebService/Intervalo=0",
        "WebService/TimeOut=5000",
        "WebService/SSLType=0",
        "WebService/ArquivoServicos=",
        "WebService/CAServidor=",
        "Proxy/Host=",
        "Proxy/Porta=",
        "Proxy/User=",
        "Proxy/Pass=",
        "Arquivos/Salvar=0",
        "Arquivos/PastaMensal=0",
        "Arquivos/AddLiteral=0",
        "Arquivos/SalvarPathEvento=0",
        "Arquivos/SepararPorCNPJ=0",
        "Arquivos/PathReinf=",
        "Arquivos/PathEvento="};
    EXPECT_EQ(Campos(c), esperado);
    EXPECT_TRUE(c.Avisos.empty());
}

TEST_F(Configuracoes, LeArquivoDoWindowsComValoresRuinsEFaltantes) {
    // Written as Windows would, with "\r\n" ends that must not become part of a value. "cryptlib"
    // and "[GERAL]" check that keys and sections are found whatever their case. The bad values
    // cover each kind of key: "dois" and "7,5" for integers, "talvez" for a Boolean, "abc" for a
    // text key that is converted later, in Aplicar.
    Escrever(
        ini,
        "[Certificado]\r\nSSLLib=4\r\ncryptlib=3\r\nHttpLib=dois\r\nCaminho=C:\\cert\\a.pfx\r\n"
        "Senha=1234\r\n[GERAL]\r\nSalvar=0\r\nVersaoDF=6\r\nFormaEmissao=\r\n"
        "ExibirErroSchema=talvez\r\n[WebService]\r\nUF=RJ\r\nAmbiente=1\r\nAguardar=\r\n"
        "Tentativas=abc\r\nTimeOut=7,5\r\n[Proxy]\r\nPass=segredo antigo\r\n");
    TConfiguracoesPrograma c(pastaPrograma);
    ASSERT_TRUE(c.Ler(ini.string()));
    EXPECT_EQ(c.Certificado.SSLLib, 4);
    EXPECT_EQ(c.Certificado.CryptLib, 3);
    EXPECT_EQ(c.Certificado.HttpLib, 0);  // not a number: the default
    EXPECT_EQ(c.Certificado.Caminho, "C:\\cert\\a.pfx");
    EXPECT_EQ(c.Certificado.Senha, "1234");  // plain text of an old file
    EXPECT_FALSE(c.Geral.Salvar);
    EXPECT_EQ(c.Geral.VersaoDF, 6);
    // A numeric key that is present but empty counts as not a number and gives the default, unlike
    // the empty Aguardar below, which stays empty.
    EXPECT_EQ(c.Geral.FormaEmissao, 0);
    EXPECT_TRUE(c.Geral.ExibirErroSchema);
    EXPECT_EQ(c.WebService.UF, "RJ");
    EXPECT_EQ(c.WebService.Ambiente, 1);
    EXPECT_EQ(c.WebService.Aguardar, "");  // text keys are taken as they are
    // Tentativas holds a number but is kept as text, so Ler accepts "abc" without complaint. The
    // error comes when Aplicar converts it; see TextoQueNaoENumeroParaNaquelePasso.
    EXPECT_EQ(c.WebService.Tentativas, "abc");
    EXPECT_EQ(c.WebService.Intervalo, "0");
    EXPECT_EQ(c.WebService.TimeOut, 5000);
    EXPECT_EQ(c.Proxy.Pass, "segredo antigo");
    EXPECT_EQ(c.Geral.PathSalvar, pastaPrograma + "Logs");  // missing key

    // Reading again starts from the defaults.
    Escrever(ini, "[Geral]\nVersaoDF=5\n");
    ASSERT_TRUE(c.Ler(ini.string()));
    // SSLLib was 4 and Senha was "1234" after the first read. Neither key is in the second file,
    // so their old values must not survive.
    EXPECT_EQ(c.Certificado.SSLLib, 0);
    EXPECT_EQ(c.Certificado.Senha, "");
    EXPECT_EQ(c.WebService.UF, "SP");
    EXPECT_EQ(c.Geral.VersaoDF, 5);
}

TEST_F(Configuracoes, IdaEVoltaDeTodasAsChaves) {
    TConfiguracoesPrograma c(pastaPrograma);
    // Each value in these four blocks differs from its default, so a key lost in writing or in
    // reading comes back as the default and breaks the comparison. The values are given by
    // position: a field inserted in the middle of one of the structs shifts those after it, and
    // these lists must change with it.
    c.Certificado = {1, 1, 3, 4, "/pfx/empresa.pfx", "s3nh@ ç", "7E BA 8C"};
    c.Geral = {false, false, "%TAG% - %MSG%", 2, 6, false, false, "/logs/x", "/xsd/y", 3};
    // Aguardar is empty on purpose. It must come back as empty text and not as its default "0", so
    // the key has to be written even when it has no value.
    c.WebService = {
        "RJ", 1, true, true, true, "", "7", "1500", 30000, 5, "/srv/servicos.ini", "/srv/ca.pem"};
    // The user name has an accent and is stored as plain text. The password has "=", ";" and "#",
    // which have a meaning in an INI file, and must still come back unchanged.
    c.Proxy = {"proxy.local", "3128", "usuário", "pr0xy=;#"};
    c.Arquivos = {true, true, true, true, true, "/reinf", "/evento"};
    c.Gravar(ini.string());

    TConfiguracoesPrograma lido(pastaPrograma);
    ASSERT_TRUE(lido.Ler(ini.string()));
    // The secrets are compared in clear here: Gravar protects them on the way to the file and Ler
    // opens them again, so the caller does not see the protected form.
    EXPECT_EQ(Campos(lido), Campos(c));
    EXPECT_TRUE(lido.Avisos.empty());

    // The file has every key in its section, secrets protected, Booleans as 1/0.
    const std::string texto = Ler(ini);
    EXPECT_EQ(texto.find("s3nh@"), std::string::npos);
    EXPECT_EQ(texto.find("pr0xy"), std::string::npos);
    // The line break before the key ties the match to the start of a line. "nvprot1:" is the mark
    // that tells a protected secret from plain text.
    EXPECT_NE(texto.find("\nSenha=nvprot1:"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nPass=nvprot1:"), std::string::npos) << texto;
    // rfind with position 0 looks at the start of the text alone, so a result of 0 means that the
    // file begins with exactly these lines.
    EXPECT_EQ(texto.rfind("[Certificado]\nSSLLib=1\nCryptLib=1\nHttpLib=3\nXmlSignLib=4\n", 0), 0u)
        << texto;
    EXPECT_NE(texto.find("[Arquivos]\nSalvar=1\nPastaMensal=1\nAddLiteral=1\n"), std::string::npos);
    EXPECT_NE(texto.find("[WebService]\nUF=RJ\nAmbiente=1\n"), std::string::npos);
}

TEST_F(Configuracoes, GravarMantemOQueOModeloNaoConhece) {
    // Gravar works on the existing file instead of building a new one. The comment line, the
    // unknown key CorPreferida and the unknown section [Banco] are outside the model and must
    // survive the save.
    Escrever(ini,
             "; configurado pelo suporte\n[Certificado]\nSSLLib=1\nCorPreferida=azul\n\n"
             "[Banco]\nServidor=oracle.local\n");
    TConfiguracoesPrograma c(pastaPrograma);
    c.Ler(ini.string());
    c.Certificado.NumSerie = "ABC";
    c.Gravar(ini.string());
    const std::string texto = Ler(ini);
    // The known key SSLLib keeps its place, and the unknown key after it stays where it was. Keys
    // that the file lacked, such as NumSerie, come after them.
    EXPECT_EQ(
        texto.rfind("; configurado pelo suporte\n[Certificado]\nSSLLib=1\nCorPreferida=azul\n", 0),
        0u)
        << texto;
    EXPECT_NE(texto.find("[Banco]\nServidor=oracle.local\n"), std::string::npos);
    // Sections that the file lacked are added after the existing ones, so [Geral] follows [Banco].
    EXPECT_LT(texto.find("[Banco]"), texto.find("[Geral]"));
}

TEST_F(Configuracoes, SegredoEmTextoPuroViraProtegidoAoGravar) {
    // Plain secrets, as in an older file. Ler takes them as they are, and the first Gravar
    // replaces them with the protected form without any step by the user.
    Escrever(ini, "[Certificado]\nSenha=1234\n[Proxy]\nPass=abcd\n");
    TConfiguracoesPrograma c(pastaPrograma);
    c.Ler(ini.string());
    EXPECT_EQ(c.Certificado.Senha, "1234");
    EXPECT_EQ(c.Proxy.Pass, "abcd");
    c.Gravar(ini.string());
    const std::string texto = Ler(ini);
    // The "=" ties the search to a plain value right after its key. The digits alone could turn up
    // by chance inside the protected text.
    EXPECT_EQ(texto.find("=1234"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("=abcd"), std::string::npos) << texto;

    TConfiguracoesPrograma lido(pastaPrograma);
    lido.Ler(ini.string());
    EXPECT_EQ(lido.Certificado.Senha, "1234");
    EXPECT_EQ(lido.Proxy.Pass, "abcd");
    // The key went to the user's folder, readable by the user only.
    struct stat st {};
    // The key file is created the first time a secret has to be protected. The mask drops the file
    // type bits of st_mode, leaving the permissions to compare with 0600.
    ASSERT_EQ(::stat((base / "xdg" / "efd-reinf" / "chave").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Configuracoes, SegredoAlteradoLeVazioEAvisa) {
    TConfiguracoesPrograma c(pastaPrograma);
    c.Certificado.Senha = "1234";
    c.Proxy.Pass = "abcd";
    c.Gravar(ini.string());
    std::string texto = Ler(ini);
    // Changes one character inside the protected text. "Senha=nvprot1:" has 14 characters, so 20
    // from its start is the seventh character after the mark, which leaves both the key name and
    // the mark intact.
    const std::size_t i = texto.find("Senha=nvprot1:") + 20;
    // Swapping between 'A' and 'B' makes sure the character really changes, whatever it was, and
    // that it is still a letter.
    texto[i] = texto[i] == 'A' ? 'B' : 'A';
    Escrever(ini, texto);

    TConfiguracoesPrograma lido(pastaPrograma);
    std::vector<std::string> avisados;
    // The callback has to be set before Ler, because the notices are sent while the file is being
    // read. The same texts are also kept in Avisos, and the two lists must match.
    lido.OnAviso = [&](const std::string& m) { avisados.push_back(m); };
    lido.Ler(ini.string());
    // A secret that can't be opened doesn't stop the read: the field becomes empty, one notice
    // names the key, and the rest of the file is used as normal.
    EXPECT_EQ(lido.Certificado.Senha, "");
    EXPECT_EQ(lido.Proxy.Pass, "abcd");  // the other one is intact
    ASSERT_EQ(lido.Avisos.size(), 1u);
    EXPECT_EQ(avisados, lido.Avisos);
    EXPECT_NE(lido.Avisos[0].find("A senha do certificado ([Certificado] Senha)"),
              std::string::npos)
        << lido.Avisos[0];
    // The notice may end up on a screen or in a log, so it must not quote the protected text.
    EXPECT_EQ(lido.Avisos[0].find("nvprot1:"), std::string::npos);
}

TEST_F(Configuracoes, GravarSemChaveUtilizavelNaoTocaNoArquivo) {
    TConfiguracoesPrograma c(pastaPrograma);
    c.Gravar(ini.string());  // no secret: no key needed
    EXPECT_FALSE(fs::exists(base / "xdg" / "efd-reinf" / "chave"));
    const std::string antes = Ler(ini);

    // A key folder that other users can write to is refused. The mode is set with chmod because
    // the umask would reduce the one given at creation.
    fs::create_directories(base / "xdg" / "efd-reinf");
    ::chmod((base / "xdg" / "efd-reinf").c_str(), 0777);
    c.Certificado.Senha = "1234";
    // A second change besides the secret. If Gravar wrote the file before or while failing on the
    // key, the new VersaoDF would show up in the comparison with the earlier text.
    c.Geral.VersaoDF = 6;
    EXPECT_THROW(c.Gravar(ini.string()), ESegredo);
    EXPECT_EQ(Ler(ini), antes);
}

TEST_F(Configuracoes, ArquivoQueNaoPodeSerLidoNaoESubstituido) {
    TConfiguracoesPrograma c(pastaPrograma);
    // A path that exists but can't be read as a file must stop the save. Treating it as a missing
    // file would mean replacing whatever is there.
    fs::create_directory(ini);  // a folder where the file should be
    EXPECT_THROW(c.Gravar(ini.string()), ENvException);
    EXPECT_TRUE(fs::is_directory(ini));
    fs::remove(ini);
    // Root can read a file whatever its mode, so this half has no meaning for root and is skipped.
    if (::geteuid() != 0) {
        // The file then gets mode 0200, write but no read. Writing would work, so the failed read
        // is what has to stop Gravar; otherwise the [Banco] section would be lost unseen.
        Escrever(ini, "[Banco]\nServidor=oracle.local\n");
        ::chmod(ini.c_str(), 0200);
        try {
            c.Gravar(ini.string());
            ADD_FAILURE() << "gravou por cima de um arquivo que não leu";
        } catch (const ENvException& e) {
            EXPECT_NE(std::string(e.what()).find("não pôde ser lido"), std::string::npos);
        }
        ::chmod(ini.c_str(), 0600);
        // The mode is put back to 0600 first, since the test itself could not read the file
        // otherwise.
        EXPECT_EQ(Ler(ini), "[Banco]\nServidor=oracle.local\n");
    }
}

TEST_F(Configuracoes, GravarCriaAPastaDoArquivo) {
    TConfiguracoesPrograma c(pastaPrograma);
    // Neither "xdg" nor "efd-reinf" exists at this point, so Gravar has to create both levels.
    const fs::path outro = base / "xdg" / "efd-reinf" / "reinf.ini";
    c.Gravar(outro.string());
    EXPECT_TRUE(fs::exists(outro));
}

TEST_F(Configuracoes, CaminhoPadrao) {
    // The settings file takes the program's name and folder, and ".ini" replaces an extension if
    // there is one: "reinf" gives "reinf.ini" and "efd.exe" gives "efd.ini".
    EXPECT_EQ(TConfiguracoesPrograma::CaminhoPadraoPara((base / "prog" / "reinf").string()),
              (base / "prog" / "reinf.ini").string());
    EXPECT_EQ(TConfiguracoesPrograma::CaminhoPadraoPara((base / "prog" / "efd.exe").string()),
              (base / "prog" / "efd.ini").string());
    // A folder where nothing can be written: the user's settings folder.
    EXPECT_EQ(TConfiguracoesPrograma::CaminhoPadraoPara((base / "falta" / "reinf").string()),
              (base / "xdg" / "efd-reinf" / "reinf.ini").string());
    // Root can write into a folder with mode 0555, so the fallback would not happen. After the
    // check the mode goes back to 0755, or TearDown could not delete what is inside.
    if (::geteuid() != 0) {
        ::chmod((base / "prog").c_str(), 0555);
        EXPECT_EQ(TConfiguracoesPrograma::CaminhoPadraoPara((base / "prog" / "reinf").string()),
                  (base / "xdg" / "efd-reinf" / "reinf.ini").string());
        ::chmod((base / "prog").c_str(), 0755);
    }
    // The full path depends on where the test program itself runs, so the check is limited to the
    // extension.
    EXPECT_NE(TConfiguracoesPrograma::CaminhoPadrao().find(".ini"), std::string::npos);
}

// A program in the bin folder of an installation (<prefix>/bin beside
// <prefix>/share/efd-reinf) takes the installed schemas and writes only into the user's
// folder, also where it could write beside itself (as root); a program outside an
// installation keeps its folders beside it.
TEST_F(Configuracoes, ProgramaInstaladoUsaAsPastasDaInstalacaoEDoUsuario) {
    const fs::path prefixo = base / "usr";
    // An installation is recognised by its folders: "bin" with "share/efd-reinf" beside it. "prog"
    // has no such neighbour, so it gives an empty data folder and keeps its own folders.
    fs::create_directories(prefixo / "bin");
    fs::create_directories(prefixo / "share" / "efd-reinf" / "Schemas");
    const std::string bin = (prefixo / "bin").string() + "/";
    const std::string dados = (prefixo / "share" / "efd-reinf").string() + "/";
    EXPECT_EQ(PastaDadosInstalacao(bin), dados);
    // The program's folder may come with or without the final slash; the answer is the same and
    // ends in a slash.
    EXPECT_EQ(PastaDadosInstalacao((prefixo / "bin").string()), dados);
    EXPECT_EQ(PathSchemasPrograma(bin), dados + "Schemas/");
    EXPECT_EQ(PastaDadosInstalacao(pastaPrograma), "");
    EXPECT_EQ(PathSchemasPrograma(pastaPrograma), pastaPrograma + "Schemas/");
    EXPECT_EQ(PastaDadosInstalacao(""), "");

    TConfiguracoesPrograma instalado(bin);
    // PathSchemasPrograma returns the folder with a final slash, while the model's field holds it
    // without one, as it would be typed in a settings screen.
    EXPECT_EQ(instalado.Geral.PathSchemas, dados + "Schemas");
    EXPECT_EQ(instalado.Geral.PathSalvar, (base / "xdg" / "efd-reinf" / "Logs").string());
    // Put out of step on purpose. Reading a file that doesn't exist must still reset the model,
    // and the default it returns to is the installation's folder, not one beside the program.
    instalado.Geral.PathSchemas = "/outra";
    instalado.Ler((base / "nao-existe.ini").string());
    EXPECT_EQ(instalado.Geral.PathSchemas, dados + "Schemas") << "a missing key: the default";
    // The "bin" folder can be written here, yet the file goes to the user's folder: being
    // installed decides it, before any test of write access.
    EXPECT_EQ(TConfiguracoesPrograma::CaminhoPadraoPara((prefixo / "bin" / "efd-reinf").string()),
              (base / "xdg" / "efd-reinf" / "efd-reinf.ini").string());

    const TConfiguracoesPrograma solto(pastaPrograma);
    // Outside an installation the model's default goes one level deeper than PathSchemasPrograma,
    // to "Schemas/Reinf".
    EXPECT_EQ(solto.Geral.PathSchemas, pastaPrograma + "Schemas/Reinf");
    EXPECT_EQ(solto.Geral.PathSalvar, pastaPrograma + "Logs");
}

// ---------------------------------------------------------------------------------
// Applying to the component

TEST_F(Configuracoes, AplicaCadaChaveAoComponente) {
    TNvReinf reinf;
    TConfiguracoesPrograma c = Modelo();
    c.Certificado = {1, 1, 3, 4, Pki("ecnpj.pfx"), "1234", ""};
    c.Geral.ExibirErroSchema = false;
    c.Geral.RetirarAcentos = false;
    c.Geral.FormatoAlerta = "%MSG%!";
    c.Geral.FormaEmissao = 3;
    c.Geral.VersaoDF = 6;
    c.Geral.Salvar = false;
    c.Geral.Trabalhadores = 1;
    // "5" and "2" are below 1000 and count as seconds, so the component must receive 5000 and 2000
    // milliseconds. RegraDosSegundos covers the rule and its limits.
    c.WebService = {"RJ", 1, true, true, true, "5", "3", "2", 20000, 6, "", ""};
    c.Proxy = {"proxy.local", "3128", "eu", "senha do proxy"};
    c.Arquivos.Salvar = true;
    c.Arquivos.SepararPorCNPJ = false;

    // A loaded certificate is released so the new settings take effect.
    reinf.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    reinf.Configuracoes().Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    reinf.Configuracoes().Certificados().SetSenha("1234");
    // Asking for the certificate's data is what loads it. This sets up the loaded state that the
    // next line confirms and that Aplicar must end.
    ASSERT_FALSE(reinf.SSL().DadosCertificado().Serie.empty());
    ASSERT_TRUE(reinf.SSL().CertificadoCarregado());

    c.Aplicar(reinf, "11222333000181");
    auto& cfg = reinf.Configuracoes();
    EXPECT_FALSE(reinf.SSL().CertificadoCarregado());
    EXPECT_EQ(cfg.Certificados().ArquivoPFX(), Pki("ecnpj.pfx"));
    EXPECT_EQ(cfg.Certificados().Senha(), "1234");
    // Several settings are held twice, in the component's settings and in its SSL object. The
    // password, SSLType, TimeOut and proxy password are checked on both sides, because a
    // connection set up with stale values would not show in the settings alone.
    EXPECT_EQ(reinf.SSL().Senha(), "1234");
    EXPECT_TRUE(cfg.Certificados().VerificarValidade);
    EXPECT_EQ(cfg.Geral().SSLLib(), TSSLLib::libOpenSSL);
    // Numbers in the file are positions in the component's lists: VersaoDF 6 is v2_01_02 (5 is
    // v2_01_01 in the last test), FormaEmissao 3 is teDPEC and SSLType 6 is LT_TLSv1_3. Reordering
    // such a list would change the meaning of files already saved.
    EXPECT_EQ(cfg.Geral().VersaoDF, TVersaoReinf::v2_01_02);
    EXPECT_FALSE(cfg.Geral().ExibirErroSchema);
    EXPECT_FALSE(cfg.Geral().RetirarAcentos);
    EXPECT_EQ(cfg.Geral().FormatoAlerta(), "%MSG%!");
    EXPECT_EQ(cfg.Geral().FormaEmissao, TnvTipoEmissao::teDPEC);
    EXPECT_FALSE(cfg.Geral().Salvar);
    EXPECT_EQ(cfg.Geral().Trabalhadores, 1);
    EXPECT_EQ(cfg.Geral().IdContribuinte, "11222333000181");
    EXPECT_EQ(reinf.SSL().SSLDgst, TSSLDgst::dgstSHA256);
    EXPECT_EQ(reinf.SSL().SSLType, TSSLType::LT_TLSv1_3);
    EXPECT_EQ(cfg.WebServices().SSLType(), TSSLType::LT_TLSv1_3);
    EXPECT_EQ(cfg.WebServices().Ambiente, TnvTipoAmbiente::taHomologacao);
    EXPECT_EQ(cfg.WebServices().UF(), "RJ");
    EXPECT_TRUE(cfg.WebServices().Visualizar);
    EXPECT_TRUE(cfg.WebServices().Salvar);
    EXPECT_TRUE(cfg.WebServices().AjustaAguardaConsultaRet);
    EXPECT_EQ(cfg.WebServices().AguardarConsultaRet, 5000u);
    EXPECT_EQ(cfg.WebServices().Tentativas(), 3);
    EXPECT_EQ(cfg.WebServices().IntervaloTentativas(), 2000u);
    EXPECT_EQ(cfg.WebServices().TimeOut(), 20000);
    EXPECT_EQ(reinf.SSL().TimeOut, 20000);
    EXPECT_EQ(cfg.WebServices().QuebradeLinha, "|");
    EXPECT_EQ(cfg.WebServices().ProxyHost(), "proxy.local");
    EXPECT_EQ(cfg.WebServices().ProxyPort(), "3128");
    EXPECT_EQ(cfg.WebServices().ProxyUser(), "eu");
    EXPECT_EQ(cfg.WebServices().ProxyPass(), "senha do proxy");
    EXPECT_EQ(reinf.SSL().ProxyPass(), "senha do proxy");
    EXPECT_TRUE(cfg.Arquivos().Salvar);
    // The component returns folders with a final slash, though the model holds them without one.
    EXPECT_EQ(cfg.Arquivos().PathSchemas(), std::string(NV_SCHEMAS_DIR) + "/");
    EXPECT_EQ(cfg.Arquivos().PathSalvar(), (base / "saida").string() + "/");
    EXPECT_TRUE(fs::is_directory(base / "saida"));
}

TEST_F(Configuracoes, RegraDosSegundos) {
    struct Caso {
        const char* aguardar;
        const char* intervalo;
        const char* tentativas;
        uint32_t aguardarMs, intervaloMs;
        int tentativasEsperadas;
    };
    // Below 1000 a value is in seconds, from 1000 up it is in milliseconds: "999" gives 999000
    // while "1000" stays 1000. Zero is a valid wait, but an interval of zero becomes 1000. Zero or
    // negative attempts become 5. The last row shows the accepted number forms: spaces around it,
    // a plus sign, and "$" for hexadecimal, so "$10" is 16 seconds, or 16000.
    const Caso casos[] = {
        {"5", "5", "3", 5000, 5000, 3},
        {"3000", "3000", "1", 3000, 3000, 1},
        {"999", "999", "10", 999000, 999000, 10},
        {"1000", "1000", "0", 1000, 1000, 5},
        {"0", "0", "-2", 0, 1000, 5},
        {" 7 ", "$10", "+4", 7000, 16000, 4},
    };
    for (const auto& k : casos) {
        // A new component for each row, so a value left from the row before can't make a check
        // pass.
        TNvReinf reinf;
        TConfiguracoesPrograma c = Modelo();
        c.WebService.Aguardar = k.aguardar;
        c.WebService.Intervalo = k.intervalo;
        c.WebService.Tentativas = k.tentativas;
        c.Aplicar(reinf, "");
        const auto& ws = reinf.Configuracoes().WebServices();
        EXPECT_EQ(ws.AguardarConsultaRet, k.aguardarMs) << k.aguardar;
        EXPECT_EQ(ws.IntervaloTentativas(), k.intervaloMs) << k.intervalo;
        EXPECT_EQ(ws.Tentativas(), k.tentativasEsperadas) << k.tentativas;
        EXPECT_EQ(c.WebService.Aguardar, k.aguardar);  // a typed value stays as typed
    }
}

TEST_F(Configuracoes, RetornoVazioMantemOValorDoComponenteEMostraOno) {
    TNvReinf reinf;
    auto& ws = reinf.Configuracoes().WebServices();
    // Values unlike the ones a model would bring, so it is clear that they were kept and not set
    // again by Aplicar.
    ws.AguardarConsultaRet = 7000;
    ws.SetTentativas(9);
    ws.SetIntervaloTentativas(4000);
    TConfiguracoesPrograma c = Modelo();
    c.WebService.Aguardar = "";
    c.WebService.Tentativas = "";
    c.WebService.Intervalo = "";
    c.Aplicar(reinf, "");
    EXPECT_EQ(ws.AguardarConsultaRet, 7000u);
    EXPECT_EQ(ws.Tentativas(), 9);
    EXPECT_EQ(ws.IntervaloTentativas(), 4000u);
    // Empty text means "leave the component as it is", and the model then shows what is in force.
    // The text is in milliseconds: "7000" is not below 1000, so applying the same model again
    // gives 7000 once more.
    EXPECT_EQ(c.WebService.Aguardar, "7000");
    EXPECT_EQ(c.WebService.Tentativas, "9");
    EXPECT_EQ(c.WebService.Intervalo, "4000");
}

TEST_F(Configuracoes, TextoQueNaoENumeroParaNaquelePasso) {
    struct Caso {
        const char* chave;
        const char* valor;
        const char* mensagem;
    };
    // There are two kinds of refusal. "-5" is an integer but not allowed for Aguardar, and has its
    // own message; "99999999999" does not fit in a 32-bit integer and is reported like text that
    // is no number. The messages quote the value and name the key, so the user can find it.
    const Caso casos[] = {
        {"Aguardar", "abc", "'abc' não é um valor inteiro válido para \"Aguardar\""},
        {"Aguardar", "1,5", "'1,5' não é um valor inteiro válido para \"Aguardar\""},
        {"Aguardar", "-5", "'-5' não é um valor válido para \"Aguardar\""},
        {"Aguardar", "99999999999", "'99999999999' não é um valor inteiro válido"},
        {"Tentativas", "três", "'três' não é um valor inteiro válido para \"Tentativas\""},
        {"Intervalo", "2s", "'2s' não é um valor inteiro válido para \"Intervalo\""},
    };
    for (const auto& k : casos) {
        TNvReinf reinf;
        TConfiguracoesPrograma c = Modelo();
        // These three belong to later steps and differ from the component's defaults, so any of
        // them reaching the component shows that Aplicar went on after the error.
        c.WebService.TimeOut = 20000;
        c.Proxy.Host = "proxy.local";
        c.Arquivos.Salvar = false;
        // A reference into the model, so the assignment below changes the field that the row
        // names.
        std::string& campo = std::string(k.chave) == "Aguardar"     ? c.WebService.Aguardar
                             : std::string(k.chave) == "Tentativas" ? c.WebService.Tentativas
                                                                    : c.WebService.Intervalo;
        campo = k.valor;
        try {
            c.Aplicar(reinf, "");
            ADD_FAILURE() << k.valor << ": nenhum erro";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(k.mensagem), std::string::npos) << e.what();
        }
        // The steps before it were done, the ones after it were not.
        auto& cfg = reinf.Configuracoes();
        EXPECT_EQ(cfg.WebServices().Ambiente, TnvTipoAmbiente::taProducao);
        // Aplicar doesn't undo anything when it throws: what came before the bad value stays
        // applied. A caller that catches the error has a partly configured component and must
        // apply a corrected model before using it.
        EXPECT_EQ(cfg.WebServices().TimeOut(), 5000) << k.valor;
        EXPECT_EQ(cfg.WebServices().ProxyHost(), "") << k.valor;
        EXPECT_TRUE(cfg.Arquivos().Salvar) << k.valor;  // the component's default
        EXPECT_FALSE(fs::exists(base / "saida")) << k.valor;
    }
}

TEST_F(Configuracoes, ListaDeEstadosEAmbiente) {
    struct Caso {
        const char* uf;
        int ambiente;
        const char* ufNoModelo;
        const char* ufNoComponente;
        TnvTipoAmbiente amb;
    };
    // A state is matched as a whole code without regard to case: "rs" becomes "RS", while "SPX"
    // does not match "SP". With no match the model's field is emptied and the component keeps
    // "MG". For the environment, 0 is production and the other values tried here, 2 and -1
    // included, give the test environment, so an odd number can't lead to real submissions.
    const Caso casos[] = {
        {"RJ", 0, "RJ", "RJ", TnvTipoAmbiente::taProducao},
        {"XX", 1, "", "MG", TnvTipoAmbiente::taHomologacao},  // no current item: unchanged
        {"", 1, "", "MG", TnvTipoAmbiente::taHomologacao},
        {"rs", 2, "RS", "RS", TnvTipoAmbiente::taHomologacao},
        {"SPX", -1, "", "MG", TnvTipoAmbiente::taHomologacao},
        {"TO", 0, "TO", "TO", TnvTipoAmbiente::taProducao},
    };
    for (const auto& k : casos) {
        TNvReinf reinf;
        reinf.Configuracoes().WebServices().SetUF("MG");
        TConfiguracoesPrograma c = Modelo();
        c.WebService.UF = k.uf;
        c.WebService.Ambiente = k.ambiente;
        c.Aplicar(reinf, "");
        EXPECT_EQ(c.WebService.UF, k.ufNoModelo) << k.uf;
        EXPECT_EQ(reinf.Configuracoes().WebServices().UF(), k.ufNoComponente) << k.uf;
        EXPECT_EQ(reinf.Configuracoes().WebServices().Ambiente, k.amb) << k.ambiente;
    }
    // The 26 states and the Federal District, with "AC" first and "TO" last. Positions count from
    // 0, which is why the last one is 26.
    EXPECT_EQ(TConfiguracoesPrograma::ItensUF().size(), 27u);
    EXPECT_EQ(TConfiguracoesPrograma::IndiceUF("AC"), 0);
    EXPECT_EQ(TConfiguracoesPrograma::IndiceUF("TO"), 26);
}

TEST_F(Configuracoes, BibliotecasNaOrdemDosPresets) {
    struct Caso {
        int lib, cry, http, xs;
        TSSLLib libFinal;
        int cryFinal, httpFinal, xsFinal;
    };
    // SSLLib goes first as a preset and the three separate choices go on top of it. In the third
    // row OpenSSL is chosen and then the three zeros undo it, ending at libNone. In the fifth,
    // XmlSignLib 9 is skipped and the 4 set by the preset remains. In the last, -1 is skipped and
    // the three choices still end at libOpenSSL.
    const Caso casos[] = {
        {1, 1, 3, 4, TSSLLib::libOpenSSL, 1, 3, 4},
        {4, 3, 2, 4, TSSLLib::libWinCrypt, 3, 2, 4},
        {1, 0, 0, 0, TSSLLib::libNone, 0, 0, 0},  // the three follow the preset
        {5, 1, 2, 4, TSSLLib::libCustom, 1, 2, 4},
        {1, 1, 3, 9, TSSLLib::libOpenSSL, 1, 3, 4},  // no such item: not applied
        {-1, 1, 3, 4, TSSLLib::libOpenSSL, 1, 3, 4},
    };
    for (const auto& k : casos) {
        TNvReinf reinf;
        TConfiguracoesPrograma c = Modelo();
        c.Certificado.SSLLib = k.lib;
        c.Certificado.CryptLib = k.cry;
        c.Certificado.HttpLib = k.http;
        c.Certificado.XmlSignLib = k.xs;
        c.Aplicar(reinf, "");
        auto& g = reinf.Configuracoes().Geral();
        EXPECT_EQ(g.SSLLib(), k.libFinal) << k.lib << k.cry << k.http << k.xs;
        EXPECT_EQ(static_cast<int>(g.SSLCryptLib()), k.cryFinal);
        EXPECT_EQ(static_cast<int>(g.SSLHttpLib()), k.httpFinal);
        EXPECT_EQ(static_cast<int>(g.SSLXmlSignLib()), k.xsFinal);
        // The combos show what the component holds.
        EXPECT_EQ(c.Certificado.SSLLib, static_cast<int>(k.libFinal));
        EXPECT_EQ(c.Certificado.CryptLib, k.cryFinal);
        EXPECT_EQ(c.Certificado.HttpLib, k.httpFinal);
        EXPECT_EQ(c.Certificado.XmlSignLib, k.xsFinal);
    }
    // Tells whether the choice of TLS version applies to an HTTP library: it does for WinHttp and
    // OpenSSL, not for WinINet.
    EXPECT_TRUE(TConfiguracoesPrograma::SSLTypeHabilitado(TSSLHttpLib::httpWinHttp));
    EXPECT_TRUE(TConfiguracoesPrograma::SSLTypeHabilitado(TSSLHttpLib::httpOpenSSL));
    EXPECT_FALSE(TConfiguracoesPrograma::SSLTypeHabilitado(TSSLHttpLib::httpWinINet));
}

TEST_F(Configuracoes, BibliotecaRecusadaVoltaOsCombosEParaAntesDoRestante) {
    TNvReinf reinf;
    // Starts from a working library, so that a refusal has a known state to be compared with.
    reinf.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    TConfiguracoesPrograma c = Modelo();
    c.Certificado = {2, 2, 1, 3, "", "", ""};  // CAPICOM
    c.WebService.TimeOut = 20000;
    EXPECT_THROW(c.Aplicar(reinf, ""), ENvDFeException);
    auto& g = reinf.Configuracoes().Geral();
    // Compared with what the component reports, not with fixed numbers: the rule is that after a
    // refusal the model and the component agree, whichever libraries are left in force.
    EXPECT_EQ(c.Certificado.SSLLib, static_cast<int>(g.SSLLib()));
    EXPECT_EQ(c.Certificado.CryptLib, static_cast<int>(g.SSLCryptLib()));
    EXPECT_EQ(c.Certificado.HttpLib, static_cast<int>(g.SSLHttpLib()));
    EXPECT_EQ(c.Certificado.XmlSignLib, static_cast<int>(g.SSLXmlSignLib()));
    EXPECT_NE(g.SSLCryptLib(), TSSLCryptLib::cryCapicom);
    // The libraries come before the web service settings in Aplicar, so the 20000 was not reached
    // and the default stays.
    EXPECT_EQ(reinf.Configuracoes().WebServices().TimeOut(), 5000);
}

TEST_F(Configuracoes, TimeOutNaFaixaDoControle) {
    // Values are brought into the range 1000 to 999999, so 50 and -1 give 1000 and 5000000 gives
    // 999999. The corrected number is also written back to the model, unlike Aguardar and
    // Intervalo, which keep a valid text as typed.
    const std::pair<int, int> casos[] = {{50, 1000},       {1000, 1000},      {5000, 5000},
                                         {999999, 999999}, {5000000, 999999}, {-1, 1000}};
    for (const auto& [dado, esperado] : casos) {
        TNvReinf reinf;
        TConfiguracoesPrograma c = Modelo();
        c.WebService.TimeOut = dado;
        c.Aplicar(reinf, "");
        EXPECT_EQ(reinf.Configuracoes().WebServices().TimeOut(), esperado) << dado;
        EXPECT_EQ(c.WebService.TimeOut, esperado);
    }
}

TEST_F(Configuracoes, PastaDeSalvarViraAPastaReinf) {
    TNvReinf reinf;
    TConfiguracoesPrograma c = Modelo();
    c.Arquivos.PastaMensal = true;
    c.Arquivos.AddLiteral = true;
    c.Arquivos.PathReinf = (base / "nao-usada").string();
    c.Aplicar(reinf, "");
    const std::time_t agora = std::time(nullptr);
    std::tm tm{};
    localtime_r(&agora, &tm);
    // Room for four digits of the year, two of the month and the final null, with one to spare.
    char mes[8];
    std::strftime(mes, sizeof mes, "%Y%m", &tm);
    // The month comes first and the literal "Reinf" below it, both under the model's PathSalvar.
    // Local time is used, as the folder is meant for the user's calendar.
    const std::string esperado = (base / "saida" / mes / "Reinf").string() + "/";
    EXPECT_EQ(reinf.Configuracoes().Arquivos().PathSalvar(), esperado);
    EXPECT_TRUE(fs::is_directory(esperado));
    EXPECT_FALSE(fs::exists(base / "nao-usada"));  // PathReinf is kept, not applied

    // Saved with the flags off, the next application drops the levels.
    c.Arquivos.PastaMensal = false;
    c.Arquivos.AddLiteral = false;
    c.Aplicar(reinf, "");
    // The path is built again from the model's PathSalvar and not from the component's current
    // one; otherwise the levels would pile up with each application.
    EXPECT_EQ(reinf.Configuracoes().Arquivos().PathSalvar(), (base / "saida").string() + "/");
}

TEST_F(Configuracoes, SeparadoPorCNPJDoCertificado) {
    TNvReinf reinf;
    TConfiguracoesPrograma c = Modelo();
    c.Certificado = {1, 1, 3, 4, Pki("ecnpj.pfx"), "1234", ""};
    c.Arquivos.SepararPorCNPJ = true;
    c.Aplicar(reinf, "");
    const std::string pasta = reinf.Configuracoes().Arquivos().PathSalvar();
    const std::string doc = reinf.SSL().DocumentoTitular();
    // 14 digits is a CNPJ. It is an ASSERT because the folder checked next is built from this
    // value, and an empty one would make that check meaningless.
    ASSERT_EQ(doc.size(), 14u);
    EXPECT_EQ(pasta, (base / "saida" / doc).string() + "/");

    // Without any certificate (none chosen yet, a token not plugged in) the settings
    // still apply, without the CNPJ level.
    TNvReinf semCertificado;
    TConfiguracoesPrograma d = Modelo();
    // The same libraries as above but no certificate path, so the lack of a certificate is the one
    // difference that matters.
    d.Certificado.SSLLib = 1;
    d.Certificado.CryptLib = 1;
    d.Certificado.HttpLib = 3;
    d.Certificado.XmlSignLib = 4;
    d.Arquivos.SepararPorCNPJ = true;
    // The number passed to Aplicar does not stand in for the certificate's: the folder checked
    // below has no CNPJ level at all.
    ASSERT_NO_THROW(d.Aplicar(semCertificado, "11444777000161"));
    EXPECT_EQ(semCertificado.Configuracoes().Arquivos().PathSalvar(),
              (base / "saida").string() + "/");

    // The certificate's error is not lost: it comes back when the certificate is needed.
    EXPECT_THROW(semCertificado.SSL().DocumentoTitular(), ENvDFeException);
}

TEST_F(Configuracoes, TabelaDeServicosECAsDoServidor) {
    const fs::path servicos = base / "servicos.ini";
    // The key is the service name, an underscore and the version with two decimals, matching the
    // LerURL call below. The section is the one used with Ambiente 1, which the model sets next.
    Escrever(servicos, "[Reinf_H]\nEnviarLoteEventos_2.10=https://localhost:9/recepcao/lotes\n");
    TConfiguracoesPrograma c = Modelo();
    c.WebService.Ambiente = 1;
    c.WebService.ArquivoServicos = servicos.string();
    c.WebService.CAServidor = Pki("cadeia-ca.pem");
    // The settings go through the file before being applied, so the test covers the whole way of
    // both paths, from the saved key to the component.
    c.Gravar(ini.string());
    TConfiguracoesPrograma lido(pastaPrograma);
    ASSERT_TRUE(lido.Ler(ini.string()));
    EXPECT_EQ(lido.WebService.ArquivoServicos, servicos.string());
    EXPECT_EQ(lido.WebService.CAServidor, Pki("cadeia-ca.pem"));

    TNvReinf reinf;
    lido.Aplicar(reinf, "");
    EXPECT_EQ(reinf.LerURL("EnviarLoteEventos", 2.10), "https://localhost:9/recepcao/lotes");
    EXPECT_EQ(reinf.SSL().CAServidor, Pki("cadeia-ca.pem"));

    // Cleared, the real services again.
    lido.WebService.ArquivoServicos.clear();
    lido.WebService.CAServidor.clear();
    lido.Aplicar(reinf, "");
    EXPECT_NE(reinf.LerURL("EnviarLoteEventos", 2.10).find("receita.economia.gov.br"),
              std::string::npos);
    EXPECT_TRUE(reinf.SSL().CAServidor.empty());

    // A named file that is missing or empty must not fall back to the real addresses.
    struct Caso {
        std::string arquivoServicos, ca, mensagem;
    } casos[] = {
        {(base / "nao-existe.ini").string(), "", "Arquivo de serviços não encontrado"},
        {(base / "vazio.ini").string(), "", "está vazio"},
        {servicos.string(), (base / "nao-existe.pem").string(),
         "Arquivo de CAs do servidor não encontrado"},
    };
    // Holds blanks and line breaks but no content. That counts as empty, even though the file's
    // size is not zero.
    Escrever(base / "vazio.ini", " \n\n");
    for (const auto& caso : casos) {
        TConfiguracoesPrograma m = Modelo();
        m.WebService.ArquivoServicos = caso.arquivoServicos;
        m.WebService.CAServidor = caso.ca;
        TNvReinf r;
        try {
            m.Aplicar(r, "");
            ADD_FAILURE() << caso.mensagem;
        } catch (const ENvException& ex) {
            EXPECT_NE(std::string(ex.what()).find(caso.mensagem), std::string::npos) << ex.what();
        }
    }
}

TEST_F(Configuracoes, SoftwareHouseDoArquivoNuncaGravadoPeloPainel) {
    TConfiguracoesPrograma padrao(pastaPrograma);
    EXPECT_EQ(padrao.SoftwareHouse.RazaoSocial, "NORVALE SOFTWARE LTDA");
    padrao.Gravar(ini.string());
    // Gravar leaves this section out even when creating the file, so the values built into the
    // program apply until someone adds the section by hand.
    EXPECT_EQ(Ler(ini).find("[SoftwareHouse]"), std::string::npos);

    const std::string secao =
        "[SoftwareHouse]\nRazaoSocial=REVENDA SUL LTDA\nCNPJ=11444777000161\nEmail=a@b.c\n";
    Escrever(ini, secao + "[Geral]\nSalvar=0\n");
    TConfiguracoesPrograma c(pastaPrograma);
    ASSERT_TRUE(c.Ler(ini.string()));
    EXPECT_EQ(c.SoftwareHouse.RazaoSocial, "REVENDA SUL LTDA");
    EXPECT_EQ(c.SoftwareHouse.CNPJ, "11444777000161");
    EXPECT_EQ(c.SoftwareHouse.Email, "a@b.c");
    EXPECT_EQ(c.SoftwareHouse.Contato, "SUPORTE NORVALE");  // missing key: the default
    // A change made in memory is not saved: the section must stay in the file character by
    // character, which the check of the file's first lines proves.
    c.SoftwareHouse.RazaoSocial = "OUTRA";
    c.Gravar(ini.string());
    EXPECT_EQ(Ler(ini).rfind(secao, 0), 0u) << Ler(ini);

    // read again over a model that held other values: back to the defaults first
    Escrever(ini, "[Geral]\nSalvar=0\n");
    ASSERT_TRUE(c.Ler(ini.string()));
    EXPECT_EQ(c.SoftwareHouse.RazaoSocial, "NORVALE SOFTWARE LTDA");
    // Compared with a newly built struct rather than a literal, so the test keeps working if the
    // default number changes.
    EXPECT_EQ(c.SoftwareHouse.CNPJ, TConfiguracoesPrograma::TSoftwareHouse{}.CNPJ);
}

TEST_F(Configuracoes, LerEAplicarDoArquivo) {
    // The whole path in one go, from text in the file to the component, with a plain password and
    // keys missing from most sections. Nothing is set on the model by hand, unlike in the tests
    // that start from Modelo.
    Escrever(ini, "[Certificado]\nSSLLib=1\nCryptLib=1\nHttpLib=3\nXmlSignLib=4\nCaminho=" +
                      Pki("ecnpj.pfx") + "\nSenha=1234\n[Geral]\nVersaoDF=5\nPathSalvar=" +
                      (base / "saida").string() + "\nPathSchemas=" + NV_SCHEMAS_DIR +
                      "\n[WebService]\nAmbiente=1\nAguardar=5\n");
    TConfiguracoesPrograma c(pastaPrograma);
    ASSERT_TRUE(c.Ler(ini.string()));
    TNvReinf reinf;
    c.Aplicar(reinf, "");
    EXPECT_EQ(reinf.Configuracoes().Geral().VersaoDF, TVersaoReinf::v2_01_01);
    EXPECT_EQ(reinf.Configuracoes().WebServices().Ambiente, TnvTipoAmbiente::taHomologacao);
    EXPECT_EQ(reinf.Configuracoes().WebServices().AguardarConsultaRet, 5000u);
    // Getting the holder's number requires opening the certificate, so it proves that the path,
    // the password and the libraries read from the file work together.
    EXPECT_EQ(reinf.SSL().DocumentoTitular().size(), 14u);  // the certificate opens
}
