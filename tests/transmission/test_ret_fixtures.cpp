// The fixtures are the tax authority's answers as its published schemas describe them:
// every Reinf document in them (the answer itself and each event return inside it) must
// pass xmllint against the official XSD that its namespace names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ret_apoio.h"

using namespace nvteste;

namespace {

// Ties one fixture to the schemas its documents must name. The list is compared by position, so a
// schema is repeated once for each document that uses it.
struct TCaso {
    const char* arquivo;
    std::vector<std::string> schemas;  // in document order
};

// In the lot fixtures the envelope's schema comes first and those of the event returns inside it
// follow. lote_1x_completo.xml, for example, expects four documents: the envelope and three
// evtTotal. A new XML fixture needs a row here, or the folder check below fails.
const std::vector<TCaso> kFixtures = {
    {"lote_1x_completo.xml",
     {"retornoLoteEventos-v1_05_01.xsd", "evtTotal-v1_05_01.xsd", "evtTotal-v1_05_01.xsd",
      "evtTotal-v1_05_01.xsd"}},
    {"lote_1x_minimo.xml", {"retornoLoteEventos-v1_05_01.xsd"}},
    {"lote_2x_recepcao.xml", {"retornoLoteEventosAssincrono-v1_00_00.xsd"}},
    {"lote_2x_minimo.xml", {"retornoLoteEventosAssincrono-v1_00_00.xsd"}},
    {"lote_2x_recusado.xml", {"retornoLoteEventosAssincrono-v1_00_00.xsd"}},
    {"lote_2x_consulta.xml",
     {"retornoLoteEventosAssincrono-v1_00_00.xsd", "evtTotal-v2_01_02.xsd", "evtRet-v2_01_02.xsd",
      "evtTotalContrib-v2_01_02.xsd", "evtRetCons-v2_01_02.xsd"}},
    {"lote_2x_consulta_v2_01_01.xml",
     {"retornoLoteEventosAssincrono-v1_00_00.xsd", "evtTotal-v2_01_01.xsd", "evtRet-v2_01_01.xsd",
      "evtTotalContrib-v2_01_01.xsd", "evtRetCons-v2_01_01.xsd"}},
    {"lote_2x_consulta_minimo.xml",
     {"retornoLoteEventosAssincrono-v1_00_00.xsd", "evtTotal-v2_01_02.xsd", "evtRet-v2_01_02.xsd"}},
    {"evtRet_v2_01_02_completo.xml", {"evtRet-v2_01_02.xsd"}},
    {"evtRet_v2_01_01_completo.xml", {"evtRet-v2_01_01.xsd"}},
    {"evtRet_v2_01_02_minimo.xml", {"evtRet-v2_01_02.xsd"}},
    {"evtTotalContrib_v1_05_01_completo.xml", {"evtTotalContrib-v1_05_01.xsd"}},
    {"evtTotalContrib_v1_05_01_minimo.xml", {"evtTotalContrib-v1_05_01.xsd"}},
    {"evtTotalContrib_v2_01_02_completo.xml", {"evtTotalContrib-v2_01_02.xsd"}},
    {"evtTotalContrib_v2_01_01_completo.xml", {"evtTotalContrib-v2_01_01.xsd"}},
    {"evtTotalContrib_v2_01_02_minimo.xml", {"evtTotalContrib-v2_01_02.xsd"}},
    {"evtRetCons_v2_01_02_completo.xml", {"evtRetCons-v2_01_02.xsd"}},
    {"evtRetCons_v2_01_01_completo.xml", {"evtRetCons-v2_01_01.xsd"}},
    {"evtRetCons_v2_01_02_minimo.xml", {"evtRetCons-v2_01_02.xsd"}},
    {"recibos_chave_evento.xml", {"retornoRecibosChaveEvento-v1_05_01.xsd"}},
    {"recibos_chave_evento_erro.xml", {"retornoRecibosChaveEvento-v1_05_01.xsd"}},
};

class FixtureOficial : public ::testing::TestWithParam<TCaso> {};

// DocumentosReinf splits the text into pairs of schema name and document. The name must equal the
// table's entry, and the document must then validate against that schema, so a fixture with the
// wrong namespace fails even if it is valid in itself.
TEST_P(FixtureOficial, CadaDocumentoPassaNoXsdDoSeuNamespace) {
    const TCaso& c = GetParam();
    const std::string texto = Fixture(c.arquivo);
    const auto docs = DocumentosReinf(texto);
    // Stops on a different count, since the loop indexes both lists with the same i.
    ASSERT_EQ(docs.size(), c.schemas.size()) << c.arquivo;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(docs[i].first, c.schemas[i]) << c.arquivo << " documento " << i;
        EXPECT_TRUE(XsdAceita(docs[i].second, docs[i].first)) << c.arquivo << " documento " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Respostas, FixtureOficial, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<TCaso>& p) {
                             // Builds the test name from the file name without its extension, as
                             // in lote_1x_minimo. Names must be unique within the suite, and
                             // GoogleTest accepts only letters, digits and underscores, hence the
                             // replacement of other characters.
                             std::string n = p.param.arquivo;
                             n = n.substr(0, n.find('.'));
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Every fixture of the folder is in the table above, so none escapes the judge.
TEST(FixtureOficial, TodaFixtureDaPastaEstaNaTabela) {
    for (const auto& e : fs::directory_iterator(PastaFixtures())) {
        // Files with other extensions may live in the folder without a row in the table.
        if (e.path().extension() != ".xml") continue;
        bool achou = false;
        for (const auto& c : kFixtures) achou = achou || e.path().filename() == c.arquivo;
        EXPECT_TRUE(achou) << e.path().filename();
    }
}

// The judge does refuse: a return without its required receipt block, and an amount
// written with a point, fail the official schemas.
TEST(FixtureOficial, OJuizRecusaOQueOSchemaNaoAdmite) {
    std::string t = Fixture("evtRet_v2_01_01_completo.xml");
    std::string semRecibo = t;
    // Cuts the block with both of its tags; 12 is the length of the closing tag, which find alone
    // would leave behind.
    semRecibo.erase(semRecibo.find("<infoRecEv>"),
                    semRecibo.find("</infoRecEv>") + 12 - semRecibo.find("<infoRecEv>"));
    EXPECT_FALSE(XsdAceita(semRecibo, "evtRet-v2_01_01.xsd"));

    std::string ponto = t;
    // Both spellings have eight characters, so only the decimal separator changes.
    ponto.replace(ponto.find("10000,00"), 8, "10000.00");
    EXPECT_FALSE(XsdAceita(ponto, "evtRet-v2_01_01.xsd"));
    // The untouched text passes the same schema, so the two refusals above come from the edits and
    // not from the fixture or the validator's setup.
    EXPECT_TRUE(XsdAceita(t, "evtRet-v2_01_01.xsd"));
}

// The corrected copy differs from the published file only by the facet libxml2 refuses.
TEST(FixtureOficial, CopiaCorrigidaSoPerdeOFacetVazio) {
    // Compares the two schemas that have a corrected copy, byte for byte, once the empty facet is
    // removed from the published text. Any other edit to a copy makes the test fail.
    for (const char* nome : {"evtRet-v2_01_02.xsd", "evtRetCons-v2_01_02.xsd"}) {
        std::string original = LerArquivo(fs::path(NV_SCHEMAS_DIR) / nome);
        const std::string corrigido = LerArquivo(PastaSchemas() / nome);
        const std::string defeito = "<xs:minLength value=\"\"/>";
        // Requires the facet to be present in the published file; without it there would be no
        // reason to keep a corrected copy.
        ASSERT_NE(original.find(defeito), std::string::npos) << nome;
        // Erases each occurrence, searching again from the start, until none is left.
        for (std::size_t i; (i = original.find(defeito)) != std::string::npos;)
            original.erase(i, defeito.size());
        EXPECT_EQ(original, corrigido) << nome;
    }
}

}  // namespace
