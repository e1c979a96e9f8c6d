// R-4010 repetition limits: a list longer than its limit is written in full and raises
// exactly one alert, recorded while its parent group is open, with the list's tag, limit
// and description; a list at its limit raises none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtRetPF.h"
#include "support_reinf.h"

using namespace nv;
using namespace nv::r4010;
using namespace nvteste;

namespace {

// Each search restarts one position after the last match, so overlapping matches would count too.
// The tags searched for here start with an angle bracket and cannot overlap, which makes the
// result the number of opening tags.
std::size_t Contar(const std::string& texto, const std::string& alvo) {
    std::size_t n = 0;
    for (std::size_t p = texto.find(alvo); p != std::string::npos; p = texto.find(alvo, p + 1)) ++n;
    return n;
}

// Joins the alerts one per line for the failure messages. GoogleTest evaluates what is streamed
// after an assertion only when that assertion fails.
std::string Alertas(const TReinfEvento& e) {
    std::string r;
    for (const auto& a : e.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Valid items, so that the only alert can be the one of the list.
TinfoPgtoCollectionItem& Pagamento(TidePgtoCollectionItem& pgto) {
    // The item is created inside the collection and returned by reference, so a caller can go on
    // filling the stored payment.
    auto& info = pgto.infoPgto.New();
    info.dtFG = TDataHora::Data(2024, 3, 15);
    info.vlrRendBruto = 100;
    return info;
}

// Leaves exactly one idePgto holding one infoPgto. The cases for those two lists therefore carry
// inicial = 1, and Info can index both at zero. A second item added here would shift both counts.
void Base(TevtRetPF& e) {
    e.ideEvento.perApur = "2024-03";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
    e.ideEstab.ideBenef.cpfBenef = "52998224725";
    auto& pgto = e.ideEstab.ideBenef.idePgto.New();
    pgto.natRend = "10001";
    Pagamento(pgto);
}

// Needs Base to have run, since it indexes the first payment of the first idePgto without creating
// either.
TinfoPgtoCollectionItem& Info(TevtRetPF& e) {
    return e.ideEstab.ideBenef.idePgto[0].infoPgto[0];
}

// Serves both reimbursement lists, infoReemb of the holder and infoReembDep of a dependent, which
// share this collection type.
void Reembolso(TinfoReembCollection& l) {
    auto& r = l.New();
    r.tpInsc = TTipoInscricao::tiCPF;
    r.nrInsc = "52998224725";
}

// Creates the operator on the first call and returns the same one afterwards. The cases call this
// once per item, so a new operator each time would spread the items over many parents and the
// nested list would never reach its limit.
TideOpSaudeCollectionItem& Operadora(TevtRetPF& e) {
    auto& lista = e.ideEstab.ideBenef.ideOpSaude;
    if (lista.Count() == 0) {
        auto& op = lista.New();
        op.nrInsc = "12345678000195";
        op.vlrSaude = 10;
    }
    return lista[0];
}

// Setting the two amounts again on each call changes nothing; only ideAdv grows, by one lawyer per
// call.
void Advogado(TdespProcJud& d) {
    d.vlrDespCustas = 1;
    d.vlrDespAdvogados = 1;
    auto& a = d.ideAdv.New();
    a.tpInscAdv = TTipoInscricao::tiCPF;
    a.nrInscAdv = "52998224725";
}

// One limited list. The tag alone does not identify a case, because benefPen and ideAdv each occur
// under two parents; cadeia tells them apart and is compared as part of the alert.
struct Caso {
    const char* tag;
    const char* cadeia;  // groups open below the root when the alert is recorded
    std::size_t limite;
    // Compared literally, accents included, with the text in parentheses after the tag in the
    // alert.
    const char* descricao;
    // Must add exactly one item to the list under test and keep every other list within its limit,
    // or the element count or the single-alert check fails.
    std::function<void(TevtRetPF&)> acrescentar;  // one more item
    std::size_t inicial = 0;                      // items the base already has
};

// The table is built on the first call and then shared by both tests. The order of the rows has no
// effect, since every document starts from a fresh event.
const std::vector<Caso>& Casos() {
    static const std::vector<Caso> casos = {
        {"ideDep", "<ideEstab><ideBenef>", 999, "Lista de Dependentes",
         [](TevtRetPF& e) {
             auto& d = e.ideEstab.ideBenef.ideDep.New();
             d.cpfDep = "11144477735";
         }},
        {"idePgto", "<ideEstab><ideBenef>", 100, "Identificação do rendimento",
         [](TevtRetPF& e) {
             // Every further idePgto gets a payment of its own, so each infoPgto list stays at one
             // item while idePgto grows.
             auto& p = e.ideEstab.ideBenef.idePgto.New();
             p.natRend = "10002";
             Pagamento(p);
         },
         1},
        {"infoPgto", "<ideEstab><ideBenef><idePgto>", 999,
         "Informações relativas ao rendimento pago/creditado",
         [](TevtRetPF& e) { Pagamento(e.ideEstab.ideBenef.idePgto[0]); }, 1},
        {"detDed", "<ideEstab><ideBenef><idePgto><infoPgto>", 25,
         "Informações relativas às deduções do rendimento tributável",
         [](TevtRetPF& e) { Info(e).detDed.New().vlrDeducao = 1; }},
        {"benefPen", "<ideEstab><ideBenef><idePgto><infoPgto><detDed>", 99,
         "Informação dos dependentes e beneficiários da pensão alimentícia",
         [](TevtRetPF& e) {
             // The detDed parent is created once and every benefPen goes into it. With a limit of
             // 99 the inner list reaches 99, 100 and 101 while detDed, limited to 25, stays at
             // one.
             auto& l = Info(e).detDed;
             if (l.Count() == 0) l.New().indTpDeducao = TTipoDeducao::td5;
             l[0].benefPen.New().cpfDep = "11144477735";
         }},
        {"rendIsento", "<ideEstab><ideBenef><idePgto><infoPgto>", 25,
         "Rendimentos isentos ou não tributáveis",
         [](TevtRetPF& e) { Info(e).rendIsento.New().vlrIsento = 1; }},
        {"infoProcRet", "<ideEstab><ideBenef><idePgto><infoPgto>", 50,
         "Informações de processos relacionados a não retenção de tributos ou a depósitos "
         "judiciais",
         [](TevtRetPF& e) { Info(e).infoProcRet.New().nrProcRet = "1234"; }},
        {"dedSusp", "<ideEstab><ideBenef><idePgto><infoPgto><infoProcRet>", 25,
         "Detalhamento das deduções com exigibilidade suspensa",
         [](TevtRetPF& e) {
             // Same pattern: one infoProcRet is reused so that only its dedSusp list grows.
             auto& l = Info(e).infoProcRet;
             if (l.Count() == 0) l.New().nrProcRet = "1234";
             l[0].dedSusp.New();
         }},
        {"benefPen", "<ideEstab><ideBenef><idePgto><infoPgto><infoProcRet><dedSusp>", 99,
         "Informação das deduções suspensas por dependentes e beneficiários da pensão "
         "alimentícia",
         [](TevtRetPF& e) {
             // Two levels of parent have to exist before the innermost list can grow; each is
             // created only if missing.
             auto& l = Info(e).infoProcRet;
             if (l.Count() == 0) l.New().nrProcRet = "1234";
             if (l[0].dedSusp.Count() == 0) l[0].dedSusp.New();
             l[0].dedSusp[0].benefPen.New().cpfDep = "11144477735";
         }},
        {"ideAdv", "<ideEstab><ideBenef><idePgto><infoPgto><infoRRA><despProcJud>", 99,
         "Identificação do advogado",
         [](TevtRetPF& e) {
             Info(e).infoRRA.qtdMesesRRA = 2;
             Advogado(Info(e).infoRRA.despProcJud);
         }},
        {"ideAdv", "<ideEstab><ideBenef><idePgto><infoPgto><infoProcJud><despProcJud>", 99,
         "Identificação do advogado",
         [](TevtRetPF& e) {
             Info(e).infoProcJud.nrProc = "1234";
             Advogado(Info(e).infoProcJud.despProcJud);
         }},
        {"ideOpSaude", "<ideEstab><ideBenef>", 99,
         "Identificação da operadora do plano privado coletivo empresarial de assistência à "
         "saúde",
         [](TevtRetPF& e) {
             auto& op = e.ideEstab.ideBenef.ideOpSaude.New();
             op.nrInsc = "12345678000195";
             op.vlrSaude = 10;
         }},
        {"infoReemb", "<ideEstab><ideBenef><ideOpSaude>", 99,
         "Informação de reembolso do titular do plano de saúde coletivo empresarial",
         [](TevtRetPF& e) { Reembolso(Operadora(e).infoReemb); }},
        {"infoDependPl", "<ideEstab><ideBenef><ideOpSaude>", 99,
         "Informações de dependente do plano de saúde coletivo empresarial",
         [](TevtRetPF& e) {
             auto& d = Operadora(e).infoDependPl.New();
             d.cpfDep = "11144477735";
             d.vlrSaude = 1;
         }},
        {"infoReembDep", "<ideEstab><ideBenef><ideOpSaude><infoDependPl>", 99,
         "Informação de reembolso do dependente do plano de saúde coletivo empresarial",
         [](TevtRetPF& e) {
             // All reimbursements go to the first dependent, created on the first call together
             // with the operator.
             auto& l = Operadora(e).infoDependPl;
             if (l.Count() == 0) {
                 auto& d = l.New();
                 d.cpfDep = "11144477735";
                 d.vlrSaude = 1;
             }
             Reembolso(l[0].infoReembDep);
         }},
    };
    return casos;
}

}  // namespace

TEST(evtRetPFLimites, ListaAcimaDoLimiteEscritaInteiraComUmAlerta) {
    for (const Caso& c : Casos()) {
        // Three sizes for each list: a limit of 25 gives 25, 26 and 27 items. The last size shows
        // that the alert belongs to the list and is not repeated for each item in excess.
        for (std::size_t quantidade : {c.limite, c.limite + 1, c.limite + 2}) {
            SCOPED_TRACE(std::string(c.tag) + " em " + c.cadeia + " x" +
                         std::to_string(quantidade));
            TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
            TevtRetPF e(&comp);
            Base(e);
            // Starts from the items Base already made. For idePgto with a target of 100 the loop
            // runs from 1 to 99 and adds 99 items.
            for (std::size_t i = c.inicial; i < quantidade; ++i) c.acrescentar(e);
            // Going over a limit must not make generation fail; it only leaves an alert.
            ASSERT_TRUE(e.GerarDocumento());
            // The closing bracket in the searched text matters: without it, infoReemb would also
            // count infoReembDep.
            EXPECT_EQ(Contar(e.TextoXML, "<" + std::string(c.tag) + ">"), quantidade);
            if (quantidade == c.limite) {
                EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << Alertas(e);
                continue;
            }
            ASSERT_EQ(e.Gerador.ListaDeAlertas.size(), 1u) << Alertas(e);
            const std::string& alerta = e.Gerador.ListaDeAlertas[0];
            // For ideDep this ends in "<ideEstab><ideBenef> ID:/ideDep(Lista de Dependentes)",
            // followed by the message and "Máximo 999.". The chain comes right before the ID, so a
            // group closed too early or still open changes the text.
            const std::string esperado =
                "<evtRetPF id=\"" + e.Id + "\">" + c.cadeia + " ID:/" + c.tag + "(" + c.descricao +
                ") - Número de ocorrências maior que o máximo permitido - Máximo " +
                std::to_string(c.limite) + ".";
            EXPECT_GE(alerta.size(), esperado.size());
            // Taking the smaller size keeps the unsigned subtraction from wrapping: an alert
            // shorter than expected is compared whole and reported as a mismatch, where substr
            // would otherwise throw.
            EXPECT_EQ(alerta.substr(alerta.size() - std::min(alerta.size(), esperado.size())),
                      esperado);
            // With position 0, rfind can only match at the start, so this checks a prefix.
            EXPECT_EQ(alerta.rfind("TAG:<?xml", 0), 0u) << alerta;
        }
    }
}

// The official schemas set the same limits: at the limit the document is accepted, one
// more and it is refused, so the alert warns of a real refusal.
TEST(evtRetPFLimites, OsLimitesSaoOsDoXsdOficial) {
    for (const Caso& c : Casos()) {
        // Leaves out ideDep and infoPgto, the two lists limited to 999; idePgto, at exactly 100,
        // is still checked.
        if (c.limite > 100) continue;  // 999 items cost time and say nothing more
        for (std::size_t quantidade : {c.limite, c.limite + 1}) {
            SCOPED_TRACE(std::string(c.tag) + " em " + c.cadeia + " x" +
                         std::to_string(quantidade));
            TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
            TevtRetPF e(&comp);
            Base(e);
            for (std::size_t i = c.inicial; i < quantidade; ++i) c.acrescentar(e);
            ASSERT_TRUE(e.GerarDocumento());
            const std::string assinado = e.AssinarEvento(e.TextoXML, "evtRetPF");
            // One comparison covers both directions: acceptance is required at the limit and
            // refusal one item above it. The cast reduces the validator's result to a bool so that
            // it can be compared.
            EXPECT_EQ(
                static_cast<bool>(XsdAceita(assinado, "evt4010PagtoBeneficiarioPF-v2_01_02.xsd")),
                quantidade == c.limite);
        }
    }
}
