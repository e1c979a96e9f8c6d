// R-2060 contribution on gross revenue: full and minimal documents judged by the official
// XSDs and xmlsec1, the presence rules of the optional elements, decimals, list limits and
// the adjustment period.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtCPRB.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Counts the places where alvo starts. The search resumes one character after each hit, so
// overlapping hits would count too; with a tag in its angle brackets that cannot happen.
std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p + 1)) ++n;
    return n;
}

// The sizes are compared first because the subtraction is unsigned and would wrap around for a
// text shorter than the ending. An empty ending matches any text.
bool TerminaCom(const std::string& s, const std::string& fim) {
    return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// Adds a code with only its identification, gross revenue and tax base filled. The returned
// reference lets the caller go on filling the item, and it stays good while the list grows, as
// ListasDonasDosItens checks.
TtipoCodCollectionItem& CodigoMinimo(TideEstab& estab) {
    auto& cod = estab.tipoCod.New();
    cod.codAtivEcon = "20000037";
    cod.vlrRecBrutaAtiv = 200;
    cod.vlrBcCPRB = 200;
    return cod;
}

// What the screen sends: the original sending of one establishment with one activity code
// and neither adjustments nor processes (the official schemas ask for one code at least).
void Minimo(TevtCPRB& e) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    // Given with 14 digits but written in ideContri with the first 8, 11222333; the establishment
    // below keeps the 14.
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.infoCPRB.ideEstab;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = "11222333000181";
    estab.vlrRecBrutaTotal = 200;
    estab.vlrCPApurTotal = 3;
    CodigoMinimo(estab);
}

// Every optional element and group present, lists with several items.
void Completo(TevtCPRB& e) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-24-2060-0001-1234567";
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicGovernamental;
    e.ideEvento.verProc = "EFD-Reinf 2.4";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.infoCPRB.ideEstab;
    estab.tpInscEstab = TTipoInscricao::tiCNO;
    // Twelve digits to go with the CNO type, which is written as code 4.
    estab.nrInscEstab = "512345678901";
    estab.vlrRecBrutaTotal = 150300.45;
    estab.vlrCPApurTotal = 4509.01;
    // Not zero, so this optional total is written.
    estab.vlrCPRBSuspTotal = 120.5;
    const char* codigos[] = {"20000037", "10000012", "30000050"};
    // Each code gets two adjustments and two processes, so the document has 3 codes, 6 adjustments
    // and 6 processes. The test that follows counts them.
    for (int c = 0; c < 3; ++c) {
        auto& cod = estab.tipoCod.New();
        cod.codAtivEcon = codigos[c];
        cod.vlrRecBrutaAtiv = 50100.15;
        cod.vlrExcRecBruta = 100;
        cod.vlrAdicRecBruta = 50.25;
        cod.vlrBcCPRB = 50050.4;
        cod.vlrCPRBapur = 1501.51;
        // The first adjustment is a reduction with code 1, 10.10 in 2024-03, the second an
        // increase with code 11, 11.10 in 2024-04. Both directions and a code of two digits are
        // covered.
        for (int a = 0; a < 2; ++a) {
            auto& aj = cod.tipoAjuste.New();
            aj.tpAjuste = a ? TTipoAjuste::taAcrescimo : TTipoAjuste::taReducao;
            aj.codAjuste = a ? TCodigoAjuste::ca11 : TCodigoAjuste::ca1;
            aj.vlrAjuste = 10.1 + a;
            // The accents and the ampersand are deliberate: the document must show Devolucao &amp;
            // ajuste, once for each code.
            aj.descAjuste = a ? "Devolução & ajuste" : "Redução";
            aj.dtAjuste = "2024-0" + std::to_string(3 + a);
        }
        // Only process 0 has a suspension code, so three codSusp appear among the six processes.
        for (int p = 0; p < 2; ++p) {
            auto& proc = cod.infoProc.New();
            proc.tpProc = p ? TTipoProcesso::tpJudicial : TTipoProcesso::tpAdministrativo;
            proc.nrProc = "0001234562024501000" + std::to_string(p);
            proc.codSusp = p ? "" : "1234567";
            proc.vlrCPRBSusp = 40.17;
        }
    }
}

// Holds copies of the results, because the event and the component they come from end with the
// call to Gerar.
struct TGerado {
    std::string xml;
    std::vector<std::string> alertas;
};

// Generation only (no signature): the text and the alerts of the writer.
TGerado Gerar(const std::function<void(TevtCPRB&)>& ajuste) {
    // Fixed to 2.1.2, so the tests that go through here say nothing about the other layouts. The
    // adjustment runs after Minimo and can count on tipoCod[0].
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtCPRB e(&comp);
    Minimo(e);
    ajuste(e);
    // Holds for documents with alerts too: a bad value is recorded in the list and the text is
    // still produced.
    EXPECT_TRUE(e.GerarDocumento());
    return {e.TextoXML, e.Gerador.ListaDeAlertas};
}

}  // namespace

TEST(evtCPRB, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    // Each official layout with both documents, from filling to the signed and validated text. The
    // full one proves counts, order and escaping; the minimal one proves which elements vanish.
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            TComponenteReinfTeste comp(versao);
            TevtCPRB e(&comp);
            completo ? Completo(e) : Minimo(e);
            std::string xml;
            // ASSERT rather than EXPECT, since the checks below read the text that a refused
            // document would not have delivered.
            ASSERT_NO_THROW(xml = Processar(e));
            EXPECT_TRUE(EventoAceito(e));
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
            EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR2060);
            // The first 17 characters are ID, the type 1 and the 8 digits 11222333 filled with
            // zeros on the right up to 14.
            EXPECT_EQ(e.Id.substr(0, 17), "ID111222333000000");
            EXPECT_NE(xml.find("<evtCPRB id=\"" + e.Id + "\">"), std::string::npos);
            if (completo) {
                EXPECT_EQ(Contar(xml, "<tipoCod>"), 3u);
                EXPECT_EQ(Contar(xml, "<tipoAjuste>"), 6u);
                EXPECT_EQ(Contar(xml, "<infoProc>"), 6u);
                EXPECT_EQ(Contar(xml, "<codSusp>"), 3u);
                // One for each code, from its second adjustment; the angle brackets keep the code
                // 1 of the first one from matching.
                EXPECT_EQ(Contar(xml, "<codAjuste>11</codAjuste>"), 3u);
                EXPECT_EQ(Contar(xml, "<descAjuste>Devolucao &amp; ajuste</descAjuste>"), 3u);
                // Adjustments of a code come before its processes.
                EXPECT_NE(xml.find("</tipoAjuste><infoProc>"), std::string::npos);
                EXPECT_EQ(Valor(xml, "nrRecibo"), "12345-24-2060-0001-1234567");
            } else {
                // The optional elements and groups that Minimo leaves at zero, empty or without
                // items.
                for (const char* tag : {"nrRecibo", "vlrCPRBSuspTotal", "tipoAjuste", "infoProc"})
                    EXPECT_FALSE(Tem(xml, tag)) << tag;
                // Both are unset in CodigoMinimo and still written as 0,00, unlike vlrCPRBapur,
                // which is left out when zero.
                EXPECT_EQ(Valor(xml, "vlrExcRecBruta"), "0,00");
                EXPECT_EQ(Valor(xml, "vlrAdicRecBruta"), "0,00");
                EXPECT_FALSE(Tem(xml, "vlrCPRBapur"));
            }
        }
    }
}

// The 1.5.1 layout travels in the 2.1.2 namespace and is judged by the 2.1.2 schema.
TEST(evtCPRB, NamespaceEEsquemaPorVersaoDoLeiaute) {
    // sufixo is the ending expected in the namespace, which for 1.5.1 differs from the layout in
    // use.
    struct Caso {
        TVersaoReinf versao;
        std::string sufixo;
    } casos[] = {
        {TVersaoReinf::v2_01_01, "v2_01_01"},
        {TVersaoReinf::v2_01_02, "v2_01_02"},
        {TVersaoReinf::v1_05_01, "v2_01_02"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(VersaoNome(c.versao));
        TComponenteReinfTeste comp(c.versao);
        TevtCPRB e(&comp);
        // The full document is used so that the optional groups are judged as well in each of the
        // three passes.
        Completo(e);
        ASSERT_NO_THROW(Processar(e));
        EXPECT_NE(
            e.TextoXML.find("<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtInfoCPRB/" +
                            c.sufixo + "\">"),
            std::string::npos);
        EXPECT_TRUE(EventoAceito(e));
    }
}

TEST(evtCPRB, IdeEventoComIndRetifENrReciboSoNaRetificacao) {
    // The expected pieces run over several elements to pin their order as well as their values:
    // the receipt stands between indRetif and perApur.
    struct Caso {
        TIndicadorRetificacao ind;
        std::string esperado;
    } casos[] = {
        {TIndicadorRetificacao::irOriginal,
         "<ideEvento><indRetif>1</indRetif><perApur>2024-05</perApur><tpAmb>2</tpAmb>"
         "<procEmi>1</procEmi><verProc>1.0</verProc></ideEvento><ideContri><tpInsc>1</tpInsc>"
         "<nrInsc>11222333</nrInsc></ideContri><infoCPRB><ideEstab>"},
        {TIndicadorRetificacao::irRetificacao,
         "<ideEvento><indRetif>2</indRetif><nrRecibo>1-24-2060-0001-9</nrRecibo>"
         "<perApur>2024-05</perApur>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        auto g = Gerar([&](TevtCPRB& e) {
            e.ideEvento.indRetif = c.ind;
            // Set in both cases on purpose. For the original sending the expected text goes
            // straight from indRetif to perApur, which proves that a receipt left in the field is
            // not written.
            e.ideEvento.nrRecibo = "1-24-2060-0001-9";
        });
        EXPECT_NE(g.xml.find(c.esperado), std::string::npos) << g.xml;
        EXPECT_TRUE(g.alertas.empty());
    }
}

TEST(evtCPRB, PresencaDosElementosOpcionais) {
    // valor is compared only when presente is true; the absent cases leave it empty.
    struct Caso {
        std::string nome;
        std::function<void(TevtCPRB&)> ajuste;
        std::string tag;
        bool presente;
        std::string valor;
    };
    // The trailing return type is needed: with plain deduction the lambda would return a copy and
    // the adjustments would not reach the event.
    auto estab = [](TevtCPRB& e) -> TideEstab& { return e.infoCPRB.ideEstab; };
    auto cod = [&](TevtCPRB& e) -> TtipoCodCollectionItem& { return estab(e).tipoCod[0]; };
    // Builds an adjustment that adds a process with the given suspension code. The code is
    // captured by value because the parameter is gone when the adjustment runs; cod can be
    // captured by reference since it lives until the end of the test.
    auto proc = [&](std::string codSusp) {
        return [&, codSusp](TevtCPRB& e) {
            auto& p = cod(e).infoProc.New();
            p.nrProc = "123";
            p.codSusp = codSusp;
        };
    };
    // Zero separates the two groups of amounts: vlrCPRBSuspTotal and vlrCPRBapur vanish, the
    // required ones are written as 0,00. For codSusp, two spaces count as empty, while 0012 keeps
    // its zeros because it is text.
    std::vector<Caso> casos = {
        {"vlrCPRBSuspTotal zero", [](TevtCPRB&) {}, "vlrCPRBSuspTotal", false, ""},
        {"vlrCPRBSuspTotal", [&](TevtCPRB& e) { estab(e).vlrCPRBSuspTotal = 0.5; },
         "vlrCPRBSuspTotal", true, "0,50"},
        {"vlrRecBrutaTotal zero", [&](TevtCPRB& e) { estab(e).vlrRecBrutaTotal = 0; },
         "vlrRecBrutaTotal", true, "0,00"},
        {"vlrCPApurTotal zero", [&](TevtCPRB& e) { estab(e).vlrCPApurTotal = 0; }, "vlrCPApurTotal",
         true, "0,00"},
        {"vlrCPRBapur zero", [](TevtCPRB&) {}, "vlrCPRBapur", false, ""},
        {"vlrCPRBapur", [&](TevtCPRB& e) { cod(e).vlrCPRBapur = 8.33; }, "vlrCPRBapur", true,
         "8,33"},
        {"vlrBcCPRB zero", [&](TevtCPRB& e) { cod(e).vlrBcCPRB = 0; }, "vlrBcCPRB", true, "0,00"},
        {"vlrRecBrutaAtiv zero", [&](TevtCPRB& e) { cod(e).vlrRecBrutaAtiv = 0; },
         "vlrRecBrutaAtiv", true, "0,00"},
        {"codSusp vazio", proc(""), "codSusp", false, ""},
        {"codSusp em branco", proc("  "), "codSusp", false, ""},
        {"codSusp", proc("0012"), "codSusp", true, "0012"},
        {"vlrCPRBSusp zero", proc(""), "vlrCPRBSusp", true, "0,00"},
        {"vlrAjuste zero",
         [&](TevtCPRB& e) {
             // Filled by position: type, code, amount, description, month. The empty braces give
             // the two enumerations their zero value. Reordering the members of the item would
             // change the meaning of this line.
             cod(e).tipoAjuste.New() = {{}, {}, 0, "d", "2024-01"};
         },
         "vlrAjuste", true, "0,00"},
        {"sem ajustes", [](TevtCPRB&) {}, "tipoAjuste", false, ""},
        {"sem processos", [](TevtCPRB&) {}, "infoProc", false, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar(c.ajuste);
        // Gerar records alerts instead of stopping, so presence, value and the empty alert list
        // are judged separately for each case.
        EXPECT_EQ(Tem(g.xml, c.tag), c.presente);
        if (c.presente) {
            EXPECT_EQ(Valor(g.xml, c.tag), c.valor);
        }
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
}

// An establishment without activity codes writes its totals only.
TEST(evtCPRB, EstabelecimentoSemCodigosDeAtividade) {
    auto g = Gerar([](TevtCPRB& e) {
        // Removes the code that Minimo added. No alert follows, although the official schema
        // refuses such a document, as DocumentosQueOXsdOficialRecusa shows.
        e.infoCPRB.ideEstab.tipoCod.Clear();
        // Not zero, so the third total appears and the expected text can pin its place after
        // vlrCPApurTotal.
        e.infoCPRB.ideEstab.vlrCPRBSuspTotal = 1;
    });
    EXPECT_NE(g.xml.find("<infoCPRB><ideEstab><tpInscEstab>1</tpInscEstab>"
                         "<nrInscEstab>11222333000181</nrInscEstab>"
                         "<vlrRecBrutaTotal>200,00</vlrRecBrutaTotal>"
                         "<vlrCPApurTotal>3,00</vlrCPApurTotal>"
                         "<vlrCPRBSuspTotal>1,00</vlrCPRBSuspTotal></ideEstab></infoCPRB>"),
              std::string::npos)
        << g.xml;
    EXPECT_TRUE(g.alertas.empty());
}

TEST(evtCPRB, CodigosDasListasDeValores) {
    // One row sets four enumerations, and esperado joins their written codes with bars: 4|1|10|2
    // is CNO, increase, adjustment code 10, judicial. The rows with ca9, ca10 and ca11 cover the
    // step from one digit to two.
    struct Caso {
        TTipoInscricao tpInscEstab;
        TTipoAjuste tpAjuste;
        TCodigoAjuste codAjuste;
        TTipoProcesso tpProc;
        std::string esperado;
    } casos[] = {
        {TTipoInscricao::tiCNPJ, TTipoAjuste::taReducao, TCodigoAjuste::ca1,
         TTipoProcesso::tpAdministrativo, "1|0|1|1"},
        {TTipoInscricao::tiCNO, TTipoAjuste::taAcrescimo, TCodigoAjuste::ca9,
         TTipoProcesso::tpJudicial, "4|1|9|2"},
        {TTipoInscricao::tiCNO, TTipoAjuste::taAcrescimo, TCodigoAjuste::ca10,
         TTipoProcesso::tpJudicial, "4|1|10|2"},
        {TTipoInscricao::tiCNPJ, TTipoAjuste::taReducao, TCodigoAjuste::ca11,
         TTipoProcesso::tpAdministrativo, "1|0|11|1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        auto g = Gerar([&](TevtCPRB& e) {
            auto& estab = e.infoCPRB.ideEstab;
            estab.tpInscEstab = c.tpInscEstab;
            // The minimum has no adjustment or process, so the ones added here are the only ones
            // in the document and the tags read below cannot belong to another item.
            auto& aj = estab.tipoCod[0].tipoAjuste.New();
            aj.tpAjuste = c.tpAjuste;
            aj.codAjuste = c.codAjuste;
            // Description, month and process number are filled only to keep the alert list empty.
            aj.descAjuste = "x";
            aj.dtAjuste = "2024-01";
            auto& p = estab.tipoCod[0].infoProc.New();
            p.tpProc = c.tpProc;
            p.nrProc = "1";
        });
        EXPECT_EQ(Valor(g.xml, "tpInscEstab") + "|" + Valor(g.xml, "tpAjuste") + "|" +
                      Valor(g.xml, "codAjuste") + "|" + Valor(g.xml, "tpProc"),
                  c.esperado);
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
}

// Decimals carry a comma and two places, rounded half away from zero on the decimal
// expansion; places beyond the second are reported by the writer.
TEST(evtCPRB, DecimaisComVirgulaEArredondamento) {
    const std::string casas = "/vlrBcCPRB() - Numero máximo de casas decimais permitidas 2.";
    // 0.1 + 0.7 is slightly under 0.8 in binary, yet it must give 0,80 without an alert, so that
    // noise does not count as extra places. 8.339 does have a third place: it is rounded to 8,34
    // and reported. 1e12 has 13 digits before the comma, too many for the field, and is reported
    // but written whole.
    struct Caso {
        double valor;
        std::string texto;
        std::string alerta;  // ending of the alert on the required element ("" for none)
    } casos[] = {
        {200, "200,00", ""},
        {8.33, "8,33", ""},
        {0.1 + 0.7, "0,80", ""},
        {8.339, "8,34", casas},  // the screen truncates to cents; the writer rounds
        {3.0049, "3,00", casas},
        {0.0049, "0,00", casas},  // not zero: the optional element is written
        {123456789012.345, "123456789012,35", casas},
        {-200, "-200,00", ""},  // a negative revenue is written as is
        {1e12, "1000000000000,00",
         "/vlrBcCPRB() - Tamanho maior que o máximo permitido [1000000000000]."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        auto g = Gerar([&](TevtCPRB& e) {
            auto& cod = e.infoCPRB.ideEstab.tipoCod[0];
            // The same value goes to a required and to an optional element. With 0.0049 both show
            // 0,00, which means the optional one is left out for an exact zero and not for a value
            // that rounds to it.
            cod.vlrBcCPRB = c.valor;
            cod.vlrCPRBapur = c.valor;
        });
        EXPECT_EQ(Valor(g.xml, "vlrBcCPRB"), c.texto);
        EXPECT_EQ(Valor(g.xml, "vlrCPRBapur"), c.texto);
        if (c.alerta.empty()) {
            EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
        } else {
            // One alert for each of the two elements. vlrBcCPRB is written first, so alert 0 is
            // the one whose ending is compared. The ASSERT guards the index.
            ASSERT_EQ(g.alertas.size(), 2u);
            EXPECT_TRUE(TerminaCom(g.alertas[0], c.alerta)) << g.alertas[0];
        }
    }
}

// Over a list's limit every item is still written and one alert per list is recorded,
// raised inside the list's parent group.
TEST(evtCPRB, LimitesDasListas) {
    const std::string msg = "Número de ocorrências maior que o máximo permitido - Máximo ";
    // encher rebuilds the codes of the establishment, grupo is the tag to count and esperados its
    // total in the whole document.
    struct Caso {
        std::string nome;
        std::function<void(TideEstab&)> encher;
        std::string grupo;
        std::size_t esperados;
        std::vector<std::string> alertas;  // endings, in order
    };
    // Returns the function that fills the list, with n captured by value because it outlives this
    // call. The list is emptied first, otherwise the code from Minimo would turn 999 into 1000 and
    // raise the alert.
    auto codigos = [](std::size_t n) {
        return [n](TideEstab& estab) {
            estab.tipoCod.Clear();
            for (std::size_t i = 0; i < n; ++i) CodigoMinimo(estab);
        };
    };
    // One entry per activity code, each saying how many adjustments that code gets. {1000, 2,
    // 1001} makes three codes with 2003 adjustments and two alerts, since the limit of 999 applies
    // to each code and not to the sum.
    auto ajustes = [](std::vector<std::size_t> porCodigo) {
        return [porCodigo](TideEstab& estab) {
            estab.tipoCod.Clear();
            for (std::size_t n : porCodigo) {
                auto& cod = CodigoMinimo(estab);
                for (std::size_t i = 0; i < n; ++i)
                    cod.tipoAjuste.New() = {{}, {}, 1, "d", "2024-01"};
            }
        };
    };
    // The same scheme for processes, limited to 50 per code: {51, 52} writes 103 and raises two
    // alerts. The number is filled because an empty one has an alert of its own.
    auto processos = [](std::vector<std::size_t> porCodigo) {
        return [porCodigo](TideEstab& estab) {
            estab.tipoCod.Clear();
            for (std::size_t n : porCodigo) {
                auto& cod = CodigoMinimo(estab);
                for (std::size_t i = 0; i < n; ++i) cod.infoProc.New().nrProc = "123";
            }
        };
    };
    // The tag at the start is the parent of the list: the establishment for codes, the code for
    // adjustments and processes.
    const std::string alertaCod =
        "<ideEstab> ID:/tipoCod(Lista de Tipos de Códigos de Atividade) - " + msg + "999.";
    const std::string alertaAj =
        "<tipoCod> ID:/tipoAjuste(Lista de Tipos de Ajustes) - " + msg + "999.";
    const std::string alertaProc =
        "<tipoCod> ID:/infoProc(Lista de Informações de Processos) - " + msg + "50.";
    // Each limit is tried at its last accepted size and at one more, so a limit moved by one in
    // either direction fails a case.
    std::vector<Caso> casos = {
        {"999 códigos", codigos(999), "tipoCod", 999, {}},
        {"1000 códigos", codigos(1000), "tipoCod", 1000, {alertaCod}},
        {"999 ajustes", ajustes({999}), "tipoAjuste", 999, {}},
        {"1000 ajustes", ajustes({1000}), "tipoAjuste", 1000, {alertaAj}},
        {"ajustes em três códigos",
         ajustes({1000, 2, 1001}),
         "tipoAjuste",
         2003,
         {alertaAj, alertaAj}},
        {"50 processos", processos({50}), "infoProc", 50, {}},
        {"51 processos", processos({51}), "infoProc", 51, {alertaProc}},
        {"processos em dois códigos",
         processos({51, 52}),
         "infoProc",
         103,
         {alertaProc, alertaProc}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar([&](TevtCPRB& e) { c.encher(e.infoCPRB.ideEstab); });
        EXPECT_EQ(Contar(g.xml, "<" + c.grupo + ">"), c.esperados);
        // As many closing tags as opening ones: the items beyond the limit are complete groups.
        EXPECT_EQ(Contar(g.xml, "</" + c.grupo + ">"), c.esperados);
        // Must stop here on a difference, as the loop below indexes both lists with the same i.
        ASSERT_EQ(g.alertas.size(), c.alertas.size());
        for (std::size_t i = 0; i < c.alertas.size(); ++i) {
            // Only the beginning and the ending of each alert are fixed; what stands between them
            // is left free.
            EXPECT_TRUE(g.alertas[i].rfind("TAG:", 0) == 0) << g.alertas[i];
            EXPECT_TRUE(TerminaCom(g.alertas[i], c.alertas[i])) << g.alertas[i];
        }
    }
}

// Sizes and presence of the text fields: a bad value is reported and still written whole.
TEST(evtCPRB, TamanhosDosCamposDeTexto) {
    // Each adjustment spoils one field at most, so a case expects either one alert or none.
    struct Caso {
        std::string nome;
        std::function<void(TevtCPRB&)> ajuste;
        std::string elemento;  // as written
        std::string alerta;    // ending of the one alert ("" for none)
    };
    auto cod = [](TevtCPRB& e) -> TtipoCodCollectionItem& {
        return e.infoCPRB.ideEstab.tipoCod[0];
    };
    // Makes an adjustment item with the given description and month and an amount of 1. Both texts
    // are captured by value, since the parameters end before the returned function runs.
    auto ajuste = [&](std::string desc, std::string dt) {
        return [&, desc, dt](TevtCPRB& e) { cod(e).tipoAjuste.New() = {{}, {}, 1, desc, dt}; };
    };
    const std::string menor = "Tamanho menor que o mínimo permitido";
    const std::string maior = "Tamanho maior que o máximo permitido";
    const std::string nenhum = "Nenhum valor informado.";
    // The month is tried with 6, 7 and 8 characters, because its size is exact: 2024-1 is too
    // short and 2024-011 too long. The description has only an upper bound besides being required:
    // 20 letters pass and 21 are reported.
    std::vector<Caso> casos = {
        {"dtAjuste 7", ajuste("d", "2024-01"), "<dtAjuste>2024-01</dtAjuste>", ""},
        {"dtAjuste 6", ajuste("d", "2024-1"), "<dtAjuste>2024-1</dtAjuste>",
         "/dtAjuste() - " + menor + " [2024-1]."},
        {"dtAjuste 8", ajuste("d", "2024-011"), "<dtAjuste>2024-011</dtAjuste>",
         "/dtAjuste() - " + maior + " [2024-011]."},
        {"dtAjuste vazio", ajuste("d", ""), "<dtAjuste/>", "/dtAjuste() - " + nenhum},
        {"descAjuste 20", ajuste(std::string(20, 'd'), "2024-01"),
         "<descAjuste>" + std::string(20, 'd') + "</descAjuste>", ""},
        {"descAjuste 21", ajuste(std::string(21, 'd'), "2024-01"),
         "<descAjuste>" + std::string(21, 'd') + "</descAjuste>",
         "/descAjuste() - " + maior + " [" + std::string(21, 'd') + "]."},
        {"descAjuste vazio", ajuste("", "2024-01"), "<descAjuste/>", "/descAjuste() - " + nenhum},
        {"codAtivEcon 9", [&](TevtCPRB& e) { cod(e).codAtivEcon = "200000370"; },
         "<codAtivEcon>200000370</codAtivEcon>", "/codAtivEcon() - " + maior + " [200000370]."},
        {"codAtivEcon vazio", [&](TevtCPRB& e) { cod(e).codAtivEcon = ""; }, "<codAtivEcon/>",
         "/codAtivEcon() - " + nenhum},
        {"nrInscEstab 15", [](TevtCPRB& e) { e.infoCPRB.ideEstab.nrInscEstab = "112223330001810"; },
         "<nrInscEstab>112223330001810</nrInscEstab>",
         "/nrInscEstab() - " + maior + " [112223330001810]."},
        {"nrProc 22", [&](TevtCPRB& e) { cod(e).infoProc.New().nrProc = std::string(22, '9'); },
         "<nrProc>" + std::string(22, '9') + "</nrProc>",
         "/nrProc() - " + maior + " [" + std::string(22, '9') + "]."},
        {"nrProc vazio", [&](TevtCPRB& e) { cod(e).infoProc.New(); }, "<nrProc/>",
         "/nrProc() - " + nenhum},
        {"codSusp 15",
         [&](TevtCPRB& e) {
             auto& p = cod(e).infoProc.New();
             // Filled so that the long codSusp is the only problem; an empty number would raise a
             // second alert.
             p.nrProc = "1";
             p.codSusp = std::string(15, '1');
         },
         "<codSusp>" + std::string(15, '1') + "</codSusp>",
         "/codSusp() - " + maior + " [" + std::string(15, '1') + "]."},
        // A member outside its code table has no code: reported, never a crash.
        {"codAjuste fora da tabela",
         [&](TevtCPRB& e) {
             // 40 has no entry in the code table, so the element is written empty and reported as
             // a missing value.
             cod(e).tipoAjuste.New() = {{}, static_cast<TCodigoAjuste>(40), 1, "d", "2024-01"};
         },
         "<codAjuste/>", "/codAjuste() - " + nenhum},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar(c.ajuste);
        EXPECT_NE(g.xml.find(c.elemento), std::string::npos) << g.xml;
        if (c.alerta.empty()) {
            EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
        } else {
            // Exactly one alert: this also proves that the bad field does not disturb its
            // neighbours. It guards the index of the next line too.
            ASSERT_EQ(g.alertas.size(), 1u);
            EXPECT_TRUE(TerminaCom(g.alertas[0], c.alerta)) << g.alertas[0];
        }
    }
}

// Documents the event writes without any alert that the official schema still refuses.
TEST(evtCPRB, DocumentosQueOXsdOficialRecusa) {
    struct Caso {
        std::string nome;
        std::function<void(TevtCPRB&)> ajuste;
    } casos[] = {
        {"sem códigos de atividade", [](TevtCPRB& e) { e.infoCPRB.ideEstab.tipoCod.Clear(); }},
    };
    // Run under both official layouts, since each has a schema file of its own.
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (const auto& c : casos) {
            SCOPED_TRACE(VersaoNome(versao) + " " + c.nome);
            TComponenteReinfTeste comp(versao);
            TevtCPRB e(&comp);
            Minimo(e);
            c.ajuste(e);
            // The exception has to come from the validation: the next line rules out alerts of the
            // writer, and the message must name the schema of the layout in use.
            EXPECT_THROW(Processar(e), ENvReinfException);
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty());
            EXPECT_NE(e.MensagemValidacao.find("evtInfoCPRB-v" + e.TextoVersao()),
                      std::string::npos);
            // Asks the schema directly about the text left in the event, so the refusal does not
            // rest on the exception alone.
            EXPECT_FALSE(XsdAceita(e.TextoXML, "evtInfoCPRB-v" + e.TextoVersao() + ".xsd"));
        }
    }
}

TEST(evtCPRB, ListasDonasDosItens) {
    // Minimo is not used here: the test works on the lists themselves and needs them to start
    // empty.
    TComponenteReinfTeste comp;
    TevtCPRB e(&comp);
    auto& codigos = e.infoCPRB.ideEstab.tipoCod;
    auto& primeiro = codigos.New();
    primeiro.codAtivEcon = "20000037";
    auto& ajuste = primeiro.tipoAjuste.New();
    // 100 more in each list, 101 with the first. Growth of this size would move the items of a
    // list that kept them in one contiguous block, and the references taken above would then point
    // to the wrong place.
    for (int i = 0; i < 100; ++i) {
        codigos.New();
        primeiro.tipoAjuste.New();
    }
    // References taken before the lists grew still reach the same items.
    EXPECT_EQ(&primeiro, &codigos.Items(0));
    EXPECT_EQ(&ajuste, &codigos[0].tipoAjuste[0]);
    EXPECT_EQ(codigos.Count(), 101u);
    EXPECT_EQ(primeiro.tipoAjuste.Count(), 101u);
    // Valid positions run from 0 to 100, so 101 is the first one outside.
    EXPECT_THROW(codigos.Items(101), std::out_of_range);
    // The references primeiro and ajuste must not be used from here on, as their items have left
    // the list.
    codigos.Clear();
    EXPECT_EQ(codigos.Count(), 0u);
    // The index operator checks its range just as Items does, also on an empty list.
    EXPECT_THROW(codigos[0], std::out_of_range);
}
