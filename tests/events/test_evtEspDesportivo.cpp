// R-3010 (receipts of a sports show): full and minimal documents judged by the official
// XSDs and xmlsec1 under both 2.1 layouts (the establishment inside ideContri, the date
// of the show in ideEvento), and a table of presence and repetition rules.
#include <gtest/gtest.h>

#include "events/evtEspDesportivo.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r3010;
using namespace nvteste;

namespace {

// Fills one bulletin that is complete by itself, with a single receitaIngressos item. Only
// nrBoletim depends on n, so bulletins built with different numbers are otherwise identical.
// Optional values such as the visiting club and the returned tickets are left at their defaults.
void PreencherBoletim(TboletimCollectionItem& b, int n) {
    b.nrBoletim = "B" + std::to_string(n);
    b.tpCompeticao = TTipoCompeticao::tcoOficial;
    b.categEvento = TCategoriaEvento::ceEstadual;
    b.modDesportiva = "Futebol";
    b.nomeCompeticao = "Campeonato Estadual";
    b.cnpjMandante = "11222333000181";
    b.pracaDesportiva = "Estádio Municipal";
    b.uf = "SP";
    b.qtdePagantes = 1000;
    TreceitaIngressosCollectionItem& r = b.receitaIngressos.New();
    r.tpIngresso = TTipoIngresso::tin1;
    r.descIngr = "Arquibancada";
    r.qtdeIngrVenda = 1500;
    r.qtdeIngrVendidos = 1000;
    r.precoIndiv = 20;
    // Tickets sold times unit price: 1000 x 20 = 20000. The 1500 put on sale do not enter the
    // product.
    r.vlrTotal = 20000;
}

// Base state for both the minimal test and the rule table. It holds one bulletin with one ticket
// receipt, which is why the table rows can index boletim[0] without adding anything first.
void PreencherMinimo(TevtEspDesportivo& e) {
    e.Sequencia = 1;
    e.ideEvento.dtApuracao = TDataHora::Data(2024, 3, 17);
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.nrInsc = "11222333000181";
    e.ideContri.ideEstab.nrInscEstab = "11222333000181";
    PreencherBoletim(e.ideContri.ideEstab.boletim.New(), 1);
    // Equals the ticket revenue of the single bulletin created just above.
    e.ideContri.ideEstab.receitaTotal.vlrReceitaTotal = 20000;
}

void PreencherCompleto(TevtEspDesportivo& e) {
    PreencherMinimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-123456-123";
    TideEstab& est = e.ideContri.ideEstab;
    PreencherBoletim(est.boletim.New(), 2);
    // Covers the bulletin inherited from PreencherMinimo as well as the one just added, so both
    // receive the optional values and the extra groups.
    for (std::size_t i = 0; i < est.boletim.Count(); ++i) {
        TboletimCollectionItem& b = est.boletim[i];
        b.cnpjVisitante = "44555666000172";
        b.nomeVisitante = "Clube Visitante";
        b.codMunic = "3550308";
        b.qtdeNaoPagantes = 50;
        // Adds a second ticket receipt after the one made by PreencherBoletim, giving 2 x 2 = 4 in
        // the document.
        TreceitaIngressosCollectionItem& r = b.receitaIngressos.New();
        r.tpIngresso = TTipoIngresso::tin4;
        r.descIngr = "Camarote";
        r.qtdeIngrVenda = 10;
        r.qtdeIngrVendidos = 8;
        r.qtdeIngrDev = 2;
        r.precoIndiv = 150.5;
        // Again sold times price: 8 x 150.5 = 1204. The 2 returned tickets make up the rest of the
        // 10 put on sale.
        r.vlrTotal = 1204;
        for (int k = 0; k < 2; ++k) {
            ToutrasReceitasCollectionItem& o = b.outrasReceitas.New();
            // Takes the revenue types with underlying values 0 and 1, so renumbering the
            // enumeration would change what this test covers.
            o.tpReceita = static_cast<TTipoReceita>(k);
            o.vlrReceita = 300;
            o.descReceita = "Patrocínio";
        }
    }
    TreceitaTotal& t = est.receitaTotal;
    t.vlrReceitaTotal = 43008;
    t.vlrCP = 2150.4;
    t.vlrCPSuspTotal = 100;
    t.vlrReceitaClubes = 5;
    // Contribution less the suspended part: 2150.4 - 100 = 2050.4.
    t.vlrRetParc = 2050.4;
    for (int k = 0; k < 2; ++k) {
        TinfoProcCollectionItem& p = t.infoProc.New();
        p.tpProc = TTipoProcesso::tpJudicial;
        p.nrProc = "99999999999999999999" + std::to_string(k);
        p.codSusp = "1";
        // The two processes add up to 2 x 50 = 100, the value given to vlrCPSuspTotal.
        p.vlrCPSusp = 50;
    }
}

}  // namespace

class EspDesportivoVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(EspDesportivoVersao, CompletoEMinimoAssinadosEValidados) {
    TComponenteReinfTeste comp(GetParam());
    {
        TevtEspDesportivo e(&comp);
        PreencherCompleto(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        EXPECT_EQ(Valor(e.TextoXML, "dtApuracao"), "2024-03-17");
        // Filled in as "Estádio Municipal"; the accent is removed when the text is written.
        EXPECT_EQ(Valor(e.TextoXML, "pracaDesportiva"), "Estadio Municipal");
        EXPECT_EQ(Ocorrencias(e.TextoXML, "boletim"), 2u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "receitaIngressos"), 4u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "outrasReceitas"), 4u);
        EXPECT_EQ(Ocorrencias(e.TextoXML, "infoProc"), 2u);
        // The first ticket receipt leaves this quantity unset and the second sets 2. Reading 0
        // therefore shows that Valor takes the first occurrence and that a zero quantity is still
        // written.
        EXPECT_EQ(Valor(e.TextoXML, "qtdeIngrDev"), "0");
        // The establishment is written inside the contributor's group.
        EXPECT_NE(e.TextoXML.find("</nrInsc><ideEstab>"), std::string::npos);
    }
    {
        TevtEspDesportivo e(&comp);
        PreencherMinimo(e);
        ASSERT_TRUE(AceitoSemAlertas(e));
        // A required quantity appears as 0 when unset, whereas the optional fields and groups
        // checked next are left out altogether.
        EXPECT_EQ(Valor(e.TextoXML, "qtdeNaoPagantes"), "0");
        EXPECT_FALSE(Tem(e.TextoXML, "cnpjVisitante"));
        EXPECT_FALSE(Tem(e.TextoXML, "codMunic"));
        EXPECT_FALSE(Tem(e.TextoXML, "outrasReceitas"));
        EXPECT_FALSE(Tem(e.TextoXML, "vlrCPSuspTotal"));
    }
}

INSTANTIATE_TEST_SUITE_P(Leiautes, EspDesportivoVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

TEST(EspDesportivoRegras, PresencaERepeticao) {
    using C = TCasoRegra<TevtEspDesportivo>;
    // Columns are the description, the change, the expected alert text or nullptr, the tag to
    // count and its expected count. A count above the limit means the surplus is written along
    // with the alert.
    const C casos[] = {
        {"sem boletim", [](TevtEspDesportivo& e) { e.ideContri.ideEstab.boletim.Clear(); },
         "boletim", "boletim", 0},
        {"boletim sem receita de ingressos",
         [](TevtEspDesportivo& e) { e.ideContri.ideEstab.boletim[0].receitaIngressos.Clear(); },
         "receitaIngressos", "receitaIngressos", 0},
        {"mil receitas de ingressos",
         [](TevtEspDesportivo& e) {
             auto& b = e.ideContri.ideEstab.boletim[0];
             // One existing receipt plus 999 makes 1000, one more than the maximum.
             for (int i = 0; i < 999; ++i) b.receitaIngressos.New().descIngr = "x";
         },
         "Máximo 999", "receitaIngressos", 1000},
        {"51 processos",
         [](TevtEspDesportivo& e) {
             for (int i = 0; i < 51; ++i)
                 e.ideContri.ideEstab.receitaTotal.infoProc.New().nrProc = "1";
         },
         "Máximo 50", "infoProc", 51},
        {"UF ausente", [](TevtEspDesportivo& e) { e.ideContri.ideEstab.boletim[0].uf.clear(); },
         "uf", "uf", 1},
        {"quantidade com mais de seis dígitos",
         [](TevtEspDesportivo& e) { e.ideContri.ideEstab.boletim[0].qtdePagantes = 1234567; },
         "qtdePagantes", "qtdePagantes", 1},
        {"muitos boletins sem alerta",
         [](TevtEspDesportivo& e) {
             // One bulletin plus 20 gives 21 with no alert. Since i passes through 1, the number
             // "B1" occurs twice, so this row also accepts a repeated nrBoletim.
             for (int i = 0; i < 20; ++i) PreencherBoletim(e.ideContri.ideEstab.boletim.New(), i);
         },
         nullptr, "boletim", 21},
    };
    TComponenteReinfTeste comp;
    for (const C& caso : casos) {
        // Rebuilt for each row, so a cleared or overfilled collection does not affect later rows;
        // only the component is shared.
        TevtEspDesportivo e(&comp);
        PreencherMinimo(e);
        VerificarCaso(e, e, caso);
    }
}
