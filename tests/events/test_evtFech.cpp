// R-4099: closing or reopening of the 4000 series: the responsible person only with name
// and CPF, the fechRet codes, ideEvento without indRetif.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/evtFech.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// The official layouts, plus 1.5.1, whose documents travel in the 2.1.2 namespace.
const std::vector<TVersaoReinf> kVersoesComXsd = {TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02,
                                                  TVersaoReinf::v1_05_01};

::testing::AssertionResult Aceito(TReinfEvento& ev) {
    // An exception from Processar becomes a failed assertion that carries its text and the
    // generator's XML. The calling loops can then go on to their next case, where an escaping
    // exception would end the whole test.
    try {
        Processar(ev);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "falha ao processar: " << e.what() << "\n"
                                             << ev.Gerador.ArquivoFormatoXML;
    }
    return EventoAceito(ev);
}

std::string Alertas(const TReinfEvento& ev) {
    std::string r;
    for (const auto& a : ev.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Leaves ideRespInf and fechRet untouched, so a test that fills only this sees their defaults: no
// ideRespInf group, and fechRet written as 0.
void PreencherMinimo(TevtFech& ev) {
    ev.ideEvento.perApur = "2024-03";
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
}

void PreencherCompleto(TevtFech& ev) {
    PreencherMinimo(ev);
    ev.ideRespInf.nmResp = "Joao da Silva";
    ev.ideRespInf.cpfResp = "52998224725";
    ev.ideRespInf.telefone = "1133334444";
    ev.ideRespInf.email = "joao@empresa.com.br";
    // Reopening is written as 1, which differs from the 0 an untouched field gives, so the full
    // document shows that the set value reaches the XML.
    ev.infoFech.fechRet = TFechamentoRetencao::frReabertura;
}

}  // namespace

TEST(EvtFech, CompletoEMinimoAceitosPeloXsdOficialEAssinaturaVerificada) {
    for (TVersaoReinf versao : kVersoesComXsd) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            // Each round gets its own component, declared before the event because the event is
            // built on its address and must be destroyed first.
            TComponenteReinfTeste comp(versao);
            TevtFech ev(&comp);
            if (completo)
                PreencherCompleto(ev);
            else
                PreencherMinimo(ev);
            // Has to come before the checks below, since processing is what fills the XML and the
            // alert list they read.
            EXPECT_TRUE(Aceito(ev));
            EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
            EXPECT_NE(ev.TextoXML.find("evt4099FechamentoDirf/v" + ev.TextoVersao() + "\""),
                      std::string::npos);
            // The expected text runs from the end of ideContri to the end of evtFech without a
            // gap, so a missing, extra or reordered element fails the search. The short form also
            // shows that fechRet is written even when nobody set it.
            const std::string corpo =
                completo ? "</ideContri><ideRespInf><nmResp>Joao da Silva</nmResp>"
                           "<cpfResp>52998224725</cpfResp><telefone>1133334444</telefone>"
                           "<email>joao@empresa.com.br</email></ideRespInf><infoFech>"
                           "<fechRet>1</fechRet></infoFech></evtFech>"
                         : "</ideContri><infoFech><fechRet>0</fechRet></infoFech></evtFech>";
            EXPECT_NE(ev.Gerador.ArquivoFormatoXML.find(corpo), std::string::npos)
                << ev.Gerador.ArquivoFormatoXML;
        }
    }
}

TEST(EvtFech, CodigosDeFechRet) {
    struct Caso {
        TFechamentoRetencao fechRet;
        const char* codigo;
    } casos[] = {{TFechamentoRetencao::frFechamento, "0"},
                 {TFechamentoRetencao::frReabertura, "1"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtFech ev(&comp);
        PreencherMinimo(ev);
        ev.infoFech.fechRet = c.fechRet;
        EXPECT_TRUE(Aceito(ev));
        EXPECT_EQ(Valor(ev.TextoXML, "fechRet"), c.codigo);
    }
}

// The group depends on name and CPF together. A name with phone and email but no CPF writes
// nothing, while name and CPF without phone or email still write the group, minus those two
// elements.
TEST(EvtFech, ResponsavelSoComNomeECpf) {
    struct Caso {
        std::string nm, cpf, telefone, email;
        bool grupo;
    } casos[] = {
        {"Joao", "52998224725", "1133334444", "j@x.com.br", true},
        {"Joao", "52998224725", "", "", true},
        {"Joao", "", "1133334444", "j@x.com.br", false},
        {"", "52998224725", "1133334444", "j@x.com.br", false},
        {"", "", "", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE("nome '" + c.nm + "' cpf '" + c.cpf + "'");
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtFech ev(&comp);
        PreencherMinimo(ev);
        // The four strings are assigned by position, so this line and the table's columns must
        // follow the member order of ideRespInf.
        ev.ideRespInf = {c.nm, c.cpf, c.telefone, c.email};
        EXPECT_TRUE(Aceito(ev));
        const std::string& xml = ev.TextoXML;
        EXPECT_EQ(Tem(xml, "ideRespInf"), c.grupo);
        EXPECT_EQ(Tem(xml, "telefone"), c.grupo && !c.telefone.empty());
        EXPECT_EQ(Tem(xml, "email"), c.grupo && !c.email.empty());
        if (c.grupo) {
            EXPECT_EQ(Valor(xml, "nmResp"), c.nm);
            EXPECT_EQ(Valor(xml, "cpfResp"), c.cpf);
        }
    }
}

// The receipt number is filled in both cases, so the indicator alone decides whether nrRecibo
// appears. Each expected text covers the whole of ideEvento, which also pins the receipt before
// perApur.
TEST(EvtFech, IdeEventoSemIndRetifComReciboPeloCampo) {
    struct Caso {
        TIndicadorRetificacao indRetif;
        std::string esperado;
    } casos[] = {
        {TIndicadorRetificacao::irOriginal,
         "<ideEvento><perApur>2024-03</perApur><tpAmb>2</tpAmb><procEmi>1</procEmi>"
         "<verProc>1.0</verProc></ideEvento>"},
        {TIndicadorRetificacao::irRetificacao,
         "<ideEvento><nrRecibo>1-23-4567-8901-2</nrRecibo><perApur>2024-03</perApur>"
         "<tpAmb>2</tpAmb><procEmi>1</procEmi><verProc>1.0</verProc></ideEvento>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(CodigoReinf(c.indRetif));
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtFech ev(&comp);
        PreencherMinimo(ev);
        ev.ideEvento.indRetif = c.indRetif;
        ev.ideEvento.nrRecibo = "1-23-4567-8901-2";
        // ASSERT leaves the test at the first failure, as the text checks below mean nothing
        // without a generated document.
        ASSERT_TRUE(ev.GerarDocumento());
        EXPECT_FALSE(Tem(ev.TextoXML, "indRetif"));
        EXPECT_NE(ev.TextoXML.find(c.esperado), std::string::npos) << ev.TextoXML;
    }
}
