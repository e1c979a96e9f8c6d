// R-4020 (payments to legal entities): full and minimal documents judged by the official
// XSDs and xmlsec1 under both 2.1 layouts, the presence conditions of the optional groups,
// the fields of one layout only, the withholding group, the repetition-limit alerts and
// the writing of amounts.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/evtRetPJ.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r4020;
using namespace nvteste;

namespace {

// --- reading the output with libxml2 and XPath -------------------------------------------

// A path such as "idePgto/infoPgto/observ" matches the element at the end of that chain
// of direct children, anywhere in the document.
std::string XPath(const std::string& caminho) {
    // The initial slash and the one added before the first name form the descendant search, and
    // later names add single child steps: "idePgto/natRend" becomes "//r:idePgto/r:natRend". The
    // last name has no slash after it, so fim becomes the length and ini moves past it, which ends
    // the loop.
    std::string r = "/";
    std::size_t ini = 0;
    while (ini <= caminho.size()) {
        std::size_t fim = caminho.find('/', ini);
        if (fim == std::string::npos) fim = caminho.size();
        r += "/r:" + caminho.substr(ini, fim - ini);
        ini = fim + 1;
    }
    return r;
}

// Owns one parsed document and answers path queries on it. Names in XPath 1.0 without a prefix
// match only elements in no namespace, so the root's namespace is bound to the prefix r, which
// XPath puts before every name. Elements in another namespace, such as a signature, are not
// matched.
class TDocumento {
  public:
    // XML_PARSE_NONET keeps the parser from fetching anything over the network. Text that is not
    // well formed leaves a null document, which Valido reports.
    explicit TDocumento(const std::string& xml)
        : doc_(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "evento.xml", nullptr,
                             XML_PARSE_NONET),
               xmlFreeDoc) {}
    bool Valido() const { return doc_ != nullptr; }

    // Gives the text of every match. An unparsed document, a root without a namespace and a path
    // that matches nothing all give an empty list, so a test about absent elements needs another
    // check that the document itself is good.
    std::vector<std::string> Valores(const std::string& caminho) const {
        std::vector<std::string> r;
        if (!doc_) return r;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
            xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
        xmlNodePtr raiz = xmlDocGetRootElement(doc_.get());
        if (!raiz || !raiz->ns) return r;
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "r", raiz->ns->href);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> res(
            xmlXPathEvalExpression(BAD_CAST XPath(caminho).c_str(), ctx.get()), xmlXPathFreeObject);
        if (!res || !res->nodesetval) return r;
        for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
            // The content of an element is the joined text of all its descendants, so for a group
            // this is useful only to tell that it exists. libxml2 allocates the string, which is
            // copied before xmlFree releases it.
            xmlChar* t = xmlNodeGetContent(res->nodesetval->nodeTab[i]);
            r.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
            xmlFree(t);
        }
        return r;
    }
    std::size_t Conta(const std::string& caminho) const { return Valores(caminho).size(); }
    // Value of the single element at the path; "<ausente>" when there is none.
    std::string Valor(const std::string& caminho) const {
        // An empty element gives an empty string, which stays distinct from "<ausente>". Several
        // matches give "<repetido>", so a value check also fails when an element is written twice.
        auto v = Valores(caminho);
        if (v.empty()) return "<ausente>";
        if (v.size() > 1) return "<repetido>";
        return v[0];
    }
    // Names of the child elements of the first element at the path, in document order.
    std::vector<std::string> Filhos(const std::string& caminho) const {
        // Lets a test compare the exact sequence of elements, which shows wrong order and
        // unexpected extras at once. Call it only on a document that parsed and whose root has a
        // namespace.
        std::vector<std::string> r;
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
            xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "r", xmlDocGetRootElement(doc_.get())->ns->href);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> res(
            xmlXPathEvalExpression(BAD_CAST XPath(caminho).c_str(), ctx.get()), xmlXPathFreeObject);
        if (!res || !res->nodesetval || res->nodesetval->nodeNr == 0) return r;
        // The child chain also holds text nodes, which are skipped; the name is the local one,
        // without a prefix.
        for (xmlNodePtr n = res->nodesetval->nodeTab[0]->children; n; n = n->next)
            if (n->type == XML_ELEMENT_NODE) r.emplace_back(reinterpret_cast<const char*>(n->name));
        return r;
    }

  private:
    // The custom deleter releases the whole tree with the object, and also makes TDocumento
    // movable but not copyable.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

// Must stay equal to the literal that Valor returns. It is defined ahead of the case tables
// because they copy it during initialization, which follows the order of definition within a
// source file.
const std::string kAusente = "<ausente>";

// --- fixtures ------------------------------------------------------------------------------

void PreencherCabecalho(TevtRetPJ& e) {
    e.Sequencia = 1;
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "NV-1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    // All fourteen digits are given here, while the minimal test expects only the first eight,
    // "11222333", in ideContri/nrInsc.
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
}

// The least that the official schemas accept: one nature of income with one payment.
// Layout 2_01_01 requires isenImun, so it is filled only there.
void PreencherMinimo(TevtRetPJ& e, TVersaoReinf versao) {
    PreencherCabecalho(e);
    // versao has to be the one the event's component was created with; otherwise the schema for
    // the layout would refuse the document for a missing isenImun or judge a value meant for the
    // other one.
    if (versao == TVersaoReinf::v2_01_01) e.ideEstab.ideBenef.isenImun = TIsencaoImunidade::ii2;
    TidePgtoCollectionItem& pgto = e.ideEstab.ideBenef.idePgto.New();
    pgto.natRend = "15001";
    TinfoPgtoCollectionItem& info = pgto.infoPgto.New();
    info.dtFG = TDataHora::Data(2024, 3, 15);
    // The tests for presence and amounts start from this payment and change one aspect, so a new
    // field filled here would reach all of them.
    info.vlrBruto = 1500;
}

void PreencherPagamento(TinfoPgtoCollectionItem& info, int n) {
    // n makes each payment recognizable by its date and gross amount. PreencherCompleto passes 0
    // to 3, giving days 10 to 13 and amounts from 10000,50 to 10003,50.
    info.dtFG = TDataHora::Data(2024, 3, 10 + n);
    info.vlrBruto = 10000.5 + n;
    info.indFciScp = "1";
    info.nrInscFciScp = "33444555000172";
    info.percSCP = 12.5;
    info.indJud = "S";
    info.paisResidExt = "063";
    info.dtEscrCont = TDataHora::Data(2024, 3, 20);
    info.observ =
        "Pagamento referente a servicos de consultoria prestados no mes de marco, "
        "conforme contrato de prestacao de servicos numero 2024/017 e aditivos";
    Tretencoes& r = info.retencoes;
    // Every base has its amount beside it, so all ten elements of the group are written and their
    // order can be checked.
    r.vlrBaseIR = 10000.5;
    r.vlrIR = 150.01;
    r.vlrBaseAgreg = 10000.5;
    r.vlrAgreg = 465.02;
    r.vlrBaseCSLL = 10000.5;
    r.vlrCSLL = 100.01;
    r.vlrBaseCofins = 10000.5;
    r.vlrCofins = 300.02;
    r.vlrBasePP = 10000.5;
    r.vlrPP = 65.03;
    for (int k = 0; k < 2; ++k) {
        TinfoProcRetCollectionItem& p = info.infoProcRet.New();
        // One process of each type, told apart by the last digit of the number: 19 fixed digits
        // plus k make the 20 digits.
        p.tpProcRet = k == 0 ? TTipoProcesso::tpAdministrativo : TTipoProcesso::tpJudicial;
        p.nrProcRet = "1234567890123456789" + std::to_string(k);
        p.codSusp = "12345678901234";
        p.vlrBaseSuspIR = 1000;
        p.vlrNIR = 15;
        p.vlrDepIR = 1.5;
        p.vlrBaseSuspCSLL = 1000;
        p.vlrNCSLL = 10;
        p.vlrDepCSLL = 1;
        p.vlrBaseSuspCofins = 1000;
        p.vlrNCofins = 30;
        p.vlrDepCofins = 3;
        p.vlrBaseSuspPP = 1000;
        p.vlrNPP = 6.5;
        p.vlrDepPP = 0.65;
    }
    TinfoProcJud& jud = info.infoProcJud;
    jud.nrProc = "00012345620248260100";
    jud.indOrigRec = TOrigemRecurso::orTerceiros;
    jud.cnpjOrigRecurso = "44555666000133";
    jud.desc = "Acao de cobranca";
    // Positive court costs are what bring out despProcJud and, with it, the lawyers below.
    jud.despProcJud.vlrDespCustas = 350.75;
    // Equals the sum of the two lawyers' amounts below, 800 and 400.
    jud.despProcJud.vlrDespAdvogados = 1200;
    TideAdvCollectionItem& a1 = jud.despProcJud.ideAdv.New();
    a1.tpInscAdv = TTipoInscricao::tiCPF;
    a1.nrInscAdv = "52998224725";
    a1.vlrAdv = 800;
    TideAdvCollectionItem& a2 = jud.despProcJud.ideAdv.New();
    a2.tpInscAdv = TTipoInscricao::tiCNPJ;
    a2.nrInscAdv = "55666777000150";
    a2.vlrAdv = 400;
    TinfoPgtoExt& ext = info.infoPgtoExt;
    // The group is written because frmTribut is filled; the address inside it depends on dscLograd
    // or codPostal.
    ext.indNIF = TIndicadorNIF::nif1;
    ext.nifBenef = "NIF123456789";
    ext.relFontPg = "500";
    ext.frmTribut = "10";
    TendExt& end = ext.endExt;
    end.dscLograd = "Avenida da Liberdade";
    end.nrLograd = "110";
    end.complem = "Sala 12";
    end.bairro = "Centro";
    end.cidade = "Lisboa";
    end.estado = "Lisboa";
    end.codPostal = "12504321";
    end.telef = "351213456789";
}

// Every optional element and group filled, two items in every list.
void PreencherCompleto(TevtRetPJ& e) {
    PreencherCabecalho(e);
    // Overrides the original indicator set by PreencherCabecalho, so the call above has to come
    // first. The receipt on the next line is written only for a rectification.
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
    e.ideContri.infoComplContri.natJur = "2062";
    TideBenef& b = e.ideEstab.ideBenef;
    b.cnpjBenef = "66777888000119";
    // The accents are deliberate input: the test expects "Fornecedora Sao Joao Ltda" in the
    // output.
    b.nmBenef = "Fornecedora São João Ltda";
    // The value 2 suits both layouts: 2_01_01 requires the element and 2_01_02 accepts only 2 or
    // 3.
    b.isenImun = TIsencaoImunidade::ii2;
    // Filled under both layouts, like dtEscrCont and observ of the payments; the test for 2_01_01
    // expects all three to be left out.
    b.ideEvtAdic = "ADIC0001";
    for (int i = 0; i < 2; ++i) {
        TidePgtoCollectionItem& pgto = b.idePgto.New();
        pgto.natRend = i == 0 ? "15001" : "17013";
        pgto.observ = "Rendimento " + std::to_string(i + 1);
        // The index 2 * i + j numbers the four payments 0, 1, 2 and 3 across both incomes, so the
        // order of the output can be read from the gross amounts.
        for (int j = 0; j < 2; ++j) PreencherPagamento(pgto.infoPgto.New(), 2 * i + j);
    }
}

// --- helpers -------------------------------------------------------------------------------

std::string Alertas(const TevtRetPJ& e) {
    // Feeds the failure messages, where the text of an unexpected alert says more than the count.
    std::string r;
    for (const auto& a : e.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Generation only (no signing), for the cases that the schemas have no say in.
std::string Gerar(TevtRetPJ& e) {
    // A failed generation is recorded as a test failure, but the caller still gets the text, so
    // its later checks run too.
    EXPECT_TRUE(e.GerarDocumento());
    return e.TextoXML;
}

}  // namespace

// --- full and minimal documents against the official schemas -------------------------------

class RetPJVersao : public ::testing::TestWithParam<TVersaoReinf> {};

TEST_P(RetPJVersao, CompletoAssinadoEValidado) {
    TComponenteReinfTeste comp(GetParam());
    TevtRetPJ e(&comp);
    PreencherCompleto(e);
    // A thrown error ends the test here, since the later checks need the finished document.
    ASSERT_NO_THROW(Processar(e));
    EXPECT_TRUE(EventoAceito(e));
    EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
    EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR4020);
    EXPECT_EQ(e.Id.size(), 36u);

    TDocumento d(e.TextoXML);
    ASSERT_TRUE(d.Valido());
    const bool v02 = GetParam() == TVersaoReinf::v2_01_02;
    EXPECT_EQ(d.Valor("evtRetPJ/ideEvento/nrRecibo"), "12345-12-1234-1234-123");
    EXPECT_EQ(d.Valor("ideContri/infoComplContri/natJur"), "2062");
    EXPECT_EQ(d.Valor("ideBenef/nmBenef"), "Fornecedora Sao Joao Ltda");
    EXPECT_EQ(d.Valor("ideBenef/isenImun"), "2");
    EXPECT_EQ(d.Valor("ideBenef/ideEvtAdic"), v02 ? "ADIC0001" : kAusente);
    EXPECT_EQ(d.Valores("idePgto/natRend"), (std::vector<std::string>{"15001", "17013"}));
    EXPECT_EQ(d.Conta("idePgto/infoPgto"), 4u);
    // Checks format and order together: a comma as decimal separator, two places, no thousands
    // separator, and payments in the order of insertion across both incomes.
    EXPECT_EQ(d.Valores("infoPgto/vlrBruto"),
              (std::vector<std::string>{"10000,50", "10001,50", "10002,50", "10003,50"}));
    EXPECT_EQ(d.Conta("infoPgto/dtEscrCont"), v02 ? 4u : 0u);
    EXPECT_EQ(d.Conta("infoPgto/observ"), v02 ? 4u : 0u);
    EXPECT_EQ(d.Conta("infoPgto/retencoes"), 4u);
    // Two processes in each of the four payments; the eight lawyers below come about the same way.
    EXPECT_EQ(d.Conta("infoPgto/infoProcRet"), 8u);
    EXPECT_EQ(d.Conta("infoPgto/infoProcJud/despProcJud/ideAdv"), 8u);
    EXPECT_EQ(d.Conta("infoPgto/infoPgtoExt/endExt"), 4u);

    // Order inside a payment: scalars, withholdings, processes, judicial, abroad.
    std::vector<std::string> filhos = d.Filhos("infoPgto");
    // infoProcRet appears twice in the expected sequence because each payment has two. The two
    // fields of layout 2_01_02 go between the scalars and the withholdings, so the list is put
    // together in three steps.
    std::vector<std::string> esperado = {"dtFG",    "vlrBruto", "indFciScp",   "nrInscFciScp",
                                         "percSCP", "indJud",   "paisResidExt"};
    if (v02) esperado.insert(esperado.end(), {"dtEscrCont", "observ"});
    esperado.insert(esperado.end(),
                    {"retencoes", "infoProcRet", "infoProcRet", "infoProcJud", "infoPgtoExt"});
    EXPECT_EQ(filhos, esperado);
    EXPECT_EQ(
        d.Filhos("retencoes"),
        (std::vector<std::string>{"vlrBaseIR", "vlrIR", "vlrBaseAgreg", "vlrAgreg", "vlrBaseCSLL",
                                  "vlrCSLL", "vlrBaseCofins", "vlrCofins", "vlrBasePP", "vlrPP"}));
}

TEST_P(RetPJVersao, MinimoAssinadoEValidado) {
    TComponenteReinfTeste comp(GetParam());
    TevtRetPJ e(&comp);
    PreencherMinimo(e, GetParam());
    ASSERT_NO_THROW(Processar(e));
    EXPECT_TRUE(EventoAceito(e));
    EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);

    TDocumento d(e.TextoXML);
    EXPECT_EQ(d.Valor("ideEvento/indRetif"), "1");
    EXPECT_EQ(d.Conta("ideEvento/nrRecibo"), 0u);
    EXPECT_EQ(d.Valor("ideContri/nrInsc"), "11222333");
    // Complete child lists prove that unfilled optional elements are left out altogether, not
    // written empty, and they would also show any element added later.
    EXPECT_EQ(d.Filhos("ideEstab"),
              (std::vector<std::string>{"tpInscEstab", "nrInscEstab", "ideBenef"}));
    EXPECT_EQ(d.Filhos("infoPgto"), (std::vector<std::string>{"dtFG", "vlrBruto"}));
    EXPECT_EQ(d.Valor("infoPgto/vlrBruto"), "1500,00");
}

// Runs both tests above once per official layout. The suffix from VersaoNome becomes part of the
// test name, so it has to be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, RetPJVersao, ::testing::ValuesIn(kVersoesOficiais),
                         [](const auto& p) { return VersaoNome(p.param); });

// --- presence conditions, each document also judged by the official schema ----------------

struct CasoPresenca {
    // Becomes the suffix of the test name, which GoogleTest limits to letters, digits and
    // underscores and requires to be unique in the table.
    const char* nome;
    TVersaoReinf versao;
    // Applied to the minimal event, so each case contains only its difference from a document
    // already known to be accepted.
    std::function<void(TevtRetPJ&)> ajuste;
    std::vector<std::pair<std::string, std::string>> valores;  // path -> value or kAusente
};

class RetPJPresenca : public ::testing::TestWithParam<CasoPresenca> {};

// Every row has to pass the schema as well as its own value checks, so it can only describe
// documents that the layout accepts. Documents meant to be refused belong to RetPJDivergencia.
TEST_P(RetPJPresenca, GruposECamposOpcionais) {
    const CasoPresenca& c = GetParam();
    TComponenteReinfTeste comp(c.versao);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, c.versao);
    c.ajuste(e);
    ASSERT_NO_THROW(Processar(e));
    EXPECT_TRUE(EventoAceito(e));
    TDocumento d(e.TextoXML);
    // Valor is used for absent elements as well: one that should be missing but is present returns
    // its content and differs from kAusente.
    for (const auto& [caminho, valor] : c.valores) EXPECT_EQ(d.Valor(caminho), valor) << caminho;
}

namespace {

// Needs PreencherMinimo to have run, because it indexes the first income and its first payment
// without creating them.
TinfoPgtoCollectionItem& Pgto(TevtRetPJ& e) {
    return e.ideEstab.ideBenef.idePgto[0].infoPgto[0];
}

const auto V01 = TVersaoReinf::v2_01_01;
const auto V02 = TVersaoReinf::v2_01_02;
const auto V151 = TVersaoReinf::v1_05_01;

// Fills everything the judicial group depends on, so that a case can take away a single condition
// and tie the result to it. cnpjOrigRecurso and desc stay empty, and the rows expect them to be
// absent.
void JudicialCompleto(TevtRetPJ& e) {
    TinfoProcJud& j = Pgto(e).infoProcJud;
    j.nrProc = "123456789";
    j.despProcJud.vlrDespCustas = 10;
    j.despProcJud.vlrDespAdvogados = 20;
    TideAdvCollectionItem& a = j.despProcJud.ideAdv.New();
    a.tpInscAdv = TTipoInscricao::tiCPF;
    a.nrInscAdv = "52998224725";
    a.vlrAdv = 20;
}

// Provides both fields that can bring out the address. The address cases therefore reset endExt
// and fill just one field. indNIF keeps its initial value, which is expected as "1".
void ExteriorCompleto(TevtRetPJ& e) {
    TinfoPgtoExt& x = Pgto(e).infoPgtoExt;
    x.nifBenef = "NIF1";
    x.relFontPg = "500";
    x.frmTribut = "10";
    x.endExt.dscLograd = "Rua A";
    x.endExt.cidade = "Porto";
    x.endExt.codPostal = "40001";
}

// The version-only fields, all filled.
void SoDeUmLayout(TevtRetPJ& e) {
    // Shared by three rows that differ only in the layout, so their results can be compared
    // directly.
    e.ideEstab.ideBenef.ideEvtAdic = "ADIC01";
    Pgto(e).dtEscrCont = TDataHora::Data(2024, 3, 31);
    Pgto(e).observ = "Observacao do pagamento";
}

// Each row gives a name, a layout, a change to the minimal event and the expected values. A row
// lists only the paths it cares about; anything else in the document is judged by the schema
// alone.
const CasoPresenca kCasosPresenca[] = {
    // Withholdings: only a withheld amount brings the group out.
    {"RetencoesSoBaseIR",
     V02,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrBaseIR = 1000; },
     {{"infoPgto/retencoes", kAusente}}},
    {"RetencoesSoBases",
     V02,
     [](TevtRetPJ& e) {
         Tretencoes& r = Pgto(e).retencoes;
         // All five bases are filled and no amount is withheld, so no base can bring the group
         // out, whichever tax it belongs to.
         r.vlrBaseIR = r.vlrBaseAgreg = r.vlrBaseCSLL = r.vlrBaseCofins = r.vlrBasePP = 1000;
     },
     {{"infoPgto/retencoes", kAusente}}},
    {"RetencoesSoCSLL",
     V02,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrCSLL = 15; },
     {{"retencoes/vlrCSLL", "15,00"},
      {"retencoes/vlrBaseCSLL", kAusente},
      {"retencoes/vlrIR", kAusente},
      {"retencoes/vlrAgreg", kAusente},
      {"retencoes/vlrCofins", kAusente},
      {"retencoes/vlrPP", kAusente}}},
    {"RetencoesSoIR",
     V01,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrIR = 1.5; },
     {{"retencoes/vlrIR", "1,50"}, {"retencoes/vlrBaseIR", kAusente}}},
    {"RetencoesSoAgreg",
     V02,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrAgreg = 46.5; },
     {{"retencoes/vlrAgreg", "46,50"}}},
    {"RetencoesSoCofins",
     V01,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrCofins = 30; },
     {{"retencoes/vlrCofins", "30,00"}}},
    {"RetencoesSoPP",
     V02,
     [](TevtRetPJ& e) { Pgto(e).retencoes.vlrPP = 6.5; },
     {{"retencoes/vlrPP", "6,50"}}},
    {"RetencoesValorEBase",
     V01,
     [](TevtRetPJ& e) {
         // The PP amount opens the group. Inside it each field is decided by its own value, so the
         // IR base is written although there is no IR amount beside it.
         Pgto(e).retencoes.vlrBasePP = 1000;
         Pgto(e).retencoes.vlrPP = 6.5;
         Pgto(e).retencoes.vlrBaseIR = 1000;  // a base beside another tax's amount
     },
     {{"retencoes/vlrBasePP", "1000,00"},
      {"retencoes/vlrPP", "6,50"},
      {"retencoes/vlrBaseIR", "1000,00"},
      {"retencoes/vlrIR", kAusente}}},

    // Beneficiary.
    {"IsenImunPrimeiroMembroOmitido", V02, [](TevtRetPJ&) {}, {{"ideBenef/isenImun", kAusente}}},
    {"IsenImunSegundoMembro",
     V01,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.isenImun = TIsencaoImunidade::ii1; },
     {{"ideBenef/isenImun", "1"}}},
    {"IsenImunUltimoMembro",
     V02,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.isenImun = TIsencaoImunidade::ii3; },
     {{"ideBenef/isenImun", "3"}}},
    {"SemCnpjENomeDoBeneficiario",
     V02,
     [](TevtRetPJ&) {},
     {{"ideBenef/cnpjBenef", kAusente}, {"ideBenef/nmBenef", kAusente}}},
    {"ComCnpjDoBeneficiario",
     V01,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.cnpjBenef = "66777888000119"; },
     {{"ideBenef/cnpjBenef", "66777888000119"}}},

    // Judicial process: nrProc gates the group, court costs gate the expenses.
    {"SemNrProcNadaDoJudicial",
     V02,
     [](TevtRetPJ& e) {
         // Everything is filled first and then only the number is removed, so nothing but nrProc
         // can explain the missing group.
         JudicialCompleto(e);
         Pgto(e).infoProcJud.nrProc.clear();
     },
     {{"infoPgto/infoProcJud", kAusente}, {"despProcJud/ideAdv", kAusente}}},
    {"CustasZeroSemDespesas",
     V01,
     [](TevtRetPJ& e) {
         // The process is still written, while the fees and the lawyer disappear with the costs
         // although both are filled. indOrigRec comes out as "1" without being set.
         JudicialCompleto(e);
         Pgto(e).infoProcJud.despProcJud.vlrDespCustas = 0;
     },
     {{"infoProcJud/nrProc", "123456789"},
      {"infoProcJud/indOrigRec", "1"},
      {"infoProcJud/cnpjOrigRecurso", kAusente},
      {"infoProcJud/desc", kAusente},
      {"infoProcJud/despProcJud", kAusente}}},
    {"CustasNegativasSemDespesas",
     V02,
     [](TevtRetPJ& e) {
         // Together with the zero case this fixes the condition as greater than zero; a test for
         // different from zero would let -5 through.
         JudicialCompleto(e);
         Pgto(e).infoProcJud.despProcJud.vlrDespCustas = -5;
     },
     {{"infoProcJud/despProcJud", kAusente}}},
    {"CustasComAdvogadosZero",
     V02,
     [](TevtRetPJ& e) {
         // The same zero is treated in two ways: vlrDespAdvogados is required inside the group and
         // written as 0,00, whereas the lawyer's own vlrAdv is optional and left out.
         JudicialCompleto(e);
         Pgto(e).infoProcJud.despProcJud.vlrDespAdvogados = 0;
         Pgto(e).infoProcJud.despProcJud.ideAdv[0].vlrAdv = 0;
     },
     {{"despProcJud/vlrDespCustas", "10,00"},
      {"despProcJud/vlrDespAdvogados", "0,00"},
      {"ideAdv/nrInscAdv", "52998224725"},
      {"ideAdv/vlrAdv", kAusente}}},

    // Payment abroad: frmTribut gates the group; dscLograd or codPostal the address.
    {"SemFrmTributNadaDoExterior",
     V02,
     [](TevtRetPJ& e) {
         // Without frmTribut neither the tax number nor the filled address is written.
         ExteriorCompleto(e);
         Pgto(e).infoPgtoExt.frmTribut.clear();
     },
     {{"infoPgto/infoPgtoExt", kAusente}}},
    {"EnderecoSoComCidadeOmitido",
     V01,
     [](TevtRetPJ& e) {
         ExteriorCompleto(e);
         // Assigning a fresh TendExt clears the street and postal code from ExteriorCompleto. The
         // city alone does not bring the address out, while the rest of the group stays.
         Pgto(e).infoPgtoExt.endExt = TendExt{};
         Pgto(e).infoPgtoExt.endExt.cidade = "Porto";
     },
     {{"infoPgtoExt/indNIF", "1"},
      {"infoPgtoExt/relFontPg", "500"},
      {"infoPgtoExt/frmTribut", "10"},
      {"infoPgtoExt/endExt", kAusente}}},
    {"EnderecoSoComCodPostal",
     V01,
     [](TevtRetPJ& e) {
         ExteriorCompleto(e);
         Pgto(e).infoPgtoExt.endExt = TendExt{};
         // A postal code is enough by itself, and the schema accepts the address without a street.
         Pgto(e).infoPgtoExt.endExt.codPostal = "40001";
     },
     {{"endExt/codPostal", "40001"}, {"endExt/dscLograd", kAusente}}},
    {"EnderecoSoComLogradouro",
     V02,
     [](TevtRetPJ& e) {
         ExteriorCompleto(e);
         Pgto(e).infoPgtoExt.endExt = TendExt{};
         Pgto(e).infoPgtoExt.endExt.dscLograd = "Rua A";
         // nif3 is written as "3" and nifBenef still comes out, so the number does not depend on
         // the indicator.
         Pgto(e).infoPgtoExt.indNIF = TIndicadorNIF::nif3;
     },
     {{"endExt/dscLograd", "Rua A"},
      {"endExt/codPostal", kAusente},
      {"infoPgtoExt/indNIF", "3"},
      {"infoPgtoExt/nifBenef", "NIF1"}}},

    // Processes without retention: only the identification is required.
    {"ProcessoSoIdentificacao",
     V02,
     [](TevtRetPJ& e) {
         TinfoProcRetCollectionItem& p = Pgto(e).infoProcRet.New();
         // tpJudicial is written as "2". The amounts stay at zero and are all optional here, so
         // only the type and the number remain.
         p.tpProcRet = TTipoProcesso::tpJudicial;
         p.nrProcRet = "987";
     },
     {{"infoProcRet/tpProcRet", "2"},
      {"infoProcRet/nrProcRet", "987"},
      {"infoProcRet/codSusp", kAusente},
      {"infoProcRet/vlrNIR", kAusente},
      {"infoProcRet/vlrDepPP", kAusente}}},

    // Rectification: the receipt only for indRetif "2".
    {"OriginalSemRecibo",
     V02,
     [](TevtRetPJ& e) { e.ideEvento.nrRecibo = "12345-12-1234-1234-123"; },
     {{"ideEvento/indRetif", "1"}, {"ideEvento/nrRecibo", kAusente}}},
    {"RetificacaoComRecibo",
     V01,
     [](TevtRetPJ& e) {
         // The counterpart of the row above, which fills the receipt but keeps indRetif "1" and
         // loses it.
         e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
         e.ideEvento.nrRecibo = "12345-12-1234-1234-123";
     },
     {{"ideEvento/indRetif", "2"}, {"ideEvento/nrRecibo", "12345-12-1234-1234-123"}}},

    // Fields of layout 2_01_02 only.
    {"SoDeUmLayoutEm2_01_01",
     V01,
     SoDeUmLayout,
     {{"ideBenef/ideEvtAdic", kAusente},
      {"infoPgto/dtEscrCont", kAusente},
      {"infoPgto/observ", kAusente}}},
    {"SoDeUmLayoutEm2_01_02",
     V02,
     SoDeUmLayout,
     {{"ideBenef/ideEvtAdic", "ADIC01"},
      {"infoPgto/dtEscrCont", "2024-03-31"},
      {"infoPgto/observ", "Observacao do pagamento"}}},
    // Layout 1_05_01 travels in the 2_01_02 schema but is not layout 2_01_02.
    {"SoDeUmLayoutEm1_05_01",
     V151,
     SoDeUmLayout,
     {{"ideBenef/ideEvtAdic", kAusente},
      {"infoPgto/dtEscrCont", kAusente},
      {"infoPgto/observ", kAusente}}},
    {"SoDeUmLayoutVazios",
     V02,
     [](TevtRetPJ&) {},
     {{"ideBenef/ideEvtAdic", kAusente},
      {"infoPgto/dtEscrCont", kAusente},
      {"infoPgto/observ", kAusente},
      {"idePgto/observ", kAusente}}},
    {"ObservDoRendimentoEDoPagamento",
     V02,
     [](TevtRetPJ& e) {
         // Both levels have an element called observ. The paths keep them apart because every step
         // after the first accepts direct children only.
         e.ideEstab.ideBenef.idePgto[0].observ = "Do rendimento";
         Pgto(e).observ = "Do pagamento";
     },
     {{"idePgto/observ", "Do rendimento"}, {"infoPgto/observ", "Do pagamento"}}},

    // Other optional fields of the payment.
    {"PagamentoOpcionais",
     V01,
     [](TevtRetPJ& e) {
         Pgto(e).indFciScp = "2";
         Pgto(e).nrInscFciScp = "33444555000172";
         // percSCP is written with one decimal place, so 100 becomes "100,0", unlike amounts,
         // which have two.
         Pgto(e).percSCP = 100;
         Pgto(e).indJud = "N";
         Pgto(e).paisResidExt = "105";
     },
     {{"infoPgto/indFciScp", "2"},
      {"infoPgto/nrInscFciScp", "33444555000172"},
      {"infoPgto/percSCP", "100,0"},
      {"infoPgto/indJud", "N"},
      {"infoPgto/paisResidExt", "105"}}},
    {"PagamentoSemOpcionais",
     V01,
     [](TevtRetPJ& e) { Pgto(e).vlrBruto = 0; },
     {{"infoPgto/vlrBruto", "0,00"},
      {"infoPgto/indFciScp", kAusente},
      {"infoPgto/percSCP", kAusente},
      {"infoPgto/indJud", kAusente},
      {"infoPgto/paisResidExt", kAusente}}},
};

}  // namespace

// Test names come from the nome column, so renaming a row also renames the test that filters refer
// to.
INSTANTIATE_TEST_SUITE_P(Casos, RetPJPresenca, ::testing::ValuesIn(kCasosPresenca),
                         [](const auto& p) { return std::string(p.param.nome); });

// --- repetition limits: every item is written, one alert per overflowing list --------------

struct CasoLimite {
    const char* nome;
    std::size_t quantidade;
    // The second argument is the size the list should end up with, not the number of items to add.
    std::function<void(TevtRetPJ&, std::size_t)> encher;
    // Equal to the requested size except when the list's group is not written, where 100 items
    // give 0.
    std::size_t escritos;  // items expected in the output
    std::string caminho;   // the repeated element, to count it in the output
    std::string pai;       // the group open when the alert is recorded
    // Holds everything from " ID:" onward. An empty text means that no alert at all is allowed,
    // and pai is then not used.
    std::string alerta;    // expected end of the alert line, or "" for none
};

// The event always uses layout 2_01_02; the rows vary only the list and its size.
class RetPJLimite : public ::testing::TestWithParam<CasoLimite> {};

TEST_P(RetPJLimite, TodosEscritosEUmAlerta) {
    const CasoLimite& c = GetParam();
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, TVersaoReinf::v2_01_02);
    c.encher(e, c.quantidade);
    // The document is generated without being signed or validated, since lists over their limit go
    // beyond what the schema accepts.
    std::string xml = Gerar(e);
    TDocumento d(xml);
    ASSERT_TRUE(d.Valido());
    EXPECT_EQ(d.Conta(c.caminho), c.escritos);

    const auto& alertas = e.Gerador.ListaDeAlertas;
    if (c.alerta.empty()) {
        EXPECT_TRUE(alertas.empty()) << Alertas(e);
        // At the limit there is no alert line to take apart, so the remaining checks do not apply.
        return;
    }
    ASSERT_EQ(alertas.size(), 1u) << Alertas(e);
    const std::string& linha = alertas[0];
    EXPECT_EQ(linha.rfind("TAG:", 0), 0u) << linha;
    // Protects the subtraction on the next line, which would wrap around for a line shorter than
    // the expected ending.
    ASSERT_GE(linha.size(), c.alerta.size());
    EXPECT_EQ(linha.substr(linha.size() - c.alerta.size()), c.alerta) << linha;
    // Recorded after the list, inside its parent.
    std::string nivel = linha.substr(0, linha.find(" ID:"));
    // The text before " ID:" is the chain of groups open at that moment. For ideBenef/idePgto it
    // has to contain <ideBenef> but not <idePgto>, which holds only when the last item has been
    // closed and its parent has not.
    EXPECT_NE(nivel.find("<" + c.pai + ">"), std::string::npos) << linha;
    EXPECT_EQ(nivel.find("<" + c.caminho.substr(c.caminho.rfind('/') + 1) + ">"), std::string::npos)
        << linha;
}

namespace {

void EncherIdePgto(TevtRetPJ& e, std::size_t n) {
    auto& lista = e.ideEstab.ideBenef.idePgto;
    // Counts the income that PreencherMinimo already made: a target of 100 adds 99. Each new
    // income gets a nature and a complete payment, so no alert about a missing field is mixed with
    // the one for the limit.
    while (lista.Count() < n) {
        TidePgtoCollectionItem& p = lista.New();
        p.natRend = "15001";
        TinfoPgtoCollectionItem& i = p.infoPgto.New();
        i.dtFG = TDataHora::Data(2024, 3, 1);
        i.vlrBruto = 1;
    }
}

void EncherInfoPgto(TevtRetPJ& e, std::size_t n) {
    auto& lista = e.ideEstab.ideBenef.idePgto[0].infoPgto;
    // Fills the first income up to n payments, including the one it already has.
    while (lista.Count() < n) {
        TinfoPgtoCollectionItem& i = lista.New();
        i.dtFG = TDataHora::Data(2024, 3, 2);
        i.vlrBruto = 2;
    }
}

void EncherInfoProcRet(TevtRetPJ& e, std::size_t n) {
    // Adds n items instead of filling up to n. This gives the right size because the minimal
    // payment has no processes.
    for (std::size_t k = 0; k < n; ++k) {
        TinfoProcRetCollectionItem& p = Pgto(e).infoProcRet.New();
        p.nrProcRet = std::to_string(1000 + k);
    }
}

void EncherIdeAdv(TevtRetPJ& e, std::size_t n) {
    TinfoProcJud& j = Pgto(e).infoProcJud;
    // nrProc and positive costs are both needed for the lawyers to be written at all; the last row
    // of the table sets the costs back to zero to show this.
    j.nrProc = "123";
    j.despProcJud.vlrDespCustas = 1;
    j.despProcJud.vlrDespAdvogados = 1;
    for (std::size_t k = 0; k < n; ++k) {
        TideAdvCollectionItem& a = j.despProcJud.ideAdv.New();
        a.nrInscAdv = "55666777000150";
    }
}

// Defined before the table because the rows join it with other text while the table is being
// initialized.
const std::string kMsg = " - Número de ocorrências maior que o máximo permitido - Máximo ";

// Rows come in pairs, one exactly at the limit and one a single item above it, so a comparison off
// by one fails one of the two.
const CasoLimite kCasosLimite[] = {
    {"IdePgto100", 100, EncherIdePgto, 100, "ideBenef/idePgto", "ideBenef", ""},
    {"IdePgto101", 101, EncherIdePgto, 101, "ideBenef/idePgto", "ideBenef",
     " ID:/idePgto(Identificação do rendimento)" + kMsg + "100."},
    {"InfoPgto999", 999, EncherInfoPgto, 999, "idePgto/infoPgto", "idePgto", ""},
    {"InfoPgto1000", 1000, EncherInfoPgto, 1000, "idePgto/infoPgto", "idePgto",
     " ID:/infoPgto(Informações relativas ao rendimento pago/creditado)" + kMsg + "999."},
    {"InfoProcRet50", 50, EncherInfoProcRet, 50, "infoPgto/infoProcRet", "infoPgto", ""},
    {"InfoProcRet51", 51, EncherInfoProcRet, 51, "infoPgto/infoProcRet", "infoPgto",
     " ID:/infoProcRet(Informações de processos relacionados a não retenção de tributos ou a "
     "depósitos judiciais)" +
         kMsg + "50."},
    {"IdeAdv99", 99, EncherIdeAdv, 99, "despProcJud/ideAdv", "despProcJud", ""},
    {"IdeAdv100", 100, EncherIdeAdv, 100, "despProcJud/ideAdv", "despProcJud",
     " ID:/ideAdv(Identificação do advogado)" + kMsg + "99."},
    // Lawyers of expenses that are not written are neither written nor counted.
    {"IdeAdvSemCustas", 100,
     [](TevtRetPJ& e, std::size_t n) {
         // The zero has to be set after filling, since EncherIdeAdv sets the costs to 1. The 100
         // lawyers exceed the limit of 99, yet nothing is written and no alert is expected.
         EncherIdeAdv(e, n);
         Pgto(e).infoProcJud.despProcJud.vlrDespCustas = 0;
     },
     0, "despProcJud/ideAdv", "", ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Casos, RetPJLimite, ::testing::ValuesIn(kCasosLimite),
                         [](const auto& p) { return std::string(p.param.nome); });

TEST(RetPJLimite, ListasAninhadasAlertamPorPai) {
    // Two payments each over the process limit: one alert for each.
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, TVersaoReinf::v2_01_02);
    // The minimal event already has one payment, so this adds just the second.
    EncherInfoPgto(e, 2);
    for (std::size_t i = 0; i < 2; ++i)
        for (int k = 0; k < 51; ++k)
            e.ideEstab.ideBenef.idePgto[0].infoPgto[i].infoProcRet.New().nrProcRet = "1";
    TDocumento d(Gerar(e));
    // All 51 processes of both payments are written, none cut off at 50.
    EXPECT_EQ(d.Conta("infoPgto/infoProcRet"), 102u);
    // Two alerts show that the count starts again for each payment; a count over the whole
    // document would exceed the limit of 50 only once.
    ASSERT_EQ(e.Gerador.ListaDeAlertas.size(), 2u) << Alertas(e);
    for (const auto& a : e.Gerador.ListaDeAlertas)
        EXPECT_NE(a.find("/infoProcRet("), std::string::npos) << a;
}

// --- amounts and percentages -------------------------------------------------------------

struct CasoDecimal {
    // As in the other tables, this is the suffix of the test name.
    const char* nome;
    // Receives the payment itself, not the event, so a row can change only what lies inside that
    // payment.
    std::function<void(TinfoPgtoCollectionItem&)> ajuste;
    std::string caminho;
    std::string esperado;  // or kAusente
    // A part is enough to tell the kind of alert, because the test also requires it to be the only
    // one.
    std::string alerta;    // a part of the single expected alert, or "" for none
};

class RetPJDecimal : public ::testing::TestWithParam<CasoDecimal> {};

TEST_P(RetPJDecimal, Escrita) {
    const CasoDecimal& c = GetParam();
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, TVersaoReinf::v2_01_02);
    // The change is made to the single payment of the minimal event, so the path in the row
    // matches at most one element unless the row adds more.
    c.ajuste(Pgto(e));
    TDocumento d(Gerar(e));
    EXPECT_EQ(d.Valor(c.caminho), c.esperado);
    // Without an expected text the list has to be empty, so a value that is written correctly but
    // raises a needless warning also fails.
    if (c.alerta.empty()) {
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
    } else {
        ASSERT_EQ(e.Gerador.ListaDeAlertas.size(), 1u) << Alertas(e);
        EXPECT_NE(e.Gerador.ListaDeAlertas[0].find(c.alerta), std::string::npos)
            << e.Gerador.ListaDeAlertas[0];
    }
}

namespace {

// Rows append the number of places, "2" for amounts and "1" for percentages, so the alert has to
// name the right limit as well.
const std::string kCasas = "Numero máximo de casas decimais permitidas ";
const std::string kMaior = "Tamanho maior que o máximo permitido";

// Covers rounding, size and omission. As a binary double 2.675 lies slightly below its decimal
// value, so plain rounding could give 2,67; the row demands 2,68 and an alert about the lost
// place. 12.34 likewise becomes 12,3 with an alert. Twelve integer digits pass silently, while
// 1e13 has fourteen and is written whole with a size alert.
const CasoDecimal kCasosDecimal[] = {
    {"BrutoZeroEscrito", [](auto& i) { i.vlrBruto = 0; }, "infoPgto/vlrBruto", "0,00", ""},
    {"BrutoUmaCasa", [](auto& i) { i.vlrBruto = 1234.5; }, "infoPgto/vlrBruto", "1234,50", ""},
    {"BrutoMeioCentavoArredondaParaCima", [](auto& i) { i.vlrBruto = 2.675; }, "infoPgto/vlrBruto",
     "2,68", kCasas + "2"},
    {"BrutoMaximoDoLayout", [](auto& i) { i.vlrBruto = 999999999999.99; }, "infoPgto/vlrBruto",
     "999999999999,99", ""},
    {"BrutoAcimaDoTamanhoEscritoComAlerta", [](auto& i) { i.vlrBruto = 1e13; }, "infoPgto/vlrBruto",
     "10000000000000,00", kMaior},
    {"PercentualUmaCasa", [](auto& i) { i.percSCP = 12.5; }, "infoPgto/percSCP", "12,5", ""},
    {"PercentualCheio", [](auto& i) { i.percSCP = 100; }, "infoPgto/percSCP", "100,0", ""},
    {"PercentualDuasCasas", [](auto& i) { i.percSCP = 12.34; }, "infoPgto/percSCP", "12,3",
     kCasas + "1"},
    {"PercentualZeroOmitido", [](auto& i) { i.percSCP = 0; }, "infoPgto/percSCP", kAusente, ""},
    {"RetencaoOpcionalZeroOmitida", [](auto& i) { i.retencoes.vlrIR = 10; }, "retencoes/vlrCofins",
     kAusente, ""},
    // An amount below a cent is not zero: the group comes out and says 0,00.
    {"RetencaoAbaixoDeUmCentavo", [](auto& i) { i.retencoes.vlrIR = 0.001; }, "retencoes/vlrIR",
     "0,00", kCasas + "2"},
    {"ProcessoValorEmCentavos",
     [](auto& i) {
         // The number is filled because an empty required field would add an alert of its own, and
         // this row expects none.
         auto& p = i.infoProcRet.New();
         p.nrProcRet = "1";
         p.vlrDepCofins = 0.07;
     },
     "infoProcRet/vlrDepCofins", "0,07", ""},
    {"CustasComCentavos",
     [](auto& i) {
         // nrProc has to be present or the costs would not be written. One cent is already greater
         // than zero and brings the expenses out.
         i.infoProcJud.nrProc = "1";
         i.infoProcJud.despProcJud.vlrDespCustas = 0.01;
     },
     "despProcJud/vlrDespCustas", "0,01", ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Casos, RetPJDecimal, ::testing::ValuesIn(kCasosDecimal),
                         [](const auto& p) { return std::string(p.param.nome); });

// --- required fields and bad input ------------------------------------------------------

TEST(RetPJ, ObrigatoriosVaziosViramAlertasEOElementoFica) {
    // The header is filled by hand instead of through PreencherMinimo, so that the nature of
    // income and the date can be left empty.
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPJ e(&comp);
    PreencherCabecalho(e);
    e.ideEstab.nrInscEstab.clear();
    TidePgtoCollectionItem& p = e.ideEstab.ideBenef.idePgto.New();
    p.infoPgto.New();  // no date of the taxable event
    TinfoPgtoCollectionItem& i = p.infoPgto[0];
    // Opens the judicial group with nothing but its number.
    i.infoProcJud.nrProc = "1";
    // frmTribut opens the group abroad; without it the missing relFontPg would never be looked at.
    i.infoPgtoExt.frmTribut = "10";  // relFontPg left empty
    // Missing required values do not stop generation; they are reported as alerts.
    ASSERT_TRUE(e.GerarDocumento());
    TDocumento d(e.TextoXML);
    ASSERT_TRUE(d.Valido());
    // Each empty required element still has to appear exactly once, so the gap remains visible in
    // the output.
    for (const char* c :
         {"ideEstab/nrInscEstab", "idePgto/natRend", "infoPgto/dtFG", "infoPgtoExt/relFontPg"})
        EXPECT_EQ(d.Conta(c), 1u) << c;
    std::string alertas = Alertas(e);
    // The slash and the parenthesis enclose the whole tag name, so a longer name that contains it
    // cannot match. Other alerts may be present, because only these four are looked for.
    for (const char* tag : {"/nrInscEstab(", "/natRend(", "/dtFG(", "/relFontPg("})
        EXPECT_NE(alertas.find(tag), std::string::npos) << tag << "\n" << alertas;
}

TEST(RetPJ, TextoHostilEscapadoEAceitoPeloSchema) {
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, TVersaoReinf::v2_01_02);
    // Combines the characters that matter to XML, including the sequence that ends a CDATA
    // section, with an accent, so escaping and accent removal are tested on the same value.
    e.ideEstab.ideBenef.nmBenef = "A&B <Comércio> \"Ltda\" ]]> 'x'";
    // desc is written only inside the judicial group, which needs a process number.
    Pgto(e).infoProcJud.nrProc = "1";
    Pgto(e).infoProcJud.desc = "</desc><injetado/>";
    ASSERT_NO_THROW(Processar(e));
    EXPECT_TRUE(EventoAceito(e));
    TDocumento d(e.TextoXML);
    // Parsing undoes the escaping, so the text has to come back as it was entered, apart from the
    // accent.
    EXPECT_EQ(d.Valor("ideBenef/nmBenef"), "A&B <Comercio> \"Ltda\" ]]> 'x'");
    EXPECT_EQ(d.Valor("infoProcJud/desc"), "</desc><injetado/>");
    // The closing tag in the value stayed text; had it been written raw, injetado would be an
    // element beside desc.
    EXPECT_EQ(d.Conta("infoProcJud/injetado"), 0u);
}

TEST(RetPJ, ListasPossuemItensEIndiceForaDaFaixaNaoDerruba) {
    TidePgtoCollection lista;
    TidePgtoCollectionItem& a = lista.New();
    a.natRend = "15001";
    for (int k = 0; k < 100; ++k) lista.New();
    // The reference was taken before 100 more items were added. Code that keeps the reference
    // returned by New while the list grows depends on this, which a container that moves its items
    // would break.
    EXPECT_EQ(&a, &lista[0]);  // earlier items keep their address as the list grows
    EXPECT_EQ(lista.Items(0).natRend, "15001");
    EXPECT_EQ(lista.Count(), 101u);
    // With 101 items the last valid index is 100, so this is the first one outside the range.
    EXPECT_THROW(lista.Items(101), std::out_of_range);
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0u);
    // operator[] checks the range just as Items does, so even index 0 throws on an emptied list.
    EXPECT_THROW(lista[0], std::out_of_range);
}

// --- where the Part's output and the official schemas part ways --------------------------

struct CasoDivergencia {
    const char* nome;
    TVersaoReinf versao;
    // Applied to the minimal event, which the schema accepts, so the refusal comes from this
    // change alone.
    std::function<void(TevtRetPJ&)> ajuste;
    // Ties the row to one particular complaint; a refusal for a different reason fails the test.
    std::string motivo;  // a part of the validator's complaint
};

class RetPJDivergencia : public ::testing::TestWithParam<CasoDivergencia> {};

// Documents written as specified that the official schema refuses. Kept so that the day a
// schema or the writing changes, someone looks again.
TEST_P(RetPJDivergencia, SchemaOficialRecusa) {
    const CasoDivergencia& c = GetParam();
    TComponenteReinfTeste comp(c.versao);
    TevtRetPJ e(&comp);
    PreencherMinimo(e, c.versao);
    c.ajuste(e);
    // Generation, signing and validation are called one by one, so that the validator's refusal
    // can be examined as a result.
    ASSERT_TRUE(e.GerarDocumento());
    std::string assinado = e.AssinarEvento(e.TextoXML, "evtRetPJ");
    // A valid signature rules out the signing step as the cause of the refusal that follows.
    EXPECT_TRUE(XmlsecVerifica(assinado, "evtRetPJ"));
    // The version text of the event selects the schema file, so each row is judged by its own
    // layout.
    auto r = XsdAceita(assinado, "evt4020PagtoBeneficiarioPJ-v" + e.TextoVersao() + ".xsd");
    // Stops if the schema accepts the document, since there would be no complaint to search.
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find(c.motivo), std::string::npos) << r.message();
}

namespace {

// The expected texts follow the wording of libxml2, which prints an element as its namespace in
// braces followed by the name. Starting at the closing brace leaves the namespace out of the
// comparison, but a change in the library's messages would still require these texts to be
// updated.
const CasoDivergencia kCasosDivergencia[] = {
    // 2_01_01 requires isenImun; the first member leaves it out.
    {"IsenImunAusenteEm2_01_01", TVersaoReinf::v2_01_01,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.isenImun = TIsencaoImunidade::iiNaoInformado; },
     "}idePgto': This element is not expected. Expected is one of"},
    // 2_01_02 allows only 2 and 3.
    {"IsenImun1Em2_01_02", TVersaoReinf::v2_01_02,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.isenImun = TIsencaoImunidade::ii1; },
     "}isenImun': [facet 'pattern'] The value '1' is not accepted by the pattern '2|3'"},
    // Both require at least one idePgto with at least one infoPgto.
    {"SemRendimentos", TVersaoReinf::v2_01_02,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.idePgto.Clear(); },
     "}ideBenef': Missing child element(s)"},
    {"RendimentoSemPagamentos", TVersaoReinf::v2_01_01,
     [](TevtRetPJ& e) { e.ideEstab.ideBenef.idePgto[0].infoPgto.Clear(); },
     "}idePgto': Missing child element(s)"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Casos, RetPJDivergencia, ::testing::ValuesIn(kCasosDivergencia),
                         [](const auto& p) { return std::string(p.param.nome); });
