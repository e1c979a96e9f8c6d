// R-2020 services provided: full and minimal documents judged by the official XSDs and
// xmlsec1, the presence rules of the optional totals, the service taker's inscription,
// list limits and sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtServPrest.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Returns a reference into the event, so assignments through it change e itself, and it must not
// be kept longer than e.
TideTomador& Tomador(TevtServPrest& e) {
    return e.infoServPrest.ideEstabPrest.ideTomador;
}

// The tests below depend on this starting point: one invoice with one service type, both process
// lists empty, and the optional totals at zero.
void Minimo(TevtServPrest& e) {
    MinimoValido(e);
}

// A rectification for a construction site: every optional element, several invoices and
// service types, processes of both kinds.
void Completo(TevtServPrest& e) {
    Minimo(e);
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-24-2020-0001-1234567";
    auto& tom = Tomador(e);
    // The inscription type and number change together: a 12-digit number is accepted with tiCNO,
    // while the minimal taker has type 1 and 14 digits.
    tom.tpInscTomador = TTipoInscricao::tiCNO;
    tom.nrInscTomador = "512345678901";
    tom.indObra = TIndicadorObra::ioEmpreitadaTotal;
    // Matches the invoices built below: 3 x 10000.25 = 30000.75.
    tom.vlrTotalBruto = 30000.75;
    tom.vlrTotalBaseRet = 30000;
    tom.vlrTotalRetPrinc = 3300;
    tom.vlrTotalRetAdic = 120;
    // This total and the next equal the sums of the two processes in each list: 2 x 25 = 50 and 2
    // x 2.75 = 5.5.
    tom.vlrTotalNRetPrinc = 50;
    tom.vlrTotalNRetAdic = 5.5;
    // Drops the invoice from Minimo so that the loop alone decides the count; otherwise there
    // would be four.
    tom.nfs.Clear();
    for (int n = 0; n < 3; ++n) {
        auto& nf = NovaNota(tom.nfs);
        nf.serie = "B" + std::to_string(n);
        nf.numDocto = "9900" + std::to_string(n);
        nf.vlrBruto = 10000.25;
        nf.obs = "Medição " + std::to_string(n + 1) + " da obra";
        // Invoice n receives n + 1 service types, so the three invoices hold 1 + 2 + 3 = 6, the
        // number the first test expects for infoTpServ.
        for (int t = 0; t <= n; ++t) {
            auto& tp = NovoTipoServico(nf);
            // Gives nine-digit codes from 100000001 to 100000003, distinct within one invoice.
            tp.tpServico = "10000000" + std::to_string(t + 1);
            tp.vlrRetSub = 10;
            tp.vlrNRetPrinc = 20;
            tp.vlrServicos15 = 100;
            tp.vlrServicos20 = 200;
            tp.vlrServicos25 = 300;
            tp.vlrAdicional = 16;
            tp.vlrNRetAdic = 4.44;
        }
    }
    for (int p = 0; p < 2; ++p) {
        auto& pr = tom.infoProcRetPr.New();
        pr.tpProcRetPrinc = p ? TTipoProcesso::tpJudicial : TTipoProcesso::tpAdministrativo;
        pr.nrProcRetPrinc = "00012345620245010" + std::to_string(p);
        // The second item has code zero, which is left out of the XML. infoProcRetAd does the
        // reverse, with zero in its first item, so both lists contain one process with the code
        // and one without.
        pr.codSuspPrinc = p ? 0 : 12;
        pr.valorPrinc = 25;
        auto& ad = tom.infoProcRetAd.New();
        ad.tpProcRetAdic = TTipoProcesso::tpJudicial;
        ad.nrProcRetAdic = "55512" + std::to_string(p);
        ad.codSuspAdic = p ? 3 : 0;
        ad.valorAdic = 2.75;
    }
}

// Runs ajuste on an event already filled by Minimo and returns the XML with its alerts. Since
// nothing is signed here, the tests can examine the text of documents that break list limits or
// field sizes. Without a second argument the layout is 2.1.2.
TDocumentoGerado Gerar(const std::function<void(TevtServPrest&)>& ajuste,
                       TVersaoReinf versao = TVersaoReinf::v2_01_02) {
    return GerarSemAssinar<TevtServPrest>(
        [&](TevtServPrest& e) {
            // Must come before ajuste, because many adjustments index nfs[0] or infoTpServ[0] and
            // would otherwise have their values overwritten.
            Minimo(e);
            ajuste(e);
        },
        versao);
}

}  // namespace

TEST(evtServPrest, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            TComponenteReinfTeste comp(versao);
            TevtServPrest e(&comp);
            completo ? Completo(e) : Minimo(e);
            // Declared outside the macro because the statement given to ASSERT_NO_THROW runs in
            // its own block, and the checks below still need the text. If Processar throws, the
            // assertion ends the whole test, including the remaining layouts.
            std::string xml;
            ASSERT_NO_THROW(xml = Processar(e)) << e.MensagemValidacaoCompleta;
            EXPECT_TRUE(EventoAceito(e));
            // The streamed part is evaluated only when the expectation fails, that is, when the
            // list has at least one entry, so index 0 exists whenever it is read.
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
            EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR2020);
            EXPECT_NE(xml.find("<evtServPrest id=\"" + e.Id + "\">"), std::string::npos);
            // These counts come straight from the loops of Completo, so a change to its bounds
            // must be repeated here. The minimal document has one invoice, one service type and no
            // process.
            EXPECT_EQ(Quantas(xml, "<nfs>"), completo ? 3u : 1u);
            EXPECT_EQ(Quantas(xml, "<infoTpServ>"), completo ? 6u : 1u);
            EXPECT_EQ(Quantas(xml, "<infoProcRetPr>"), completo ? 2u : 0u);
            EXPECT_EQ(Quantas(xml, "<infoProcRetAd>"), completo ? 2u : 0u);
            EXPECT_EQ(Tem(xml, "nrRecibo"), completo);
        }
    }
}

// The order of the blocks and the optional totals: zero leaves them out, the required ones
// are written even at zero; the contributor block never carries a legal nature.
TEST(evtServPrest, PresencaDosElementosOpcionais) {
    // valor is compared only when presente is true, which is why the rows for absent elements
    // leave it empty.
    struct Caso {
        std::string nome;
        std::function<void(TevtServPrest&)> ajuste;
        std::string tag;
        bool presente;
        std::string valor;
    };
    // Rows whose adjustment does nothing check the state Minimo leaves, so they depend on it
    // keeping those fields zero or empty. Amounts are expected with a decimal comma and two
    // places, 7 becoming 7,00, and the accent in the remark is expected to be dropped.
    std::vector<Caso> casos = {
        {"vlrTotalRetAdic zero", [](TevtServPrest&) {}, "vlrTotalRetAdic", false, ""},
        {"vlrTotalRetAdic", [](TevtServPrest& e) { Tomador(e).vlrTotalRetAdic = 7; },
         "vlrTotalRetAdic", true, "7,00"},
        {"vlrTotalNRetPrinc", [](TevtServPrest& e) { Tomador(e).vlrTotalNRetPrinc = 1.5; },
         "vlrTotalNRetPrinc", true, "1,50"},
        {"vlrTotalNRetAdic", [](TevtServPrest& e) { Tomador(e).vlrTotalNRetAdic = 2; },
         "vlrTotalNRetAdic", true, "2,00"},
        {"vlrTotalRetPrinc zero", [](TevtServPrest& e) { Tomador(e).vlrTotalRetPrinc = 0; },
         "vlrTotalRetPrinc", true, "0,00"},
        {"vlrTotalBaseRet zero", [](TevtServPrest& e) { Tomador(e).vlrTotalBaseRet = 0; },
         "vlrTotalBaseRet", true, "0,00"},
        {"obs vazia", [](TevtServPrest&) {}, "obs", false, ""},
        {"obs", [](TevtServPrest& e) { Tomador(e).nfs[0].obs = "Parcela única"; }, "obs", true,
         "Parcela unica"},
        {"vlrRetSub zero", [](TevtServPrest&) {}, "vlrRetSub", false, ""},
        {"vlrServicos20",
         [](TevtServPrest& e) { Tomador(e).nfs[0].infoTpServ[0].vlrServicos20 = 9; },
         "vlrServicos20", true, "9,00"},
        {"codSuspPrinc zero",
         [](TevtServPrest& e) { Tomador(e).infoProcRetPr.New().nrProcRetPrinc = "1"; },
         "codSuspPrinc", false, ""},
        {"codSuspAdic",
         [](TevtServPrest& e) {
             // Holding the new item in a reference lets both fields go to the same process; a
             // second New() would create another one.
             auto& ad = Tomador(e).infoProcRetAd.New();
             ad.nrProcRetAdic = "1";
             ad.codSuspAdic = 44;
         },
         "codSuspAdic", true, "44"},
        {"natureza jurídica não vai",
         [](TevtServPrest& e) { e.ideContri.infoComplContri.natJur = "2062"; }, "infoComplContri",
         false, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar(c.ajuste);
        EXPECT_EQ(Tem(g.xml, c.tag), c.presente) << g.xml;
        if (c.presente) {
            EXPECT_EQ(Valor(g.xml, c.tag), c.valor);
        }
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
    // Adds one main process to the minimal event so that the position of that block can be checked
    // as well.
    auto g = Gerar([](TevtServPrest& e) { Tomador(e).infoProcRetPr.New().nrProcRetPrinc = "1"; });
    // Adjacent literals join into one string, so this matches only if the elements follow each
    // other with nothing between them. The contributor carries the 8 digits 11222333, while the
    // establishment carries all 14, and no infoComplContri appears between the two blocks.
    EXPECT_NE(g.xml.find("<ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc></ideContri>"
                         "<infoServPrest><ideEstabPrest><tpInscEstabPrest>1</tpInscEstabPrest>"
                         "<nrInscEstabPrest>11222333000181</nrInscEstabPrest><ideTomador>"
                         "<tpInscTomador>1</tpInscTomador><nrInscTomador>44555666000172"
                         "</nrInscTomador><indObra>0</indObra><vlrTotalBruto>1000,00"
                         "</vlrTotalBruto>"),
              std::string::npos)
        << g.xml;
    // Processes must come after the last invoice. As this event has no additional process, the
    // taker block closes right after infoProcRetPr.
    EXPECT_NE(g.xml.find("</infoTpServ></nfs><infoProcRetPr>"), std::string::npos);
    EXPECT_NE(g.xml.find("</infoProcRetPr></ideTomador></ideEstabPrest></infoServPrest>"),
              std::string::npos);
}

// Over a list's limit every item is still written and one alert is raised per list.
TEST(evtServPrest, LimitesDasListas) {
    // Common part of the alerts; each row adds the limit and a final period, such as 999.
    const std::string msg = "Número de ocorrências maior que o máximo permitido - Máximo ";
    struct Caso {
        std::string nome;
        std::function<void(TideTomador&)> encher;
        std::string grupo;
        std::size_t esperados;
        std::vector<std::string> alertas;
    };
    // n is captured by value because the returned lambda runs after this call has ended; a
    // reference would dangle. The same applies to the three builders below.
    auto notas = [](std::size_t n) {
        return [n](TideTomador& t) {
            // Clearing first makes n the exact total, without the invoice from Minimo.
            t.nfs.Clear();
            // Each invoice also gets a service type, so the only list out of bounds is nfs.
            for (std::size_t i = 0; i < n; ++i) NovoTipoServico(NovaNota(t.nfs));
        };
    };
    auto tipos = [](std::size_t n) {
        return [n](TideTomador& t) {
            // Starts at 1 because the minimal invoice already has one service type: for n = 9 it
            // adds 8.
            for (std::size_t i = 1; i < n; ++i) NovoTipoServico(t.nfs[0]);
        };
    };
    auto procPr = [](std::size_t n) {
        return [n](TideTomador& t) {
            // Starts at 0, unlike the service types, because Minimo leaves this list empty.
            for (std::size_t i = 0; i < n; ++i) t.infoProcRetPr.New().nrProcRetPrinc = "123";
        };
    };
    auto procAd = [](std::size_t n) {
        return [n](TideTomador& t) {
            for (std::size_t i = 0; i < n; ++i) t.infoProcRetAd.New().nrProcRetAdic = "123";
        };
    };
    // Invoices, service types and main processes are tried at the limit, with no alert expected,
    // and one above it, with a single alert. Additional processes are tried only above it, at 51.
    std::vector<Caso> casos = {
        {"999 notas", notas(999), "nfs", 999, {}},
        {"1000 notas",
         notas(1000),
         "nfs",
         1000,
         {"<ideTomador> ID:/nfs(Lista de Notas Fiscais) - " + msg + "999."}},
        {"9 tipos", tipos(9), "infoTpServ", 9, {}},
        {"10 tipos",
         tipos(10),
         "infoTpServ",
         10,
         {"<nfs> ID:/infoTpServ(Lista de Informações sobre os tipos de serviços) - " + msg + "9."}},
        {"50 processos principais", procPr(50), "infoProcRetPr", 50, {}},
        {"51 processos principais",
         procPr(51),
         "infoProcRetPr",
         51,
         {"<ideTomador> ID:/infoProcRetPr(Lista de Processos) - " + msg + "50."}},
        {"51 processos adicionais",
         procAd(51),
         "infoProcRetAd",
         51,
         {"<ideTomador> ID:/infoProcRetAd(Lista de Processos) - " + msg + "50."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = Gerar([&](TevtServPrest& e) { c.encher(Tomador(e)); });
        // Opening and closing tags are counted separately, so an item cut short would show up as a
        // difference between the two.
        EXPECT_EQ(Quantas(g.xml, "<" + c.grupo + ">"), c.esperados);
        EXPECT_EQ(Quantas(g.xml, "</" + c.grupo + ">"), c.esperados);
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, c.alertas));
    }
}

TEST(evtServPrest, TamanhosDosCampos) {
    const std::string menor = "Tamanho menor que o mínimo permitido";
    const std::string maior = "Tamanho maior que o máximo permitido";
    // Expected for an emptied number or date, and also for an indObra value outside the
    // enumeration, where there is no size to report.
    const std::string nenhum = "Nenhum valor informado.";
    struct Caso {
        std::string nome;
        std::function<void(TevtServPrest&)> ajuste;
        std::vector<std::string> alertas;
    };
    // An empty alert list marks a value the generator accepts. The expected texts may leave out
    // the start of an alert, since they are matched against its end; some therefore begin at the
    // group name and others only at the field.
    std::vector<Caso> casos = {
        {"tomador CNO de 12",
         [](TevtServPrest& e) {
             // Type and number have to change together here: the next row keeps the minimal type,
             // whose number has 14 digits, and its 11 digits are reported as too short.
             Tomador(e).tpInscTomador = TTipoInscricao::tiCNO;
             Tomador(e).nrInscTomador = "512345678901";
         },
         {}},
        {"tomador de 11",
         [](TevtServPrest& e) { Tomador(e).nrInscTomador = "12345678901"; },
         {"/nrInscTomador() - " + menor + " [12345678901]."}},
        {"tomador vazio",
         [](TevtServPrest& e) { Tomador(e).nrInscTomador.clear(); },
         {"<ideTomador> ID:/nrInscTomador() - " + nenhum}},
        {"estabelecimento de 13",
         [](TevtServPrest& e) { e.infoServPrest.ideEstabPrest.nrInscEstabPrest = "1122233300018"; },
         {"<ideEstabPrest> ID:/nrInscEstabPrest() - " + menor + " [1122233300018]."}},
        // This layout allows 250 characters in an invoice's remark.
        {"obs de 250", [](TevtServPrest& e) { Tomador(e).nfs[0].obs = std::string(250, 'o'); }, {}},
        {"obs de 251",
         [](TevtServPrest& e) { Tomador(e).nfs[0].obs = std::string(251, 'o'); },
         {"<nfs> ID:/obs() - " + maior + " [" + std::string(251, 'o') + "]."}},
        {"dtEmissaoNF vazia",
         [](TevtServPrest& e) { Tomador(e).nfs[0].dtEmissaoNF = {}; },
         {"/dtEmissaoNF() - " + nenhum}},
        {"indObra fora da tabela",
         [](TevtServPrest& e) { Tomador(e).indObra = static_cast<TIndicadorObra>(7); },
         {"/indObra() - " + nenhum}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Size errors come back as alerts next to the generated text, so each row can compare them
        // without any exception handling.
        auto g = Gerar(c.ajuste);
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, c.alertas));
    }
}

// Written without alerts and refused by the official schema.
TEST(evtServPrest, DocumentosQueOXsdOficialRecusa) {
    // The layout is part of each case because the schemas differ; the underscore in the series,
    // for instance, is tried against 2.1.1.
    struct Caso {
        std::string nome;
        TVersaoReinf versao;
        std::function<void(TevtServPrest&)> ajuste;
    };
    std::vector<Caso> casos = {
        {"sem notas", TVersaoReinf::v2_01_02, [](TevtServPrest& e) { Tomador(e).nfs.Clear(); }},
        {"nota sem tipos de serviço", TVersaoReinf::v2_01_01,
         [](TevtServPrest& e) { Tomador(e).nfs[0].infoTpServ.Clear(); }},
        {"tomador com CPF", TVersaoReinf::v2_01_02,
         [](TevtServPrest& e) { Tomador(e).tpInscTomador = TTipoInscricao::tiCPF; }},
        {"série com sublinhado em 2.1.1", TVersaoReinf::v2_01_01,
         [](TevtServPrest& e) { Tomador(e).nfs[0].serie = "A_1"; }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp(c.versao);
        // Built directly instead of through Gerar, since the refusal comes from Processar and the
        // event is read again afterwards.
        TevtServPrest e(&comp);
        Minimo(e);
        c.ajuste(e);
        EXPECT_THROW(Processar(e), ENvReinfException);
        // With no alerts raised, the exception cannot be put down to the generator's own size or
        // list checks.
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
        // The message must name the schema of the layout under test, which shows that the document
        // was judged against the right version.
        EXPECT_NE(e.MensagemValidacao.find("evtPrestadorServicos-v" + e.TextoVersao()),
                  std::string::npos);
    }
}
