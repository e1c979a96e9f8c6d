// Hostile and odd input for signing, verification and validation: external entities
// and DTDs (never read, never fetched), entity bombs, huge and deep documents,
// garbage, and several threads signing at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "frame/DFeSSL.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// The marker goes both into segredo.txt and into externo.dtd, so finding it in any output proves
// that one of those files was read.
const std::string kMarca = "CONTEUDO_SECRETO_DO_ARQUIVO";
const std::string kSchemaR1000 = std::string(NV_SCHEMAS_DIR) + "/evtInfoContribuinte-v2_01_02.xsd";

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error, which is why SetUp asserts that the sample is not empty.
std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Gravar(const std::string& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << texto;
}

std::string Pki(const std::string& nome) {
    return std::string(NV_PKI_DIR) + "/" + nome;
}

// Replaces the first occurrence only and returns the text unchanged when de is absent. A test that
// depends on the replacement has to check that it happened.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    auto p = s.find(de);
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

// Owns a unique directory for one test and removes it, with whatever the test left inside, when
// the fixture is destroyed.
class PastaTemp {
  public:
    PastaTemp() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer;
        // afterwards modelo holds the real name.
        std::string modelo = (fs::temp_directory_path() / "nventXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        // The error_code overload keeps a file system error from being thrown out of the
        // destructor, which would end the whole test program.
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

// A local TCP port that records whether anyone connected to it.
class Escuta {
  public:
    Escuta() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        // The port is still zero at bind, so the kernel picks a free one, and getsockname then
        // reads which. Nothing calls accept: after listen the kernel completes a client's
        // connection by itself and keeps it queued.
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            throw std::runtime_error("socket");
        porta_ = ntohs(a.sin_port);
    }
    ~Escuta() { close(fd_); }
    std::string Url(const std::string& caminho) const {
        return "http://127.0.0.1:" + std::to_string(porta_) + "/" + caminho;
    }
    // A queued connection makes the listening socket readable. As it is not accepted, it stays
    // visible to later calls too. With no connection each call waits the full 100 ms, about 0.9 s
    // over the nine cases that use it.
    bool HouveConexao() const {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 100) > 0;
    }

  private:
    int fd_ = -1;
    int porta_ = 0;
};

class Entradas : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, so a machine without the
        // generated PKI reports skipped tests, not failures.
        if (!fs::exists(Pki("ecnpj.pfx"))) GTEST_SKIP() << "PKI de teste ausente";
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
        ssl.SSLDgst = TSSLDgst::dgstSHA256;
        ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
        ssl.SetSenha("1234");
        r1000 = Ler(std::string(NV_SOURCE_DIR) + "/tests/frame/data/r1000-v2_01_02.xml");
        ASSERT_FALSE(r1000.empty());
        Gravar(pasta / "segredo.txt", kMarca);
        // The DTD can leak the marker in two ways: through an entity that a document refers to,
        // and through a default attribute that would appear on evtInfoContri without any
        // reference.
        Gravar(pasta / "externo.dtd", "<!ENTITY marca \"" + kMarca +
                                          "\"><!ATTLIST evtInfoContri extra CDATA \"" + kMarca +
                                          "\">");
        // Drops the XML declaration, because the tests put a DOCTYPE in front of corpo and a
        // declaration is only allowed at the very start. This needs a sample that has one:
        // otherwise find gives npos, npos + 2 wraps to 1 and the first character is lost.
        corpo = r1000.substr(r1000.find("?>") + 2);
    }

    // Every way in: signing (result or message), verification and validation.
    // Returns the texts produced, which must never carry the file's content.
    std::string TodasAsOperacoes(const std::string& xml, bool& assinou) {
        std::string tudo;
        // Reset here so that a throw from Assinar leaves it false whatever the caller passed in;
        // the entity bomb test passes true.
        assinou = false;
        try {
            tudo += ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
            assinou = true;
        } catch (const std::exception& e) {
            // Error messages count as output as well, since a parser message could quote content
            // taken from a file.
            tudo += e.what();
        }
        std::string msg;
        // Both checks get the input document, not the signed one, and their results are ignored:
        // only the text they produce matters here.
        ssl.ValidarAssinatura(xml, msg, "evtInfoContri");
        tudo += msg;
        ssl.Validar(xml, kSchemaR1000, msg);
        tudo += msg;
        return tudo;
    }

    PastaTemp pasta;
    TDFeSSL ssl;
    std::string r1000, corpo;
};

TEST_F(Entradas, EntidadesEDTDsExternosNuncaSaoLidosNemBaixados) {
    Escuta escuta;
    const std::string arquivo = "file://" + (pasta / "segredo.txt");
    const std::string dtd = "file://" + (pasta / "externo.dtd");
    struct Caso {
        std::string nome, xml;
        bool assina;  // a reference left unexpanded cannot be canonicalized
    };
    // A body that refers to an outside entity must fail to sign, because the reference has no
    // content. When the DOCTYPE only names an outside resource and the body does not use it,
    // signing must succeed without it. In the external parameter entity case marca is declared
    // only in externo.dtd, so failure also shows that the DTD was not read.
    const Caso casos[] = {
        {"entidade de arquivo no texto",
         "<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"" + arquivo + "\">]>" +
             Trocar(corpo, "NvReinf 1.0", "&x;"),
         false},
        {"entidade de /etc/passwd",
         "<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
             Trocar(corpo, "NvReinf 1.0", "&x;"),
         false},
        {"entidade http",
         "<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"" + escuta.Url("x") + "\">]>" +
             Trocar(corpo, "NvReinf 1.0", "&x;"),
         false},
        {"entidade de arquivo em atributo",
         "<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"" + arquivo + "\">]>" +
             Trocar(corpo, "<evtInfoContri ", "<evtInfoContri a=\"&x;\" "),
         false},
        {"entidade de parâmetro externa",
         "<!DOCTYPE Reinf [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]>" +
             Trocar(corpo, "NvReinf 1.0", "&marca;"),
         false},
        {"entidade de parâmetro http",
         "<!DOCTYPE Reinf [<!ENTITY % p SYSTEM \"" + escuta.Url("p.dtd") + "\"> %p;]>" + corpo,
         true},
        {"DTD externo local", "<!DOCTYPE Reinf SYSTEM \"" + dtd + "\">" + corpo, true},
        {"DTD externo http", "<!DOCTYPE Reinf SYSTEM \"" + escuta.Url("r.dtd") + "\">" + corpo,
         true},
        {"DTD público http",
         "<!DOCTYPE Reinf PUBLIC \"-//X//DTD Y//EN\" \"" + escuta.Url("pub.dtd") + "\">" + corpo,
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        bool assinou = false;
        const std::string saida = TodasAsOperacoes(c.xml, assinou);
        EXPECT_EQ(assinou, c.assina) << saida.substr(0, 300);
        EXPECT_EQ(saida.find(kMarca), std::string::npos);
        // Lines for root in /etc/passwd start with this text, so it plays the part of the marker
        // for that file.
        EXPECT_EQ(saida.find("root:"), std::string::npos);
        EXPECT_FALSE(escuta.HouveConexao());
    }
}

// Had the DTD been read, its default attribute would be part of the signed element, and the digest
// would depend on a file that a verifier may not have.
TEST_F(Entradas, DocumentoComDTDExternoAssinaSemOLerEVerifica) {
    const std::string xml =
        "<!DOCTYPE Reinf SYSTEM \"file://" + (pasta / "externo.dtd") + "\">" + corpo;
    const std::string assinado = ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
    // The default attribute of the external DTD was not applied.
    EXPECT_EQ(assinado.find("extra="), std::string::npos);
    std::string msg;
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evtInfoContri")) << msg;
}

TEST_F(Entradas, AtributoPadraoDoSubconjuntoInternoEntraNaAssinatura) {
    // Defaults declared in the document itself are part of it (what a verifier sees).
    const std::string xml =
        "<!DOCTYPE Reinf [<!ATTLIST evtInfoContri versao CDATA \"2\">]>" + corpo;
    const std::string assinado = ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
    // The ATTLIST spells the default as versao CDATA "2", so this search cannot match the
    // declaration; it needs the attribute written out on an element.
    EXPECT_NE(assinado.find("versao=\"2\""), std::string::npos);
    std::string msg;
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evtInfoContri")) << msg;
}

TEST_F(Entradas, BombasDeEntidadesSaoRecusadas) {
    // Each level refers ten times to the one below, so l1 is 10 copies of "lol" and l10 would be
    // 10^10 copies, some 30 GB from a tiny DTD.
    std::string risos = "<!DOCTYPE Reinf [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        risos += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) risos += "&l" + std::to_string(i - 1) + ";";
        risos += "\">";
    }
    risos += "]>" + Trocar(corpo, "NvReinf 1.0", "&l10;");

    // Quadratic blow-up: one large entity referenced many times.
    std::string quadratica = "<!DOCTYPE Reinf [<!ENTITY a \"" + std::string(50000, 'a') + "\">]>";
    // 50,000 references to a 50,000-byte entity would expand to 2.5 GB from about 200 KB of input.
    // There is no nesting here, so a limit on depth alone would not stop it.
    std::string refs;
    for (int i = 0; i < 50000; ++i) refs += "&a;";
    quadratica += Trocar(corpo, "NvReinf 1.0", refs);

    for (const auto* xml : {&risos, &quadratica}) {
        bool assinou = true;
        const std::string saida = TodasAsOperacoes(*xml, assinou);
        EXPECT_FALSE(assinou);
        // The bound also catches a message that echoes the input, since the second document alone
        // is about 200 KB.
        EXPECT_LT(saida.size(), 100000u);
    }
    try {
        // Pins the exact message for the nested case. Its tail is libxml2's own wording, so a
        // library version that words it differently would fail here.
        ssl.Assinar(risos, "Reinf", "evtInfoContri", "", "", "", "id");
        ADD_FAILURE();
    } catch (const ENvDFeException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> 89 - Detected an entity "
                  "reference loop");
    }
}

TEST_F(Entradas, DocumentoDeDezenasDeMegabytes) {
    // About 30 MB of contacts inside the signed element (3 MB under the sanitizers,
    // which make the same work some fifty times slower).
#if defined(NV_SANITIZADO)
    constexpr int kContatos = 26000;
    constexpr std::size_t kMinimo = 3u * 1000 * 1000;
#else
    constexpr int kContatos = 260000;
    // One contato block is 133 bytes, so 260,000 of them make 34,580,000, over this minimum even
    // without the sample; the smaller setting gives 3,458,000 against 3,000,000.
    constexpr std::size_t kMinimo = 30u * 1000 * 1000;
#endif
    std::string grande;
    const std::string contato =
        "<softHouse><cnpjSoftHouse>11222333000181</cnpjSoftHouse><nmRazao>Software House de "
        "Teste</nmRazao><nmCont>Fulano</nmCont></softHouse>";
    grande.reserve(contato.size() * kContatos);
    for (int i = 0; i < kContatos; ++i) grande += contato;
    const std::string xml = Trocar(r1000, "</contato>", "</contato>" + grande);
    // Also proves that Trocar found </contato>; otherwise xml would still be the small sample.
    ASSERT_GT(xml.size(), kMinimo);

    const std::string assinado = ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
    EXPECT_GT(assinado.size(), xml.size());
    std::string msg;
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evtInfoContri")) << msg;
    // The closing infoCadastro tag in the pattern selects the last softHouse block, so the change
    // sits at the far end of the content and is noticed only if the digest covers it all.
    const std::string alterado =
        Trocar(assinado, "<nmCont>Fulano</nmCont></softHouse></infoCadastro>",
               "<nmCont>Beltrano</nmCont></softHouse></infoCadastro>");
    ASSERT_NE(alterado, assinado);
    EXPECT_FALSE(ssl.ValidarAssinatura(alterado, msg, "evtInfoContri"));
    EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"evtInfoContri\" foi alterado");
    // The schema allows at most 99 software houses.
    EXPECT_FALSE(ssl.Validar(assinado, kSchemaR1000, msg));
    EXPECT_NE(msg.find("softHouse"), std::string::npos) << msg.substr(0, 200);
}

TEST_F(Entradas, EntradasEstranhasDaoMensagemSemQuebrar) {
    std::string profundo;
    for (int i = 0; i < 5000; ++i) profundo += "<a>";
    for (int i = 0; i < 5000; ++i) profundo += "</a>";
    // Each input must be stopped by the parser itself: nothing to parse, zero bytes, invalid
    // UTF-8, a missing end tag, two roots, no root at all, or 5,000 nested levels.
    const std::string casos[] = {
        "",
        std::string("\0\0\0\0", 4),
        "\xff\xfe<\x00R\x00",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf>\xc3\x28</Reinf>",
        "<Reinf><evt id=\"A1\">texto</evt>",
        "<Reinf/><Outro/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!-- só comentário -->",
        profundo,
    };
    for (const auto& xml : casos) {
        SCOPED_TRACE(xml.substr(0, 40));
        try {
            ssl.Assinar(xml, "Reinf", "evt", "", "", "", "id");
            ADD_FAILURE() << "assinou";
        } catch (const ENvDFeException& e) {
            // rfind with position 0 is a starts-with test. The parser's detail after this prefix
            // differs from case to case, so only the prefix is compared.
            EXPECT_EQ(
                std::string(e.what()).rfind("Erro: Falha ao interpretar o XML \"xmlParseDoc\"", 0),
                0u)
                << e.what();
        }
        std::string msg;
        // Unlike Assinar, the two checks report unreadable XML with false and a message; an
        // exception here would leave the loop and fail the test.
        EXPECT_FALSE(ssl.ValidarAssinatura(xml, msg, "evt"));
        EXPECT_FALSE(msg.empty());
        EXPECT_FALSE(ssl.Validar(xml, kSchemaR1000, msg));
        EXPECT_FALSE(msg.empty());
    }

#if !defined(NV_SANITIZADO)
    // One text node above 10 MB is still an ordinary document. (Not under the sanitizers:
    // their realloc always moves, and libxml2 grows a text node chunk by chunk, so the
    // parse alone takes minutes there; the plain build keeps the check.)
    const std::string textoEnorme =
        "<Reinf><evt id=\"A1\">" + std::string(12 * 1024 * 1024, 'x') + "</evt></Reinf>";
    // 12 * 1024 * 1024 is 12,582,912 characters, over the 10,000,000 that libxml2 accepts in one
    // text node by default. The parser needs that limit raised, yet must still refuse the deep
    // nesting and the entity bombs tested above.
    const std::string assinado = ssl.Assinar(textoEnorme, "Reinf", "evt", "", "", "", "id");
    std::string msg;
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evt")) << msg;
#endif
}

// Four threads sign 20 documents each, every thread with its own TDFeSSL. They share only the
// sample and schema path, which they read, and the atomic counter, so a failure points to state
// shared below the facade.
TEST_F(Entradas, VariasThreadsAssinandoEVerificando) {
    std::atomic<int> falhas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and stays valid until the joins below.
        threads.emplace_back([&, t] {
            TDFeSSL local;
            local.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
            local.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
            local.SSLDgst = TSSLDgst::dgstSHA256;
            local.SetArquivoPFX(Pki("ecnpj.pfx"));
            local.SetSenha("1234");
            for (int i = 0; i < 20; ++i) {
                // Every document is different, for example "T2-7", so content mixed up between
                // threads would not go unnoticed behind identical texts.
                const std::string xml =
                    Trocar(r1000, "NvReinf 1.0", "T" + std::to_string(t) + "-" + std::to_string(i));
                try {
                    const std::string assinado =
                        local.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
                    std::string msg;
                    if (!local.ValidarAssinatura(assinado, msg, "evtInfoContri")) ++falhas;
                    if (!local.Validar(assinado, kSchemaR1000, msg)) ++falhas;
                } catch (...) {
                    // An exception that leaves a thread function ends the process, so it is
                    // counted instead.
                    ++falhas;
                }
            }
        });
    }
    // Joining comes first: the count is final only then, and destroying a thread that is still
    // joinable would terminate the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(falhas.load(), 0);
}

}  // namespace
