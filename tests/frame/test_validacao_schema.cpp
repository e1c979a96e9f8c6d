// Schema validation against the official XSD files: valid and invalid events with
// libxml2's messages, the schema path checks of the facade, broken schemas, the
// per-file cache and its invalidation, and validation from several threads.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "frame/CacheSchemas.h"
#include "frame/DFeSSL.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Reads in binary so that line endings and accented bytes reach the signer unchanged. A file that
// can't be opened gives an empty string and no error, which is why SetUp asserts that the event is
// not empty.
std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Truncates first, so the text replaces whatever the file held. The stream closes on return, so a
// Validar that follows finds the complete file.
void Gravar(const std::string& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << texto;
}

std::string Pki(const std::string& nome) {
    return std::string(NV_PKI_DIR) + "/" + nome;
}

// Replaces the first occurrence only. When the searched text is absent the input comes back
// unchanged and nothing reports it, so the searched strings must keep matching the sample event
// and the schema word for word.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    auto p = s.find(de);
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

// A uniquely named folder that lives as long as the object and is deleted with everything in it,
// so a test that stops early leaves no files behind.
class PastaTemp {
  public:
    PastaTemp() {
        // mkdtemp writes the generated name over the trailing X characters, so the template has to
        // be a modifiable string and is read back afterwards.
        std::string modelo = (fs::temp_directory_path() / "nvxsdXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

const std::string kSchemaR1000 = std::string(NV_SCHEMAS_DIR) + "/evtInfoContribuinte-v2_01_02.xsd";

void ConfigurarFachada(TDFeSSL& ssl) {
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    ssl.SSLDgst = TSSLDgst::dgstSHA256;
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    ssl.SetSenha("1234");
}

class ValidacaoSchema : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping inside SetUp also keeps the test body from running, so a machine without the
        // generated certificates reports skipped tests, not failures.
        if (!fs::exists(Pki("ecnpj.pfx"))) GTEST_SKIP() << "PKI de teste ausente";
        ConfigurarFachada(ssl);
        r1000 = Ler(std::string(NV_SOURCE_DIR) + "/tests/frame/data/r1000-v2_01_02.xml");
        ASSERT_FALSE(r1000.empty());
    }

    // Signs with the digest the facade holds at the moment of the call; a test that changes
    // SSLDgst has to sign again to get the other form.
    std::string Assinar(const std::string& xml) {
        return ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
    }

    TDFeSSL ssl;
    std::string r1000;
};

TEST_F(ValidacaoSchema, EventoR1000AssinadoEhValido) {
    const std::string assinado = Assinar(r1000);
    // Filled beforehand so that the check for an empty message proves that a successful validation
    // clears it, not just that nobody wrote to it.
    std::string msg = "lixo";
    EXPECT_TRUE(ssl.Validar(assinado, kSchemaR1000, msg)) << msg;
    EXPECT_EQ(msg, "");
    // The SHA-512 form is not what the tax authority's signature schema fixes.
    ssl.SSLDgst = TSSLDgst::dgstSHA512;
    EXPECT_FALSE(ssl.Validar(Assinar(r1000), kSchemaR1000, msg));
    EXPECT_NE(msg.find("does not match the fixed value constraint"), std::string::npos) << msg;
}

TEST_F(ValidacaoSchema, DocumentoInvalidoDaFalsoEAMensagemDaLibXml2) {
    const std::string assinado = Assinar(r1000);
    struct Caso {
        std::string nome, xml, padrao;
    };
    // Two message shapes are told apart. A schema violation starts with the arrow and libxml2's
    // number, 1839 for a value refused by a pattern and 1871 for wrong element content. Text that
    // does not parse starts with "Erro:" and names xmlParseDoc; truncated XML adds a number and a
    // text, while empty input ends right after the function name.
    const Caso casos[] = {
        {"valor fora do padrão", Assinar(Trocar(r1000, "<classTrib>99<", "<classTrib>ABC<")),
         "^ --> 1839 - Element '\\{http://www\\.reinf\\.esocial\\.gov\\.br/schemas/"
         "evtInfoContribuinte/v2_01_02\\}classTrib': \\[facet 'pattern'\\] The value 'ABC' is not "
         "accepted by the pattern '\\\\d\\{2\\}'\\.$"},
        {"sem assinatura", r1000, "^ --> 1871 - Element .*evtInfoContri.*: Missing child element"},
        {"elemento a mais", Assinar(Trocar(r1000, "</ideEvento>", "<extra>1</extra></ideEvento>")),
         "^ --> 1871 - Element .*extra.*: This element is not expected\\.$"},
        {"id curto", Assinar(Trocar(r1000, "00001\"", "0001\"")),
         "^ --> 18[0-9]+ - Element .*evtInfoContri.*, attribute 'id'"},
        // The imported signature schema is in force: a Signature without KeyInfo fails.
        {"assinatura incompleta",
         Trocar(assinado,
                assinado.substr(assinado.find("<KeyInfo>"),
                                assinado.find("</Signature>") - assinado.find("<KeyInfo>")),
                ""),
         "^ --> 1871 - Element '\\{http://www\\.w3\\.org/2000/09/xmldsig#\\}Signature': Missing "
         "child element\\(s\\)\\. Expected is \\( \\{http://www\\.w3\\.org/2000/09/"
         "xmldsig#\\}KeyInfo \\)\\.$"},
        {"XML quebrado", assinado.substr(0, 200),
         "^Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> [0-9]+ - .+"},
        {"vazio", "", "^Erro: Falha ao interpretar o XML \"xmlParseDoc\"$"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string msg;
        EXPECT_FALSE(ssl.Validar(c.xml, kSchemaR1000, msg));
        EXPECT_TRUE(std::regex_search(msg, std::regex(c.padrao))) << msg;
    }
}

// A path problem is raised as an exception, unlike a bad document or a broken schema, which return
// false and fill the message. ADD_FAILURE is reached only if the call did not throw.
TEST_F(ValidacaoSchema, CaminhoDoSchemaEhExigidoPelaFachada) {
    std::string msg;
    try {
        ssl.Validar(r1000, "", msg);
        ADD_FAILURE();
    } catch (const ENvDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Arquivo de Schema não especificado");
    }
    const std::string ausente = std::string(NV_SCHEMAS_DIR) + "/naoExiste-v9_99_99.xsd";
    try {
        ssl.Validar(r1000, ausente, msg);
        ADD_FAILURE();
    } catch (const ENvDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Arquivo \r\n" + ausente + "\r\nNão encontrado");
    }
    // A folder is not a schema file either.
    EXPECT_THROW(ssl.Validar(r1000, NV_SCHEMAS_DIR, msg), ENvDFeException);
}

TEST_F(ValidacaoSchema, SchemaDefeituosoDaFalsoComAMensagem) {
    PastaTemp pasta;
    struct Caso {
        std::string nome, conteudo;
    };
    // The document passed is always the well-formed <a/>, so the failure can only come from the
    // schema: an unknown built-in type, text that is no XML, and a type whose import cannot be
    // found.
    const Caso casos[] = {
        {"tipo inexistente",
         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" "
         "type=\"xs:naoExiste\"/></xs:schema>"},
        {"não é XML", "isto não é um schema"},
        {"import ausente",
         "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:o=\"urn:outro\"><xs:import namespace=\"urn:outro\" schemaLocation=\"nada.xsd\"/>"
         "<xs:element name=\"a\" type=\"o:t\"/></xs:schema>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string arquivo = pasta / (c.nome + ".xsd");
        Gravar(arquivo, c.conteudo);
        std::string msg;
        EXPECT_FALSE(ssl.Validar("<a/>", arquivo, msg));
        EXPECT_TRUE(std::regex_search(msg, std::regex("^Erro: Schema inválido --> [0-9]+ - .+")))
            << msg;
        // Same answer from the cache.
        std::string msg2;
        // A schema that failed to load has to give the identical message on the second call, so a
        // failure must not degrade into a different or empty text once it was met before.
        EXPECT_FALSE(ssl.Validar("<a/>", arquivo, msg2));
        EXPECT_EQ(msg2, msg);
    }
}

TEST_F(ValidacaoSchema, SchemaLidoUmaVezPorArquivoERelidoQuandoMuda) {
    PastaTemp pasta;
    // A private copy beside its import, so that other tests do not touch its entry.
    fs::copy_file(kSchemaR1000, pasta / "evtInfoContribuinte-v2_01_02.xsd");
    // The event schema finds its import relative to its own folder, so the signature schema has to
    // lie next to the copy.
    fs::copy_file(std::string(NV_SCHEMAS_DIR) + "/xmldsig-core-schema.xsd",
                  pasta / "xmldsig-core-schema.xsd");
    const std::string schema = pasta / "evtInfoContribuinte-v2_01_02.xsd";
    const std::string assinado = Assinar(r1000);
    // Edited after signing, so the signature no longer fits the content. Further down this same
    // text is expected to be valid under a changed pattern, which shows that Validar judges
    // structure and values, not the signature itself.
    const std::string invalido = Trocar(assinado, "<tpAmb>2<", "<tpAmb>3<");

    auto& cache = TCacheSchemas::Global();
    // The cache is shared by the whole process and other tests add to its counter, so only the
    // difference from this starting value is meaningful.
    const auto antes = cache.Leituras();
    std::string msg;
    // 200 rounds with two validations each make 400 uses of the schema for a single read, with
    // valid and invalid documents alternating on the same cached entry.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(ssl.Validar(assinado, schema, msg)) << msg;
        ASSERT_FALSE(ssl.Validar(invalido, schema, msg));
    }
    EXPECT_EQ(cache.Leituras() - antes, 1u);

    // A change is seen once the last look at the file is a second old.
    Gravar(schema, Trocar(Ler(schema), "<xs:pattern value=\"1|2\"/>", "<xs:pattern value=\"3\"/>"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_FALSE(ssl.Validar(assinado, schema, msg));
    EXPECT_TRUE(ssl.Validar(invalido, schema, msg)) << msg;
    EXPECT_EQ(cache.Leituras() - antes, 2u);
    Gravar(schema, Trocar(Ler(schema), "<xs:pattern value=\"3\"/>", "<xs:pattern value=\"1|2\"/>"));

    // Every look counts from here on (a window left open through a schema update).
    cache.DefinirIntervaloVerificacao(std::chrono::milliseconds(0));
    // The interval belongs to the shared cache, so it is put back on leaving the test by any
    // route; otherwise later tests would run with a check on every call.
    struct TRestaurar {
        TCacheSchemas& c;
        ~TRestaurar() { c.DefinirIntervaloVerificacao(std::chrono::milliseconds(1000)); }
    } restaurar{cache};
    EXPECT_TRUE(ssl.Validar(assinado, schema, msg)) << msg;
    EXPECT_EQ(cache.Leituras() - antes, 3u);

    // Changed content (and size): read again, and the new rule applies.
    Gravar(schema, Trocar(Ler(schema), "<xs:pattern value=\"1|2\"/>", "<xs:pattern value=\"3\"/>"));
    EXPECT_FALSE(ssl.Validar(assinado, schema, msg));
    EXPECT_TRUE(ssl.Validar(invalido, schema, msg)) << msg;
    EXPECT_EQ(cache.Leituras() - antes, 4u);

    // Same size, new modification time: read again.
    Gravar(schema, Trocar(Ler(schema), "<xs:pattern value=\"3\"/>", "<xs:pattern value=\"2\"/>"));
    // Replacing "3" by "2" keeps the size, so only the time can reveal the change. Moving it five
    // seconds ahead makes the difference independent of how finely the file system records times.
    fs::last_write_time(schema, fs::last_write_time(schema) + std::chrono::seconds(5));
    EXPECT_TRUE(ssl.Validar(assinado, schema, msg)) << msg;
    EXPECT_EQ(cache.Leituras() - antes, 5u);
}

TEST_F(ValidacaoSchema, ValidacoesEmParaleloComUmSoSchema) {
    const std::string assinado = Assinar(r1000);
    const std::string invalido = Trocar(assinado, "<tpAmb>2<", "<tpAmb>7<");
    std::atomic<int> erros{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop variable changes and ends while the threads
        // run; the documents and the counter are shared by reference and outlive them until join.
        threads.emplace_back([&, t] {
            TDFeSSL local;  // one facade per thread, as in the program
            local.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
            for (int i = 0; i < 100; ++i) {
                std::string msg;
                // Adding the thread number puts neighbouring threads on opposite documents in the
                // same round, so a message leaking between them would show up.
                const bool bom = (i + t) % 2 == 0;
                const bool r = local.Validar(bom ? assinado : invalido, kSchemaR1000, msg);
                if (r != bom) ++erros;
                // Each thread gets its own error, never another thread's.
                if (!bom && msg.find("'7'") == std::string::npos) ++erros;
                if (bom && !msg.empty()) ++erros;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(erros.load(), 0);
}

TEST_F(ValidacaoSchema, EntidadesExternasNuncaSaoLidas) {
    PastaTemp pasta;
    Gravar(pasta / "segredo.txt", "CONTEUDO_SECRETO_DO_ARQUIVO");
    const std::string assinado = Assinar(r1000);
    // Drops the XML declaration, which is only allowed at the very start of a document, so that a
    // DOCTYPE can be put in front of the event.
    const std::string corpo = assinado.substr(assinado.find("?>") + 2);
    std::string msg;
    // The reference stays unexpanded, which the validator refuses.
    EXPECT_FALSE(ssl.Validar("<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"file://" +
                                 (pasta / "segredo.txt") + "\">]>" +
                                 Trocar(corpo, "NvReinf 1.0", "&x;"),
                             kSchemaR1000, msg));
    // Refusal alone is not enough: the message must not carry the file's text either, as it would
    // if the entity had been expanded and the resulting value quoted.
    EXPECT_EQ(msg.find("SECRETO"), std::string::npos) << msg;
    // An external DTD is not read (it would not even parse): the event itself is valid.
    EXPECT_TRUE(
        ssl.Validar("<!DOCTYPE Reinf SYSTEM \"file://" + (pasta / "segredo.txt") + "\">" + corpo,
                    kSchemaR1000, msg))
        << msg;
}

}  // namespace
