// R-4040 (payments to beneficiaries not identified): full and minimal documents judged by
// the official XSDs and xmlsec1 under both 2.1 layouts, the fields and limits of one layout
// only, and a table of presence and repetition rules.
#include <gtest/gtest.h>

#include "events/evtBenefNId.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r4040;
using namespace nvteste;

namespace {

// Fills one payment of March 2024, with dia as the day of the month. Tax withheld, booking date
// and processes are left untouched, which keeps them out of the minimum document.
void PreencherPagamento(TinfoPgtoCollectionItem& p, int dia) {
    p.dtFG = TDataHora::Data(2024, 3, dia);
    p.vlrLiq = 850;
    p.vlrBaseIR = 1000;
    p.descr = "Pagamento sem identificação";
}

// One nature with one payment, dated the 5th. The cases and PreencherCompleto rely on index 0 of
// both lists being there.
void PreencherMinimo(TevtBenefNId& e) {
    e.Sequencia = 1;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.nrInscEstab = "11222333000181";
    TideNatCollectionItem& n = e.ideEstab.ideNat.New();
    n.natRend = "19001";
    PreencherPagamento(n.infoPgto.New(), 5);
}

// Adds the optional parts to the minimum. The result is 2 natures, 4 payments and 8 processes, the
// counts expected by the signed test.
void PreencherCompleto(TevtBenefNId& e) {
    PreencherMinimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
    e.ideEstab.ideEvtAdic = "ADIC0001";
    e.ideEstab.ideNat.New().natRend = "19009";
    // Goes over both natures, including the one from the minimum, whose payment is removed first
    // so that each ends with exactly two, on the 10th and the 11th.
    for (std::size_t i = 0; i < e.ideEstab.ideNat.Count(); ++i) {
        TideNatCollectionItem& n = e.ideEstab.ideNat[i];
        n.infoPgto.Clear();
        for (int d = 0; d < 2; ++d) {
            TinfoPgtoCollectionItem& p = n.infoPgto.New();
            PreencherPagamento(p, 10 + d);
            p.vlrIR = 150;
            p.dtEscrCont = TDataHora::Data(2024, 3, 31);
            for (int k = 0; k < 2; ++k) {
                TinfoProcRetIRCollectionItem& r = p.infoProcRet.New();
                r.tpProcRet = TTipoProcesso::tpJudicial;
                r.nrProcRet = "123456789012345678901";
                r.codSusp = "44";
                r.vlrBaseSuspIR = 100;
                r.vlrNIR = 15;
                r.vlrDepIR = 15;
            }
        }
    }
}

}  // namespace

class BenefNIdVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(BenefNIdVersao, CompletoEMinimoAssinadosEValidados) {
    // Doubles as the expected presence of the fields that only 2.1.2 has, and negated, of those
    // required only in 2.1.1.
    const bool v02 = GetParam() == TVersaoReinf::v2_01_02;
    TComponenteReinfTeste comp(GetParam());
    {
        TevtBenefNId e(&comp);
        PreencherCompleto(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_EQ(Ocorrencias(e.TextoXML, "ideNat"), 2u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoPgto"), 4u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoProcRet"), 8u);
        // The accents set in PreencherPagamento are gone from the document: ção is written as cao.
        EXPECT_EQ(Valor(e.TextoXML, "descr"), "Pagamento sem identificacao");
        // Fields of layout 2.1.2 only.
        EXPECT_EQ(Tem(e.TextoXML, "ideEvtAdic"), v02);
        // One date for each of the four payments; 2.1.1 drops the value although it was filled.
        EXPECT_EQ(Ocorrencias(e.TextoXML, "dtEscrCont"), v02 ? 4u : 0u);
    }
    {
        TevtBenefNId e(&comp);
        PreencherMinimo(e);
        // Zero is the value that tells a required amount from an optional one: the first is
        // written as zero, the second is left out.
        e.ideEstab.ideNat[0].infoPgto[0].vlrLiq = 0;
        ASSERT_TRUE(AceitoSemAlertas(e));
        // The net amount is required in 2.1.1 only.
        EXPECT_EQ(Tem(e.TextoXML, "vlrLiq"), !v02);
        EXPECT_FALSE(Tem(e.TextoXML, "vlrIR"));
        EXPECT_FALSE(Tem(e.TextoXML, "infoProcRet"));
    }
}

// The layout name becomes the suffix of the test name, where GoogleTest takes only letters, digits
// and underscores and asks for unique names.
INSTANTIATE_TEST_SUITE_P(Leiautes, BenefNIdVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

TEST(BenefNIdRegras, PresencaERepeticao) {
    using C = TCasoRegra<TevtBenefNId>;
    // n is the total wanted, not the number to add: the loop starts at 1 because the minimum
    // already has one nature, so 3 adds two. Each new one gets a payment, otherwise the missing
    // payment would raise an alert of its own.
    auto naturezas = [](TevtBenefNId& e, int n) {
        for (int i = 1; i < n; ++i) {
            auto& nat = e.ideEstab.ideNat.New();
            nat.natRend = "19009";
            PreencherPagamento(nat.infoPgto.New(), 1);
        }
    };
    const C casos[] = {
        {"sem natureza", [](TevtBenefNId& e) { e.ideEstab.ideNat.Clear(); }, "ideNat", "ideNat", 0},
        {"natureza sem pagamento", [](TevtBenefNId& e) { e.ideEstab.ideNat[0].infoPgto.Clear(); },
         "infoPgto", "infoPgto", 0},
        {"32 pagamentos",
         [](TevtBenefNId& e) {
             // 31 added to the one of the minimum make 32, one over the limit.
             for (int i = 0; i < 31; ++i)
                 PreencherPagamento(e.ideEstab.ideNat[0].infoPgto.New(), 1);
         },
         "Máximo 31", "infoPgto", 32},
        {"51 processos",
         [](TevtBenefNId& e) {
             // The minimum has no process, so here the 51 are all added. The number is filled so
             // that an empty one does not bring alerts of its own.
             for (int i = 0; i < 51; ++i)
                 e.ideEstab.ideNat[0].infoPgto[0].infoProcRet.New().nrProcRet = "1";
         },
         "Máximo 50", "infoProcRet", 51},
        {"pagamento sem descrição",
         [](TevtBenefNId& e) { e.ideEstab.ideNat[0].infoPgto[0].descr.clear(); }, "descr", "descr",
         1},
    };
    TComponenteReinfTeste comp;
    // A new event for each case, since the adjustments leave the lists changed.
    for (const C& caso : casos) {
        TevtBenefNId e(&comp);
        PreencherMinimo(e);
        VerificarCaso(e, e, caso);
    }
    // Three natures are the limit of 2.1.2, two of 2.1.1.
    for (TVersaoReinf v : kVersoesOficiais) {
        TComponenteReinfTeste c(v);
        TevtBenefNId e(&c);
        PreencherMinimo(e);
        naturezas(e, 3);
        // Going over a limit does not make the generation fail: the call still returns true and
        // the excess shows only in the alerts.
        ASSERT_TRUE(e.GerarDocumento());
        const std::string alertas = ListaAlertas(e);
        if (v == TVersaoReinf::v2_01_02)
            EXPECT_EQ(alertas, "");
        else
            EXPECT_NE(alertas.find("Máximo 2"), std::string::npos) << alertas;
    }
}
