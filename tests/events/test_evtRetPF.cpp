// R-4010 payments to individuals: full, minimal and everyday documents judged by the
// official XSDs and xmlsec1, every element of the official schema present in the full
// document, the presence rules of the optional groups, the layout rules, dependants, the
// thirteenth salary and decimals.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "events/evtRetPF.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r4010;
using namespace nvteste;

namespace {

// After a hit the search resumes one character further on, so overlapping matches count too: "aa"
// occurs twice in "aaa". An empty target would match at each position and give the length plus
// one.
std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p + 1)) ++n;
    return n;
}

// Content of the first group `tag` ("" when absent).
std::string Trecho(const std::string& xml, const std::string& tag) {
    // Callers search again inside the returned piece, which keeps a tag name that is used at
    // several levels, such as observ, from matching at the wrong one.
    return Valor(xml, tag);
}

// Used as the failure text of the alert assertions, so a failing case prints what the generator
// complained about.
std::string Alertas(const TReinfEvento& e) {
    std::string r;
    for (const auto& a : e.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Base of the other fixtures. It fills the event, taxpayer and establishment identification and
// the beneficiary's CPF, and leaves the name and the lists empty. indRetif starts as an original
// document, so a fixture that wants nrRecibo written must change it first.
void Cabecalho(TevtRetPF& e) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
    e.ideEstab.ideBenef.cpfBenef = "52998224725";
}

// Only what is required: no payment at all.
void Minimo(TevtRetPF& e) {
    Cabecalho(e);
}

// Appends a payment with a date in March 2024 and a gross amount of 5000, then returns a reference
// to the stored item so the caller can go on filling it. compFP stays unset here; a caller that
// wants the competence in the document has to assign it.
TinfoPgtoCollectionItem& PagamentoSimples(TidePgtoCollectionItem& pgto, int dia) {
    auto& info = pgto.infoPgto.New();
    info.dtFG = TDataHora::Data(2024, 3, dia);
    info.vlrRendBruto = 5000;
    return info;
}

// One nature of income with one ordinary payment, as the gathering fills a record.
void UmPagamento(TevtRetPF& e) {
    // Having a single payment matters to the tests that edit idePgto[0].infoPgto[0]: the first
    // element found under a payment tag is then the one they changed, with no second payment to
    // confuse the lookup.
    Cabecalho(e);
    e.ideEstab.ideBenef.nmBenef = "Maria Aparecida Souza";
    auto& pgto = e.ideEstab.ideBenef.idePgto.New();
    pgto.natRend = "10001";
    auto& info = PagamentoSimples(pgto, 5);
    info.compFP = TDataHora::Data(2024, 3, 5);
    info.vlrRendTrib = 3900.5;
    info.vlrIR = 412.37;
}

// What the gathering fills for a record: name, dependants, one nature of income with a
// payment that has the competence, taxable amount and tax; here with two payments, the
// shape of the benchmark.
void Usual(TevtRetPF& e) {
    Cabecalho(e);
    auto& benef = e.ideEstab.ideBenef;
    benef.nmBenef = "Maria Aparecida Souza";
    auto& d1 = benef.ideDep.New();
    d1.cpfDep = "11144477735";
    d1.relDep = TRelacaoDependente::rd1;
    auto& d2 = benef.ideDep.New();
    d2.cpfDep = "22255588846";
    d2.relDep = TRelacaoDependente::rd3;
    auto& pgto = benef.idePgto.New();
    pgto.natRend = "10001";
    // Two payments, on 5 and 20 March, both with competence 2024-03. The gross amount set below
    // replaces the 5000 that PagamentoSimples wrote.
    for (int dia : {5, 20}) {
        auto& info = PagamentoSimples(pgto, dia);
        info.compFP = TDataHora::Data(2024, 3, dia);
        info.vlrRendBruto = 4321.09;
        info.vlrRendTrib = 3900.5;
        info.vlrIR = 412.37;
    }
}

// The custas argument works as a switch: despProcJud is written when the costs are above zero and
// left out when they are zero, lawyers included. Tests pass 0 to prove the second half. The fees
// add up, 500 + 300 = 800, and the two lawyers cover both registration types, CPF and CNPJ.
void Advogados(TdespProcJud& desp, double custas) {
    desp.vlrDespCustas = custas;
    desp.vlrDespAdvogados = 800;
    auto& a1 = desp.ideAdv.New();
    a1.tpInscAdv = TTipoInscricao::tiCPF;
    a1.nrInscAdv = "52998224725";
    a1.vlrAdv = 500;
    auto& a2 = desp.ideAdv.New();
    a2.tpInscAdv = TTipoInscricao::tiCNPJ;
    a2.nrInscAdv = "44555666000172";
    a2.vlrAdv = 300;
}

// Serves the plan holder's list and the dependants' list alike, which works because both have the
// same collection type; ListasDonas asserts that at compile time. The first item carries
// vlrReembAnt and the second leaves it at its initial value.
void Reembolsos(TinfoReembCollection& lista) {
    auto& r1 = lista.New();
    r1.tpInsc = TTipoInscricao::tiCPF;
    r1.nrInsc = "52998224725";
    r1.vlrReemb = 120.4;
    r1.vlrReembAnt = 33;
    auto& r2 = lista.New();
    r2.tpInsc = TTipoInscricao::tiCNPJ;
    r2.nrInsc = "44555666000172";
    r2.vlrReemb = 80;
}

// Every optional group present and every list with several items; values that both
// official layouts accept.
void Completo(TevtRetPF& e) {
    Cabecalho(e);
    // The receipt number below is written only for a rectification; with the original indicator
    // from Cabecalho it would be dropped and the full document would lack nrRecibo.
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-12-1234-1234-12345";
    // natJur is what makes infoComplContri appear; left empty, the whole group is omitted.
    e.ideContri.infoComplContri.natJur = "2062";
    auto& benef = e.ideEstab.ideBenef;
    benef.nmBenef = "José da Conceição Araújo";
    // Belongs to layout 2.1.2. Under earlier layouts the value is still set here, and the writer
    // has to leave it out for the document to match its schema.
    benef.ideEvtAdic = "ADIC0001";

    auto& d1 = benef.ideDep.New();
    d1.cpfDep = "11144477735";
    d1.relDep = TRelacaoDependente::rd1;
    d1.descrDep = "Esposa";
    auto& d2 = benef.ideDep.New();
    d2.cpfDep = "22255588846";
    d2.relDep = TRelacaoDependente::rd3;
    auto& d3 = benef.ideDep.New();
    d3.cpfDep = "33366699957";
    d3.relDep = TRelacaoDependente::rd99;
    d3.descrDep = "Sobrinha sob guarda";

    auto& pgto = benef.idePgto.New();
    pgto.natRend = "12001";
    // The remark of the nature of income is written under every layout and has a short size limit:
    // DadosRuinsViramAlertasENaoInterrompem shows 31 characters raising an alert. The payment's
    // own observ, further down, is a different element that accepts longer text.
    pgto.observ = "Pagamentos de março";
    auto& info = pgto.infoPgto.New();
    info.dtFG = TDataHora::Data(2024, 3, 15);
    info.compFP = TDataHora::Data(2024, 3, 1);
    info.vlrRendBruto = 10000.5;
    info.vlrRendTrib = 8000;
    info.vlrIR = 1234.56;
    info.indRRA = "S";
    info.indFciScp = "1";
    info.nrInscFciScp = "12345678000195";
    info.percSCP = 12.5;
    info.indJud = "S";
    info.paisResidExt = "105";
    // dtEscrCont and the payment's observ exist in layout 2.1.2 only, so this fixture also checks
    // that they are held back elsewhere.
    info.dtEscrCont = TDataHora::Data(2024, 3, 20);
    info.observ = "Observação do pagamento com mais de trinta caracteres escritos aqui";

    // Two deductions share out the optional content, because no single one carries it all: the
    // first has the pension beneficiaries, 1000 + 500 = 1500, and the second has the complementary
    // pension entity and the sponsor's amount.
    auto& ded1 = info.detDed.New();
    ded1.indTpDeducao = TTipoDeducao::td5;
    ded1.vlrDeducao = 1500;
    auto& p1 = ded1.benefPen.New();
    p1.cpfDep = "11144477735";
    p1.vlrDepen = 1000;
    auto& p2 = ded1.benefPen.New();
    p2.cpfDep = "22255588846";
    p2.vlrDepen = 500;
    auto& ded2 = info.detDed.New();
    ded2.indTpDeducao = TTipoDeducao::td3;
    ded2.vlrDeducao = 300.25;
    ded2.infoEntid = "S";
    ded2.nrInscPrevComp = "98765432000198";
    ded2.vlrPatrocFunp = 45.1;

    // dtLaudo goes with exemption type 6 and is dropped for type 5 even when filled, so the item
    // holding the report date must keep tis6 or the element disappears from the full document.
    auto& ri1 = info.rendIsento.New();
    ri1.tpIsencao = TTipoIsencao::tis6;
    ri1.vlrIsento = 2000;
    ri1.descRendimento = "Moléstia grave";
    ri1.dtLaudo = TDataHora::Data(2019, 8, 2);
    auto& ri2 = info.rendIsento.New();
    ri2.tpIsencao = TTipoIsencao::tis99;
    ri2.vlrIsento = 150;
    ri2.descRendimento = "Outros rendimentos isentos";

    // Nested lists at three levels: two processes, two suspended deductions in each, two pension
    // beneficiaries in each deduction. The amounts agree, 35 + 35 = 70. Repeating items at every
    // level shows that the writer loops over the lists and does not stop at the first entry.
    for (const char* nr : {"10203040506070809", "99887766554433221"}) {
        auto& proc = info.infoProcRet.New();
        proc.tpProcRet = TTipoProcesso::tpJudicial;
        proc.nrProcRet = nr;
        proc.codSusp = "1234";
        proc.vlrNRetido = 10;
        proc.vlrDepJud = 20;
        proc.vlrCmpAnoCal = 30;
        proc.vlrCmpAnoAnt = 40;
        proc.vlrRendSusp = 50;
        for (auto td : {TTipoDeducao::td1, TTipoDeducao::td5}) {
            auto& ds = proc.dedSusp.New();
            ds.indTpDeducao = td;
            ds.vlrDedSusp = 70;
            auto& b1 = ds.benefPen.New();
            b1.cpfDep = "11144477735";
            b1.vlrDepenSusp = 35;
            auto& b2 = ds.benefPen.New();
            b2.cpfDep = "22255588846";
            b2.vlrDepenSusp = 35;
        }
    }

    // qtdMesesRRA decides whether infoRRA is written at all. If it were zero, the process number,
    // the description and the lawyers set here would vanish with the group.
    auto& rra = info.infoRRA;
    rra.tpProcRRA = TTipoProcesso::tpJudicial;
    rra.nrProcRRA = "12345678901234567890";
    rra.indOrigRec = TOrigemRecurso::orTerceiros;
    rra.descRRA = "Ação trabalhista";
    rra.qtdMesesRRA = 12;
    rra.cnpjOrigRecurso = "44555666000172";
    Advogados(rra.despProcJud, 250.75);

    // nrProc plays the same part for infoProcJud: an empty or blank number removes the group with
    // everything in it.
    auto& jud = info.infoProcJud;
    jud.nrProc = "55555555555555555555";
    jud.indOrigRec = TOrigemRecurso::orTerceiros;
    jud.cnpjOrigRecurso = "44555666000172";
    jud.desc = "Decisão judicial";
    Advogados(jud.despProcJud, 99.9);

    // frmTribut opens infoPgtoExt. The address inside it has its own condition, met by a street or
    // a postal code.
    auto& ext = info.infoPgtoExt;
    ext.indNIF = TIndicadorNIF::nif1;
    ext.nifBenef = "NIF123456";
    ext.frmTribut = "10";
    // The address is filled by position, so the order of these strings must follow the order of
    // the fields: street first, then down to city, state, postal code and telephone. Reordering
    // the fields would put text under the wrong tags without a compile error.
    ext.endExt = {"Rua das Flores", "100",    "Apto 12", "Centro",
                  "Lisboa",         "Lisboa", "1000205", "351213334444"};

    // A thirteenth salary in the same nature of income.
    auto& treze = pgto.infoPgto.New();
    // With indDecTerc set to "S" the competence is written as a year, so 20 December 2023 becomes
    // "2023", while the ordinary payment above gives "2024-03".
    treze.dtFG = TDataHora::Data(2024, 3, 28);
    treze.compFP = TDataHora::Data(2023, 12, 20);
    treze.indDecTerc = "S";
    treze.vlrRendBruto = 3000;
    treze.vlrIR = 100;

    // A second nature of income with a bare payment, so the list of natures has more than one item
    // and a sparse payment sits next to the full one.
    auto& pgto2 = benef.idePgto.New();
    pgto2.natRend = "10001";
    PagamentoSimples(pgto2, 10);

    // Two plans, each with the holder's reimbursements and two dependants, who have reimbursements
    // of their own. The dependants' 150 + 150 equals the holder's 300.
    for (const char* cnpj : {"12345678000195", "98765432000198"}) {
        auto& op = benef.ideOpSaude.New();
        op.nrInsc = cnpj;
        op.regANS = "123456";
        op.vlrSaude = 300;
        Reembolsos(op.infoReemb);
        for (const char* cpf : {"11144477735", "22255588846"}) {
            auto& dp = op.infoDependPl.New();
            dp.cpfDep = cpf;
            dp.vlrSaude = 150;
            Reembolsos(dp.infoReembDep);
        }
    }
}

// Element paths ("Reinf/evtRetPF/ideEstab/...") of a document, the signature left out.
void CaminhosDocumento(xmlNode* no, const std::string& pai, std::set<std::string>& saida) {
    for (xmlNode* n = no; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        std::string nome = reinterpret_cast<const char*>(n->name);
        // Skipping here leaves out the signature's whole subtree, since the recursion below is not
        // reached.
        if (nome == "Signature") continue;
        std::string caminho = pai.empty() ? nome : pai + "/" + nome;
        saida.insert(caminho);
        CaminhosDocumento(n->children, caminho, saida);
    }
}

// Element paths declared by an official XSD (nested anonymous types).
void CaminhosXsd(xmlNode* no, const std::string& pai, std::set<std::string>& saida) {
    for (xmlNode* n = no; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        std::string caminho = pai;
        if (std::string(reinterpret_cast<const char*>(n->name)) == "element") {
            // xmlGetProp returns a copy that the caller owns, or null when the attribute is
            // missing. An element without a name, such as one that uses ref, adds no path.
            xmlChar* nome = xmlGetProp(n, BAD_CAST "name");
            if (nome) {
                caminho = pai.empty() ? std::string(reinterpret_cast<char*>(nome))
                                      : pai + "/" + reinterpret_cast<char*>(nome);
                saida.insert(caminho);
                // Freed after its last use; both the path and the set hold their own copies of the
                // text.
                xmlFree(nome);
            }
        }
        CaminhosXsd(n->children, caminho, saida);
    }
}

// Parses from memory with network access turned off, then picks the walker: declared elements for
// a schema, actual elements for a document. A text that does not parse throws, because an empty
// set would be compared as if it were a real result.
std::set<std::string> Caminhos(const std::string& xml, bool xsd) {
    xmlDoc* doc =
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) throw std::runtime_error("documento ilegível");
    std::set<std::string> r;
    if (xsd)
        CaminhosXsd(xmlDocGetRootElement(doc), "", r);
    else
        CaminhosDocumento(xmlDocGetRootElement(doc), "", r);
    // The set holds strings of its own, so the tree can be released before returning.
    xmlFreeDoc(doc);
    return r;
}

// Opened in binary mode so the schema's bytes reach the parser as stored, with its encoding
// declaration still true. A missing file throws with its path, which points straight at a wrong
// schema directory.
std::string LerArquivo(const std::string& caminho) {
    FILE* f = std::fopen(caminho.c_str(), "rb");
    if (!f) throw std::runtime_error("sem " + caminho);
    std::string r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    std::fclose(f);
    return r;
}

}  // namespace

// Runs the three fixtures under every official version. Processar must finish without an exception
// before the result is judged; an ASSERT that fails leaves the whole test, so later combinations
// would not run, and SCOPED_TRACE tells which one stopped it.
TEST(evtRetPF, DocumentosAceitosPelosXsdOficiaisEAssinaturaVerificada) {
    const std::vector<std::pair<const char*, std::function<void(TevtRetPF&)>>> fixtures = {
        {"mínimo", Minimo}, {"usual", Usual}, {"completo", Completo}};
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (const auto& [nome, preencher] : fixtures) {
            SCOPED_TRACE(VersaoNome(versao) + " " + nome);
            // The component is declared before the event that receives its address, so it is
            // destroyed after it.
            TComponenteReinfTeste comp(versao);
            TevtRetPF e(&comp);
            preencher(e);
            ASSERT_NO_THROW(Processar(e));
            EXPECT_TRUE(EventoAceito(e));
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
            // No fixture sets the Id, so a length of 36 shows that processing generated one. The
            // next check requires the same value in the id attribute.
            EXPECT_EQ(e.Id.size(), 36u);
            EXPECT_NE(e.TextoXML.find("<evtRetPF id=\"" + e.Id + "\">"), std::string::npos);
            // The namespace carries the version text of the event itself, so a document written
            // with another layout's namespace fails here.
            EXPECT_NE(e.TextoXML.find("xmlns=\"http://www.reinf.esocial.gov.br/schemas/"
                                      "evt4010PagtoBeneficiarioPF/v" +
                                      e.TextoVersao() + "\""),
                      std::string::npos);
        }
    }
}

// Compares the two path sets in both directions: a path missing from the document means an element
// was forgotten, an extra one means an element the layout does not have. The document is only
// generated here, since structure is all that is compared.
TEST(evtRetPF, DocumentoCompletoTemCadaElementoDoXsdOficial) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        SCOPED_TRACE(VersaoNome(versao));
        TComponenteReinfTeste comp(versao);
        TevtRetPF e(&comp);
        Completo(e);
        ASSERT_TRUE(e.GerarDocumento());
        const auto xsd =
            Caminhos(LerArquivo(std::string(NV_SCHEMAS_DIR) + "/evt4010PagtoBeneficiarioPF-v" +
                                e.TextoVersao() + ".xsd"),
                     true);
        const auto doc = Caminhos(e.TextoXML, false);
        // Guards the comparison. If the schema walk found little or nothing, the first loop below
        // would pass without having checked anything.
        ASSERT_GT(xsd.size(), 100u);
        // EXPECT and not ASSERT, so a single run lists every missing or extra path.
        for (const auto& c : xsd) EXPECT_TRUE(doc.count(c)) << "falta " << c;
        for (const auto& c : doc) EXPECT_TRUE(xsd.count(c)) << "sobra " << c;
    }
}

TEST(evtRetPF, TipoEventoEIdentidade) {
    TComponenteReinfTeste comp;
    TevtRetPF e(&comp);
    EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR4010);
    Minimo(e);
    // An Id given beforehand must survive generation, unlike the empty one that gets filled in the
    // first test.
    e.Id = "ID1112223330000002024031512000000001";
    ASSERT_TRUE(e.GerarDocumento());
    EXPECT_NE(e.TextoXML.find("<evtRetPF id=\"ID1112223330000002024031512000000001\">"),
              std::string::npos);
    // ideEvento in the periodic form with indRetif, then ideContri, then the body.
    const std::string ide = Trecho(e.TextoXML, "ideEvento");
    // The literal fixes order, text and absence together: nrRecibo is not there, and tpAmb is,
    // although Cabecalho does not set it.
    EXPECT_EQ(ide,
              "<indRetif>1</indRetif><perApur>2024-03</perApur><tpAmb>2</tpAmb>"
              "<procEmi>1</procEmi><verProc>1.0</verProc>");
    EXPECT_LT(e.TextoXML.find("<ideContri>"), e.TextoXML.find("<ideEstab>"));
    // The exact content also proves that the empty lists of dependants, payments and health plans
    // leave no empty tags behind.
    EXPECT_EQ(Trecho(e.TextoXML, "ideEstab"),
              "<tpInscEstab>1</tpInscEstab><nrInscEstab>11222333000181</nrInscEstab>"
              "<ideBenef><cpfBenef>52998224725</cpfBenef></ideBenef>");
}

// Presence of optional elements and groups: each case changes the everyday document and
// says which elements must be there (with their text) and which must not.
TEST(evtRetPF, CondicoesDePresenca) {
    // Because an empty valor means "do not compare", a case can require a group to be present
    // without spelling out its content.
    struct Esperado {
        std::string tag;
        bool presente;
        std::string valor;  // checked when not empty
    };
    struct Caso {
        const char* nome;
        std::function<void(TevtRetPF&)> alterar;
        std::vector<Esperado> esperado;
    };
    // The explicit return type makes the lambda give back a reference; with a deduced one it would
    // return a copy and the changes would be lost. It needs the payment that UmPagamento creates,
    // since it reads index 0 of both lists.
    auto info = [](TevtRetPF& e) -> TinfoPgtoCollectionItem& {
        return e.ideEstab.ideBenef.idePgto[0].infoPgto[0];
    };
    // Most cases come in pairs around one condition, so a change in the rule breaks one side of
    // the pair. The lambdas that use info capture it by reference, which holds because both live
    // until the end of the test.
    const std::vector<Caso> casos = {
        {"indRetif 1 sem nrRecibo",
         [](TevtRetPF& e) { e.ideEvento.nrRecibo = "12345-12-1234-1234-12345"; },
         {{"indRetif", true, "1"}, {"nrRecibo", false, ""}}},
        {"indRetif 2 com nrRecibo",
         [](TevtRetPF& e) {
             e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
             e.ideEvento.nrRecibo = "12345-12-1234-1234-12345";
         },
         {{"indRetif", true, "2"}, {"nrRecibo", true, "12345-12-1234-1234-12345"}}},
        {"natJur vazio sem infoComplContri", [](TevtRetPF&) {}, {{"infoComplContri", false, ""}}},
        {"nmBenef vazio omitido",
         [](TevtRetPF& e) { e.ideEstab.ideBenef.nmBenef.clear(); },
         {{"nmBenef", false, ""}, {"cpfBenef", true, "52998224725"}}},
        {"compFP não informado",
         [&](TevtRetPF& e) { info(e).compFP = TDataHora::Zero(); },
         {{"compFP", false, ""}, {"indDecTerc", false, ""}}},
        {"compFP comum: ano e mês", [](TevtRetPF&) {}, {{"compFP", true, "2024-03"}}},
        {"décimo terceiro: só o ano",
         [&](TevtRetPF& e) {
             info(e).compFP = TDataHora::Data(2023, 12, 20);
             info(e).indDecTerc = "S";
         },
         {{"compFP", true, "2023"}, {"indDecTerc", true, "S"}}},
        {"décimo terceiro sem compFP",
         [&](TevtRetPF& e) {
             info(e).compFP = TDataHora::Zero();
             info(e).indDecTerc = "S";
         },
         {{"compFP", false, ""}, {"indDecTerc", true, "S"}}},
        {"vlrIR zero omitido, vlrRendBruto zero escrito",
         [&](TevtRetPF& e) {
             // The same zero has two outcomes: optional amounts disappear, while the mandatory
             // gross amount is written as "0,00".
             info(e).vlrIR = 0;
             info(e).vlrRendTrib = 0;
             info(e).vlrRendBruto = 0;
         },
         {{"vlrIR", false, ""}, {"vlrRendTrib", false, ""}, {"vlrRendBruto", true, "0,00"}}},
        {"dtLaudo com isenção 6",
         [&](TevtRetPF& e) {
             auto& ri = info(e).rendIsento.New();
             ri.tpIsencao = TTipoIsencao::tis6;
             ri.vlrIsento = 10;
             ri.dtLaudo = TDataHora::Data(2020, 1, 31);
         },
         {{"dtLaudo", true, "2020-01-31"}, {"tpIsencao", true, "6"}}},
        {"dtLaudo omitido com outra isenção",
         [&](TevtRetPF& e) {
             // Same report date as the case before, with another exemption type, so the type alone
             // explains the missing dtLaudo.
             auto& ri = info(e).rendIsento.New();
             ri.tpIsencao = TTipoIsencao::tis5;
             ri.vlrIsento = 10;
             ri.dtLaudo = TDataHora::Data(2020, 1, 31);
         },
         {{"dtLaudo", false, ""}, {"tpIsencao", true, "5"}, {"descRendimento", false, ""}}},
        {"qtdMesesRRA zero: sem infoRRA",
         [&](TevtRetPF& e) {
             // Everything but the number of months is filled, and costs of 100 would be enough for
             // despProcJud on their own; the group still goes, which shows that the outer
             // condition wins.
             auto& rra = info(e).infoRRA;
             rra.nrProcRRA = "1234567";
             rra.descRRA = "Sem meses";
             Advogados(rra.despProcJud, 100);
         },
         {{"infoRRA", false, ""}, {"despProcJud", false, ""}}},
        {"infoRRA sem custas: sem despProcJud, mesmo com advogados",
         [&](TevtRetPF& e) {
             auto& rra = info(e).infoRRA;
             // Three months open the group and nothing else is set, so tpProcRRA and indOrigRec
             // show their initial values, both written as 1. The costs of zero drop despProcJud
             // despite its 800 in fees.
             rra.qtdMesesRRA = 3;
             Advogados(rra.despProcJud, 0);
         },
         {{"infoRRA", true, ""},
          {"qtdMesesRRA", true, "3,0"},
          {"tpProcRRA", true, "1"},
          {"indOrigRec", true, "1"},
          {"nrProcRRA", false, ""},
          {"despProcJud", false, ""},
          {"ideAdv", false, ""}}},
        {"infoRRA com custas",
         [&](TevtRetPF& e) {
             auto& rra = info(e).infoRRA;
             // One cent is the smallest amount that two decimals can show, and it is enough to
             // open the group.
             rra.qtdMesesRRA = 3;
             Advogados(rra.despProcJud, 0.01);
         },
         {{"despProcJud", true, ""},
          {"vlrDespCustas", true, "0,01"},
          {"vlrDespAdvogados", true, "800,00"},
          {"nrInscAdv", true, "52998224725"}}},
        {"nrProc vazio: sem infoProcJud",
         [&](TevtRetPF& e) {
             auto& jud = info(e).infoProcJud;
             jud.desc = "Sem número";
             jud.cnpjOrigRecurso = "44555666000172";
             Advogados(jud.despProcJud, 10);
         },
         {{"infoProcJud", false, ""}, {"despProcJud", false, ""}}},
        {"nrProc em branco: sem infoProcJud",
         [&](TevtRetPF& e) {
             // Spaces alone count as empty, so the condition cannot be a plain check of the
             // string's length.
             info(e).infoProcJud.nrProc = "     ";
             info(e).infoProcJud.desc = "Branco";
         },
         {{"infoProcJud", false, ""}}},
        {"infoProcJud sem custas",
         [&](TevtRetPF& e) {
             auto& jud = info(e).infoProcJud;
             jud.nrProc = "1234567";
             jud.indOrigRec = TOrigemRecurso::orTerceiros;
             Advogados(jud.despProcJud, 0);
         },
         {{"infoProcJud", true, ""},
          {"nrProc", true, "1234567"},
          {"indOrigRec", true, "2"},
          {"desc", false, ""},
          {"despProcJud", false, ""}}},
        {"frmTribut vazio: sem infoPgtoExt",
         [&](TevtRetPF& e) {
             // Without frmTribut neither the NIF nor the street brings the group in, although the
             // street would be enough for endExt by itself.
             auto& ext = info(e).infoPgtoExt;
             ext.nifBenef = "NIF1";
             ext.endExt.dscLograd = "Rua A";
         },
         {{"infoPgtoExt", false, ""}, {"endExt", false, ""}}},
        {"endExt só com cidade: omitido",
         [&](TevtRetPF& e) {
             // City and state do not open endExt. The next two cases add a postal code or a
             // street, and either one does.
             auto& ext = info(e).infoPgtoExt;
             ext.indNIF = TIndicadorNIF::nif2;
             ext.frmTribut = "41";
             ext.endExt.cidade = "Porto";
             ext.endExt.estado = "Porto";
         },
         {{"infoPgtoExt", true, ""},
          {"indNIF", true, "2"},
          {"frmTribut", true, "41"},
          {"nifBenef", false, ""},
          {"endExt", false, ""}}},
        {"endExt com codPostal",
         [&](TevtRetPF& e) {
             auto& ext = info(e).infoPgtoExt;
             ext.frmTribut = "41";
             ext.endExt.codPostal = "4000123";
             ext.endExt.cidade = "Porto";
         },
         {{"endExt", true, "<cidade>Porto</cidade><codPostal>4000123</codPostal>"}}},
        {"endExt com logradouro",
         [&](TevtRetPF& e) {
             auto& ext = info(e).infoPgtoExt;
             ext.frmTribut = "41";
             ext.endExt.dscLograd = "Avenida Central";
         },
         {{"endExt", true, "<dscLograd>Avenida Central</dscLograd>"}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtRetPF e(&comp);
        // The payment must exist before alterar runs, because the cases index into it.
        UmPagamento(e);
        c.alterar(e);
        ASSERT_NO_THROW(Processar(e));
        // Each case must also satisfy the official schema, so leaving a group out or writing it
        // bare has to give a valid document, not merely the expected tags.
        EXPECT_TRUE(XsdAceita(e.TextoXML, "evt4010PagtoBeneficiarioPF-v2_01_02.xsd"));
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
        for (const auto& x : c.esperado) {
            // Tem and Valor look through the whole document, so a case has to use tags that its
            // one payment makes unambiguous.
            EXPECT_EQ(Tem(e.TextoXML, x.tag), x.presente) << x.tag;
            if (!x.valor.empty()) {
                EXPECT_EQ(Valor(e.TextoXML, x.tag), x.valor) << x.tag;
            }
        }
    }
}

// Elements of layout 2.1.2 only: the configured layout decides, so under 1.5.1 (which
// travels in the 2.1.2 namespace) they stay out as under 2.1.1.
TEST(evtRetPF, ElementosDoLeiaute2_01_02) {
    struct Caso {
        TVersaoReinf versao;
        bool escritos;
    } casos[] = {{TVersaoReinf::v2_01_01, false},
                 {TVersaoReinf::v2_01_02, true},
                 {TVersaoReinf::v1_05_01, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(VersaoNome(c.versao));
        TComponenteReinfTeste comp(c.versao);
        TevtRetPF e(&comp);
        Usual(e);
        e.ideEstab.ideBenef.ideEvtAdic = "EXTRA1";
        // The new elements go into the first payment of the two in Usual, the one Trecho returns
        // below.
        auto& pgto = e.ideEstab.ideBenef.idePgto[0];
        pgto.observ = "Natureza principal";
        pgto.infoPgto[0].dtEscrCont = TDataHora::Data(2024, 4, 2);
        // 150 characters are accepted without an alert in the payment's remark, while the nature's
        // remark already refuses 31.
        pgto.infoPgto[0].observ = std::string(150, 'x');
        ASSERT_NO_THROW(Processar(e));
        EXPECT_TRUE(EventoAceito(e));
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
        EXPECT_EQ(Tem(e.TextoXML, "ideEvtAdic"), c.escritos);
        EXPECT_EQ(Tem(e.TextoXML, "dtEscrCont"), c.escritos);
        // The payment is cut out first because observ also exists in the enclosing nature of
        // income. A search of the whole document would find that outer one and hide a missing
        // inner element.
        const std::string info = Trecho(e.TextoXML, "infoPgto");
        EXPECT_EQ(Valor(info, "observ"), c.escritos ? std::string(150, 'x') : "");
        // The nature of income keeps its own remark under every layout.
        EXPECT_EQ(Valor(e.TextoXML, "observ"), "Natureza principal");
        if (c.escritos) {
            EXPECT_EQ(Valor(e.TextoXML, "ideEvtAdic"), "EXTRA1");
            EXPECT_EQ(Valor(info, "dtEscrCont"), "2024-04-02");
            // After paisResidExt's place and before the deductions.
            EXPECT_LT(info.find("<dtEscrCont>"), info.find("<observ>"));
        }
    }
}

TEST(evtRetPF, DependentesEmOrdemComCodigoDeRelacao) {
    struct Caso {
        TRelacaoDependente rel;
        const char* codigo;
    } casos[] = {{TRelacaoDependente::rd1, "1"},   {TRelacaoDependente::rd2, "2"},
                 {TRelacaoDependente::rd3, "3"},   {TRelacaoDependente::rd6, "6"},
                 {TRelacaoDependente::rd8, "8"},   {TRelacaoDependente::rd9, "9"},
                 {TRelacaoDependente::rd10, "10"}, {TRelacaoDependente::rd11, "11"},
                 {TRelacaoDependente::rd12, "12"}, {TRelacaoDependente::rd99, "99"}};
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtRetPF e(&comp);
    Cabecalho(e);
    int n = 0;
    for (const auto& c : casos) {
        auto& d = e.ideEstab.ideBenef.ideDep.New();
        // The counter supplies the last digit, so the ten cases give CPFs of 11 characters, from
        // 12345678900 to 12345678909. An eleventh case would produce 12 characters and raise a
        // size alert.
        d.cpfDep = "1234567890" + std::to_string(n++);
        d.relDep = c.rel;
        if (c.rel == TRelacaoDependente::rd99) d.descrDep = "Enteada da companheira";
    }
    ASSERT_TRUE(e.GerarDocumento());
    // Two-character codes within the 1-2 size: no alert.
    EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
    std::size_t pos = 0;
    // Restarting the counter rebuilds the same CPFs in the same order for the expected groups.
    n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.codigo);
        const std::string grupo = "<ideDep><cpfDep>1234567890" + std::to_string(n++) +
                                  "</cpfDep><relDep>" + c.codigo + "</relDep>";
        // Searching from just after the previous match checks the order as well as the presence: a
        // dependant written too early would not be found.
        std::size_t p = e.TextoXML.find(grupo, pos);
        ASSERT_NE(p, std::string::npos);
        pos = p + 1;
    }
    // rd99 is the one case given a description, so a second descrDep would mean that empty
    // descriptions are being written.
    EXPECT_EQ(Contar(e.TextoXML, "<descrDep>"), 1u);
    EXPECT_NE(e.TextoXML.find("<relDep>99</relDep><descrDep>Enteada da companheira</descrDep>"),
              std::string::npos);
    // Dependants come before the payments and the health plan.
    TevtRetPF u(&comp);
    Usual(u);
    u.ideEstab.ideBenef.ideOpSaude.New().nrInsc = "12345678000195";
    ASSERT_TRUE(u.GerarDocumento());
    EXPECT_LT(u.TextoXML.find("<ideDep>"), u.TextoXML.find("<idePgto>"));
    // The last payment end is compared with the first plan start, so no payment may follow a
    // health plan.
    EXPECT_LT(u.TextoXML.rfind("</idePgto>"), u.TextoXML.find("<ideOpSaude>"));
}

// Bad data must not stop generation: the document is still completed and the problem is reported
// in the alert list. Each case builds its event from nothing, because the first one needs an event
// without even the header.
TEST(evtRetPF, DadosRuinsViramAlertasENaoInterrompem) {
    struct Caso {
        const char* nome;
        std::function<void(TevtRetPF&)> alterar;
        std::string tag;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"evento vazio", [](TevtRetPF&) {}, "cpfBenef", "Nenhum valor informado"},
        {"dependente sem CPF",
         [](TevtRetPF& e) {
             Cabecalho(e);
             e.ideEstab.ideBenef.ideDep.New().descrDep = "Sem CPF";
         },
         "cpfDep", "Nenhum valor informado"},
        {"natureza com 4 dígitos",
         [](TevtRetPF& e) {
             Usual(e);
             e.ideEstab.ideBenef.idePgto[0].natRend = "1000";
         },
         "natRend", "Tamanho menor que o mínimo permitido [1000]"},
        {"observação longa da natureza",
         [](TevtRetPF& e) {
             Usual(e);
             e.ideEstab.ideBenef.idePgto[0].observ = std::string(31, 'o');
         },
         "observ", "Tamanho maior que o máximo permitido [" + std::string(31, 'o') + "]"},
        {"pagamento sem data",
         [](TevtRetPF& e) {
             Usual(e);
             e.ideEstab.ideBenef.idePgto[0].infoPgto[0].dtFG = TDataHora::Zero();
         },
         "dtFG", "Nenhum valor informado"},
        {"advogado com 10 dígitos",
         [](TevtRetPF& e) {
             Usual(e);
             auto& jud = e.ideEstab.ideBenef.idePgto[0].infoPgto[0].infoProcJud;
             // The number and the costs of 1 are there to get infoProcJud and despProcJud written;
             // otherwise the short registration would not reach the document and no alert would
             // appear.
             jud.nrProc = "123";
             Advogados(jud.despProcJud, 1);
             jud.despProcJud.ideAdv[0].nrInscAdv = "1234567890";
         },
         "nrInscAdv", "Tamanho menor que o mínimo permitido [1234567890]"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp;
        TevtRetPF e(&comp);
        c.alterar(e);
        // One call is checked for two things: it must not throw and it must return true.
        ASSERT_NO_THROW(EXPECT_TRUE(e.GerarDocumento()));
        EXPECT_NE(e.TextoXML.find("</evtRetPF></Reinf>"), std::string::npos);
        // The alert holds the element's path, then "() - " and the message. The leading slash ties
        // the match to the complete tag name, so an element whose name merely ends the same way
        // does not count. Other alerts are tolerated, since an empty event can raise several.
        const std::string fim = "/" + c.tag + "() - " + c.mensagem + ".";
        bool achou = false;
        for (const auto& a : e.Gerador.ListaDeAlertas)
            achou = achou || a.find(fim) != std::string::npos;
        EXPECT_TRUE(achou) << Alertas(e);
    }
}

TEST(evtRetPF, Decimais) {
    // An empty texto asks for the element to be absent, and an empty alerta asks for a clean alert
    // list.
    struct Caso {
        const char* nome;
        std::function<void(TinfoPgtoCollectionItem&)> alterar;
        std::string tag;
        std::string texto;   // "" when the element must be absent
        std::string alerta;  // expected alert message, "" for none
    };
    // Values outside the format are written and reported, not cut or refused. 1e12 comes out as
    // "1000000000000,00" with a size alert, one digit over the accepted 999999999999,99. Extra
    // decimals are rounded: 2.345 gives "2,35" and 1.25 gives "1,3", each with an alert.
    // Percentages and months use one decimal, so 100 becomes "100,0".
    const std::vector<Caso> casos = {
        {"bruto com uma casa", [](auto& i) { i.vlrRendBruto = 1234.5; }, "vlrRendBruto", "1234,50",
         ""},
        {"bruto zero", [](auto& i) { i.vlrRendBruto = 0; }, "vlrRendBruto", "0,00", ""},
        {"bruto no máximo", [](auto& i) { i.vlrRendBruto = 999999999999.99; }, "vlrRendBruto",
         "999999999999,99", ""},
        {"bruto acima do máximo", [](auto& i) { i.vlrRendBruto = 1e12; }, "vlrRendBruto",
         "1000000000000,00", "Tamanho maior que o máximo permitido"},
        {"tributável com três casas", [](auto& i) { i.vlrRendTrib = 2.345; }, "vlrRendTrib", "2,35",
         "Numero máximo de casas decimais permitidas 2"},
        {"IR de um centavo", [](auto& i) { i.vlrIR = 0.01; }, "vlrIR", "0,01", ""},
        {"IR zero", [](auto& i) { i.vlrIR = 0; }, "vlrIR", "", ""},
        {"percSCP com uma casa", [](auto& i) { i.percSCP = 12.5; }, "percSCP", "12,5", ""},
        {"percSCP cem", [](auto& i) { i.percSCP = 100; }, "percSCP", "100,0", ""},
        {"percSCP zero", [](auto& i) { i.percSCP = 0; }, "percSCP", "", ""},
        {"meses de RRA", [](auto& i) { i.infoRRA.qtdMesesRRA = 24; }, "qtdMesesRRA", "24,0", ""},
        {"meses de RRA fracionados", [](auto& i) { i.infoRRA.qtdMesesRRA = 1.25; }, "qtdMesesRRA",
         "1,3", "Numero máximo de casas decimais permitidas 1"},
        {"dedução", [](auto& i) { i.detDed.New().vlrDeducao = 189.59; }, "vlrDeducao", "189,59",
         ""},
        {"dedução zero obrigatória", [](auto& i) { i.detDed.New(); }, "vlrDeducao", "0,00", ""},
        {"patrocínio zero omitido", [](auto& i) { i.detDed.New().vlrDeducao = 1; }, "vlrPatrocFunp",
         "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtRetPF e(&comp);
        UmPagamento(e);
        c.alterar(e.ideEstab.ideBenef.idePgto[0].infoPgto[0]);
        ASSERT_TRUE(e.GerarDocumento());
        EXPECT_EQ(Tem(e.TextoXML, c.tag), !c.texto.empty());
        EXPECT_EQ(Valor(e.TextoXML, c.tag), c.texto);
        if (c.alerta.empty()) {
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
        } else {
            // Exactly one alert is required, so a bad number may not set off complaints about its
            // neighbours. The message is matched by its beginning, as size alerts go on with the
            // offending value in brackets.
            ASSERT_EQ(e.Gerador.ListaDeAlertas.size(), 1u) << Alertas(e);
            EXPECT_NE(e.Gerador.ListaDeAlertas[0].find("/" + c.tag + "() - " + c.alerta),
                      std::string::npos)
                << Alertas(e);
        }
    }
}

TEST(evtRetPF, TextoTratadoNoBeneficiario) {
    TComponenteReinfTeste comp;
    TevtRetPF e(&comp);
    Usual(e);
    // One value covers four treatments: outer spaces are trimmed, inner runs shrink to one space,
    // the accent is removed and the markup characters are escaped.
    e.ideEstab.ideBenef.nmBenef = "  João  &  Filhos <Ltda>  ";
    ASSERT_NO_THROW(Processar(e));
    EXPECT_EQ(Valor(e.TextoXML, "nmBenef"), "Joao &amp; Filhos &lt;Ltda&gt;");
    EXPECT_TRUE(XsdAceita(e.TextoXML, "evt4010PagtoBeneficiarioPF-v2_01_02.xsd"));
}

TEST(evtRetPF, ListasDonas) {
    TidePgtoCollection lista;
    auto& primeiro = lista.New();
    primeiro.natRend = "10001";
    // A hundred more items would force a plain vector of values to move its contents, leaving the
    // first reference dangling. The address comparison below proves that items stay where they
    // were created.
    for (int i = 0; i < 100; ++i) lista.New();
    // A reference taken before the list grew still points at the first item.
    EXPECT_EQ(&primeiro, &lista[0]);
    EXPECT_EQ(lista.Items(0).natRend, "10001");
    EXPECT_EQ(lista.Count(), 101u);
    // With 101 items the valid indexes run from 0 to 100, so 101 is the first one past the end.
    // The cast on the next line picks the const operator[], which must check its range as well.
    EXPECT_THROW(lista.Items(101), std::out_of_range);
    EXPECT_THROW(static_cast<const TidePgtoCollection&>(lista)[500], std::out_of_range);
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0u);

    // The health plan's two reimbursement lists share one item class.
    TideOpSaudeCollectionItem op;
    TinfoReembCollectionItem& r = op.infoDependPl.New().infoReembDep.New();
    // Checked at compile time; the expression inside decltype is not executed. If the types came
    // apart, Reembolsos could no longer fill both lists.
    static_assert(
        std::is_same_v<decltype(op.infoReemb), decltype(op.infoDependPl[0].infoReembDep)>);
    // Written through the reference and read back through the indexes, which shows that New
    // returned the stored item and not a copy.
    r.nrInsc = "52998224725";
    EXPECT_EQ(op.infoDependPl[0].infoReembDep[0].nrInsc, "52998224725");

    // A new event starts empty.
    TinfoPgtoCollectionItem info;
    // The presence rules rest on these starting values: an empty date or a zero amount is what the
    // writer takes as not informed. indNIF already starts with a real value, so it cannot show
    // whether foreign payment data was given, and frmTribut has that role.
    EXPECT_TRUE(info.dtFG.DataVazia());
    EXPECT_TRUE(info.compFP.DataVazia());
    EXPECT_EQ(info.vlrRendBruto, 0);
    EXPECT_EQ(info.infoRRA.qtdMesesRRA, 0);
    EXPECT_EQ(info.infoPgtoExt.indNIF, TIndicadorNIF::nif1);
}
