// The R-2060 screen on a small ledger, on SQLite and on PostgreSQL: the month's CPRB
// revenue accounts with revenue and tax (200 at 1.5 % is 3.00, 8.339 is cut to 8.33, a
// zero credit is not listed, a negative revenue lowers the total), the totals and the
// enable rule, the period refused before any query, and the event built from the grid's
// texts (two accounts of one activity make one activity code, a zero-rate activity none),
// judged by the official XSD of both 2.1 layouts and by xmlsec1.
#include <gtest/gtest.h>

#include "test_coleta_apoio.h"
#include "workflow/TelaCPRB.h"

using namespace nv;
using namespace nvteste;
using namespace nvcoleta;

namespace {

using T = TTipoEventoReinf;

// The accepted form is exactly two month digits from 01 to 12, a slash and four year digits.
// Nothing is trimmed or padded: "1/2026" fails for its missing zero and "11/2026 " for one
// trailing blank. The same month range guards the column names, where months 0 and 13 throw
// instead of naming a balance column that cannot be right.
TEST(PeriodoCPRB, MesDe01A12EAnoComQuatroDigitos) {
    struct Caso {
        const char* periodo;
        bool valido;
    } casos[] = {
        {"01/2026", true},  {"12/1999", true},  {"00/2026", false},  {"13/2026", false},
        {"1/2026", false},  {"11/26", false},   {"11/20  ", false},  {"  /    ", false},
        {"ab/2026", false}, {"11-2026", false}, {"11/2026 ", false},
    };
    for (const Caso& c : casos) EXPECT_EQ(PeriodoCPRBValido(c.periodo), c.valido) << c.periodo;
    EXPECT_STREQ(ColunaCreditoDoMes(1), "S_CRE01");
    EXPECT_STREQ(ColunaDebitoDoMes(12), "S_DEB12");
    EXPECT_THROW(ColunaCreditoDoMes(13), std::out_of_range);
    EXPECT_THROW(ColunaDebitoDoMes(0), std::out_of_range);
}

// Replaces the ledger with a known one before each test, so the expected amounts can be worked out
// by hand. The request, screen recorder and database objects come from the base fixture; the tests
// change only the period, the mode or a few balances.
class TelaCPRB : public TesteColeta {
  protected:
    void SetUp() override {
        TesteColeta::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here; otherwise the inserts below would run on a fixture that was not
        // prepared.
        if (IsSkipped() || HasFatalFailure()) return;
        // A chart "P99" for 2026 and November's balances of establishment 001; the other
        // rows are there to be left out (another month, year, establishment, chart, and a
        // revenue not subject to CPRB).
        std::string sql =
            "DELETE FROM CTBSALD2; DELETE FROM CTBCONTA; DELETE FROM REINF_TABELA09; "
            "DELETE FROM CTBEXERC;"
            "INSERT INTO CTBEXERC VALUES ('001', 2026, 'P99');"
            "INSERT INTO CTBEXERC VALUES ('001', 2025, 'P98');"
            "INSERT INTO REINF_TABELA09 VALUES ('10000101', 'A', 1.5);"
            "INSERT INTO REINF_TABELA09 VALUES ('20000301', 'B', 4.5);"
            "INSERT INTO REINF_TABELA09 VALUES ('30000101', 'C', 0);"
            "INSERT INTO REINF_TABELA09 VALUES ('40000101', 'D', 2);";
        // Accounts 10, 11, 12, 14 and 15 should reach the November grid. Account 13 has a debit
        // but no credit, which shows that the credit decides the listing, and 16 carries "N" for
        // CPRB. The P98 row repeats code 10, so a lookup that ignored the chart would find two
        // accounts.
        struct Conta {
            const char *plano, *codigo, *classificador, *descricao, *cprb, *atividade;
        } contas[] = {
            {"P99", "10", "3.1.01", "RECEITA DE SERVICOS", "S", "10000101"},
            {"P99", "11", "3.1.02", "VENDA DE ESTRUTURAS", "S", "20000301"},
            {"P99", "12", "3.1.03", "VENDA DE ESTRUTURAS SOB ENCOMENDA", "S", "20000301"},
            {"P99", "13", "3.1.04", "RECEITA SEM CREDITO NO MES", "S", "10000101"},
            {"P99", "14", "3.1.05", "DEVOLUCOES MAIORES QUE AS VENDAS", "S", "40000101"},
            {"P99", "15", "3.1.06", "ATIVIDADE DE ALIQUOTA ZERO", "S", "30000101"},
            {"P99", "16", "3.1.07", "RECEITA FORA DA CPRB", "N", "10000101"},
            {"P98", "10", "3.1.01", "PLANO ANTIGO", "S", "10000101"},
        };
        // This INSERT names no columns, so the values must stay in the table's own column order.
        for (const Conta& c : contas)
            sql += std::string("INSERT INTO CTBCONTA VALUES ('") + c.plano + "', '" + c.codigo +
                   "', '" + c.classificador + "', '" + c.descricao + "', '" + c.cprb + "', '" +
                   c.atividade + "');";
        // Amounts are kept as text and go into the SQL unquoted, so 185.31 arrives as that decimal
        // literal without passing through a double. The figures to be left out (5000, 7777, 8888,
        // 999) are large, so a forgotten filter shows up at once in the totals.
        struct Saldo {
            const char *filial, *conta;
            int ano;
            const char *credito11, *debito11, *credito10;
        } saldos[] = {
            {"001", "10", 2026, "200", "0", "5000"}, {"001", "11", 2026, "185.31", "0", "0"},
            {"001", "12", 2026, "100", "0", "0"},    {"001", "13", 2026, "0", "50", "0"},
            {"001", "14", 2026, "100", "300", "0"},  {"001", "15", 2026, "1000", "0", "0"},
            {"001", "16", 2026, "999", "0", "0"},    {"002", "10", 2026, "7777", "0", "0"},
            {"001", "10", 2025, "8888", "0", "0"},
        };
        // Only three monthly columns are set. The other months stay without movement, which the
        // January case of the button test counts on.
        for (const Saldo& s : saldos)
            sql += std::string(
                       "INSERT INTO CTBSALD2 (S_EMP, S_FIL, S_ANO, S_CON, S_CRE11, "
                       "S_DEB11, S_CRE10) VALUES ('001', '") +
                   s.filial + "', " + std::to_string(s.ano) + ", '" + s.conta + "', " +
                   s.credito11 + ", " + s.debito11 + ", " + s.credito10 + ");";
        Demo().Sql(sql);
        entradas_.Selecionar(T::teR2060);
        entradas_.cprb00 = "11/2026";
    }

    TTelaCPRB& Tela() { return *servicos_->TelaCPRB(); }
};

// Opens the screen through the request and compares every cell. Revenue is credit minus debit, so
// account 14 gives 100 - 300 = -200.00 and, at 2 %, a tax of -4.00.
TEST_P(TelaCPRB, ContasDoMesComReceitaImpostoETotais) {
    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_EQ(req_->Titulo(), "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB");
    EXPECT_TRUE(req_->PainelAberto());
    // The chart is not an input: it is found from the fiscal year of the period, here the 2026 row
    // of CTBEXERC.
    EXPECT_EQ(estado_.PlanoContas, "P99");
    const TTelaCPRB& t = Tela();
    EXPECT_EQ(t.Periodo(), "11/2026");
    // Rows are expected by activity code, not by classifier: account 15 (activity 30000101) stands
    // before account 14 (40000101), although 3.1.05 precedes 3.1.06.
    const std::vector<std::array<std::string, TTelaCPRB::kColunas>> esperadas = {
        {"10", "3.1.01", "RECEITA DE SERVICOS", "200.00", "10000101", "1.50", "3.00"},
        {"11", "3.1.02", "VENDA DE ESTRUTURAS", "185.31", "20000301", "4.50", "8.33"},
        {"12", "3.1.03", "VENDA DE ESTRUTURAS SOB ENCOMENDA", "100.00", "20000301", "4.50", "4.50"},
        {"15", "3.1.06", "ATIVIDADE DE ALIQUOTA ZERO", "1000.00", "30000101", "0.00", "0.00"},
        {"14", "3.1.05", "DEVOLUCOES MAIORES QUE AS VENDAS", "-200.00", "40000101", "2.00",
         "-4.00"},
    };
    ASSERT_EQ(t.LinhasPreenchidas(), static_cast<int>(esperadas.size()));
    // The grid keeps its resting height with five accounts in it, so RowCount does not tell how
    // many rows hold data; LinhasPreenchidas does.
    EXPECT_EQ(t.RowCount(), TTelaCPRB::kLinhasEmRepouso);
    // Row 0 holds the headings, hence the + 1 on the grid side.
    for (std::size_t i = 0; i < esperadas.size(); ++i)
        for (int c = 0; c < TTelaCPRB::kColunas; ++c)
            EXPECT_EQ(t.Celula(static_cast<int>(i) + 1, c),
                      esperadas[i][static_cast<std::size_t>(c)])
                << "linha " << i + 1 << " coluna " << c;
    EXPECT_EQ(t.Celula(0, TTelaCPRB::kImposto), "IMPOSTO");
    // 200 + 185.31 + 100 + 1000 - 200; 3.00 + 8.33 + 4.50 + 0 - 4.00
    EXPECT_EQ(t.Vlr1().Texto(), "1285.3100");
    EXPECT_EQ(t.Vlr2().Texto(), "11.8300");
    EXPECT_EQ(t.Vlr3().Texto(), "0.0000");
    EXPECT_TRUE(t.EnviarHabilitado());
    EXPECT_EQ(t.EnviarCaption(), "Enviar Agora");
    EXPECT_EQ(t.Protocolo(), "");

    // "Gerar XML" gives the other caption.
    req_->Sair();
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    EXPECT_EQ(Tela().EnviarCaption(), "Gerar Agora");
}

// The button needs both total revenue and total tax above zero. September gives 100 - 150 = -50
// and is refused on revenue; August gives 100 at 0 %, so its revenue passes and its tax does not.
TEST_P(TelaCPRB, BotaoSoComReceitaEImpostoAcimaDeZero) {
    struct Caso {
        const char* preparo;
        const char* periodo;
        bool habilitado;
        int linhas;
        const char* plano;
    } casos[] = {
        // No fiscal year 2027: no chart, no rows.
        {"", "11/2027", false, 0, ""},
        // October: only account 10 has credit.
        {"", "10/2026", true, 1, "P99"},
        // A month whose revenue is all returned: listed, total below zero.
        {"UPDATE CTBSALD2 SET S_CRE09 = 100, S_DEB09 = 150 WHERE S_CON = '10'", "09/2026", false, 1,
         "P99"},
        // Revenue only of the zero-rate activity: no tax.
        {"UPDATE CTBSALD2 SET S_CRE08 = 100 WHERE S_CON = '15' AND S_FIL = '001'", "08/2026", false,
         1, "P99"},
        // A month without any movement.
        {"", "01/2026", false, 0, "P99"},
    };
    // The cases share one database and their updates add up. Each update touches a month that no
    // other case reads, so keep that separation when adding one.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.periodo);
        if (*c.preparo) Demo().Sql(c.preparo);
        entradas_.cprb00 = c.periodo;
        ASSERT_TRUE(req_->Gerar(kModoGerar));
        EXPECT_EQ(Tela().EnviarHabilitado(), c.habilitado);
        EXPECT_EQ(Tela().LinhasPreenchidas(), c.linhas);
        EXPECT_EQ(estado_.PlanoContas, c.plano);
        // A disabled button does nothing.
        const int geracoes = req_->GeracoesNoUltimoEnvio();
        // Enviar is called directly, as a click would do. The generation count is compared with
        // the value read just before and not with zero, so the check does not depend on what
        // earlier passes left there.
        if (!c.habilitado) {
            Tela().Enviar(*req_);
            EXPECT_TRUE(req_->PainelAberto());
            EXPECT_EQ(req_->GeracoesNoUltimoEnvio(), geracoes);
        }
        req_->Sair();
    }
}

TEST_P(TelaCPRB, PeriodoComMesInvalidoRecusadoAntesDeConsultar) {
    for (const char* periodo : {"13/2026", "00/2026", "11/20  "}) {
        SCOPED_TRACE(periodo);
        entradas_.cprb00 = periodo;
        // The recorder outlives the pass, and the comparison below wants exactly one message.
        tela_.mensagens.clear();
        EXPECT_FALSE(req_->Gerar(kModoGerar));
        EXPECT_EQ(tela_.mensagens, std::vector<std::string>{std::string(kMsgPeriodoInvalido)});
        EXPECT_FALSE(req_->PainelAberto());
    }
    // The screen itself asks nothing of a closed database for such a month.
    banco_.Desconectar();
    // With the connection closed, any query would fail with an error of its own. Getting the
    // period message instead proves that the month is checked first. Called directly, the screen
    // throws; through Gerar the same refusal is a message and a false result.
    try {
        Tela().Abrir("13/2026");
        ADD_FAILURE() << "aceito";
    } catch (const ENvException& e) {
        EXPECT_EQ(e.what(), std::string(kMsgPeriodoInvalido));
    }
    EXPECT_EQ(Tela().LinhasPreenchidas(), 0);
}

TEST_P(TelaCPRB, ValorNaoNumericoNoRazaoNomeiaContaEColuna) {
    // PostgreSQL refuses text in a numeric column, so the column type is changed first. SQLite
    // stores the text as it is and needs no such step.
    Demo().Sql(std::string(Postgres() ? "ALTER TABLE CTBSALD2 ALTER COLUMN S_DEB11 TYPE "
                                        "VARCHAR(20); "
                                      : "") +
               "UPDATE CTBSALD2 SET S_DEB11 = '1.234,00' WHERE S_CON = '12' AND S_FIL = '001'");
    try {
        req_->Gerar(kModoGerar);
        ADD_FAILURE() << "aceito";
    } catch (const ENvException& e) {
        EXPECT_EQ(e.what(), std::string("Valor não numérico em S_DEB11 da conta 12: \"1.234,00\". "
                                        "Corrija-o no ERP antes de gerar o R-2060."));
    }
    // Account 12 comes third in the listing, after rows whose values convert well. The grid must
    // still end empty, with no partial result left on view and the button off.
    EXPECT_FALSE(req_->PainelAberto());
    EXPECT_EQ(Tela().LinhasPreenchidas(), 0);
    EXPECT_FALSE(Tela().EnviarHabilitado());
}

TEST_P(TelaCPRB, EventoDaTelaEmAmbosOsLeiautes) {
    // Both passes use the same request and component, so the second also shows that the first
    // one's event does not pile up: the R-2060 list must again hold exactly one.
    for (const TLeiaute& leiaute : kLeiautes2x) {
        SCOPED_TRACE(leiaute.sufixo);
        entradas_.cbVersaoDF = static_cast<int>(leiaute.versao);
        tela_.mensagens.clear();
        tela_.gerados.clear();
        ASSERT_TRUE(req_->Gerar(kModoGerar));
        Tela().Enviar(*req_);
        EXPECT_EQ(tela_.mensagens, std::vector<std::string>{"XML Gerado com Sucesso!"});
        EXPECT_FALSE(req_->PainelAberto());

        // The event as built from the grid.
        auto& lista = reinf_.Eventos().ReinfEventos().R2060();
        ASSERT_EQ(lista.Count(), 1u);
        const TevtCPRB& ev = lista[0].Evento();
        EXPECT_EQ(ev.ideEvento.indRetif, TIndicadorRetificacao::irOriginal);
        EXPECT_EQ(ev.ideEvento.perApur, "2026-11");
        EXPECT_EQ(ev.ideEvento.verProc, "1.0");
        EXPECT_EQ(ev.ideContri.nrInsc, estado_.Empresa.Dados.EmitCNPJ);
        const TideEstab& e = ev.infoCPRB.ideEstab;
        EXPECT_EQ(e.tpInscEstab, TTipoInscricao::tiCNPJ);
        EXPECT_EQ(e.nrInscEstab, estado_.Empresa.Dados.EmitCNPJ);
        // The totals cover the whole grid, while the activity codes cover only part of it: 200 +
        // 285.31 = 485.31 against 1285.31. The difference is the 1000 of the zero-rate account and
        // the -200 of account 14.
        EXPECT_DOUBLE_EQ(e.vlrRecBrutaTotal, 1285.31);
        EXPECT_DOUBLE_EQ(e.vlrCPApurTotal, 11.83);
        EXPECT_DOUBLE_EQ(e.vlrCPRBSuspTotal, 0);
        // Two accounts of 20000301 make one code; the zero-rate 30000101 and the negative
        // 40000101 make none.
        ASSERT_EQ(e.tipoCod.Count(), 2u);
        EXPECT_EQ(e.tipoCod[0].codAtivEcon, "10000101");
        EXPECT_DOUBLE_EQ(e.tipoCod[0].vlrRecBrutaAtiv, 200);
        EXPECT_DOUBLE_EQ(e.tipoCod[0].vlrBcCPRB, 200);
        EXPECT_DOUBLE_EQ(e.tipoCod[0].vlrCPRBapur, 3);
        EXPECT_EQ(e.tipoCod[1].codAtivEcon, "20000301");
        // Accounts 11 and 12 are added up: 185.31 + 100 = 285.31 in revenue and 8.33 + 4.50 =
        // 12.83 in tax, from the amounts already cut to cents in the grid.
        EXPECT_DOUBLE_EQ(e.tipoCod[1].vlrRecBrutaAtiv, 285.31);
        EXPECT_DOUBLE_EQ(e.tipoCod[1].vlrExcRecBruta, 0);
        EXPECT_DOUBLE_EQ(e.tipoCod[1].vlrAdicRecBruta, 0);
        EXPECT_DOUBLE_EQ(e.tipoCod[1].vlrCPRBapur, 12.83);
        EXPECT_EQ(e.tipoCod[1].tipoAjuste.Count(), 0u);
        EXPECT_EQ(e.tipoCod[1].infoProc.Count(), 0u);

        const auto textos =
            Aceitos(std::string("evtInfoCPRB-") + leiaute.sufixo + ".xsd", "evtCPRB");
        ASSERT_EQ(textos.size(), 1u);
        // The XML writes amounts with a decimal comma. A zero suspended total leaves its element
        // out, whereas the zero exclusions and additions inside tipoCod are written as 0,00.
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrRecBrutaTotal"), "1285,31");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrCPApurTotal"), "11,83");
        EXPECT_EQ(textos[0].find("<vlrCPRBSuspTotal>"), std::string::npos);
        // One unbroken text is searched for, so it fixes the order of the elements as well as
        // their values, and nothing may stand between them.
        EXPECT_NE(textos[0].find("<tipoCod><codAtivEcon>20000301</codAtivEcon><vlrRecBrutaAtiv>"
                                 "285,31</vlrRecBrutaAtiv><vlrExcRecBruta>0,00</vlrExcRecBruta>"
                                 "<vlrAdicRecBruta>0,00</vlrAdicRecBruta><vlrBcCPRB>285,31"
                                 "</vlrBcCPRB><vlrCPRBapur>12,83</vlrCPRBapur></tipoCod>"),
                  std::string::npos)
            << textos[0];
    }
}

NV_INSTANCIAR_MOTORES(TelaCPRB);

}  // namespace
