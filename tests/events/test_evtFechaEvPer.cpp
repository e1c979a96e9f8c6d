// R-2098 and R-2099: reopening and closing of the periodic events. Both write ideEvento
// without indRetif; R-2099 adds the responsible person and the indicators, whose payment
// and no-movement fields depend on the period and the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/evtFechaEvPer.h"
#include "events/evtReabreEvPer.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// The official layouts, plus 1.5.1, whose documents travel in the 2.1.2 namespace.
const std::vector<TVersaoReinf> kVersoesComXsd = {TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02,
                                                  TVersaoReinf::v1_05_01};

// Includes layouts that the schema tests here do not cover, so it serves checks that only read the
// generated text.
const std::vector<TVersaoReinf> kTodasAsVersoes = {
    TVersaoReinf::v1_03_00, TVersaoReinf::v1_03_02, TVersaoReinf::v1_04_00, TVersaoReinf::v1_05_00,
    TVersaoReinf::v1_05_01, TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02};

::testing::AssertionResult Aceito(TReinfEvento& ev) {
    try {
        Processar(ev);
    } catch (const std::exception& e) {
        // The generator's XML is added because it shows how far the document had got when the
        // exception came.
        return ::testing::AssertionFailure() << "falha ao processar: " << e.what() << "\n"
                                             << ev.Gerador.ArquivoFormatoXML;
    }
    return EventoAceito(ev);
}

// Used as the message of checks that expect no alerts, so a failure lists each alert on its own
// line.
std::string Alertas(const TReinfEvento& ev) {
    std::string r;
    for (const auto& a : ev.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// A template, because it fills both the reopening and the closing event. It needs only that the
// type has ideEvento and ideContri, and leaves everything specific to the closing at its defaults.
template <class E>
void PreencherComum(E& ev, const std::string& perApur) {
    ev.ideEvento.perApur = perApur;
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
}

// The default period, 2019-01, lies after the last one that carries payments. evtPgtos and
// compSemMovto are filled all the same, so their absence from the XML comes from the rule and not
// from empty fields.
void PreencherCompleto(TevtFechaEvPer& ev, const std::string& perApur = "2019-01") {
    PreencherComum(ev, perApur);
    ev.ideRespInf.nmResp = "Joao da Silva";
    ev.ideRespInf.cpfResp = "52998224725";
    ev.ideRespInf.telefone = "1133334444";
    ev.ideRespInf.email = "joao@empresa.com.br";
    // Mixes S and N because untouched indicators come out as S. With S everywhere, a field that
    // was not copied to the XML would go unnoticed.
    ev.infoFech.evtServTm = TSimNao::snSim;
    ev.infoFech.evtServPr = TSimNao::snNao;
    ev.infoFech.evtAssDespRec = TSimNao::snNao;
    ev.infoFech.evtAssDespRep = TSimNao::snSim;
    ev.infoFech.evtComProd = TSimNao::snNao;
    ev.infoFech.evtCPRB = TSimNao::snSim;
    ev.infoFech.evtPgtos = TSimNao::snNao;
    ev.infoFech.evtAquis = TSimNao::snNao;
    ev.infoFech.compSemMovto = "2018-09";
}

}  // namespace

TEST(EvtReabreEvPer, AceitoPeloXsdOficialENadaAposIdeContri) {
    for (TVersaoReinf versao : kVersoesComXsd) {
        SCOPED_TRACE(VersaoNome(versao));
        TComponenteReinfTeste comp(versao);
        TevtReabreEvPer ev(&comp);
        PreencherComum(ev, "2019-03");
        ASSERT_TRUE(ev.GerarDocumento());
        // A copy and not a reference, because DefinirXML further down replaces the event's text
        // with the signed one.
        const std::string gerado = ev.TextoXML;
        // The expected text runs from the opening tag with its id to the end of Reinf, which
        // proves that nothing follows ideContri. It matches only before signing. The 14-digit CNPJ
        // 11222333000181 is written as its first eight digits, 11222333.
        EXPECT_NE(gerado.find("<evtReabreEvPer id=\"" + ev.Id +
                              "\"><ideEvento><perApur>2019-03</perApur><tpAmb>2</tpAmb>"
                              "<procEmi>1</procEmi><verProc>1.0</verProc></ideEvento><ideContri>"
                              "<tpInsc>1</tpInsc><nrInsc>11222333</nrInsc></ideContri>"
                              "</evtReabreEvPer></Reinf>"),
                  std::string::npos)
            << gerado;
        EXPECT_NE(gerado.find("evtReabreEvPer/v" + ev.TextoVersao() + "\""), std::string::npos);
        EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
        // The order matters: the generated text is signed first, then stored back in the event,
        // and only then does EventoAceito judge it.
        ev.DefinirXML(ev.AssinarEvento(ev.TextoXML, "evtReabreEvPer"));
        EXPECT_TRUE(EventoAceito(ev));
    }
}

// Form B without indRetif, shared by both kinds: the receipt follows the field's value
// even though the indicator itself is never written.
TEST(EvtFechaEvPer, IdeEventoSemIndRetifComReciboPeloCampo) {
    struct Caso {
        TIndicadorRetificacao indRetif;
        std::string nrRecibo;
        std::string esperado;
    } casos[] = {
        {TIndicadorRetificacao::irOriginal, "1234-56", "<ideEvento><perApur>2019-01</perApur>"},
        {TIndicadorRetificacao::irRetificacao, "1234-56",
         "<ideEvento><nrRecibo>1234-56</nrRecibo><perApur>2019-01</perApur>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(CodigoReinf(c.indRetif));
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtReabreEvPer reabre(&comp);
        TevtFechaEvPer fecha(&comp);
        PreencherComum(reabre, "2019-01");
        PreencherCompleto(fecha);
        // Walks over pointers so that the assignments reach the events themselves. It runs after
        // the fill functions, which set other fields of the same ideEvento.
        for (TIdeEvento2* ide : {&reabre.ideEvento, &fecha.ideEvento}) {
            ide->indRetif = c.indRetif;
            ide->nrRecibo = c.nrRecibo;
        }
        ASSERT_TRUE(reabre.GerarDocumento());
        ASSERT_TRUE(fecha.GerarDocumento());
        for (const std::string* xml : {&reabre.TextoXML, &fecha.TextoXML}) {
            EXPECT_FALSE(Tem(*xml, "indRetif")) << *xml;
            // For the original, perApur must follow the opening ideEvento tag directly, which
            // proves that the filled receipt was left out. The text stops at perApur because the
            // reopening test above already compares the rest of the group.
            EXPECT_NE(xml->find(c.esperado), std::string::npos) << *xml;
        }
    }
}

// Three layouts, each with a full and a minimal closing, give six documents that must pass and
// raise no alert.
TEST(EvtFechaEvPer, CompletoEMinimoAceitosPeloXsdOficialEAssinaturaVerificada) {
    for (TVersaoReinf versao : kVersoesComXsd) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            TComponenteReinfTeste comp(versao);
            TevtFechaEvPer ev(&comp);
            if (completo)
                PreencherCompleto(ev);
            else
                PreencherComum(ev, "2019-01");
            EXPECT_TRUE(Aceito(ev));
            EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
            const std::string& xml = ev.TextoXML;
            // The minimal fill sets no name and no CPF, so the responsible person's group must be
            // missing there.
            EXPECT_EQ(Tem(xml, "ideRespInf"), completo);
            if (completo) {
                // For 2019-01, evtAquis is the last indicator before infoFech closes, although
                // evtPgtos and compSemMovto were filled too. Reading up to the closing tag is what
                // catches a stray payment field.
                EXPECT_NE(
                    xml.find("</ideContri><ideRespInf><nmResp>Joao da Silva</nmResp>"
                             "<cpfResp>52998224725</cpfResp><telefone>1133334444</telefone>"
                             "<email>joao@empresa.com.br</email></ideRespInf><infoFech>"
                             "<evtServTm>S</evtServTm><evtServPr>N</evtServPr>"
                             "<evtAssDespRec>N</evtAssDespRec><evtAssDespRep>S</evtAssDespRep>"
                             "<evtComProd>N</evtComProd><evtCPRB>S</evtCPRB>"
                             "<evtAquis>N</evtAquis></infoFech>"),
                    std::string::npos)
                    << xml;
            }
        }
    }
}

// Two separate rules meet in this table. Payments and compSemMovto need a period up to 2018-10 and
// a layout up to 1.5.0, while evtAquis depends on the layout alone, from 1.5.0 on. So 2018-10 has
// both under 1.5.0, only payments under 1.4.0 and only evtAquis under 1.5.1, and 2018-11 under
// 1.3.2 has neither.
TEST(EvtFechaEvPer, PagamentosESemMovimentoPorPeriodoELayout) {
    struct Caso {
        std::string perApur;
        TVersaoReinf versao;
        bool pgtos;  // evtPgtos and compSemMovto
        bool aquis;
    } casos[] = {
        {"2018-10", TVersaoReinf::v1_05_00, true, true},
        {"2018-05", TVersaoReinf::v1_05_00, true, true},
        {"2018-10", TVersaoReinf::v1_04_00, true, false},
        {"2018-10", TVersaoReinf::v1_03_00, true, false},
        {"2018-11", TVersaoReinf::v1_05_00, false, true},
        {"2018-11", TVersaoReinf::v1_03_02, false, false},
        {"2018-10", TVersaoReinf::v1_05_01, false, true},
        {"2018-10", TVersaoReinf::v2_01_01, false, true},
        {"2018-10", TVersaoReinf::v2_01_02, false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.perApur + " " + VersaoNome(c.versao));
        TComponenteReinfTeste comp(c.versao);
        TevtFechaEvPer ev(&comp);
        PreencherCompleto(ev, c.perApur);
        // Replaces the N from the full fill, to match the S in the expected ending below.
        ev.infoFech.evtPgtos = TSimNao::snSim;
        ASSERT_TRUE(ev.GerarDocumento());
        const std::string& xml = ev.TextoXML;
        EXPECT_EQ(Tem(xml, "evtPgtos"), c.pgtos);
        // Shares the flag of evtPgtos, which works only because the full fill gives compSemMovto a
        // value. An empty one is left out even when payments are written.
        EXPECT_EQ(Tem(xml, "compSemMovto"), c.pgtos);
        EXPECT_EQ(Tem(xml, "evtAquis"), c.aquis);
        if (c.pgtos) {
            // The conditional is wrapped in std::string because two string literals cannot be
            // joined with a plus. Under 1.4.0 the first part is empty, so evtPgtos must directly
            // follow evtCPRB; under 1.5.0 evtAquis stands between them.
            std::string fim = std::string(c.aquis ? "<evtAquis>N</evtAquis>" : "") +
                              "<evtPgtos>S</evtPgtos><compSemMovto>2018-09</compSemMovto>"
                              "</infoFech>";
            EXPECT_NE(xml.find("<evtCPRB>S</evtCPRB>" + fim), std::string::npos) << xml;
        }
    }
}

// Takes one period past the limit through every layout in the list, including 1.3.0 to 1.5.0,
// which do write payments for 2018-10. This shows that the period alone is enough to leave them
// out.
TEST(EvtFechaEvPer, Periodo2019SemPagamentosEmNenhumLayout) {
    for (TVersaoReinf versao : kTodasAsVersoes) {
        SCOPED_TRACE(VersaoNome(versao));
        TComponenteReinfTeste comp(versao);
        TevtFechaEvPer ev(&comp);
        PreencherCompleto(ev, "2019-01");
        ASSERT_TRUE(ev.GerarDocumento());
        EXPECT_FALSE(Tem(ev.TextoXML, "evtPgtos"));
        EXPECT_FALSE(Tem(ev.TextoXML, "compSemMovto"));
        // Compares enumerators, so it relies on TVersaoReinf being declared in layout order.
        EXPECT_EQ(Tem(ev.TextoXML, "evtAquis"), versao >= TVersaoReinf::v1_05_00);
    }
}

// Uses 2018-10 under 1.5.0 because evtAquis and evtPgtos are both written there, so all eight
// indicators show their default S in one document.
TEST(EvtFechaEvPer, IndicadoresNovosValemSimESemMovimentoVazioFicaDeFora) {
    TComponenteReinfTeste comp(TVersaoReinf::v1_05_00);
    TevtFechaEvPer ev(&comp);
    PreencherComum(ev, "2018-10");
    ASSERT_TRUE(ev.GerarDocumento());
    EXPECT_NE(ev.TextoXML.find("<infoFech><evtServTm>S</evtServTm><evtServPr>S</evtServPr>"
                               "<evtAssDespRec>S</evtAssDespRec><evtAssDespRep>S</evtAssDespRep>"
                               "<evtComProd>S</evtComProd><evtCPRB>S</evtCPRB>"
                               "<evtAquis>S</evtAquis><evtPgtos>S</evtPgtos></infoFech>"),
              std::string::npos)
        << ev.TextoXML;
    // An empty compSemMovto must be dropped without an alert, even where the layout has room for
    // it.
    EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
}

TEST(EvtFechaEvPer, ResponsavelSoComNomeECpf) {
    struct Caso {
        std::string nm, cpf, telefone, email;
        // Holds the full expected group and doubles as the flag: an empty string means that the
        // group must not appear.
        std::string grupo;  // "" when absent
    } casos[] = {
        {"Joao", "52998224725", "1133334444", "j@x.com.br",
         "<ideRespInf><nmResp>Joao</nmResp><cpfResp>52998224725</cpfResp>"
         "<telefone>1133334444</telefone><email>j@x.com.br</email></ideRespInf>"},
        {"Joao", "52998224725", "", "",
         "<ideRespInf><nmResp>Joao</nmResp><cpfResp>52998224725</cpfResp></ideRespInf>"},
        {"Joao", "", "1133334444", "j@x.com.br", ""},
        {"", "52998224725", "1133334444", "j@x.com.br", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE("nome '" + c.nm + "' cpf '" + c.cpf + "'");
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtFechaEvPer ev(&comp);
        PreencherComum(ev, "2019-01");
        ev.ideRespInf = {c.nm, c.cpf, c.telefone, c.email};
        EXPECT_TRUE(Aceito(ev));
        // Phone and email are checked apart from the group, so that they cannot turn up elsewhere
        // in the document when name or CPF is missing.
        if (c.grupo.empty()) {
            EXPECT_FALSE(Tem(ev.TextoXML, "ideRespInf"));
            EXPECT_FALSE(Tem(ev.TextoXML, "telefone"));
            EXPECT_FALSE(Tem(ev.TextoXML, "email"));
        } else {
            // The neighbouring tags are part of the search, which fixes the group's place between
            // ideContri and infoFech.
            EXPECT_NE(ev.TextoXML.find("</ideContri>" + c.grupo + "<infoFech>"), std::string::npos)
                << ev.TextoXML;
        }
    }
}
