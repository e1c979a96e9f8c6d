// Period fields: what counts as empty, the check on leaving the field, the month's first
// and last day, and the texts derived from the period.
#include <gtest/gtest.h>

#include <string>

#include "workflow/Periodo.h"

namespace {

using namespace nv;

TEST(Periodo, VazioEhOCampoIntocadoOuSemDigitos) {
    struct Caso {
        const char* texto;
        bool vazio;
    } casos[] = {
        {"  /    ", true},  {"", true},         {"/", true},        {" / ", true}, {"\t/\t", true},
        {"11/2026", false}, {"1 /    ", false}, {"  /2026", false}, {"//", false}, {"0", false},
    };
    for (const auto& c : casos) EXPECT_EQ(PeriodoVazio(c.texto), c.vazio) << '"' << c.texto << '"';
}

TEST(Periodo, ConferenciaAoSairDoCampo) {
    struct Caso {
        const char* texto;
        bool aceito;
    } casos[] = {
        // empty, in every form, passes
        {"  /    ", true},
        {"", true},
        // the ranges, on both ends
        {"01/2018", true},
        {"12/2028", true},
        {"11/2026", true},
        {"00/2026", false},
        {"13/2026", false},
        {"12/2017", false},
        {"01/2029", false},
        {"01/2030", false},
        {"99/9999", false},
        // incomplete digits: trimmed month or year too short
        {"1 /2026", false},
        {" 1/2026", false},
        {"11/ 026", false},
        {"11/202 ", false},
        {"11/    ", false},
        {"  /2026", false},
        // a text shorter than the mask
        {"11/20", false},
        {"11", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(PeriodoAceito(c.texto), c.aceito) << '"' << c.texto << '"';
}

TEST(Periodo, MascaraDaLinhaDeComando) {
    EXPECT_TRUE(PeriodoCabeNaMascara("11/2026"));
    EXPECT_TRUE(PeriodoCabeNaMascara("  /    "));
    EXPECT_TRUE(PeriodoCabeNaMascara("13/2030"));  // the mask holds it; the check refuses it
    for (const char* t : {"11-2026", "1/2026", "11/26", "11/20266", "ab/2026", "0z/2020", "11/2o26",
                          "", "11/2026 ", "\n1/2026"})
        EXPECT_FALSE(PeriodoCabeNaMascara(t)) << '"' << t << '"';
}

TEST(Periodo, PrimeiroEUltimoDiaDoMes) {
    struct Caso {
        const char* periodo;
        const char* ultimo;
    } casos[] = {
        {"01/2026", "31/01/2026"}, {"02/2026", "28/02/2026"}, {"02/2024", "29/02/2024"},
        {"02/2000", "29/02/2000"}, {"02/1900", "28/02/1900"}, {"04/2026", "30/04/2026"},
        {"06/2025", "30/06/2025"}, {"09/2025", "30/09/2025"}, {"11/2026", "30/11/2026"},
        {"12/2026", "31/12/2026"}, {"07/2027", "31/07/2027"}, {"08/2027", "31/08/2027"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(UltimoDiaPeriodo(c.periodo), c.ultimo) << c.periodo;
        EXPECT_EQ(PrimeiroDiaPeriodo(c.periodo), std::string("01/") + c.periodo);
        EXPECT_EQ(DescricaoPeriodo(c.periodo), std::string("01/") + c.periodo + " a " + c.ultimo);
    }
}

TEST(Periodo, DatasDeUmPeriodoQueNaoEhMesSaoVazias) {
    for (const char* t :
         {"  /    ", "13/2026", "00/2026", "1 /2026", "11/0000", "ab/cdef", "", "11/2026x"}) {
        EXPECT_EQ(PrimeiroDiaPeriodo(t), "") << t;
        EXPECT_EQ(UltimoDiaPeriodo(t), "") << t;
        EXPECT_EQ(DescricaoPeriodo(t), "") << t;
    }
}

}  // namespace
