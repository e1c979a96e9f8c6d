// The service address table: the built-in table per environment and layout with its
// fallbacks, the parsing rules, the override file (an empty one is ignored, an unreadable
// one refused) and the lookup the component does with it.
#include <sys/stat.h>

#include <string>

#include "test_lote_apoio.h"
#include "transmission/ServicosReinf.h"

using namespace nv;
using namespace lote;

namespace {

// The expected hosts are spelled out here and not read from the table, so a changed address in the
// built-in text makes the tests fail. In the cases below the first host of each pair serves the
// 1.x layouts and the second the 2.x ones.
const std::string kPre1 = "https://preprodefdreinf.receita.fazenda.gov.br";
const std::string kPre2 = "https://pre-reinf.receita.economia.gov.br";
const std::string kProd1 = "https://reinf.receita.fazenda.gov.br";
const std::string kProd2 = "https://reinf.receita.economia.gov.br";

// Goes through the same DividirLinhas and Carregar steps that a table file's lines need, but
// starts from the built-in text, so no override file plays a part in the expected addresses.
TServicosReinf TabelaEmbutida() {
    TServicosReinf t;
    t.Carregar(DividirLinhas(TextoServicosReinf()));
    return t;
}

}  // namespace

TEST(ServicosReinf, TabelaEmbutidaPorAmbienteELeiaute) {
    const TServicosReinf t = TabelaEmbutida();
    struct Caso {
        TnvTipoAmbiente ambiente;
        TVersaoReinf versao;
        std::string envio, consulta;
    } casos[] = {
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v1_03_00, kPre1 + "/RecepcaoLoteReinf.svc",
         kPre1 + "/ConsultasReinf.svc"},
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v1_03_02,
         kPre1 + "/WsREINF/RecepcaoLoteReinf.svc", kPre1 + "/WsREINF/ConsultasReinf.svc"},
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v1_04_00,
         kPre1 + "/WsREINF/RecepcaoLoteReinf.svc", kPre1 + "/WsREINFConsultas/ConsultasReinf.svc"},
        // 1.50 and 1.51 have no keys of their own: the 1.40 ones.
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v1_05_00,
         kPre1 + "/WsREINF/RecepcaoLoteReinf.svc", kPre1 + "/WsREINFConsultas/ConsultasReinf.svc"},
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v1_05_01,
         kPre1 + "/WsREINF/RecepcaoLoteReinf.svc", kPre1 + "/WsREINFConsultas/ConsultasReinf.svc"},
        // 2.21 and 2.22: the 2.10 ones.
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v2_01_01, kPre2 + "/recepcao/lotes",
         kPre2 + "/consulta"},
        {TnvTipoAmbiente::taHomologacao, TVersaoReinf::v2_01_02, kPre2 + "/recepcao/lotes",
         kPre2 + "/consulta"},
        {TnvTipoAmbiente::taProducao, TVersaoReinf::v1_03_00, kProd1 + "/RecepcaoLoteReinf.svc",
         kProd1 + "/ConsultasReinf.svc"},
        // The two values with a trailing blank in the table come out trimmed.
        {TnvTipoAmbiente::taProducao, TVersaoReinf::v1_03_02,
         kProd1 + "/WsREINF/RecepcaoLoteReinf.svc", kProd1 + "/WsREINF/ConsultasReinf.svc"},
        {TnvTipoAmbiente::taProducao, TVersaoReinf::v1_05_01,
         kProd1 + "/WsREINF/RecepcaoLoteReinf.svc",
         kProd1 + "/WsREINFConsultas/ConsultasReinf.svc"},
        {TnvTipoAmbiente::taProducao, TVersaoReinf::v2_01_02, kProd2 + "/recepcao/lotes",
         kProd2 + "/consulta"},
    };
    for (const auto& c : casos) {
        // The lookup works on a decimal number and not on the enum: v1_05_01 becomes 1.51, for
        // which the table has no key, so LerURL falls back to the 1.40 entry of the same section.
        const double n = NumeroLeiauteServicos(c.versao);
        SCOPED_TRACE(SecaoServicos(c.ambiente) + " " + FormatarNumeroLeiaute(n));
        EXPECT_EQ(t.LerURL(SecaoServicos(c.ambiente), "EnviarLoteEventos", n), c.envio);
        EXPECT_EQ(t.LerURL(SecaoServicos(c.ambiente), "ConsultarLoteEventos", n), c.consulta);
    }
    EXPECT_TRUE(TextoServicosReinf().starts_with(
        ";;;;;;;;;;;;;; ENDERECOS DO Reinf ;;;;;;;;;;;;;;;;\n[Reinf_H]\n"));
    // Counts the values that end in a blank in the raw text. If the blanks were tidied away, the
    // trimming cases above would still pass but would no longer test any trimming.
    EXPECT_EQ(Contar(std::string(TextoServicosReinf()), ".svc \n"), 2u);
}

TEST(ServicosReinf, NumerosDeLeiauteESecoes) {
    // The number cannot be derived by reading the enum's digits: v2_01_01 maps to 2.21 and
    // v2_01_02 to 2.22. Keys in a table file have to use this numbering, with two decimals
    // ("1.30", not "1.3").
    const struct {
        TVersaoReinf v;
        const char* n;
    } casos[] = {{TVersaoReinf::v1_03_00, "1.30"}, {TVersaoReinf::v1_03_02, "1.32"},
                 {TVersaoReinf::v1_04_00, "1.40"}, {TVersaoReinf::v1_05_00, "1.50"},
                 {TVersaoReinf::v1_05_01, "1.51"}, {TVersaoReinf::v2_01_01, "2.21"},
                 {TVersaoReinf::v2_01_02, "2.22"}};
    for (const auto& c : casos) EXPECT_EQ(FormatarNumeroLeiaute(NumeroLeiauteServicos(c.v)), c.n);
    EXPECT_EQ(SecaoServicos(TnvTipoAmbiente::taHomologacao), "Reinf_H");
    EXPECT_EQ(SecaoServicos(TnvTipoAmbiente::taProducao), "Reinf_P");
}

TEST(ServicosReinf, LeituraEEscolhaDaChave) {
    TServicosReinf t;
    // One text mixes the accepted oddities (CRLF and LF endings, blanks inside the brackets and
    // around the equals sign, keys in another case) with lines that must be skipped without
    // stopping the load: a suffix that is no number, a line without an equals sign, one without a
    // key.
    t.Carregar(
        DividirLinhas("; comentário\r\n"
                      "  [ Reinf_H ]  \r\n"
                      "  enviarloteeventos_1.30 =  https://a/130  \n"
                      "ENVIARLOTEEVENTOS_2.10=https://a/210=com=iguais\n"
                      "EnviarLoteEventos_2.30=https://a/230\n"
                      "EnviarLoteEventos_x.yz=https://a/lixo\n"
                      "EnviarLoteEventos_2.25=\n"
                      "ConsultarLoteEventos=https://a/semversao\n"
                      "linha sem igual\n"
                      "=sem chave\n"
                      "[Outra]\n"
                      "EnviarLoteEventos_2.22=https://outra\n"));
    // An assertion that stops the test, because the cases expecting an empty address would also
    // pass on a table that had loaded nothing.
    ASSERT_TRUE(t.Carregado());
    // The choice is the highest key not above the request: 2.22 skips 2.25 and 2.30 and lands on
    // 2.10. A request of 1.00 lies below the lowest key, 1.30, so a key without a version would be
    // the last resort; EnviarLoteEventos has none and yields an empty string, while
    // ConsultarLoteEventos has just that one.
    struct Caso {
        const char* nome;
        std::string secao, servico;
        double versao;
        std::string url;
    } casos[] = {
        {"chave exata", "Reinf_H", "EnviarLoteEventos", 1.30, "https://a/130"},
        {"valor até o fim da linha", "Reinf_H", "EnviarLoteEventos", 2.10,
         "https://a/210=com=iguais"},
        {"maior não acima do pedido", "Reinf_H", "EnviarLoteEventos", 2.22,
         "https://a/210=com=iguais"},
        // A key written with an empty value is still the closest one: no address, rather
        // than the address of another layout.
        {"chave de valor vazio", "Reinf_H", "EnviarLoteEventos", 2.29, ""},
        {"acima de todas", "Reinf_H", "EnviarLoteEventos", 9.99, "https://a/230"},
        {"abaixo de todas: sem versão (ausente)", "Reinf_H", "EnviarLoteEventos", 1.00, ""},
        {"só a chave sem versão", "Reinf_H", "ConsultarLoteEventos", 2.22, "https://a/semversao"},
        {"seção com outra caixa", "REINF_H", "EnviarLoteEventos", 1.30, "https://a/130"},
        {"seção ausente", "Reinf_P", "EnviarLoteEventos", 2.22, ""},
        {"outra seção não se mistura", "Outra", "EnviarLoteEventos", 2.21, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(t.LerURL(c.secao, c.servico, c.versao), c.url);
    }
    // An unknown key reads as an empty string, so this shows that the line with no name before the
    // equals sign was not stored whole as a key.
    EXPECT_EQ(t.Valor("Reinf_H", "=sem chave"), "");
}

TEST(ServicosReinf, ArquivoQueSubstituiATabela) {
    PastaTemp pasta;
    const std::string embutida = std::string(TextoServicosReinf());
    // Puts a line feed after each line, so the comparison with the built-in text is exact. The two
    // values with a trailing blank must therefore still have it at this stage; it is Carregar's
    // side that trims.
    auto juntar = [](const std::vector<std::string>& linhas) {
        std::string r;
        for (const auto& l : linhas) r += l + "\n";
        return r;
    };
    struct Caso {
        const char* nome;
        const char* conteudo;  // nullptr: no file
        bool usaArquivo;
    } casos[] = {
        {"sem arquivo", nullptr, false},
        {"arquivo vazio", "", false},
        {"arquivo só com brancos", " \r\n\t\n", false},
        {"arquivo com tabela", "[Reinf_H]\nEnviarLoteEventos_2.10=https://localhost:1/r\n", true},
        {"com BOM", "\xEF\xBB\xBF[Reinf_H]\nEnviarLoteEventos_2.10=https://localhost:1/r\n", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string arquivo = pasta.Arquivo("tabela.ini");
        // The file name is the same in each case, so the previous case's file has to go first, or
        // "sem arquivo" would find one. Removing a file that does not exist is not an error here.
        std::filesystem::remove(arquivo);
        // A null pointer and an empty string are different cases: the first leaves no file, the
        // second creates one of zero bytes.
        if (c.conteudo) Escrever(arquivo, c.conteudo);
        const auto linhas = LerLinhasServicos(arquivo);
        if (c.usaArquivo) {
            TServicosReinf t;
            t.Carregar(linhas);
            EXPECT_EQ(t.LerURL("Reinf_H", "EnviarLoteEventos", 2.22), "https://localhost:1/r");
            // A table file replaces the built-in table as a whole. Its missing production section
            // gives an empty address and is not filled in from the built-in one.
            EXPECT_EQ(t.LerURL("Reinf_P", "EnviarLoteEventos", 2.22), "");
        } else {
            EXPECT_EQ(juntar(linhas), embutida);
        }
    }

    // A file that is there but cannot be read is an error, never a silent switch to the
    // tax authority's real addresses.
    EXPECT_THROW(LerLinhasServicos(pasta.Texto()), ENvDFeException);
    // Mode 0 does not stop root from reading a file, so the check would fail there for no fault of
    // the code. The folder passed as a file above covers the unreadable case for root too.
    if (::geteuid() != 0) {
        const std::string fechado = pasta.Arquivo("fechado.ini");
        Escrever(fechado, "[Reinf_H]\n");
        ::chmod(fechado.c_str(), 0);
        EXPECT_THROW(LerLinhasServicos(fechado), ENvDFeException);
    }
}

TEST(ServicosReinf, ComponenteCarregaUmaVezEGuardaEmParams) {
    PastaTemp pasta;
    TNvReinf reinf;
    Configurar(reinf, pasta.Texto());
    auto& cfg = reinf.Configuracoes();
    const std::string arquivo = pasta.Arquivo("NvReinfServicos.ini");
    cfg.Arquivos().SetIniServicos(arquivo);
    Escrever(arquivo,
             "[Reinf_H]\nEnviarLoteEventos_2.10=https://localhost:4443/recepcao/lotes\n"
             "[Reinf_P]\nEnviarLoteEventos_1.40=https://localhost:4443/p140\n");

    // The table is loaded by the first LerURL and not when the path is set, which is why the file
    // can be written after SetIniServicos.
    EXPECT_TRUE(cfg.WebServices().Params.empty());
    EXPECT_EQ(reinf.LerURL("EnviarLoteEventos", 2.22), "https://localhost:4443/recepcao/lotes");
    // Params holds the lines as read: two section lines and two key lines.
    EXPECT_EQ(cfg.WebServices().Params.size(), 4u);
    // The environment is looked at on each lookup, so switching it moves from Reinf_H to Reinf_P
    // without a reload. The request for 1.51 then finds the 1.40 key.
    cfg.WebServices().Ambiente = TnvTipoAmbiente::taProducao;
    EXPECT_EQ(reinf.LerURL("EnviarLoteEventos", 1.51), "https://localhost:4443/p140");

    // Parsed once per component: a later change of the file is seen only after a reload.
    Escrever(arquivo, "");
    EXPECT_EQ(reinf.LerURL("EnviarLoteEventos", 1.51), "https://localhost:4443/p140");
    // The reload meets the file emptied above, which counts as no override, so the built-in
    // production address comes back.
    reinf.RecarregarServicos();
    EXPECT_EQ(reinf.LerURL("EnviarLoteEventos", 1.51), kProd1 + "/WsREINF/RecepcaoLoteReinf.svc");

    // The default file name: the program's folder, the table name, ".ini".
    TNvReinf outro;
    // Needs a fresh component, since SetIniServicos has already changed the path in the first one.
    EXPECT_EQ(outro.Configuracoes().Arquivos().IniServicos(),
              PathPrograma() + "NvReinfServicos.ini");
}
