// Enveloped XML signature of Reinf events: the exact form of the Signature element,
// digests, declarations and line breaks, re-signing, the reference search, the
// messages, and verification both ways with xmlsec1 as outside judge.
#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "frame/Base64.h"
#include "frame/DFeSSL.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

// Default namespace declared on the sample's root element. The hand-built canonical event and
// several altered documents are composed from it, so it must match the sample file byte for byte.
const std::string kNs = "http://www.reinf.esocial.gov.br/schemas/evtInfoContribuinte/v2_01_02";
// Value of the event's `id` in the sample. It goes unescaped into a regular expression below,
// which works because it holds nothing but letters and digits.
const std::string kId = "ID1112223330000002024011510300000001";

// Binary mode keeps line ends and bytes as they are on disk, which the digest comparisons depend
// on. A file that cannot be opened yields an empty string instead of an error, so callers that
// need the content must check for that, as SetUp does.
std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Gravar(const std::string& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary);
    f << texto;
}

std::string Pki(const std::string& nome) {
    return std::string(NV_PKI_DIR) + "/" + nome;
}

// Scratch directory that lives as long as the object. Files written into it disappear when the
// object goes out of scope, so a path built from it must not be used after that.
class PastaTemp {
  public:
    PastaTemp() {
        // mkdtemp replaces the six X's in place with a unique suffix, so the template has to be a
        // writable string and is read back after the call to learn the real name.
        std::string modelo = (fs::temp_directory_path() / "nvassXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        // The error_code overload keeps remove_all from throwing for a file system error, since an
        // exception leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

// Runs the command through the shell and collects stdout and stderr together in `saida`. Returns
// the exit status, or -1 when the pipe cannot be opened or the process did not exit normally. A
// program that is not installed shows up as the shell's 127, with the shell's message in `saida`.
int Executar(const std::string& comando, std::string& saida) {
    saida.clear();
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) saida.append(buf, n);
    // The output is read to its end before this call; closing the pipe while the child still
    // writes could stop it with SIGPIPE and change its status.
    int r = pclose(p);
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

// xmlsec1 checks the digest, the signature and the signer's chain up to our test root.
::testing::AssertionResult XmlsecVerifica(const std::string& xml) {
    PastaTemp pasta;
    Gravar(pasta / "assinado.xml", xml);
    std::string saida;
    // Without a DTD, no attribute counts as an XML ID, so --id-attr has to declare `id` on
    // evtInfoContri for a "#ID..." reference to resolve. The intermediate is passed as untrusted:
    // it helps to build the chain, while trust comes from the root alone.
    int r = Executar("xmlsec1 --verify --id-attr:id evtInfoContri --trusted-pem " +
                         Pki("ca-raiz.pem") + " --untrusted-pem " + Pki("ca-intermediaria.pem") +
                         " " + (pasta / "assinado.xml"),
                     saida);
    if (r == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou (" << r << "): " << saida;
}

// Returns the raw digest bytes, not hexadecimal. SHA-256 gives 32 bytes, which become 44 Base64
// characters ending in one '=', the shape the form test expects in DigestValue.
std::string Sha(const std::string& dados, const EVP_MD* md) {
    unsigned char h[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(dados.data(), dados.size(), h, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(h), n);
}

// The certificate's DER in Base64 as openssl writes it, without the armour.
std::string CertificadoPem(const std::string& arquivo) {
    std::string pem = Ler(arquivo), r;
    // Starts after the line break that ends the BEGIN line and stops at the first END line, so
    // text before the armour is ignored and, in a file with several certificates, the first one is
    // taken.
    auto ini = pem.find('\n', pem.find("-----BEGIN CERTIFICATE-----")) + 1;
    auto fim = pem.find("-----END CERTIFICATE-----");
    for (char c : pem.substr(ini, fim - ini))
        if (c != '\n' && c != '\r') r += c;
    return r;
}

// What the tree would be written as: the document parsed and serialized again the way
// the signer serializes (UTF-8, empty elements with end tags, one line).
std::string Reserializado(const std::string& xml) {
    xmlDocPtr doc =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    // A text that does not parse yields a marker rather than a failure here. The marker cannot
    // equal a signed document, so the caller's comparison fails and shows it.
    if (!doc) return "(não interpretável)";
    xmlBufferPtr buffer = xmlBufferCreate();
    int opcoes = XML_SAVE_NO_EMPTY | XML_SAVE_AS_XML;
    // libxml2 would write a declaration of its own accord, so it is suppressed when the input has
    // none; otherwise the two texts would differ by that alone.
    if (xml.rfind("<?xml", 0) != 0) opcoes |= XML_SAVE_NO_DECL;
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buffer, "UTF-8", opcoes);
    xmlSaveDoc(ctx, doc);
    // Closing the context flushes what is still pending into the buffer, so the buffer must not be
    // read before this line.
    xmlSaveClose(ctx);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                  static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    xmlFreeDoc(doc);
    // The serializer puts a line feed after the declaration and after the root element, and these
    // go. Line feeds inside the content go too, so a signed text that still held one would no
    // longer match its reserialized form.
    r.erase(std::remove(r.begin(), r.end(), '\n'), r.end());
    return r;
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// each hit: "aa" occurs twice in "aaa".
size_t Contar(const std::string& s, const std::string& parte) {
    size_t n = 0;
    for (auto p = s.find(parte); p != std::string::npos; p = s.find(parte, p + 1)) ++n;
    return n;
}

// Text between the first `a` and the first `b` after it, both left out. An empty result can mean
// that a mark is missing or that nothing stands between them, so tests compare it with an expected
// value or size.
std::string Entre(const std::string& s, const std::string& a, const std::string& b) {
    auto i = s.find(a);
    if (i == std::string::npos) return {};
    i += a.size();
    auto f = s.find(b, i);
    return f == std::string::npos ? std::string() : s.substr(i, f - i);
}

// Replaces the first occurrence and leaves the text as it was when `de` is absent. A misspelt
// pattern therefore gives back the unaltered document without complaint.
std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    auto p = s.find(de);
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

// Each test gets a fresh TDFeSSL set up for OpenSSL, libxml2 and SHA-256 with the test PFX, plus
// the sample event in `r1000`. Settings that a test changes, such as the digest or the hook, do
// not reach the next one.
class Assinatura : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a machine without the
        // generated test PKI reports skipped tests and not failures.
        if (!fs::exists(Pki("ecnpj.pfx"))) GTEST_SKIP() << "PKI de teste ausente";
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
        ssl.SSLDgst = TSSLDgst::dgstSHA256;
        ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
        ssl.SetSenha("1234");
        r1000 = Ler(std::string(NV_SOURCE_DIR) + "/tests/frame/data/r1000-v2_01_02.xml");
        ASSERT_FALSE(r1000.empty());
    }

    // Signs with the sample's element names. The last argument names the attribute that holds the
    // identifier, and its case matters; the one before it is extra text for the Signature start
    // tag, empty here.
    std::string AssinarR1000(const std::string& xml) {
        return ssl.Assinar(xml, "Reinf", "evtInfoContri", "", "", "", "id");
    }

    // Verifies through the facade. This also unloads the configured certificate, whatever the
    // outcome, so a test that looks at the loaded certificate must do so before calling it or
    // after signing again.
    bool Verificar(const std::string& xml, std::string& msg,
                   const std::string& infElement = "evtInfoContri") {
        return ssl.ValidarAssinatura(xml, msg, infElement, "Signature");
    }

    TDFeSSL ssl;
    std::string r1000;
};

// ---------------------------------------------------------------------------------
// The form

TEST_F(Assinatura, EventoAssinadoTemAFormaExataDaAssinaturaReinf) {
    const std::string assinado = AssinarR1000(r1000);

    // Root with the event unchanged, then the Signature as its last child.
    const std::string semFim = r1000.substr(0, r1000.rfind("</Reinf>"));
    ASSERT_EQ(assinado.compare(0, semFim.size(), semFim), 0) << assinado;
    const std::string assinatura = assinado.substr(semFim.size());

    // regex_match needs the whole remainder to fit, so extra white space, a second signature or
    // anything after the closing root tag fails the test. The three groups capture the digest, the
    // signature and the certificate.
    const std::regex forma(
        "<Signature xmlns=\"http://www\\.w3\\.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www\\.w3\\.org/TR/2001/"
        "REC-xml-c14n-20010315\"></CanonicalizationMethod>"
        "<SignatureMethod Algorithm=\"http://www\\.w3\\.org/2001/04/"
        "xmldsig-more#rsa-sha256\"></SignatureMethod>"
        "<Reference URI=\"#" +
        kId +
        "\"><Transforms>"
        "<Transform Algorithm=\"http://www\\.w3\\.org/2000/09/"
        "xmldsig#enveloped-signature\"></Transform>"
        "<Transform Algorithm=\"http://www\\.w3\\.org/TR/2001/"
        "REC-xml-c14n-20010315\"></Transform></Transforms>"
        "<DigestMethod Algorithm=\"http://www\\.w3\\.org/2001/04/xmlenc#sha256\"></DigestMethod>"
        "<DigestValue>([A-Za-z0-9+/]{43}=)</DigestValue></Reference></SignedInfo>"
        "<SignatureValue>([A-Za-z0-9+/]+=*)</SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate>([A-Za-z0-9+/]+=*)</X509Certificate>"
        "</X509Data></KeyInfo></Signature></Reinf>");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(assinatura, m, forma)) << assinatura;

    // Digest of the canonical event, worked out by hand: inclusive C14N puts the
    // inherited default namespace on the event element, before its attributes.
    std::string evento = Entre(r1000, "<evtInfoContri", "</evtInfoContri>");
    evento = "<evtInfoContri xmlns=\"" + kNs + "\"" + evento + "</evtInfoContri>";
    EXPECT_EQ(m[1].str(), CodificarBase64(Sha(evento, EVP_sha256())));
    // A 2048-bit RSA signature is as long as the modulus: 2048 / 8 = 256 bytes. value_or turns
    // Base64 that does not decode into size 0, which fails the comparison instead of throwing.
    EXPECT_EQ(DecodificarBase64(m[2].str()).value_or("").size(), 256u);  // RSA-2048
    EXPECT_EQ(m[3].str(), CertificadoPem(Pki("ecnpj.pem")));

    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string msg;
    EXPECT_TRUE(Verificar(assinado, msg)) << msg;
    EXPECT_EQ(msg, "");
}

TEST_F(Assinatura, AlgoritmosSeguemODigestEscolhido) {
    // `md` gives the expected digest length independently of the names in the XML: 32 bytes for
    // SHA-256, 64 for SHA-512 and 20 for SHA-1. The MD5 row expects 20 as well, not MD5's 16.
    struct Caso {
        TSSLDgst dgst;
        const char* assinatura;
        const char* digest;
        const EVP_MD* md;
    };
    const Caso casos[] = {
        {TSSLDgst::dgstSHA256, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
         "http://www.w3.org/2001/04/xmlenc#sha256", EVP_sha256()},
        {TSSLDgst::dgstSHA512, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
         "http://www.w3.org/2001/04/xmlenc#sha512", EVP_sha512()},
        {TSSLDgst::dgstSHA1, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2000/09/xmldsig#sha1", EVP_sha1()},
        // Any other digest signs with the SHA-1 that the template names.
        {TSSLDgst::dgstMD5, "http://www.w3.org/2000/09/xmldsig#rsa-sha1",
         "http://www.w3.org/2000/09/xmldsig#sha1", EVP_sha1()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.assinatura);
        ssl.SSLDgst = c.dgst;
        const std::string assinado = AssinarR1000(r1000);
        EXPECT_EQ(Entre(assinado, "<SignatureMethod Algorithm=\"", "\""), c.assinatura);
        EXPECT_EQ(Entre(assinado, "<DigestMethod Algorithm=\"", "\""), c.digest);
        EXPECT_EQ(DecodificarBase64(Entre(assinado, "<DigestValue>", "<")).value_or("").size(),
                  static_cast<size_t>(EVP_MD_get_size(c.md)));
        EXPECT_TRUE(XmlsecVerifica(assinado));
        std::string msg;
        EXPECT_TRUE(Verificar(assinado, msg)) << msg;
    }
}

TEST_F(Assinatura, IdSignatureEntraLiteralNaTagDeAbertura) {
    // The argument begins with a space because it is pasted right after the xmlns attribute;
    // without that space the two attributes would run together and the XML would not be
    // well-formed.
    const std::string assinado =
        ssl.Assinar(r1000, "Reinf", "evtInfoContri", "", "", " Id=\"Assinatura-1\"", "id");
    EXPECT_NE(assinado.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" "
                            "Id=\"Assinatura-1\"><SignedInfo>"),
              std::string::npos)
        << assinado;
    EXPECT_TRUE(XmlsecVerifica(assinado));
}

TEST_F(Assinatura, ElementosVaziosSempreComTagDeFechamento) {
    // The two forms that matter are an empty element without attributes and one with an attribute.
    // Both must come out as start and end tags, so the signed text may not contain "/>" anywhere.
    const std::string xml =
        "<Reinf xmlns=\"urn:teste\"><evt id=\"A1\"><vazio/><outro a=\"1\"/></evt></Reinf>";
    const std::string assinado = ssl.Assinar(xml, "Reinf", "evt", "", "", "", "id");
    EXPECT_EQ(assinado.find("/>"), std::string::npos) << assinado;
    EXPECT_NE(assinado.find("<evt id=\"A1\"><vazio></vazio><outro a=\"1\"></outro></evt>"),
              std::string::npos)
        << assinado;
    std::string msg;
    // XmlsecVerifica declares identifiers on evtInfoContri, not on the `evt` used here, so this
    // document is checked with the library's own verification.
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evt")) << msg;
}

// The generators' text is kept as it is, with the signature written in before the end
// of the root, instead of serializing the tree again; any other text goes through the
// serializer. Either way the result is exactly what the serializer writes for the
// signed tree, and its signature verifies.
TEST_F(Assinatura, ResultadoEhSempreOQueOSerializadorEscreve) {
    // The sample without its declaration: find gives the position of "?>" and the 2 skips those
    // two characters. Cases put other declarations in front of it.
    const std::string corpo = r1000.substr(r1000.find("?>") + 2);
    struct Caso {
        const char* nome;
        std::string xml;
    };
    const Caso casos[] = {
        {"como os geradores escrevem", r1000},
        {"sem declaração", corpo},
        {"declaração em minúsculas", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + corpo},
        {"espaço depois da declaração", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + corpo},
        {"elemento vazio", Trocar(r1000, "<cpfCtt>12345678909</cpfCtt>", "<cpfCtt/>")},
        {"aspas simples",
         Trocar(r1000, "<Reinf xmlns=\"" + kNs + "\"", "<Reinf xmlns='" + kNs + "'")},
        {"dois espaços na marca", Trocar(r1000, "<evtInfoContri id", "<evtInfoContri  id")},
        {"espaço antes do fim da marca", Trocar(r1000, "<ideEvento>", "<ideEvento >")},
        {"'>' no texto", Trocar(r1000, "NvReinf 1.0", "NvReinf > 1.0")},
        {"&quot; no texto", Trocar(r1000, "NvReinf 1.0", "NvReinf &quot;1.0&quot;")},
        {"referência numérica", Trocar(r1000, "Contábil", "Cont&#225;bil")},
        {"tabulação no texto", Trocar(r1000, "NvReinf 1.0", "NvReinf\t1.0")},
        {"namespace depois de atributo",
         Trocar(r1000, "<evtInfoContri id=\"" + kId + "\"",
                "<evtInfoContri id=\"" + kId + "\" xmlns:x=\"urn:x\"")},
        {"prefixo declarado na raiz",
         Trocar(r1000, "<Reinf xmlns",
                "<Reinf xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns")},
        {"comentário", Trocar(r1000, "<ideEvento>", "<ideEvento><!-- c -->")},
        // Forms the serializer keeps but the canonical form of the event writes otherwise.
        {"atributos fora de ordem", Trocar(r1000, "<ideEvento>", "<ideEvento b=\"2\" a=\"1\">")},
        {"atributos em ordem",
         Trocar(r1000, "<ideEvento>", "<ideEvento a=\"1\" b=\"&quot;2&lt;\">")},
        {"&gt; em atributo", Trocar(r1000, "<ideEvento>", "<ideEvento a=\"x&gt;y\">")},
        {"&gt; no texto", Trocar(r1000, "NvReinf 1.0", "NvReinf &gt; 1.0")},
        {"namespace declarado no evento",
         Trocar(r1000, "<ideEvento>", "<ideEvento xmlns:x=\"urn:x\" x:a=\"1\">")},
        {"namespace padrão repetido no evento",
         Trocar(r1000, "<evtInfoContri id", "<evtInfoContri xmlns=\"" + kNs + "\" id")},
        {"xml:lang no evento", Trocar(r1000, "<ideEvento>", "<ideEvento xml:lang=\"pt\">")},
        {"texto entre a raiz e o evento", Trocar(r1000, "\"><evtInfoContri", "\"> <evtInfoContri")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The first case is the sample itself. Every other one must differ from it, since Trocar
        // does nothing when its pattern is missing and the case would then repeat the first
        // without testing its own form.
        if (&c != &casos[0]) {
            ASSERT_NE(c.xml, r1000) << "o caso não alterou o documento";
        }
        const std::string assinado = AssinarR1000(c.xml);
        // The declaration is kept as given (its own test); the rest is compared.
        const auto semDeclaracao = [](const std::string& x) { return x.substr(x.find("<Reinf")); };
        // The signed text is parsed and written again, and must come back the same. Text that was
        // kept in a form the serializer writes otherwise, such as single quotes or a self-closed
        // element, would show up here.
        EXPECT_EQ(semDeclaracao(assinado), semDeclaracao(Reserializado(assinado)));
        EXPECT_EQ(Contar(assinado, "<Signature xmlns"), 1u);
        EXPECT_TRUE(XmlsecVerifica(assinado));
        std::string msg;
        EXPECT_TRUE(Verificar(assinado, msg)) << msg;
    }
}

// The same over a few hundred documents with small random changes: text and references
// put between tags, attributes (in and out of order, with prefixes and namespaces) put
// into start tags. Whatever signs must be what the serializer writes and must verify
// with libxml2's own canonical form (our verifier), whichever shortcut signing took.
TEST_F(Assinatura, DocumentosAlteradosAoAcasoAssinamComoOSerializadorEOCanonizador) {
    // Pieces placed after a '>', as element content. Some are already in serialized form, others
    // are not, such as `&quot;` in text, `<x/>` or `&#233;`, so both kinds of input reach the
    // signer.
    const std::vector<std::string> conteudos = {
        "&gt;", "&amp;", "&lt;", "&quot;", "'", "\"", "\t", " ", "&#233;", "é", "x",
        "<x></x>", "<x/>", "<x a=\"1\"></x>", "<!-- c -->", "<?pi x?>", "<![CDATA[a>b]]>"};
    // Pieces placed before the '>' of a start tag, hence the leading space in each. Drawing the
    // same one twice for a tag repeats an attribute, which is not well-formed and makes signing
    // throw.
    const std::vector<std::string> atributos = {
        " a=\"1\"", " z=\"&gt;\"", " b='2'", " c=\"&quot;&amp;'\"", " xmlns:p=\"urn:p\"",
        " p:d=\"3\" xmlns:p=\"urn:p\"", " xml:lang=\"pt\"", "  e=\"4\"", " f=\"\t\""};
    // The seed is fixed and the draws use the raw generator with %, whose sequence the C++
    // standard defines, so each run builds the same documents and a failure can be reproduced.
    std::mt19937 acaso(20261218);
    int assinados = 0;
    for (int volta = 0; volta < 300; ++volta) {
        std::string xml = r1000;
        // One to three changes per document: the remainder is 0, 1 or 2, plus 1.
        const int mudancas = 1 + static_cast<int>(acaso() % 3);
        for (int m = 0; m < mudancas; ++m) {
            // Positions after the root's start tag: a '>' closes a tag there.
            std::vector<std::size_t> fins;
            // Starting after the root's start tag leaves the root's own attributes alone. The
            // positions are collected again for each change because the previous insertion has
            // moved them.
            const std::size_t inicio = xml.find('>', xml.find("<Reinf")) + 1;
            for (std::size_t p = xml.find('>', inicio); p != std::string::npos;
                 p = xml.find('>', p + 1))
                fins.push_back(p);
            const std::size_t p = fins[acaso() % fins.size()];
            // Finds the '<' that belongs to the chosen '>', so that the character after it tells a
            // start tag from an end tag.
            const std::size_t abre = xml.rfind('<', p);
            // Attributes go into start tags alone: a '/' after the '<' marks an end tag, and a '/'
            // before the '>' marks a self-closed element, where the insertion would fall between
            // "/" and ">". In those cases, and for the other half of the draws, content is
            // inserted instead.
            if (acaso() % 2 == 0 && xml[abre + 1] != '/' && xml[p - 1] != '/')
                xml.insert(p, atributos[acaso() % atributos.size()]);
            else if (p + 1 < xml.size())
                xml.insert(p + 1, conteudos[acaso() % conteudos.size()]);
        }
        std::string assinado;
        try {
            assinado = AssinarR1000(xml);
        } catch (const std::exception&) {
            continue;  // not well-formed (a repeated attribute, say)
        }
        ++assinados;
        SCOPED_TRACE(xml);
        // Here the declaration takes part in the comparison as well. The assertion is fatal, so
        // the test stops at the first mismatch, and the trace above prints the document that
        // caused it.
        ASSERT_EQ(assinado, Reserializado(assinado));
        std::string msg;
        ASSERT_TRUE(Verificar(assinado, msg)) << msg;
    }
    // Documents that fail to sign are skipped, so a signer that threw for each of them would
    // otherwise pass. More than half of the 300 must have been signed.
    EXPECT_GT(assinados, 150);
}

// ---------------------------------------------------------------------------------
// Declarations, line breaks, re-signing, the reference

TEST_F(Assinatura, DeclaracaoUTF8MantidaAsDemaisRetiradas) {
    const std::string corpo = r1000.substr(r1000.find("?>") + 2);
    struct Caso {
        std::string declaracao;
        std::string inicioEsperado;
    };
    // What decides is whether the declaration names UTF-8, in either case. If it does, it stays
    // byte for byte, standalone included; one without an encoding is dropped, along with the line
    // feed after it.
    const Caso casos[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><Reinf"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><Reinf"},
        {"", "<Reinf"},
        {"<?xml version=\"1.0\"?>", "<Reinf"},
        {"<?xml version=\"1.0\"?>\n", "<Reinf"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.declaracao);
        const std::string assinado = AssinarR1000(c.declaracao + corpo);
        EXPECT_EQ(assinado.compare(0, c.inicioEsperado.size(), c.inicioEsperado), 0)
            << assinado.substr(0, 120);
        // Exactly one declaration when one is expected at the start and none otherwise, which
        // catches a second one written by the serializer in addition to the one kept.
        EXPECT_EQ(Contar(assinado, "<?xml"), c.inicioEsperado.rfind("<?xml", 0) == 0 ? 1u : 0u);
        std::string msg;
        EXPECT_TRUE(Verificar(assinado, msg)) << msg;
    }
}

TEST_F(Assinatura, ResultadoEmUmaLinhaEAssinaturaCobreOQueFoiEntregue) {
    // Indented, CR LF line ends, and line breaks inside text content.
    std::string xml = r1000;
    // Each replacement adds a different kind of break: CR LF with indentation around tags, a bare
    // LF after the event, and in the name a CR LF, an LF and the reference `&#10;`, which becomes
    // a line feed once parsed.
    xml = Trocar(xml, "<evtInfoContri ", "\r\n  <evtInfoContri ");
    xml = Trocar(xml, "<ideEvento>", "\r\n    <ideEvento>\r\n      ");
    xml = Trocar(xml, "</evtInfoContri>", "</evtInfoContri>\n");
    xml = Trocar(xml, "João Contábil &amp; Cia", "João\r\nContábil\n&amp; Cia&#10;");
    const std::string assinado = AssinarR1000(xml);
    EXPECT_EQ(assinado.find('\n'), std::string::npos);
    EXPECT_EQ(assinado.find('\r'), std::string::npos);
    // Breaks are removed without putting a space in their place, so "João" and "Contábil" are
    // joined. Indentation spaces survive: four remain before ideEvento and six after it, as the
    // next check shows.
    EXPECT_NE(assinado.find("<nmCtt>JoãoContábil&amp; Cia</nmCtt>"), std::string::npos);
    EXPECT_NE(assinado.find("<evtInfoContri id=\"" + kId + "\">    <ideEvento>      <tpAmb>"),
              std::string::npos)
        << assinado;
    // Verification succeeds only if the digest was taken after the breaks were removed, since the
    // delivered text is what gets hashed again here.
    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string msg;
    EXPECT_TRUE(Verificar(assinado, msg)) << msg;
}

TEST_F(Assinatura, AssinarDeNovoDeixaUmaSoAssinatura) {
    const std::string uma = AssinarR1000(r1000);
    const std::string duas = AssinarR1000(uma);
    EXPECT_EQ(Contar(duas, "<Signature xmlns"), 1u);
    // The new signature must stand directly after the event, with no remains of the old one
    // between them.
    EXPECT_EQ(Contar(duas, "</evtInfoContri><Signature"), 1u);
    EXPECT_TRUE(XmlsecVerifica(duas));

    // A signature that no longer matches (event changed after signing) is replaced.
    const std::string alterado = Trocar(uma, "<classTrib>99", "<classTrib>01");
    const std::string tres = AssinarR1000(alterado);
    EXPECT_EQ(Contar(tres, "<Signature xmlns"), 1u);
    EXPECT_TRUE(XmlsecVerifica(tres));
    std::string msg;
    EXPECT_TRUE(Verificar(tres, msg)) << msg;
}

TEST_F(Assinatura, AtributoIdComMaiusculaNaoEncontradoAssinaODocumentoInteiro) {
    // The signer is asked for `id` and the document now has `Id`. The name is matched by case, so
    // no identifier is found; this is not an error, and the reference is written with an empty
    // URI.
    const std::string xml = Trocar(r1000, " id=\"", " Id=\"");
    const std::string assinado = AssinarR1000(xml);
    EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);

    // Whole document, before the signature was added.
    const std::string semDeclaracao = xml.substr(xml.find("?>") + 2);
    // The enveloped-signature transform takes the Signature out before hashing, and C14N drops the
    // declaration, so the digest equals that of the input text after "?>". That holds because the
    // sample is already in canonical form.
    EXPECT_EQ(Entre(assinado, "<DigestValue>", "<"),
              CodificarBase64(Sha(semDeclaracao, EVP_sha256())));
    EXPECT_TRUE(XmlsecVerifica(assinado));
    std::string msg;
    EXPECT_TRUE(Verificar(assinado, msg)) << msg;
}

TEST_F(Assinatura, MensagensDeFalhaAoAssinar) {
    struct Caso {
        std::string xml, docElement, infElement, mensagem;
    };
    // The cases follow the stages of signing: finding the quotes around the identifier in the
    // text, then the document element and the node to sign, and parsing for the last two. Messages
    // are compared whole, so a changed accent or a different libxml2 text fails the test.
    const Caso casos[] = {
        {"<Reinf><evt id=A1></evt></Reinf>", "Reinf", "evt",
         "Não encontrei inicio do URI: aspas inicial"},
        {"<Reinf><evt id=\"A1></evt></Reinf>", "Reinf", "evt",
         "Não encontrei inicio do URI: aspas final"},
        {"<Reinf><evt id=\"A1\"></evt></Reinf>", "Lote", "evt", "Nenhum elemento encontrado"},
        {"<Reinf><evt id=\"A1\"></evt></Reinf>", "Reinf", "outro",
         "Erro: Falha ao localizar o nó de Assinatura"},
        // libxml2's own error follows the message: " --> code - text".
        {"", "Reinf", "evt",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> 4 - Start tag expected, '<' not "
         "found"},
        {"<Reinf><evt id=\"A1\"></Reinf>", "Reinf", "evt",
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> 77 - Premature end of data in tag "
         "Reinf line 1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.xml);
        try {
            // Reaching the line after this call means that nothing was thrown, which is a failure.
            // An exception of another type is not caught below and fails the test through the
            // framework.
            ssl.Assinar(c.xml, c.docElement, c.infElement, "", "", "", "id");
            ADD_FAILURE() << "sem exceção";
        } catch (const ENvDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
    }
}

TEST_F(Assinatura, NomesComPrefixoAchamOElementoPeloNomeLocal) {
    // Two searches see these names differently: the one for the identifier uses the full name in
    // the text, while the one for the node drops the prefix. The signature therefore still lands
    // after the event although no identifier was found.
    const std::string assinado =
        ssl.Assinar(r1000, "x:Reinf", "ds:evtInfoContri", "", "", "", "id");
    // "<x:Reinf" is not in the text, so no identifier: the whole document is signed.
    EXPECT_NE(assinado.find("<Reference URI=\"\">"), std::string::npos);
    EXPECT_NE(assinado.find("</evtInfoContri><Signature"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(assinado));
}

// ---------------------------------------------------------------------------------
// The facade around the back end

TEST_F(Assinatura, GanchoAntesDeAssinar) {
    std::string recebidoDoc, recebidoInf;
    // The hook gets the XML by reference, and a changed text is returned as the result without
    // being signed. The lambda refers to locals of this test, so it must not run after the test
    // body ends.
    ssl.AntesDeAssinar = [&](std::string& xml, const std::string& doc, const std::string& inf,
                             const std::string&, const std::string&, const std::string&) {
        recebidoDoc = doc;
        recebidoInf = inf;
        if (xml.find("<tpAmb>1<") != std::string::npos) xml = "<pronto/>";
    };
    EXPECT_EQ(AssinarR1000(Trocar(r1000, "<tpAmb>2<", "<tpAmb>1<")), "<pronto/>");
    EXPECT_EQ(recebidoDoc, "Reinf");
    EXPECT_EQ(recebidoInf, "evtInfoContri");
    // Unchanged by the hook: signed as usual.
    EXPECT_TRUE(XmlsecVerifica(AssinarR1000(r1000)));
}

// Needs no certificate, so it uses no fixture and runs without the test PKI too. It separates two
// outcomes: back ends that can be selected but refuse each operation, and back ends whose
// selection itself is refused.
TEST(AssinaturaBackEnds, ClassesSemSuporteDaoAsMensagensDoBackEnd) {
    TDFeSSL ssl;
    const std::string schema = std::string(NV_SCHEMAS_DIR) + "/evtInfoContribuinte-v2_01_02.xsd";
    struct Caso {
        TSSLXmlSignLib lib;
        std::string classe;
    };
    for (const Caso& c : {Caso{TSSLXmlSignLib::xsNone, "TDFeSSLXmlSignClass"},
                          Caso{TSSLXmlSignLib::xsMsXml, "TDFeSSLXmlSignMsXml"}}) {
        // Selecting these back ends succeeds; the exceptions come later, from each operation, and
        // carry the class name so that the message tells which back end was active.
        ssl.SetSSLXmlSignLib(c.lib);
        EXPECT_EQ(ssl.SSLXmlSignClass().NomeClasse(), c.classe);
        std::string msg;
        try {
            ssl.Assinar("<a/>", "", "a");
            ADD_FAILURE();
        } catch (const ENvDFeException& e) {
            EXPECT_EQ(std::string(e.what()), c.classe + ".Assinar, não implementado");
        }
        try {
            ssl.ValidarAssinatura("<a/>", msg);
            ADD_FAILURE();
        } catch (const ENvDFeException& e) {
            EXPECT_EQ(std::string(e.what()), "\"ValidarAssinatura\" não suportado em: " + c.classe);
        }
        try {
            ssl.Validar("<a/>", schema, msg);
            ADD_FAILURE();
        } catch (const ENvDFeException& e) {
            EXPECT_EQ(std::string(e.what()), "\"Validar\" não suportado em: " + c.classe);
        }
    }

    // A working back end is selected first, so that the refused selections below have a state to
    // preserve.
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignLibXml2");
    const std::pair<TSSLXmlSignLib, std::string> recusados[] = {
        {TSSLXmlSignLib::xsXmlSec,
         "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou "
         "{$DEFINE DFE_SEM_XMLSEC}"},
        {TSSLXmlSignLib::xsMsXmlCapicom,
         "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva de "
         "compilação {$DEFINE DFE_SEM_CAPICOM}"},
    };
    for (const auto& [lib, mensagem] : recusados) {
        try {
            ssl.SetSSLXmlSignLib(lib);
            ADD_FAILURE();
        } catch (const ENvDFeException& e) {
            EXPECT_EQ(std::string(e.what()), mensagem);
        }
        // The working back end stays.
        EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
        EXPECT_EQ(ssl.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignLibXml2");
    }
}

// ---------------------------------------------------------------------------------
// Verification

TEST_F(Assinatura, VerificacaoDetectaAlteracoes) {
    const std::string assinado = AssinarR1000(r1000);
    const std::string valor = Entre(assinado, "<SignatureValue>", "<");
    // Swapping one character for 'A', or for 'B' if it already is 'A', guarantees a change while
    // the value stays valid Base64 of the same length. The failure then comes from the signature
    // check and not from decoding.
    std::string valorAlterado = valor;
    valorAlterado[10] = valorAlterado[10] == 'A' ? 'B' : 'A';
    const std::string certEcpf = CertificadoPem(Pki("ecpf.pem"));

    struct Caso {
        std::string nome, xml, infElement;
        bool resultado;
        std::string mensagem;
    };
    // An altered event gives false with a digest message, but a signature value or certificate
    // that does not match gives false with an empty message. Callers must therefore go by the
    // returned value, not by the text. In the broken XML case the last three characters are cut,
    // leaving "</Rei", which is the name libxml2 reports.
    const Caso casos[] = {
        {"intacto", assinado, "evtInfoContri", true, ""},
        {"um byte do evento", Trocar(assinado, "<classTrib>99", "<classTrib>98"), "evtInfoContri",
         false, "DigestValue não confere. Conteúdo de \"evtInfoContri\" foi alterado"},
        {"SignatureValue", Trocar(assinado, valor, valorAlterado), "evtInfoContri", false, ""},
        {"certificado de outro titular",
         Trocar(assinado, Entre(assinado, "<X509Certificate>", "<"), certEcpf), "evtInfoContri",
         false, ""},
        {"infElement vazio", assinado, "", false,
         "DigestValue não confere. Conteúdo de \"\" foi alterado"},
        {"sem assinatura", r1000, "evtInfoContri", false,
         "Erro: Falha ao localizar o nó de Assinatura"},
        {"XML quebrado", assinado.substr(0, assinado.size() - 3), "evtInfoContri", false,
         "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> 76 - Opening and ending tag "
         "mismatch: Reinf line 1 and Rei"},
        {"algoritmo não suportado",
         Trocar(assinado, "xmldsig-more#rsa-sha256", "xmldsig-more#rsa-md5"), "evtInfoContri",
         false, "Digest Algorithm, \"rsa-md5\" não suportado"},
        {"algoritmo desconhecido",
         Trocar(assinado, "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", "urn:x#rsa-sha256"),
         "evtInfoContri", false, "Não foi possivel recuperar o \"Digest Algorithm\" do XML"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A leftover text in `msg` must be replaced in every case, including success, where it has
        // to end up empty.
        std::string msg = "lixo";
        EXPECT_EQ(Verificar(c.xml, msg, c.infElement), c.resultado);
        EXPECT_EQ(msg, c.mensagem);
        // The certificate was loaded by the signing above. It must be gone after the first
        // verification and stay unloaded after each of the others, failed ones included.
        EXPECT_FALSE(ssl.CertificadoCarregado());
    }
}

TEST_F(Assinatura, VerificacaoDescarregaOCertificadoEAssinaturaSeguinteRecarrega) {
    // Verification drops the loaded certificate but not the configuration: the PFX path and
    // password set in SetUp are enough for the next signature to load it again, with no call in
    // between.
    const std::string assinado = AssinarR1000(r1000);
    ASSERT_TRUE(ssl.CertificadoCarregado());
    std::string msg;
    ASSERT_TRUE(Verificar(assinado, msg)) << msg;
    EXPECT_FALSE(ssl.CertificadoCarregado());
    // The next signature uses the configured certificate again, with its key.
    const std::string denovo = AssinarR1000(r1000);
    EXPECT_TRUE(XmlsecVerifica(denovo));
    EXPECT_EQ(ssl.DadosCertificado().CertificadoBase64, CertificadoPem(Pki("ecnpj.pem")));
}

TEST_F(Assinatura, DocumentoAssinadoPeloXmlsecVerificaAqui) {
    PastaTemp pasta;
    // Template for xmlsec1, which fills in the empty DigestValue, SignatureValue and
    // X509Certificate. The algorithms and transforms are the ones our signer writes with SHA-256.
    const std::string modelo =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
        "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
        "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
        "<Reference URI=\"#" +
        kId +
        "\"><Transforms>"
        "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
        "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
        "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
        "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/>"
        "</X509Data></KeyInfo></Signature>";
    Gravar(pasta / "modelo.xml", Trocar(r1000, "</Reinf>", modelo + "</Reinf>"));

    struct Caso {
        std::string nome, chave;
    };
    // With the whole chain present, the verifier has several X509Certificate elements to choose
    // from and must use the signer's, or the signature would not match.
    const Caso casos[] = {
        {"só o certificado do titular",
         "--privkey-pem " + Pki("ecnpj-chave.pem") + "," + Pki("ecnpj.pem")},
        // With the PFX xmlsec1 writes the whole chain, the signer's certificate last.
        {"com a cadeia", "--pkcs12 " + Pki("ecnpj.pfx") + " --pwd 1234"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string saida;
        ASSERT_EQ(Executar("xmlsec1 --sign " + c.chave + " --id-attr:id evtInfoContri --output " +
                               (pasta / "assinado.xml") + " " + (pasta / "modelo.xml"),
                           saida),
                  0)
            << saida;
        const std::string assinado = Ler(pasta / "assinado.xml");
        // Makes sure the case really exercises line breaks inside the Base64 values; our own
        // signer writes none, so no other verification here covers them.
        ASSERT_NE(assinado.find('\n'), std::string::npos);  // xmlsec1 breaks its Base64 lines
        std::string msg;
        EXPECT_TRUE(Verificar(assinado, msg)) << msg;
        EXPECT_EQ(msg, "");
        // The counterpart of the success above: changing one digit of the event must be noticed in
        // a foreign signature as well, with the same message as for our own.
        EXPECT_FALSE(Verificar(Trocar(assinado, "<indSitPJ>0", "<indSitPJ>1"), msg));
        EXPECT_EQ(msg, "DigestValue não confere. Conteúdo de \"evtInfoContri\" foi alterado");
    }
}

}  // namespace
