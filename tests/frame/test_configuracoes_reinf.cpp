// The Reinf configuration: its extra settings, the service table name and the Reinf
// files folder.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "frame/NvDFe.h"
#include "frame/ConfiguracoesReinf.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

class PastaTemp {
  public:
    // mkdtemp overwrites the six X's of its argument in place, so the template has to be a
    // writable string; the finished name is in modelo only after the call. A null return raises
    // here, before there is a folder to remove.
    PastaTemp() {
        std::string modelo = (fs::temp_directory_path() / "nvreinfXXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~PastaTemp() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string Str() const { return caminho_.string(); }
    // Returns plain text, so `tmp / "reinf" + c.esperado` joins the folder first and then appends
    // characters with no separator; expected values therefore carry their own leading slash.
    std::string operator/(const std::string& s) const { return (caminho_ / s).string(); }

  private:
    fs::path caminho_;
};

// A component carrying the Reinf configuration, as the Reinf component does.
class TComponenteReinf : public TNvDFe {
  public:
    // The base class gets a factory instead of a finished object, because the configuration needs
    // its owner, the component, as constructor argument.
    TComponenteReinf()
        : TNvDFe([](TNvDFe* o) { return std::make_unique<TConfiguracoesReinf>(o); }) {}
    std::string GetNomeModeloDFe() const override { return "Reinf"; }
    // The cast holds because the factory given to TNvDFe builds nothing but TConfiguracoesReinf.
    TConfiguracoesReinf& Conf() { return static_cast<TConfiguracoesReinf&>(Configuracoes()); }
};

std::string AnoMesAtual() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Local time, with tm_year counted from 1900 and tm_mon from 0: February 2024 arrives as 124
    // and 1 and is printed as "202402".
    localtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", tm.tm_year + 1900, tm.tm_mon + 1);
    return buf;
}

}  // namespace

TEST(ConfiguracoesReinf, OwnerObrigatorio) {
    try {
        TConfiguracoesReinf c(nullptr);
        // FAIL() records the failure and returns without throwing, so the catch below cannot
        // swallow it.
        FAIL();
    } catch (const ENvDFeException& e) {
        EXPECT_STREQ(e.what(), "Owner de TConfiguracoes deve ser do tipo TNvDFe");
    }
}

TEST(ConfiguracoesReinf, ValoresIniciais) {
    TComponenteReinf comp;
    TConfiguracoesReinf& c = comp.Conf();
    EXPECT_EQ(c.Geral().VersaoDF, TVersaoReinf::v1_03_00);
    EXPECT_EQ(c.Geral().TipoContribuinte, TContribuinte::tcPessoaJuridica);
    EXPECT_EQ(c.Geral().IdContribuinte, "");
    EXPECT_EQ(c.Geral().IdTransmissor, "");
    EXPECT_EQ(c.Arquivos().PathReinf, "");
    EXPECT_FALSE(c.Arquivos().EmissaoPathReinf);
    EXPECT_EQ(c.WebServices().ResourceName, "NvReinfServicos");
    EXPECT_EQ(c.Arquivos().IniServicos(), PathPrograma() + "NvReinfServicos.ini");
    EXPECT_EQ(TConfiguracoesReinf::NomeModelo(), "Reinf");
    // The base groups behave as in any configuration.
    c.Geral().SetFormatoAlerta("abc");
    // "abc" is not kept as the alert format; the default takes its place.
    EXPECT_EQ(c.Geral().FormatoAlerta(), std::string(CFormatoAlertaPadrao));
    // Through the base class the same objects are reached.
    EXPECT_EQ(&static_cast<TConfiguracoes&>(c).Geral(), &c.Geral());
    EXPECT_EQ(&static_cast<TConfiguracoes&>(c).Arquivos(), &c.Arquivos());
}

TEST(ConfiguracoesReinf, PastaReinf) {
    struct Caso {
        const char* nome;
        bool cnpj, modelo, mes, literal;
        const char* argCnpj;
        const char* esperado;
    } casos[] = {
        {"sem niveis", false, false, false, false, "", ""},
        {"mensal com literal", false, false, true, true, "", "/202402/Reinf"},
        {"modelo", false, true, false, false, "", "/Reinf"},
        {"cnpj", true, false, false, false, "11.222.333/0001-81", "/11222333000181"},
        {"tudo", true, true, true, true, "11222333000181", "/11222333000181/Reinf/202402/Reinf"},
    };
    for (const auto& c : casos) {
        PastaTemp tmp;
        // A new component for each row, so that no separation flag carries over from the row
        // before.
        TComponenteReinf comp;
        TArquivosConfReinf& a = comp.Conf().Arquivos();
        a.PathReinf = tmp / "reinf";
        a.SepararPorCNPJ = c.cnpj;
        a.SepararPorModelo = c.modelo;
        a.SetSepararPorMes(c.mes);
        a.AdicionarLiteral = c.literal;
        // The explicit date makes the month level independent of the clock: 29 February 2024 gives
        // "202402". The row "tudo" shows the order of levels: CNPJ digits, model, month, literal.
        const std::string r = a.PastaReinf(c.argCnpj, TDataHora::Data(2024, 2, 29));
        EXPECT_EQ(r, tmp / "reinf" + c.esperado) << c.nome;
        // Nobody creates "reinf" beforehand, so PastaReinf itself has to make the folder it
        // returns, even with no level switched on.
        EXPECT_TRUE(fs::is_directory(r)) << c.nome;
    }
}

// The settings panel's sequence: the log folder is set, then replaced by the Reinf
// folder built from it; applying the settings again gives the same folder.
TEST(ConfiguracoesReinf, PastaReinfSobrePathSalvar) {
    PastaTemp tmp;
    TComponenteReinf comp;
    TArquivosConfReinf& a = comp.Conf().Arquivos();
    a.SetSepararPorMes(true);
    a.AdicionarLiteral = true;
    // PathReinf stays empty, so the folder is built on PathSalvar. Each pass puts "Logs" back
    // first; the second must not nest a further month and literal under the first result.
    for (int vez = 0; vez < 2; ++vez) {
        a.SetPathSalvar(tmp / "Logs");
        // The month is read before and after the call, so a run that crosses the end of a month
        // still matches one of the two.
        const std::string antes = AnoMesAtual();
        a.SetPathSalvar(a.PastaReinf());
        const std::string depois = AnoMesAtual();
        const std::string r = a.PathSalvar();
        EXPECT_TRUE(r == tmp / "Logs/" + antes + "/Reinf/" ||
                    r == tmp / "Logs/" + depois + "/Reinf/")
            << r;
        EXPECT_TRUE(fs::is_directory(r));
    }
    // Files written without a folder land there.
    ASSERT_TRUE(comp.GravarArquivo("evento.xml", "<a/>"));
    // PathSalvar() ends in a slash, which is why the file name can be appended directly.
    EXPECT_TRUE(fs::exists(a.PathSalvar() + "evento.xml"));
}
