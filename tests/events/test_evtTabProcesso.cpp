// R-1070 processes: each operation, full and minimal, judged by the official XSDs and
// xmlsec1; what is written for administrative and judicial processes, the suspension
// codes, the limit of suspensions and where the two layouts differ.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtTabProcesso.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// The loops below walk this table, so an operation added here is tested in both layouts, full and
// minimal.
const TOperacaoTabela kOperacoes[] = {TOperacaoTabela::otInclusao, TOperacaoTabela::otAlteracao,
                                      TOperacaoTabela::otExclusao};

// MinimoValido runs first and the operation is set after it, so the caller's choice wins over
// whatever the shared helper left there.
void Minimo(TevtTabProcesso& e, TOperacaoTabela op = TOperacaoTabela::otInclusao) {
    MinimoValido(e);
    e.Operacao = op;
}

// A judicial process with every optional element and three suspensions.
void Completo(TevtTabProcesso& e, TOperacaoTabela op) {
    // Starting from the minimal event keeps valid values in the fields that the lines below do not
    // touch, such as iniValid.
    Minimo(e, op);
    auto& proc = e.infoProcesso.ideProcesso;
    // The judicial type is what lets indAutoria out: for an administrative process the same field
    // is filled and still not written, as PresencaDosElementosOpcionais shows.
    proc.tpProc = TTipoProcesso::tpJudicial;
    proc.nrProc = "00012345620244036100";
    proc.fimValid = "2025-12";
    proc.indAutoria = TIndicadorAutoria::iaOutraEntidade;
    // The minimal event already holds one suspension. Without the Clear the loop would leave four,
    // and the count of three expected further down would fail.
    proc.infoSusp.Clear();
    for (int i = 0; i < 3; ++i) {
        auto& s = NovaSuspensao(proc);
        // The three suspensions get the codes 1000, 1001 and 1002, so no two are alike.
        s.codSusp = std::to_string(1000 + i);
        // With i = 0 the suspension is code 08 without a deposit; with i = 1 and 2 it is code 92
        // with one. Both values of indDeposito thus pass through the official schema.
        s.indSusp = i ? TIndicadorSuspensao::is92 : TIndicadorSuspensao::is08;
        s.indDeposito = i ? TSimNao::snSim : TSimNao::snNao;
    }
    proc.dadosProcJud.ufVara = "SP";
    proc.dadosProcJud.codMunic = "3550308";
    proc.dadosProcJud.idVara = "12";
    // The new validity is filled whatever the operation is. The test relies on this to show that
    // only an alteration writes it.
    e.infoProcesso.novaValidade().iniValid = "2024-06";
    e.infoProcesso.novaValidade().fimValid = "2026-12";
}

}  // namespace

TEST(evtTabProcesso, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    // Each combination of layout, operation and fill gets its own component and event, so alerts
    // and messages of one cannot leak into the next.
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (TOperacaoTabela op : kOperacoes) {
            for (bool completo : {true, false}) {
                SCOPED_TRACE(VersaoNome(versao) + " " + CodigoReinf(op) +
                             (completo ? " completo" : " mínimo"));
                TComponenteReinfTeste comp(versao);
                TevtTabProcesso e(&comp);
                completo ? Completo(e, op) : Minimo(e, op);
                std::string xml;
                // The message streamed after the macro is evaluated only on failure, when
                // MensagemValidacaoCompleta tells what the schema refused.
                ASSERT_NO_THROW(xml = Processar(e)) << e.MensagemValidacaoCompleta;
                EXPECT_TRUE(EventoAceito(e));
                // Indexing the list is no risk when it is empty: the streamed part runs only if
                // the expectation fails, and then there is at least one alert.
                EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
                EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR1070);
                EXPECT_NE(xml.find("<evtTabProcesso id=\"" + e.Id + "\">"), std::string::npos);
                // An exclusion carries just the identification of the process, so the expectations
                // on the body are all tied to this flag.
                const bool corpo = op != TOperacaoTabela::otExclusao;
                // A full inclusion or alteration gives 3, a minimal one 1 and an exclusion 0, even
                // though the excluded event has its suspensions filled in memory.
                EXPECT_EQ(Quantas(xml, "<infoSusp>"), corpo ? (completo ? 3u : 1u) : 0u);
                EXPECT_EQ(Tem(xml, "dadosProcJud"), corpo && completo);
                EXPECT_EQ(Tem(xml, "indAutoria"), corpo && completo);
                EXPECT_EQ(Tem(xml, "novaValidade"), completo && op == TOperacaoTabela::otAlteracao);
            }
        }
    }
}

// Which optional elements and groups go out, and with what.
TEST(evtTabProcesso, PresencaDosElementosOpcionais) {
    struct Caso {
        std::string nome;
        std::function<void(TevtTabProcesso&)> ajuste;
        // The piece is matched as one unbroken string, so it also fixes the order of the elements
        // and shows that nothing stands between them.
        std::string esperado;  // a piece of the document
        std::vector<std::string> ausentes;
    };
    // The return type has to be spelled out. A deduced one would drop the reference, and each case
    // would then change a copy and leave the event as it was.
    auto proc = [](TevtTabProcesso& e) -> TideProcesso& { return e.infoProcesso.ideProcesso; };
    std::vector<Caso> casos = {
        {"administrativo: sem autoria nem dados judiciais",
         [&](TevtTabProcesso& e) { proc(e).indAutoria = TIndicadorAutoria::iaOutraEntidade; },
         "<iniValid>2024-01</iniValid><infoSusp><indSusp>",
         {"indAutoria", "dadosProcJud", "fimValid", "codSusp", "novaValidade"}},
        {"administrativo com dados judiciais preenchidos",
         [&](TevtTabProcesso& e) { proc(e).dadosProcJud.ufVara = "RJ"; },
         "<dadosProcJud><ufVara>RJ</ufVara><codMunic/><idVara/></dadosProcJud>",
         {"indAutoria"}},
        {"judicial: autoria e dados judiciais",
         [&](TevtTabProcesso& e) {
             proc(e).tpProc = TTipoProcesso::tpJudicial;
             // The braces fill ufVara, codMunic and idVara in that order, as the expected text of
             // the next case confirms.
             proc(e).dadosProcJud = {"MG", "3106200", "4"};
         },
         "<iniValid>2024-01</iniValid><indAutoria>1</indAutoria><infoSusp>",
         {"fimValid"}},
        {"judicial: dados judiciais no fim",
         [&](TevtTabProcesso& e) {
             proc(e).tpProc = TTipoProcesso::tpJudicial;
             // The expected piece runs on to the closing inclusao tag, which proves that the court
             // data comes last in ideProcesso and that no new validity follows it.
             proc(e).dadosProcJud = {"MG", "3106200", "4"};
         },
         "</infoSusp><dadosProcJud><ufVara>MG</ufVara><codMunic>3106200</codMunic>"
         "<idVara>4</idVara></dadosProcJud></ideProcesso></inclusao>",
         {}},
        {"codSusp e depósito",
         [&](TevtTabProcesso& e) {
             proc(e).infoSusp[0].codSusp = "77";
             proc(e).infoSusp[0].indDeposito = TSimNao::snSim;
         },
         "<infoSusp><codSusp>77</codSusp><indSusp>01</indSusp><dtDecisao>2023-11-20"
         "</dtDecisao><indDeposito>S</indDeposito></infoSusp>",
         {}},
        {"exclusão: só a identificação",
         [&](TevtTabProcesso& e) {
             // Everything an exclusion has to drop is filled on purpose. Only fimValid survives,
             // since it belongs to the identification together with the type, the number and
             // iniValid.
             e.Operacao = TOperacaoTabela::otExclusao;
             proc(e).tpProc = TTipoProcesso::tpJudicial;
             proc(e).fimValid = "2024-05";
             proc(e).dadosProcJud = {"MG", "3106200", "4"};
             e.infoProcesso.novaValidade().iniValid = "2024-02";
         },
         "<exclusao><ideProcesso><tpProc>2</tpProc><nrProc>123</nrProc><iniValid>2024-01"
         "</iniValid><fimValid>2024-05</fimValid></ideProcesso></exclusao>",
         {"infoSusp", "indAutoria", "dadosProcJud", "novaValidade"}},
        {"sem natureza jurídica no contribuinte",
         [](TevtTabProcesso& e) { e.ideContri.infoComplContri.natJur = "2062"; },
         "<ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc></ideContri>",
         {"infoComplContri"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The adjustment comes after Minimo, so it overrides the minimal values. Nothing is signed
        // here, and the checks look at the written text alone.
        auto g = GerarSemAssinar<TevtTabProcesso>([&](TevtTabProcesso& e) {
            Minimo(e);
            c.ajuste(e);
        });
        EXPECT_NE(g.xml.find(c.esperado), std::string::npos) << g.xml;
        for (const auto& tag : c.ausentes) EXPECT_FALSE(Tem(g.xml, tag)) << tag;
    }
}

TEST(evtTabProcesso, CodigosDasListasDeValores) {
    struct Caso {
        TIndicadorSuspensao indSusp;
        TSimNao deposito;
        TIndicadorAutoria autoria;
        // Three codes are packed as indSusp, indDeposito and indAutoria: is13 without a deposit
        // and with the other entity as author must read 13|N|2.
        std::string esperado;
    } casos[] = {
        {TIndicadorSuspensao::is01, TSimNao::snSim, TIndicadorAutoria::iaContribuinte, "01|S|1"},
        {TIndicadorSuspensao::is13, TSimNao::snNao, TIndicadorAutoria::iaOutraEntidade, "13|N|2"},
        {TIndicadorSuspensao::is90, TSimNao::snNao, TIndicadorAutoria::iaContribuinte, "90|N|1"},
        {TIndicadorSuspensao::is92, TSimNao::snSim, TIndicadorAutoria::iaContribuinte, "92|S|1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.esperado);
        auto g = GerarSemAssinar<TevtTabProcesso>([&](TevtTabProcesso& e) {
            Minimo(e);
            auto& proc = e.infoProcesso.ideProcesso;
            // An administrative process would leave indAutoria out, and the third part of the
            // expected text could not be checked.
            proc.tpProc = TTipoProcesso::tpJudicial;
            proc.indAutoria = c.autoria;
            // A judicial process without court data raises one alert for each of its three fields,
            // which would break the check for an empty alert list below.
            proc.dadosProcJud = {"SP", "3550308", "1"};
            proc.infoSusp[0].indSusp = c.indSusp;
            proc.infoSusp[0].indDeposito = c.deposito;
        });
        EXPECT_EQ(Valor(g.xml, "indSusp") + "|" + Valor(g.xml, "indDeposito") + "|" +
                      Valor(g.xml, "indAutoria"),
                  c.esperado);
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
}

// Fifty suspensions at most: beyond that every one is still written and one alert is
// raised inside ideProcesso. Sizes are checked as each layout has them.
TEST(evtTabProcesso, LimitesETamanhosPorLeiaute) {
    const std::string nenhum = "Nenhum valor informado.";
    const std::string alertaSusp =
        "<ideProcesso> ID:/infoSusp(Informações de suspensão de exigibilidade de tributos) - "
        "Número de ocorrências maior que o máximo permitido - Máximo 50.";
    struct Caso {
        std::string nome;
        TVersaoReinf versao;
        std::function<void(TevtTabProcesso&)> ajuste;
        std::size_t suspensoes;
        // These are the endings of the alerts, not their full text, so a case may leave out the
        // path that comes before the part it cares about.
        std::vector<std::string> alertas;
    };
    auto suspensoes = [](std::size_t n) {
        // The count is captured by value because the returned function runs long after this call
        // has ended; a reference to n would dangle by then.
        return [n](TevtTabProcesso& e) {
            auto& proc = e.infoProcesso.ideProcesso;
            // Without the Clear the suspension from Minimo would be counted too, and the case for
            // 50 would in fact write 51 and raise the alert.
            proc.infoSusp.Clear();
            for (std::size_t i = 0; i < n; ++i) NovaSuspensao(proc);
        };
    };
    auto nrProc = [](const std::string& nr) {
        return [nr](TevtTabProcesso& e) { e.infoProcesso.ideProcesso.nrProc = nr; };
    };
    const auto v211 = TVersaoReinf::v2_01_01;
    const auto v212 = TVersaoReinf::v2_01_02;
    // The cases come in pairs around a limit: 50 suspensions pass and 51 raise the alert in both
    // layouts, while a process number of two characters passes in 2.1.2 and is too short in 2.1.1.
    std::vector<Caso> casos = {
        {"50 suspensões", v212, suspensoes(50), 50, {}},
        {"51 suspensões", v212, suspensoes(51), 51, {alertaSusp}},
        {"51 suspensões em 2.1.1", v211, suspensoes(51), 51, {alertaSusp}},
        {"sem suspensões", v212, suspensoes(0), 0, {}},
        {"nrProc de 2 em 2.1.2", v212, nrProc("12"), 1, {}},
        {"nrProc de 2 em 2.1.1",
         v211,
         nrProc("12"),
         1,
         {"/nrProc() - Tamanho menor que o mínimo permitido [12]."}},
        {"nrProc de 22",
         v212,
         nrProc(std::string(22, '1')),
         1,
         {"/nrProc() - Tamanho maior que o máximo permitido [" + std::string(22, '1') + "]."}},
        {"nrProc vazio", v212, nrProc(""), 1, {"/nrProc() - " + nenhum}},
        {"dtDecisao vazia",
         v212,
         [](TevtTabProcesso& e) { e.infoProcesso.ideProcesso.infoSusp[0].dtDecisao = {}; },
         1,
         {"<infoSusp> ID:/dtDecisao() - " + nenhum}},
        {"codSusp de 15",
         v212,
         [](TevtTabProcesso& e) {
             // Only the length is wrong here: the fifteen characters are all digits, and the alert
             // quotes the whole refused value in brackets.
             e.infoProcesso.ideProcesso.infoSusp[0].codSusp = std::string(15, '2');
         },
         1,
         {"/codSusp() - Tamanho maior que o máximo permitido [" + std::string(15, '2') + "]."}},
        {"judicial sem dados da vara",
         v212,
         [](TevtTabProcesso& e) { e.infoProcesso.ideProcesso.tpProc = TTipoProcesso::tpJudicial; },
         1,
         {"<dadosProcJud> ID:/ufVara() - " + nenhum, "<dadosProcJud> ID:/codMunic() - " + nenhum,
          "<dadosProcJud> ID:/idVara() - " + nenhum}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = GerarSemAssinar<TevtTabProcesso>(
            [&](TevtTabProcesso& e) {
                Minimo(e);
                c.ajuste(e);
            },
            c.versao);
        // Opening and closing tags are counted apart. With 51 suspensions both must give 51, which
        // shows that going over the limit neither drops a group nor leaves one open.
        EXPECT_EQ(Quantas(g.xml, "<infoSusp>"), c.suspensoes);
        EXPECT_EQ(Quantas(g.xml, "</infoSusp>"), c.suspensoes);
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, c.alertas));
    }
}

// Written without any alert, and still refused by the official schema: the schema's
// patterns go further than sizes.
TEST(evtTabProcesso, DocumentosQueOXsdOficialRecusa) {
    struct Caso {
        std::string nome;
        TVersaoReinf versao;
        std::function<void(TevtTabProcesso&)> ajuste;
    };
    std::vector<Caso> casos = {
        {"nrProc com letras em 2.1.2", TVersaoReinf::v2_01_02,
         [](TevtTabProcesso& e) { e.infoProcesso.ideProcesso.nrProc = "A123"; }},
        {"sem suspensões", TVersaoReinf::v2_01_01,
         [](TevtTabProcesso& e) { e.infoProcesso.ideProcesso.infoSusp.Clear(); }},
        {"UF inexistente", TVersaoReinf::v2_01_02,
         [](TevtTabProcesso& e) {
             // The municipality and court values are ones that other tests use without trouble,
             // which leaves the state code as the only thing wrong.
             e.infoProcesso.ideProcesso.tpProc = TTipoProcesso::tpJudicial;
             e.infoProcesso.ideProcesso.dadosProcJud = {"XX", "3550308", "1"};
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp(c.versao);
        TevtTabProcesso e(&comp);
        Minimo(e);
        c.ajuste(e);
        // Processar runs the whole path up to schema validation, and it is that last step that
        // must raise.
        EXPECT_THROW(Processar(e), ENvReinfException);
        // An empty alert list shows that the refusal came from the schema and not from the size
        // checks made while writing.
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty());
        // The message is still there after the exception and names the schema with its layout, for
        // example evtTabProcesso-v2_01_02.
        EXPECT_NE(e.MensagemValidacao.find("evtTabProcesso-v" + e.TextoVersao()),
                  std::string::npos);
    }
}
