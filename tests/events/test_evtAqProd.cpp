// R-2055 (acquisition of rural production): full and minimal documents judged by the
// official XSDs and xmlsec1 under both 2.1 layouts, and a table of presence and
// repetition rules.
#include <gtest/gtest.h>

#include "events/evtAqProd.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r2055;
using namespace nvteste;

namespace {

// The base for the full document and for the rule table. Fields not set here keep their defaults,
// among them the withheld amounts and indOpcCP, and the test below checks how some of those are
// written.
void PreencherMinimo(TevtAqProd& e) {
    e.Sequencia = 1;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.nrInsc = "11222333000181";
    TideEstabAdquir& adq = e.infoAquisProd.ideEstabAdquir;
    adq.nrInscAdq = "11222333000181";
    adq.ideProdutor.tpInscProd = TTipoInscricao::tiCPF;
    adq.ideProdutor.nrInscProd = "52998224725";
    TdetAquisCollectionItem& d = adq.ideProdutor.detAquis.New();
    d.indAquis = TIndicadorAquisicao::iaq1;
    d.vlrBruto = 500;
}

void PreencherCompleto(TevtAqProd& e) {
    PreencherMinimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
    TideEstabAdquir& adq = e.infoAquisProd.ideEstabAdquir;
    adq.tpInscAdq = TTipoInscricao::tiCAEPF;
    adq.nrInscAdq = "12345678901234";
    adq.ideProdutor.tpInscProd = TTipoInscricao::tiCNPJ;
    adq.ideProdutor.nrInscProd = "44555666000172";
    adq.ideProdutor.indOpcCP = "S";
    // Drops the acquisition that PreencherMinimo added. Keeping it would make seven with the six
    // below, one over the limit that the rule table checks.
    adq.ideProdutor.detAquis.Clear();
    for (int i = 0; i < 6; ++i) {
        TdetAquisCollectionItem& d = adq.ideProdutor.detAquis.New();
        // The cast runs through the values 0 to 5, so the six acquisitions have different kinds.
        d.indAquis = static_cast<TIndicadorAquisicao>(i);
        d.vlrBruto = 10000.25 + i;
        d.vlrCPDescPR = 120;
        d.vlrRatDescPR = 10;
        d.vlrSenarDesc = 20;
        for (int k = 0; k < 2; ++k) {
            TinfoProcJudCollectionItem& p = d.infoProcJud.New();
            // Appends 0 or 1 to 19 digits, giving two distinct 20-digit numbers within an
            // acquisition.
            p.nrProcJud = "1234567890123456789" + std::to_string(k);
            p.codSusp = "98765";
            p.vlrCPNRet = 12;
            p.vlrRatNRet = 1;
            p.vlrSenarNRet = 2;
        }
    }
}

}  // namespace

class AqProdVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(AqProdVersao, CompletoEMinimoAssinadosEValidados) {
    TComponenteReinfTeste comp(GetParam());
    {
        TevtAqProd e(&comp);
        PreencherCompleto(e);
        // Stops the test here on failure, since the value checks below need a processed document.
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_EQ(Valor(e.TextoXML, "tpInscAdq"), "3");
        EXPECT_EQ(Valor(e.TextoXML, "nrInscProd"), "44555666000172");
        EXPECT_EQ(Valor(e.TextoXML, "indOpcCP"), "S");
        EXPECT_EQ(Ocorrencias(e.TextoXML, "detAquis"), 6u);
        // Two processes in each of the six acquisitions.
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoProcJud"), 12u);
    }
    {
        TevtAqProd e(&comp);
        PreencherMinimo(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        // An amount that was not set is still written, as zero with a decimal comma, while the
        // unset indOpcCP and the empty process list leave no element.
        EXPECT_EQ(Valor(e.TextoXML, "vlrSenarDesc"), "0,00");
        EXPECT_FALSE(Tem(e.TextoXML, "indOpcCP"));
        EXPECT_FALSE(Tem(e.TextoXML, "infoProcJud"));
    }
}

// The last argument names each instance after its layout, so a failure shows which version broke.
INSTANTIATE_TEST_SUITE_P(Leiautes, AqProdVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

TEST(AqProdRegras, PresencaERepeticao) {
    using C = TCasoRegra<TevtAqProd>;
    // Each row gives a name, a change to the minimal event, text expected in an alert (null
    // demands no alerts at all), and an element with its expected count. Rows that break a limit
    // still expect the extra items in the document, because the writer reports them and does not
    // drop them.
    const C casos[] = {
        {"sem aquisição",
         [](TevtAqProd& e) { e.infoAquisProd.ideEstabAdquir.ideProdutor.detAquis.Clear(); },
         "detAquis", "detAquis", 0},
        {"sete aquisições",
         [](TevtAqProd& e) {
             // Six more on top of the one from PreencherMinimo make seven.
             for (int i = 0; i < 6; ++i) e.infoAquisProd.ideEstabAdquir.ideProdutor.detAquis.New();
         },
         "Máximo 6", "detAquis", 7},
        {"51 processos",
         [](TevtAqProd& e) {
             // Index 0 exists because PreencherMinimo has already added one acquisition.
             auto& d = e.infoAquisProd.ideEstabAdquir.ideProdutor.detAquis[0];
             for (int i = 0; i < 51; ++i) d.infoProcJud.New().nrProcJud = "1";
         },
         "Máximo 50", "infoProcJud", 51},
        {"produtor sem inscrição",
         [](TevtAqProd& e) { e.infoAquisProd.ideEstabAdquir.ideProdutor.nrInscProd.clear(); },
         "nrInscProd", "nrInscProd", 1},
        {"opção pela folha só quando dada",
         [](TevtAqProd& e) { e.infoAquisProd.ideEstabAdquir.ideProdutor.indOpcCP = "S"; }, nullptr,
         "indOpcCP", 1},
    };
    TComponenteReinfTeste comp;
    for (const C& caso : casos) {
        // A new event for each row keeps one row's change from reaching the next; the component
        // can be shared.
        TevtAqProd e(&comp);
        PreencherMinimo(e);
        // The event is passed twice, once as the general event to generate and once as the
        // concrete type that the row's change needs. A failed generation ends that call alone, so
        // the remaining rows still run.
        VerificarCaso(e, e, caso);
    }
}
