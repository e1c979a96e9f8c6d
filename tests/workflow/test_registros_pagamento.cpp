// The payment records of R-4010 and R-4020: the checks every new record passes (a table
// of cases), the reading of imported texts (amounts, dates, indicators, documents), and
// the reads and writes on the demo ERP database (SQLite and PostgreSQL) read back by the
// engine's own client: values bound, amounts stored as numbers, dates in the command
// line's format, all or none of a batch, deletion by the whole key.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "test_banco_apoio.h"
#include "workflow/RegistrosPagamento.h"

using namespace nv;
using namespace nvteste;

namespace {

using T = TTipoEventoReinf;

// A record that passes every check.
TRegistroPagamento Valido4010() {
    // The cases change this record and expect exactly one problem, so it must have none of its
    // own.
    TRegistroPagamento r(TLayoutPagamento::De(T::teR4010));
    r.SetTexto("RI_EMP", "001");
    r.SetTexto("RI_COM", "03/2027");
    // The first nine digits times 10 down to 2 add up to 199, which leaves 1 when divided by 11;
    // 11 - 1 = 10 is written as 0. The first ten times 11 down to 2 add up to 235, which leaves 4,
    // and 11 - 4 = 7. Hence the ending 07.
    r.SetTexto("RI_CPF", "40731826507");  // check digits right
    r.SetTexto("RI_NOM", "FERNANDA CRISTINA LOPES");
    r.SetTexto("RI_DE1_CPF", "51286409306");
    r.SetInteiro("RI_DE1_TIP", 0);
    r.SetTexto("RI_REN_COD", "10001");
    r.SetData("RI_REN_DAT", QDate(2027, 3, 5));
    r.SetValor("RI_VLR_BRU", 8742.5);
    r.SetValor("RI_VLR_TRI", 8363.32);
    r.SetValor("RI_VLR_IR", 1390.18);
    return r;
}

// The counterpart for R-4020, whose beneficiary is identified by a CNPJ. The IR of 120 is 1% of
// the base of 12000.
TRegistroPagamento Valido4020() {
    TRegistroPagamento r(TLayoutPagamento::De(T::teR4020));
    r.SetTexto("RI_EMP", "001");
    r.SetTexto("RI_COM", "03/2027");
    // With the CNPJ weights the first twelve digits add up to 102, which leaves 3 when divided by
    // 11, so the next digit is 8. With that digit included the sum is 120, which leaves 10, so the
    // last one is 1.
    r.SetTexto("RI_CNPJ", "11222333000181");
    r.SetTexto("RI_NOM", "LIMPEZA E CONSERVAÇÃO LTDA");
    r.SetTexto("RI_REN_COD", "15043");
    r.SetData("RI_REN_DAT", QDate(2027, 3, 12));
    r.SetValor("RI_VLR_BRU", 12000);
    r.SetValor("RI_VLR_BAS", 12000);
    r.SetValor("RI_VLR_IR", 120);
    return r;
}

// One change to a valid record and the single problem it must raise. mudar receives a record of
// the given tipo, built anew for the case.
struct TCasoVerificacao {
    const char* nome;
    T tipo;
    std::function<void(TRegistroPagamento&)> mudar;
    const char* coluna;  // nullptr: no problem expected
    const char* mensagem;
};

TEST(VerificarPagamento, TabelaDeCasos) {
    // Some cases sit on a limit. 11111111111 satisfies the check-digit arithmetic, so it needs a
    // rule of its own. NaN is neither below zero nor above the maximum in a comparison, yet it
    // must be refused. 1e12 is one cent above the maximum, while kValorMaximo itself passes. 58
    // letters plus two accented ones are 62 bytes but 60 characters, so the name's length is
    // counted in characters.
    const TCasoVerificacao casos[] = {
        {"4010 válido", T::teR4010, [](auto&) {}, nullptr, ""},
        {"4020 válido", T::teR4020, [](auto&) {}, nullptr, ""},
        {"sem natureza", T::teR4010, [](auto& r) { r.SetTexto("RI_REN_COD", ""); }, "RI_REN_COD",
         "Informe a natureza do rendimento."},
        {"natureza fora da lista", T::teR4020, [](auto& r) { r.SetTexto("RI_REN_COD", "17015"); },
         "RI_REN_COD", "Natureza do rendimento desconhecida: 17015."},
        {"sem data", T::teR4010, [](auto& r) { r.SetData("RI_REN_DAT", QDate()); }, "RI_REN_DAT",
         "Informe a data do fato gerador"},
        {"CPF com dígito errado", T::teR4010, [](auto& r) { r.SetTexto("RI_CPF", "40731826501"); },
         "RI_CPF",
         "CPF do beneficiário inválido: 40731826501 (os dígitos verificadores não conferem)."},
        {"CPF de um dígito repetido", T::teR4010,
         [](auto& r) { r.SetTexto("RI_CPF", "11111111111"); }, "RI_CPF",
         "CPF do beneficiário inválido: 11111111111 (os dígitos verificadores não conferem)."},
        {"CPF curto", T::teR4010, [](auto& r) { r.SetTexto("RI_CPF", "4073182"); }, "RI_CPF",
         "CPF do beneficiário inválido: 4073182 (os dígitos verificadores não conferem)."},
        {"sem CPF", T::teR4010, [](auto& r) { r.SetTexto("RI_CPF", ""); }, "RI_CPF",
         "Informe o CPF do beneficiário."},
        {"CNPJ com dígito errado", T::teR4020,
         [](auto& r) { r.SetTexto("RI_CNPJ", "11222333000182"); }, "RI_CNPJ",
         "CNPJ do beneficiário inválido: 11222333000182 (os dígitos verificadores não "
         "conferem)."},
        {"CPF do dependente errado", T::teR4010,
         [](auto& r) { r.SetTexto("RI_DE3_CPF", "12345678900"); }, "RI_DE3_CPF",
         "CPF do dependente 3 inválido: 12345678900 (os dígitos verificadores não conferem)."},
        {"agregado sem descrição", T::teR4010,
         [](auto& r) {
             // The CPF has to be there for the description to be demanded: the next case sets the
             // same relation without one and expects no problem. It must also be a valid CPF, or
             // it would raise a second problem.
             r.SetTexto("RI_DE2_CPF", "62390517480");
             r.SetInteiro("RI_DE2_TIP", kItemAgregado);
         },
         "RI_DE2_DES", "Informe a descrição do dependente 2 (Agregado/Outros)."},
        {"relação sem CPF não é verificada", T::teR4010,
         [](auto& r) { r.SetInteiro("RI_DE4_TIP", kItemAgregado); }, nullptr, ""},
        {"valor negativo", T::teR4010, [](auto& r) { r.SetValor("RI_VLR_IR", -0.01); }, "RI_VLR_IR",
         "IR não pode ser negativo."},
        {"valor não finito", T::teR4020,
         [](auto& r) { r.SetValor("RI_CSLL", std::numeric_limits<double>::quiet_NaN()); },
         "RI_CSLL", "CSLL não pode ser negativo."},
        {"valor acima do máximo", T::teR4020, [](auto& r) { r.SetValor("RI_VLR_BRU", 1e12); },
         "RI_VLR_BRU", "Rendimento bruto acima do máximo aceito (999.999.999.999,99)."},
        {"valor máximo", T::teR4020, [](auto& r) { r.SetValor("RI_VLR_BRU", kValorMaximo); },
         nullptr, ""},
        {"nome longo", T::teR4010, [](auto& r) { r.SetTexto("RI_NOM", std::string(61, 'A')); },
         "RI_NOM", "Nome com mais de 60 caracteres."},
        {"nome de 60 com acentos", T::teR4010,
         [](auto& r) { r.SetTexto("RI_NOM", std::string(58, 'A') + "ÇÃ"); }, nullptr, ""},
        {"período fora do intervalo", T::teR4020, [](auto& r) { r.SetTexto("RI_COM", "13/2027"); },
         "RI_COM",
         "Período de apuração inválido: use MM/AAAA, mês de 01 a 12 e ano de 2018 a 2028."},
        {"período vazio", T::teR4010, [](auto& r) { r.SetTexto("RI_COM", "  /    "); }, "RI_COM",
         "Período de apuração inválido: use MM/AAAA, mês de 01 a 12 e ano de 2018 a 2028."},
        {"sem empresa", T::teR4010, [](auto& r) { r.SetTexto("RI_EMP", ""); }, "RI_EMP",
         "Informe a empresa."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRegistroPagamento r = c.tipo == T::teR4010 ? Valido4010() : Valido4020();
        c.mudar(r);
        const auto problemas = VerificarPagamento(r);
        if (!c.coluna) {
            // What follows << is evaluated only when the check fails, so front() isn't called on
            // an empty list.
            EXPECT_TRUE(problemas.empty()) << problemas.front().Mensagem;
            continue;
        }
        // ASSERT ends the test unless there is exactly one problem, which makes problemas[0] valid
        // below. The message is built only on failure; a list that isn't empty then has at least
        // two entries, so index 1 exists.
        ASSERT_EQ(problemas.size(), 1u) << (problemas.empty() ? "" : problemas[1].Mensagem);
        EXPECT_EQ(problemas[0].Coluna, c.coluna);
        EXPECT_EQ(problemas[0].Mensagem, c.mensagem);
    }
}

TEST(RelacaoDoItem, CodigosOficiaisDosDoisLeiautes) {
    // List order: Cônjuge, Companheiro(a), Filho(a), Irmão(ã)..., Pais..., Menor pobre,
    // incapaz, Ex-cônjuge, Agregado/Outros; 8 is refused by layout 2.1.2.
    const char* esperados[] = {"1", "2", "3", "6", "9", "10", "11", "12", "99"};
    // Positions in the list aren't the codes that are sent: position 3 gives 6 and position 8
    // gives 99.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(CodigoReinf(RelacaoDoItem(i)), esperados[i]) << i;
    // Positions just outside 0 to 8 give the code of the first entry instead of an error.
    EXPECT_EQ(CodigoReinf(RelacaoDoItem(-1)), "1");
    EXPECT_EQ(CodigoReinf(RelacaoDoItem(9)), "1");
}

// conferir checks the value that was read. It is null when the text must be refused; motivo is
// compared then.
struct TCasoTexto {
    const char* coluna;
    const char* texto;
    bool aceito;
    std::function<void(const TRegistroPagamento&)> conferir;
    const char* motivo;
};

TEST(LerTexto, TabelaDeCasos) {
    // These helpers return a check that runs later. They capture by copy because their own
    // parameters are gone by then.
    auto valor = [](const char* coluna, double esperado) {
        return [=](const TRegistroPagamento& r) { EXPECT_DOUBLE_EQ(r.Valor(coluna), esperado); };
    };
    auto data = [](int a, int m, int d) {
        return
            [=](const TRegistroPagamento& r) { EXPECT_EQ(r.Data("RI_REN_DAT"), QDate(a, m, d)); };
    };
    auto texto = [](const char* coluna, const char* esperado) {
        return [=](const TRegistroPagamento& r) { EXPECT_EQ(r.Texto(coluna), esperado); };
    };
    // With both separators present the last one is the decimal one: 1.234,56 and 1,234.56 are both
    // 1234.56. A separator that repeats groups thousands, as in 1.234.567. A single one is
    // decimal, so 1.234 has three decimals and is refused instead of being taken for a thousand.
    // -5,00 is accepted here, as the sign is left to VerificarPagamento. An empty relation becomes
    // -1 and an empty RI_13 becomes N.
    const TCasoTexto casos[] = {
        {"RI_VLR_BRU", "1234,56", true, valor("RI_VLR_BRU", 1234.56), ""},
        {"RI_VLR_BRU", "1.234,56", true, valor("RI_VLR_BRU", 1234.56), ""},
        {"RI_VLR_BRU", "1,234.56", true, valor("RI_VLR_BRU", 1234.56), ""},
        {"RI_VLR_BRU", "1234.5", true, valor("RI_VLR_BRU", 1234.5), ""},
        {"RI_VLR_BRU", "1.234.567", true, valor("RI_VLR_BRU", 1234567), ""},
        {"RI_VLR_BRU", " 0,10 ", true, valor("RI_VLR_BRU", 0.10), ""},
        {"RI_VLR_BRU", "", true, valor("RI_VLR_BRU", 0), ""},
        {"RI_VLR_BRU", "999999999999,99", true, valor("RI_VLR_BRU", 999999999999.99), ""},
        {"RI_VLR_BRU", "-5,00", true, valor("RI_VLR_BRU", -5), ""},
        {"RI_VLR_BRU", "1.234", false, nullptr, "valor com mais de duas casas decimais: 1.234"},
        {"RI_VLR_BRU", "12,3x", false, nullptr, "valor não numérico: 12,3x"},
        {"RI_VLR_BRU", "1.23.4,00", false, nullptr, "valor não numérico: 1.23.4,00"},
        {"RI_VLR_BRU", "R$ 10,00", false, nullptr, "valor não numérico: R$ 10,00"},
        {"RI_VLR_BRU", ",", false, nullptr, "valor não numérico: ,"},
        {"RI_VLR_BRU", "99999999999999999999", false, nullptr,
         "valor grande demais: 99999999999999999999"},
        {"RI_REN_DAT", "05/03/2027", true, data(2027, 3, 5), ""},
        {"RI_REN_DAT", "2027-03-05", true, data(2027, 3, 5), ""},
        {"RI_REN_DAT", "29/02/2028", true, data(2028, 2, 29), ""},
        {"RI_REN_DAT", "31/02/2027", false, nullptr, "data impossível: 31/02/2027"},
        {"RI_REN_DAT", "2027-13-01", false, nullptr, "data impossível: 2027-13-01"},
        {"RI_REN_DAT", "5/3/2027", false, nullptr,
         "data em formato desconhecido (use DD/MM/AAAA): 5/3/2027"},
        {"RI_13", "s", true, texto("RI_13", "S"), ""},
        {"RI_13", "", true, texto("RI_13", "N"), ""},
        {"RI_13", "Sim", false, nullptr, "use S ou N: Sim"},
        {"RI_DE1_TIP", "8", true,
         [](const TRegistroPagamento& r) { EXPECT_EQ(r.Inteiro("RI_DE1_TIP"), 8); }, ""},
        {"RI_DE1_TIP", "", true,
         [](const TRegistroPagamento& r) { EXPECT_EQ(r.Inteiro("RI_DE1_TIP"), -1); }, ""},
        {"RI_DE1_TIP", "9", false, nullptr, "relação de dependência inválida (use de -1 a 8): 9"},
        {"RI_CPF", "407.318.265-07", true, texto("RI_CPF", "40731826507"), ""},
        {"RI_CPF", "407318265OO", false, nullptr,
         "documento com caracteres inválidos: 407318265OO"},
        {"RI_COM", "03/2027", true, texto("RI_COM", "03/2027"), ""},
        {"RI_COM", "3/2027", false, nullptr,
         "período em formato desconhecido (use MM/AAAA): 3/2027"},
        {"RI_NOM", "  JOSÉ  ", true, texto("RI_NOM", "JOSÉ"), ""},
        {"RI_XYZ", "1", false, nullptr, "CTBREINF_4010 não tem a coluna RI_XYZ"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.coluna) + " = " + c.texto);
        // A new record for each case, so a value read earlier can't make a later check pass.
        TRegistroPagamento r(TLayoutPagamento::De(T::teR4010));
        std::string motivo;
        // An unexpected answer ends the whole test here; going on with a text that was wrongly
        // accepted or refused would compare against the wrong expectation.
        ASSERT_EQ(r.LerTexto(c.coluna, c.texto, motivo), c.aceito) << motivo;
        if (c.aceito)
            c.conferir(r);
        else
            EXPECT_EQ(motivo, c.motivo);
    }
}

// ---------------------------------------------------------------------------------------
// On the database

class RegistrosPagamento : public TesteMotor {
  protected:
    // Counts through Demo() instead of TPagamentos, so the class under test doesn't vouch for its
    // own writes. The count comes back as text, which is why the tests compare it with "0" or "1".
    std::string Contar(const char* tabela, const std::string& periodo = "03/2027") {
        return Demo().Sql(std::string("SELECT COUNT(*) FROM ") + tabela +
                          " WHERE RI_EMP = '001' AND RI_COM = '" + periodo + "'");
    }
};

TEST_P(RegistrosPagamento, IncluiLeEExcluiComValoresVinculados) {
    TPagamentos p(banco_, T::teR4010);
    TRegistroPagamento r = Valido4010();
    r.SetSim("RI_13", true);
    r.SetSim("RI_RRA", true);
    // Text that would end an SQL string stays data.
    r.SetTexto("RI_NOM", "D'ÁVILA'); DROP TABLE CTBREINF_4010; --");
    r.SetTexto("RI_DE5_CPF", "62390517480");
    r.SetInteiro("RI_DE5_TIP", kItemAgregado);
    r.SetTexto("RI_DE5_DES", "SOBRINHO SOB GUARDA");
    // It is stored as 1390.19: the query below reads 139019 after multiplying by 100, and 874250
    // for 8742.5. Comparing whole cents keeps the expected text free of the way an engine prints
    // decimals.
    r.SetValor("RI_VLR_IR", 1390.185);  // what the field shows: two decimals
    ASSERT_TRUE(p.VerificarInclusao(r).empty());
    p.Incluir({r});

    // read back by the engine's own client: a number, the date in the command line's format
    EXPECT_EQ(Demo().Sql("SELECT RI_NOM, RI_13, RI_DE5_TIP, RI_DE5_DES, RI_REN_DAT, "
                         "CAST(ROUND(RI_VLR_BRU * 100) AS INTEGER), CAST(ROUND(RI_VLR_IR * 100) AS "
                         "INTEGER), RI_RRA FROM CTBREINF_4010 WHERE RI_COM = '03/2027'"),
              "D'ÁVILA'); DROP TABLE CTBREINF_4010; --|S|8|SOBRINHO SOB GUARDA|2027-03-05|"
              "874250|139019|S");

    const TChavePagamento chave = r.Chave();
    const auto lido = p.Ler(chave);
    ASSERT_TRUE(lido.has_value());
    // Going through the layout's own columns also covers those this test left unset, each read
    // with the accessor that fits its type.
    for (const TColunaPagamento& c : lido->Layout().Colunas) {
        SCOPED_TRACE(c.Nome);
        switch (c.Tipo) {
            case TTipoColuna::tcValor:
                // r still holds 1390.185 while the database gave back 1390.19, so the expected
                // side is rounded to cents too. The tolerance of 1e-9 only absorbs the binary
                // error.
                EXPECT_NEAR(lido->Valor(c.Nome), std::round(r.Valor(c.Nome) * 100) / 100, 1e-9);
                break;
            case TTipoColuna::tcRelacao:
                EXPECT_EQ(lido->Inteiro(c.Nome), r.Inteiro(c.Nome));
                break;
            case TTipoColuna::tcData:
                EXPECT_EQ(lido->Data(c.Nome), r.Data(c.Nome));
                break;
            default:
                EXPECT_EQ(lido->Texto(c.Nome), r.Texto(c.Nome));
        }
    }

    // the key includes the thirteenth-salary flag: the ordinary record is another one
    TChavePagamento outra = chave;
    outra.DecimoTerceiro = false;
    EXPECT_FALSE(p.Ler(outra).has_value());
    // The same record passed this check before it was stored; now its key is taken.
    const auto problemas = p.VerificarInclusao(r);
    ASSERT_EQ(problemas.size(), 1u);
    EXPECT_EQ(problemas[0].Coluna, "RI_CPF");
    EXPECT_EQ(problemas[0].Mensagem, "O CPF 40731826507 já tem registro em 03/2027 (13ª Salário).");

    // The other flag makes it another key, so nothing is deleted and the stored row stays. The
    // result is the number of rows removed: 0 here, 1 with the right key.
    EXPECT_EQ(p.Excluir(outra), 0);
    EXPECT_EQ(Contar("CTBREINF_4010"), "1");
    EXPECT_EQ(p.Excluir(chave), 1);
    EXPECT_EQ(Contar("CTBREINF_4010"), "0");
}

TEST_P(RegistrosPagamento, LoteGravaTudoOuNada) {
    TPagamentos p(banco_, T::teR4020);
    TRegistroPagamento a = Valido4020(), b = Valido4020(), c = Valido4020();
    b.SetTexto("RI_CNPJ", "45997418000153");
    c.SetTexto("RI_CNPJ", a.Texto("RI_CNPJ"));  // the table's key refuses it
    // c has the same key as a, so the three can't all go in. The count of 0 that follows shows
    // that the rows which could have been stored were undone as well.
    EXPECT_THROW(p.Incluir({a, b, c}), EBancoDados);
    EXPECT_EQ(Contar("CTBREINF_4020"), "0");
    // The failure must not leave a transaction open, or it would still surround the next batch.
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    p.Incluir({a, b});
    EXPECT_EQ(Contar("CTBREINF_4020"), "2");
    // 120.00 read as whole cents is 12000. In the client's output | separates the columns and a
    // line break the rows.
    EXPECT_EQ(
        Demo().Sql("SELECT RI_CNPJ, CAST(ROUND(RI_VLR_IR * 100) AS INTEGER) FROM CTBREINF_4020 "
                   "WHERE RI_COM = '03/2027' ORDER BY RI_CNPJ"),
        "11222333000181|12000\n45997418000153|12000");
}

TEST_P(RegistrosPagamento, PeriodoDoDemoLidoComDatasEValores) {
    TPagamentos p(banco_, T::teR4010);
    const auto registros = p.Periodo("001", "11/2026");
    // An empty list would make the loop below check nothing.
    ASSERT_FALSE(registros.empty());
    bool decimo = false;
    for (const auto& r : registros) {
        SCOPED_TRACE(r.Texto("RI_CPF"));
        // The demo's own rows must pass the checks made on new records, so reading them back may
        // not lose or alter a value that those checks look at.
        EXPECT_TRUE(VerificarPagamento(r).empty()) << VerificarPagamento(r).front().Mensagem;
        EXPECT_EQ(r.Data("RI_REN_DAT").month(), 11);
        decimo = decimo || r.Sim("RI_13");
    }
    EXPECT_TRUE(decimo) << "o demo tem um 13º salário";
    // another company's records stay out
    EXPECT_EQ(p.Periodo("0' OR '1'='1", "11/2026").size(), 0u);
}

// TEST_P only defines the bodies; this line makes them run on the engines.
NV_INSTANCIAR_MOTORES(RegistrosPagamento);

}  // namespace
