/*
 * Checks dates and loosely typed values at their edges: an all-zero date counts as empty,
 * impossible dates throw, and unreadable text converts to no value instead of zero.
 */
#include "xml/Valor.h"

#include <gtest/gtest.h>

using namespace nv;

TEST(Valor, DataZeroSignificaNaoInformada) {
    EXPECT_TRUE(TDataHora::Zero().Vazia());
    EXPECT_FALSE(TDataHora::Data(2024, 1, 31).DataVazia());
    EXPECT_EQ(TDataHora::Data(2024, 2, 9).FormatarData(), "2024-02-09");
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((TDataHora{2024, 2, 9, 7, 5, 3}).FormatarDataHora(), "2024-02-09T07:05:03");
}

TEST(Valor, CriarRecusaDataOuHoraInvalida) {
    EXPECT_NO_THROW(TDataHora::Criar(2024, 2, 29));
    // 2023 is not a leap year, so the day accepted for 2024 must throw here.
    EXPECT_THROW(TDataHora::Criar(2023, 2, 29), EConvertError);
    EXPECT_THROW(TDataHora::Criar(2024, 13, 1), EConvertError);
    EXPECT_THROW(TDataHora::Criar(2024, 1, 1, 24, 0, 0), EConvertError);
}

TEST(Valor, ConversoesNumericas) {
    struct Caso {
        TValor v;
        std::optional<double> d;
    } casos[] = {
        {std::string("1234,5"), 1234.5}, {std::string(" 12.25 "), 12.25}, {std::string("abc"), {}},
        {std::string(""), {}},           {int64_t{7}, 7.0},                 {TValor{}, {}},
    };
    // Exact comparison works because 1234.5, 12.25 and 7 have exact binary forms.
    for (auto& c : casos) EXPECT_EQ(ValorComoDouble(c.v), c.d) << ValorComoTexto(c.v);
    EXPECT_EQ(ValorComoInteiro(std::string("42")), 42);
    EXPECT_EQ(ValorComoInteiro(std::string("4x2")), std::nullopt);
    EXPECT_EQ(ValorComoTexto(1234.5), "1234.5");
    EXPECT_EQ(ValorComoTexto(int64_t{-3}), "-3");
}
