// Signing a Reinf event with the A3 certificate of the SoftHSM2 test token: the same
// Signature form as with a PFX, the token's certificate in KeyInfo, and verification
// by xmlsec1 and by our own check.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "frame/DFeSSL.h"
#include "support_pki.h"

using namespace nv;
using namespace nv::teste_pki;

namespace {

std::string Entre(const std::string& s, const std::string& a, const std::string& b) {
    auto i = s.find(a);
    if (i == std::string::npos) return {};
    i += a.size();
    auto f = s.find(b, i);
    return f == std::string::npos ? std::string() : s.substr(i, f - i);
}

TEST(AssinaturaToken, MesmaFormaEVerificadaPeloXmlsec) {
    if (!std::filesystem::exists(Pki("token.env"))) GTEST_SKIP() << "token de teste ausente";
    const std::string modulo = PrepararToken();
    ASSERT_FALSE(modulo.empty());
    const std::string pem = Pki("token-ecnpj.pem");

    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    ssl.SSLDgst = TSSLDgst::dgstSHA256;
    ssl.ModuloPKCS11 = modulo;
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(SerieOpenSSL(pem));

    const std::string r1000 =
        LerArquivo(std::string(NV_SOURCE_DIR) + "/tests/frame/data/r1000-v2_01_02.xml");
    const std::string assinado = ssl.Assinar(r1000, "Reinf", "evtInfoContri", "", "", "", "id");

    const std::regex forma(
        ".*</evtInfoContri><Signature xmlns=\"http://www\\.w3\\.org/2000/09/xmldsig#\">"
        "<SignedInfo><CanonicalizationMethod Algorithm=\"[^\"]+c14n-20010315\">"
        "</CanonicalizationMethod><SignatureMethod Algorithm=\"[^\"]+#rsa-sha256\">"
        "</SignatureMethod><Reference URI=\"#ID1112223330000002024011510300000001\">"
        "<Transforms><Transform Algorithm=\"[^\"]+#enveloped-signature\"></Transform>"
        "<Transform Algorithm=\"[^\"]+c14n-20010315\"></Transform></Transforms>"
        "<DigestMethod Algorithm=\"[^\"]+#sha256\"></DigestMethod><DigestValue>[^<]+"
        "</DigestValue></Reference></SignedInfo><SignatureValue>[^<]+</SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate>[^<]+</X509Certificate></X509Data></KeyInfo>"
        "</Signature></Reinf>");
    EXPECT_TRUE(std::regex_match(assinado, forma)) << assinado;
    EXPECT_EQ(Entre(assinado, "<X509Certificate>", "<"), DerBase64OpenSSL(pem));

    const std::string pasta = PastaTemporaria("assinatura-token");
    GravarArquivo(pasta + "/assinado.xml", assinado);
    const TSaida xmlsec = Executar("xmlsec1 --verify --id-attr:id evtInfoContri --trusted-pem " +
                                   Aspas(Pki("ca-raiz.pem")) + " --untrusted-pem " +
                                   Aspas(Pki("ca-intermediaria.pem")) + " " +
                                   Aspas(pasta + "/assinado.xml") + " 2>&1");
    EXPECT_EQ(xmlsec.rc, 0) << xmlsec.texto;

    std::string msg;
    EXPECT_TRUE(ssl.ValidarAssinatura(assinado, msg, "evtInfoContri", "Signature")) << msg;
    // After the check the token certificate is loaded again for the next event.
    const std::string outro = ssl.Assinar(r1000, "Reinf", "evtInfoContri", "", "", "", "id");
    EXPECT_EQ(Entre(outro, "<X509Certificate>", "<"), DerBase64OpenSSL(pem));
    std::filesystem::remove_all(pasta);
}

// A token signs one request at a time: its key is never lent to a batch's threads, so
// a batch keeps the one signer.
TEST(AssinaturaToken, ChaveDoTokenFicaComUmSoAssinador) {
    if (!std::filesystem::exists(Pki("token.env"))) GTEST_SKIP() << "token de teste ausente";
    const std::string modulo = PrepararToken();
    ASSERT_FALSE(modulo.empty());
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    ssl.ModuloPKCS11 = modulo;
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(SerieOpenSSL(Pki("token-ecnpj.pem")));
    EXPECT_EQ(ssl.CriarAssinadorParalelo(), nullptr);
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkA3);
}

}  // namespace
