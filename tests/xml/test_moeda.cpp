// Four-place amounts: reading decimal text and doubles (half to even beyond the fourth
// place), exact sums where doubles drift, the one rounding of a product, truncation to
// cents, and the two display forms.
#include "xml/Moeda.h"

#include <gtest/gtest.h>

#include <limits>

using namespace nv;

TEST(Moeda, LerTextoArredondaMetadeParaOPar) {
    struct Caso {
        const char* texto;
        std::optional<int64_t> decimos;
    } casos[] = {
        {"12", 120000},
        {" -0.125 ", -1250},
        {"+3.", 30000},
        {".5", 5000},
        {"1234.5678", 12345678},
        {"0.00125", 12},        // half: 12 is even
        {"0.00135", 14},        // half: 13 is odd, up to 14
        {"0.001251", 13},       // just above half
        {"0.00124999", 12},     // just below half
        {"-0.00135", -14},      // the same on the negative side
        {"0.99995", 10000},     // the carry reaches the units
        {"0.000050000000", 0},  // half of the last place, ties to zero
        {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
        {"922337203685477.5808", std::nullopt},
        {"1e3", std::nullopt},
        {"12,50", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto lido = TMoeda::LerTexto(c.texto);
        ASSERT_EQ(lido.has_value(), c.decimos.has_value());
        if (lido) {
            EXPECT_EQ(lido->Decimos(), *c.decimos);
        }
    }
}

TEST(Moeda, DeDoubleTomaODecimalQueODoubleRepresenta) {
    struct Caso {
        double valor;
        std::optional<int64_t> decimos;
    } casos[] = {
        {0.1, 1000},
        {1234.56, 12345600},
        {0.30000000000000004, 3000},  // 0.1 + 0.2 in binary
        {2.00005, 20000},             // the double reads back as 2.00005: a tie, to even
        {2.00015, 20002},
        {-8.339, -83390},
        {9e14, 9000000000000000000},
        {1e15, std::nullopt},  // beyond the range
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        const auto lido = TMoeda::DeDouble(c.valor);
        ASSERT_EQ(lido.has_value(), c.decimos.has_value());
        if (lido) {
            EXPECT_EQ(lido->Decimos(), *c.decimos);
        }
    }
}

TEST(Moeda, SomasExatasOndeODoubleDeriva) {
    double d = 0;
    TMoeda m;
    for (int i = 0; i < 1000; ++i) {
        d += 0.1;
        m += *TMoeda::LerTexto("0.1");
    }
    EXPECT_NE(d, 100.0);
    EXPECT_EQ(m, TMoeda::Inteiro(100));
    EXPECT_EQ((m - TMoeda::Inteiro(150)).Texto(), "-50.0000");
    EXPECT_EQ(-TMoeda::Bruto(5), TMoeda::Bruto(-5));
    EXPECT_LT(TMoeda::Bruto(-1), TMoeda());
    EXPECT_THROW(TMoeda::Bruto(std::numeric_limits<int64_t>::max()) + TMoeda::Bruto(1),
                 EMoedaForaDoAlcance);
}

TEST(Moeda, ProdutoArredondaUmaVez) {
    const auto v = [](const char* t) { return *TMoeda::LerTexto(t); };
    struct Caso {
        TMoeda a, b;
        int64_t divisor;
        const char* esperado;
    } casos[] = {
        {v("1.5"), v("200"), 100, "3.0000"},     // 1.5 % of 200
        {v("4.5"), v("185.31"), 100, "8.3390"},  // a tax that is then truncated
        {v("1.5"), v("-170"), 100, "-2.5500"},   // a negative revenue
        {v("0.0013"), v("0.04"), 1, "0.0001"},   // 0.000052 up
        {v("0.0625"), v("0.04"), 1, "0.0025"},   // exact
        {v("0.00125"), v("1"), 1, "0.0012"},     // already rounded on reading
        {v("0.0005"), v("0.5"), 1, "0.0002"},    // 0.00025: a tie, to even (2)
        {v("0.0007"), v("0.5"), 1, "0.0004"},    // 0.00035: a tie, to even (4)
        {v("-0.0007"), v("0.5"), 1, "-0.0004"}, {v("2.5"), v("1"), 1, "2.5000"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.esperado);
        EXPECT_EQ(TMoeda::Produto(c.a, c.b, c.divisor).Texto(), c.esperado);
    }
    // A running value takes the next product before the one rounding.
    EXPECT_EQ(TMoeda::SomaDoProduto(v("0.0001"), v("0.0025"), v("0.02")).Texto(), "0.0002");
    EXPECT_EQ(TMoeda::SomaDoProduto(v("0.0002"), v("0.0025"), v("0.02")).Texto(), "0.0002");
    EXPECT_EQ(TMoeda::SomaDoProduto(v("10"), v("100"), v("0.03")).Texto(), "13.0000");
    EXPECT_THROW(TMoeda::Produto(v("1"), v("1"), 0), EMoedaForaDoAlcance);
    EXPECT_THROW(TMoeda::Produto(v("900000000000000"), v("900000000000000")), EMoedaForaDoAlcance);
}

TEST(Moeda, TruncarEFormatar) {
    const auto v = [](const char* t) { return *TMoeda::LerTexto(t); };
    EXPECT_EQ(v("8.339").TruncadoNosCentavos().Texto(), "8.3300");
    EXPECT_EQ(v("-8.339").TruncadoNosCentavos().Texto(), "-8.3300");
    EXPECT_EQ(v("0.0099").TruncadoNosCentavos().Texto(), "0.0000");

    struct Caso {
        const char* valor;
        const char* simples;
        const char* milhares;
    } casos[] = {
        {"0", "0.00", "0.00"},
        {"1234567.891", "1234567.89", "1,234,567.89"},
        {"999.995", "1000.00", "1,000.00"},  // half a cent up, away from zero
        {"-2.555", "-2.56", "-2.56"},        // and away from zero below it
        {"-0.004", "0.00", "0.00"},          // no sign on a zero
        {"100", "100.00", "100.00"},
        {"123456", "123456.00", "123,456.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(v(c.valor).Formatar(), c.simples);
        EXPECT_EQ(v(c.valor).Formatar(true), c.milhares);
    }
    EXPECT_DOUBLE_EQ(v("1234.56").ComoDouble(), 1234.56);
    EXPECT_EQ(TMoeda::DeDouble(v("0.1").ComoDouble()), v("0.1"));
}
