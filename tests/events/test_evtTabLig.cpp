// R-1050 related entities: each operation, full and minimal, judged by the official XSDs
// and xmlsec1; what each operation writes, the codes of the entity's kind and the alerts
// of the writer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/evtTabLig.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Exercises the R-1050 event through its three operations, including, altering and excluding a
// related entity, and compares the XML, the alerts and the schema verdict with expected results.
// The first test loops over this array and sends each operation through Processar in a full and a
// minimal form. The others use GerarSemAssinar, which takes an adjustment and hands back text and
// alerts, so ill-formed values can be examined too. An adjustment must call Minimo before anything
// else, since it lays the valid base that the case then changes.
const TOperacaoTabela kOperacoes[] = {TOperacaoTabela::otInclusao, TOperacaoTabela::otAlteracao,
                                      TOperacaoTabela::otExclusao};

// The operation is assigned after the shared filling, so the argument decides it whatever that
// filling left there. The expected texts below rely on its other values: entity kind 2, CNPJ
// 44555666000172 and a start in 2024-01.
void Minimo(TevtTabLig& e, TOperacaoTabela op = TOperacaoTabela::otInclusao) {
    MinimoValido(e);
    e.Operacao = op;
}

// Starts from the minimal event and overrides or adds fields. The new validity is filled for all
// three operations although just the alteration writes it, so the other two also show that it is
// ignored.
void Completo(TevtTabLig& e, TOperacaoTabela op) {
    Minimo(e, op);
    e.ideEvento.verProc = "EFD-Reinf 2.4";
    e.infoLig.ideEntLig.tpEntLig = TTipoEntidadeLigada::tel4;
    e.infoLig.ideEntLig.fimValid = "2024-12";
    e.infoLig.novaValidade().iniValid = "2024-03";
    e.infoLig.novaValidade().fimValid = "2025-06";
}

// The code of an operation doubles as the name of its element inside infoLig, which is why the
// tests can build the expected tag from it.
std::string NomeOperacao(TOperacaoTabela op) {
    return CodigoReinf(op);
}

}  // namespace

TEST(evtTabLig, CompletoEMinimoAceitosPeloXsdOficialEPeloXmlsec) {
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (TOperacaoTabela op : kOperacoes) {
            for (bool completo : {true, false}) {
                SCOPED_TRACE(VersaoNome(versao) + " " + NomeOperacao(op) +
                             (completo ? " completo" : " mínimo"));
                TComponenteReinfTeste comp(versao);
                TevtTabLig e(&comp);
                completo ? Completo(e, op) : Minimo(e, op);
                std::string xml;
                ASSERT_NO_THROW(xml = Processar(e)) << e.MensagemValidacaoCompleta;
                EXPECT_TRUE(EventoAceito(e));
                EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty()) << e.Gerador.ListaDeAlertas[0];
                EXPECT_EQ(e.TipoEvento(), TTipoEventoReinf::teR1050);
                EXPECT_NE(xml.find("<evtTabLig id=\"" + e.Id + "\">"), std::string::npos);
                // Searched as one piece: the operation must be the first child of infoLig and
                // ideEntLig must follow at once.
                EXPECT_NE(xml.find("<infoLig><" + NomeOperacao(op) + "><ideEntLig>"),
                          std::string::npos)
                    << xml;
                // Holds for the exclusion as well: the new validity is not written there, but the
                // end date in ideEntLig is.
                EXPECT_EQ(Tem(xml, "fimValid"), completo);
            }
        }
    }
}

// What each operation writes: the kind of the entity is not part of an exclusion, the new
// validity belongs to an alteration only, and the contributor block has no legal nature.
TEST(evtTabLig, PresencaPorOperacao) {
    struct Caso {
        std::string nome;
        TOperacaoTabela op;
        std::function<void(TevtTabLig&)> ajuste;
        std::string esperado;  // the whole infoLig
    };
    // The part of ideEntLig common to all cases. tpEntLig goes before it and fimValid after it, so
    // each case can add or omit them around this piece.
    const std::string ent = "<cnpjLig>44555666000172</cnpjLig><iniValid>2024-01</iniValid>";
    // The new validity is filled in an inclusion and in an exclusion to show that it is dropped,
    // and left out of an alteration to show that the group is optional there. When its end is
    // empty, the group carries iniValid alone.
    std::vector<Caso> casos = {
        {"inclusão", TOperacaoTabela::otInclusao, [](TevtTabLig&) {},
         "<infoLig><inclusao><ideEntLig><tpEntLig>2</tpEntLig>" + ent +
             "</ideEntLig></inclusao></infoLig>"},
        {"inclusão com fim e nova validade ignorada", TOperacaoTabela::otInclusao,
         [](TevtTabLig& e) {
             e.infoLig.ideEntLig.fimValid = "2024-06";
             e.infoLig.novaValidade().iniValid = "2024-02";
         },
         "<infoLig><inclusao><ideEntLig><tpEntLig>2</tpEntLig>" + ent +
             "<fimValid>2024-06</fimValid></ideEntLig></inclusao></infoLig>"},
        {"alteração sem nova validade", TOperacaoTabela::otAlteracao, [](TevtTabLig&) {},
         "<infoLig><alteracao><ideEntLig><tpEntLig>2</tpEntLig>" + ent +
             "</ideEntLig></alteracao></infoLig>"},
        {"alteração com nova validade aberta", TOperacaoTabela::otAlteracao,
         [](TevtTabLig& e) { e.infoLig.novaValidade().iniValid = "2024-02"; },
         "<infoLig><alteracao><ideEntLig><tpEntLig>2</tpEntLig>" + ent +
             "</ideEntLig><novaValidade><iniValid>2024-02</iniValid></novaValidade>"
             "</alteracao></infoLig>"},
        {"exclusão sem tpEntLig nem nova validade", TOperacaoTabela::otExclusao,
         [](TevtTabLig& e) { e.infoLig.novaValidade().iniValid = "2024-02"; },
         "<infoLig><exclusao><ideEntLig>" + ent + "</ideEntLig></exclusao></infoLig>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = GerarSemAssinar<TevtTabLig>([&](TevtTabLig& e) {
            Minimo(e, c.op);
            // Set in each case so that its absence means something: the expected text closes
            // ideContri right after nrInsc, leaving no room for a legal nature.
            e.ideContri.infoComplContri.natJur = "2062";
            c.ajuste(e);
        });
        // The contributor block and the whole infoLig are matched as one string, so an extra
        // element inside or between them would fail the case.
        EXPECT_NE(g.xml.find("<ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc></ideContri>" +
                             c.esperado),
                  std::string::npos)
            << g.xml;
        EXPECT_TRUE(g.alertas.empty()) << g.alertas[0];
    }
}

TEST(evtTabLig, CodigosDoTipoDeEntidade) {
    const std::pair<TTipoEntidadeLigada, std::string> casos[] = {{TTipoEntidadeLigada::tel1, "1"},
                                                                 {TTipoEntidadeLigada::tel2, "2"},
                                                                 {TTipoEntidadeLigada::tel3, "3"},
                                                                 {TTipoEntidadeLigada::tel4, "4"}};
    for (const auto& [tipo, codigo] : casos) {
        // The binding is copied into a new capture because C++17 does not let a lambda capture a
        // structured binding by reference.
        auto g = GerarSemAssinar<TevtTabLig>([&, tipo = tipo](TevtTabLig& e) {
            Minimo(e);
            e.infoLig.ideEntLig.tpEntLig = tipo;
        });
        EXPECT_EQ(Valor(g.xml, "tpEntLig"), codigo);
    }
}

// A missing or ill-sized value is reported and still written as it is.
TEST(evtTabLig, AlertasDeTamanhoEPresenca) {
    const std::string nenhum = "Nenhum valor informado.";
    struct Caso {
        std::string nome;
        std::function<void(TevtTabLig&)> ajuste;
        std::string elemento;
        // Endings of the alerts expected, in the form AlertasTerminamCom takes. Some include the
        // group that was open, to show where the alert was raised; the rest start at the field
        // name.
        std::vector<std::string> alertas;
    };
    // Sizes are judged on the text as given: "2024-12-01" has ten characters where a year and
    // month take seven, so it is reported as too long. An entity kind outside the enumeration has
    // no code and is treated like a missing value.
    std::vector<Caso> casos = {
        {"cnpjLig vazio",
         [](TevtTabLig& e) { e.infoLig.ideEntLig.cnpjLig.clear(); },
         "<cnpjLig/>",
         {"<ideEntLig> ID:/cnpjLig() - " + nenhum}},
        {"cnpjLig com 13",
         [](TevtTabLig& e) { e.infoLig.ideEntLig.cnpjLig = "4455566600017"; },
         "<cnpjLig>4455566600017</cnpjLig>",
         {"/cnpjLig() - Tamanho menor que o mínimo permitido [4455566600017]."}},
        {"iniValid vazio",
         [](TevtTabLig& e) { e.infoLig.ideEntLig.iniValid.clear(); },
         "<iniValid/>",
         {"/iniValid() - " + nenhum}},
        {"fimValid com dia",
         [](TevtTabLig& e) { e.infoLig.ideEntLig.fimValid = "2024-12-01"; },
         "<fimValid>2024-12-01</fimValid>",
         {"/fimValid() - Tamanho maior que o máximo permitido [2024-12-01]."}},
        {"tpEntLig fora da tabela",
         [](TevtTabLig& e) { e.infoLig.ideEntLig.tpEntLig = static_cast<TTipoEntidadeLigada>(9); },
         "<tpEntLig/>",
         {"/tpEntLig() - " + nenhum}},
        {"nova validade sem início",
         [](TevtTabLig& e) {
             // Needed because Minimo has just chosen an inclusion, in which the group would not be
             // written and its alert would not appear.
             e.Operacao = TOperacaoTabela::otAlteracao;
             // The bare call is enough to make the group exist; with nothing assigned, it is
             // written with an empty iniValid.
             e.infoLig.novaValidade();
         },
         "<novaValidade><iniValid/></novaValidade>",
         {"<novaValidade> ID:/iniValid() - " + nenhum}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto g = GerarSemAssinar<TevtTabLig>([&](TevtTabLig& e) {
            Minimo(e);
            c.ajuste(e);
        });
        EXPECT_NE(g.xml.find(c.elemento), std::string::npos) << g.xml;
        // Checked together with the text above: the alert reports the value, and the document
        // still carries it unchanged.
        EXPECT_TRUE(AlertasTerminamCom(g.alertas, c.alertas));
    }
}
