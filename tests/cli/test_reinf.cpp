// The `reinf` command line, end to end on the built binary: signing a hand-written
// R-1000 (judged by xmlsec1 and the official XSD), loading, the two validation tools,
// the certificate data from a PFX file and from the SoftHSM2 token, the settings file,
// bad usage, and files that are no documents.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "workflow/ConfiguracoesPrograma.h"

namespace fs = std::filesystem;

namespace {

// Each test runs the real program in a fresh folder and judges the exit code, both output streams
// and the files left there. Reinf adds the environment and goes through Shell, which runs the line
// and collects the results; Assinado gives the tests that need one a signed R-1000, and Xmlsec and
// Xmllint check documents with tools independent of the program. Exit code 0 means done, 1 that
// the work failed and 2 that the command line was wrong. The folder is the state that a test's
// runs share, including the user settings folder that protected passwords depend on.
const std::string kReinf = NV_REINF_BIN;
const std::string kDados = std::string(NV_SOURCE_DIR) + "/tests/cli/data";
const std::string kPki = NV_PKI_DIR;
const std::string kSchemas = NV_SCHEMAS_DIR;
// Built from kDados, as kXsdR1000 is from kSchemas; constants in one source file are initialised
// in the order written, so the folders must stay above the paths made from them.
const std::string kR1000 = kDados + "/r1000-sem-assinatura.xml";
const std::string kXsdR1000 = kSchemas + "/evtInfoContribuinte-v2_01_02.xsd";

// Quotes one word for the shell. Nothing can be escaped inside single quotes, so a quote closes
// the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string Aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

// Binary mode keeps CR LF and other bytes as they are, which the byte-for-byte comparisons need. A
// file that cannot be opened reads as an empty string.
std::string Ler(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is on disk before the next command reads it.
void Escrever(const fs::path& p, const std::string& texto) {
    std::ofstream(p, std::ios::binary) << texto;
}

// rc stays -1 when the shell did not end normally, a value no exit code can take.
struct TResultado {
    int rc = -1;
    std::string saida, erros;
    std::string Tudo() const { return saida + erros; }
};

// Runs a shell command in `pasta`, stdout and stderr apart.
TResultado Shell(const std::string& comando, const fs::path& pasta) {
    // Kept inside the test's folder, so two tests running at once do not overwrite each other's
    // output; both files are removed once read.
    const fs::path out = pasta / ".stdout", err = pasta / ".stderr";
    // The braces make the redirections cover the whole command, including pipelines such as
    // openssl | cut, and the shell needs the " ;" before the closing one. Input from /dev/null
    // turns a password prompt into end of file instead of a wait.
    const std::string linha = "cd " + Aspas(pasta.string()) + " && { " + comando + " ; } >" +
                              Aspas(out.string()) + " 2>" + Aspas(err.string()) + " </dev/null";
    const int st = std::system(linha.c_str());
    TResultado r;
    // system() returns a wait status, not the exit code: on Linux a program ending with 2 gives
    // 512, from which WEXITSTATUS takes the 2. The macro means something only when WIFEXITED
    // holds.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.saida = Ler(out);
    r.erros = Ler(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Reads NAME=value lines, splitting at the first "=" so that a value may contain more of them.
// Lines without one are skipped, values are taken literally with no unquoting, and a missing file
// gives an empty map.
std::map<std::string, std::string> TokenEnv() {
    std::map<std::string, std::string> m;
    std::ifstream f(kPki + "/token.env");
    std::string linha;
    while (std::getline(f, linha)) {
        const auto igual = linha.find('=');
        if (igual != std::string::npos) m[linha.substr(0, igual)] = linha.substr(igual + 1);
    }
    return m;
}

// Gives each test its own folder, which is also the current folder of the commands it runs, so
// relative names such as saida.xml in the arguments land there.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers in the name keep tests running in parallel processes apart.
        pasta =
            fs::temp_directory_path() / ("nv-cli-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(pasta);
    }
    void TearDown() override {
        // The error_code overload does not throw, so trouble while deleting cannot fail a test
        // that passed.
        std::error_code ec;
        fs::remove_all(pasta, ec);
    }

    // `reinf` with the arguments (already quoted where needed) and the variables, run in
    // the test's own folder with its own user settings folder.
    TResultado Reinf(const std::string& argumentos, const std::string& ambiente = "") const {
        // A private XDG_CONFIG_HOME keeps the settings and key of whoever runs the tests out of
        // the result. ambiente holds NAME=value words for env, so their values must arrive already
        // quoted.
        return Shell("env XDG_CONFIG_HOME=" + Aspas((pasta / "xdg").string()) + " " + ambiente +
                         " " + Aspas(kReinf) + " " + argumentos,
                     pasta);
    }

    // Names the variable SENHA but does not set it: pass Senha() as the environment too, or the
    // program stops with code 2 because the variable is undefined.
    std::string ComPfx() const {
        return "--pfx " + Aspas(kPki + "/ecnpj.pfx") + " --senha-env SENHA";
    }
    static std::string Senha() { return "SENHA=1234"; }

    // xmlsec1 with the test chain as trust anchors.
    TResultado Xmlsec(const fs::path& arquivo, const std::string& elemento) const {
        // Without a DTD, xmlsec1 does not know that the attribute id identifies an element, so
        // --id-attr names the event element that the signature's "#ID..." reference points to.
        // Only the root is trusted; the intermediate is just offered to complete the chain.
        return Shell("xmlsec1 --verify --id-attr:id " + elemento + " --trusted-pem " +
                         Aspas(kPki + "/ca-raiz.pem") + " --untrusted-pem " +
                         Aspas(kPki + "/ca-intermediaria.pem") + " " + Aspas(arquivo.string()),
                     pasta);
    }
    // --nonet stops xmllint from fetching anything over the network, so whatever the schema
    // imports has to be found locally.
    TResultado Xmllint(const fs::path& arquivo, const std::string& xsd) const {
        return Shell(
            "xmllint --noout --nonet --schema " + Aspas(xsd) + " " + Aspas(arquivo.string()),
            pasta);
    }

    // Signs the sample into assinado.xml, with the saved event going to the folder eventos. The
    // check is EXPECT because googletest's ASSERT needs a function returning void; after a failure
    // the path is still returned and the caller goes on.
    fs::path Assinado() const {
        const fs::path saida = pasta / "assinado.xml";
        const TResultado r = Reinf("assinar " + Aspas(kR1000) + " " + Aspas(saida.string()) +
                                       " --saida eventos " + ComPfx(),
                                   Senha());
        EXPECT_EQ(r.rc, 0) << r.Tudo();
        return saida;
    }

    fs::path pasta;
};

}  // namespace

// ---------------------------------------------------------------------------------

TEST_F(Cli, UsoIncorretoSai2ComOTextoDeUso) {
    struct Caso {
        const char* argumentos;
        const char* mensagem;
    };
    // The files named here are never created by the test, so the messages must come from judging
    // the command line alone. An error prints the usage on stderr and leaves stdout empty, which
    // keeps redirected output free of it.
    const Caso casos[] = {
        {"", "Informe um comando."},
        {"publicar x.xml", "Comando desconhecido: publicar"},
        {"assinar", "Faltam argumentos para o comando assinar"},
        {"assinar a.xml b.xml c.xml", "Argumentos demais para o comando assinar"},
        {"validar-schema a.xml", "Faltam argumentos para o comando validar-schema"},
        {"certificado extra", "Argumentos demais para o comando certificado"},
        {"certificado --cor azul", "Opção desconhecida: --cor"},
        {"certificado --pfx", "Falta o valor da opção --pfx"},
        {"certificado --pfx=", "Valor vazio na opção --pfx"},
        {"certificado --pfx a.pfx --pfx b.pfx", "Opção repetida: --pfx"},
        {"certificado --pfx a.pfx --serie 12AB", "não os dois"},
        {"certificado --ambiente homologacao", "Ambiente inválido: homologacao"},
        {"certificado --versao v3_00_00", "Versão de leiaute desconhecida: v3_00_00"},
        {"certificado --pfx a.pfx --senha-env NV_VARIAVEL_QUE_NAO_EXISTE",
         "A variável de ambiente NV_VARIAVEL_QUE_NAO_EXISTE (--senha-env) não está definida."},
    };
    for (const auto& c : casos) {
        const TResultado r = Reinf(c.argumentos);
        EXPECT_EQ(r.rc, 2) << c.argumentos << "\n" << r.Tudo();
        EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << c.argumentos << "\n" << r.erros;
        EXPECT_NE(r.erros.find("Uso: reinf COMANDO"), std::string::npos) << c.argumentos;
        EXPECT_EQ(r.saida, "") << c.argumentos;
    }
    // Help that was asked for is a result: stdout and code 0, unlike the usage text printed after
    // an error.
    const TResultado ajuda = Reinf("--help");
    EXPECT_EQ(ajuda.rc, 0);
    EXPECT_NE(ajuda.saida.find("validar-assinatura ARQUIVO.xml"), std::string::npos);
}

TEST_F(Cli, ArquivosQueNaoSaoDocumentosSai1ComMensagemClara) {
    fs::create_directory(pasta / "pasta.xml");
    Escrever(pasta / "vazio.xml", "");
    // A UTF-8 byte order mark followed only by blanks must be reported as empty, just like a file
    // of zero bytes.
    Escrever(pasta / "brancos.xml", "\xEF\xBB\xBF  \r\n\t\n");
    Escrever(pasta / "texto.xml", "isto não é XML\n");
    // The length is given because a string built from the literal alone would stop at its first
    // zero byte, and this would become a second empty file.
    Escrever(pasta / "binario.xml", std::string("\x00\x01\x02\xFF", 4));
    Escrever(pasta / "outro.xml", "<nota><de>Ana</de></nota>");
    // The first 300 bytes only: it begins like the real document but never closes it.
    Escrever(pasta / "cortado.xml", Ler(kR1000).substr(0, 300));
    struct Caso {
        const char* arquivo;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"nao-existe.xml", "Arquivo não encontrado: nao-existe.xml"},
        {"pasta.xml", "pasta.xml é uma pasta, não um arquivo."},
        {"vazio.xml", "O arquivo vazio.xml está vazio."},
        {"brancos.xml", "O arquivo brancos.xml está vazio."},
        {"texto.xml", "O arquivo texto.xml não é um documento XML."},
        {"binario.xml", "O arquivo binario.xml não é um documento XML."},
    };
    // %s marks where the file name goes when it is not the last argument. "assinar" becomes
    // "assinar vazio.xml", while validar-schema gets the name in the middle, before the schema's
    // path.
    const std::string comandos[] = {"assinar", "carregar", "validar-assinatura",
                                    "validar-schema %s " + Aspas(kXsdR1000)};
    for (const auto& c : casos) {
        // A copy, because the name is written into it and the table serves the next file as well.
        for (std::string comando : comandos) {
            const auto marca = comando.find("%s");
            if (marca == std::string::npos)
                comando += std::string(" ") + c.arquivo;
            else
                comando.replace(marca, 2, c.arquivo);
            // A working certificate and password go along with each command, so the bad file is
            // the only cause left for the failure.
            const TResultado r = Reinf(comando + " " + ComPfx(), Senha());
            EXPECT_EQ(r.rc, 1) << comando << "\n" << r.Tudo();
            EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << comando << "\n" << r.erros;
            EXPECT_EQ(r.saida, "") << comando;
        }
    }
    // XML that is no Reinf document, or a document cut short: the container says so.
    for (const char* arquivo : {"outro.xml", "cortado.xml"}) {
        for (const char* comando : {"assinar", "carregar"}) {
            const TResultado r =
                Reinf(std::string(comando) + " " + arquivo + " " + ComPfx(), Senha());
            EXPECT_EQ(r.rc, 1) << comando << " " << arquivo << "\n" << r.Tudo();
            EXPECT_NE(r.erros.find("Reinf"), std::string::npos) << r.erros;
        }
    }
    // A schema that is no file.
    const TResultado r = Reinf("validar-schema " + Aspas(kR1000) + " nao-existe.xsd");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("Arquivo não encontrado: nao-existe.xsd"), std::string::npos) << r.erros;
}

// ---------------------------------------------------------------------------------

TEST_F(Cli, AssinarR1000EscritoAMaoPassaNoXmlsec1ENoXsdOficial) {
    // The signed file must keep the event's id and its accented text, pass signature and schema
    // checks, and match the saved copy's claim to be a signed event as well.
    const fs::path saida = Assinado();
    const std::string xml = Ler(saida);
    EXPECT_NE(xml.find("<evtInfoContri id=\"ID1112223330000002025030314150000042\">"),
              std::string::npos);
    // Looks for the accented name as UTF-8, so a document re-encoded along the way would fail
    // here.
    EXPECT_NE(xml.find("Maria da Conceição Araújo"), std::string::npos);
    const TResultado sec = Xmlsec(saida, "evtInfoContri");
    EXPECT_EQ(sec.rc, 0) << sec.Tudo();
    const TResultado xsd = Xmllint(saida, kXsdR1000);
    EXPECT_EQ(xsd.rc, 0) << xsd.Tudo();

    // The event was also saved, named after its Id, in the saving folder.
    const fs::path salvo = pasta / "eventos" / "1112223330000002025030314150000042-R-1000-0.xml";
    // The file name is the event's id without its leading "ID", then the kind and a position
    // starting at 0. The check is fatal so that xmlsec1 is not run on a file that is not there.
    ASSERT_TRUE(fs::exists(salvo));
    EXPECT_EQ(Xmlsec(salvo, "evtInfoContri").rc, 0);
}

TEST_F(Cli, AssinarNaSaidaPadrao) {
    // With no output file given, the signed document goes to stdout. Passing both tools after
    // being captured shows that no message was mixed into it.
    const TResultado r = Reinf("assinar " + Aspas(kR1000) + " " + ComPfx(), Senha());
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.erros, "");
    Escrever(pasta / "stdout.xml", r.saida);
    EXPECT_EQ(Xmlsec(pasta / "stdout.xml", "evtInfoContri").rc, 0);
    EXPECT_EQ(Xmllint(pasta / "stdout.xml", kXsdR1000).rc, 0);
    // Without --saida the event file goes to the current folder.
    EXPECT_TRUE(fs::exists(pasta / "1112223330000002025030314150000042-R-1000-0.xml"));
}

TEST_F(Cli, DocumentoJaAssinadoEMantido) {
    const fs::path assinado = Assinado();
    // No certificate is needed to keep a signed document.
    const TResultado r = Reinf("assinar " + Aspas(assinado.string()) + " de-novo.xml");
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(Ler(pasta / "de-novo.xml"), Ler(assinado));
}

TEST_F(Cli, AssinarFalhaNoSchemaDeOutraVersao) {
    // The same document signs under the default version, so the older version's schema is what
    // refuses it. The requested output file must not be left behind.
    const TResultado r =
        Reinf("assinar " + Aspas(kR1000) + " saida.xml --versao v2_01_01 " + ComPfx(), Senha());
    EXPECT_EQ(r.rc, 1) << r.Tudo();
    EXPECT_NE(r.erros.find("Falha na validação dos dados do evento: evtInfoContribuinte-v2_01_01"),
              std::string::npos)
        << r.erros;
    EXPECT_FALSE(fs::exists(pasta / "saida.xml"));
}

TEST_F(Cli, SenhaErradaSai1SemMostrarASenha) {
    // Distinctive on purpose: finding it in the output could only mean that the password was
    // printed, which a short value such as 1234 would not prove.
    const std::string senha = "Senha-Errada-Unica-7391";
    for (const char* comando : {"certificado", "assinar "}) {
        // The trailing space in "assinar " tells apart the command that needs file arguments.
        std::string args = comando;
        if (args == "assinar ") args += Aspas(kR1000) + " saida.xml";
        const TResultado r = Reinf(args + " " + ComPfx(), "SENHA=" + senha);
        EXPECT_EQ(r.rc, 1) << r.Tudo();
        EXPECT_NE(r.erros.find("senha"), std::string::npos) << r.erros;
        EXPECT_EQ(r.Tudo().find(senha), std::string::npos) << r.Tudo();
        EXPECT_FALSE(fs::exists(pasta / "saida.xml"));
    }
}

// ---------------------------------------------------------------------------------

TEST_F(Cli, CarregarListaOsEventosSalvos) {
    const std::string um = Ler(Assinado());
    // Three documents joined in one file, signed, unsigned and signed again, with line breaks
    // between them and loose text at the end. Loading must find all three and ignore the rest.
    Escrever(pasta / "tres.xml", um + "\r\n" + Ler(kR1000) + "\n" + um + "\n  texto depois\n");
    const TResultado r = Reinf("carregar tres.xml --saida lidos " + ComPfx(), Senha());
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    const std::string base =
        (pasta / "lidos").string() + "/1112223330000002025030314150000042-R-1000-";
    // All three events have the same id, so the final 0, 1 and 2 keep their files apart. The
    // listing shows the paths without ".xml", which the loop below adds.
    EXPECT_EQ(r.saida,
              "XML de Eventos Carregado com Sucesso!\n \n"
              "Tipo Evento.: R-1000\nEvento Salvo: " +
                  base +
                  "0\n"
                  "Tipo Evento.: R-1000\nEvento Salvo: " +
                  base +
                  "1\n"
                  "Tipo Evento.: R-1000\nEvento Salvo: " +
                  base + "2\n");
    for (int i = 0; i < 3; ++i) {
        const fs::path arquivo = base + std::to_string(i) + ".xml";
        ASSERT_TRUE(fs::exists(arquivo)) << arquivo;
        // The second document went in unsigned, so this also shows that loading signed it.
        EXPECT_EQ(Xmlsec(arquivo, "evtInfoContri").rc, 0) << arquivo;
    }
}

// ---------------------------------------------------------------------------------

TEST_F(Cli, ValidarAssinatura) {
    const fs::path assinado = Assinado();
    TResultado r = Reinf("validar-assinatura " + Aspas(assinado.string()));
    EXPECT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.saida, "OK\n");

    // With a final line break, LF or CR LF.
    Escrever(pasta / "crlf.xml", Ler(assinado) + "\r\n");
    r = Reinf("validar-assinatura crlf.xml");
    EXPECT_EQ(r.rc, 0) << r.Tudo();

    std::string alterado = Ler(assinado);
    // The replacement has the same length and leaves the XML well formed; only signed content
    // changes, so the failure must be about the digest.
    alterado.replace(alterado.find("Maria"), 5, "Mario");
    Escrever(pasta / "alterado.xml", alterado);
    r = Reinf("validar-assinatura alterado.xml");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(r.erros, "DigestValue não confere. Conteúdo de \"evtInfoContri\" foi alterado\n");

    std::string valor = Ler(assinado);
    // "<SignatureValue>" has 16 characters, so adding 20 reaches the fifth character of the value.
    // Swapping it for another base64 letter leaves the content and its digest intact and breaks
    // only the signature, hence a different message from the one above.
    const auto i = valor.find("<SignatureValue>") + 20;
    valor[i] = valor[i] == 'A' ? 'B' : 'A';
    Escrever(pasta / "valor.xml", valor);
    r = Reinf("validar-assinatura valor.xml");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.erros, "Assinatura Inválida\n");

    r = Reinf("validar-assinatura " + Aspas(kR1000));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.erros, "Erro: Falha ao localizar o nó de Assinatura\n");
}

// A signature made by xmlsec1 with the same key verifies here too.
TEST_F(Cli, ValidarAssinaturaFeitaPeloXmlsec1) {
    // The reverse of the other signing tests: here xmlsec1 signs and the program judges.
    std::string modelo = Ler(kR1000);
    const std::string assinatura =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<Reference URI=\"#ID1112223330000002025030314150000042\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
        "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>";
    // Placed just before the closing tag of the root, beside the event and not inside it.
    // DigestValue, SignatureValue and X509Data are empty for xmlsec1 to fill in.
    modelo.insert(modelo.rfind("</Reinf>"), assinatura);
    Escrever(pasta / "modelo.xml", modelo);
    // The file after the comma is the certificate that belongs to the private key; xmlsec1 writes
    // it into X509Data, where a verifier can find it.
    const TResultado assinou =
        Shell("xmlsec1 --sign --id-attr:id evtInfoContri --privkey-pem " +
                  Aspas(kPki + "/ecnpj-chave.pem") + "," + Aspas(kPki + "/ecnpj.pem") +
                  " --output xmlsec.xml modelo.xml",
              pasta);
    ASSERT_EQ(assinou.rc, 0) << assinou.Tudo();
    const TResultado r = Reinf("validar-assinatura xmlsec.xml");
    EXPECT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.saida, "OK\n");
}

TEST_F(Cli, ValidarSchema) {
    const fs::path assinado = Assinado();
    // Uses the signed document because the official schema requires the signature, as the next
    // step shows.
    TResultado r = Reinf("validar-schema " + Aspas(assinado.string()) + " " + Aspas(kXsdR1000));
    EXPECT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.saida, "OK\n");

    // Unsigned, the official schema misses the Signature element.
    r = Reinf("validar-schema " + Aspas(kR1000) + " " + Aspas(kXsdR1000));
    EXPECT_EQ(r.rc, 1);
    // rfind with position 0 tests only the start of the text: the first error line must begin with
    // the arrow.
    EXPECT_EQ(r.erros.rfind(" --> ", 0), 0u) << r.erros;
    EXPECT_NE(r.erros.find("Signature"), std::string::npos) << r.erros;

    // Another kind's schema.
    r = Reinf("validar-schema " + Aspas(assinado.string()) + " " +
              Aspas(kSchemas + "/evtExclusao-v2_01_02.xsd"));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("No matching global declaration"), std::string::npos) << r.erros;

    // A file that is no schema.
    r = Reinf("validar-schema " + Aspas(assinado.string()) + " " + Aspas(assinado.string()));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("Schema"), std::string::npos) << r.erros;
}

// ---------------------------------------------------------------------------------

TEST_F(Cli, CertificadoDoArquivoPfx) {
    const TResultado r = Reinf("certificado " + ComPfx(), Senha());
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    // The expected serial number comes from openssl, so replacing the test certificate needs no
    // change here. The captured text keeps its line break, so the search below also checks that
    // nothing follows the number.
    const std::string serie =
        Shell("openssl x509 -in " + Aspas(kPki + "/ecnpj.pem") + " -noout -serial | cut -d= -f2",
              pasta)
            .saida;
    // openssl prints the expiry in its own English form; date -d, a GNU option, rewrites it as
    // day/month/year for comparison with the program's line.
    const std::string fim = Shell("date -d \"$(openssl x509 -in " + Aspas(kPki + "/ecnpj.pem") +
                                      " -noout -enddate | cut -d= -f2)\" +%d/%m/%Y",
                                  pasta)
                                .saida;
    ASSERT_FALSE(serie.empty());
    EXPECT_NE(r.saida.find("Num.Série: " + serie), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("CN=EMPRESA DEMONSTRACAO LTDA:11222333000181\n"), std::string::npos);
    EXPECT_NE(r.saida.find("Razão Social: EMPRESA DEMONSTRACAO LTDA\n"), std::string::npos);
    EXPECT_NE(r.saida.find("CNPJ: 11222333000181\n"), std::string::npos);
    EXPECT_NE(r.saida.find("Issuer Name: C=BR, O=ICP-Brasil"), std::string::npos);
    EXPECT_NE(r.saida.find("Certificadora: "), std::string::npos);
    EXPECT_NE(r.saida.find("Data de Validade: " + fim), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("Tipo de Chave: A1\n"), std::string::npos);
    // The password must not appear in the output. This relies on no serial number, date or name in
    // the test certificate containing 1234.
    EXPECT_EQ(r.saida.find("1234"), std::string::npos);

    // Naming no certificate is a failure of the work, code 1, and not a usage error: the command
    // line itself is well formed.
    const TResultado semCertificado = Reinf("certificado");
    EXPECT_EQ(semCertificado.rc, 1);
    EXPECT_NE(semCertificado.erros.find("não especificados"), std::string::npos)
        << semCertificado.erros;
}

TEST_F(Cli, CertificadoDoToken) {
    // Not const, because operator[] may insert: a name missing from token.env reads as an empty
    // string, and the check below stops the test when there is no serial number.
    auto env = TokenEnv();
    ASSERT_FALSE(env["NV_TOKEN_SERIE"].empty());
    const std::string ambiente =
        "SOFTHSM2_CONF=" + Aspas(env["SOFTHSM2_CONF"]) + " PIN=" + Aspas(env["NV_TOKEN_PIN"]);
    const std::string modulo = "--pkcs11 " + Aspas(env["NV_PKCS11_MODULE"]) + " --senha-env PIN";

    // The second pass gives no serial number and must still arrive at the same certificate on the
    // token.
    for (const std::string& serie : {env["NV_TOKEN_SERIE"], std::string()}) {
        const TResultado r =
            Reinf("certificado " + modulo + (serie.empty() ? std::string() : " --serie " + serie),
                  ambiente);
        ASSERT_EQ(r.rc, 0) << r.Tudo();
        EXPECT_NE(r.saida.find("Num.Série: " + env["NV_TOKEN_SERIE"] + "\n"), std::string::npos)
            << r.saida;
        EXPECT_NE(r.saida.find("CNPJ: 11222333000181\n"), std::string::npos);
        // The token's key is reported as A3, where the PFX file gives A1.
        EXPECT_NE(r.saida.find("Tipo de Chave: A3\n"), std::string::npos) << r.saida;
    }

    // The token's certificate signs too.
    TResultado r = Reinf("assinar " + Aspas(kR1000) + " token.xml " + modulo, ambiente);
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(Xmlsec(pasta / "token.xml", "evtInfoContri").rc, 0);

    // The module and PIN are good and only the serial number is unknown; the message must name it
    // so the user can see what was searched for.
    r = Reinf("certificado " + modulo + " --serie 0A0B0C", ambiente);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("0A0B0C"), std::string::npos) << r.erros;

    r = Reinf("certificado --pkcs11 /nao/existe/modulo.so --senha-env PIN", ambiente);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("/nao/existe/modulo.so"), std::string::npos) << r.erros;

    // A wrong PIN fails signing and is never shown.
    const std::string pinErrado = "98765";
    r = Reinf("assinar " + Aspas(kR1000) + " errado.xml " + modulo,
              "SOFTHSM2_CONF=" + Aspas(env["SOFTHSM2_CONF"]) + " PIN=" + pinErrado);
    EXPECT_EQ(r.rc, 1) << r.Tudo();
    EXPECT_EQ(r.Tudo().find(pinErrado), std::string::npos) << r.Tudo();
    EXPECT_FALSE(fs::exists(pasta / "errado.xml"));
}

// ---------------------------------------------------------------------------------

TEST_F(Cli, ArquivoDeConfiguracoesEOpcoesPorCima) {
    // Written by the settings model, so the password goes protected with the key of the
    // user settings folder that `reinf` will use.
    ::setenv("XDG_CONFIG_HOME", (pasta / "xdg").c_str(), 1);
    // Built in the test's own process, which is why the variable is set there as well: writing and
    // reading must use the same user settings folder for the password to be recovered.
    nv::TConfiguracoesPrograma cfg(pasta.string());
    cfg.Certificado = {1, 1, 3, 4, kPki + "/ecnpj.pfx", "1234", ""};
    cfg.Geral.VersaoDF = 6;
    cfg.Geral.PathSalvar = (pasta / "logs").string();
    cfg.Geral.PathSchemas = kSchemas;
    cfg.WebService.Ambiente = 1;
    cfg.Arquivos.PastaMensal = true;
    // The variable is still needed here and is removed right after, so it does not leak into later
    // tests of this process; the program gets it from Reinf.
    cfg.Gravar((pasta / "reinf.ini").string());
    ::unsetenv("XDG_CONFIG_HOME");
    // Checked before going on, so the runs below really depend on recovering a protected password
    // and not on a plain one.
    ASSERT_EQ(Ler(pasta / "reinf.ini").find("Senha=1234"), std::string::npos);

    // Neither certificate options nor a password variable: certificate, password, schema folder
    // and saving folder come from the settings file.
    TResultado r = Reinf("assinar " + Aspas(kR1000) + " a.xml --ini reinf.ini");
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(Xmlsec(pasta / "a.xml", "evtInfoContri").rc, 0);
    // Saved where the settings say: the log folder with its monthly level.
    bool salvo = false;
    // Searched recursively because the monthly folder's name depends on the settings and is not
    // assumed here.
    for (const auto& e : fs::recursive_directory_iterator(pasta / "logs"))
        salvo = salvo || e.path().filename() == "1112223330000002025030314150000042-R-1000-0.xml";
    EXPECT_TRUE(salvo);

    r = Reinf("certificado --ini reinf.ini");
    EXPECT_EQ(r.rc, 0) << r.Tudo();

    // Options win over the file.
    r = Reinf("assinar " + Aspas(kR1000) + " b.xml --ini reinf.ini --versao v2_01_01");
    EXPECT_EQ(r.rc, 1);
    // Another certificate with its own password replaces the one in the file. The absence of the
    // first certificate's CNPJ shows which one was read.
    r = Reinf("certificado --ini reinf.ini --pfx " + Aspas(kPki + "/ecpf.pfx") + " --senha-env S",
              "S=1234");
    EXPECT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.saida.find("11222333000181"), std::string::npos) << r.saida;

    // The password of the file is bound to its user: elsewhere it reads empty, with a
    // warning, and the certificate does not open.
    r = Shell("env XDG_CONFIG_HOME=" + Aspas((pasta / "outro").string()) + " " + Aspas(kReinf) +
                  " certificado --ini reinf.ini",
              pasta);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("Aviso: A senha do certificado ([Certificado] Senha) foi ignorada"),
              std::string::npos)
        << r.erros;

    // A file that is not there.
    r = Reinf("certificado --ini nao-existe.ini");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("Arquivo de configurações não encontrado: nao-existe.ini"),
              std::string::npos);

    // A retry value that is not a number stops with the conversion error.
    Escrever(pasta / "ruim.ini", "[WebService]\nAguardar=cinco\n");
    // The certificate options are good, so the text in a numeric setting is what stops the
    // command.
    r = Reinf("certificado --ini ruim.ini " + ComPfx(), Senha());
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("'cinco' não é um valor inteiro válido"), std::string::npos) << r.erros;
}

TEST_F(Cli, ConfigurarGravaOArquivoDoProgramaMantendoOResto) {
    // The starting file has a setting of the program, a proxy host and a section the program does
    // not own; all three must outlive the command.
    Escrever(pasta / "efd.ini",
             "[Geral]\nPathSalvar=/antes\n[Proxy]\nHost=proxy.local\n[DoERP]\nChave=valor\n");
    TResultado r = Reinf("configurar efd.ini " + ComPfx() + " --schemas " +
                             Aspas(std::string(NV_SCHEMAS_DIR)) +
                             " --ambiente restrita --versao v2_01_01 --ca-servidor " +
                             Aspas(kPki + "/cadeia-ca.pem"),
                         Senha());
    ASSERT_EQ(r.rc, 0) << r.Tudo();
    EXPECT_EQ(r.saida, "Configurações gravadas em " + (pasta / "efd.ini").string() + "\n");
    const std::string texto = Ler(pasta / "efd.ini");
    // The leading line break in most entries ties the match to the start of a line. For the
    // password only the prefix is compared, not the protected text after it. Option v2_01_01 is
    // stored as VersaoDF 5, and ArquivoServicos is written empty because no services file was
    // given.
    for (const std::string& esperado : std::vector<std::string>{
             "\nHost=proxy.local\n", "[DoERP]\nChave=valor\n", "\nPathSalvar=/antes\n",
             "\nCaminho=" + kPki + "/ecnpj.pfx\n", "\nSenha=nvprot1:", "\nAmbiente=1\n",
             "\nVersaoDF=5\n", "\nCAServidor=" + kPki + "/cadeia-ca.pem\n", "\nArquivoServicos=\n"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;
    // The password must not stand in the file in clear text.
    EXPECT_EQ(texto.find("1234"), std::string::npos);
    // what it wrote opens the certificate
    r = Reinf("certificado --ini efd.ini");
    EXPECT_EQ(r.rc, 0) << r.Tudo();

    // A path that does not exist ends with 1; an option this command cannot accept as given, or a
    // missing argument, ends with 2.
    struct Caso {
        std::string argumentos;
        int rc;
        std::string mensagem;
    } casos[] = {
        {"configurar efd.ini --pfx nao-existe.pfx", 1,
         "Certificado não encontrado: nao-existe.pfx"},
        {"configurar efd.ini --servicos nada.ini", 1, "Arquivo de serviços não encontrado"},
        {"configurar efd.ini --schemas nao-existe", 1, "Pasta de schemas não encontrada"},
        {"configurar efd.ini --pkcs11 /x.so", 2, "NV_PKCS11_MODULE"},
        {"configurar efd.ini --ini outro.ini", 2, "não --ini"},
        {"configurar", 2, "Faltam argumentos"},
    };
    for (const auto& c : casos) {
        r = Reinf(c.argumentos);
        EXPECT_EQ(r.rc, c.rc) << c.argumentos << "\n" << r.Tudo();
        EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << c.argumentos << "\n" << r.erros;
    }
    // a refused option leaves the file as it was
    EXPECT_EQ(Ler(pasta / "efd.ini"), texto);
}
