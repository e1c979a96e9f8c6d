// R-4080 (withholding on receipts): full and minimal documents judged by the official XSDs
// and xmlsec1 under both 2.1 layouts, the field of one layout only, and a table of presence
// and repetition rules.
#include <gtest/gtest.h>

#include "events/evtRetRec.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r4080;
using namespace nvteste;

namespace {

// dia sets only the day, always within March 2024, the month PreencherMinimo puts in perApur, so
// it has to stay between 1 and 31. Base and gross are both 10000, and 150 is 1.5% of that.
void PreencherRecebimento(TinfoRecCollectionItem& r, int dia) {
    r.dtFG = TDataHora::Data(2024, 3, dia);
    r.vlrBruto = 10000;
    r.vlrBaseIR = 10000;
    r.vlrIR = 150;
}

// Leaves exactly one ideRend holding one infoRec and no infoProcRet. The items are appended with
// New(), so a second call on the same event would add another ideRend instead of resetting the
// first. The rule table relies on this shape when it indexes ideRend[0].infoRec[0].
void PreencherMinimo(TevtRetRec& e) {
    e.Sequencia = 1;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.nrInscEstab = "11222333000181";
    e.ideEstab.ideFont.cnpjFont = "44555666000172";
    TideRendCollectionItem& r = e.ideEstab.ideFont.ideRend.New();
    r.natRend = "20001";
    PreencherRecebimento(r.infoRec.New(), 5);
}

void PreencherCompleto(TevtRetRec& e) {
    PreencherMinimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
    // Joins the item PreencherMinimo already added, so the loop below runs over two ideRend items.
    e.ideEstab.ideFont.ideRend.New().natRend = "20002";
    for (std::size_t i = 0; i < e.ideEstab.ideFont.ideRend.Count(); ++i) {
        TideRendCollectionItem& rend = e.ideEstab.ideFont.ideRend[i];
        rend.observ = "Rendimento recebido";
        // The first ideRend still holds the receipt from PreencherMinimo. Without the clear it
        // would end with three receipts and the totals expected by the test would no longer hold.
        rend.infoRec.Clear();
        for (int d = 0; d < 2; ++d) {
            TinfoRecCollectionItem& r = rend.infoRec.New();
            PreencherRecebimento(r, 10 + d);
            r.observ = "Recebimento com retenção";
            for (int k = 0; k < 2; ++k) {
                TinfoProcRetIRCollectionItem& p = r.infoProcRet.New();
                p.tpProcRet = TTipoProcesso::tpAdministrativo;
                p.nrProcRet = "1234";
                p.codSusp = "7";
                p.vlrBaseSuspIR = 10;
                p.vlrNIR = 1.5;
                p.vlrDepIR = 1.5;
            }
        }
    }
}

}  // namespace

class RetRecVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(RetRecVersao, CompletoEMinimoAssinadosEValidados) {
    // Selects the expected number of observ elements: 2 ideRend plus 4 infoRec make 6 under 2.1.2,
    // and only the 2 of ideRend remain under the other layout.
    const bool v02 = GetParam() == TVersaoReinf::v2_01_02;
    TComponenteReinfTeste comp(GetParam());
    {
        TevtRetRec e(&comp);
        PreencherCompleto(e);
        // A failed ASSERT leaves the test body at once, so the counts below and the minimal block
        // are skipped for that layout.
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_EQ(Valor(e.TextoXML, "cnpjFont"), "44555666000172");
        // The counts follow the nested loops of PreencherCompleto: 2 ideRend, 2 x 2 = 4 infoRec, 2
        // x 2 x 2 = 8 infoProcRet.
        EXPECT_EQ(Ocorrencias(e.TextoXML, "ideRend"), 2u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoRec"), 4u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoProcRet"), 8u);
        // observ of ideRend in both layouts, of infoRec in 2.1.2 only.
        EXPECT_EQ(Ocorrencias(e.TextoXML, "observ"), v02 ? 6u : 2u);
        EXPECT_EQ(Valor(e.TextoXML, "vlrNIR"), "1,50");
    }
    {
        TevtRetRec e(&comp);
        PreencherMinimo(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_FALSE(Tem(e.TextoXML, "observ"));
        EXPECT_FALSE(Tem(e.TextoXML, "infoProcRet"));
    }
}

// VersaoNome supplies the suffix of each test name, so its result must be unique per layout and
// use only characters GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Leiautes, RetRecVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

TEST(RetRecRegras, PresencaERepeticao) {
    using C = TCasoRegra<TevtRetRec>;
    const C casos[] = {
        {"sem rendimento", [](TevtRetRec& e) { e.ideEstab.ideFont.ideRend.Clear(); }, "ideRend",
         "ideRend", 0},
        {"101 rendimentos",
         [](TevtRetRec& e) {
             // The minimal event already has one ideRend, so 100 more give the 101 expected.
             for (int i = 0; i < 100; ++i) {
                 auto& r = e.ideEstab.ideFont.ideRend.New();
                 r.natRend = "20001";
                 // Each added item gets its own receipt; otherwise it would also break the rule
                 // covered by the next row.
                 PreencherRecebimento(r.infoRec.New(), 1);
             }
         },
         "Máximo 100", "ideRend", 101},
        {"rendimento sem recebimento",
         [](TevtRetRec& e) { e.ideEstab.ideFont.ideRend[0].infoRec.Clear(); }, "infoRec", "infoRec",
         0},
        {"51 processos",
         [](TevtRetRec& e) {
             // Counts to 51 rather than 50 because the minimal receipt starts with no infoProcRet.
             for (int i = 0; i < 51; ++i)
                 e.ideEstab.ideFont.ideRend[0].infoRec[0].infoProcRet.New().nrProcRet = "1";
         },
         "Máximo 50", "infoProcRet", 51},
        {"fonte sem CNPJ", [](TevtRetRec& e) { e.ideEstab.ideFont.cnpjFont.clear(); }, "cnpjFont",
         "cnpjFont", 1},
        {"natureza com quatro dígitos",
         [](TevtRetRec& e) { e.ideEstab.ideFont.ideRend[0].natRend = "2000"; }, "natRend",
         "natRend", 1},
    };
    TComponenteReinfTeste comp;
    for (const C& caso : casos) {
        // Each case changes its event, so a new one is filled every time; only the component is
        // shared between cases.
        TevtRetRec e(&comp);
        PreencherMinimo(e);
        VerificarCaso(e, e, caso);
    }
}
