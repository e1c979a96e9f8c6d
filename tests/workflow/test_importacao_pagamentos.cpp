// The CSV import of payment records on the demo ERP database (SQLite and PostgreSQL): a
// good file written whole (read back by the engine's own client), and a table of files
// each with one refused line or a bad header that write nothing, every refusal naming
// its line and column.
#include <gtest/gtest.h>

#include "test_banco_apoio.h"
#include "workflow/ImportacaoPagamentos.h"

using namespace nv;
using namespace nvteste;

namespace {

using T = TTipoEventoReinf;

// Thirteen names, the number the wrong-field-count case quotes back. RI_EMP and the RI_DE2 columns
// are left out, so the good-file test also shows what the import stores for a column the file
// lacks. The string starts with a name and ends with a newline, which lets a case add a column by
// putting "RI_EMP;" in front of it.
const std::string kCabecalho4010 =
    "RI_COM;RI_13;RI_CPF;RI_NOM;RI_DE1_CPF;RI_DE1_TIP;RI_DE1_DES;RI_REN_COD;RI_REN_DAT;"
    "RI_VLR_BRU;RI_VLR_TRI;RI_VLR_IR;RI_RRA\n";
// Mixes the accepted spellings: a punctuated CPF, a day-first date, and amounts with and without a
// thousands dot. 8.742,50 must be stored as 8742.50.
const std::string kBoa1 =
    "03/2027;N;407.318.265-07;FERNANDA CRISTINA LOPES;51286409306;0;;10001;05/03/2027;"
    "8.742,50;8363,32;1390,18;N\n";
// Same CPF and month as kBoa1, but RI_13 is S, which makes the key a different one. The date is in
// ISO form. The database failure test relies on that S to have this row refused.
const std::string kBoa2 =
    "03/2027;S;40731826507;FERNANDA CRISTINA LOPES;51286409306;0;;10001;2027-03-20;"
    "4000;4000;0;N\n";
// The doubled quotes inside the quoted name stand for one quote each, and its semicolon is not a
// separator. 1,234.56 has the comma as thousands mark, the reverse of kBoa1, and the empty
// RI_VLR_IR is stored as 0.
const std::string kBoa3 =
    "03/2027;N;84512739637;\"SILVA; SOUZA \"\"ME\"\"\";73401628526;8;SOBRINHO;10002;"
    "10/03/2027;1,234.56;1234.56;;S\n";

class ImportacaoPagamentos : public TesteMotor {
  protected:
    // Gives the count as text, to be compared with "0". The good-file test finds only its own rows
    // under 03/2027, so the demo data does not disturb this count.
    std::string Contar(const char* tabela) {
        return Demo().Sql(std::string("SELECT COUNT(*) FROM ") + tabela +
                          " WHERE RI_COM = '03/2027'");
    }
};

TEST_P(ImportacaoPagamentos, ArquivoBomGravaTodasAsLinhas) {
    // BOM, CRLF, an empty line, a quoted name with the separator and quotes
    const std::string csv = "\xEF\xBB\xBF" + kCabecalho4010 + kBoa1 + "\r\n" + kBoa2 + kBoa3;
    const TResultadoImportacao r = ImportarPagamentos(banco_, T::teR4010, "001", csv);
    ASSERT_TRUE(r.Erros.empty()) << r.Erros.front().Texto();
    EXPECT_EQ(r.Gravados, 3);
    // Amounts are compared as whole cents, 8.742,50 becoming 874250, so that neither rounding
    // noise nor an engine's number format affects the text. RI_DE2_TIP, absent from the header,
    // comes back as -1.
    EXPECT_EQ(Demo().Sql("SELECT RI_EMP, RI_13, RI_CPF, RI_NOM, RI_DE1_TIP, RI_DE1_DES, "
                         "RI_REN_DAT, CAST(ROUND(RI_VLR_BRU * 100) AS INTEGER), "
                         "CAST(ROUND(RI_VLR_IR * 100) AS INTEGER), RI_RRA, RI_DE2_TIP FROM "
                         "CTBREINF_4010 WHERE RI_COM = '03/2027' ORDER BY RI_CPF, RI_13"),
              "001|N|40731826507|FERNANDA CRISTINA LOPES|0||2027-03-05|874250|139018|N|-1\n"
              "001|S|40731826507|FERNANDA CRISTINA LOPES|0||2027-03-20|400000|0|N|-1\n"
              "001|N|84512739637|SILVA; SOUZA \"ME\"|8|SOBRINHO|2027-03-10|123456|0|S|-1");

    // A comma-separated R-4020 file, columns in another order, RI_EMP of the company.
    const std::string pj =
        "ri_cnpj,RI_EMP,RI_COM,RI_REN_COD,RI_REN_DAT,RI_VLR_BRU,RI_VLR_IR,RI_CSLL\n"
        "11.222.333/0001-81,001,03/2027,15043,09/03/2027,\"10.000,00\",150,100\n";
    // The comma is the separator here, so 10.000,00 has to be quoted. The lowercase ri_cnpj is
    // still matched to its column, and RI_PIS, which the file does not have, reads back as 0.
    const TResultadoImportacao r2 = ImportarPagamentos(banco_, T::teR4020, "001", pj);
    ASSERT_TRUE(r2.Erros.empty()) << r2.Erros.front().Texto();
    EXPECT_EQ(Demo().Sql("SELECT RI_CNPJ, CAST(ROUND(RI_VLR_BRU) AS INTEGER), "
                         "CAST(ROUND(RI_CSLL) AS INTEGER), CAST(ROUND(RI_PIS) AS INTEGER) FROM "
                         "CTBREINF_4020 WHERE RI_COM = '03/2027'"),
              "11222333000181|10000|100|0");
}

struct TCasoRecusa {
    const char* nome;
    std::string csv;
    std::vector<std::string> erros;  // TErroImportacao::Texto, in order
};

// Most files pair the faulty line with good ones, before or after it, so a writer that stored rows
// as it read them would change the count.
TEST_P(ImportacaoPagamentos, UmaLinhaRecusadaNaoGravaNada) {
    const std::string linhaBoa = kBoa1;
    const TCasoRecusa casos[] = {
        {"valor não numérico",
         kCabecalho4010 + kBoa2 + "03/2027;N;84512739637;JOÃO;;;;10002;10/03/2027;12,3x;0;0;N\n" +
             kBoa1,
         {"linha 3, coluna RI_VLR_BRU: valor não numérico: 12,3x"}},
        {"data impossível",
         kCabecalho4010 + kBoa1 + "03/2027;N;84512739637;JOÃO;;;;10002;31/02/2027;10;0;0;N\n",
         {"linha 3, coluna RI_REN_DAT: data impossível: 31/02/2027"}},
        {"número de colunas",
         kCabecalho4010 + kBoa1 + "03/2027;N;84512739637;JOÃO;;;;10002;10/03/2027;10;0\n",
         {"linha 3: 11 campos; o cabeçalho tem 13"}},
        {"dígito do CPF",
         kCabecalho4010 + "03/2027;N;84512739630;JOÃO;;;;10002;10/03/2027;10;0;0;N\n" + kBoa1,
         {"linha 2, coluna RI_CPF: CPF do beneficiário inválido: 84512739630 (os dígitos "
          "verificadores não conferem)."}},
        {"sem natureza",
         kCabecalho4010 + kBoa1 + "03/2027;N;84512739637;JOÃO;;;;;10/03/2027;10;0;0;N\n",
         {"linha 3, coluna RI_REN_COD: Informe a natureza do rendimento."}},
        {"sem data",
         kCabecalho4010 + kBoa1 + "03/2027;N;84512739637;JOÃO;;;;10002;;10;0;0;N\n",
         {"linha 3, coluna RI_REN_DAT: Informe a data do fato gerador"}},
        {"chave repetida no arquivo",
         kCabecalho4010 + kBoa1 + kBoa2 + kBoa1,
         {"linha 4, coluna RI_CPF: registro repetido: a mesma chave está na linha 2"}},
        {"chave já gravada",
         kCabecalho4010 + kBoa1 + "11/2026;N;31839962275;JÁ EXISTE;;;;10001;05/11/2026;10;0;0;N\n",
         {"linha 3, coluna RI_CPF: O CPF 31839962275 já tem registro em 11/2026 (sem 13ª "
          "Salário)."}},
        {"outra empresa",
         "RI_EMP;" + kCabecalho4010 + "001;" + kBoa1 + "002;" + kBoa2,
         {"linha 3, coluna RI_EMP: registro da empresa 002, a importação é da empresa 001"}},
        {"coluna desconhecida",
         "RI_XYZ;" + kCabecalho4010 + ";" + kBoa1,
         {"linha 1, coluna RI_XYZ: coluna desconhecida em CTBREINF_4010"}},
        {"coluna repetida",
         "RI_NOM;" + kCabecalho4010 + "X;" + kBoa1,
         {"linha 1, coluna RI_NOM: coluna repetida no cabeçalho"}},
        {"coluna obrigatória ausente",
         "RI_COM;RI_CPF;RI_REN_COD;RI_VLR_BRU\n03/2027;40731826507;10001;10\n",
         {"linha 1, coluna RI_REN_DAT: coluna obrigatória ausente do cabeçalho"}},
        {"aspas sem fim",
         kCabecalho4010 + kBoa1 + "03/2027;N;84512739637;\"JOÃO;;;;\n",
         {"linha 3: aspas abertas e não fechadas"}},
        {"fora de UTF-8",
         kCabecalho4010 + kBoa1 +
             "03/2027;N;84512739637;JO\xC3O;;;;10002;"
             "10/03/2027;10;0;0;N\n",
         {"linha 3: o texto não está em UTF-8"}},
        {"vazio", "", {"o arquivo está vazio"}},
        {"só o cabeçalho", kCabecalho4010, {"o arquivo não tem registros depois do cabeçalho"}},
    };
    // Counts the whole table instead of using Contar, because one case is for 11/2026, where the
    // demo data already has the key.
    const std::string antes = Demo().Sql("SELECT COUNT(*) FROM CTBREINF_4010");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const TResultadoImportacao r = ImportarPagamentos(banco_, T::teR4010, "001", c.csv);
        std::vector<std::string> textos;
        for (const auto& e : r.Erros) textos.push_back(e.Texto());
        // Comparing the whole list also fails a case that reports an extra error besides the
        // expected one.
        EXPECT_EQ(textos, c.erros);
        EXPECT_EQ(r.Gravados, 0);
        EXPECT_EQ(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_4010"), antes);
    }
    // A refusal must not leave a transaction open on the connection that later imports share.
    EXPECT_EQ(banco_.NivelTransacao(), 0);
}

TEST_P(ImportacaoPagamentos, FalhaDoBancoNaGravacaoNaoDeixaMetade) {
    // A check of the database's own that the program does not know refuses the second row.
    if (!Demo().Postgres())
        Demo().Sql(
            "CREATE TRIGGER recusa BEFORE INSERT ON CTBREINF_4010 WHEN NEW.RI_13 = 'S' "
            "BEGIN SELECT RAISE(ABORT, 'décimo terceiro recusado'); END");
    else
        Demo().Sql(
            "ALTER TABLE CTBREINF_4010 ADD CONSTRAINT recusa CHECK (RI_13 <> 'S') NOT VALID");
    // kBoa1 passes the database's check and kBoa2 fails it, so the failure comes with one row
    // already accepted.
    const TResultadoImportacao r =
        ImportarPagamentos(banco_, T::teR4010, "001", kCabecalho4010 + kBoa1 + kBoa2);
    ASSERT_EQ(r.Erros.size(), 1u);
    EXPECT_EQ(r.Erros[0].Linha, 0);
    // Only the prefix is checked, as the text after it depends on the engine.
    EXPECT_EQ(r.Erros[0].Motivo.rfind("nada foi gravado: ", 0), 0u) << r.Erros[0].Motivo;
    // Zero, not one: the accepted kBoa1 has to be undone too.
    EXPECT_EQ(Contar("CTBREINF_4010"), "0");
}

NV_INSTANCIAR_MOTORES(ImportacaoPagamentos);

}  // namespace
