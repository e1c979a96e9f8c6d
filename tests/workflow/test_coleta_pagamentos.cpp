// R-4010 and R-4020 gathered from the payment records of a fixture period on the demo ERP
// database (SQLite and PostgreSQL) and generated through the request with the real
// component and the test e-CNPJ: a table of cases (dependants and their official codes,
// thirteenth salary, accumulated income, records of one beneficiary in one event,
// withholdings left out when zero, exemption per layout) in both 2.1 layouts, every
// document judged by its official XSD and by xmlsec1; a record without nature reported
// by the generation; and "Gerar e Enviar" of the demo's records against the sandbox.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "test_banco_apoio.h"
#include "test_requisicao_apoio.h"
#include "transmission/NvReinf.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"

using namespace nv;
using namespace nvteste;
using namespace nvreq;

namespace {

using T = TTipoEventoReinf;
// The month the fixture records belong to, in the MM/YYYY form of RI_COM. PF and PJ stamp it on
// each record, and the first test deletes by it before filling the table. The documents show the
// same month as 2027-03.
const char* const kPeriodo = "03/2027";

// Every value of the elements `tag` of the document, in order.
std::vector<std::string> Todos(const std::string& xml, const std::string& tag) {
    std::vector<std::string> r;
    // The opening tag is matched whole, with its closing bracket, so "vlrIR" does not pick up a
    // longer name that starts alike. For the same reason an element written with attributes is not
    // found.
    const std::string a = "<" + tag + ">", b = "</" + tag + ">";
    for (auto i = xml.find(a); i != std::string::npos; i = xml.find(a, i + 1)) {
        const auto j = xml.find(b, i);
        // An element without its closing tag ends the scan; otherwise the length below would be
        // computed from npos.
        if (j == std::string::npos) break;
        r.push_back(xml.substr(i + a.size(), j - i - a.size()));
    }
    return r;
}

// Counts opening tags, whatever they contain. It serves to prove an element absent (0) and to
// count groups such as infoPgto, whose content is made of other elements.
std::size_t Quantos(const std::string& xml, const std::string& tag) {
    std::size_t n = 0;
    const std::string a = "<" + tag + ">";
    for (auto i = xml.find(a); i != std::string::npos; i = xml.find(a, i + 1)) ++n;
    return n;
}

using V = std::vector<std::string>;

// The document of the beneficiary among those of a generation (the database decides the
// order of the events); empty when none is.
std::string DoBeneficiario(const V& documentos, const std::string& tag, const std::string& numero) {
    for (const auto& d : documentos)
        if (Valor(d, tag) == numero) return d;
    // An empty text passes any check that an element is absent, so each block of checks on a
    // document found here also expects at least one value to be present.
    return {};
}

// A record with only the identity, nature, date and amounts of a plain payment, the taxable amount
// equal to the gross. Withholding, dependants and the thirteenth-salary and RRA flags are left for
// the case to set. RI_EMP must be the company the fixture loads, "001".
TRegistroPagamento PF(const std::string& cpf, const char* natureza, QDate data, double bruto) {
    TRegistroPagamento r(TLayoutPagamento::De(T::teR4010));
    r.SetTexto("RI_EMP", "001");
    r.SetTexto("RI_COM", kPeriodo);
    r.SetTexto("RI_CPF", cpf);
    r.SetTexto("RI_NOM", "BENEFICIÁRIO " + cpf);
    r.SetTexto("RI_REN_COD", natureza);
    r.SetData("RI_REN_DAT", data);
    r.SetValor("RI_VLR_BRU", bruto);
    r.SetValor("RI_VLR_TRI", bruto);
    return r;
}

// The supplier's record always has the same nature, date, gross amount and income tax base, so the
// cases differ only in their withholdings. A case that wants no base at all has to zero RI_VLR_BAS
// itself.
TRegistroPagamento PJ(const std::string& cnpj, double ir) {
    TRegistroPagamento r(TLayoutPagamento::De(T::teR4020));
    r.SetTexto("RI_EMP", "001");
    r.SetTexto("RI_COM", kPeriodo);
    r.SetTexto("RI_CNPJ", cnpj);
    r.SetTexto("RI_NOM", "PRESTADORA " + cnpj);
    r.SetTexto("RI_REN_COD", "15043");
    r.SetData("RI_REN_DAT", QDate(2027, 3, 9));
    r.SetValor("RI_VLR_BRU", 10000);
    r.SetValor("RI_VLR_BAS", 10000);
    r.SetValor("RI_VLR_IR", ir);
    return r;
}

// One row of the table: the records to store, and the check that is particular to them. What holds
// for every document (schema, signature, period, establishment, Ids) is checked by the test
// itself, so `conferir` deals only with the case's own values.
struct TCaso {
    const char* nome;
    T tipo;
    std::vector<TRegistroPagamento> registros;
    // Checks the documents of the generation, in list order, in the given layout.
    std::function<void(const std::vector<std::string>&, TVersaoReinf)> conferir;
};

// The list is built anew on each call. The order counts: the end of the first test takes the
// thirteenth-salary case by its index, 1, so a new case goes after it or that index changes too.
std::vector<TCaso> Casos() {
    std::vector<TCaso> c;

    // RI_DEn_TIP holds a zero-based position in the list of relationships, not the official code.
    // Position 4 becomes code 9 and position 7 becomes 12, because the official codes have gaps;
    // -1, nothing chosen, becomes 1.
    TRegistroPagamento deps = PF("40731826507", "10001", QDate(2027, 3, 5), 8742.5);
    deps.SetTexto("RI_DE1_CPF", "51286409306");  // nothing chosen: the first relationship
    deps.SetInteiro("RI_DE1_TIP", -1);
    deps.SetTexto("RI_DE2_CPF", "");  // chosen, described, but no CPF: not sent
    deps.SetInteiro("RI_DE2_TIP", 2);
    deps.SetTexto("RI_DE2_DES", "FILHO SEM CPF");
    deps.SetTexto("RI_DE3_CPF", "73401628526");
    deps.SetInteiro("RI_DE3_TIP", kItemAgregado);
    deps.SetTexto("RI_DE3_DES", "SOBRINHO SOB GUARDA");
    deps.SetTexto("RI_DE4_CPF", "62390517480");  // "Pais, Avós e bisavós;": 9, not 8
    deps.SetInteiro("RI_DE4_TIP", 4);
    // A description goes out only with the kItemAgregado relationship, code 99. This one belongs
    // to another relationship, and the check below expects the description of the third slot
    // alone.
    deps.SetTexto("RI_DE4_DES", "NÃO VAI");
    deps.SetTexto("RI_DE5_CPF", "84512739637");  // "Ex-cônjuge;"
    deps.SetInteiro("RI_DE5_TIP", 7);
    c.push_back({"dependentes", T::teR4010, {deps}, [](const V& x, TVersaoReinf) {
                     ASSERT_EQ(x.size(), 1u);
                     // The dependants keep the order of their slots, with the second skipped. The
                     // extra parentheses around lists of several values stop the preprocessor from
                     // taking their commas as separators of macro arguments; a list of one value
                     // needs none.
                     EXPECT_EQ(Todos(x[0], "cpfDep"),
                               (V{"51286409306", "73401628526", "62390517480", "84512739637"}));
                     EXPECT_EQ(Todos(x[0], "relDep"), (V{"1", "99", "9", "12"}));
                     EXPECT_EQ(Todos(x[0], "descrDep"), V{"SOBRINHO SOB GUARDA"});
                     EXPECT_EQ(Todos(x[0], "compFP"), V{"2027-03"});
                     EXPECT_EQ(Quantos(x[0], "indDecTerc"), 0u);
                     EXPECT_EQ(Quantos(x[0], "indRRA"), 0u);
                     // Amounts are written with two places and a decimal comma: 8742.5 becomes
                     // 8742,50.
                     EXPECT_EQ(Todos(x[0], "vlrRendBruto"), V{"8742,50"});
                     EXPECT_EQ(Quantos(x[0], "vlrIR"), 0u) << "IR zero fica de fora";
                 }});

    // The ordinary and the thirteenth-salary record of one beneficiary: one event, both
    // payments, in the order of the query; the other beneficiary has its own event.
    TRegistroPagamento ordinario = PF("40731826507", "10001", QDate(2027, 3, 5), 5000);
    ordinario.SetValor("RI_VLR_IR", 505.64);
    ordinario.SetTexto("RI_DE1_CPF", "51286409306");
    ordinario.SetInteiro("RI_DE1_TIP", 0);
    TRegistroPagamento decimo = PF("40731826507", "10001", QDate(2027, 3, 20), 4000);
    decimo.SetSim("RI_13", true);
    decimo.SetTexto("RI_DE1_CPF", "51286409306");  // the same dependant: sent once
    decimo.SetInteiro("RI_DE1_TIP", 0);
    // Listed between the two records of the other beneficiary, so that those two are not
    // neighbours when stored and still have to end in one event.
    TRegistroPagamento outro = PF("84512739637", "10002", QDate(2027, 3, 10), 3000);
    outro.SetSim("RI_RRA", true);
    c.push_back({"13º no mesmo evento",
                 T::teR4010,
                 {ordinario, outro, decimo},
                 [](const V& x, TVersaoReinf) {
                     ASSERT_EQ(x.size(), 2u);
                     const std::string dois = DoBeneficiario(x, "cpfBenef", "40731826507");
                     // Both records have nature 10001, so they share one idePgto and differ only
                     // in the payments inside it. The next case changes the nature and gets two.
                     EXPECT_EQ(Quantos(dois, "idePgto"), 1u);
                     EXPECT_EQ(Todos(dois, "cpfDep"), V{"51286409306"});
                     EXPECT_EQ(Todos(dois, "dtFG"), (V{"2027-03-05", "2027-03-20"}));
                     // An ordinary payment gives the month, 2027-03; the thirteenth salary gives
                     // the year alone, 2027.
                     EXPECT_EQ(Todos(dois, "compFP"), (V{"2027-03", "2027"}));
                     EXPECT_EQ(Todos(dois, "indDecTerc"), V{"S"});
                     EXPECT_EQ(Todos(dois, "vlrIR"), V{"505,64"});
                     const std::string rra = DoBeneficiario(x, "cpfBenef", "84512739637");
                     EXPECT_EQ(Todos(rra, "natRend"), V{"10002"});
                     EXPECT_EQ(Todos(rra, "indRRA"), V{"S"});
                     EXPECT_EQ(Quantos(rra, "ideDep"), 0u);
                 }});

    // Two natures of one beneficiary: one idePgto each.
    TRegistroPagamento natA = PF("40731826507", "10001", QDate(2027, 3, 5), 1000);
    TRegistroPagamento natB = PF("40731826507", "10004", QDate(2027, 3, 25), 2000);
    natB.SetSim("RI_13", true);
    c.push_back({"duas naturezas", T::teR4010, {natA, natB}, [](const V& x, TVersaoReinf) {
                     ASSERT_EQ(x.size(), 1u);
                     EXPECT_EQ(Todos(x[0], "natRend"), (V{"10001", "10004"}));
                     EXPECT_EQ(Quantos(x[0], "infoPgto"), 2u);
                 }});

    // R-4020: withholdings left out when zero; the exemption code per layout.
    TRegistroPagamento soIr = PJ("11222333000181", 150);
    TRegistroPagamento separadas = PJ("45997418000153", 150);
    separadas.SetValor("RI_CSL_BAS", 10000);
    separadas.SetValor("RI_CSLL", 100);
    separadas.SetValor("RI_COF_BAS", 10000);
    separadas.SetValor("RI_COFINS", 300);
    separadas.SetValor("RI_PIS_BAS", 10000);
    separadas.SetValor("RI_PIS", 65);
    // The single aggregate withholding, 465, equals the sum of the three separate ones above: 100
    // + 300 + 65. Only the aggregate fields are filled, and the event must show them without an
    // income tax amount.
    TRegistroPagamento agregada = PJ("60746948000112", 0);
    agregada.SetValor("RI_AGR_BAS", 10000);
    agregada.SetValor("RI_AGREG", 465);
    TRegistroPagamento semRetencao = PJ("33000167000101", 0);
    // With the base zeroed as well as the tax, nothing is left to report, and the whole retencoes
    // group must be missing while the gross amount stays.
    semRetencao.SetValor("RI_VLR_BAS", 0);
    c.push_back(
        {"retenções",
         T::teR4020,
         {soIr, separadas, agregada, semRetencao},
         [](const V& x, TVersaoReinf v) {
             ASSERT_EQ(x.size(), 4u);
             for (const auto& doc : x)
                 EXPECT_EQ(Todos(doc, "isenImun"), v == TVersaoReinf::v2_01_01 ? V{"1"} : V{})
                     << "2.1.1 exige o código 1; 2.1.2 não o tem";
             const std::string ir = DoBeneficiario(x, "cnpjBenef", "11222333000181");
             EXPECT_EQ(Todos(ir, "vlrIR"), V{"150,00"});
             EXPECT_EQ(Todos(ir, "vlrBaseIR"), V{"10000,00"});
             // The counts cannot be negative, so a sum of zero proves each of the four elements
             // absent.
             EXPECT_EQ(Quantos(ir, "vlrCSLL") + Quantos(ir, "vlrBaseCSLL") +
                           Quantos(ir, "vlrAgreg") + Quantos(ir, "vlrPP"),
                       0u);
             const std::string sep = DoBeneficiario(x, "cnpjBenef", "45997418000153");
             EXPECT_EQ(Todos(sep, "vlrCSLL"), V{"100,00"});
             EXPECT_EQ(Todos(sep, "vlrCofins"), V{"300,00"});
             EXPECT_EQ(Todos(sep, "vlrPP"), V{"65,00"});
             EXPECT_EQ(Todos(sep, "vlrBasePP"), V{"10000,00"});
             const std::string agr = DoBeneficiario(x, "cnpjBenef", "60746948000112");
             EXPECT_EQ(Todos(agr, "vlrAgreg"), V{"465,00"});
             EXPECT_EQ(Todos(agr, "vlrBaseAgreg"), V{"10000,00"});
             EXPECT_EQ(Quantos(agr, "vlrIR"), 0u);
             const std::string sem = DoBeneficiario(x, "cnpjBenef", "33000167000101");
             EXPECT_EQ(Quantos(sem, "retencoes"), 0u);
             EXPECT_EQ(Todos(sem, "vlrBruto"), V{"10000,00"});
         }});
    return c;
}

class ColetaPagamentos : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be tested here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = (PastaTemp() / ("pagamentos-" + Aleatorio())).string() + "/";
        std::filesystem::create_directories(pasta_);
        ConfigurarComponente(reinf_, pasta_);
        reinf_.OnGerarLog = [this](const std::string& l, bool&) { log_ += l + "\n"; };
        estado_.Empresa.CodEmpresa = "001";
        estado_.Empresa.CarregarEmpresa(banco_);
        servicos_ =
            std::make_unique<TServicosRequisicao>(reinf_, banco_, estado_, entradas_, tela_);
        // The contributor is read from the company's data when the services ask for the settings,
        // not when the callback is assigned.
        servicos_->OnLerConfiguracoes = [this] {
            reinf_.Configuracoes().Geral().IdContribuinte = estado_.Empresa.Dados.EmitCNPJ;
        };
        req_ = std::make_unique<TRequisicao>(reinf_, *servicos_, tela_, estado_, entradas_);
    }

    // "Gerar XML" of the kind for `periodo`; the saved documents, in list order.
    std::vector<std::string> Gerar(T tipo, const std::string& periodo) {
        entradas_.Selecionar(tipo);
        *entradas_.Periodo(tipo) = periodo;
        // The screen is reset by assignment, in place: the services and the request were built
        // over this very object, so it must not be replaced by another. The messages read
        // afterwards are those of this run alone.
        tela_ = TTelaGravada{};
        // The first call only opens the preview; the documents come from EnviarAgora. A refused
        // preview returns an empty list, which the callers notice by their checks on the number of
        // documents.
        if (!req_->Gerar(kModoGerar)) return {};
        req_->EnviarAgora();
        std::vector<std::string> textos;
        TGeradosCollection& g = reinf_.Eventos().Gerados();
        for (int i = 0; i < g.Count(); ++i) textos.push_back(Ler(g.Items(i).Caminho + ".xml"));
        return textos;
    }

    struct TTelaGravada : ITelaRequisicao {
        std::vector<std::string> mensagens;
        void Mensagem(const std::string& t) override { mensagens.push_back(t); }
    };

    // Members are destroyed in reverse order, so the request and the services go before the
    // component, state, inputs and screen they were built over. Keep them declared after those.
    TNvReinf reinf_;
    TEstadoJanela estado_;
    TEntradasRequisicao entradas_;
    TTelaGravada tela_;
    std::unique_ptr<TServicosRequisicao> servicos_;
    std::unique_ptr<TRequisicao> req_;
    std::string pasta_, log_;
};

TEST_P(ColetaPagamentos, CasosNosDoisLeiautesJulgadosPeloXsdEPeloXmlsec) {
    for (const TVersaoReinf versao : {TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02}) {
        reinf_.Configuracoes().Geral().VersaoDF = versao;
        const std::string v = versao == TVersaoReinf::v2_01_01 ? "v2_01_01" : "v2_01_02";
        for (const TCaso& c : Casos()) {
            SCOPED_TRACE(std::string(c.nome) + " " + v);
            const TLayoutPagamento& layout = TLayoutPagamento::De(c.tipo);
            // Every case, in both layouts, uses the same period, so the rows of the previous one
            // must go first or they would join this generation.
            Demo().Sql(std::string("DELETE FROM ") + layout.Tabela + " WHERE RI_COM = '" +
                       kPeriodo + "'");
            TPagamentos(banco_, c.tipo).Incluir(c.registros);

            const std::vector<std::string> textos = Gerar(c.tipo, kPeriodo);
            EXPECT_EQ(tela_.mensagens, std::vector<std::string>{"XML Gerado com Sucesso!"}) << log_;
            const bool pf = c.tipo == T::teR4010;
            const std::string xsd =
                (pf ? "evt4010PagtoBeneficiarioPF-" : "evt4020PagtoBeneficiarioPJ-") + v + ".xsd";
            TGeradosCollection& g = reinf_.Eventos().Gerados();
            for (int i = 0; i < g.Count(); ++i)
                EXPECT_TRUE(
                    ArquivoAceito(g.Items(i).Caminho + ".xml", xsd, pf ? "evtRetPF" : "evtRetPJ"));
            for (const auto& t : textos) {
                EXPECT_EQ(Valor(t, "perApur"), "2027-03");
                EXPECT_EQ(Valor(t, "indRetif"), "1");
                EXPECT_EQ(Valor(t, "nrInscEstab"), estado_.Empresa.Dados.EmitCNPJ);
                EXPECT_EQ(Valor(t, "tpInscEstab"), "1");
            }
            // An ASSERT inside the check leaves only the lambda; the common checks below still run
            // for the case.
            c.conferir(textos, versao);

            // Made in the same second, the events still have Ids of their own: the
            // sequences that end them follow one another.
            std::vector<int> sequencias;
            for (const auto& t : textos) {
                const auto i = t.find(pf ? "<evtRetPF id=\"" : "<evtRetPJ id=\"");
                ASSERT_NE(i, std::string::npos);
                // 14 is the length of the opening tag up to the quote, the same for both kinds.
                // The Id has 36 characters, and the five from position 31 on are the sequence.
                const std::string id = t.substr(i + 14, 36);
                sequencias.push_back(std::stoi(id.substr(31)));
            }
            // The sequence wraps after 99999: 12 is followed by 13, and 99999 % 99999 + 1 gives 1.
            for (std::size_t k = 1; k < sequencias.size(); ++k)
                EXPECT_EQ(sequencias[k], sequencias[k - 1] % 99999 + 1);

            // Which records each event carries, for the protocol log.
            const auto& origens = servicos_->ColetaPagamentos().RegistrosDosEventos(c.tipo);
            // Records and documents are matched by position, so the sizes must agree before the
            // loop indexes both.
            ASSERT_EQ(origens.size(), textos.size());
            std::size_t registros = 0;
            for (std::size_t e = 0; e < origens.size(); ++e) {
                registros += origens[e].size();
                for (const TChavePagamento& k : origens[e])
                    EXPECT_EQ(Valor(textos[e], pf ? "cpfBenef" : "cnpjBenef"), k.Documento);
            }
            // With the documents compared above, the total shows that no record was dropped or
            // counted twice: the thirteenth-salary case has two events carrying 2 + 1 records.
            EXPECT_EQ(registros, c.registros.size());
        }
    }
    // The keys of an event follow its payments: the thirteenth-salary flag of each key is
    // the indDecTerc of the payment in the same place.
    const auto casos = Casos();
    Demo().Sql(std::string("DELETE FROM CTBREINF_4010 WHERE RI_COM = '") + kPeriodo + "'");
    TPagamentos(banco_, T::teR4010).Incluir(casos[1].registros);
    const std::vector<std::string> textos = Gerar(T::teR4010, kPeriodo);
    const auto& origens = servicos_->ColetaPagamentos().RegistrosDosEventos(T::teR4010);
    ASSERT_EQ(origens.size(), 2u);
    ASSERT_EQ(textos.size(), 2u);
    for (std::size_t e = 0; e < origens.size(); ++e) {
        std::vector<bool> decimos;
        const std::string& t = textos[e];
        // Each payment is cut out on its own, so its flag is not confused with that of the next.
        // The beneficiary with two records must give false, true, and the other a single false.
        for (auto i = t.find("<infoPgto>"); i != std::string::npos; i = t.find("<infoPgto>", i + 1))
            decimos.push_back(t.substr(i, t.find("</infoPgto>", i) - i).find("<indDecTerc>S") !=
                              std::string::npos);
        std::vector<bool> dasChaves;
        for (const TChavePagamento& k : origens[e]) dasChaves.push_back(k.DecimoTerceiro);
        EXPECT_EQ(dasChaves, decimos) << e;
    }
}

TEST_P(ColetaPagamentos, RegistroSemNaturezaViraEventoEAGeracaoAcusa) {
    // Written by another ERP routine, without the editors' checks.
    Demo().Sql(
        "INSERT INTO CTBREINF_4020 (RI_EMP, RI_COM, RI_CNPJ, RI_NOM, RI_REN_COD, RI_REN_DAT, "
        "RI_VLR_BRU) VALUES ('001', '03/2027', '11222333000181', 'SEM NATUREZA', '', "
        "'2027-03-09', 100)");
    entradas_.Selecionar(T::teR4020);
    entradas_.comp_4020 = kPeriodo;
    // The preview accepts the record; the empty nature is refused only when the document is
    // generated, so the exception is expected from EnviarAgora.
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    try {
        req_->EnviarAgora();
        FAIL() << "a geração devia acusar a natureza vazia";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("natRend"), std::string::npos) << e.what();
    }
    // The event remains in the list after the failure, with its nature still empty: the gathering
    // passes the record on as it is instead of leaving it out.
    ASSERT_EQ(reinf_.Eventos().ReinfEventos().R4020().Count(), 1);
    EXPECT_EQ(
        reinf_.Eventos().ReinfEventos().R4020().Evento(0).ideEstab.ideBenef.idePgto[0].natRend, "");
}

TEST_P(ColetaPagamentos, PeriodoSemRegistrosNaoAbreEnvio) {
    entradas_.Selecionar(T::teR4010);
    entradas_.comp_4010 = "01/2019";
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    // A period without records still opens its preview, but the button that would send it stays
    // disabled.
    EXPECT_FALSE(req_->EnviarAgoraHabilitado());
}

TEST_P(ColetaPagamentos, GerarEEnviarDosDoisTiposGravaOProtocolo) {
    TSandboxProcesso sandbox(pasta_);
    // The service table is written once the sandbox is running, since it holds the sandbox's base
    // address.
    Escrever(pasta_ + "servicos.ini", TabelaServicos(sandbox.Base()));
    reinf_.Configuracoes().Arquivos().SetIniServicos(pasta_ + "servicos.ini");
    reinf_.Configuracoes().WebServices().SetTimeOut(15000);
    reinf_.SSL().CAServidor = Pki("cadeia-ca.pem");

    for (const T tipo : {T::teR4010, T::teR4020}) {
        const std::string codigo = TipoEventoCodigo(tipo);
        SCOPED_TRACE(codigo);
        const std::string contar =
            "SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = '" + codigo + "'";
        // The demo may already hold protocols of this kind, so the test compares with the count
        // taken before sending.
        const int antes = std::stoi(Demo().Sql(contar));
        entradas_.Selecionar(tipo);
        *entradas_.Periodo(tipo) = "11/2026";
        tela_ = TTelaGravada{};
        ASSERT_TRUE(req_->Gerar(kModoEnviar));
        // More than one row is needed for the check of a single generation below to mean
        // something: the whole period goes at once, not row by row.
        ASSERT_GT(req_->Grade().LinhasPreenchidas(), 1);
        req_->EnviarAgora();
        EXPECT_EQ(tela_.mensagens, std::vector<std::string>{"Fim da transmissão"}) << log_;
        EXPECT_EQ(req_->GeracoesNoUltimoEnvio(), 1) << "um só envio para o período";
        ASSERT_FALSE(reinf_.WebServices().Lotes().empty());
        // The last lot is the one just sent. Its protocol is then looked up in the table by value,
        // so an older row cannot satisfy the check.
        const std::string protocolo = reinf_.WebServices().Lotes().back().Protocolo();
        EXPECT_FALSE(protocolo.empty()) << reinf_.WebServices().Lotes().back().Retorno;
        EXPECT_GT(std::stoi(Demo().Sql(contar)), antes);
        EXPECT_NE(Demo().Sql("SELECT PR_PROTOCOL FROM CTBREINF_PROTOCOL WHERE PR_REG = '" + codigo +
                             "' AND PR_PROTOCOL = '" + protocolo + "'"),
                  "");
        // every event of the period went in the lot, one per beneficiary
        const auto& origens = servicos_->ColetaPagamentos().RegistrosDosEventos(tipo);
        EXPECT_EQ(static_cast<int>(origens.size()), reinf_.Eventos().Gerados().Count());
    }
}

// The TEST_P bodies above run only through this instantiation, once for each engine.
NV_INSTANCIAR_MOTORES(ColetaPagamentos);

}  // namespace
