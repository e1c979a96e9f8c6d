// Gathering of R-1000, R-2098, R-2099, R-9000 and R-4099 from the request and the demo
// company: the values of each event, the clean-up confirmation, and the documents that
// the Reinf component then generates, signs and validates, judged by the official XSD
// (xmllint) and by xmlsec1 with the test chain.
#include <gtest/gtest.h>

#include "test_banco_apoio.h"
#include "transmission/NvReinf.h"
#include "workflow/Coleta.h"

using namespace nv;
using namespace nvteste;

namespace {

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

::testing::AssertionResult Judges(const TReinfEvento& ev) {
    // The schema file follows the event's own type and layout version, so the same check serves
    // both layouts used in this suite.
    const std::string xsd =
        SchemaNome(TipoEventoSchema(ev.TipoEvento())) + "-v" + ev.TextoVersao() + ".xsd";
    // The random part keeps documents judged by the same process from sharing a name.
    const auto arq = PastaTemp() / ("evento-" + Aleatorio() + ".xml");
    // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
    // before xmllint opens the file.
    std::ofstream(arq, std::ios::binary) << ev.TextoXML;
    TSaida x = Executar("xmllint --noout --nonet --schema " +
                        Aspas(std::string(NV_SCHEMAS_DIR) + "/" + xsd) + " " + Aspas(arq.string()));
    // Without a DTD xmlsec1 does not know which attribute is an ID, so the event element is named
    // for the signature's reference to resolve. Only the root is trusted; the intermediate is
    // offered to complete the chain.
    TSaida s = Executar("xmlsec1 --verify --id-attr:id " + TipoEventoElemento(ev.TipoEvento()) +
                        " --trusted-pem " + Aspas(Pki("ca-raiz.pem")) + " --untrusted-pem " +
                        Aspas(Pki("ca-intermediaria.pem")) + " " + Aspas(arq.string()));
    // Both judges have run by now, and removing the file before looking at their results covers
    // the failure returns too.
    std::filesystem::remove(arq);
    if (x.rc != 0) {
        return ::testing::AssertionFailure() << xsd << " recusou: " << x.texto << "\n"
                                             << ev.TextoXML;
    }
    if (s.rc != 0) return ::testing::AssertionFailure() << "xmlsec1 recusou: " << s.texto;
    return ::testing::AssertionSuccess();
}

// Value of the first element `tag` ("" when absent) and whether it occurs.
std::string Valor(const std::string& xml, const std::string& tag) {
    // Matches the tag written without attributes. For "<tpInsc>1</tpInsc>" the tag has 6 letters,
    // so the value starts at 8, the closing tag is found at 9 and the result is "1".
    std::size_t i = xml.find("<" + tag + ">");
    if (i == std::string::npos) return {};
    i += tag.size() + 2;
    const std::size_t f = xml.find("</" + tag + ">", i);
    return f == std::string::npos ? std::string{} : xml.substr(i, f - i);
}
// Tells an absent element from an empty one, which Valor returns alike as "". Both the opening
// form and the self-closed form count.
bool Tem(const std::string& xml, const std::string& tag) {
    return xml.find("<" + tag + ">") != std::string::npos ||
           xml.find("<" + tag + "/>") != std::string::npos;
}

// Keeps ASCII digits and drops the rest, to compare the punctuated columns of the table with the
// bare numbers in the XML.
std::string SoDigitos(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

}  // namespace

TEST(PerApur, AnoHifenMes) {
    // The year and month are taken by position and joined with a hyphen, with no check of their
    // content: a blank input mask gives four blanks, the hyphen and two blanks, and an empty text
    // gives the hyphen alone.
    EXPECT_EQ(PerApur("11/2026"), "2026-11");
    EXPECT_EQ(PerApur("  /    "), "    -  ");
    EXPECT_EQ(PerApur(""), "-");
}

TEST(ConfirmacaoLimpeza, TresFrasesComLinhaEmBrancoEntreElas) {
    EXPECT_STREQ(kConfirmacaoLimpeza,
                 "!!! Limpeza de dados do Contribuinte em ambiente Restrito !!!\n\n"
                 "Os dados do Contribuinte serão eliminados do ambiente de Produção Restrita "
                 "!!!\n\n"
                 "Confirma envio do evento para Limpar base de dados para o contribuinte "
                 "informado ?");
    EXPECT_EQ(TEntradasEventos{}.edSoftRazao, "NORVALE SOFTWARE LTDA");
}

class Coleta : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be tested here. Going on would load the company through a connection that was never
        // opened.
        if (IsSkipped() || HasFatalFailure()) return;
        Versao(TVersaoReinf::v2_01_02);
        auto& cfg = reinf_.Configuracoes();
        cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
        cfg.Geral().Salvar = false;
        cfg.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
        cfg.Certificados().SetSenha("1234");
        cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
        cfg.WebServices().Ambiente = TnvTipoAmbiente::taHomologacao;
        empresa_.CodEmpresa = "001";
        // Loads the list, the establishment and the fields of 001. Tests that need another company
        // change empresa_ afterwards.
        empresa_.CarregarEmpresa(banco_);
        ASSERT_TRUE(empresa_.Dados.Encontrada);
    }
    void Versao(TVersaoReinf v) { reinf_.Configuracoes().Geral().VersaoDF = v; }
    // The collector works on the fixture's own members, so a test can set entradas_ and then read
    // the resulting events through Listas().
    TColeta NovaColeta() { return TColeta(reinf_, banco_, empresa_, entradas_); }
    TReinfEventos& Listas() { return reinf_.Eventos().ReinfEventos(); }
    // The company 001 column as the database's client reads it.
    std::string Coluna(const std::string& coluna) {
        // Asks the database at each call, so it also sees what a test has just updated.
        return Demo().Sql("SELECT " + coluna + " FROM CTBEMPR2 WHERE E_CO = '001'");
    }

    TNvReinf reinf_;
    TEmpresaAtual empresa_;
    TEntradasEventos entradas_;
};

TEST_P(Coleta, R1000OperacoesECamposDoCadastro) {
    // The index is the value of rdgOperacao: 0 includes, 1 alters, 2 excludes. The name is also
    // the XML group that the event must contain.
    const char* grupos[] = {"inclusao", "alteracao", "exclusao"};
    for (int op = 0; op < 3; ++op) {
        SCOPED_TRACE(grupos[op]);
        // The component outlives each pass, so the previous operation's event is cleared before
        // the count of one and Items(0) are relied on.
        reinf_.Eventos().Limpar();
        entradas_.rdgOperacao = op;
        TColeta c = NovaColeta();
        ASSERT_TRUE(c.PreencherR1000Confirmado());
        ASSERT_EQ(Listas().R1000().Count(), 1);
        // Generates and signs the XML; TextoXML is read after this call, not straight after the
        // gathering.
        reinf_.ProcessarEventos();
        const TevtInfoContri& ev = Listas().R1000().Items(0).Evento();
        const std::string& xml = ev.TextoXML;
        EXPECT_TRUE(Judges(ev));
        EXPECT_TRUE(Tem(xml, grupos[op]));
        EXPECT_EQ(Valor(xml, "tpInsc"), "1");
        // A search from position 0 that must return 0 is a prefix test: nrInsc may hold just the
        // leading digits of the company's CNPJ.
        EXPECT_EQ(SoDigitos(Coluna("E_CGC")).rfind(Valor(xml, "nrInsc"), 0), 0u);
        EXPECT_EQ(Valor(xml, "procEmi"), "1");
        EXPECT_EQ(Valor(xml, "verProc"), "1.0");
        EXPECT_EQ(Valor(xml, "iniValid"), "2019-01");
        EXPECT_FALSE(Tem(xml, "fimValid"));
        // An exclusion carries no registration data, so the checks on those fields below do not
        // apply to it.
        if (op == 2) {
            EXPECT_FALSE(Tem(xml, "infoCadastro"));
            continue;
        }
        EXPECT_EQ(Valor(xml, "classTrib"), "99");
        EXPECT_EQ(Valor(xml, "indEscrituracao"), "1");
        EXPECT_EQ(Valor(xml, "indDesoneracao"), "1");
        EXPECT_EQ(Valor(xml, "indAcordoIsenMulta"), "0");
        EXPECT_EQ(Valor(xml, "indSitPJ"), "0");
        EXPECT_EQ(Valor(xml, "nmCtt"), Coluna("E_RNO"));
        EXPECT_EQ(Valor(xml, "cpfCtt"), SoDigitos(Coluna("E_RCI")));
        // Area code and number are joined with nothing between them.
        EXPECT_EQ(Valor(xml, "foneFixo"), Coluna("E_DDD") + Coluna("E_TEL"));
        EXPECT_EQ(Valor(xml, "foneCel"), Coluna("E_TEX"));
        EXPECT_EQ(Valor(xml, "email"), Coluna("E_EMAIL"));
        EXPECT_EQ(Valor(xml, "cnpjSoftHouse"), "11222333000181");
        EXPECT_EQ(Valor(xml, "nmRazao"), "NORVALE SOFTWARE LTDA");
        EXPECT_EQ(Valor(xml, "nmCont"), "SUPORTE NORVALE");
    }
}

TEST_P(Coleta, R1000LimpezaSoComConfirmacao) {
    // Alteration and the tick, together with the restricted environment set in SetUp, are what
    // make this a clean-up.
    entradas_.rdgOperacao = 1;
    entradas_.chk1000Limpar = true;
    std::vector<std::string> perguntas;
    // The question is asked in both passes, whatever the answer, which is why two texts are
    // expected after the loop.
    for (bool resposta : {true, false}) {
        SCOPED_TRACE(resposta ? "Sim" : "Não");
        reinf_.Eventos().Limpar();
        TColeta c = NovaColeta();
        c.OnConfirmarLimpeza = [&](const std::string& texto) {
            perguntas.push_back(texto);
            return resposta;
        };
        EXPECT_TRUE(c.Limpeza());
        // The result follows the answer. A refusal leaves the R-1000 list empty, so the pass must
        // end before Items(0) is read.
        EXPECT_EQ(c.PreencherR1000Confirmado(), resposta);
        EXPECT_EQ(Listas().R1000().Count(), resposta ? 1 : 0);
        if (!resposta) continue;
        reinf_.ProcessarEventos();
        const TevtInfoContri& ev = Listas().R1000().Items(0).Evento();
        EXPECT_TRUE(Judges(ev));
        EXPECT_TRUE(Tem(ev.TextoXML, "alteracao"));
        // The clean-up goes out as an ordinary alteration marked by these two values; a normal one
        // has "99" and "1.0" here.
        EXPECT_EQ(Valor(ev.TextoXML, "classTrib"), "00");
        EXPECT_EQ(Valor(ev.TextoXML, "verProc"), "RemoverContribuinte");
    }
    ASSERT_EQ(perguntas.size(), 2u);
    EXPECT_EQ(perguntas[0], kConfirmacaoLimpeza);

    // Nobody to ask: the clean-up is not sent.
    reinf_.Eventos().Limpar();
    // The operation and the tick are still those of a clean-up, but this new collector has no
    // OnConfirmarLimpeza, which counts as a refusal.
    EXPECT_FALSE(NovaColeta().PreencherR1000Confirmado());
    EXPECT_EQ(Listas().R1000().Count(), 0);
}

TEST_P(Coleta, R1000SemPerguntaForaDaLimpeza) {
    struct Caso {
        const char* nome;
        TnvTipoAmbiente ambiente;
        int operacao;
        bool marca;
    };
    // Production never cleans up: the tick is ignored there.
    const std::vector<Caso> casos = {
        {"produção, alteração, marcada", TnvTipoAmbiente::taProducao, 1, true},
        {"restrita, inclusão, marcada", TnvTipoAmbiente::taHomologacao, 0, true},
        {"restrita, alteração, sem marca", TnvTipoAmbiente::taHomologacao, 1, false},
    };
    for (const auto& k : casos) {
        SCOPED_TRACE(k.nome);
        reinf_.Eventos().Limpar();
        reinf_.Configuracoes().WebServices().Ambiente = k.ambiente;
        entradas_.rdgOperacao = k.operacao;
        entradas_.chk1000Limpar = k.marca;
        TColeta c = NovaColeta();
        // Being called at all is the failure. It still returns true so that the gathering goes on
        // and the remaining checks run.
        c.OnConfirmarLimpeza = [](const std::string&) {
            ADD_FAILURE() << "pergunta fora da limpeza";
            return true;
        };
        EXPECT_FALSE(c.Limpeza());
        EXPECT_TRUE(c.PreencherR1000Confirmado());
        reinf_.ProcessarEventos();
        const TevtInfoContri& ev = Listas().R1000().Items(0).Evento();
        EXPECT_EQ(Valor(ev.TextoXML, "classTrib"), "99");
        EXPECT_EQ(Valor(ev.TextoXML, "verProc"), "1.0");
    }
}

TEST_P(Coleta, R2099IndicadoresEResponsavelDoCadastro) {
    // Runs after SetUp has loaded the company, so the event must pick up the responsible person
    // from the table when it is filled. The blanks around name and e-mail must be trimmed.
    Demo().Sql(
        "UPDATE CTBEMPR2 SET E_NOC = '  Roberto Menezes ', "
        "E_CONT_EMAIL = ' resp@serraazul.ind.br ' WHERE E_CO = '001'");
    entradas_.fecha00 = "11/2026";
    // These are option positions, not truth values: 0 is "Sim" and gives "S", 1 is "Não" and gives
    // "N". So inf_a2 = 1 makes evtServTm "N", and inf_b2 = 0 makes evtCPRB "S".
    entradas_.inf_a2 = 1;  // "Não"
    entradas_.inf_b2 = 0;  // "Sim"
    NovaColeta().PreencherR2099();
    reinf_.ProcessarEventos();
    const TevtFechaEvPer& ev = Listas().R2099().Items(0).Evento();
    const std::string& xml = ev.TextoXML;
    EXPECT_TRUE(Judges(ev));
    EXPECT_EQ(Valor(xml, "perApur"), "2026-11");
    EXPECT_EQ(Valor(xml, "nmResp"), "Roberto Menezes");
    EXPECT_EQ(Valor(xml, "cpfResp"), SoDigitos(Coluna("E_CIC")));
    EXPECT_EQ(Valor(xml, "email"), "resp@serraazul.ind.br");
    EXPECT_FALSE(Tem(xml, "telefone"));
    EXPECT_EQ(Valor(xml, "evtServTm"), "N");
    EXPECT_EQ(Valor(xml, "evtCPRB"), "S");
    // Nothing above sets these indicators, so they must come out as "N".
    for (const char* t :
         {"evtServPr", "evtAssDespRec", "evtAssDespRep", "evtComProd", "evtAquis"}) {
        EXPECT_EQ(Valor(xml, t), "N") << t;
    }
    EXPECT_FALSE(Tem(xml, "compSemMovto"));

    // The other way round, and a company with no record: no responsible person at all.
    reinf_.Eventos().Limpar();
    entradas_.inf_a2 = 0;
    entradas_.inf_b2 = 1;
    // Only the code changes; the fields loaded for 001 stay in empresa_.Dados. The responsible
    // person is looked up by code, finds no row, and the whole ideRespInf group is left out
    // instead of being sent empty.
    empresa_.CodEmpresa = "999";
    NovaColeta().PreencherR2099();
    reinf_.ProcessarEventos();
    const TevtFechaEvPer& sem = Listas().R2099().Items(0).Evento();
    EXPECT_TRUE(Judges(sem));
    EXPECT_FALSE(Tem(sem.TextoXML, "ideRespInf"));
    EXPECT_EQ(Valor(sem.TextoXML, "evtServTm"), "S");
    EXPECT_EQ(Valor(sem.TextoXML, "evtCPRB"), "N");
}

TEST_P(Coleta, R2098R9000R4099) {
    entradas_.reabre00 = "10/2026";
    entradas_.exc00 = "09/2026";
    // The blanks around the receipt must not reach nrRecEvt, as checked at the end.
    entradas_.edRecibo = "  5127-02-2010-2610-5127 ";
    entradas_.cbEvento = "R-2060";
    entradas_.comp_4099 = "11/2026";
    // One collector serves both passes, so the change of acao_4099 inside the loop must reach it
    // after its construction.
    TColeta c = NovaColeta();
    for (int acao : {0, 1}) {
        SCOPED_TRACE(acao);
        reinf_.Eventos().Limpar();
        c.PreencherR2098();
        c.PreencherR9000();
        entradas_.acao_4099 = acao;
        c.PreencherR4099();
        c.PreencherR4099();  // each routine replaces its list
        EXPECT_EQ(Listas().R4099().Count(), 1);
        reinf_.ProcessarEventos();
        const TevtFech& fech = Listas().R4099().Items(0).Evento();
        EXPECT_TRUE(Judges(fech));
        EXPECT_EQ(Valor(fech.TextoXML, "perApur"), "2026-11");
        // The option position goes into the XML unchanged: 0 gives "0" and 1 gives "1".
        EXPECT_EQ(Valor(fech.TextoXML, "fechRet"), acao == 0 ? "0" : "1");
        EXPECT_EQ(Valor(fech.TextoXML, "nmResp"), Coluna("E_NOC"));
        EXPECT_EQ(Valor(fech.TextoXML, "cpfResp"), SoDigitos(Coluna("E_CIC")));
    }

    // The lists are cleared at the start of a pass, not at its end, so the R-2098 and R-9000
    // events of the last pass are still here, already processed.
    const TevtReabreEvPer& reabre = Listas().R2098().Items(0).Evento();
    EXPECT_TRUE(Judges(reabre));
    EXPECT_EQ(Valor(reabre.TextoXML, "perApur"), "2026-10");
    EXPECT_EQ(Valor(reabre.TextoXML, "verProc"), "1.0");

    const TevtExclusao& exc = Listas().R9000().Items(0).Evento();
    EXPECT_TRUE(Judges(exc));
    EXPECT_EQ(Valor(exc.TextoXML, "tpEvento"), "R-2060");
    EXPECT_EQ(Valor(exc.TextoXML, "nrRecEvt"), "5127-02-2010-2610-5127");
    EXPECT_EQ(Valor(exc.TextoXML, "perApur"), "2026-09");
}

// The previous layout too, and the CNPJ of the company chosen afterwards.
TEST_P(Coleta, OutroLeiauteEOutraEmpresa) {
    // Replaces the version set in SetUp before any event is gathered. Judges then picks the schema
    // of this layout from the events themselves.
    Versao(TVersaoReinf::v2_01_01);
    // Index 1 is company 002. This reloads the company fields, where setting CodEmpresa alone
    // would keep the CNPJ of 001.
    empresa_.EscolherEmpresa(banco_, 1);
    ASSERT_EQ(empresa_.CodEmpresa, "002");
    entradas_.reabre00 = entradas_.fecha00 = entradas_.exc00 = entradas_.comp_4099 = "11/2026";
    entradas_.inf_a2 = entradas_.inf_b2 = 0;
    entradas_.edRecibo = "1234-01-2010-2611-1234";
    entradas_.cbEvento = "R-2010";
    TColeta c = NovaColeta();
    ASSERT_TRUE(c.PreencherR1000Confirmado());
    c.PreencherR2098();
    c.PreencherR2099();
    c.PreencherR9000();
    c.PreencherR4099();
    reinf_.ProcessarEventos();
    const std::string cnpj002 =
        SoDigitos(Demo().Sql("SELECT E_CGC FROM CTBEMPR2 WHERE E_CO = '002'"));
    int vistos = 0;
    // Walks the lists through their common base, so the same checks cover the five kinds of event
    // without naming them.
    for (TReinfCollectionBase* lista : Listas().Listas()) {
        for (int i = 0; i < lista->Count(); ++i, ++vistos) {
            const TReinfEvento& ev = lista->Evento(i);
            SCOPED_TRACE(TipoEventoCodigo(ev.TipoEvento()));
            EXPECT_TRUE(Judges(ev));
            // The same prefix test as for R-1000, against 002: an event still carrying the number
            // of 001 would fail.
            EXPECT_EQ(cnpj002.rfind(Valor(ev.TextoXML, "nrInsc"), 0), 0u);
            EXPECT_NE(ev.TextoXML.find("/v2_01_01"), std::string::npos);
        }
    }
    // Five routines were called and each leaves one event. Without this count the loops would also
    // pass on empty lists.
    EXPECT_EQ(vistos, 5);
}

// Runs the TEST_P bodies of this suite on the four engines, under the same skip rule in SetUp.
NV_INSTANCIAR_MOTORES(Coleta);
