// R-2050 (commercialisation of rural production): full and minimal documents judged by
// the official XSDs and xmlsec1 under both 2.1 layouts, and a table of presence and
// repetition rules.
#include <gtest/gtest.h>

#include "events/evtComProd.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r2050;
using namespace nvteste;

namespace {

// Builds the smallest document the tests here treat as acceptable: one tipoCom item and no
// infoProc. Values not set here keep their defaults, and the minimal test relies on that.
// PreencherCompleto and the rule table both start from this state, so a change here reaches them
// too.
void PreencherMinimo(TevtComProd& e) {
    e.Sequencia = 1;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.nrInsc = "11222333000181";
    TideEstab& est = e.infoComProd.ideEstab;
    est.nrInscEstab = "11222333000181";
    est.vlrRecBrutaTotal = 1000;
    // New() adds an item to the collection and returns a reference to it, so the item is filled in
    // place.
    TtipoComCollectionItem& t = est.tipoCom.New();
    t.indCom = TIndicadorComercializacao::ico1;
    t.vlrRecBruta = 1000;
}

void PreencherCompleto(TevtComProd& e) {
    PreencherMinimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
    TideEstab& est = e.infoComProd.ideEstab;
    est.vlrRecBrutaTotal = 250000.55;
    est.vlrCPApur = 3000.10;
    est.vlrRatApur = 250.01;
    est.vlrSenarApur = 625.5;
    est.vlrCPSuspTotal = 120;
    est.vlrRatSuspTotal = 10;
    est.vlrSenarSuspTotal = 25;
    // Drops the item left by PreencherMinimo. Without this the loop would end with five items, one
    // over the limit of 4 checked in the rule table.
    est.tipoCom.Clear();
    const TIndicadorComercializacao ind[] = {
        TIndicadorComercializacao::ico1, TIndicadorComercializacao::ico7,
        TIndicadorComercializacao::ico8, TIndicadorComercializacao::ico9};
    for (TIndicadorComercializacao i : ind) {
        TtipoComCollectionItem& t = est.tipoCom.New();
        t.indCom = i;
        t.vlrRecBruta = 62500.13;
        // Each type gets two processes, one administrative and one judicial, so the four types
        // yield 4 x 2 = 8 infoProc groups.
        for (int k = 0; k < 2; ++k) {
            TinfoProcCollectionItem& p = t.infoProc.New();
            p.tpProc = k == 0 ? TTipoProcesso::tpAdministrativo : TTipoProcesso::tpJudicial;
            // Nineteen fixed digits plus k give a 20-digit number that differs between the two
            // processes of a type.
            p.nrProc = "1234567890123456789" + std::to_string(k);
            p.codSusp = "12345678901234";
            p.vlrCPSusp = 30;
            p.vlrRatSusp = 2.5;
            p.vlrSenarSusp = 6.25;
        }
    }
}

}  // namespace

class ComProdVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(ComProdVersao, CompletoEMinimoAssinadosEValidados) {
    // Declared ahead of both blocks because each event keeps working with this component, which
    // must outlive them.
    TComponenteReinfTeste comp(GetParam());
    {
        TevtComProd e(&comp);
        PreencherCompleto(e);
        // Has to come before the reads of TextoXML, as nothing else in the block produces the
        // document. A failure here ends the test, including the minimal block.
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_EQ(Valor(e.TextoXML, "nrRecibo"), "12345-12-1234-1234-123");
        // Amounts come out with a decimal comma and two places: 250000.55 becomes 250000,55 and 25
        // becomes 25,00.
        EXPECT_EQ(Valor(e.TextoXML, "vlrRecBrutaTotal"), "250000,55");
        EXPECT_EQ(Valor(e.TextoXML, "vlrSenarSuspTotal"), "25,00");
        EXPECT_EQ(Ocorrencias(e.TextoXML, "tipoCom"), 4u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoProc"), 8u);
        EXPECT_EQ(Valor(e.TextoXML, "codSusp"), "12345678901234");
    }
    {
        TevtComProd e(&comp);
        PreencherMinimo(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        // Required amounts are written even when zero; optional ones are left out.
        EXPECT_EQ(Valor(e.TextoXML, "vlrCPApur"), "0,00");
        EXPECT_FALSE(Tem(e.TextoXML, "vlrCPSuspTotal"));
        EXPECT_FALSE(Tem(e.TextoXML, "nrRecibo"));
        EXPECT_FALSE(Tem(e.TextoXML, "infoProc"));
    }
}

// Runs the suite once per official layout. GoogleTest needs the names from the lambda to be
// unique.
INSTANTIATE_TEST_SUITE_P(Leiautes, ComProdVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

TEST(ComProdRegras, PresencaERepeticao) {
    using C = TCasoRegra<TevtComProd>;
    // Each row holds a description, a change to the minimal document, the alert text expected
    // (nullptr for none), and a tag with the number of times it should appear.
    const C casos[] = {
        {"sem tipo de comercialização",
         [](TevtComProd& e) { e.infoComProd.ideEstab.tipoCom.Clear(); }, "tipoCom", "tipoCom", 0},
        {"cinco tipos de comercialização",
         [](TevtComProd& e) {
             // The minimal document already has one item, so four more make five. The expected
             // count of 5 shows that the surplus item is still written despite the alert.
             for (int i = 0; i < 4; ++i) e.infoComProd.ideEstab.tipoCom.New();
         },
         "Máximo 4", "tipoCom", 5},
        {"51 processos",
         [](TevtComProd& e) {
             for (int i = 0; i < 51; ++i) {
                 auto& p = e.infoComProd.ideEstab.tipoCom[0].infoProc.New();
                 // Filled so that this row exercises the limit alone; a missing number has its own
                 // row below.
                 p.nrProc = "123";
             }
         },
         "Máximo 50", "infoProc", 51},
        {"estabelecimento vazio",
         [](TevtComProd& e) { e.infoComProd.ideEstab.nrInscEstab.clear(); }, "nrInscEstab",
         "nrInscEstab", 1},
        {"processo sem número",
         [](TevtComProd& e) { e.infoComProd.ideEstab.tipoCom[0].infoProc.New(); }, "nrProc",
         "infoProc", 1},
        {"retificação leva o recibo",
         [](TevtComProd& e) {
             e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
             e.ideEvento.nrRecibo = "1-2-3";
         },
         nullptr, "nrRecibo", 1},
        {"suspensões opcionais só com valor",
         [](TevtComProd& e) { e.infoComProd.ideEstab.vlrRatSuspTotal = 1; }, nullptr,
         "vlrRatSuspTotal", 1},
    };
    TComponenteReinfTeste comp;
    for (const C& caso : casos) {
        // A new event per row keeps one row's change from leaking into the next. It is filled
        // first because some changes index tipoCom[0].
        TevtComProd e(&comp);
        PreencherMinimo(e);
        VerificarCaso(e, e, caso);
    }
}
