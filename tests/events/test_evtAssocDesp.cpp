// R-2030 (resources a sports association received) and R-2040 (resources passed on to
// sports associations): full and minimal documents judged by the official XSDs and
// xmlsec1, the establishment inside ideContri, what 2.1.1 and 2.1.2 write differently,
// the presence rules, the codes of the transfer kinds and the limit of processes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtAssocDespRec.h"
#include "events/evtAssocDespRep.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Gives both event types one name for their minimum document, so the templates below can call
// Minimo(e) without knowing which kind they hold. The overload of MinimoValido is picked by the
// type of e.
template <class TEv>
void Minimo(TEv& e) {
    MinimoValido(e);
}

// Several resources of every kind of transfer, processes with and without suspension code.
template <class TItem>
void Detalhar(TItem& item, int n) {
    // Any amount other than zero makes the optional vlrTotalNRet element appear; the minimum
    // document of PresencaCodigosTamanhosELimites has none.
    item.vlrTotalNRet = 75.5;
    // Drops whatever resource the item already carries, so exactly five remain and the itens * 5
    // counted in CompletoEMinimo holds. The process list is not emptied here, so the item must
    // arrive without processes for the count of two to be right.
    item.infoRecurso.Clear();
    // The five enumerators, cast from 0 to 4, are written as the codes 1 to 5. Amounts grow with t
    // so the resources differ: the last one, t = 4, has a gross of 5002.50 and a withholding of
    // 250.15, still within two decimals.
    for (int t = 0; t < 5; ++t) {
        auto& r = NovoRecurso(item.infoRecurso);
        r.tpRepasse = static_cast<TTipoRepasse>(t);
        r.descRecurso = "Recurso " + std::to_string(n) + "-" + std::to_string(t);
        r.vlrBruto = 1000.5 * (t + 1);
        r.vlrRetApur = 50.03 * (t + 1);
    }
    // Process 0 is administrative with a suspension code, process 1 is judicial with an empty one,
    // which leaves codSusp out of the document. Both forms are thus judged by the schema in one
    // pass.
    for (int p = 0; p < 2; ++p) {
        auto& proc = NovoProcesso(item.infoProc);
        proc.tpProc = p ? TTipoProcesso::tpJudicial : TTipoProcesso::tpAdministrativo;
        // Thirteen fixed digits plus n and p: n = 2, p = 1 gives 000123456202421. Both counters
        // must stay at one digit for the length to remain 15.
        proc.nrProc = "0001234562024" + std::to_string(n) + std::to_string(p);
        proc.codSusp = p ? "" : "9" + std::to_string(n);
        proc.vlrNRet = 37.75;
    }
}

// Grows the minimum into a rectification with three received resources, plus a fourth from abroad
// under 2.1.2 only. CompletoEMinimo expects exactly these counts, so a change to the number of
// items here must be made there too.
void Completo(r2030::TevtAssocDespRec& e, TVersaoReinf versao) {
    MinimoValido(e);
    // The item that came with the minimum is removed, otherwise there would be one more than the
    // loops below add.
    e.ideContri.ideEstab.recursosRec.Clear();
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-24-2030-0001-1234567";
    for (int n = 0; n < 3; ++n) {
        auto& r = NovoRecebido(e);
        // The counter is the last of the 14 digits, not a computed check digit: n = 2 gives
        // 44555666000172, the same number the minimum document carries.
        r.cnpjOrigRecurso = "4455566600017" + std::to_string(n);
        Detalhar(r, n);
    }
    // 2.1.2 also takes a company abroad, without a CNPJ.
    if (versao == TVersaoReinf::v2_01_02) {
        auto& ext = NovoRecebido(e);
        // With the CNPJ empty, 2.1.2 leaves its element out and recEmprExt and nmEmprExt identify
        // the origin. Under 2.1.1 the same item would give an empty cnpjOrigRecurso and an alert,
        // hence the check on the layout.
        ext.cnpjOrigRecurso.clear();
        ext.recEmprExt = "S";
        ext.nmEmprExt = "Sponsor International Ltd";
        // The 9 keeps the texts of this item apart from those of items 0 to 2: its descriptions
        // run from Recurso 9-0 to Recurso 9-4.
        Detalhar(ext, 9);
    }
}

// The layout is ignored, since this kind gets the same three items under either one. The parameter
// stays so that CompletoEMinimo can call both overloads with the same arguments.
void Completo(r2040::TevtAssocDespRep& e, TVersaoReinf) {
    MinimoValido(e);
    e.ideContri.ideEstab.recursosRep.Clear();
    e.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    e.ideEvento.nrRecibo = "12345-24-2040-0001-1234567";
    for (int n = 0; n < 3; ++n) {
        auto& r = NovoRepassado(e);
        r.cnpjAssocDesp = "4455566600017" + std::to_string(n);
        Detalhar(r, n);
    }
}

// Takes one event type through each official layout, once full and once minimal: fill, process,
// then check acceptance, alerts, event type, item counts and the place of the establishment. raiz
// is the tag of the event element and lista that of its list of items, the two names in which the
// documents differ.
template <class TEv>
void CompletoEMinimo(TTipoEventoReinf tipo, const std::string& raiz, const std::string& lista) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (bool completo : {true, false}) {
            SCOPED_TRACE(VersaoNome(versao) + (completo ? " completo" : " mínimo"));
            // Declared before the event, which receives its address, so it is destroyed after it.
            // The layout belongs to the component, so each pass needs its own.
            TComponenteReinfTeste comp(versao);
            TEv e(&comp);
            completo ? Completo(e, versao) : Minimo(e);
            std::string xml;
            // Processar throws when the document is refused. The ASSERT then leaves the whole
            // function, because the checks below would only read an empty text.
            ASSERT_NO_THROW(xml = Processar(e)) << e.MensagemValidacaoCompleta;
            EXPECT_TRUE(EventoAceito(e));
            // The streamed alert is evaluated only when the expectation fails, that is, when the
            // list has an element 0 to show.
            EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
            EXPECT_EQ(e.TipoEvento(), tipo);
            EXPECT_NE(xml.find("<" + raiz + " id=\"" + e.Id + "\">"), std::string::npos);
            // Only the full R-2030 under 2.1.2 has the fourth item, from abroad. It gives 4 items,
            // 20 resources and 8 processes; the other full documents give 3, 15 and 6, and a
            // minimum gives 1, 1 and 0.
            const std::size_t itens =
                completo
                    ? (versao == TVersaoReinf::v2_01_02 && tipo == TTipoEventoReinf::teR2030 ? 4u
                                                                                             : 3u)
                    : 1u;
            // The angle brackets are part of the searched text, so closing tags are not counted.
            EXPECT_EQ(Quantas(xml, "<" + lista + ">"), itens);
            EXPECT_EQ(Quantas(xml, "<infoRecurso>"), completo ? itens * 5 : 1u);
            EXPECT_EQ(Quantas(xml, "<infoProc>"), completo ? itens * 2 : 0u);
            // The establishment closes the contributor's block.
            EXPECT_NE(xml.find("<ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc>"
                               "<ideEstab><tpInscEstab>1</tpInscEstab><nrInscEstab>"
                               "11222333000181</nrInscEstab><" +
                               lista + ">"),
                      std::string::npos)
                << xml;
            // Together with the previous check this pins both ends of the block: nothing may
            // follow the last item inside the establishment, nor the establishment inside the
            // contributor.
            EXPECT_NE(xml.find("</" + lista + "></ideEstab></ideContri></" + raiz + ">"),
                      std::string::npos);
        }
    }
}

}  // namespace

TEST(evtAssocDespRec, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    CompletoEMinimo<r2030::TevtAssocDespRec>(TTipoEventoReinf::teR2030, "evtAssocDespRec",
                                             "recursosRec");
}

TEST(evtAssocDespRep, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    CompletoEMinimo<r2040::TevtAssocDespRep>(TTipoEventoReinf::teR2040, "evtAssocDespRep",
                                             "recursosRep");
}

// The origin of a resource: 2.1.1 always asks for the CNPJ; 2.1.2 makes it optional and
// adds the foreign company.
TEST(evtAssocDespRec, OrigemDoRecursoPorLeiaute) {
    // Each case changes the single item of the minimum document. The expected piece is searched in
    // the text, and alertas holds the endings of the alerts, because their beginnings are not
    // compared.
    struct Caso {
        std::string nome;
        TVersaoReinf versao;
        std::function<void(r2030::TrecursosRecCollectionItem&)> ajuste;
        std::string esperado;  // the beginning of recursosRec
        std::vector<std::string> alertas;
    };
    const auto v211 = TVersaoReinf::v2_01_01;
    const auto v212 = TVersaoReinf::v2_01_02;
    // Appended to the expected pieces to pin what comes right after the origin. For the foreign
    // company under 2.1.1, finding it straight after the empty cnpjOrigRecurso proves that
    // recEmprExt and nmEmprExt were not written.
    const std::string totais = "<vlrTotalRec>10000,00</vlrTotalRec>";
    // Used under both layouts: the same data is a complete origin in 2.1.2 and a missing CNPJ in
    // 2.1.1.
    auto exterior = [](r2030::TrecursosRecCollectionItem& r) {
        r.cnpjOrigRecurso.clear();
        r.recEmprExt = "S";
        r.nmEmprExt = "Club Abroad";
    };
    std::vector<Caso> casos = {
        {"CNPJ em 2.1.2",
         v212,
         [](auto&) {},
         "<recursosRec><cnpjOrigRecurso>44555666000172</cnpjOrigRecurso>" + totais,
         {}},
        {"CNPJ em 2.1.1",
         v211,
         [](auto&) {},
         "<recursosRec><cnpjOrigRecurso>44555666000172</cnpjOrigRecurso>" + totais,
         {}},
        {"empresa no exterior em 2.1.2",
         v212,
         exterior,
         "<recursosRec><recEmprExt>S</recEmprExt><nmEmprExt>Club Abroad</nmEmprExt>" + totais,
         {}},
        {"empresa no exterior em 2.1.1: só o CNPJ, que falta",
         v211,
         exterior,
         "<recursosRec><cnpjOrigRecurso/>" + totais,
         {"<recursosRec> ID:/cnpjOrigRecurso() - Nenhum valor informado."}},
        {"nome de 71 em 2.1.2",
         v212,
         [](r2030::TrecursosRecCollectionItem& r) { r.nmEmprExt = std::string(71, 'n'); },
         "<cnpjOrigRecurso>44555666000172</cnpjOrigRecurso><nmEmprExt>",
         {"/nmEmprExt() - Tamanho maior que o máximo permitido [" + std::string(71, 'n') + "]."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = GerarSemAssinar<r2030::TevtAssocDespRec>(
            [&](r2030::TevtAssocDespRec& e) {
                Minimo(e);
                // Index 0 exists because Minimo has just added one item; the adjustment has to
                // come after it.
                c.ajuste(e.ideContri.ideEstab.recursosRec[0]);
            },
            c.versao);
        EXPECT_NE(g.xml.find(c.esperado), std::string::npos) << g.xml;
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, c.alertas));
    }
}

// The parts both kinds write alike, checked on each: optional elements, codes of the
// transfer kinds, sizes as each layout has them and the limit of fifty processes.
TEST(evtAssocDesp, PresencaCodigosTamanhosELimites) {
    const std::string nenhum = "Nenhum valor informado.";
    // Begins after the tag of the parent element, which differs between the kinds; the cases put
    // the <LISTA> mark in front of it.
    const std::string alertaProc =
        " ID:/infoProc(Informações de processos administrativos/judiciais) - Número de "
        "ocorrências maior que o máximo permitido - Máximo 50.";
    // The adjustment receives the inner lists and the amount by reference instead of the event,
    // because the items of R-2030 and R-2040 have different types and share only these parts. One
    // table can then serve both.
    struct Caso {
        std::string nome;
        TVersaoReinf versao;
        std::function<void(assocdesp::TinfoRecursoCollection&, assocdesp::TinfoProcCollection&,
                           double& vlrTotalNRet)>
            ajuste;
        std::vector<std::string> presentes;  // pieces of the document
        std::vector<std::string> ausentes;   // tags
        std::vector<std::string> alertas;    // endings; "<LISTA>" stands for the kind's list
    };
    using Recs = assocdesp::TinfoRecursoCollection;
    using Procs = assocdesp::TinfoProcCollection;
    const auto v211 = TVersaoReinf::v2_01_01;
    const auto v212 = TVersaoReinf::v2_01_02;
    std::vector<Caso> casos = {
        {"mínimo",
         v212,
         [](Recs&, Procs&, double&) {},
         {"<infoRecurso><tpRepasse>1</tpRepasse><descRecurso>Patrocinio</descRecurso>"
          "<vlrBruto>10000,00</vlrBruto><vlrRetApur>500,00</vlrRetApur></infoRecurso>"},
         {"vlrTotalNRet", "infoProc"},
         {}},
        {"vlrTotalNRet",
         v212,
         [](Recs&, Procs&, double& nret) { nret = 12.5; },
         {"<vlrTotalRet>500,00</vlrTotalRet><vlrTotalNRet>12,50</vlrTotalNRet><infoRecurso>"},
         {},
         {}},
        {"valores zero obrigatórios",
         v212,
         [](Recs& r, Procs&, double&) {
             // These two are required, so zero is written as 0,00, while the optional vlrTotalNRet
             // disappears at zero.
             r[0].vlrBruto = 0;
             r[0].vlrRetApur = 0;
         },
         {"<vlrBruto>0,00</vlrBruto><vlrRetApur>0,00</vlrRetApur>"},
         {},
         {}},
        {"tipos de repasse",
         v212,
         [](Recs& r, Procs&, double&) {
             // Starts at 1 because the resource of the minimum already has the first kind; four
             // more complete the codes 1 to 5.
             for (int t = 1; t < 5; ++t) NovoRecurso(r).tpRepasse = static_cast<TTipoRepasse>(t);
         },
         {"<tpRepasse>1</tpRepasse>", "<tpRepasse>2</tpRepasse>", "<tpRepasse>3</tpRepasse>",
          "<tpRepasse>4</tpRepasse>", "<tpRepasse>5</tpRepasse>"},
         {},
         {}},
        {"processo sem código de suspensão",
         v212,
         [](Recs&, Procs& p, double&) { NovoProcesso(p); },
         {"</infoRecurso><infoProc><tpProc>2</tpProc><nrProc>123</nrProc><vlrNRet>50,00"
          "</vlrNRet></infoProc>"},
         {"codSusp"},
         {}},
        {"processo com código de suspensão",
         v212,
         [](Recs&, Procs& p, double&) {
             // NovoProcesso hands over a judicial process numbered 123 with no suspension code, as
             // the previous case shows, so only the type and the code are changed.
             auto& proc = NovoProcesso(p);
             proc.tpProc = TTipoProcesso::tpAdministrativo;
             proc.codSusp = "77";
         },
         {"<infoProc><tpProc>1</tpProc><nrProc>123</nrProc><codSusp>77</codSusp>"},
         {},
         {}},
        {"50 processos",
         v212,
         [](Recs&, Procs& p, double&) {
             // The largest number taken without an alert; the next case, with 51, crosses the
             // limit.
             for (int i = 0; i < 50; ++i) NovoProcesso(p);
         },
         {},
         {},
         {}},
        {"51 processos",
         v212,
         [](Recs&, Procs& p, double&) {
             for (int i = 0; i < 51; ++i) NovoProcesso(p);
         },
         {},
         {},
         {"<LISTA>" + alertaProc}},
        {"51 processos em 2.1.1",
         v211,
         [](Recs&, Procs& p, double&) {
             for (int i = 0; i < 51; ++i) NovoProcesso(p);
         },
         {},
         {},
         {"<LISTA>" + alertaProc}},
        {"descrição de 1 em 2.1.2",
         v212,
         [](Recs& r, Procs&, double&) { r[0].descRecurso = "X"; },
         {"<descRecurso>X</descRecurso>"},
         {},
         {}},
        {"descrição de 1 em 2.1.1",
         v211,
         [](Recs& r, Procs&, double&) { r[0].descRecurso = "X"; },
         {"<descRecurso>X</descRecurso>"},
         {},
         {"<infoRecurso> ID:/descRecurso() - Tamanho menor que o mínimo permitido [X]."}},
        {"descrição de 21",
         v212,
         [](Recs& r, Procs&, double&) { r[0].descRecurso = std::string(21, 'd'); },
         {},
         {},
         {"/descRecurso() - Tamanho maior que o máximo permitido [" + std::string(21, 'd') + "]."}},
        {"descrição vazia",
         v212,
         [](Recs& r, Procs&, double&) { r[0].descRecurso.clear(); },
         {"<descRecurso/>"},
         {},
         {"/descRecurso() - " + nenhum}},
        {"nrProc de 2 em 2.1.2",
         v212,
         [](Recs&, Procs& p, double&) { NovoProcesso(p).nrProc = "12"; },
         {"<nrProc>12</nrProc>"},
         {},
         {}},
        {"nrProc de 2 em 2.1.1",
         v211,
         [](Recs&, Procs& p, double&) { NovoProcesso(p).nrProc = "12"; },
         {"<nrProc>12</nrProc>"},
         {},
         {"<infoProc> ID:/nrProc() - Tamanho menor que o mínimo permitido [12]."}},
        {"tpRepasse fora da tabela",
         v212,
         [](Recs& r, Procs&, double&) { r[0].tpRepasse = static_cast<TTipoRepasse>(8); },
         {"<tpRepasse/>"},
         {},
         {"/tpRepasse() - " + nenhum}},
    };
    // Checks one generated document against its case. lista is the list tag of the kind being
    // tested and replaces the mark in the expected alerts.
    auto verificar = [&](const Caso& c, const TDocumentoGerado& g, const std::string& lista) {
        for (const auto& p : c.presentes) EXPECT_NE(g.xml.find(p), std::string::npos) << p;
        for (const auto& t : c.ausentes) EXPECT_FALSE(Tem(g.xml, t)) << t;
        std::vector<std::string> alertas;
        // A copy on purpose: the case is constant and is used again for the other kind with
        // another tag.
        for (std::string a : c.alertas) {
            // rfind with position 0 tests the beginning of the text only, and 7 is the length of
            // the mark. For R-2040 the ending becomes <recursosRep> ID:/infoProc and so on.
            if (a.rfind("<LISTA>", 0) == 0) a = "<" + lista + ">" + a.substr(7);
            alertas.push_back(a);
        }
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, alertas));
    };
    // Every case runs on both kinds. The inner braces end each SCOPED_TRACE, so a failure names
    // only the kind it belongs to.
    for (const auto& c : casos) {
        {
            SCOPED_TRACE("R-2030 " + c.nome);
            auto g = GerarSemAssinar<r2030::TevtAssocDespRec>(
                [&](r2030::TevtAssocDespRec& e) {
                    Minimo(e);
                    auto& r = e.ideContri.ideEstab.recursosRec[0];
                    // References into the item of this event, so the changes reach the document
                    // generated after the lambda returns.
                    c.ajuste(r.infoRecurso, r.infoProc, r.vlrTotalNRet);
                },
                c.versao);
            verificar(c, g, "recursosRec");
        }
        {
            SCOPED_TRACE("R-2040 " + c.nome);
            auto g = GerarSemAssinar<r2040::TevtAssocDespRep>(
                [&](r2040::TevtAssocDespRep& e) {
                    Minimo(e);
                    auto& r = e.ideContri.ideEstab.recursosRep[0];
                    c.ajuste(r.infoRecurso, r.infoProc, r.vlrTotalNRet);
                },
                c.versao);
            verificar(c, g, "recursosRep");
        }
    }
}

// Sizes of the inscriptions of each kind.
TEST(evtAssocDesp, TamanhosDasInscricoes) {
    const std::string menor = "Tamanho menor que o mínimo permitido";
    {
        // Two bad values in one document: the alerts are expected in the order of writing, the
        // establishment before the items of its list.
        auto g = GerarSemAssinar<r2040::TevtAssocDespRep>([](r2040::TevtAssocDespRep& e) {
            Minimo(e);
            e.ideContri.ideEstab.recursosRep[0].cnpjAssocDesp = "123";
            e.ideContri.ideEstab.nrInscEstab = "";
        });
        EXPECT_TRUE(AlertasTerminamCom(
            g.alertas, {"<ideEstab> ID:/nrInscEstab() - Nenhum valor informado.",
                        "<recursosRep> ID:/cnpjAssocDesp() - " + menor + " [123]."}));
    }
    {
        auto g = GerarSemAssinar<r2030::TevtAssocDespRec>([](r2030::TevtAssocDespRec& e) {
            Minimo(e);
            e.ideContri.ideEstab.recursosRec[0].cnpjOrigRecurso = "123";
        });
        EXPECT_TRUE(AlertasTerminamCom(
            g.alertas, {"<recursosRec> ID:/cnpjOrigRecurso() - " + menor + " [123]."}));
    }
}

// Written without alerts and refused by the official schema.
template <class TEv>
::testing::AssertionResult Recusado(TVersaoReinf versao, const std::function<void(TEv&)>& ajuste) {
    // The result is a success only if three things hold: processing throws ENvReinfException, the
    // writer raised no alert, and the message names the schema of this event and layout. An
    // exception of another type is not caught and fails the test by itself.
    TComponenteReinfTeste comp(versao);
    TEv e(&comp);
    Minimo(e);
    ajuste(e);
    try {
        Processar(e);
    } catch (const ENvReinfException&) {
        // An alert would mean that the writer had already noticed the problem, and then the case
        // would not show a refusal that comes from the schema alone.
        if (!e.Gerador.ListaDeAlertas.empty())
            return ::testing::AssertionFailure() << "alerta: " << e.Gerador.ListaDeAlertas[0];
        // Ties the exception to the right schema file by looking for its name, built from the
        // event type and the layout text, in the message.
        if (e.MensagemValidacao.find(SchemaNome(TipoEventoSchema(e.TipoEvento())) + "-v" +
                                     e.TextoVersao()) == std::string::npos)
            return ::testing::AssertionFailure() << "mensagem: " << e.MensagemValidacao;
        return ::testing::AssertionSuccess();
    }
    // Reached only when Processar did not throw; the accepted text goes into the failure message.
    return ::testing::AssertionFailure() << "aceito:\n" << e.TextoXML;
}

// Marks the border between the two judges: list minimums and value tables that the writer passes
// over in silence and the schema enforces. If the writer started to raise alerts for one of these,
// its case would fail here.
TEST(evtAssocDesp, DocumentosQueOXsdOficialRecusa) {
    using Rec = r2030::TevtAssocDespRec;
    using Rep = r2040::TevtAssocDespRep;
    const auto v211 = TVersaoReinf::v2_01_01;
    const auto v212 = TVersaoReinf::v2_01_02;
    EXPECT_TRUE(Recusado<Rec>(v212, [](Rec& e) { e.ideContri.ideEstab.recursosRec.Clear(); }))
        << "R-2030 sem recursos";
    EXPECT_TRUE(Recusado<Rec>(v211, [](Rec& e) {
        e.ideContri.ideEstab.recursosRec[0].infoRecurso.Clear();
    })) << "R-2030 recurso sem detalhe";
    // The writer copies recEmprExt as given. The CNPJ of the minimum is still there, so the value
    // N is the only thing changed.
    EXPECT_TRUE(Recusado<Rec>(v212, [](Rec& e) {
        e.ideContri.ideEstab.recursosRec[0].recEmprExt = "N";
    })) << "R-2030 recEmprExt diferente de S";
    EXPECT_TRUE(Recusado<Rep>(v211, [](Rep& e) { e.ideContri.ideEstab.recursosRep.Clear(); }))
        << "R-2040 sem recursos";
    EXPECT_TRUE(Recusado<Rep>(v212, [](Rep& e) {
        e.ideContri.ideEstab.tpInscEstab = TTipoInscricao::tiCPF;
    })) << "R-2040 estabelecimento com CPF";
}
