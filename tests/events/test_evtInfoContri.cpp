// R-1000: full and minimal registrations against the official XSDs, the operation groups,
// the version rule of indUniao/dtTransfFinsLucr/dtObito, indSitPJ by inscription type,
// the software-house limit and infoEFR for public bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/evtInfoContri.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// The official layouts, plus 1.5.1, whose documents travel in the 2.1.2 namespace and
// must satisfy its schema.
const std::vector<TVersaoReinf> kVersoesComXsd = {TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02,
                                                  TVersaoReinf::v1_05_01};

::testing::AssertionResult Aceito(TReinfEvento& ev) {
    try {
        // Must finish without an exception before EventoAceito is asked, because that judges the
        // event as processing has left it.
        Processar(ev);
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "falha ao processar: " << e.what() << "\n"
                                             << ev.Gerador.ArquivoFormatoXML;
    }
    return EventoAceito(ev);
}

std::size_t Contar(const std::string& texto, const std::string& trecho) {
    std::size_t n = 0;
    // Moves on by one character after each hit, so overlapping matches count too: "aa" occurs
    // twice in "aaa". Callers pass the opening tag with its brackets, which keeps closing tags out
    // of the count.
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
    return n;
}

std::string Alertas(const TReinfEvento& ev) {
    std::string r;
    for (const auto& a : ev.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Sets no end of validity, no optional group and none of the four indicator codes, so tests built
// on it see what the defaults write.
void PreencherMinimo(TevtInfoContri& ev) {
    ev.Operacao = TOperacaoTabela::otInclusao;
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
    ev.infoContri.idePeriodo.iniValid = "2019-01";
    auto& cad = ev.infoContri.infoCadastro;
    cad.classTrib = TClassificacaoTributaria::ct99;
    cad.contato.nmCtt = "Maria Souza";
    cad.contato.cpfCtt = "52998224725";
}

// Every optional element and group filled, values within the limits of both layouts.
void PreencherCompleto(TevtInfoContri& ev, TOperacaoTabela op) {
    PreencherMinimo(ev);
    // Replaces the inclusion set by the minimal fill, so it has to come after that call.
    ev.Operacao = op;
    ev.infoContri.idePeriodo.fimValid = "2025-12";
    auto& cad = ev.infoContri.infoCadastro;
    cad.classTrib = TClassificacaoTributaria::ct85;
    cad.indEscrituracao = TIndicadorEscrituracao::ieObrigada;
    cad.indDesoneracao = TIndicadorDesoneracao::idAplicavel;
    cad.indAcordoIsenMulta = TIndicadorAcordoIsencaoMulta::aiComAcordo;
    cad.indSitPJ = TSituacaoPJ::spCisao;
    cad.indUniao = "1";
    cad.dtTransfFinsLucr = TDataHora::Data(2021, 3, 15);
    cad.dtObito = TDataHora::Data(2022, 7, 9);
    cad.contato.foneFixo = "1133334444";
    cad.contato.foneCel = "11999998888";
    cad.contato.email = "maria@empresa.com.br";
    for (int i = 0; i < 3; ++i) {
        // The reference is needed, because New returns the item held by the list. With a copy, the
        // item in the list would stay empty.
        auto& sh = cad.softHouse.New();
        // Thirteen fixed digits plus the counter make a 14-digit CNPJ. That holds up to i = 9; a
        // tenth increment would give 15 digits.
        sh.cnpjSoftHouse = "9876543200010" + std::to_string(i);
        sh.nmRazao = "Software House " + std::to_string(i) + " Ltda";
        sh.nmCont = "Contato " + std::to_string(i);
        sh.telefone = "4833221100";
        sh.email = "suporte" + std::to_string(i) + "@sh.com.br";
    }
    // Without this flag the group is left out, whatever its other fields hold. Even with it, only
    // a public body writes the group.
    cad.infoEFR.Presente = true;
    cad.infoEFR.ideEFR = TSimNao::snNao;
    cad.infoEFR.cnpjEFR = "00394460000141";
}

void PreencherNovaValidade(TevtInfoContri& ev) {
    // Before this access novaValidadePresente() is false and afterwards it is true, so a case
    // without a new validity must not call this function.
    ev.infoContri.novaValidade().iniValid = "2026-01";
    ev.infoContri.novaValidade().fimValid = "2026-12";
}

}  // namespace

// Three layouts and four operations give twelve documents. The full ones also fill novaValidade,
// even for the inclusion and the exclusion, which must leave it out and still be accepted.
TEST(EvtInfoContri, CompletoEMinimoAceitosPeloXsdOficialEAssinaturaVerificada) {
    struct Caso {
        const char* nome;
        TOperacaoTabela op;
        bool completo;
    } casos[] = {
        {"inclusão mínima", TOperacaoTabela::otInclusao, false},
        {"inclusão completa", TOperacaoTabela::otInclusao, true},
        {"alteração completa", TOperacaoTabela::otAlteracao, true},
        {"exclusão", TOperacaoTabela::otExclusao, true},
    };
    for (TVersaoReinf versao : kVersoesComXsd) {
        for (const auto& c : casos) {
            SCOPED_TRACE(VersaoNome(versao) + " " + c.nome);
            TComponenteReinfTeste comp(versao);
            // A public body: the only contributor that may carry infoEFR.
            if (c.completo) comp.Cfg().Geral().TipoContribuinte = TContribuinte::tcOrgaoPublico;
            TevtInfoContri ev(&comp);
            if (c.completo) {
                PreencherCompleto(ev, c.op);
                PreencherNovaValidade(ev);
            } else {
                PreencherMinimo(ev);
            }
            EXPECT_TRUE(Aceito(ev));
            EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
            EXPECT_EQ(ev.Id.size(), 36u);
            const std::string& xml = ev.TextoXML;
            EXPECT_NE(xml.find("evtInfoContribuinte/v" + ev.TextoVersao()), std::string::npos);
            // An exclusion writes only the period, so the registration values below would not be
            // found in it.
            if (c.completo && c.op != TOperacaoTabela::otExclusao) {
                EXPECT_EQ(Contar(xml, "<softHouse>"), 3u);
                EXPECT_EQ(Valor(xml, "classTrib"), "85");
                EXPECT_EQ(Valor(xml, "indSitPJ"), "3");
                EXPECT_EQ(Valor(xml, "ideEFR"), "N");
                // A public body keeps all 14 digits of its CNPJ, where a legal entity writes only
                // the first eight.
                EXPECT_EQ(Valor(xml, "nrInsc"), "11222333000181");
            }
        }
    }
}

// Every case fills the whole registration, so what is missing from the XML was dropped by the
// operation. Only an alteration whose new validity was filled writes novaValidade.
TEST(EvtInfoContri, GruposPorOperacao) {
    struct Caso {
        TOperacaoTabela op;
        bool acessaNovaValidade;
        const char* grupo;
        bool infoCadastro;
        bool novaValidade;
    } casos[] = {
        {TOperacaoTabela::otInclusao, false, "inclusao", true, false},
        // Inclusion never carries a new validity, even once it was touched.
        {TOperacaoTabela::otInclusao, true, "inclusao", true, false},
        {TOperacaoTabela::otAlteracao, false, "alteracao", true, false},
        {TOperacaoTabela::otAlteracao, true, "alteracao", true, true},
        // Exclusion names the period only.
        {TOperacaoTabela::otExclusao, true, "exclusao", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.grupo) + (c.acessaNovaValidade ? " com" : " sem") +
                     " novaValidade");
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtInfoContri ev(&comp);
        PreencherCompleto(ev, c.op);
        // Asked before the new validity is filled, which also shows that the full fill alone does
        // not create it.
        EXPECT_FALSE(ev.infoContri.novaValidadePresente());
        if (c.acessaNovaValidade) PreencherNovaValidade(ev);
        EXPECT_EQ(ev.infoContri.novaValidadePresente(), c.acessaNovaValidade);
        EXPECT_TRUE(Aceito(ev));
        const std::string& xml = ev.TextoXML;
        EXPECT_TRUE(Tem(xml, c.grupo));
        EXPECT_EQ(Tem(xml, "infoCadastro"), c.infoCadastro);
        EXPECT_EQ(Tem(xml, "novaValidade"), c.novaValidade);
        if (c.op == TOperacaoTabela::otExclusao) {
            // Spans infoContri from its opening to its closing tag, so neither the filled
            // registration nor the new validity can hide beside idePeriodo.
            EXPECT_NE(xml.find("<infoContri><exclusao><idePeriodo><iniValid>2019-01</iniValid>"
                               "<fimValid>2025-12</fimValid></idePeriodo></exclusao></infoContri>"),
                      std::string::npos)
                << xml;
        }
        if (c.novaValidade) {
            // The new validity has to follow directly after the registration.
            EXPECT_NE(xml.find("</infoCadastro><novaValidade><iniValid>2026-01</iniValid>"),
                      std::string::npos)
                << xml;
        }
    }
}

TEST(EvtInfoContri, CamposDeUniaoTransferenciaEObitoSoNosLayouts2) {
    struct Caso {
        TVersaoReinf versao;
        bool escreve;
        // Kept apart from the layout because the two differ for 1.5.1: its namespace says 2_01_02
        // while the three fields stay out.
        const char* versaoNamespace;
        bool temXsd;
    } casos[] = {
        {TVersaoReinf::v1_03_00, false, "1_03_00", false},
        {TVersaoReinf::v1_04_00, false, "1_04_00", false},
        {TVersaoReinf::v1_05_00, false, "1_05_00", false},
        // 1.5.1 carries the 2.1.2 namespace, but the rule reads the configured layout.
        {TVersaoReinf::v1_05_01, false, "2_01_02", true},
        {TVersaoReinf::v2_01_01, true, "2_01_01", true},
        {TVersaoReinf::v2_01_02, true, "2_01_02", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(VersaoNome(c.versao));
        TComponenteReinfTeste comp(c.versao);
        TevtInfoContri ev(&comp);
        PreencherCompleto(ev, TOperacaoTabela::otInclusao);
        ASSERT_TRUE(ev.GerarDocumento());
        // The event must keep the configured layout, also for 1.5.1, since that value and not the
        // namespace decides about the fields.
        EXPECT_EQ(ev.VersaoLayout, c.versao);
        const std::string& xml = ev.TextoXML;
        EXPECT_NE(xml.find(std::string("evtInfoContribuinte/v") + c.versaoNamespace + "\""),
                  std::string::npos);
        // All three fields were filled for every layout, so their absence under 1.x comes from the
        // version rule and not from missing data.
        EXPECT_EQ(Tem(xml, "indUniao"), c.escreve);
        EXPECT_EQ(Tem(xml, "dtTransfFinsLucr"), c.escreve);
        EXPECT_EQ(Tem(xml, "dtObito"), c.escreve);
        if (c.escreve) {
            EXPECT_EQ(Valor(xml, "indUniao"), "1");
            EXPECT_EQ(Valor(xml, "dtTransfFinsLucr"), "2021-03-15");
            EXPECT_EQ(Valor(xml, "dtObito"), "2022-07-09");
            // Fixes the order as well: indUniao comes right after indSitPJ.
            EXPECT_NE(xml.find("<indSitPJ>3</indSitPJ><indUniao>"), std::string::npos);
        }
        if (c.temXsd) {
            // Already generated: sign and validate what is there.
            ev.DefinirXML(ev.AssinarEvento(ev.TextoXML, "evtInfoContri"));
            EXPECT_TRUE(EventoAceito(ev));
        }
    }
}

TEST(EvtInfoContri, OpcionaisDoCadastroVaziosFicamDeFora) {
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtInfoContri ev(&comp);
    PreencherMinimo(ev);
    EXPECT_TRUE(Aceito(ev));
    const std::string& xml = ev.TextoXML;
    // A software house has an email of its own, so the check on that tag relies on the list being
    // empty here.
    for (const char* tag : {"fimValid", "indUniao", "dtTransfFinsLucr", "dtObito", "foneFixo",
                            "foneCel", "email", "softHouse", "infoEFR", "infoComplContri"})
        EXPECT_FALSE(Tem(xml, tag)) << tag;
    // Required codes on their first members are written, not left out.
    EXPECT_EQ(Valor(xml, "indEscrituracao"), "0");
    EXPECT_EQ(Valor(xml, "indDesoneracao"), "0");
    EXPECT_EQ(Valor(xml, "indAcordoIsenMulta"), "0");
    EXPECT_EQ(Valor(xml, "indSitPJ"), "0");
    // The closing tag right after cpfCtt shows that the contact has no empty phone or email
    // elements.
    EXPECT_NE(xml.find("<contato><nmCtt>Maria Souza</nmCtt><cpfCtt>52998224725</cpfCtt></contato>"),
              std::string::npos);
}

// The inscription type decides, not the kind of contributor: the last row is a legal entity with a
// CPF and gets no indSitPJ. The number depends on both. A legal entity's CNPJ shrinks to 11222333,
// a public body's stays at 14 digits, and a CPF stays at 11.
TEST(EvtInfoContri, IndSitPJSoParaInscricaoCNPJ) {
    struct Caso {
        const char* nome;
        TContribuinte tipo;
        TTipoInscricao tpInsc;
        std::string nrInsc;
        bool indSitPJ;
        std::string nrInscEscrito;
    } casos[] = {
        {"pessoa jurídica", TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCNPJ,
         "11222333000181", true, "11222333"},
        {"órgão público", TContribuinte::tcOrgaoPublico, TTipoInscricao::tiCNPJ, "11222333000181",
         true, "11222333000181"},
        {"pessoa física", TContribuinte::tcPessoaFisica, TTipoInscricao::tiCPF, "52998224725",
         false, "52998224725"},
        {"CPF num cadastro de pessoa jurídica", TContribuinte::tcPessoaJuridica,
         TTipoInscricao::tiCPF, "52998224725", false, "52998224725"},
    };
    for (TVersaoReinf versao : kVersoesOficiais) {
        for (const auto& c : casos) {
            SCOPED_TRACE(VersaoNome(versao) + " " + c.nome);
            TComponenteReinfTeste comp(versao);
            comp.Cfg().Geral().TipoContribuinte = c.tipo;
            TevtInfoContri ev(&comp);
            PreencherCompleto(ev, TOperacaoTabela::otInclusao);
            // Switched off so that the public-body row does not write infoEFR and the rows differ
            // only in what this test is about. Like the lines below, it must follow the full fill,
            // which sets these fields.
            ev.infoContri.infoCadastro.infoEFR.Presente = false;
            ev.ideContri.tpInsc = c.tpInsc;
            ev.ideContri.nrInsc = c.nrInsc;
            // Written as 4, which differs from the 3 of the full fill and from the default 0, so
            // the check below can only match this value.
            ev.infoContri.infoCadastro.indSitPJ = TSituacaoPJ::spIncorporacao;
            EXPECT_TRUE(Aceito(ev));
            EXPECT_EQ(Tem(ev.TextoXML, "indSitPJ"), c.indSitPJ);
            if (c.indSitPJ) {
                EXPECT_EQ(Valor(ev.TextoXML, "indSitPJ"), "4");
            }
            EXPECT_EQ(Valor(ev.TextoXML, "tpInsc"), CodigoReinf(c.tpInsc));
            EXPECT_EQ(Valor(ev.TextoXML, "nrInsc"), c.nrInscEscrito);
        }
    }
}

// The counts sit around the limit: 99 is the last without an alert and 100 the first with one.
// With 150 there is still a single alert, so it is raised for the list and not for each item above
// the limit.
TEST(EvtInfoContri, ListaDeSoftwareHouseTodaEscritaComUmAlertaAPartirDeCem) {
    struct Caso {
        int quantidade;
        bool alerta;
    } casos[] = {{0, false}, {1, false}, {99, false}, {100, true}, {150, true}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quantidade);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtInfoContri ev(&comp);
        PreencherMinimo(ev);
        for (int i = 0; i < c.quantidade; ++i) {
            auto& sh = ev.infoContri.infoCadastro.softHouse.New();
            sh.cnpjSoftHouse = "98765432000100";
            sh.nmRazao = "Software House " + std::to_string(i);
            sh.nmCont = "Contato";
        }
        ASSERT_EQ(ev.infoContri.infoCadastro.softHouse.Count(), std::size_t(c.quantidade));
        ASSERT_TRUE(ev.GerarDocumento());
        const std::string& xml = ev.TextoXML;
        // Going over the limit cuts nothing off: with 150 items, all 150 are written.
        EXPECT_EQ(Contar(xml, "<softHouse>"), std::size_t(c.quantidade));
        // An empty list has no first or last item to look for, and the last name would be built
        // from -1.
        if (c.quantidade > 0) {
            // In list order, right after the contact.
            EXPECT_NE(xml.find("</contato><softHouse><cnpjSoftHouse>98765432000100</cnpjSoftHouse>"
                               "<nmRazao>Software House 0</nmRazao>"),
                      std::string::npos);
            EXPECT_NE(xml.find("<nmRazao>Software House " + std::to_string(c.quantidade - 1) +
                               "</nmRazao><nmCont>Contato</nmCont></softHouse></infoCadastro>"),
                      std::string::npos);
        }
        const auto& alertas = ev.Gerador.ListaDeAlertas;
        if (!c.alerta) {
            EXPECT_TRUE(alertas.empty()) << Alertas(ev);
            // Within the limit, the document is signed and must be accepted. The rest of the loop
            // is about the alert, so these cases stop here.
            ev.DefinirXML(ev.AssinarEvento(ev.TextoXML, "evtInfoContri"));
            EXPECT_TRUE(EventoAceito(ev));
            continue;
        }
        // ASSERT, because the lines below read alertas[0], which does not exist in an empty list.
        ASSERT_EQ(alertas.size(), 1u) << Alertas(ev);
        const std::string fim =
            " ID:/softHouse(Lista de Software House) - Número de ocorrências maior que o máximo "
            "permitido - Máximo 99.";
        // Guards the subtraction below. The sizes are unsigned, so a shorter alert would wrap to a
        // huge position and substr would throw.
        ASSERT_GE(alertas[0].size(), fim.size());
        EXPECT_EQ(alertas[0].substr(alertas[0].size() - fim.size()), fim);
        // rfind limited to position 0 tests whether the text starts with "TAG:". With the ending
        // checked above, whatever lies between the two is left open.
        EXPECT_EQ(alertas[0].rfind("TAG:", 0), 0u);
        // The official schema agrees that this is one too many.
        EXPECT_FALSE(XsdAceita(xml, "evtInfoContribuinte-v2_01_02.xsd"));
    }
}

// Both conditions are needed: a public body and Presente set. A legal entity or an individual with
// the flag set writes nothing, and neither raises an error nor loses acceptance.
TEST(EvtInfoContri, InfoEFRSoParaOrgaoPublicoComPresente) {
    struct Caso {
        const char* nome;
        TContribuinte tipo;
        TTipoInscricao tpInsc;
        std::string nrInsc;
        bool presente;
        bool escreve;
    } casos[] = {
        {"órgão público presente", TContribuinte::tcOrgaoPublico, TTipoInscricao::tiCNPJ,
         "00394460000141", true, true},
        {"órgão público sem Presente", TContribuinte::tcOrgaoPublico, TTipoInscricao::tiCNPJ,
         "00394460000141", false, false},
        {"pessoa jurídica presente", TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCNPJ,
         "11222333000181", true, false},
        {"pessoa física presente", TContribuinte::tcPessoaFisica, TTipoInscricao::tiCPF,
         "52998224725", true, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        comp.Cfg().Geral().TipoContribuinte = c.tipo;
        TevtInfoContri ev(&comp);
        PreencherCompleto(ev, TOperacaoTabela::otInclusao);
        // The overrides come after the full fill, which would otherwise put back its own
        // inscription and infoEFR values.
        ev.ideContri.tpInsc = c.tpInsc;
        ev.ideContri.nrInsc = c.nrInsc;
        auto& efr = ev.infoContri.infoCadastro.infoEFR;
        efr.Presente = c.presente;
        efr.ideEFR = TSimNao::snSim;
        efr.cnpjEFR.clear();  // optional: left out
        EXPECT_TRUE(Aceito(ev));
        EXPECT_EQ(Tem(ev.TextoXML, "infoEFR"), c.escreve);
        if (c.escreve) {
            // With the CNPJ cleared, infoEFR holds ideEFR alone. The search also fixes its place,
            // after the last software house and at the end of the registration.
            EXPECT_NE(ev.TextoXML.find("</softHouse><infoEFR><ideEFR>S</ideEFR></infoEFR>"
                                       "</infoCadastro>"),
                      std::string::npos)
                << ev.TextoXML;
        }
    }
}

// One value is too short, with 10 digits, and one is too long, with 101 characters. Each gives one
// alert, and GerarDocumento still returns true.
TEST(EvtInfoContri, TamanhosForaDosLimitesViramAlertasENaoInterrompem) {
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtInfoContri ev(&comp);
    PreencherMinimo(ev);
    ev.infoContri.infoCadastro.contato.cpfCtt = "5299822472";  // one digit short
    auto& sh = ev.infoContri.infoCadastro.softHouse.New();
    sh.cnpjSoftHouse = "98765432000100";
    sh.nmRazao = std::string(101, 'A');
    sh.nmCont = "Contato";
    ASSERT_TRUE(ev.GerarDocumento());
    const std::string todos = Alertas(ev);
    ASSERT_EQ(ev.Gerador.ListaDeAlertas.size(), 2u) << todos;
    EXPECT_NE(todos.find("/cpfCtt() - Tamanho menor que o mínimo permitido [5299822472]."),
              std::string::npos)
        << todos;
    EXPECT_NE(todos.find("/nmRazao() - Tamanho maior que o máximo permitido [" +
                         std::string(101, 'A') + "]."),
              std::string::npos)
        << todos;
    // Values outside the limits are written as given, neither padded nor cut.
    EXPECT_EQ(Valor(ev.TextoXML, "cpfCtt"), "5299822472");
    EXPECT_EQ(Valor(ev.TextoXML, "nmRazao"), std::string(101, 'A'));
}

TEST(EvtInfoContri, ColecaoDeSoftwareHouse) {
    TSoftwareHouseCollection lista;
    EXPECT_EQ(lista.Count(), 0u);
    lista.New().nmRazao = "A";
    auto& b = lista.New();
    b.nmRazao = "B";
    lista.New();
    EXPECT_EQ(lista.Count(), 3u);
    // References stay valid as the list grows.
    for (int i = 0; i < 100; ++i) lista.New();
    EXPECT_EQ(b.nmRazao, "B");
    EXPECT_EQ(lista[0].nmRazao, "A");
    // Compares addresses and not contents, which proves that Items returns the very object New
    // handed out.
    EXPECT_EQ(&lista.Items(1), &b);
    // 103 equals the count and is therefore the first position past the end; it must throw
    // std::out_of_range.
    EXPECT_THROW(lista.Items(103), std::out_of_range);
    // Comes last because b refers to an item that this removes.
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0u);
}
