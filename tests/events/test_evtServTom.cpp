// R-2010 services taken: full and minimal documents judged by the official XSDs and
// xmlsec1, the presence rules of the optional elements, decimals, list limits and sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtServTom.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Builds R-2010 events in memory and compares the XML written, the writer's alerts and the verdict
// of the official schemas with expected results. The table-driven tests start from a small valid
// filling or a full one and then change a few fields, so a failure points at those fields. There
// are two routes: Processar runs the event through to validation and throws on a refusal, while
// Gerar stops after generation, which lets values the schema would refuse be examined as text.
// Each event is bound to a component that fixes the layout version and has to outlive it. The last
// test leaves documents aside and checks how the lists hold their items.
std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits would count too.
    // The callers pass whole tags with their angle brackets, which cannot overlap, and "<nfs>"
    // does not match "</nfs>".
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p + 1)) ++n;
    return n;
}

// The length is compared first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap to a huge position and compare would throw. An empty ending matches any
// text, so callers test for "no alert" separately.
bool TerminaCom(const std::string& s, const std::string& fim) {
    return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

// What the gathering always fills: the original sending of one provider with one invoice
// of one service type (the official schemas ask for at least one of each).
void Minimo(TevtServTom& e) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    // All 14 digits are given here, but the document carries the first eight in nrInsc (11222333),
    // and the event Id pads those eight with zeros.
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.infoServTom.ideEstabObra;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = "11222333000181";
    estab.indObra = TIndicadorObra::ioNaoEObra;
    auto& prest = estab.idePrestServ;
    prest.cnpjPrestador = "44555666000172";
    // The three totals agree with each other: 110 is 11% of the base of 1000. The optional totals
    // are not touched, and at zero they must stay out of the document.
    prest.vlrTotalBruto = 1000;
    prest.vlrTotalBaseRet = 1000;
    prest.vlrTotalRetPrinc = 110;
    prest.indCPRB = TIndicadorCPRB::icNaoContribuinte;
    // One call adds the invoice and returns it, the other adds a service type to it. Tests that
    // adjust nfs[0] or infoTpServ[0] depend on both being here, since indexing an empty list
    // throws.
    NovoTipoServico(NovaNota(prest.nfs));
}

// Every optional element and group present, lists with several items: a rectification for
// a construction site, three invoices with several service types, processes of both kinds.
void Completo(TevtServTom& e) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-24-2010-0001-1234567";
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "EFD-Reinf 2.4";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.infoServTom.ideEstabObra;
    // The site is identified by a 12-digit CNO, which goes together with the indObra of a
    // construction contract below; the minimal filling uses a CNPJ and "not a site".
    estab.tpInscEstab = TTipoInscricao::tiCNO;
    estab.nrInscEstab = "512345678901";
    estab.indObra = TIndicadorObra::ioEmpreitadaParcial;
    auto& prest = estab.idePrestServ;
    prest.cnpjPrestador = "44555666000172";
    prest.vlrTotalBruto = 35500.75;
    prest.vlrTotalBaseRet = 35000.5;
    prest.vlrTotalRetPrinc = 3850.06;
    // The optional totals get nonzero amounts, since a zero would leave the element out and the
    // document would no longer be the full one.
    prest.vlrTotalRetAdic = 412.3;
    prest.vlrTotalNRetPrinc = 120;
    prest.vlrTotalNRetAdic = 12.34;
    prest.indCPRB = TIndicadorCPRB::icContribuinte;
    // Invoice n receives n + 1 service types, so the three invoices hold 1 + 2 + 3 = 6 of them.
    // The full test counts exactly 3 and 6, so a change in either loop must be carried over to it.
    for (int n = 0; n < 3; ++n) {
        auto& nf = prest.nfs.New();
        nf.serie = "A" + std::to_string(n + 1);
        nf.numDocto = "00012" + std::to_string(n);
        nf.dtEmissaoNF = TDataHora::Data(2024, 5, 2 + n);
        nf.vlrBruto = 10000.25 + n;
        // The text mixes accents, a double blank, an ampersand and an ordinal sign on purpose: the
        // full test checks what the writer turns each of them into.
        nf.obs = "Observação  da nota & medição nº " + std::to_string(n);
        for (int t = 0; t <= n; ++t) {
            auto& tp = nf.infoTpServ.New();
            tp.tpServico = "10000000" + std::to_string(t + 1);
            tp.vlrBaseRet = 3000 + t;
            tp.vlrRetencao = 330.11;
            tp.vlrRetSub = 10.5;
            tp.vlrNRetPrinc = 20;
            tp.vlrServicos15 = 100;
            tp.vlrServicos20 = 200;
            tp.vlrServicos25 = 300;
            tp.vlrAdicional = 16;
            tp.vlrNRetAdic = 4.44;
        }
    }
    for (int p = 0; p < 2; ++p) {
        auto& pr = prest.infoProcRetPr.New();
        pr.tpProcRetPrinc = p ? TTipoProcesso::tpJudicial : TTipoProcesso::tpAdministrativo;
        pr.nrProcRetPrinc = "0001234562024501000" + std::to_string(p);
        // One process has a suspension code and the other has zero, which must not be written. Two
        // groups therefore yield a single codSuspPrinc, and the additional processes below do the
        // same with the roles swapped.
        pr.codSuspPrinc = p ? 0 : 12;
        pr.valorPrinc = 55.5;
        auto& ad = prest.infoProcRetAd.New();
        ad.tpProcRetAdic = p ? TTipoProcesso::tpAdministrativo : TTipoProcesso::tpJudicial;
        ad.nrProcRetAdic = "987654321" + std::to_string(p);
        ad.codSuspAdic = p ? 7 : 0;
        ad.valorAdic = 6.6;
    }
}

// Generation only (no signature): the text and the alerts of the writer.
struct TGerado {
    std::string xml;
    std::vector<std::string> alertas;
};

// Fills the minimal event first and applies the adjustment afterwards, so the adjustment can
// override, extend or clear what is there. Text and alerts are returned as copies because the
// event dies with this function. The check on GerarDocumento does not abort, so a caller still
// gets the text to show in its own failure message.
TGerado Gerar(const std::function<void(TevtServTom&)>& ajuste,
              TVersaoReinf versao = TVersaoReinf::v2_01_02) {
    // Declared before the event that receives its address: locals are destroyed in reverse order,
    // so the component is still alive when the event goes.
    TComponenteReinfTeste comp(versao);
    TevtServTom e(&comp);
    Minimo(e);
    ajuste(e);
    EXPECT_TRUE(e.GerarDocumento());
    return {e.TextoXML, e.Gerador.ListaDeAlertas};
}

}  // namespace

// Runs the whole path for each official version, with the full and the minimal filling. Both must
// pass with an empty alert list, so the event's own rules and the official schema agree on these
// two documents.
TEST(evtServTom, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            TComponenteReinfTeste comp(versao);
            TevtServTom e(&comp);
            completo ? Completo(e) : Minimo(e);
            std::string xml;
            // An assertion that aborts, since the checks below read the returned text and would
            // only add noise after an exception.
            ASSERT_NO_THROW(xml = Processar(e));
            EXPECT_TRUE(EventoAceito(e));
            // The first alert is read only when the check fails, that is, when the list has at
            // least one item; on success the streamed part is not evaluated. The same form is used
            // in the other tests.
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
            EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR2010);
            // The 17 characters are "ID", the registration type 1 and 14 positions for the number:
            // the root 11222333 followed by six zeros. The rest of the Id is not compared.
            EXPECT_EQ(e.Id.substr(0, 17), "ID111222333000000");
            EXPECT_NE(xml.find("<evtServTom id=\"" + e.Id + "\">"), std::string::npos);
            if (completo) {
                EXPECT_EQ(Contar(xml, "<nfs>"), 3u);
                EXPECT_EQ(Contar(xml, "<infoTpServ>"), 6u);
                EXPECT_EQ(Contar(xml, "<infoProcRetPr>"), 2u);
                EXPECT_EQ(Contar(xml, "<infoProcRetAd>"), 2u);
                EXPECT_EQ(Contar(xml, "<codSuspPrinc>"), 1u);
                EXPECT_EQ(Contar(xml, "<codSuspAdic>"), 1u);
                // Valor yields the obs of the first invoice. Accents are dropped, the double blank
                // becomes one, the ordinal sign disappears and the ampersand is escaped as an
                // entity.
                EXPECT_EQ(Valor(xml, "obs"), "Observacao da nota &amp; medicao n 0");
            } else {
                // None of these fields is set by the minimal filling, so each one must be absent
                // altogether, not written as zero or as an empty element.
                for (const char* tag :
                     {"nrRecibo", "vlrTotalRetAdic", "vlrTotalNRetPrinc", "vlrTotalNRetAdic", "obs",
                      "vlrRetSub", "vlrNRetPrinc", "vlrServicos15", "vlrServicos20",
                      "vlrServicos25", "vlrAdicional", "vlrNRetAdic", "infoProcRetPr",
                      "infoProcRetAd"})
                    EXPECT_FALSE(Tem(xml, tag)) << tag;
            }
        }
    }
}

// The 1.5.1 layout travels in the 2.1.2 namespace and is judged by the 2.1.2 schema.
TEST(evtServTom, NamespaceEEsquemaPorVersaoDoLeiaute) {
    struct Caso {
        TVersaoReinf versao;
        std::string sufixo;
    } casos[] = {
        {TVersaoReinf::v2_01_01, "v2_01_01"},
        {TVersaoReinf::v2_01_02, "v2_01_02"},
        {TVersaoReinf::v1_05_01, "v2_01_02"},
    };
    // The full filling is used for each layout, so the optional groups are also judged under the
    // schema that the 1.5.1 layout borrows.
    for (const auto& c : casos) {
        SCOPED_TRACE(VersaoNome(c.versao));
        TComponenteReinfTeste comp(c.versao);
        TevtServTom e(&comp);
        Completo(e);
        ASSERT_NO_THROW(Processar(e));
        EXPECT_NE(e.TextoXML.find("<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/"
                                  "evtTomadorServicos/" +
                                  c.sufixo + "\">"),
                  std::string::npos);
        EXPECT_TRUE(EventoAceito(e));
    }
}

// The receipt number is set in both cases. With an original sending it must be left out even
// though it has a value; with a rectification it goes right after indRetif.
TEST(evtServTom, IdeEventoComIndRetifENrReciboSoNaRetificacao) {
    struct Caso {
        TIndicadorRetificacao ind;
        // A contiguous piece of the document, so order and absence are checked together. The
        // second piece runs on to the opening of infoServTom, which proves that nothing follows
        // nrInsc in ideContri and that the number is cut to 8 digits.
        std::string esperado;
    } casos[] = {
        {TIndicadorRetificacao::irOriginal,
         "<ideEvento><indRetif>1</indRetif><perApur>2024-05</perApur><tpAmb>2</tpAmb>"
         "<procEmi>1</procEmi><verProc>1.0</verProc></ideEvento>"},
        {TIndicadorRetificacao::irRetificacao,
         "<ideEvento><indRetif>2</indRetif><nrRecibo>1-24-2010-0001-9</nrRecibo>"
         "<perApur>2024-05</perApur><tpAmb>2</tpAmb><procEmi>1</procEmi>"
         "<verProc>1.0</verProc></ideEvento><ideContri><tpInsc>1</tpInsc>"
         "<nrInsc>11222333</nrInsc></ideContri><infoServTom>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        auto g = Gerar([&](TevtServTom& e) {
            e.ideEvento.indRetif = c.ind;
            e.ideEvento.nrRecibo = "1-24-2010-0001-9";
        });
        EXPECT_NE(g.xml.find(c.esperado), std::string::npos) << g.xml;
        EXPECT_TRUE(g.alertas.empty());
    }
}

// Optional elements leave when zero or empty, required ones stay; codSusp are integers.
TEST(evtServTom, PresencaDosElementosOpcionais) {
    struct Caso {
        std::string nome;
        std::function<void(TevtServTom&)> ajuste;
        std::string tag;
        bool presente;
        // Compared only when the element is expected; an absent element has no value to read,
        // hence the empty strings in the table.
        std::string valor;
    };
    // The reference return type has to be spelled out. With a deduced type the lambda would return
    // a copy, and the cases would change that copy instead of the event.
    auto prest = [](TevtServTom& e) -> TidePrestServ& {
        return e.infoServTom.ideEstabObra.idePrestServ;
    };
    auto tp = [&](TevtServTom& e) -> TinfoTpServCollectionItem& {
        return prest(e).nfs[0].infoTpServ[0];
    };
    // Returns an adjustment that adds one process. The code is captured by value because the
    // returned lambda runs long after this call has ended, while prest may be held by reference
    // since it lives as long as the test.
    auto procPr = [&](int cod) {
        return [&, cod](TevtServTom& e) {
            auto& p = prest(e).infoProcRetPr.New();
            p.nrProcRetPrinc = "123";
            p.codSuspPrinc = cod;
            p.valorPrinc = 1;
        };
    };
    // Leaves valorAdic unset on purpose: one case expects it as "0,00", which shows it is required
    // inside the group, unlike codSuspAdic.
    auto procAd = [&](int cod) {
        return [&, cod](TevtServTom& e) {
            auto& p = prest(e).infoProcRetAd.New();
            p.nrProcRetAdic = "123";
            p.codSuspAdic = cod;
        };
    };
    // Zero is tried on both kinds of element: vlrTotalRetAdic vanishes, while vlrTotalRetPrinc,
    // vlrTotalBaseRet, vlrBruto and vlrRetencao are written as "0,00". The text obs is trimmed
    // before the decision, so blanks alone count as empty and " x " becomes "x". The large
    // suspension code is the top of a 32-bit signed integer and must come out as plain digits,
    // with no comma or decimals.
    std::vector<Caso> casos = {
        {"vlrTotalRetAdic zero", [&](TevtServTom& e) { prest(e).vlrTotalRetAdic = 0; },
         "vlrTotalRetAdic", false, ""},
        {"vlrTotalRetAdic", [&](TevtServTom& e) { prest(e).vlrTotalRetAdic = 7; },
         "vlrTotalRetAdic", true, "7,00"},
        {"vlrTotalRetPrinc zero", [&](TevtServTom& e) { prest(e).vlrTotalRetPrinc = 0; },
         "vlrTotalRetPrinc", true, "0,00"},
        {"vlrTotalBaseRet zero", [&](TevtServTom& e) { prest(e).vlrTotalBaseRet = 0; },
         "vlrTotalBaseRet", true, "0,00"},
        {"vlrTotalNRetPrinc", [&](TevtServTom& e) { prest(e).vlrTotalNRetPrinc = 1.5; },
         "vlrTotalNRetPrinc", true, "1,50"},
        {"vlrTotalNRetAdic", [&](TevtServTom& e) { prest(e).vlrTotalNRetAdic = 2; },
         "vlrTotalNRetAdic", true, "2,00"},
        {"vlrBruto zero", [&](TevtServTom& e) { prest(e).nfs[0].vlrBruto = 0; }, "vlrBruto", true,
         "0,00"},
        {"obs vazia", [](TevtServTom&) {}, "obs", false, ""},
        {"obs em branco", [&](TevtServTom& e) { prest(e).nfs[0].obs = "   "; }, "obs", false, ""},
        {"obs", [&](TevtServTom& e) { prest(e).nfs[0].obs = " x "; }, "obs", true, "x"},
        {"vlrRetencao zero", [&](TevtServTom& e) { tp(e).vlrRetencao = 0; }, "vlrRetencao", true,
         "0,00"},
        {"vlrRetSub", [&](TevtServTom& e) { tp(e).vlrRetSub = 3; }, "vlrRetSub", true, "3,00"},
        {"vlrNRetPrinc", [&](TevtServTom& e) { tp(e).vlrNRetPrinc = 3; }, "vlrNRetPrinc", true,
         "3,00"},
        {"vlrServicos15", [&](TevtServTom& e) { tp(e).vlrServicos15 = 15; }, "vlrServicos15", true,
         "15,00"},
        {"vlrServicos20", [&](TevtServTom& e) { tp(e).vlrServicos20 = 20; }, "vlrServicos20", true,
         "20,00"},
        {"vlrServicos25", [&](TevtServTom& e) { tp(e).vlrServicos25 = 25; }, "vlrServicos25", true,
         "25,00"},
        {"vlrAdicional", [&](TevtServTom& e) { tp(e).vlrAdicional = 0.4; }, "vlrAdicional", true,
         "0,40"},
        {"vlrNRetAdic", [&](TevtServTom& e) { tp(e).vlrNRetAdic = 9; }, "vlrNRetAdic", true,
         "9,00"},
        {"vlrNRetAdic zero", [](TevtServTom&) {}, "vlrNRetAdic", false, ""},
        {"codSuspPrinc zero", procPr(0), "codSuspPrinc", false, ""},
        {"codSuspPrinc 5", procPr(5), "codSuspPrinc", true, "5"},
        {"codSuspPrinc grande", procPr(2147483647), "codSuspPrinc", true, "2147483647"},
        {"valorPrinc", procPr(0), "valorPrinc", true, "1,00"},
        {"codSuspAdic zero", procAd(0), "codSuspAdic", false, ""},
        {"codSuspAdic 5", procAd(5), "codSuspAdic", true, "5"},
        {"valorAdic zero", procAd(5), "valorAdic", true, "0,00"},
        {"sem processos", [](TevtServTom&) {}, "infoProcRetPr", false, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar(c.ajuste);
        EXPECT_EQ(Tem(g.xml, c.tag), c.presente);
        if (c.presente) {
            EXPECT_EQ(Valor(g.xml, c.tag), c.valor);
        }
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
}

// Decimals carry a comma and two places, rounded half away from zero on the decimal
// expansion of the value; places beyond the second are reported by the writer, and the
// rounded value is written all the same.
TEST(evtServTom, DecimaisComVirgulaEArredondamento) {
    // The ending shared by the rounding cases. It names the required element, whose alert comes
    // first in the list.
    const std::string casas = "/vlrTotalBruto() - Numero máximo de casas decimais permitidas 2.";
    struct Caso {
        // Values such as 1.005 are stored slightly below the half, so rounding the binary value
        // would give 1,00; the expected 1,01 shows that the shortest decimal form is what gets
        // rounded. For -12.345, away from zero means -12,35. At the top, 999999999999.99 takes 15
        // characters and passes, while 1e12 takes 16 and is reported.
        double valor;
        std::string texto;   // as written in a required and in an optional element
        std::string alerta;  // ending of the alert on the required element ("" for none)
    } casos[] = {
        {1234.5, "1234,50", ""},
        {0.1 + 0.2, "0,30", ""},  // binary noise is not a third place
        {19.99 * 3, "59,97", ""},
        {0.005, "0,01", casas},
        {1.005, "1,01", casas},
        {2.675, "2,68", casas},
        {0.994, "0,99", casas},
        {0.995, "1,00", casas},
        {99.999, "100,00", casas},
        {0.004, "0,00", casas},  // not zero: an optional element is still written
        {-12.345, "-12,35", casas},
        {999999999999.99, "999999999999,99", ""},
        // 16 characters: above the maximum, still written whole
        {1e12, "1000000000000,00",
         "/vlrTotalBruto() - Tamanho maior que o máximo permitido [1000000000000]."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        auto g = Gerar([&](TevtServTom& e) {
            auto& p = e.infoServTom.ideEstabObra.idePrestServ;
            // The same value goes to a required and an optional element, so the two must be
            // formatted alike. No case is exactly zero, because the optional element would then be
            // missing.
            p.vlrTotalBruto = c.valor;
            p.vlrTotalRetAdic = c.valor;
        });
        EXPECT_EQ(Valor(g.xml, "vlrTotalBruto"), c.texto);
        EXPECT_EQ(Valor(g.xml, "vlrTotalRetAdic"), c.texto);
        if (c.alerta.empty()) {
            EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
        } else {
            // One for the required element, one for the optional one.
            ASSERT_EQ(g.alertas.size(), 2u);
            EXPECT_TRUE(TerminaCom(g.alertas[0], c.alerta)) << g.alertas[0];
        }
    }
}

// Over a list's limit every item is still written and one alert per list is recorded,
// raised inside the list's parent group.
TEST(evtServTom, LimitesDasListas) {
    // Common middle of the limit messages; the limit itself and the final period are appended for
    // each list below.
    const std::string msg = "Número de ocorrências maior que o máximo permitido - Máximo ";
    struct Caso {
        std::string nome;
        std::function<void(TidePrestServ&)> encher;
        std::string grupo;
        // Number of elements expected in the text, which equals the number of items added even
        // when it is over the limit.
        std::size_t esperados;
        std::vector<std::string> alertas;  // endings, in order
    };
    // Clears the invoice left by the minimal filling before adding n, otherwise the count would be
    // one too high. Each new invoice gets a service type, so the invoice limit is the only thing
    // under test.
    auto notas = [](std::size_t n) {
        return [n](TidePrestServ& p) {
            p.nfs.Clear();
            for (std::size_t i = 0; i < n; ++i) NovoTipoServico(NovaNota(p.nfs));
        };
    };
    // Takes the number of service types for each invoice. With {10, 1, 12} there are 23 in all,
    // and the first and third invoices exceed 9, so two alerts are expected: the limit applies to
    // each invoice, not to the sum.
    auto tipos = [](std::vector<std::size_t> porNota) {
        return [porNota](TidePrestServ& p) {
            p.nfs.Clear();
            for (std::size_t n : porNota) {
                auto& nf = NovaNota(p.nfs);
                for (std::size_t i = 0; i < n; ++i) NovoTipoServico(nf);
            }
        };
    };
    // Nothing is cleared here because the minimal filling has no processes, so n items added are n
    // items in the document.
    auto procPr = [](std::size_t n) {
        return [n](TidePrestServ& p) {
            for (std::size_t i = 0; i < n; ++i) p.infoProcRetPr.New().nrProcRetPrinc = "123";
        };
    };
    auto procAd = [](std::size_t n) {
        return [n](TidePrestServ& p) {
            for (std::size_t i = 0; i < n; ++i) p.infoProcRetAd.New().nrProcRetAdic = "123";
        };
    };
    // The start of each ending is the group that was open when the alert was raised: idePrestServ
    // for invoices and processes, but nfs for service types, which sit one level deeper.
    const std::string alertaNfs =
        "<idePrestServ> ID:/nfs(Lista de Notas Fiscais) - " + msg + "999.";
    const std::string alertaTp =
        "<nfs> ID:/infoTpServ(Lista de Informações sobre os tipos de serviços) - " + msg + "9.";
    const std::string alertaPr =
        "<idePrestServ> ID:/infoProcRetPr(Lista de Processos) - " + msg + "50.";
    const std::string alertaAd =
        "<idePrestServ> ID:/infoProcRetAd(Lista de Processos) - " + msg + "50.";
    // Each limit is tried at its last accepted value and one above it. Empty lists are included as
    // well: the writer emits no element and raises no alert for them.
    std::vector<Caso> casos = {
        {"999 notas", notas(999), "nfs", 999, {}},
        {"1000 notas", notas(1000), "nfs", 1000, {alertaNfs}},
        {"9 tipos", tipos({9}), "infoTpServ", 9, {}},
        {"10 tipos", tipos({10}), "infoTpServ", 10, {alertaTp}},
        {"tipos em três notas", tipos({10, 1, 12}), "infoTpServ", 23, {alertaTp, alertaTp}},
        {"nota sem tipos", tipos({0}), "infoTpServ", 0, {}},
        {"50 processos principais", procPr(50), "infoProcRetPr", 50, {}},
        {"51 processos principais", procPr(51), "infoProcRetPr", 51, {alertaPr}},
        {"50 processos adicionais", procAd(50), "infoProcRetAd", 50, {}},
        {"51 processos adicionais", procAd(51), "infoProcRetAd", 51, {alertaAd}},
        {"sem notas", notas(0), "nfs", 0, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar([&](TevtServTom& e) { c.encher(e.infoServTom.ideEstabObra.idePrestServ); });
        // Opening and closing tags are counted separately, so an item left open, or written as an
        // empty element, would show up as a difference.
        EXPECT_EQ(Contar(g.xml, "<" + c.grupo + ">"), c.esperados);
        EXPECT_EQ(Contar(g.xml, "</" + c.grupo + ">"), c.esperados);
        // Aborts on a different count, because the loop below indexes both lists with the same
        // position.
        ASSERT_EQ(g.alertas.size(), c.alertas.size());
        for (std::size_t i = 0; i < c.alertas.size(); ++i) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // "begins with" test.
            EXPECT_TRUE(g.alertas[i].rfind("TAG:", 0) == 0) << g.alertas[i];
            EXPECT_TRUE(TerminaCom(g.alertas[i], c.alertas[i])) << g.alertas[i];
        }
    }
}

// Sizes and presence of the text and date fields: a bad value is reported and still
// written whole.
TEST(evtServTom, TamanhosDosCamposDeTexto) {
    struct Caso {
        std::string nome;
        std::function<void(TevtServTom&)> ajuste;
        std::string elemento;  // as written
        std::string alerta;    // ending of the one alert ("" for none)
    };
    // Both helpers return references for the adjustments to write through; nf relies on the
    // invoice that the minimal filling adds.
    auto estab = [](TevtServTom& e) -> TideEstabObra& { return e.infoServTom.ideEstabObra; };
    auto nf = [&](TevtServTom& e) -> TnfsCollectionItem& { return estab(e).idePrestServ.nfs[0]; };
    // The three messages are kept without their field names. For a size alert the offending value
    // follows in brackets, whole, and each case appends it.
    const std::string menor = "Tamanho menor que o mínimo permitido";
    const std::string maior = "Tamanho maior que o máximo permitido";
    const std::string nenhum = "Nenhum valor informado.";
    // Limits are approached from both sides where that matters: serie passes with 5 characters and
    // is reported with 6, obs passes with 255 and is reported with 256. An empty required field
    // gives an empty element and the "no value" alert, not a size alert.
    std::vector<Caso> casos = {
        {"nrInscEstab 14", [](TevtServTom&) {}, "<nrInscEstab>11222333000181</nrInscEstab>", ""},
        {"nrInscEstab 15", [&](TevtServTom& e) { estab(e).nrInscEstab = "112223330001810"; },
         "<nrInscEstab>112223330001810</nrInscEstab>",
         "/nrInscEstab() - " + maior + " [112223330001810]."},
        {"nrInscEstab vazio", [&](TevtServTom& e) { estab(e).nrInscEstab = ""; }, "<nrInscEstab/>",
         "/nrInscEstab() - " + nenhum},
        {"cnpjPrestador 13",
         [&](TevtServTom& e) { estab(e).idePrestServ.cnpjPrestador = "4455566600017"; },
         "<cnpjPrestador>4455566600017</cnpjPrestador>",
         "/cnpjPrestador() - " + menor + " [4455566600017]."},
        {"cnpjPrestador vazio", [&](TevtServTom& e) { estab(e).idePrestServ.cnpjPrestador = ""; },
         "<cnpjPrestador/>", "/cnpjPrestador() - " + nenhum},
        {"serie 5", [&](TevtServTom& e) { nf(e).serie = "AB-12"; }, "<serie>AB-12</serie>", ""},
        {"serie 6", [&](TevtServTom& e) { nf(e).serie = "ABC-12"; }, "<serie>ABC-12</serie>",
         "/serie() - " + maior + " [ABC-12]."},
        {"numDocto 16", [&](TevtServTom& e) { nf(e).numDocto = "1234567890123456"; },
         "<numDocto>1234567890123456</numDocto>",
         "/numDocto() - " + maior + " [1234567890123456]."},
        {"dtEmissaoNF vazia", [&](TevtServTom& e) { nf(e).dtEmissaoNF = TDataHora::Zero(); },
         "<dtEmissaoNF/>", "/dtEmissaoNF() - " + nenhum},
        {"obs 255", [&](TevtServTom& e) { nf(e).obs = std::string(255, 'o'); },
         "<obs>" + std::string(255, 'o') + "</obs>", ""},
        {"obs 256", [&](TevtServTom& e) { nf(e).obs = std::string(256, 'o'); },
         "<obs>" + std::string(256, 'o') + "</obs>",
         "/obs() - " + maior + " [" + std::string(256, 'o') + "]."},
        {"tpServico 10", [&](TevtServTom& e) { nf(e).infoTpServ[0].tpServico = "1000000031"; },
         "<tpServico>1000000031</tpServico>", "/tpServico() - " + maior + " [1000000031]."},
        {"nrProcRetPrinc 22",
         [&](TevtServTom& e) {
             // The other fields of the new process keep their initial values and add no alert,
             // which the check for exactly one alert depends on.
             estab(e).idePrestServ.infoProcRetPr.New().nrProcRetPrinc = std::string(22, '9');
         },
         "<nrProcRetPrinc>" + std::string(22, '9') + "</nrProcRetPrinc>",
         "/nrProcRetPrinc() - " + maior + " [" + std::string(22, '9') + "]."},
        {"nrProcRetAdic vazio", [&](TevtServTom& e) { estab(e).idePrestServ.infoProcRetAd.New(); },
         "<nrProcRetAdic/>", "/nrProcRetAdic() - " + nenhum},
        // A member outside its code table has no code: reported, never a crash.
        {"indObra fora da tabela",
         [&](TevtServTom& e) { estab(e).indObra = static_cast<TIndicadorObra>(9); }, "<indObra/>",
         "/indObra() - " + nenhum},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar(c.ajuste);
        EXPECT_NE(g.xml.find(c.elemento), std::string::npos) << g.xml;
        if (c.alerta.empty()) {
            EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
        } else {
            // Exactly one alert: the bad field must be reported once and must not drag other
            // fields along.
            ASSERT_EQ(g.alertas.size(), 1u);
            EXPECT_TRUE(TerminaCom(g.alertas[0], c.alerta)) << g.alertas[0];
        }
    }
}

// Checks the code written for each enumerated value. The four codes are joined with bars in the
// order tpInscEstab, indObra, indCPRB, tpProcRetPrinc, so "4|2|1|2" is a CNO, a partial contract,
// a CPRB contributor and a judicial process.
TEST(evtServTom, CodigosDasListasDeValores) {
    struct Caso {
        TTipoInscricao tpInscEstab;
        TIndicadorObra indObra;
        TIndicadorCPRB indCPRB;
        TTipoProcesso tpProc;
        std::string esperado;
    } casos[] = {
        {TTipoInscricao::tiCNPJ, TIndicadorObra::ioNaoEObra, TIndicadorCPRB::icNaoContribuinte,
         TTipoProcesso::tpAdministrativo, "1|0|0|1"},
        {TTipoInscricao::tiCNO, TIndicadorObra::ioEmpreitadaTotal, TIndicadorCPRB::icContribuinte,
         TTipoProcesso::tpJudicial, "4|1|1|2"},
        {TTipoInscricao::tiCNO, TIndicadorObra::ioEmpreitadaParcial, TIndicadorCPRB::icContribuinte,
         TTipoProcesso::tpJudicial, "4|2|1|2"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        auto g = Gerar([&](TevtServTom& e) {
            auto& estab = e.infoServTom.ideEstabObra;
            estab.tpInscEstab = c.tpInscEstab;
            estab.indObra = c.indObra;
            estab.idePrestServ.indCPRB = c.indCPRB;
            // The new processes have no number, which raises alerts of its own, so this test looks
            // at the codes and leaves the alert list unchecked.
            estab.idePrestServ.infoProcRetPr.New().tpProcRetPrinc = c.tpProc;
            estab.idePrestServ.infoProcRetAd.New().tpProcRetAdic = c.tpProc;
        });
        EXPECT_EQ(Valor(g.xml, "tpInscEstab") + "|" + Valor(g.xml, "indObra") + "|" +
                      Valor(g.xml, "indCPRB") + "|" + Valor(g.xml, "tpProcRetPrinc"),
                  c.esperado);
        // Both kinds of process receive the same value and must share one code table.
        EXPECT_EQ(Valor(g.xml, "tpProcRetAdic"), Valor(g.xml, "tpProcRetPrinc"));
    }
}

// Where the event follows its own rules and the official schema is stricter: documents
// the event writes without any alert that the schema still refuses.
TEST(evtServTom, DocumentosQueOXsdOficialRecusa) {
    // The obs case lies between two limits: the event accepts up to 255 characters, the schema
    // already refuses 251. The other two cases leave a list empty, which the event writes without
    // complaint although the schema wants at least one item.
    struct Caso {
        std::string nome;
        std::function<void(TevtServTom&)> ajuste;
    } casos[] = {
        {"sem notas", [](TevtServTom& e) { e.infoServTom.ideEstabObra.idePrestServ.nfs.Clear(); }},
        {"nota sem tipos de serviço",
         [](TevtServTom& e) { e.infoServTom.ideEstabObra.idePrestServ.nfs[0].infoTpServ.Clear(); }},
        {"obs de 251 caracteres",
         [](TevtServTom& e) {
             e.infoServTom.ideEstabObra.idePrestServ.nfs[0].obs = std::string(251, 'o');
         }},
    };
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (const auto& c : casos) {
            SCOPED_TRACE(VersaoNome(versao) + " " + c.nome);
            TComponenteReinfTeste comp(versao);
            TevtServTom e(&comp);
            Minimo(e);
            c.ajuste(e);
            // The refusal arrives as an exception, yet the event keeps its text and validation
            // message, and the checks below read them afterwards.
            EXPECT_THROW(Processar(e), ENvReinfException);
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty());
            EXPECT_NE(e.MensagemValidacao.find("evtTomadorServicos-v" + e.TextoVersao()),
                      std::string::npos);
            // The generated text is judged once more directly against the schema file, so the
            // refusal does not rest on the event's own report alone.
            EXPECT_FALSE(XsdAceita(e.TextoXML, "evtTomadorServicos-v" + e.TextoVersao() + ".xsd"));
        }
    }
}

TEST(evtServTom, ListasDonasDosItens) {
    TComponenteReinfTeste comp;
    TevtServTom e(&comp);
    auto& nfs = e.infoServTom.ideEstabObra.idePrestServ.nfs;
    EXPECT_EQ(nfs.Count(), 0u);
    // The reference is kept while 100 more items are added. Storage that moved its items when
    // growing would leave it dangling; comparing addresses below proves that the item stays where
    // it was.
    auto& primeira = nfs.New();
    primeira.serie = "1";
    for (int i = 0; i < 100; ++i) nfs.New();
    // A reference taken before the list grew still reaches the same item.
    EXPECT_EQ(&primeira, &nfs.Items(0));
    EXPECT_EQ(nfs[0].serie, "1");
    EXPECT_EQ(nfs.Count(), 101u);
    // With 101 items the last valid index is 100, so 101 is the first one out of range.
    EXPECT_THROW(nfs.Items(101), std::out_of_range);
    nfs.Clear();
    EXPECT_EQ(nfs.Count(), 0u);
    // The index operator checks its range just as Items does, so even position 0 throws once the
    // list is empty.
    EXPECT_THROW(nfs[0], std::out_of_range);
}
