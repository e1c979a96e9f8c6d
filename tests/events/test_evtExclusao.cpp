// R-9000: the exclusion event signs, reads back and validates its own document while
// generating, and its errors come without the "ID: " prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/evtExclusao.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// The official layouts, plus 1.5.1, whose documents travel in the 2.1.2 namespace.
const std::vector<TVersaoReinf> kVersoesComXsd = {TVersaoReinf::v2_01_01, TVersaoReinf::v2_01_02,
                                                  TVersaoReinf::v1_05_01};

const std::string kRecibo = "1234567-12-2010-2301-1234567";

// Counts literal text rather than parsed elements. Passing "<SignatureValue" without the closing
// bracket also matches a tag with attributes, and leaves out the end tag, which begins with "</".
std::size_t Contar(const std::string& texto, const std::string& trecho) {
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
    return n;
}

// Joins the alerts one per line, for use in failure messages.
std::string Alertas(const TReinfEvento& ev) {
    std::string r;
    for (const auto& a : ev.Gerador.ListaDeAlertas) r += a + "\n";
    return r;
}

// Sets a valid exclusion of an R-2010 event. The period goes into infoExclusao and not into
// ideEvento, whose period stays empty unless a test sets it.
void Preencher(TevtExclusao& ev) {
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
    ev.infoExclusao.tpEvento = "R-2010";
    ev.infoExclusao.nrRecEvt = kRecibo;
    ev.infoExclusao.perApur = "2019-01";
}

// Message of the exception raised by `f`, or "" when none is raised.
template <class F>
std::string Erro(F&& f) {
    // Only exceptions derived from std::exception become text; others pass through and fail the
    // test. An exception with an empty message would look like success to the caller.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(EvtExclusao, GeracaoJaEntregaODocumentoAssinadoEValidado) {
    for (TVersaoReinf versao : kVersoesComXsd) {
        SCOPED_TRACE(VersaoNome(versao));
        TComponenteReinfTeste comp(versao);
        TevtExclusao ev(&comp);
        Preencher(ev);
        // The nested checks tell two failures apart: an exception ends the test, while a false
        // result is recorded and the test goes on.
        ASSERT_NO_THROW(EXPECT_TRUE(ev.GerarDocumento()));
        EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
        ASSERT_EQ(ev.Id.size(), 36u);
        EXPECT_NE(ev.TextoXML.find("<evtExclusao id=\"" + ev.Id + "\""), std::string::npos);
        EXPECT_EQ(Contar(ev.TextoXML, "<SignatureValue"), 1u) << ev.TextoXML;
        EXPECT_FALSE(ev.TextoAssinado.empty());
        // Straight from generation, before any batch step, both judges accept it.
        EXPECT_TRUE(XmlsecVerifica(ev.TextoXML, "evtExclusao"));
        // The schema name follows the version the event reports, so each layout in the loop
        // selects its own file.
        EXPECT_TRUE(XsdAceita(ev.TextoXML, "evtExclusao-v" + ev.TextoVersao() + ".xsd"));

        // The batch signs the signed document again: still one valid signature.
        const std::string id = ev.Id;
        // The order matters: the newly signed text must be stored by DefinirXML before
        // ValidarEvento runs. The Id was copied beforehand so it can be compared with the one
        // present afterwards.
        ASSERT_NO_THROW({
            ev.DefinirXML(ev.AssinarEvento(ev.TextoXML, "evtExclusao"));
            ev.ValidarEvento(TReinfSchema::schevtExclusao);
        });
        EXPECT_EQ(ev.Id, id);
        EXPECT_EQ(Contar(ev.TextoXML, "<SignatureValue"), 1u) << ev.TextoXML;
        EXPECT_TRUE(EventoAceito(ev));
    }
}

TEST(EvtExclusao, PeriodoSoDentroDeInfoExclusao) {
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    TevtExclusao ev(&comp);
    Preencher(ev);
    // Fields of the periodic form that this kind must not write.
    ev.ideEvento.perApur = "2019-05";
    ev.ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
    ev.ideEvento.nrRecibo = "999";
    ASSERT_NO_THROW(ev.GerarDocumento());
    const std::string& gerado = ev.Gerador.ArquivoFormatoXML;
    // One unbroken string fixes the order of the groups and the absence of anything between them.
    // It also shows the 14-digit nrInsc cut to its first eight digits, 11222333.
    EXPECT_NE(
        gerado.find("<ideEvento><tpAmb>2</tpAmb><procEmi>1</procEmi><verProc>1.0</verProc>"
                    "</ideEvento><ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc>"
                    "</ideContri><infoExclusao><tpEvento>R-2010</tpEvento><nrRecEvt>" +
                    kRecibo + "</nrRecEvt><perApur>2019-01</perApur></infoExclusao></evtExclusao>"),
        std::string::npos)
        << gerado;
    // Exactly one period remains, the 2019-01 of infoExclusao; the 2019-05 set in ideEvento is
    // dropped.
    EXPECT_EQ(Contar(gerado, "<perApur>"), 1u);
    EXPECT_FALSE(Tem(gerado, "indRetif"));
    EXPECT_FALSE(Tem(gerado, "nrRecibo"));
}

TEST(EvtExclusao, PeriodoComOuSemDia) {
    for (const std::string per : {"2019-01", "2024-12-31"}) {
        SCOPED_TRACE(per);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtExclusao ev(&comp);
        Preencher(ev);
        ev.infoExclusao.perApur = per;
        ASSERT_NO_THROW(ev.GerarDocumento());
        EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
        // The period must come out exactly as given, in both the month form and the full date
        // form.
        EXPECT_EQ(Valor(ev.TextoXML, "perApur"), per);
        EXPECT_TRUE(EventoAceito(ev));
    }
}

TEST(EvtExclusao, TipoDeEventoForaDeSeisCaracteresEscritoComAlerta) {
    struct Caso {
        std::string tpEvento;
        std::string alerta;  // "" when none
    } casos[] = {
        {"R-2010", ""},
        {"R-4099", ""},
        {"R-20100", "/tpEvento() - Tamanho maior que o máximo permitido [R-20100]."},
        {"R-201", "/tpEvento() - Tamanho menor que o mínimo permitido [R-201]."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tpEvento);
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
        TevtExclusao ev(&comp);
        Preencher(ev);
        ev.infoExclusao.tpEvento = c.tpEvento;
        // The message is kept rather than letting the exception escape, because the generator's
        // text and alerts must still be examined after a failure.
        std::string erro = Erro([&] { ev.GerarDocumento(); });
        // Wrong lengths are neither cut nor padded: "R-20100" is written whole and "R-201" stays
        // short.
        EXPECT_NE(ev.Gerador.ArquivoFormatoXML.find("<tpEvento>" + c.tpEvento + "</tpEvento>"),
                  std::string::npos);
        if (c.alerta.empty()) {
            EXPECT_EQ(erro, "");
            EXPECT_TRUE(ev.Gerador.ListaDeAlertas.empty()) << Alertas(ev);
            continue;
        }
        // Fatal on purpose, since the next line reads element 0.
        ASSERT_EQ(ev.Gerador.ListaDeAlertas.size(), 1u) << Alertas(ev);
        const std::string& a = ev.Gerador.ListaDeAlertas[0];
        // Guards the subtraction below: with a shorter alert the unsigned difference would wrap
        // round and substr would throw.
        ASSERT_GE(a.size(), c.alerta.size());
        // Compares only the end of the alert, so whatever path precedes /tpEvento() is left
        // unchecked.
        EXPECT_EQ(a.substr(a.size() - c.alerta.size()), c.alerta);
        // The official schema refuses it too, and says so from generation.
        EXPECT_EQ(erro.rfind("Falha na validação dos dados do evento: evtExclusao-v2_01_02", 0), 0u)
            << erro;
    }
}

TEST(EvtExclusao, FalhaDeSchemaSaiDaGeracaoSemPrefixoDeId) {
    for (bool completa : {false, true}) {
        SCOPED_TRACE(completa ? "ExibirErroSchema" : "mensagem curta");
        TComponenteReinfTeste comp(TVersaoReinf::v2_01_01);
        // Selects which text the exception carries: the short message when false, the complete one
        // when true. The event keeps both in either case.
        comp.Cfg().Geral().ExibirErroSchema = completa;
        TevtExclusao ev(&comp);
        Preencher(ev);
        ev.infoExclusao.nrRecEvt = "recibo-invalido";
        std::string erro;
        try {
            ev.GerarDocumento();
            // Reached only if generation does not throw. The failure is not fatal, so the checks
            // below still run.
            ADD_FAILURE() << "a geração devia falhar";
        } catch (const ENvReinfException& e) {
            erro = e.what();
        }
        const std::string curta =
            "Falha na validação dos dados do evento: evtExclusao-v2_01_01\r\n";
        EXPECT_EQ(ev.MensagemValidacao, curta);
        EXPECT_EQ(ev.MensagemValidacaoCompleta.rfind(curta + "\r\n", 0), 0u);
        // The complete message is the short one, another line break and then the details. Being
        // longer than the short text plus those two characters proves that some detail follows.
        EXPECT_GT(ev.MensagemValidacaoCompleta.size(), curta.size() + 2);
        EXPECT_EQ(erro, completa ? ev.MensagemValidacaoCompleta : curta);
        EXPECT_NE(erro.rfind("ID: ", 0), 0u);
        // An empty Id would be found at position 0 and fail this check, so it also depends on the
        // Id having been set.
        EXPECT_EQ(erro.find(ev.Id), std::string::npos);
        // The Id was already read back from the signed document.
        EXPECT_EQ(ev.Id.size(), 36u);
    }
}

TEST(EvtExclusao, FalhaDeAssinaturaSaiComAMesmaMensagemSemPrefixo) {
    TComponenteReinfTeste comp(TVersaoReinf::v2_01_02);
    // The wrong password makes signing fail after the XML has been generated, which is why the
    // generator's text can be reused below.
    comp.Cfg().Certificados().SetSenha("senha-errada");
    TevtExclusao ev(&comp);
    Preencher(ev);
    std::string erro = Erro([&] { ev.GerarDocumento(); });
    // An empty message would pass the prefix check without proving anything, so it is ruled out
    // first.
    ASSERT_FALSE(erro.empty());
    EXPECT_NE(erro.rfind("ID: ", 0), 0u) << erro;

    // What signing alone says about the same certificate.
    TComponenteReinfTeste outro(TVersaoReinf::v2_01_02);
    // A separate component with the same wrong password keeps state from the first attempt out of
    // the comparison.
    outro.Cfg().Certificados().SetSenha("senha-errada");
    TevtExclusao direto(&outro);
    // Signs the very text generated by the first event, so the two messages differ only if
    // GerarDocumento alters what AssinarEvento reports.
    std::string esperado =
        Erro([&] { direto.AssinarEvento(ev.Gerador.ArquivoFormatoXML, "evtExclusao"); });
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(erro, esperado);
}
