// Companies: the list, the current item, the establishment, the company fields with the
// fixed-position digits of CNPJ/CPF, on both engines; and the date texts handed to the
// database.
#include <gtest/gtest.h>

#include "test_banco_apoio.h"
#include "workflow/BancoDados.h"

using namespace nv;
using namespace nvteste;

namespace {

// Works byte by byte and keeps ASCII digits, so punctuation, blanks and the bytes of UTF-8 letters
// drop out. It gives the expected values a route of their own, independent of the fixed positions
// that DigitosCNPJ and DigitosCPF cut at.
std::string SoDigitos(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

}  // namespace

TEST(DigitosFixos, CnpjECpfPelasPosicoesDoCadastro) {
    // The cuts take characters 1-2, 4-6, 8-10, 12-15 and 17-18, where a punctuated CNPJ has its
    // digits. On the bare "31584062000105" they give 31, 840, 200, 105 and nothing, so the
    // characters at 3, 7 and 11 are lost. A short value yields whatever the cuts still reach.
    const std::vector<std::pair<std::string, std::string>> cnpj = {
        // As the ERP stores it: the digits in order.
        {"31.584.062/0001-05", "31584062000105"},
        // Stored without punctuation: cut at the same places, so digits are lost.
        {"31584062000105", "31840200105"},
        {"12.3", "123"},
        {"", ""},
        // Characters of more than one byte count as one.
        {"1É.345.678/0001-9Ç", "1É34567800019Ç"},
    };
    for (const auto& [valor, esperado] : cnpj) EXPECT_EQ(DigitosCNPJ(valor), esperado) << valor;
    // The CPF cuts are characters 1-3, 5-7, 9-11 and 13-14. The bare "28461739510" gives 284, 173
    // and 510, losing the 6 at position 4 and the 9 at position 8.
    const std::vector<std::pair<std::string, std::string>> cpf = {
        {"284.617.395-10", "28461739510"},
        {"28461739510", "284173510"},
        {"284.6", "2846"},
        {"", ""},
    };
    for (const auto& [valor, esperado] : cpf) EXPECT_EQ(DigitosCPF(valor), esperado) << valor;
}

TEST(TextosDoERP, CopiaEApara) {
    // Positions start at 1 and count characters, not bytes; a count that runs past the end is cut
    // short.
    EXPECT_EQ(CopiaTexto("abcdef", 2, 3), "bcd");
    EXPECT_EQ(CopiaTexto("abc", 3, 10), "c");
    EXPECT_EQ(CopiaTexto("abc", 4, 1), "");
    // Position 0 uses up one of the two characters asked for, so positions 0 and 1 leave just "a".
    EXPECT_EQ(CopiaTexto("abc", 0, 2), "a");
    EXPECT_EQ(CopiaTexto("abc", 2, 0), "");
    EXPECT_EQ(CopiaTexto("çãoé", 2, 2), "ão");
    EXPECT_EQ(AparaTexto(" \t 11 \r\n"), "11");
    EXPECT_EQ(AparaTexto("   "), "");
    EXPECT_EQ(AparaTexto("a b"), "a b");
}

TEST(DatasSQL, FormatarELer) {
    // Day, hour, minute and second have one digit each and the month has two, so missing zero
    // padding or a swapped day and month shows in the text.
    const TDataHora m = TDataHora::Criar(2026, 11, 5, 9, 7, 3);
    struct Caso {
        std::string formato, texto;
    };
    // Letter case in the format does not matter, quoted text of either kind is copied as it
    // stands, and an empty format means dd/mm/yyyy.
    const std::vector<Caso> casos = {
        {"yyyy-mm-dd", "2026-11-05"},
        {"dd/mm/yyyy", "05/11/2026"},
        {"d/m/yy", "5/11/26"},
        {"DD.MM.YYYY", "05.11.2026"},
        {"yyyymmdd hh:nn:ss", "20261105 09:07:03"},
        {"yyyy-mm-dd hh:mm:ss", "2026-11-05 09:07:03"},  // m after an hour is minutes
        {"'dia' dd \"de\" mm", "dia 05 de 11"},
        {"", "05/11/2026"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(FormatarDataSQL(m, c.formato), c.texto) << c.formato;
        // Reads the same text back with the same format. The assertion must come before the
        // fields, since an empty optional cannot be dereferenced.
        const auto lida = LerDataSQL(c.texto, c.formato);
        ASSERT_TRUE(lida.has_value()) << c.formato;
        EXPECT_EQ(lida->dia, 5);
        EXPECT_EQ(lida->mes, 11);
    }
    // A time after the date is accepted even though the format has none, while the stray letter in
    // "2026-11-05x" below is refused.
    EXPECT_EQ(LerDataSQL("2026-11-05 10:00:00", "yyyy-mm-dd")->ano, 2026);
    for (const std::string ruim :
         {"2026-13-01", "2026-02-30", "abc", "", "2026/11/05", "2026-11-05x"}) {
        EXPECT_FALSE(LerDataSQL(ruim, "yyyy-mm-dd").has_value()) << ruim;
    }
    EXPECT_EQ(TextoData(TDataHora::Data(2026, 2, 3)), "03/02/2026");
}

// ---------------------------------------------------------------------------------

class Empresas : public TesteMotor {};

// The rows go in as 010 and then 000, around the demo's own 001 and 002, so insertion order cannot
// pass for code order. Texto is the code, two blanks and the name.
TEST_P(Empresas, ListaEmOrdemDeCodigoComODemo) {
    Demo().Sql("INSERT INTO CTBEMPR2 (E_CO, E_NO) VALUES ('010', 'DEZ')");
    Demo().Sql("INSERT INTO CTBEMPR2 (E_CO, E_NO) VALUES ('000', 'ZERO')");
    const auto lista = ListarEmpresas(banco_);
    std::vector<std::string> textos;
    for (const auto& e : lista) textos.push_back(e.Texto);
    EXPECT_EQ(textos,
              (std::vector<std::string>{"000  ZERO", "001  METALÚRGICA SERRA AZUL LTDA",
                                        "002  SERRA AZUL TECNOLOGIA E SISTEMAS LTDA", "010  DEZ"}));
    EXPECT_EQ(lista[1].Codigo, "001");
    EXPECT_EQ(lista[1].Nome, "METALÚRGICA SERRA AZUL LTDA");
}

TEST_P(Empresas, CarregarEscolheOItemLeFilialECampos) {
    TEmpresaAtual emp;
    emp.CodEmpresa = "002";
    emp.CarregarEmpresa(banco_);
    ASSERT_EQ(emp.Empresas.size(), 2u);
    // ItemAtual is a zero-based index into Empresas: 002 comes second, hence 1.
    EXPECT_EQ(emp.ItemAtual, 1);
    EXPECT_EQ(emp.CodFilial, "001");

    // Expected values from the database's own client, punctuation removed by hand.
    const std::string linha = Demo().Sql(
        "SELECT E_CGC, E_RNO, E_RCI, E_DDD, E_TEL, E_TEX, E_EMAIL FROM CTBEMPR2 WHERE E_CO = "
        "'002'");
    std::vector<std::string> col;
    // Splits the client's row at each '|'. The last column has no separator after it and is added
    // after the loop; empty columns stay as empty strings, so the count of seven holds.
    std::size_t i = 0, f;
    while ((f = linha.find('|', i)) != std::string::npos) {
        col.push_back(linha.substr(i, f - i));
        i = f + 1;
    }
    col.push_back(linha.substr(i));
    ASSERT_EQ(col.size(), 7u) << linha;
    // A copy, because EscolherEmpresa replaces emp.Dados further down and the two companies are
    // then compared.
    const TDadosEmpresa d = emp.Dados;
    EXPECT_TRUE(d.Encontrada);
    EXPECT_EQ(d.EmitCNPJ, SoDigitos(col[0]));
    EXPECT_EQ(d.EmitCNPJ.size(), 14u);
    EXPECT_EQ(d.ContNome, col[1]);
    EXPECT_EQ(d.ContCPF, SoDigitos(col[2]));
    EXPECT_EQ(d.ContCPF.size(), 11u);
    EXPECT_EQ(d.ContFone, col[3] + col[4]);
    EXPECT_EQ(d.ContCel, col[5]);
    EXPECT_EQ(d.ContEmail, col[6]);

    // The list is read once; another company in it replaces the code and the fields.
    Demo().Sql("INSERT INTO CTBEMPR2 (E_CO, E_NO) VALUES ('003', 'NOVA')");
    // Takes the index in the list, not the code. The list keeps its two items although the table
    // now has a third row.
    emp.EscolherEmpresa(banco_, 0);
    EXPECT_EQ(emp.Empresas.size(), 2u);
    EXPECT_EQ(emp.CodEmpresa, "001");
    EXPECT_EQ(emp.ItemAtual, 0);
    EXPECT_EQ(emp.Dados.EmitCNPJ,
              SoDigitos(Demo().Sql("SELECT E_CGC FROM CTBEMPR2 WHERE E_CO = '001'")));
    EXPECT_NE(emp.Dados.EmitCNPJ, d.EmitCNPJ);
    emp.EscolherEmpresa(banco_, 7);  // outside the list: nothing changes
    EXPECT_EQ(emp.CodEmpresa, "001");
}

TEST_P(Empresas, CamposGuardadosForaDoPadraoECompanhiaDesconhecida) {
    // Bare digits go through the same fixed cuts when read from the table. Area code and telephone
    // are trimmed before being joined, and the hyphen stays: ' 11 ' and ' 3522-1840 ' give
    // "113522-1840". NULL reads as empty text.
    Demo().Sql(
        "UPDATE CTBEMPR2 SET E_CGC = '31584062000105', E_RCI = '28461739510', "
        "E_DDD = ' 11 ', E_TEL = ' 3522-1840 ', E_TEX = NULL WHERE E_CO = '001'");
    TEmpresaAtual emp;
    emp.CodEmpresa = "001";
    emp.CarregarEmpresa(banco_);
    EXPECT_EQ(emp.Dados.EmitCNPJ, "31840200105");
    EXPECT_EQ(emp.Dados.ContCPF, "284173510");
    EXPECT_EQ(emp.Dados.ContFone, "113522-1840");
    EXPECT_EQ(emp.Dados.ContCel, "");

    TEmpresaAtual outra;
    // A code missing from the table still loads the list, but selects no item (-1) and leaves
    // establishment and fields empty.
    outra.CodEmpresa = "999";
    outra.CarregarEmpresa(banco_);
    EXPECT_EQ(outra.Empresas.size(), 2u);
    EXPECT_EQ(outra.ItemAtual, -1);
    EXPECT_EQ(outra.CodFilial, "");
    EXPECT_FALSE(outra.Dados.Encontrada);
    EXPECT_EQ(outra.Dados.EmitCNPJ, "");
    EXPECT_EQ(outra.Dados.ContNome, "");
}

// The first establishment is the first in F_COD order, whatever order the rows came in.
TEST_P(Empresas, FilialEAPrimeiraPeloCodigo) {
    Demo().Sql("INSERT INTO CTBFILIAL (F_EMP, F_COD, F_NO) VALUES ('001', '100', 'X')");
    Demo().Sql("INSERT INTO CTBFILIAL (F_EMP, F_COD, F_NO) VALUES ('001', '000', 'Y')");
    // '000' was inserted last and still comes before '100' and the demo's '001'.
    EXPECT_EQ(LerCodFilial(banco_, "001"), "000");
    Demo().Sql("DELETE FROM CTBFILIAL WHERE F_EMP = '002'");
    // No establishment gives an empty code, not an error.
    EXPECT_EQ(LerCodFilial(banco_, "002"), "");
}

TEST_P(Empresas, ListaSoELidaQuandoVazia) {
    TEmpresaAtual emp;
    emp.CodEmpresa = "002";
    // This item is not in the table, so finding it after the load proves that a filled list is
    // kept. ItemAtual stays 0 as well, although CodEmpresa is 002, which the list lacks.
    emp.Empresas = {{"009", "X", "009  X"}};
    emp.ItemAtual = 0;
    emp.CarregarEmpresa(banco_);
    ASSERT_EQ(emp.Empresas.size(), 1u);
    EXPECT_EQ(emp.Empresas[0].Codigo, "009");
    EXPECT_EQ(emp.ItemAtual, 0);
    // The establishment and the fields are read all the same.
    EXPECT_EQ(emp.CodFilial, "001");
    EXPECT_TRUE(emp.Dados.Encontrada);
}

// Gives the TEST_P bodies above their four engines; SetUp then decides whether each can run here.
NV_INSTANCIAR_MOTORES(Empresas);
