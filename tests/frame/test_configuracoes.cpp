// The configuration groups: defaults, value rules, the library presets, what reaches
// the facade, and the folders built by GetPath.
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/Configuracoes.h"
#include "frame/NvDFe.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

class PastaTemp {
  public:
    PastaTemp() {
        std::string modelo = (fs::temp_directory_path() / "nvconfXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string Str() const { return caminho_.string(); }
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

// A component with a model name, as the Reinf component has.
class TComponenteTeste : public TNvDFe {
  public:
    std::string GetNomeModeloDFe() const override { return "MODELO"; }
};

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

// The CNPJ that the test PKI put after the ':' of the e-CNPJ holder's CN, read with
// OpenSSL straight from the certificate file.
std::string CnpjDoCertificadoDeTeste() {
    FILE* f = std::fopen(Pki("ecnpj.pem").c_str(), "r");
    if (!f) return {};
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!x) return {};
    char cn[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
    X509_free(x);
    std::string s = cn;
    auto p = s.find(':');
    return p == std::string::npos ? std::string() : s.substr(p + 1, 14);
}

std::string AnoMesAtual() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------

TEST(Configuracoes, OwnerObrigatorio) {
    try {
        TConfiguracoes c(nullptr);
        FAIL() << "sem owner deveria falhar";
    } catch (const ENvDFeException& e) {
        EXPECT_STREQ(e.what(), "Owner de TConfiguracoes deve ser do tipo TNvDFe");
    }
}

TEST(Configuracoes, GruposEValoresIniciais) {
    TNvDFe comp;
    TConfiguracoes& c = comp.Configuracoes();
    EXPECT_EQ(&c.Owner(), &comp);
    EXPECT_EQ(c.Geral().Nome, "GeralConf");
    EXPECT_EQ(c.WebServices().Nome, "WebServicesConf");
    EXPECT_EQ(c.Certificados().Nome, "CertificadosConf");
    EXPECT_EQ(c.Arquivos().Nome, "ArquivosConf");
    EXPECT_EQ(c.RespTec().Nome, "RespTecConf");

    EXPECT_EQ(c.Geral().SSLLib(), TSSLLib::libNone);
    EXPECT_EQ(c.Geral().FormaEmissao, TnvTipoEmissao::teNormal);
    EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 1);
    EXPECT_TRUE(c.Geral().Salvar);
    EXPECT_TRUE(c.Geral().ExibirErroSchema);
    EXPECT_TRUE(c.Geral().RetirarAcentos);
    EXPECT_TRUE(c.Geral().RetirarEspacos);
    EXPECT_FALSE(c.Geral().IdentarXML);
    EXPECT_TRUE(c.Geral().ValidarDigest);
    EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

    TWebServicesConf& ws = c.WebServices();
    EXPECT_EQ(ws.UF(), "SP");
    EXPECT_EQ(ws.UFCodigo(), 35);
    EXPECT_EQ(ws.Ambiente, TnvTipoAmbiente::taHomologacao);
    EXPECT_EQ(ws.AmbienteCodigo(), 2);
    ws.Ambiente = TnvTipoAmbiente::taProducao;
    EXPECT_EQ(ws.AmbienteCodigo(), 1);
    EXPECT_EQ(ws.Tentativas(), 5);
    EXPECT_EQ(ws.IntervaloTentativas(), 1000u);
    EXPECT_EQ(ws.TimeOut(), 5000);
    EXPECT_EQ(ws.SSLType(), TSSLType::LT_TLSv1_2);
    EXPECT_EQ(ws.QuebradeLinha, "|");
    EXPECT_EQ(ws.ResourceName, "NvServicos");
    EXPECT_EQ(ws.TimeZoneConf.ModoDeteccao, TTimeZoneModoDeteccao::tzSistema);
    EXPECT_FALSE(ws.Salvar);
    EXPECT_FALSE(ws.Visualizar);

    EXPECT_TRUE(c.Certificados().VerificarValidade);
    EXPECT_TRUE(c.Arquivos().Salvar);
    EXPECT_EQ(c.Arquivos().OrdenacaoPath().Count(), 0);
}

TEST(Configuracoes, UFSoAsVinteESeteSiglas) {
    TNvDFe comp;
    TWebServicesConf& ws = comp.Configuracoes().WebServices();
    struct Caso {
        const char* uf;
        const char* esperada;
        int codigo;
    } casos[] = {
        {"RJ", "RJ", 33}, {"XX", "RJ", 33},  {"AC", "AC", 12}, {"", "AC", 12},
        {"sp", "AC", 12}, {"S P", "AC", 12}, {"DF", "DF", 53}, {"TO", "TO", 17},
        {"RS", "RS", 43}, {"SPX", "RS", 43}, {"MS", "MS", 50}, {"SE", "SE", 28},
    };
    for (const auto& c : casos) {
        ws.SetUF(c.uf);
        EXPECT_EQ(ws.UF(), c.esperada) << c.uf;
        EXPECT_EQ(ws.UFCodigo(), c.codigo) << c.uf;
    }
    // Every state code is the two-digit IBGE code of its region (1 to 5).
    int validas = 0;
    for (const char* uf :
         {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
          "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"}) {
        const int c = CodigoUF(uf);
        EXPECT_GE(c, 11) << uf;
        EXPECT_LE(c, 53) << uf;
        validas += c != 0;
    }
    EXPECT_EQ(validas, 27);
}

TEST(Configuracoes, PisosDeTentativasEIntervalo) {
    TNvDFe comp;
    TWebServicesConf& ws = comp.Configuracoes().WebServices();
    for (auto [dado, esperado] : {std::pair{0, 5}, {-3, 5}, {1, 1}, {12, 12}}) {
        ws.SetTentativas(dado);
        EXPECT_EQ(ws.Tentativas(), esperado) << dado;
    }
    for (auto [dado, esperado] :
         {std::pair{500u, 1000u}, {0u, 1000u}, {999u, 1000u}, {1000u, 1000u}, {2500u, 2500u}}) {
        ws.SetIntervaloTentativas(dado);
        EXPECT_EQ(ws.IntervaloTentativas(), esperado) << dado;
    }
}

TEST(Configuracoes, FormatoAlertaSemMarcaVoltaAoPadrao) {
    TNvDFe comp;
    TGeralConf& g = comp.Configuracoes().Geral();
    const std::string padrao(CFormatoAlertaPadrao);
    struct Caso {
        std::string dado, lido;
    } casos[] = {
        {"abc", padrao},
        {"", padrao},
        {"%tag%", padrao},  // the placeholders are case-sensitive
        {"%MSG%", "%MSG%"},
        {"x %ID% y", "x %ID% y"},
        {"[%TAG%]", "[%TAG%]"},
        {"%DESCRICAO%", "%DESCRICAO%"},
        {"nivel %TAGNIVEL%", "nivel %TAGNIVEL%"},
    };
    for (const auto& c : casos) {
        g.SetFormatoAlerta(c.dado);
        EXPECT_EQ(g.FormatoAlerta(), c.lido) << c.dado;
    }
}

// ---------------------------------------------------------------------------------
// Libraries

TEST(Configuracoes, SSLLibRecalculadoAoMudarUmaBiblioteca) {
    TNvDFe comp;
    TGeralConf& g = comp.Configuracoes().Geral();
    g.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
    g.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
    g.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libWinCrypt);
    g.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
    EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryWinCrypt);
    EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    // Back to the three of a preset: the preset again.
    g.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
    g.SetSSLCryptLib(TSSLCryptLib::cryNone);
    g.SetSSLHttpLib(TSSLHttpLib::httpNone);
    g.SetSSLXmlSignLib(TSSLXmlSignLib::xsNone);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libNone);
}

TEST(Configuracoes, SSLLibDefineAsTresEEnviaAoSSL) {
    TNvDFe comp;
    TGeralConf& g = comp.Configuracoes().Geral();
    TDFeSSL& ssl = comp.SSL();
    struct Caso {
        TSSLLib lib;
        TSSLCryptLib crypt;
        TSSLHttpLib http;
        TSSLXmlSignLib xs;
    } casos[] = {
        {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL,
         TSSLXmlSignLib::xsLibXml2},
        {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp,
         TSSLXmlSignLib::xsLibXml2},
        {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
    };
    for (const auto& c : casos) {
        g.SetSSLLib(c.lib);
        EXPECT_EQ(g.SSLLib(), c.lib);
        EXPECT_EQ(g.SSLCryptLib(), c.crypt);
        EXPECT_EQ(g.SSLHttpLib(), c.http);
        EXPECT_EQ(g.SSLXmlSignLib(), c.xs);
        EXPECT_EQ(ssl.SSLCryptLib(), c.crypt);
        EXPECT_EQ(ssl.SSLHttpLib(), c.http);
        EXPECT_EQ(ssl.SSLXmlSignLib(), c.xs);
    }

    // libCustom leaves the three as they are.
    g.SetSSLLib(TSSLLib::libOpenSSL);
    g.SetSSLLib(TSSLLib::libCustom);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libCustom);
    EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(ssl.SSLHttpLib(), TSSLHttpLib::httpOpenSSL);
}

TEST(Configuracoes, PresetRecusadoPeloSSLNaoMudaNada) {
    TNvDFe comp;
    TGeralConf& g = comp.Configuracoes().Geral();
    g.SetSSLLib(TSSLLib::libOpenSSL);
    for (TSSLLib lib : {TSSLLib::libCapicom, TSSLLib::libCapicomSoap}) {
        EXPECT_THROW(g.SetSSLLib(lib), ENvDFeException);
        EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
        EXPECT_EQ(g.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
        EXPECT_EQ(comp.SSL().SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    }
    // A single library the facade refuses is not stored either.
    EXPECT_THROW(g.SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom), ENvDFeException);
    EXPECT_EQ(g.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(g.SSLLib(), TSSLLib::libOpenSSL);
}

// ---------------------------------------------------------------------------------
// Forwarding to the facade

TEST(Configuracoes, TransporteEnviadoAoSSL) {
    TNvDFe comp;
    TWebServicesConf& ws = comp.Configuracoes().WebServices();
    TDFeSSL& ssl = comp.SSL();
    ws.SetProxyHost("proxy.local");
    ws.SetProxyPort("3128");
    ws.SetProxyUser("usuario");
    ws.SetProxyPass("segredo");
    ws.SetTimeOut(12000);
    ws.SetTimeOutPorThread(true);
    ws.SetSSLType(TSSLType::LT_TLSv1_3);
    EXPECT_EQ(ssl.ProxyHost, "proxy.local");
    EXPECT_EQ(ssl.ProxyPort, "3128");
    EXPECT_EQ(ssl.ProxyUser, "usuario");
    EXPECT_EQ(ssl.ProxyPass(), "segredo");
    EXPECT_EQ(ssl.TimeOut, 12000);
    EXPECT_TRUE(ssl.TimeOutPorThread);
    EXPECT_EQ(ssl.SSLType, TSSLType::LT_TLSv1_3);
    EXPECT_EQ(ws.ProxyPass(), "segredo");

    // Only a change is forwarded: a value set on the facade directly stays until the
    // configuration's own value changes.
    ssl.TimeOut = 1;
    ws.SetTimeOut(12000);
    EXPECT_EQ(ssl.TimeOut, 1);
    ws.SetTimeOut(3000);
    EXPECT_EQ(ssl.TimeOut, 3000);
}

TEST(Configuracoes, NumeroSerieNormalizado) {
    TNvDFe comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    cert.SetNumeroSerie("  0a 1b 2c\t");
    EXPECT_EQ(cert.NumeroSerie(), "0A1B2C");
    EXPECT_EQ(comp.SSL().NumeroSerie(), "0A1B2C");
}

TEST(Configuracoes, FontesDoCertificadoEnviadasComCopiaPropria) {
    TNvDFe comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    TDFeSSL& ssl = comp.SSL();

    cert.SetArquivoPFX("/caminho/empresa.pfx");
    EXPECT_EQ(ssl.ArquivoPFX(), "/caminho/empresa.pfx");

    // The facade's exclusion rules apply there; the configuration keeps both.
    cert.SetNumeroSerie("ABCD");
    EXPECT_EQ(ssl.NumeroSerie(), "ABCD");
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(cert.ArquivoPFX(), "/caminho/empresa.pfx");
    EXPECT_EQ(cert.NumeroSerie(), "ABCD");

    cert.SetDadosPFX("bytes");
    EXPECT_EQ(ssl.DadosPFX(), "bytes");
    EXPECT_EQ(ssl.NumeroSerie(), "");
    EXPECT_EQ(cert.NumeroSerie(), "ABCD");

    cert.SetURLPFX("https://exemplo/cert.pfx");
    EXPECT_EQ(ssl.URLPFX(), "https://exemplo/cert.pfx");
    EXPECT_EQ(ssl.DadosPFX(), "");
    EXPECT_EQ(cert.DadosPFX(), "bytes");

    cert.SetSenha("1234");
    EXPECT_EQ(ssl.Senha(), "1234");
    EXPECT_EQ(cert.Senha(), "1234");
}

TEST(Configuracoes, ArquivoPFXFicaNaConfiguracaoDepoisDeCarregado) {
    TNvDFe comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    comp.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cert.SetArquivoPFX(Pki("ecnpj.pfx"));
    cert.SetSenha("1234");
    const std::string cnpj = CnpjDoCertificadoDeTeste();
    ASSERT_EQ(cnpj.size(), 14u);
    EXPECT_EQ(comp.SSL().DocumentoTitular(), cnpj);
    // The facade turned the file into bytes; the configuration still names the file.
    EXPECT_EQ(comp.SSL().ArquivoPFX(), "");
    EXPECT_FALSE(comp.SSL().DadosPFX().empty());
    EXPECT_EQ(cert.ArquivoPFX(), Pki("ecnpj.pfx"));
    EXPECT_TRUE(cert.DadosPFX().empty());

    // The same file again is no change and keeps the certificate loaded.
    cert.SetArquivoPFX(Pki("ecnpj.pfx"));
    EXPECT_TRUE(comp.SSL().CertificadoCarregado());
    // A new password is a change: the facade unloads.
    cert.SetSenha("outra");
    EXPECT_FALSE(comp.SSL().CertificadoCarregado());
}

TEST(Configuracoes, NumeroSerieMudadoDescarregaOCertificado) {
    TNvDFe comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    comp.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cert.SetArquivoPFX(Pki("ecnpj.pfx"));
    cert.SetSenha("1234");
    comp.SSL().AbrirCertificado();
    ASSERT_TRUE(comp.SSL().CertificadoCarregado());
    cert.SetNumeroSerie("01 02");
    EXPECT_EQ(comp.SSL().NumeroSerie(), "0102");
    EXPECT_FALSE(comp.SSL().CertificadoCarregado());
}

// The facade dropped the PFX file when a serial number was set; clearing the serial
// must not leave it without the file that the configuration still names.
TEST(Configuracoes, LimparFonteVencedoraDevolveAsOutrasAoSSL) {
    TNvDFe comp;
    TCertificadosConf& cert = comp.Configuracoes().Certificados();
    TDFeSSL& ssl = comp.SSL();
    cert.SetArquivoPFX("/pasta/empresa.pfx");
    cert.SetNumeroSerie("ABCD");
    ASSERT_EQ(ssl.ArquivoPFX(), "");
    cert.SetNumeroSerie("");
    EXPECT_EQ(ssl.NumeroSerie(), "");
    EXPECT_EQ(ssl.ArquivoPFX(), "/pasta/empresa.pfx");

    // Clearing a source while the facade still has another one changes nothing else.
    cert.SetURLPFX("https://exemplo/cert.pfx");
    cert.SetURLPFX("");
    EXPECT_EQ(ssl.URLPFX(), "");
    EXPECT_EQ(ssl.ArquivoPFX(), "/pasta/empresa.pfx");

    // Clearing everything leaves nothing.
    cert.SetArquivoPFX("");
    cert.SetNumeroSerie("");
    EXPECT_EQ(ssl.ArquivoPFX(), "");
    EXPECT_EQ(ssl.NumeroSerie(), "");
}

// ---------------------------------------------------------------------------------
// Folders

TEST(ConfiguracoesArquivos, PadroesNaPastaDoPrograma) {
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    const std::string programa = PathPrograma();
    ASSERT_EQ(programa.back(), '/');
    // The folder of the running test program.
    EXPECT_TRUE(fs::exists(programa + "frame_test_configuracoes"));
    EXPECT_EQ(a.PathSalvar(), programa + "Docs/");
    EXPECT_EQ(a.PathSchemas(), programa + "Schemas/");
    EXPECT_EQ(a.IniServicos(), programa + "NvServicos.ini");
}

TEST(ConfiguracoesArquivos, PastasAparadasComSeparador) {
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    struct Caso {
        std::string dado, lido;
    } casos[] = {
        {"  /dados/docs  ", "/dados/docs/"},
        {"/dados/docs/", "/dados/docs/"},
        {"rel", "rel/"},
        {"\t/x\n", "/x/"},
        {"   ", PathPrograma() + "Docs/"},
        {"", PathPrograma() + "Docs/"},
    };
    for (const auto& c : casos) {
        a.SetPathSalvar(c.dado);
        EXPECT_EQ(a.PathSalvar(), c.lido) << '"' << c.dado << '"';
    }
    a.SetPathSchemas(" /xsd ");
    EXPECT_EQ(a.PathSchemas(), "/xsd/");
    a.SetPathSchemas("");
    EXPECT_EQ(a.PathSchemas(), PathPrograma() + "Schemas/");
    a.SetIniServicos("/etc/nv/tabela.ini");
    EXPECT_EQ(a.IniServicos(), "/etc/nv/tabela.ini");
}

TEST(ConfiguracoesArquivos, DiaEMesAcoplados) {
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.SetSepararPorDia(true);
    EXPECT_TRUE(a.SepararPorDia());
    EXPECT_TRUE(a.SepararPorMes());
    a.SetSepararPorMes(false);
    EXPECT_FALSE(a.SepararPorDia());
    EXPECT_FALSE(a.SepararPorMes());
    // Month alone does not bring the day.
    a.SetSepararPorMes(true);
    EXPECT_FALSE(a.SepararPorDia());
    // Day off keeps the month.
    a.SetSepararPorDia(true);
    a.SetSepararPorDia(false);
    EXPECT_TRUE(a.SepararPorMes());
}

TEST(ConfiguracoesArquivos, ExemploMensalComLiteral) {
    PastaTemp tmp;
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.SetSepararPorMes(true);
    a.AdicionarLiteral = true;
    const std::string pasta =
        a.GetPath(tmp.Str(), "Reinf", "", "", TDataHora::Data(2024, 5, 17), "");
    EXPECT_EQ(pasta, tmp.Str() + "/202405/Reinf");
    EXPECT_TRUE(fs::is_directory(pasta));
}

TEST(ConfiguracoesArquivos, NiveisDePasta) {
    struct Caso {
        const char* nome;
        bool cnpj, ie, modelo, ano, mes, dia, literal;
        const char* argCnpj;
        const char* argModelo;
        const char* esperado;  // after the base
    } casos[] = {
        {"nenhum", false, false, false, false, false, false, false, "", "", ""},
        {"ano", false, false, false, true, false, false, false, "", "", "/2024"},
        {"ano-mes", false, false, false, true, true, false, false, "", "", "/2024/05"},
        {"mes", false, false, false, false, true, false, false, "", "", "/202405"},
        {"mes-dia", false, false, false, false, true, true, false, "", "", "/202405/07"},
        {"ano-mes-dia", false, false, false, true, true, true, false, "", "", "/2024/05/07"},
        {"cnpj", true, false, false, false, false, false, false, "12.345.678/0001-95", "",
         "/12345678000195"},
        {"ie", false, true, false, false, false, false, false, "", "", "/11012345"},
        {"modelo-arg", false, false, true, false, false, false, false, "", "Reinf", "/Reinf"},
        {"modelo-comp", false, false, true, false, false, false, false, "", "", "/MODELO"},
        {"literal", false, false, false, false, false, false, true, "", "", "/Lit"},
        {"todos", true, true, true, true, true, true, true, "12345678000195", "M",
         "/12345678000195/11012345/M/2024/05/07/Lit"},
    };
    for (const auto& c : casos) {
        PastaTemp tmp;
        TComponenteTeste comp;
        TArquivosConf& a = comp.Configuracoes().Arquivos();
        a.SepararPorCNPJ = c.cnpj;
        a.SepararPorIE = c.ie;
        a.SepararPorModelo = c.modelo;
        a.SepararPorAno = c.ano;
        a.SetSepararPorMes(c.mes);
        a.SetSepararPorDia(c.dia);
        a.AdicionarLiteral = c.literal;
        const std::string r = a.GetPath(tmp.Str(), "Lit", c.argCnpj, "110.123.45",
                                        TDataHora::Data(2024, 5, 7), c.argModelo);
        EXPECT_EQ(r, tmp.Str() + c.esperado) << c.nome;
        EXPECT_TRUE(fs::is_directory(r)) << c.nome;
    }
}

TEST(ConfiguracoesArquivos, BaseVaziaUsaPathSalvarEDataZeroEAgora) {
    PastaTemp tmp;
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.SetPathSalvar(tmp / "salvar");
    a.SetSepararPorMes(true);
    const std::string antes = AnoMesAtual();
    const std::string r = a.GetPath("", "", "", "", TDataHora::Zero(), "");
    const std::string depois = AnoMesAtual();
    EXPECT_TRUE(r == tmp / "salvar/" + antes || r == tmp / "salvar/" + depois) << r;
    EXPECT_TRUE(fs::is_directory(r));
}

TEST(ConfiguracoesArquivos, LiteralNaoRepetido) {
    PastaTemp tmp;
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.AdicionarLiteral = true;
    EXPECT_EQ(a.GetPath(tmp / "Reinf", "Reinf"), tmp / "Reinf");
    EXPECT_EQ(a.GetPath(tmp / "Reinf/", "Reinf"), tmp / "Reinf/");
    // Only a whole last level counts.
    EXPECT_EQ(a.GetPath(tmp / "MeuReinf", "Reinf"), tmp / "MeuReinf/Reinf");
    // An empty literal adds nothing.
    EXPECT_EQ(a.GetPath(tmp / "x", ""), tmp / "x");
}

TEST(ConfiguracoesArquivos, OrdenacaoPreenchidaUmaVez) {
    PastaTemp tmp;
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.SetSepararPorMes(true);
    a.AdicionarLiteral = true;
    const TDataHora d = TDataHora::Data(2023, 12, 31);
    EXPECT_EQ(a.GetPath(tmp.Str(), "L", "", "", d), tmp.Str() + "/202312/L");
    ASSERT_EQ(a.OrdenacaoPath().Count(), 2);
    EXPECT_EQ(a.OrdenacaoPath().Items(0).Item, TTagOrdenacaoPath::opData);
    EXPECT_EQ(a.OrdenacaoPath().Items(1).Item, TTagOrdenacaoPath::opLiteral);
    // The flags no longer change the set of levels...
    a.SepararPorCNPJ = true;
    a.AdicionarLiteral = false;
    EXPECT_EQ(a.GetPath(tmp.Str(), "L", "11222333000181", "", d), tmp.Str() + "/202312/L");
    // ...but the date level still follows the date flags.
    a.SepararPorAno = true;
    EXPECT_EQ(a.GetPath(tmp.Str(), "L", "", "", d), tmp.Str() + "/2023/12/L");

    // An explicit order is used as given.
    a.OrdenacaoPath().Clear();
    a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opLiteral;
    a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opNenhum;
    a.OrdenacaoPath().New().Item = TTagOrdenacaoPath::opCNPJ;
    EXPECT_EQ(a.GetPath(tmp.Str(), "L", "11222333000181", "", d), tmp.Str() + "/L/11222333000181");
}

TEST(ConfiguracoesArquivos, NomesDaOrdenacao) {
    TOrdenacaoPathItem i;
    std::pair<TTagOrdenacaoPath, const char*> casos[] = {
        {TTagOrdenacaoPath::opNenhum, "(nenhum)"}, {TTagOrdenacaoPath::opCNPJ, "CNPJ"},
        {TTagOrdenacaoPath::opModelo, "Modelo"},   {TTagOrdenacaoPath::opData, "Data"},
        {TTagOrdenacaoPath::opLiteral, "Literal"}, {TTagOrdenacaoPath::opIE, ""},
    };
    for (auto [tag, nome] : casos) {
        i.Item = tag;
        EXPECT_EQ(i.GetDisplayName(), nome);
    }
}

TEST(ConfiguracoesArquivos, CNPJSemArgumentoVemDoCertificado) {
    PastaTemp tmp;
    TNvDFe comp;
    TArquivosConf& a = comp.Configuracoes().Arquivos();
    a.SepararPorCNPJ = true;

    // No certificate configured: the facade's error.
    try {
        a.GetPath(tmp.Str(), "", "", "", TDataHora::Data(2024, 1, 1));
        FAIL() << "sem certificado deveria falhar";
    } catch (const ENvDFeException& e) {
        EXPECT_STREQ(e.what(), "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
    }

    comp.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
    comp.Configuracoes().Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    comp.Configuracoes().Certificados().SetSenha("1234");
    const std::string cnpj = CnpjDoCertificadoDeTeste();
    ASSERT_EQ(cnpj.size(), 14u);
    EXPECT_EQ(a.GetPath(tmp.Str(), "", "sem digitos", "", TDataHora::Data(2024, 1, 1)),
              tmp.Str() + "/" + cnpj);
    // Digits given win over the certificate.
    EXPECT_EQ(a.GetPath(tmp.Str(), "", "99.888.777/0001-66", "", TDataHora::Data(2024, 1, 1)),
              tmp.Str() + "/99888777000166");
}
