// The code tables checked as data: the expected lists below are written out on their own
// (not taken from the source), and the element values are cross-checked against the
// official XSD files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "xml/ConversaoReinf.h"

using namespace nv;

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of accented UTF-8 letters have where char is signed.
std::string Maiusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Works byte by byte with the same cast as Maiusculas, so in the default "C" locale only ASCII
// letters change.
std::string Minusculas(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every code writes at its position, reads back to the same member in any case, and a
// code outside the list reads as the first member with the flag down.
template <class E>
void VerificarTabela(const char* nome, const std::vector<std::string>& esperados) {
    SCOPED_TRACE(nome);
    // Fatal, because the loop pairs the two lists by position and a different length would make
    // the pairs meaningless. It leaves only this call, so the caller goes on to the next table.
    ASSERT_EQ(CodigosReinf<E>::codigos.size(), esperados.size());
    for (std::size_t i = 0; i < esperados.size(); ++i) {
        // The position is the member, so the enumeration has to count from 0 without gaps.
        // Inserting a member in the middle shifts each later one and must be matched by the same
        // insertion in the table.
        const auto membro = static_cast<E>(i);
        SCOPED_TRACE("codigo \"" + esperados[i] + "\"");
        EXPECT_EQ(CodigoReinf(membro), esperados[i]);
        for (const auto& variante :
             {esperados[i], Maiusculas(esperados[i]), Minusculas(esperados[i])}) {
            // Starts opposite to the expected result, so a reader that forgot to set the flag
            // would fail.
            bool ok = false;
            EXPECT_EQ(LerCodigoReinf<E>(variante, ok), membro);
            EXPECT_TRUE(ok);
            EXPECT_EQ(CodigoReinf(LerCodigoReinf<E>(variante, ok)), esperados[i]);
        }
    }
    // These texts must stay outside every table, so a new table holding one of them would need
    // another sample here. " 1" and "1 " show that blanks are not trimmed, and "inclusao_" that a
    // code followed by more text is no match.
    for (const char* estranho : {"X", "?", "999", " 1", "1 ", "S N", "inclusao_"}) {
        bool ok = true;
        EXPECT_EQ(LerCodigoReinf<E>(estranho, ok), static_cast<E>(0)) << estranho;
        EXPECT_FALSE(ok) << estranho;
    }
    // A bad cast writes nothing rather than reading past the table.
    EXPECT_EQ(CodigoReinf(static_cast<E>(esperados.size())), "");
    // The lower side needs its own check: a signed index compared only with the table size would
    // let -1 through.
    EXPECT_EQ(CodigoReinf(static_cast<E>(-1)), "");
}

}  // namespace

// Each list is given in member order. The first entry matters twice, since it is also what an
// unreadable text falls back to.
TEST(ConversaoReinf, TabelasDeValores) {
    VerificarTabela<TTipoInscricao>("TTipoInscricao", {"1", "2", "3", "4"});
    VerificarTabela<TProcessoEmissao>("TProcessoEmissao", {"0", "1", "2"});
    VerificarTabela<TIndicadorRetificacao>("TIndicadorRetificacao", {"1", "2"});
    VerificarTabela<TOperacaoTabela>("TOperacaoTabela", {"inclusao", "alteracao", "exclusao"});
    // The codes skip numbers ("05" and "12" are not there), so a member's number is not its code:
    // "06" sits at position 5. Converting by arithmetic instead of through the table would give
    // wrong values.
    VerificarTabela<TClassificacaoTributaria>(
        "TClassificacaoTributaria", {"00", "01", "02", "03", "04", "06", "07", "08", "09", "10",
                                     "11", "13", "14", "21", "22", "60", "70", "80", "85", "99"});
    VerificarTabela<TIndicadorEscrituracao>("TIndicadorEscrituracao", {"0", "1"});
    VerificarTabela<TIndicadorDesoneracao>("TIndicadorDesoneracao", {"0", "1"});
    VerificarTabela<TIndicadorAcordoIsencaoMulta>("TIndicadorAcordoIsencaoMulta", {"0", "1"});
    VerificarTabela<TSituacaoPJ>("TSituacaoPJ", {"0", "1", "2", "3", "4"});
    // "S" comes first, so an unreadable text yields yes with the flag down; a caller has to look
    // at the flag before using the member.
    VerificarTabela<TSimNao>("TSimNao", {"S", "N"});
    VerificarTabela<TTipoProcesso>("TTipoProcesso", {"1", "2"});
    VerificarTabela<TIndicadorAutoria>("TIndicadorAutoria", {"1", "2"});
    // After "05" the list jumps to "08", which therefore sits at position 5.
    VerificarTabela<TIndicadorSuspensao>(
        "TIndicadorSuspensao",
        {"01", "02", "03", "04", "05", "08", "09", "10", "11", "12", "13", "90", "92"});
    VerificarTabela<TIndicadorObra>("TIndicadorObra", {"0", "1", "2"});
    VerificarTabela<TIndicadorCPRB>("TIndicadorCPRB", {"0", "1"});
    VerificarTabela<TTipoRepasse>("TTipoRepasse", {"1", "2", "3", "4", "5"});
    // Here the jump comes right after the first code: "7" is position 1.
    VerificarTabela<TIndicadorComercializacao>("TIndicadorComercializacao", {"1", "7", "8", "9"});
    VerificarTabela<TIndicadorAquisicao>("TIndicadorAquisicao",
                                         {"1", "2", "3", "4", "5", "6", "7"});
    VerificarTabela<TTipoAjuste>("TTipoAjuste", {"0", "1"});
    VerificarTabela<TCodigoAjuste>("TCodigoAjuste",
                                   {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    VerificarTabela<TIndicadorNIF>("TIndicadorNIF", {"1", "2", "3"});
    // There is no "6", so "7" is position 5.
    VerificarTabela<TTipoDeducao>("TTipoDeducao", {"1", "2", "3", "4", "5", "7", "8"});
    VerificarTabela<TTipoIsencao>("TTipoIsencao",
                                  {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "99"});
    VerificarTabela<TIndicadorPeriodoReferencia>("TIndicadorPeriodoReferencia", {"1", "2"});
    VerificarTabela<TOrigemRecurso>("TOrigemRecurso", {"1", "2"});
    VerificarTabela<TTipoCompeticao>("TTipoCompeticao", {"1", "2"});
    VerificarTabela<TCategoriaEvento>("TCategoriaEvento", {"1", "2", "3", "4"});
    VerificarTabela<TTipoIngresso>("TTipoIngresso", {"1", "2", "3", "4"});
    VerificarTabela<TTipoReceita>("TTipoReceita", {"1", "2", "3", "4", "5"});
    VerificarTabela<TRelacaoDependente>("TRelacaoDependente",
                                        {"1", "2", "3", "6", "8", "9", "10", "11", "12", "99"});
    VerificarTabela<TTipoEntidadeLigada>("TTipoEntidadeLigada", {"1", "2", "3", "4"});
    // The first code is the empty text. It is written as such and can be read back, unlike in the
    // other tables, where an empty text is an unknown code.
    VerificarTabela<TIsencaoImunidade>("TIsencaoImunidade", {"", "1", "2", "3"});
    VerificarTabela<TFechamentoRetencao>("TFechamentoRetencao", {"0", "1"});
    VerificarTabela<TIndicadorExistenciaInfo>("TIndicadorExistenciaInfo", {"1", "2", "3"});
    VerificarTabela<TPeriodoQuinzenal>("TPeriodoQuinzenal", {"1", "2"});
    VerificarTabela<TPeriodoDecendial>("TPeriodoDecendial", {"1", "2", "3"});
    VerificarTabela<TPeriodoSemanal>("TPeriodoSemanal", {"1", "2", "3", "4", "5"});
    VerificarTabela<TnvTipoAmbiente>("TnvTipoAmbiente", {"1", "2"});
    VerificarTabela<TVersaoReinf>("TVersaoReinf", {"1_03_00", "1_03_02", "1_04_00", "1_05_00",
                                                   "1_05_01", "2_01_01", "2_01_02"});
    VerificarTabela<TServicoReinf>("TServicoReinf", {"EnviarLoteEventos", "ConsultarLoteEventos"});
}

// The member names that carry a meaning must sit on the code of that meaning.
TEST(ConversaoReinf, MembrosComNomeEscrevemSeuCodigo) {
    // VerificarTabela goes by number only and would not notice two members swapped in the
    // enumeration. These pairs go by name, so such a swap fails here even though the code list
    // itself is unchanged.
    struct Caso {
        std::string obtido, esperado;
    } casos[] = {
        {CodigoReinf(TTipoInscricao::tiCNPJ), "1"},
        {CodigoReinf(TTipoInscricao::tiCPF), "2"},
        {CodigoReinf(TTipoInscricao::tiCAEPF), "3"},
        {CodigoReinf(TTipoInscricao::tiCNO), "4"},
        {CodigoReinf(TIndicadorRetificacao::irOriginal), "1"},
        {CodigoReinf(TIndicadorRetificacao::irRetificacao), "2"},
        {CodigoReinf(TOperacaoTabela::otAlteracao), "alteracao"},
        {CodigoReinf(TOperacaoTabela::otExclusao), "exclusao"},
        {CodigoReinf(TSimNao::snSim), "S"},
        {CodigoReinf(TSimNao::snNao), "N"},
        {CodigoReinf(TnvTipoAmbiente::taProducao), "1"},
        {CodigoReinf(TnvTipoAmbiente::taHomologacao), "2"},
        {CodigoReinf(TClassificacaoTributaria::ct99), "99"},
        {CodigoReinf(TClassificacaoTributaria::ct06), "06"},
        {CodigoReinf(TIndicadorSuspensao::is92), "92"},
        {CodigoReinf(TRelacaoDependente::rd99), "99"},
        {CodigoReinf(TTipoIsencao::tis99), "99"},
        {CodigoReinf(TTipoDeducao::td7), "7"},
        {CodigoReinf(TFechamentoRetencao::frFechamento), "0"},
        {CodigoReinf(TFechamentoRetencao::frReabertura), "1"},
        {CodigoReinf(TIsencaoImunidade::iiNaoInformado), ""},
        {CodigoReinf(TIsencaoImunidade::ii3), "3"},
        {CodigoReinf(TTipoProcesso::tpJudicial), "2"},
        {CodigoReinf(TProcessoEmissao::peAplicContribuinte), "1"},
        {CodigoReinf(TIndicadorObra::ioEmpreitadaParcial), "2"},
        {CodigoReinf(TTipoAjuste::taAcrescimo), "1"},
        {CodigoReinf(TOrigemRecurso::orTerceiros), "2"},
        {CodigoReinf(TCategoriaEvento::ceLocal), "4"},
        {CodigoReinf(TSituacaoPJ::spIncorporacao), "4"},
    };
    for (const auto& c : casos) EXPECT_EQ(c.obtido, c.esperado);
}

// Covers what the table check cannot see: near misses, the empty code and text that is not plain
// ASCII. In every refused case the result is the first member, a valid value by itself, so only
// the flag tells a failure from a real code.
TEST(ConversaoReinf, LeituraDeCodigosCasosDeBorda) {
    struct Caso {
        std::string texto;
        TSimNao membro;
        bool ok;
    } simNao[] = {
        {"s", TSimNao::snSim, true},  {"S", TSimNao::snSim, true}, {"n", TSimNao::snNao, true},
        {"X", TSimNao::snSim, false}, {"", TSimNao::snSim, false}, {"Sim", TSimNao::snSim, false},
    };
    for (const auto& c : simNao) {
        // Set to the opposite of what is expected, so the call must write the flag in both the
        // accepted and the refused cases.
        bool ok = !c.ok;
        EXPECT_EQ(LerCodigoReinf<TSimNao>(c.texto, ok), c.membro) << c.texto;
        EXPECT_EQ(ok, c.ok) << c.texto;
    }

    // The empty code is a real code of isenImun: reading "" succeeds.
    bool ok = false;
    EXPECT_EQ(LerCodigoReinf<TIsencaoImunidade>("", ok), TIsencaoImunidade::iiNaoInformado);
    EXPECT_TRUE(ok);

    // Operation names come from INI text in any case.
    EXPECT_EQ(LerCodigoReinf<TOperacaoTabela>("ALTERACAO", ok), TOperacaoTabela::otAlteracao);
    EXPECT_TRUE(ok);
    EXPECT_EQ(LerCodigoReinf<TOperacaoTabela>("Exclusao", ok), TOperacaoTabela::otExclusao);
    EXPECT_TRUE(ok);
    // Ignoring case does not mean ignoring accents: "exclusão" is not "exclusao". The result is
    // the first member, otInclusao, which is a different operation altogether, so acting on it
    // without testing the flag would turn an exclusion into an inclusion.
    EXPECT_EQ(LerCodigoReinf<TOperacaoTabela>("exclusão", ok), TOperacaoTabela::otInclusao);
    EXPECT_FALSE(ok);

    // Two-digit codes are texts: "6" is not "06", "9" is not "09".
    EXPECT_EQ(LerCodigoReinf<TClassificacaoTributaria>("6", ok), TClassificacaoTributaria::ct00);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LerCodigoReinf<TIndicadorSuspensao>("9", ok), TIndicadorSuspensao::is01);
    EXPECT_FALSE(ok);

    // A text with an embedded NUL does not match its prefix.
    EXPECT_EQ(LerCodigoReinf<TSimNao>(std::string_view("N\0", 2), ok), TSimNao::snSim);
    EXPECT_FALSE(ok);
}

namespace {

// One row of what the program should answer for an event kind. The row's index in kTipos is the
// member's number, so the order of the rows is part of the test.
struct TipoEsperado {
    const char* codigo;
    // Not unique: R-5001 and R-9001 share evtTotal, and R-5011 and R-9011 share evtTotalContrib.
    // An element name alone therefore cannot lead back to each kind.
    const char* elemento;
    // The schema name without version or extension; the tests below append "-v2_01_02.xsd" and the
    // like. It often differs from the element, as with evtServTom in evtTomadorServicos.
    const char* schema;
};

// The 26 kinds in member order.
const TipoEsperado kTipos[] = {
    {"R-1000", "evtInfoContri", "evtInfoContribuinte"},
    {"R-2099", "evtFechaEvPer", "evtFechamento"},
    {"R-1070", "evtTabProcesso", "evtTabProcesso"},
    {"R-2010", "evtServTom", "evtTomadorServicos"},
    {"R-2020", "evtServPrest", "evtPrestadorServicos"},
    {"R-2030", "evtAssocDespRec", "evtRecursoRecebidoAssociacao"},
    {"R-2040", "evtAssocDespRep", "evtRecursoRepassadoAssociacao"},
    {"R-2050", "evtComProd", "evtInfoProdRural"},
    {"R-2055", "evtAqProd", "evtAquisicaoProdRural"},
    {"R-2060", "evtCPRB", "evtInfoCPRB"},
    {"R-2070", "evtPgtosDivs", "evtPgtosDivs"},
    {"R-2098", "evtReabreEvPer", "evtReabreEvPer"},
    {"R-3010", "evtEspDesportivo", "evtEspDesportivo"},
    {"R-5001", "evtTotal", "evtTotal"},
    {"R-5011", "evtTotalContrib", "evtTotalConsolid"},
    {"R-9000", "evtExclusao", "evtExclusao"},
    {"R-1050", "evtTabLig", "evt1050TabLig"},
    {"R-4010", "evtRetPF", "evt4010PagtoBeneficiarioPF"},
    {"R-4020", "evtRetPJ", "evt4020PagtoBeneficiarioPJ"},
    {"R-4040", "evtBenefNId", "evt4040PagtoBenefNaoIdentificado"},
    {"R-4080", "evtRetRec", "evt4080RetencaoRecebimento"},
    {"R-4099", "evtFech", "evt4099FechamentoDirf"},
    {"R-9001", "evtTotal", "evtTotal"},
    {"R-9005", "evtRet", "evtRet"},
    {"R-9011", "evtTotalContrib", "evtTotalConsolid"},
    {"R-9015", "evtRetConsolid", "evtRetConsolid"},
};

// Looks a kind up by its code for the schema tests. The check is not fatal, because a fatal
// assertion cannot be used in a function that returns a value; after a failure the fallback kind
// is returned and the caller goes on with it.
TTipoEventoReinf Tipo(const char* codigo) {
    bool ok = false;
    auto t = TipoEventoPorCodigo(codigo, ok);
    EXPECT_TRUE(ok) << codigo;
    return t;
}

}  // namespace

TEST(ConversaoReinf, TiposDeEventoCodigoElementoSchema) {
    // Both lengths are pinned to 26 before the loop, so a kind added on one side only fails here
    // and not as a string of shifted comparisons.
    ASSERT_EQ(std::size(kTipos), 26u);
    ASSERT_EQ(CodigosReinf<TTipoEventoReinf>::codigos.size(), 26u);
    for (std::size_t i = 0; i < std::size(kTipos); ++i) {
        const auto t = static_cast<TTipoEventoReinf>(i);
        SCOPED_TRACE(kTipos[i].codigo);
        EXPECT_EQ(TipoEventoCodigo(t), kTipos[i].codigo);
        EXPECT_EQ(TipoEventoElemento(t), kTipos[i].elemento);
        // Two steps are checked together: the kind gives a schema member, and that member gives
        // its name. The members of the two enumerations are numbered differently, so a plain cast
        // from one to the other would not do.
        EXPECT_EQ(SchemaNome(TipoEventoSchema(t)), kTipos[i].schema);

        bool ok = false;
        EXPECT_EQ(TipoEventoPorCodigo(kTipos[i].codigo, ok), t);
        EXPECT_TRUE(ok);
        EXPECT_EQ(TipoEventoPorCodigo(Minusculas(kTipos[i].codigo), ok), t);
        EXPECT_TRUE(ok);
    }
    // The loop above casts from numbers. These two checks use the member names, so they tie the
    // names to the right rows.
    EXPECT_EQ(TipoEventoCodigo(TTipoEventoReinf::teR4010), "R-4010");
    EXPECT_EQ(TipoEventoSchema(TTipoEventoReinf::teR2060), TReinfSchema::schevtInfoCPRB);

    // The code must match whole: a missing hyphen, a missing digit or prefix, and one trailing
    // blank are all refused. The result is then teR1000, a real kind, so the flag has to be read
    // first.
    for (const char* estranho : {"R4010", "R-401", "4010", "", "R-4010 "}) {
        bool ok = true;
        EXPECT_EQ(TipoEventoPorCodigo(estranho, ok), TTipoEventoReinf::teR1000) << estranho;
        EXPECT_FALSE(ok) << estranho;
    }
    // Bad casts give empty texts and the error schema.
    const auto fora = static_cast<TTipoEventoReinf>(26);
    EXPECT_EQ(TipoEventoCodigo(fora), "");
    EXPECT_EQ(TipoEventoElemento(fora), "");
    EXPECT_EQ(TipoEventoSchema(fora), TReinfSchema::schErro);
}

// Recognition behaves as a text search for '<' plus the element name, tried kind by kind in member
// order, the first hit winning. "<evtTotalContrib" contains "<evtTotal", and R-5001 comes before
// R-5011, so it is read as R-5001. "<evtFechaEvPer" contains "<evtFech" too, but R-2099 is tried
// long before R-4099. Moving a member in the enumeration can therefore change what a document is
// taken for.
TEST(ConversaoReinf, ReconhecimentoPorDocumentoXML) {
    // A fuller document with prolog, namespace and signature. The namespace holds the schema name
    // evtTomadorServicos, which must not disturb the search for the element. The adjacent raw
    // strings join into one text without line breaks.
    const std::string assinado =
        R"(<?xml version="1.0" encoding="UTF-8"?><Reinf xmlns="http://www.reinf.esocial.gov.br/)"
        R"(schemas/evtTomadorServicos/v2_01_02"><evtServTom id="ID1123456780000002024010112000)"
        R"(0000001"><ideEvento><indRetif>1</indRetif></ideEvento></evtServTom><Signature )"
        R"(xmlns="http://www.w3.org/2000/09/xmldsig#"></Signature></Reinf>)";
    // In the rows with ok = false, "R-1000" is the fallback member and not a recognition; the row
    // with a real evtInfoContri gives the same code with the flag up.
    struct Caso {
        std::string texto;
        const char* esperado;
        bool ok;
    } casos[] = {
        // one document per element of the table
        {"<Reinf><evtInfoContri id=\"x\"/></Reinf>", "R-1000", true},
        {"<Reinf><evtFechaEvPer id=\"x\"/></Reinf>", "R-2099", true},
        {"<Reinf><evtTabProcesso id=\"x\"/></Reinf>", "R-1070", true},
        {"<Reinf><evtServTom id=\"x\"/></Reinf>", "R-2010", true},
        {"<Reinf><evtServPrest id=\"x\"/></Reinf>", "R-2020", true},
        {"<Reinf><evtAssocDespRec id=\"x\"/></Reinf>", "R-2030", true},
        {"<Reinf><evtAssocDespRep id=\"x\"/></Reinf>", "R-2040", true},
        {"<Reinf><evtComProd id=\"x\"/></Reinf>", "R-2050", true},
        {"<Reinf><evtAqProd id=\"x\"/></Reinf>", "R-2055", true},
        {"<Reinf><evtCPRB id=\"x\"/></Reinf>", "R-2060", true},
        {"<Reinf><evtPgtosDivs id=\"x\"/></Reinf>", "R-2070", true},
        {"<Reinf><evtReabreEvPer id=\"x\"/></Reinf>", "R-2098", true},
        {"<Reinf><evtEspDesportivo id=\"x\"/></Reinf>", "R-3010", true},
        {"<Reinf><evtTotal id=\"x\"/></Reinf>", "R-5001", true},
        {"<Reinf><evtExclusao id=\"x\"/></Reinf>", "R-9000", true},
        {"<Reinf><evtTabLig id=\"x\"/></Reinf>", "R-1050", true},
        {"<Reinf><evtRetPF id=\"x\"/></Reinf>", "R-4010", true},
        {"<Reinf><evtRetPJ id=\"x\"/></Reinf>", "R-4020", true},
        {"<Reinf><evtBenefNId id=\"x\"/></Reinf>", "R-4040", true},
        {"<Reinf><evtRetRec id=\"x\"/></Reinf>", "R-4080", true},
        {"<Reinf><evtFech id=\"x\"/></Reinf>", "R-4099", true},
        {"<Reinf><evtRet id=\"x\"/></Reinf>", "R-9005", true},
        // an element that begins with an earlier kind's element counts as that kind
        {"<Reinf><evtTotalContrib id=\"x\"/></Reinf>", "R-5001", true},
        {"<Reinf><evtRetConsolid id=\"x\"/></Reinf>", "R-9005", true},
        {"<Reinf><evtRetCons id=\"x\"/></Reinf>", "R-9005", true},
        // ...and the table order keeps the longer names ahead of their prefixes
        {"<evtFechaEvPer><evtFech/></evtFechaEvPer>", "R-2099", true},
        {"<evtRetRec/>", "R-4080", true},
        // several events: the lowest member wins, wherever it stands
        {"<Reinf><evtServTom/></Reinf><Reinf><evtInfoContri/></Reinf>", "R-1000", true},
        {"<Reinf><evtExclusao/></Reinf><Reinf><evtServTom/></Reinf>", "R-2010", true},
        {assinado, "R-2010", true},
        // no '<' + element name: nothing recognised
        {"", "R-1000", false},
        {"<Reinf><outro/></Reinf>", "R-1000", false},
        {"evtServTom", "R-1000", false},
        {"</evtServTom>", "R-1000", false},
        {"<v1:evtServTom>", "R-1000", false},
        {"<EVTSERVTOM>", "R-1000", false},
        {"<evtServTo", "R-1000", false},
        {"<", "R-1000", false},
        {"[evtServTom]", "R-1000", false},
    };
    for (const auto& c : casos) {
        // Starts as the opposite of the expected flag, so the call has to set it for each text.
        bool ok = !c.ok;
        const auto t = TipoEventoPorXML(c.texto, ok);
        EXPECT_EQ(TipoEventoCodigo(t), c.esperado) << c.texto;
        EXPECT_EQ(ok, c.ok) << c.texto;
    }
}

// The INI form looks for the name between both brackets, so a longer name no longer contains a
// shorter one: "[evtTotalContrib]" gives R-5011, whereas its XML form gives R-5001. Member order
// still decides between kinds with the same element and between several sections in one text, as
// in the row with evtRetPF and evtInfoContri, which gives R-1000.
TEST(ConversaoReinf, ReconhecimentoPorTextoIni) {
    struct Caso {
        std::string texto;
        const char* esperado;
        bool ok;
    } casos[] = {
        {"[evtServTom]\nindRetif=1\n", "R-2010", true},
        {"[evtInfoContri]", "R-1000", true},
        // brackets close the name, so here the longer names are found as themselves
        {"[evtTotalContrib]\n", "R-5011", true},
        {"[evtTotal]\n", "R-5001", true},
        {"[evtRetConsolid]", "R-9015", true},
        {"[evtRet]", "R-9005", true},
        {"[evtFech]", "R-4099", true},
        {"[evtFechaEvPer]", "R-2099", true},
        {"[evtRetPF]\n[evtInfoContri]", "R-1000", true},
        {"", "R-1000", false},
        {"<evtServTom>", "R-1000", false},
        {"[evtServTom", "R-1000", false},
        {"evtServTom]", "R-1000", false},
        {"[ evtServTom]", "R-1000", false},
        {"[evtTotalX]", "R-1000", false},
    };
    for (const auto& c : casos) {
        // As in the XML test, the flag starts wrong so that leaving it untouched is noticed.
        bool ok = !c.ok;
        const auto t = TipoEventoPorIni(c.texto, ok);
        EXPECT_EQ(TipoEventoCodigo(t), c.esperado) << c.texto;
        EXPECT_EQ(ok, c.ok) << c.texto;
    }
}

TEST(ConversaoReinf, VersoesDeLayout) {
    // Each version has four forms: the name with "v", the text with underscores, a number and a
    // two-decimal key. The number cannot be computed from the digits of the name: 1_05_01 gives
    // 1.51, but 2_01_01 gives 2.21. The numbers rise with the member order.
    struct Caso {
        TVersaoReinf v;
        const char* nome;
        const char* texto;
        double numero;
        const char* chave;
    } casos[] = {
        {TVersaoReinf::v1_03_00, "v1_03_00", "1_03_00", 1.3, "1.30"},
        {TVersaoReinf::v1_03_02, "v1_03_02", "1_03_02", 1.32, "1.32"},
        {TVersaoReinf::v1_04_00, "v1_04_00", "1_04_00", 1.4, "1.40"},
        {TVersaoReinf::v1_05_00, "v1_05_00", "1_05_00", 1.5, "1.50"},
        {TVersaoReinf::v1_05_01, "v1_05_01", "1_05_01", 1.51, "1.51"},
        {TVersaoReinf::v2_01_01, "v2_01_01", "2_01_01", 2.21, "2.21"},
        {TVersaoReinf::v2_01_02, "v2_01_02", "2_01_02", 2.22, "2.22"},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const auto& c = casos[i];
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(static_cast<std::size_t>(c.v), i);  // member order
        EXPECT_EQ(VersaoReinfNome(c.v), c.nome);
        EXPECT_EQ(VersaoReinfTexto(c.v), c.texto);
        EXPECT_DOUBLE_EQ(VersaoReinfNumero(c.v), c.numero);
        EXPECT_EQ(VersaoReinfChave(c.v), c.chave);
        char formatado[16];
        // The key must be the number printed with two decimals, so 1.3 becomes "1.30". Printing it
        // here ties the two functions together; a version whose number changed without its key
        // would fail. The printed point relies on the numeric locale being "C", the default at
        // program start.
        std::snprintf(formatado, sizeof formatado, "%.2f", VersaoReinfNumero(c.v));
        EXPECT_EQ(VersaoReinfChave(c.v), formatado);

        bool ok = false;
        // The reader takes the name with its "v", not the text form. That is why "2_01_02" is
        // among the refused texts below, although it is what VersaoReinfTexto writes.
        EXPECT_EQ(LerVersaoReinf(c.nome, ok), c.v);
        EXPECT_TRUE(ok);
        EXPECT_EQ(LerVersaoReinf(Maiusculas(c.nome), ok), c.v);
        EXPECT_TRUE(ok);
    }
    // A refused text gives the oldest version, v1_03_00, so a caller that skipped the flag would
    // go on with a layout far from the one asked for.
    for (const char* estranho : {"2_01_02", "v2_01_03", "", "v2.01.02", "v2_01_02 "}) {
        bool ok = true;
        EXPECT_EQ(LerVersaoReinf(estranho, ok), TVersaoReinf::v1_03_00) << estranho;
        EXPECT_FALSE(ok) << estranho;
    }
    // Seven versions are numbered 0 to 6, so 7 is the first value outside. The text forms come
    // back empty and the number is exactly zero, below that of any version.
    const auto fora = static_cast<TVersaoReinf>(7);
    EXPECT_EQ(VersaoReinfNome(fora), "");
    EXPECT_EQ(VersaoReinfTexto(fora), "");
    EXPECT_EQ(VersaoReinfChave(fora), "");
    EXPECT_EQ(VersaoReinfNumero(fora), 0.0);
}

// The order differs from that of the event kinds: "Erro" and the two lot schemas stand in the
// middle, at positions 16 to 18, and the R-4000 series follows them. The totals appear twice, as
// evtTotalv1 at 13 and evtTotal at 25; R-5001 uses the second.
TEST(ConversaoReinf, NomesDeSchema) {
    // Member order of TReinfSchema, names without "sch".
    const char* esperados[] = {
        "evtInfoContribuinte",
        "evtFechamento",
        "evtTabProcesso",
        "evtTomadorServicos",
        "evtPrestadorServicos",
        "evtRecursoRecebidoAssociacao",
        "evtRecursoRepassadoAssociacao",
        "evtInfoProdRural",
        "evtAquisicaoProdRural",
        "evtInfoCPRB",
        "evtPgtosDivs",
        "evtReabreEvPer",
        "evtEspDesportivo",
        "evtTotalv1",
        "evtTotalConsolidv1",
        "evtExclusao",
        "Erro",
        "ConsultaLoteEventos",
        "EnvioLoteEventos",
        "evt1050TabLig",
        "evt4010PagtoBeneficiarioPF",
        "evt4020PagtoBeneficiarioPJ",
        "evt4040PagtoBenefNaoIdentificado",
        "evt4080RetencaoRecebimento",
        "evt4099FechamentoDirf",
        "evtTotal",
        "evtRet",
        "evtTotalConsolid",
        "evtRetConsolid",
    };
    // The length of the list written here is pinned first, and the number of the last named member
    // just after the loop. Together they catch a member added to the enumeration before the last
    // one without a name added here.
    ASSERT_EQ(std::size(esperados), 29u);
    for (std::size_t i = 0; i < std::size(esperados); ++i)
        EXPECT_EQ(SchemaNome(static_cast<TReinfSchema>(i)), esperados[i]) << i;
    EXPECT_EQ(static_cast<int>(TReinfSchema::schevtRetConsolid), 28);
    // schErro is a member with a name of its own, while a number outside the enumeration gives an
    // empty text. Both must stay distinct.
    EXPECT_EQ(SchemaNome(TReinfSchema::schErro), "Erro");
    EXPECT_EQ(SchemaNome(static_cast<TReinfSchema>(29)), "");
}

// Each service leads to the schema of its own message: sending a lot to EnvioLoteEventos,
// consulting it to ConsultaLoteEventos. The texts read back in any case, like the codes.
TEST(ConversaoReinf, Servicos) {
    struct Caso {
        TServicoReinf s;
        const char* texto;
        TReinfSchema schema;
    } casos[] = {
        {TServicoReinf::svEnviarLoteEventos, "EnviarLoteEventos",
         TReinfSchema::schEnvioLoteEventos},
        {TServicoReinf::svConsultarLoteEventos, "ConsultarLoteEventos",
         TReinfSchema::schConsultaLoteEventos},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ServicoReinfTexto(c.s), c.texto);
        EXPECT_EQ(ServicoReinfSchema(c.s), c.schema);
        bool ok = false;
        EXPECT_EQ(LerServicoReinf(c.texto, ok), c.s);
        EXPECT_TRUE(ok);
        EXPECT_EQ(LerServicoReinf(Maiusculas(c.texto), ok), c.s);
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    // A service name outside the table falls back to sending a lot, though the text asked for a
    // consultation. The lowered flag is the only sign of it.
    EXPECT_EQ(LerServicoReinf("ConsultarReciboEvento", ok), TServicoReinf::svEnviarLoteEventos);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ServicoReinfSchema(static_cast<TServicoReinf>(2)), TReinfSchema::schErro);
    EXPECT_EQ(ServicoReinfTexto(static_cast<TServicoReinf>(2)), "");
}

// ---------------------------------------------------------------------------------
// Against the official XSD files.

namespace {

// Reads the whole file in binary mode, so line ends are not converted. A file that cannot be
// opened gives an empty text and no error, which is why the schema test checks that the file
// exists before calling this.
std::string LerArquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

const std::filesystem::path kSchemas = NV_SCHEMAS_DIR;
// Ends in a slash because the schema name and "/v" plus the version are appended to it directly.
const std::string kBaseNamespace = "http://www.reinf.esocial.gov.br/schemas/";

// The simple alternatives ("1|2|3") an element's own type allows, per declaration.
std::vector<std::vector<std::string>> AlternativasDoElemento(const std::string& xsd,
                                                             const std::string& elemento) {
    // Works on the schema as text, without an XML parser. Each declaration that has a closed list
    // adds one entry, so the caller can tell "no such declaration" from "values that are all
    // known".
    std::vector<std::vector<std::string>> resultado;
    // The closing quote is part of the search text; without it "tpInsc" would also find
    // tpInscEstab and tpInscTomador.
    const std::string abre = "<xs:element name=\"" + elemento + "\"";
    for (auto p = xsd.find(abre); p != std::string::npos; p = xsd.find(abre, p + 1)) {
        const auto inicio = p + abre.size();
        // The body ends at the next element, opened or closed, whichever comes first. This keeps a
        // group from being credited with the pattern of a child element. npos is the largest
        // value, so min picks the position that was found; if neither is, the body runs to the end
        // of the text.
        const auto fim =
            std::min(xsd.find("<xs:element", inicio), xsd.find("</xs:element>", inicio));
        const auto corpo =
            xsd.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        const std::string marca = "<xs:pattern value=\"";
        const auto q = corpo.find(marca);
        // A declaration with no pattern of its own, such as one that only groups other elements,
        // is passed over. The search position still advances, as the step sits in the loop header.
        if (q == std::string::npos) continue;
        const auto v0 = q + marca.size();
        const auto valor = corpo.substr(v0, corpo.find('"', v0) - v0);
        // Only letters, digits and '|' count as a plain list. A pattern such as "[0-9]{2}" is a
        // real expression whose text is not a list of values, so it is skipped instead of being
        // split into meaningless pieces.
        bool simples = !valor.empty();
        for (char c : valor)
            simples = simples && (std::isalnum(static_cast<unsigned char>(c)) || c == '|');
        if (!simples) continue;
        std::vector<std::string> alternativas;
        std::stringstream ss(valor);
        // Splitting "1|2|3" gives "1", "2" and "3", each compared later as a whole code.
        for (std::string a; std::getline(ss, a, '|');) alternativas.push_back(a);
        resultado.push_back(alternativas);
    }
    return resultado;
}

// Takes the codes from the program's own table, not from a list written here. The hand-written
// lists in TabelasDeValores already pin these tables, so the schema comparison can build on them.
template <class E>
std::set<std::string> Codigos() {
    std::set<std::string> s;
    for (auto c : CodigosReinf<E>::codigos) s.emplace(c);
    return s;
}

}  // namespace

// Each kind's schema file exists under the name the program builds, declares the
// namespace made of the base and the schema name, and defines the kind's element.
// The schema names below are not published under that name (the program never
// validates those kinds: returns and kinds it does not fill).
TEST(ConversaoReinf, SchemasConferemComXSDsOficiais) {
    ASSERT_TRUE(std::filesystem::is_directory(kSchemas)) << kSchemas;
    // The exception works both ways: for these kinds the file must be absent, so one turning up
    // under the built name fails the test until its entry is removed. For R-2055 only the name
    // differs; the last test finds its file through SchemaArquivo.
    const std::set<std::string> semArquivo = {"R-2055", "R-2070", "R-5011", "R-9011", "R-9015"};
    for (const auto& esperado : kTipos) {
        SCOPED_TRACE(esperado.codigo);
        const auto t = Tipo(esperado.codigo);
        for (const char* versao : {"2_01_01", "2_01_02"}) {
            const auto nome = SchemaNome(TipoEventoSchema(t));
            // For R-2010 under the later layout this gives evtTomadorServicos-v2_01_02.xsd.
            const auto arquivo = kSchemas / (nome + "-v" + versao + ".xsd");
            if (semArquivo.count(esperado.codigo)) {
                EXPECT_FALSE(std::filesystem::exists(arquivo)) << arquivo;
                continue;
            }
            // Fatal, since an unreadable schema would only produce two more misleading failures on
            // an empty text.
            ASSERT_TRUE(std::filesystem::exists(arquivo)) << arquivo;
            const auto xsd = LerArquivo(arquivo);
            // The closing quote belongs to the text searched for, so the namespace has to end
            // right after the version. R-2010 needs the base followed by
            // evtTomadorServicos/v2_01_02.
            EXPECT_NE(xsd.find("targetNamespace=\"" + kBaseNamespace + nome + "/v" + versao + "\""),
                      std::string::npos);
            EXPECT_NE(xsd.find("<xs:element name=\"" + TipoEventoElemento(t) + "\""),
                      std::string::npos);
        }
    }
}

// Every value the official 2.x schemas allow in an element is a code of its list, so
// anything the tax authority sends back can be read.
TEST(ConversaoReinf, ValoresDosXSDsOficiaisSaoCodigosDaTabela) {
    // Maps an element name to the codes the program can read for it. Many elements share a list,
    // as the tpInsc family does, but each is listed because the schemas declare its values
    // separately. An element with a new name is not covered until it is added here.
    const std::map<std::string, std::set<std::string>> porElemento = {
        {"tpInsc", Codigos<TTipoInscricao>()},
        {"tpInscEstab", Codigos<TTipoInscricao>()},
        {"tpInscTomador", Codigos<TTipoInscricao>()},
        {"tpInscEstabPrest", Codigos<TTipoInscricao>()},
        {"tpInscAdv", Codigos<TTipoInscricao>()},
        {"tpInscAdq", Codigos<TTipoInscricao>()},
        {"tpInscProd", Codigos<TTipoInscricao>()},
        {"tpAmb", Codigos<TnvTipoAmbiente>()},
        {"procEmi", Codigos<TProcessoEmissao>()},
        {"indRetif", Codigos<TIndicadorRetificacao>()},
        {"indEscrituracao", Codigos<TIndicadorEscrituracao>()},
        {"indDesoneracao", Codigos<TIndicadorDesoneracao>()},
        {"indAcordoIsenMulta", Codigos<TIndicadorAcordoIsencaoMulta>()},
        {"indSitPJ", Codigos<TSituacaoPJ>()},
        {"ideEFR", Codigos<TSimNao>()},
        {"indDeposito", Codigos<TSimNao>()},
        {"evtServTm", Codigos<TSimNao>()},
        {"evtServPr", Codigos<TSimNao>()},
        {"evtAssDespRec", Codigos<TSimNao>()},
        {"evtAssDespRep", Codigos<TSimNao>()},
        {"evtComProd", Codigos<TSimNao>()},
        {"evtCPRB", Codigos<TSimNao>()},
        {"evtAquis", Codigos<TSimNao>()},
        {"tpProc", Codigos<TTipoProcesso>()},
        {"tpProcRet", Codigos<TTipoProcesso>()},
        {"tpProcRetPrinc", Codigos<TTipoProcesso>()},
        {"tpProcRetAdic", Codigos<TTipoProcesso>()},
        {"tpProcRRA", Codigos<TTipoProcesso>()},
        {"indAutoria", Codigos<TIndicadorAutoria>()},
        {"indSusp", Codigos<TIndicadorSuspensao>()},
        {"indObra", Codigos<TIndicadorObra>()},
        {"indCPRB", Codigos<TIndicadorCPRB>()},
        {"tpRepasse", Codigos<TTipoRepasse>()},
        {"indCom", Codigos<TIndicadorComercializacao>()},
        {"indAquis", Codigos<TIndicadorAquisicao>()},
        {"tpAjuste", Codigos<TTipoAjuste>()},
        {"codAjuste", Codigos<TCodigoAjuste>()},
        {"indNIF", Codigos<TIndicadorNIF>()},
        {"indTpDeducao", Codigos<TTipoDeducao>()},
        {"tpIsencao", Codigos<TTipoIsencao>()},
        {"indOrigRec", Codigos<TOrigemRecurso>()},
        {"tpCompeticao", Codigos<TTipoCompeticao>()},
        {"categEvento", Codigos<TCategoriaEvento>()},
        {"tpIngresso", Codigos<TTipoIngresso>()},
        {"tpReceita", Codigos<TTipoReceita>()},
        {"relDep", Codigos<TRelacaoDependente>()},
        {"tpEntLig", Codigos<TTipoEntidadeLigada>()},
        {"isenImun", Codigos<TIsencaoImunidade>()},
        {"fechRet", Codigos<TFechamentoRetencao>()},
        {"indExistInfo", Codigos<TIndicadorExistenciaInfo>()},
        {"perApurQui", Codigos<TPeriodoQuinzenal>()},
        {"perApurDec", Codigos<TPeriodoDecendial>()},
        {"perApurSem", Codigos<TPeriodoSemanal>()},
    };
    // The files are read once beforehand, as the loop below goes through all of them again for
    // each element.
    std::vector<std::string> xsds;
    for (const auto& e : std::filesystem::directory_iterator(kSchemas)) {
        const auto nome = e.path().filename().string();
        // Only files of the two 2.1 layouts are taken; anything else in the folder is ignored.
        if (nome.ends_with("-v2_01_01.xsd") || nome.ends_with("-v2_01_02.xsd"))
            xsds.push_back(LerArquivo(e.path()));
    }
    // Guards against passing on nothing: with an empty or half-copied folder the loops would have
    // few values to compare.
    ASSERT_GT(xsds.size(), 40u);
    for (const auto& [elemento, codigos] : porElemento) {
        SCOPED_TRACE(elemento);
        int declaracoes = 0;
        for (const auto& xsd : xsds) {
            for (const auto& alternativas : AlternativasDoElemento(xsd, elemento)) {
                ++declaracoes;
                // Checked in one direction only. A table may hold codes that no schema lists, like
                // the empty code of isenImun, but a schema value missing from the table would be
                // read as the first member with the flag down.
                for (const auto& a : alternativas) EXPECT_TRUE(codigos.count(a)) << a;
            }
        }
        // An element that was renamed, or whose values are no longer a plain list, would leave
        // nothing to compare. Requiring at least one declaration turns that silent pass into a
        // failure.
        EXPECT_GT(declaracoes, 0) << "nenhuma declaração com valores fechados";
    }
}

// Every event kind this system signs finds its schema file in the official package under
// both 2.1 layouts; R-2070 has none there.
TEST(ConversaoReinf, ArquivoDoSchemaDeCadaEventoExisteNoPacoteOficial) {
    // Unlike the earlier schema test, this one builds the path with SchemaArquivo, the name of the
    // file, and not with SchemaNome, the name used in the namespace. R-2055 is therefore found
    // here although it is an exception there.
    for (const char* codigo : {"R-1000", "R-1050", "R-1070", "R-2010", "R-2020", "R-2030",
                               "R-2040", "R-2050", "R-2055", "R-2060", "R-2098", "R-2099",
                               "R-3010", "R-4010", "R-4020", "R-4040", "R-4080", "R-4099",
                               "R-9000"}) {
        SCOPED_TRACE(codigo);
        const TReinfSchema s = TipoEventoSchema(Tipo(codigo));
        for (const char* versao : {"2_01_01", "2_01_02"})
            EXPECT_TRUE(std::filesystem::is_regular_file(
                kSchemas / (SchemaArquivo(s) + "-v" + versao + ".xsd")))
                << SchemaArquivo(s);
    }
    // The schema keeps its own name; only the file differs.
    EXPECT_EQ(SchemaNome(TReinfSchema::schevtAquisicaoProdRural), "evtAquisicaoProdRural");
    // Using the schema name for the file would look for evtAquisicaoProdRural-v2_01_02.xsd, which
    // the test above requires to be absent; using the file name in the namespace would put
    // "evt2055" where the schema's own name belongs. The two functions must not be exchanged.
    EXPECT_EQ(SchemaArquivo(TReinfSchema::schevtAquisicaoProdRural), "evt2055AquisicaoProdRural");
}
