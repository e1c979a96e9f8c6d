// The store back end over PKCS#11, with the SoftHSM2 token of the test PKI: listing,
// selection through the hook, loading by serial number, signing on the token, the PIN
// rules, and a missing module or token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "frame/Base64.h"
#include "frame/DFeSSL.h"
#include "frame/DFeWinCrypt.h"
#include "support_pki.h"

using namespace nv;
using namespace nv::teste_pki;

namespace {

// Reduces the outcome of f to one string, so a single EXPECT_EQ checks both the exception type and
// its text: an ENvDFeException gives its bare message, another std::exception gets a prefix, and a
// call that throws nothing gives a fixed text no expected message matches.
std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENvDFeException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("outra exceção: ") + e.what();
    }
    return "(nenhuma exceção)";
}

// "7EBA8C" -> "7e ba 8c": how a user may type it.
std::string ComoDigitado(const std::string& serie) {
    std::string r;
    for (size_t i = 0; i < serie.size(); ++i) {
        // A blank goes before each even index except 0: for "7EBA8C" that is before indexes 2 and
        // 4.
        if (i > 0 && i % 2 == 0) r += ' ';
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char first.
        r += static_cast<char>(std::tolower(static_cast<unsigned char>(serie[i])));
    }
    // The outer blanks make the input harder still: "7EBA8C" ends up as " 7e ba 8c ", so the
    // setter has to trim, drop inner blanks and restore upper case.
    return " " + r + " ";
}

// VerificarComOpenSSL writes these same bytes to disk, so only signatures made over kDados can
// verify there. The text holds a non-ASCII letter, which must reach the digest unchanged.
const std::string kDados = "<evtInfoContri>conteúdo a assinar no token</evtInfoContri>";

// Each test starts with a fresh facade that has the store back end and module path set, but
// neither PIN nor serial number. Tests add those themselves, because several of them depend on one
// being absent or wrong.
class Token : public ::testing::Test {
  protected:
    void SetUp() override {
        modulo = PrepararToken();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
        // module path.
        ASSERT_FALSE(modulo.empty());
        pem = Pki("token-ecnpj.pem");
        // The expected serial comes from the openssl command, not from the code under test, so
        // comparisons with it are independent.
        serie = SerieOpenSSL(pem);
        ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        ssl.ModuloPKCS11 = modulo;
    }

    // Verifies a signature with openssl and the token certificate's public key.
    std::string VerificarComOpenSSL(const std::string& assinatura, const std::string& algoritmo) {
        std::string pasta = PastaTemporaria("token-verificar");
        GravarArquivo(pasta + "/dados", kDados);
        // Written as raw bytes, which is why callers ask CalcHash for outBinary.
        GravarArquivo(pasta + "/sig", assinatura);
        // openssl dgst -verify takes a public key rather than a certificate, so the key is
        // extracted to its own file first.
        Executar("openssl x509 -in " + Aspas(pem) + " -pubkey -noout > " +
                 Aspas(pasta + "/pub.pem"));
        // Callers compare the whole output with "Verified OK", so a failed extraction or any extra
        // text also fails the test.
        return Executar("openssl dgst -" + algoritmo + " -verify " + Aspas(pasta + "/pub.pem") +
                        " -signature " + Aspas(pasta + "/sig") + " " + Aspas(pasta + "/dados"))
            .texto;
    }

    std::string modulo, pem, serie;
    TDFeSSL ssl;
};

}  // namespace

TEST_F(Token, ListaOsCertificadosDosTokens) {
    ssl.LerCertificadosStore();
    const auto& lista = ssl.ListaCertificados();
    // Fatal, because the lines below index lista[0].
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].Serie, serie);
    EXPECT_EQ(lista[0].HashSHA1, SHA1OpenSSL(pem));
    EXPECT_EQ(lista[0].Titular, TitularOpenSSL(pem));
    EXPECT_EQ(lista[0].Emissor, EmissorOpenSSL(pem));
    EXPECT_EQ(lista[0].Vencimento.FormatarDataHora(), VencimentoLocalOpenSSL(pem));
    EXPECT_EQ(lista[0].NomeTitular, "EMPRESA DEMONSTRACAO LTDA");
    EXPECT_EQ(lista[0].TipoChave, TTipoChave::tkDesconhecida);  // not read for list entries
    // Listing must not load anything, even when the token holds a single certificate.
    EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(Token, CarregaPorNumeroDeSerieDigitadoComBrancos) {
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(ComoDigitado(serie));
    EXPECT_EQ(ssl.NumeroSerie(), serie);
    // There is no AbrirCertificado call before this: asking for the data loads the certificate by
    // the serial number set above.
    const TDadosCertificado& d = ssl.DadosCertificado();
    EXPECT_EQ(d.Serie, serie);
    EXPECT_EQ(d.HashSHA1, SHA1OpenSSL(pem));
    EXPECT_EQ(d.Titular, TitularOpenSSL(pem));
    EXPECT_EQ(d.CertificadoBase64, DerBase64OpenSSL(pem));
    EXPECT_EQ(d.NomeEmissor, "AC Teste NvReinf");
    EXPECT_EQ(d.TipoChave, TTipoChave::tkA3);
    EXPECT_FALSE(d.DocumentoTitular.empty());
    EXPECT_NE(ssl.SSLCryptClass().CertificadoX509(), nullptr);
    EXPECT_NE(ssl.SSLCryptClass().VersaoBiblioteca().find(modulo), std::string::npos);
}

TEST_F(Token, SerieNaoEncontrada) {
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie("01 02 0a");
    // The message quotes the normalized serial, "01020A", not the "01 02 0a" that was typed.
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "Certificado Série: \"01020A\", não encontrado!");
    EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(Token, AssinaNoTokenEOpenSSLConfere) {
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(serie);
    // Pairs each digest with the name the openssl command line uses for it.
    for (auto [dgst, nome] :
         {std::pair{TSSLDgst::dgstSHA256, "sha256"}, std::pair{TSSLDgst::dgstSHA1, "sha1"},
          std::pair{TSSLDgst::dgstSHA512, "sha512"}}) {
        std::string assinatura = ssl.CalcHash(kDados, dgst, outBinary, true);
        // An RSA signature is as long as the modulus whatever the digest: 2048 bits / 8 = 256
        // bytes.
        EXPECT_EQ(assinatura.size(), 256u);
        EXPECT_EQ(VerificarComOpenSSL(assinatura, nome), "Verified OK") << nome;
        EXPECT_TRUE(ssl.ValidarHash(kDados, dgst, assinatura, true));
        // One added blank changes the digest, which shows that validation really depends on the
        // data.
        EXPECT_FALSE(ssl.ValidarHash(kDados + " ", dgst, assinatura, true));
    }
    // The key the HTTPS carrier gets is the token's.
    EVP_PKEY* chave = ssl.SSLCryptClass().ChavePrivada();
    ASSERT_NE(chave, nullptr);
    EXPECT_EQ(EVP_PKEY_get_bits(chave), 2048);
}

TEST_F(Token, PINInformadoUmaVezPorSerieNoProcesso) {
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(serie);
    ssl.AbrirCertificado();
    // The list is process-wide and holds each serial followed by a comma. Opening the certificate
    // is enough to enter it; no signature is needed.
    EXPECT_EQ(TDFeWinCrypt::SeriesComPIN(), serie + ",");
    {
        // A second facade on the same token: the serial is not listed twice.
        TDFeSSL outro;
        outro.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        outro.ModuloPKCS11 = modulo;
        outro.SetSenha(kSenha);
        outro.SetNumeroSerie(serie);
        // Signs while ssl still has the same token open, so two facades must be able to share it.
        EXPECT_EQ(VerificarComOpenSSL(outro.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true),
                                      "sha256"),
                  "Verified OK");
        // Checked inside the block, while outro is still alive.
        EXPECT_EQ(TDFeWinCrypt::SeriesComPIN(), serie + ",");
    }
    ssl.FecharCertificado();
    EXPECT_EQ(TDFeWinCrypt::SeriesComPIN(), "");
    // The token was closed with the PIN: signing again hands it again.
    EXPECT_EQ(
        VerificarComOpenSSL(ssl.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true), "sha256"),
        "Verified OK");
}

TEST_F(Token, PINErradoLimpaSenhaENaoApareceNaMensagem) {
    const std::string pinErrado = "987650";
    ssl.SetSenha(pinErrado);
    ssl.SetNumeroSerie(serie);
    std::string msg = MensagemDe([&] { ssl.AbrirCertificado(); });
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is checked separately.
    EXPECT_EQ(msg.rfind("Erro ao informar o PIN do Token \"NvReinf A3\"", 0), 0u) << msg;
    EXPECT_NE(msg.find("PIN incorreto"), std::string::npos) << msg;
    EXPECT_EQ(msg.find(pinErrado), std::string::npos);
    // The rejected PIN is dropped while the serial number stays (checked below), so a retry needs
    // only SetSenha.
    EXPECT_EQ(ssl.Senha(), "");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    // Being process-wide, the list is empty here only if tests run earlier in the same process
    // released their tokens too.
    EXPECT_EQ(TDFeWinCrypt::SeriesComPIN(), "");
    EXPECT_EQ(ssl.NumeroSerie(), serie);

    // The right PIN afterwards works (the token is not locked by one mistake).
    ssl.SetSenha(kSenha);
    EXPECT_EQ(
        VerificarComOpenSSL(ssl.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true), "sha256"),
        "Verified OK");
}

TEST_F(Token, SemPINCarregaMasNaoAssina) {
    ssl.SetNumeroSerie(serie);
    EXPECT_EQ(ssl.Serie(), serie);
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkA3);
    // The certificate loads without a PIN; the missing PIN is reported only when the private key
    // is needed.
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true); }),
              "PIN do Token \"NvReinf A3\" não informado. Informe a Senha do Certificado");
    // Verification needs only the certificate.
    TDFeSSL a;
    a.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    a.ModuloPKCS11 = modulo;
    a.SetSenha(kSenha);
    a.SetNumeroSerie(serie);
    std::string assinatura = a.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true);
    EXPECT_TRUE(ssl.ValidarHash(kDados, TSSLDgst::dgstSHA256, assinatura, true));
}

TEST_F(Token, SelecaoPeloGancho) {
    size_t recebidos = 0;
    // The hook answers in the typed form, so the selection has to normalize the serial just as
    // SetNumeroSerie does.
    ssl.OnSelecionarCertificado = [&](const TListaCertificados& lista) {
        recebidos = lista.size();
        return lista.empty() ? std::string() : ComoDigitado(lista[0].Serie);
    };
    ssl.SetSenha(kSenha);
    // Sets a file as the source first, so the test can see the selection replace it.
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    EXPECT_EQ(ssl.SelecionarCertificado(), serie);
    EXPECT_EQ(recebidos, 1u);
    EXPECT_TRUE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.NumeroSerie(), serie);
    EXPECT_EQ(ssl.ArquivoPFX(), "");  // the store replaced the file as source
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkA3);
    EXPECT_EQ(
        VerificarComOpenSSL(ssl.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true), "sha256"),
        "Verified OK");
}

TEST_F(Token, SelecaoCanceladaNaoCarregaNada) {
    ssl.SetSenha(kSenha);
    ssl.SetDadosPFX(LerArquivo(Pki("ecnpj.pfx")));
    // A certificate is loaded beforehand, so the checks below show that cancelling also discards
    // the one already open.
    ssl.AbrirCertificado();
    ssl.OnSelecionarCertificado = [](const TListaCertificados&) { return std::string(); };
    EXPECT_EQ(ssl.SelecionarCertificado(), "");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.NumeroSerie(), "");

    ssl.OnSelecionarCertificado = nullptr;
    // Having no hook is an error, unlike a hook that returns an empty string, which counts as a
    // cancelled selection.
    EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
              "Nenhuma rotina de seleção de Certificado configurada");
}

TEST_F(Token, ModuloAusente) {
    ssl.ModuloPKCS11 = "/nao/existe/libtoken.so";
    ssl.SetNumeroSerie(serie);
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "Módulo PKCS#11 não encontrado: /nao/existe/libtoken.so");
    EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }),
              "Módulo PKCS#11 não encontrado: /nao/existe/libtoken.so");
    // A file that is no PKCS#11 module.
    ssl.ModuloPKCS11 = Pki("ecnpj.pem");
    EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }),
              "Erro ao carregar o módulo PKCS#11: " + Pki("ecnpj.pem"));
    ssl.ModuloPKCS11 = "";
    EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }), "Módulo PKCS#11 não informado");
}

TEST_F(Token, NenhumTokenPresente) {
    std::string pasta = PastaTemporaria("sem-token");
    // The directory stays empty: the module itself loads, but finds no initialized token.
    std::filesystem::create_directories(pasta + "/tokens");
    GravarArquivo(pasta + "/softhsm2.conf",
                  "directories.tokendir = " + pasta +
                      "/tokens\nobjectstore.backend = file\nlog.level = ERROR\n");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    std::string antes = std::getenv("SOFTHSM2_CONF");
    ::setenv("SOFTHSM2_CONF", (pasta + "/softhsm2.conf").c_str(), 1);
    ssl.SetNumeroSerie(serie);
    std::string esperado = "Nenhum Token ou Smart Card encontrado. Módulo PKCS#11: " + modulo;
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }), esperado);
    EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }), esperado);
    ::setenv("SOFTHSM2_CONF", antes.c_str(), 1);
    ssl.SetSenha(kSenha);
    // With the variable restored, the same facade loads the certificate, so the failed attempts
    // must leave no state that blocks a later one.
    EXPECT_EQ(ssl.Serie(), serie);
}

TEST_F(Token, CertificadoPublicoSemToken) {
    // The path is invalid on purpose: loading a public certificate must not touch the module.
    ssl.ModuloPKCS11 = "/nao/existe/libtoken.so";
    ASSERT_TRUE(ssl.CarregarCertificadoPublico(DerBase64OpenSSL(pem)));
    EXPECT_EQ(ssl.Serie(), serie);
    // Only the certificate is given, with no private key to tell A1 from A3.
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkDesconhecida);
}

TEST_F(Token, PFXNoMesmoBackEnd) {
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(serie);
    ssl.AbrirCertificado();
    // Setting PFX data while a token certificate is open switches the source, and the next read
    // loads from the PFX.
    ssl.SetDadosPFX(LerArquivo(Pki("ecnpj.pfx")));
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkA1);
    EXPECT_EQ(TDFeWinCrypt::SeriesComPIN(), "");  // the token was let go
}

TEST_F(Token, PeloProxyDoP11Kit) {
    ssl.ModuloPKCS11 = TDFeSSL::ModuloPKCS11Padrao();
    if (!std::filesystem::exists(ssl.ModuloPKCS11)) GTEST_SKIP() << "p11-kit-proxy.so ausente";
    // The exception text is kept rather than checked, since it serves as the reason if the test is
    // skipped below.
    std::string msg = MensagemDe([&] { ssl.LerCertificadosStore(); });
    bool achou = false;
    // Searches the whole list instead of expecting one entry, because the proxy may also offer
    // tokens from other modules configured on the machine.
    for (const auto& d : ssl.ListaCertificados()) achou = achou || d.Serie == serie;
    if (!achou)
        GTEST_SKIP() << "o p11-kit não oferece o módulo softhsm2 com este SOFTHSM2_CONF (" << msg
                     << ")";
    ssl.SetSenha(kSenha);
    ssl.SetNumeroSerie(serie);
    EXPECT_EQ(ssl.DadosCertificado().TipoChave, TTipoChave::tkA3);
    EXPECT_EQ(
        VerificarComOpenSSL(ssl.CalcHash(kDados, TSSLDgst::dgstSHA256, outBinary, true), "sha256"),
        "Verified OK");
}
