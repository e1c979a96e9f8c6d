// Certificate facade with the OpenSSL back end (and the PFX side of the store back end):
// back-end choice, sources, loading and its messages, certificate data checked against
// the openssl command line, digests and RSA signatures checked by openssl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>

#include "frame/Base64.h"
#include "frame/DFeOpenSSL.h"
#include "frame/DFeSSL.h"
#include "frame/DFeWinCrypt.h"
#include "support_pki.h"

using namespace nv;
using namespace nv::teste_pki;

namespace {

// Turns the outcome of f into one string to compare. Other standard exceptions get a prefix, so an
// exact match on a library message also proves the exception type, and a call that does not throw
// gives a text that no expected message equals.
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

// Only stores the password and the bytes. Loading happens later, at AbrirCertificado or at the
// first accessor that needs the certificate, so a bad PFX does not fail here.
void CarregarPFX(TDFeSSL& ssl, const std::string& nome, const std::string& senha = kSenha) {
    ssl.SetSenha(senha);
    ssl.SetDadosPFX(LerArquivo(Pki(nome)));
}

// The company's CNPJ as the PKI wrote it in the e-CNPJ's CN.
std::string CNPJDaPKI() {
    std::smatch m;
    // The match keeps iterators into the searched string, so the holder's name needs a variable
    // that lives until m[1] has been copied out.
    std::string titular = TitularOpenSSL(Pki("ecnpj.pem"));
    // Reading the number from the generated certificate keeps the tests right when the PKI is
    // created again with another CNPJ. "?" can equal no document number, so a failed match shows
    // up as a failed comparison.
    if (!std::regex_search(titular, m, std::regex("CN=EMPRESA DEMONSTRACAO LTDA:([0-9]{14})")))
        return "?";
    return m[1];
}

// Gives each test a new facade on the OpenSSL back end with no source set. Tests that compare back
// ends, or need a new object for each case, use TEST and build their own.
class Certificados : public ::testing::Test {
  protected:
    void SetUp() override { ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL); }
    TDFeSSL ssl;
};

}  // namespace

// --- back ends ------------------------------------------------------------------------

TEST(EscolhaBackEnd, CadaValorCriaSuaClasse) {
    // cryWinCrypt comes twice so that the switch is also made starting from cryNone, back to a
    // back end that was already used and dropped.
    struct {
        TSSLCryptLib lib;
        const char* classe;
    } casos[] = {{TSSLCryptLib::cryOpenSSL, "TDFeOpenSSL"},
                 {TSSLCryptLib::cryWinCrypt, "TDFeWinCrypt"},
                 {TSSLCryptLib::cryNone, "TDFeSSLCryptClass"},
                 {TSSLCryptLib::cryWinCrypt, "TDFeWinCrypt"}};
    TDFeSSL ssl;
    // A facade with no choice made already has a back end object, the base class, so SSLCryptClass
    // can be called before SetSSLCryptLib.
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeSSLCryptClass");
    for (auto& c : casos) {
        ssl.SetSSLCryptLib(c.lib);
        EXPECT_EQ(ssl.SSLCryptLib(), c.lib);
        EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), c.classe);
    }
}

TEST(EscolhaBackEnd, CapicomRecusadoSemPerderOBackEndAtual) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    // The refusal has to come before the current back end is given up; the checks below look at
    // the value, at the class and at a real load.
    EXPECT_EQ(MensagemDe([&] { ssl.SetSSLCryptLib(TSSLCryptLib::cryCapicom); }),
              "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeOpenSSL");
    // The name alone would not show that the back end still works, so a certificate is loaded
    // through it.
    CarregarPFX(ssl, "ecnpj.pfx");
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
}

TEST(EscolhaBackEnd, MesmoValorNadaMudaNovoValorTrocaECarregaDeNovo) {
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    CarregarPFX(ssl, "ecnpj.pfx");
    ssl.AbrirCertificado();
    // The address is kept to prove that setting the same value keeps the very same object, and
    // with it the loaded certificate, instead of building an equal one.
    auto* antes = &ssl.SSLCryptClass();
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(&ssl.SSLCryptClass(), antes);
    EXPECT_TRUE(ssl.CertificadoCarregado());

    // The loaded certificate belongs to the back end and goes away with it, while the password and
    // the PFX bytes stay in the facade, which is how Serie can load them again below.
    ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    EXPECT_FALSE(ssl.CertificadoCarregado());
    // The new back end loads the same source when asked.
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(ssl.SSLCryptClass().NomeClasse(), "TDFeWinCrypt");
}

TEST(EscolhaBackEnd, SSLHttpLibGuardado) {
    TDFeSSL ssl;
    EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpNone);
    ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
    EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpWinHttp);
}

TEST(EscolhaBackEnd, MensagensDeNaoSuportado) {
    // Read once and captured by reference in the DadosPFX case, so it has to outlive the table.
    const std::string pfx = LerArquivo(Pki("ecnpj.pfx"));
    struct Caso {
        TSSLCryptLib lib;
        const char* nome;
        std::function<void(TDFeSSL&)> chamar;
        std::string esperado;
    };
    // The messages name the internal operation that was refused and the class that refused it. The
    // base class says "não implementado" for PFX data but "não suportado" for the rest. ArquivoPFX
    // and DadosPFX give the same message because a file is first turned into PFX bytes.
    std::vector<Caso> casos = {
        {TSSLCryptLib::cryNone, "CalcHash",
         [](TDFeSSL& s) { s.CalcHash("abc", TSSLDgst::dgstSHA256); },
         "\"CalcHash\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "ValidarHash",
         [](TDFeSSL& s) { s.ValidarHash("abc", TSSLDgst::dgstSHA256, "x"); },
         "\"ValidarHash\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "SelecionarCertificado",
         [](TDFeSSL& s) { s.SelecionarCertificado(); },
         "\"SelecionarCertificado\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "LerCertificadosStore",
         [](TDFeSSL& s) { s.LerCertificadosStore(); },
         "\"LerCertificadosStore\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "CarregarCertificadoPublico",
         [](TDFeSSL& s) { s.CarregarCertificadoPublico("MIIB"); },
         "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "NumeroSerie",
         [](TDFeSSL& s) {
             // Setting the serial number never fails by itself; the back end refuses it only when
             // the certificate is opened.
             s.SetNumeroSerie("01");
             s.AbrirCertificado();
         },
         "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "DadosPFX",
         [&](TDFeSSL& s) {
             s.SetDadosPFX(pfx);
             s.AbrirCertificado();
         },
         "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryNone, "ArquivoPFX",
         [](TDFeSSL& s) {
             s.SetArquivoPFX(Pki("ecnpj.pfx"));
             // An accessor is enough to start the load, so the error appears without a call to
             // AbrirCertificado.
             s.Serie();
         },
         "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass"},
        {TSSLCryptLib::cryOpenSSL, "NumeroSerie",
         [](TDFeSSL& s) {
             s.SetNumeroSerie("01");
             s.AbrirCertificado();
         },
         "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL"},
        {TSSLCryptLib::cryOpenSSL, "SelecionarCertificado",
         [](TDFeSSL& s) { s.SelecionarCertificado(); },
         "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL"},
        {TSSLCryptLib::cryOpenSSL, "LerCertificadosStore",
         [](TDFeSSL& s) { s.LerCertificadosStore(); },
         "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL"},
    };
    for (auto& c : casos) {
        // A new facade for each case, so that no source or back end from an earlier case can
        // decide the result.
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(c.lib);
        EXPECT_EQ(MensagemDe([&] { c.chamar(ssl); }), c.esperado) << c.nome;
        EXPECT_FALSE(ssl.CertificadoCarregado()) << c.nome;
    }
}

// --- sources --------------------------------------------------------------------------

TEST(Fontes, ExcluemUmasAsOutras) {
    // The setters only store, so these sources need not exist. The rules checked are: a serial
    // number clears file and address, PFX bytes clear serial number and file, an address clears
    // the bytes, and a file clears bytes and serial number.
    TDFeSSL ssl;
    ssl.SetArquivoPFX("/a.pfx");
    ssl.SetURLPFX("http://x/a.pfx");
    EXPECT_EQ(ssl.ArquivoPFX(), "/a.pfx");  // a file and an address live together
    EXPECT_EQ(ssl.URLPFX(), "http://x/a.pfx");

    ssl.SetNumeroSerie("ab");
    EXPECT_EQ(ssl.NumeroSerie(), "AB");
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.URLPFX(), "");

    ssl.SetDadosPFX("bytes");
    EXPECT_EQ(ssl.NumeroSerie(), "");
    ssl.SetArquivoPFX("/b.pfx");
    EXPECT_EQ(ssl.DadosPFX(), "");
    ssl.SetDadosPFX("bytes");
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    ssl.SetURLPFX("http://y");
    EXPECT_EQ(ssl.DadosPFX(), "");
    ssl.SetNumeroSerie("01");
    ssl.SetArquivoPFX("/c.pfx");
    EXPECT_EQ(ssl.NumeroSerie(), "");

    // Emptying a source clears nothing else.
    ssl.SetURLPFX("http://z");
    // An empty value is no new source, so it must not push out the address set just before.
    ssl.SetArquivoPFX("");
    EXPECT_EQ(ssl.URLPFX(), "http://z");
}

TEST(Fontes, NumeroSerieSemBrancosEMaiusculo) {
    TDFeSSL ssl;
    // Blanks inside the number go as well, not only those at the ends, so a serial copied in
    // spaced pairs equals the compact form.
    ssl.SetNumeroSerie("  7e ba 8c\t9a 0f \r\n");
    EXPECT_EQ(ssl.NumeroSerie(), "7EBA8C9A0F");
}

TEST(Fontes, QualquerMudancaDescarregaMesmoValorNao) {
    const std::string pfx = LerArquivo(Pki("ecnpj.pfx"));
    // The first three cases set what the facade already holds, so the certificate stays loaded.
    // The blank serial number belongs there because it is reduced to an empty string, equal to the
    // current one. Each of the others changes a source or the password, or closes the certificate.
    struct {
        const char* nome;
        std::function<void(TDFeSSL&)> mudar;
        bool descarrega;
    } casos[] = {
        {"mesmos dados", [&](TDFeSSL& s) { s.SetDadosPFX(pfx); }, false},
        {"mesma senha", [](TDFeSSL& s) { s.SetSenha(kSenha); }, false},
        {"mesmo número de série vazio", [](TDFeSSL& s) { s.SetNumeroSerie(" "); }, false},
        {"senha", [](TDFeSSL& s) { s.SetSenha("outra"); }, true},
        {"arquivo", [](TDFeSSL& s) { s.SetArquivoPFX("/x.pfx"); }, true},
        {"endereço", [](TDFeSSL& s) { s.SetURLPFX("http://x"); }, true},
        {"número de série", [](TDFeSSL& s) { s.SetNumeroSerie("01"); }, true},
        {"dados", [](TDFeSSL& s) { s.SetDadosPFX("outros"); }, true},
        {"fechar", [](TDFeSSL& s) { s.FecharCertificado(); }, true},
    };
    for (auto& c : casos) {
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        // Every case starts from a certificate that is really loaded; otherwise
        // CertificadoCarregado would be false from the start and the unload cases would prove
        // nothing.
        CarregarPFX(ssl, "ecnpj.pfx");
        ssl.AbrirCertificado();
        c.mudar(ssl);
        EXPECT_EQ(ssl.CertificadoCarregado(), !c.descarrega) << c.nome;
    }
}

TEST_F(Certificados, SemFonteConfigurada) {
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    // Accessors load first, so they report the same.
    EXPECT_EQ(MensagemDe([&] { ssl.DocumentoTitular(); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    // The last argument asks for a signature instead of a plain digest, so the private key is
    // needed and the load runs first.
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("x", TSSLDgst::dgstSHA256, outHexa, true); }),
              "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
}

TEST_F(Certificados, ArquivoInexistente) {
    const std::string caminho = std::string(NV_PKI_DIR) + "/nao-existe.pfx";
    ssl.SetArquivoPFX(caminho);
    // The setter takes any path; existence is checked at load time, and the message then carries
    // the path as it was given.
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "Arquivo: " + caminho + " não encontrado");
    ssl.SetArquivoPFX(NV_PKI_DIR);  // a folder is no file either
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "Arquivo: " + std::string(NV_PKI_DIR) + " não encontrado");
}

TEST_F(Certificados, ArquivoViraDadosPFX) {
    ssl.SetSenha(kSenha);
    ssl.SetArquivoPFX(Pki("ecnpj.pfx"));
    EXPECT_FALSE(ssl.CertificadoCarregado());
    ssl.AbrirCertificado();
    EXPECT_TRUE(ssl.CertificadoCarregado());
    // Loading moves the file's content into DadosPFX and clears the path, so from then on the
    // bytes are the configured source and a later load no longer depends on the file.
    EXPECT_EQ(ssl.DadosPFX(), LerArquivo(Pki("ecnpj.pfx")));
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
}

// --- PFX that cannot be used -------------------------------------------------------------

TEST(PFX, FalhasComMensagemDeCadaBackEndESemASenha) {
    // An unusual text, so that finding it in a message could not be a coincidence.
    const std::string senhaDistinta = "Xq9#SenhaDoTeste";
    // The explicit length of 11 keeps the zero byte and the word after it; without it the literal
    // would end after three bytes.
    const std::string lixo = std::string("\x30\x82\x01\x00garbage", 11) + std::string(300, '\x5a');
    // The same fault is worded differently by each back end. The truncated file is also given a
    // wrong password, yet the message about invalid data has to win, so the user is not sent
    // looking for a password problem.
    struct {
        TSSLCryptLib lib;
        std::string dados;
        std::string senha;
        std::string esperado;
    } casos[] = {
        {TSSLCryptLib::cryOpenSSL, LerArquivo(Pki("ecnpj.pfx")), senhaDistinta,
         "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada"},
        {TSSLCryptLib::cryWinCrypt, LerArquivo(Pki("ecnpj.pfx")), senhaDistinta,
         "PFXDataToCertContextWinApi: Senha informada está errada"},
        {TSSLCryptLib::cryOpenSSL, LerArquivo(Pki("truncado.pfx")), senhaDistinta,
         "Erro ao ler informações do Certificado.\r\nDadosPFX informado não são válidos"},
        {TSSLCryptLib::cryWinCrypt, LerArquivo(Pki("truncado.pfx")), senhaDistinta,
         "PFXDataToCertContextWinApi: DadosPFX informado não são válidos"},
        {TSSLCryptLib::cryOpenSSL, lixo, senhaDistinta,
         "Erro ao ler informações do Certificado.\r\nDadosPFX informado não são válidos"},
        {TSSLCryptLib::cryOpenSSL, LerArquivo(Pki("sem-chave.pfx")), kSenha,
         "Erro ao ler informações do Certificado.\r\nO PFX não contém a Chave Privada do "
         "Certificado"},
        {TSSLCryptLib::cryWinCrypt, LerArquivo(Pki("sem-chave.pfx")), kSenha,
         "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada."},
    };
    for (auto& c : casos) {
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(c.lib);
        ssl.SetSenha(c.senha);
        ssl.SetDadosPFX(c.dados);
        std::string msg = MensagemDe([&] { ssl.AbrirCertificado(); });
        EXPECT_EQ(msg, c.esperado);
        // Checked in addition to the exact text, so the rule still holds if someone changes an
        // expected message and puts the password in it.
        EXPECT_EQ(msg.find(c.senha), std::string::npos) << msg;
        EXPECT_FALSE(ssl.CertificadoCarregado());
        // The facade still hands the password back to its owner.
        EXPECT_EQ(ssl.Senha(), c.senha);
    }
}

TEST_F(Certificados, SenhaAusenteDeTodaMensagem) {
    const std::string senha = "Zz#77-senha-unica";
    // The steps share the fixture's ssl and run in order, so each begins with the sources the one
    // before it left behind.
    std::vector<std::function<void()>> falhas = {
        [&] {
            ssl.SetSenha(senha);
            ssl.SetDadosPFX(LerArquivo(Pki("ecnpj.pfx")));
            ssl.AbrirCertificado();
        },
        [&] {
            ssl.SetSenha(senha);
            ssl.SetArquivoPFX("/nao/existe.pfx");
            ssl.AbrirCertificado();
        },
        [&] {
            ssl.SetSenha(senha);
            ssl.SetDadosPFX(LerArquivo(Pki("truncado.pfx")));
            ssl.CalcHash("x", TSSLDgst::dgstSHA256, outHexa, true);
        },
        [&] {
            // Both sources are emptied because emptying one clears nothing else. This step relies
            // on running before the download step: an address set earlier would survive here and
            // start a download instead of the missing source error.
            ssl.SetSenha(senha);
            ssl.SetDadosPFX("");
            ssl.SetArquivoPFX("");
            ssl.Serie();
        },
        [&] {
            // Port 1 on the loopback address normally has no listener, so the connection fails
            // quickly without leaving the machine. The proxy gets the same password, so a message
            // that quotes proxy settings would be caught too.
            ssl.ProxyHost = "127.0.0.1";
            ssl.ProxyPort = "1";
            ssl.ProxyUser = "usuario";
            ssl.SetProxyPass(senha);
            ssl.SetSenha(senha);
            ssl.SetURLPFX("http://127.0.0.1:1/a.pfx");
            ssl.AbrirCertificado();
        },
    };
    for (size_t i = 0; i < falhas.size(); ++i) {
        std::string msg = MensagemDe(falhas[i]);
        // Without this a step that no longer fails would pass, since the text for no exception
        // does not contain the password either.
        EXPECT_NE(msg, "(nenhuma exceção)") << i;
        EXPECT_EQ(msg.find(senha), std::string::npos) << i << ": " << msg;
    }
    EXPECT_EQ(ssl.ProxyPass(), senha);
}

TEST_F(Certificados, SenhaEProxyPassVoltamIguais) {
    // Covers an empty value, one character, a long one and bytes outside ASCII, all of which must
    // come back byte for byte.
    for (std::string s :
         {std::string(""), std::string("1"), std::string(200, 'k'), std::string("çãé\x01\xff")}) {
        ssl.SetSenha(s);
        // The added "p" keeps the two secrets different, so mixing up their storage would show.
        ssl.SetProxyPass(s + "p");
        EXPECT_EQ(ssl.Senha(), s);
        EXPECT_EQ(ssl.ProxyPass(), s + "p");
    }
}

TEST_F(Certificados, PFXComAlgoritmosAntigos) {
    // Files exported by older systems use RC2/3DES.
    std::string pasta = PastaTemporaria("pfx-legado");
    std::string saida = pasta + "/legado.pfx";
    // The -legacy option makes openssl write the file with the old algorithms. The export password
    // has to equal kSenha, because CarregarPFX sets that one below.
    auto r = Executar("openssl pkcs12 -export -legacy -in " + Aspas(Pki("ecnpj.pem")) + " -inkey " +
                      Aspas(Pki("ecnpj-chave.pem")) + " -passout pass:1234 -out " + Aspas(saida) +
                      " 2>&1");
    ASSERT_EQ(r.rc, 0) << r.texto;
    CarregarPFX(ssl, "ecnpj.pfx");
    // Replaces the bytes before anything has been loaded, so the certificate read below can only
    // come from the old-style file.
    ssl.SetDadosPFX(LerArquivo(saida));
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
}

// --- certificate data ------------------------------------------------------------------

TEST(DadosCertificado, ConferemComOpenSSL) {
    for (std::string nome :
         {"ecnpj", "ecpf", "vencido", "sem-documento", "cn-invalido", "cn-sem-documento"}) {
        const std::string pem = Pki(nome + ".pem");
        // The expected values come from the openssl command line once per certificate and are then
        // compared with both back ends, so the two must also agree with each other.
        const std::string serie = SerieOpenSSL(pem), sha1 = SHA1OpenSSL(pem),
                          titular = TitularOpenSSL(pem), emissor = EmissorOpenSSL(pem),
                          vencimento = VencimentoLocalOpenSSL(pem), der = DerBase64OpenSSL(pem);
        for (auto lib : {TSSLCryptLib::cryOpenSSL, TSSLCryptLib::cryWinCrypt}) {
            SCOPED_TRACE(nome);
            TDFeSSL ssl;
            ssl.SetSSLCryptLib(lib);
            CarregarPFX(ssl, nome + ".pfx");
            const TDadosCertificado& d = ssl.DadosCertificado();
            EXPECT_EQ(d.Serie, serie);
            EXPECT_EQ(d.HashSHA1, sha1);
            EXPECT_EQ(d.Titular, titular);
            EXPECT_EQ(d.Emissor, emissor);
            EXPECT_EQ(d.Vencimento.FormatarDataHora(), vencimento);
            EXPECT_EQ(d.CertificadoBase64, der);
            EXPECT_EQ(d.NomeEmissor, "AC Teste NvReinf");
            // A key that comes from a PFX file is reported as A1, also by the back end that works
            // with tokens.
            EXPECT_EQ(d.TipoChave, TTipoChave::tkA1);
        }
    }
}

TEST(DadosCertificado, VencimentoEmHoraLocal) {
    // setenv may invalidate the pointer that getenv returned, so the value is copied at once.
    // Afterwards the pointer serves only to tell whether TZ was set at all.
    const char* antes = std::getenv("TZ");
    std::string tzAntes = antes ? antes : "";
    // The zones lie on both sides of UTC, so even the date may differ: 20:00 UTC is 17:00 in São
    // Paulo at UTC-3 and 05:00 of the next day in Tokyo.
    for (const char* tz : {"America/Sao_Paulo", "Asia/Tokyo", "UTC"}) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        // A new facade for each zone, so that a date converted under the previous zone cannot be
        // reused.
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        CarregarPFX(ssl, "vencido.pfx");
        // date(1) reads the same TZ from the environment.
        EXPECT_EQ(ssl.Vencimento().FormatarDataHora(), VencimentoLocalOpenSSL(Pki("vencido.pem")))
            << tz;
    }
    // Later tests in this process must see the original zone. A TZ that was not set has to be
    // removed again, since an empty one means UTC and not the system's zone.
    if (antes)
        ::setenv("TZ", tzAntes.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Loading does not check the expiry date: an expired certificate must still load and show its
// data, so that a caller can tell the user what has expired.
TEST_F(Certificados, VencidoContinuaLegivel) {
    CarregarPFX(ssl, "vencido.pfx");
    TDataHora v = ssl.Vencimento();
    // The local zone can move the date across the new year: midnight UTC on 1 January 2021 is
    // 21:00 on 31 December 2020 at UTC-3.
    EXPECT_TRUE(v.ano == 2021 || (v.ano == 2020 && v.mes == 12)) << v.FormatarDataHora();
    EXPECT_EQ(ssl.NomeTitular(), "EMPRESA VENCIDA LTDA");
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
}

TEST(DadosCertificado, NomesEDocumentoDoTitular) {
    // Name and document are decided separately: with cn-invalido the name still comes from the CN
    // while the document comes from the SAN. When no document is found the result is an empty
    // string, not an error.
    struct {
        const char* arquivo;
        std::string nome;
        std::string documento;
    } casos[] = {
        // CN "NAME:CNPJ" with valid check digits
        {"ecnpj.pfx", "EMPRESA DEMONSTRACAO LTDA", CNPJDaPKI()},
        // CN "NAME:CPF" of an e-CPF
        {"ecpf.pfx", "FULANO DE TAL", "12345678909"},
        // CN digits that are no valid CNPJ: the SAN's 2.16.76.1.3.3 decides
        {"cn-invalido.pfx", "EMPRESA DIGITOS INVALIDOS", "11444777000161"},
        // CN without ":": the SAN's 2.16.76.1.3.1, CPF after the birth date
        {"cn-sem-documento.pfx", "CICRANO SEM DOCUMENTO NO NOME", "12345678909"},
        // nothing anywhere
        {"sem-documento.pfx", "Certificado Sem Documento", ""},
    };
    for (auto& c : casos) {
        TDFeSSL ssl;
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        CarregarPFX(ssl, c.arquivo);
        EXPECT_EQ(ssl.NomeTitular(), c.nome) << c.arquivo;
        EXPECT_EQ(ssl.DocumentoTitular(), c.documento) << c.arquivo;
    }
}

TEST_F(Certificados, AcessoresCarregamListaNao) {
    CarregarPFX(ssl, "ecnpj.pfx");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    // Asking for the list must not load the configured certificate as a side effect; the checks
    // before and after it hold the state still until Emissor is called.
    EXPECT_TRUE(ssl.ListaCertificados().empty());
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.Emissor(), EmissorOpenSSL(Pki("ecnpj.pem")));
    EXPECT_TRUE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.Titular(), TitularOpenSSL(Pki("ecnpj.pem")));
}

TEST_F(Certificados, CertificadoEChaveParaOTransporte) {
    CarregarPFX(ssl, "ecnpj.pfx");
    ssl.AbrirCertificado();
    // The back end keeps ownership of both objects: the test does not free them, and they must not
    // be used after FecharCertificado.
    X509* cert = ssl.SSLCryptClass().CertificadoX509();
    EVP_PKEY* chave = ssl.SSLCryptClass().ChavePrivada();
    ASSERT_NE(cert, nullptr);
    ASSERT_NE(chave, nullptr);
    // Returns 1 only when the certificate's public key matches the private key, so this catches a
    // certificate taken from the chain in place of the holder's.
    EXPECT_EQ(X509_check_private_key(cert, chave), 1);
    // The chain is read through the OpenSSL class and not the common back end interface, hence the
    // cast; null would mean that another class is active.
    auto* openssl = dynamic_cast<TDFeOpenSSL*>(&ssl.SSLCryptClass());
    ASSERT_NE(openssl, nullptr);
    // The PFX brings the chain along.
    EXPECT_EQ(sk_X509_num(openssl->CadeiaX509()), 2);
    ssl.FecharCertificado();
    EXPECT_EQ(ssl.SSLCryptClass().CertificadoX509(), nullptr);
    EXPECT_EQ(ssl.SSLCryptClass().ChavePrivada(), nullptr);
}

// --- public certificate ----------------------------------------------------------------

TEST_F(Certificados, CertificadoPublico) {
    // Bad input is reported with false and not with an exception, for three different reasons:
    // nothing given, text that is not base64, and valid base64 that does not hold a certificate.
    const std::string base64 = DerBase64OpenSSL(Pki("ecnpj.pem"));
    EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_FALSE(ssl.CarregarCertificadoPublico("isto não é base64!"));
    EXPECT_FALSE(ssl.CarregarCertificadoPublico(CodificarBase64("nem DER")));

    CarregarPFX(ssl, "ecpf.pfx");
    ssl.AbrirCertificado();
    ASSERT_TRUE(ssl.CarregarCertificadoPublico(base64));  // replaces the loaded one
    EXPECT_TRUE(ssl.CertificadoCarregado());
    // The e-CPF PFX was configured and loaded before, so this also shows that accessors use the
    // public certificate and do not go back to that source.
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
    EXPECT_EQ(ssl.DadosCertificado().CertificadoBase64, base64);

    // Only verification is possible without the key.
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("x", TSSLDgst::dgstSHA256, outBinary, true); }),
              "Chave Privada do Certificado não disponível");
    // PEM text is taken too.
    EXPECT_TRUE(ssl.CarregarCertificadoPublico(LerArquivo(Pki("ecpf.pem"))));
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecpf.pem")));
}

// --- digests and signatures --------------------------------------------------------------

namespace {

// Kept as an array because the text has a zero byte inside. sizeof minus 1 takes all 27 bytes
// without the terminator, while a string built from a plain pointer would stop after 14. With the
// 5,000 letters added below, the data is 5,027 bytes long.
constexpr char kBytesEvento[] = "Evento R-1000 \x00\x01\xff com bytes";
const std::string kDados =
    std::string(kBytesEvento, sizeof kBytesEvento - 1) + std::string(5000, 'x');

std::string Minusculas(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold, so the character goes
    // through unsigned char first.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST_F(Certificados, DigestsConferemComOpenSSL) {
    const std::string pasta = PastaTemporaria("digests");
    const std::string arquivo = pasta + "/dados.bin";
    GravarArquivo(arquivo, kDados);
    struct {
        TSSLDgst dgst;
        const char* nome;
    } casos[] = {{TSSLDgst::dgstMD5, "md5"},
                 {TSSLDgst::dgstSHA1, "sha1"},
                 {TSSLDgst::dgstSHA256, "sha256"},
                 {TSSLDgst::dgstSHA512, "sha512"}};
    for (auto& c : casos) {
        // The -r option prints the digest first and the file name after it, and cut keeps the
        // digest. The comparisons below need Executar to return the text without the final line
        // break.
        auto hex = Executar(std::string("openssl dgst -") + c.nome + " -r " + Aspas(arquivo) +
                            " | cut -d' ' -f1");
        auto b64 = Executar(std::string("openssl dgst -") + c.nome + " -binary " + Aspas(arquivo) +
                            " | openssl base64 -A");
        ASSERT_EQ(hex.rc, 0);
        std::string h = ssl.CalcHash(kDados, c.dgst, outHexa);
        // Compared twice: here for the value whatever the case of the letters, and below for the
        // upper-case form that CalcHash returns.
        EXPECT_EQ(Minusculas(h), hex.texto) << c.nome;
        EXPECT_EQ(h, [&] {
            std::string u = hex.texto;
            for (auto& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return u;
        }()) << "hex em maiúsculas";
        EXPECT_EQ(ssl.CalcHash(kDados, c.dgst, outBase64), b64.texto) << c.nome;
        std::string bruto = ssl.CalcHash(kDados, c.dgst, outBinary);
        EXPECT_EQ(CodificarBase64(bruto), b64.texto) << c.nome;
        EXPECT_TRUE(ssl.ValidarHash(kDados, c.dgst, bruto));
        // Flipping the lowest bit of a single byte must be enough for a mismatch.
        bruto[0] = static_cast<char>(bruto[0] ^ 1);
        EXPECT_FALSE(ssl.ValidarHash(kDados, c.dgst, bruto));
        // substr(1) drops the altered byte itself, so what is left is a correct tail of the digest
        // and only its length is wrong.
        EXPECT_FALSE(ssl.ValidarHash(kDados, c.dgst, bruto.substr(1)));
    }
    // A plain digest needs no certificate.
    EXPECT_FALSE(ssl.CertificadoCarregado());
}

TEST_F(Certificados, DadosVaziosEDigestIndisponivel) {
    // Empty data and an empty hash are errors of the caller and raise exceptions, unlike a hash
    // that does not match, which returns false.
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("", TSSLDgst::dgstSHA256); }), "Stream vazio");
    EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("", TSSLDgst::dgstSHA256, "x"); }), "Stream vazio");
    EXPECT_EQ(MensagemDe([&] { ssl.ValidarHash("abc", TSSLDgst::dgstSHA256, ""); }), "Hash vazio");
    // dgstSHA is a valid value of the enumeration, but this back end finds no digest for it; the
    // message names the one that is missing.
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", TSSLDgst::dgstSHA); }),
              "Erro ao carregar Digest: SHA");
}

TEST_F(Certificados, AssinaturaIgualADoOpenSSL) {
    CarregarPFX(ssl, "ecnpj.pfx");
    const std::string pasta = PastaTemporaria("assinatura");
    const std::string dados = pasta + "/dados.bin", sig = pasta + "/sig.bin",
                      pub = pasta + "/pub.pem";
    GravarArquivo(dados, kDados);
    // openssl dgst -verify takes a public key and not a certificate, so the key is extracted
    // first.
    ASSERT_EQ(
        Executar("openssl x509 -in " + Aspas(Pki("ecnpj.pem")) + " -pubkey -noout > " + Aspas(pub))
            .rc,
        0);
    struct {
        TSSLDgst dgst;
        const char* nome;
    } casos[] = {{TSSLDgst::dgstSHA1, "sha1"},
                 {TSSLDgst::dgstSHA256, "sha256"},
                 {TSSLDgst::dgstSHA512, "sha512"}};
    for (auto& c : casos) {
        std::string assinatura = ssl.CalcHash(kDados, c.dgst, outBinary, true);
        // An RSA signature is as long as the key's modulus: 256 bytes for a key of 2048 bits.
        EXPECT_EQ(assinatura.size(), 256u);
        GravarArquivo(sig, assinatura);
        auto v = Executar(std::string("openssl dgst -") + c.nome + " -verify " + Aspas(pub) +
                          " -signature " + Aspas(sig) + " " + Aspas(dados));
        // First proof: openssl accepts the signature with the certificate's public key. The
        // comparison below is stricter and asks for the same bytes.
        EXPECT_EQ(v.texto, "Verified OK") << c.nome;
        // PKCS#1 v1.5 is deterministic: openssl with the same key gives the same bytes.
        auto o =
            Executar(std::string("openssl dgst -") + c.nome + " -sign " +
                     Aspas(Pki("ecnpj-chave.pem")) + " " + Aspas(dados) + " | openssl base64 -A");
        // The -A option writes the base64 on a single line, so equality also shows that CalcHash
        // adds no line breaks.
        EXPECT_EQ(ssl.CalcHash(kDados, c.dgst, outBase64, true), o.texto) << c.nome;
    }
}

TEST_F(Certificados, ValidarHashDeAssinaturaFeitaPeloOpenSSL) {
    const std::string pasta = PastaTemporaria("validar-assinatura");
    const std::string dados = pasta + "/dados.bin";
    GravarArquivo(dados, kDados);
    // The signature travels as base64 because Executar returns text, and raw signature bytes could
    // be damaged on the way.
    auto o = Executar("openssl dgst -sha256 -sign " + Aspas(Pki("ecnpj-chave.pem")) + " " +
                      Aspas(dados) + " | openssl base64 -A");
    ASSERT_EQ(o.rc, 0);
    std::string assinatura = *DecodificarBase64(o.texto);

    // Verification uses only the public key, so a loaded PFX and a public certificate alone must
    // give the same answers.
    for (bool publico : {false, true}) {
        TDFeSSL s;
        s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        if (publico)
            ASSERT_TRUE(s.CarregarCertificadoPublico(DerBase64OpenSSL(Pki("ecnpj.pem"))));
        else
            CarregarPFX(s, "ecnpj.pfx");
        EXPECT_TRUE(s.ValidarHash(kDados, TSSLDgst::dgstSHA256, assinatura, true));
        EXPECT_FALSE(s.ValidarHash(kDados + "!", TSSLDgst::dgstSHA256, assinatura, true));
        // The data and the signature are right but the digest differs. A PKCS#1 v1.5 signature
        // also covers the digest's identifier, so it holds for SHA-256 only.
        EXPECT_FALSE(s.ValidarHash(kDados, TSSLDgst::dgstSHA1, assinatura, true));
        std::string alterada = assinatura;
        alterada[100] = static_cast<char>(alterada[100] ^ 0x40);
        EXPECT_FALSE(s.ValidarHash(kDados, TSSLDgst::dgstSHA256, alterada, true));
        // A signature of the wrong length is simply not valid: the answer is false and not an
        // exception.
        EXPECT_FALSE(s.ValidarHash(kDados, TSSLDgst::dgstSHA256, "curta", true));
    }
    // Another holder's certificate does not verify it.
    TDFeSSL outro;
    outro.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    CarregarPFX(outro, "ecpf.pfx");
    // Here the signature and the data are intact and the certificate loads normally; only the key
    // differs, so false can come from nothing but the RSA check.
    EXPECT_FALSE(outro.ValidarHash(kDados, TSSLDgst::dgstSHA256, assinatura, true));
}
