// The R-2060 screen `tela4` of the window on the demo ERP database: its controls, columns
// and captions; the grid and totals of a month with the enable rule of `enviar_cprb`;
// "Gerar Agora" and "Enviar Agora"; a period refused before the screen opens; "Gerar
// Agora" generating the event (judged by the official XSD and xmlsec1) and closing the
// panels; and the close label.
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include "app/CurrencyEdit.h"
#include "app/PainelCPRB.h"
#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_bancada.h"
#include "support_dialogos.h"
#include "workflow/TelaCPRB.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

// Drives the R-2060 panel and checks it against the demo ERP database, the captured dialogs and
// the XML left on disk. Apart from the layout test, which builds a bare panel, the tests open a
// fresh window through Pedir(), which chooses the event, types a period and clicks one of the two
// request buttons; the checks then read `tela4` and its window. The database is prepared once for
// the whole class, while the dialog capture is renewed around every test and data row, so message
// lists start empty. Expected figures come from SQL run on the same ledger, not from constants.
class TestePainelCPRB : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controles_colunas_e_legendas();
    void grade_e_totais_do_mes();
    void regra_de_habilitacao_data();
    void regra_de_habilitacao();
    void periodo_invalido_nao_abre_a_tela();
    void gerar_agora_gera_e_fecha();
    void x_fecha_e_devolve_os_paineis();

  private:
    // The window with R-2060 chosen for `periodo`, after "Gerar XML" or "Gerar e Enviar".
    std::unique_ptr<TForm2> Pedir(const QString& periodo, bool enviar);

    // FBancada is constructed from this member, and members are built in declaration order, so it
    // has to stay above FBancada.
    TAmbienteTeste FAmbiente;
    TBancadaDemo FBancada{FAmbiente};
    // Held by pointer so that init() and cleanup() can give each test a capture of its own; tests
    // read its Mensagens and Erros after a click.
    std::unique_ptr<TCapturaDialogos> FDialogos;
};

void TestePainelCPRB::initTestCase() {
    QString erro;
    // A QSKIP inside initTestCase() skips the test functions that follow as well, so a machine
    // that cannot prepare the demo database reports a skip, with the reason in `erro`, and not a
    // row of failures.
    if (!FBancada.Preparar(false, erro)) QSKIP(qPrintable(erro));
}

void TestePainelCPRB::init() {
    FDialogos = std::make_unique<TCapturaDialogos>();
}

void TestePainelCPRB::cleanup() {
    // Destroys the capture before the next init(). Without this the assignment there would build
    // the new capture while the old one still existed.
    FDialogos.reset();
}

// Returns null when the window cannot be opened, so callers check the pointer before touching a
// panel. The click is handled before it returns: the tests read the result at once, without
// running an event loop.
std::unique_ptr<TForm2> TestePainelCPRB::Pedir(const QString& periodo, bool enviar) {
    auto j = FBancada.AbrirJanela();
    if (!j) return nullptr;
    // The event has to be chosen before the request button is clicked, because that click acts on
    // the current choice and on the period in cprb00.
    j->Radios.value(TTipoEventoReinf::teR2060)->click();
    j->cprb00->setText(periodo);
    (enviar ? j->btnEnviar : j->btnGerar)->click();
    return j;
}

void TestePainelCPRB::controles_colunas_e_legendas() {
    // Built without a window or a month, so the checks below see the state the panel has by
    // itself.
    TPainelCPRB p;
    QCOMPARE(p.objectName(), QStringLiteral("tela4"));
    QVERIFY(p.isHidden());
    QCOMPARE(p.Label32->text(),
             QStringLiteral("R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB"));
    QCOMPARE(p.Label33->text(), QStringLiteral("X"));
    QVERIFY(!p.per9->isEnabled());
    QCOMPARE(p.per9->inputMask(), QStringLiteral("99/9999"));

    QCOMPARE(p.consulta2->columnCount(), 7);
    QCOMPARE(p.consulta2->rowCount(), 24);  // 25 with the header row
    const QStringList cabecalhos = {QStringLiteral("CONTA"),     QStringLiteral("CLASSIFICADOR"),
                                    QStringLiteral("DESCRIÇÃO"), QStringLiteral("RECEITA"),
                                    QStringLiteral("ATIV"),      QStringLiteral("%"),
                                    QStringLiteral("IMPOSTO")};
    // The layout's widths; a column too narrow for its header or for an activity code in
    // this font is widened, and the panel with it.
    const int larguras[] = {56, 91, 366, 114, 58, 47, 98};
    int total = 0;
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(p.consulta2->horizontalHeaderItem(c)->text(), cabecalhos.at(c));
        QVERIFY(p.consulta2->columnWidth(c) >= larguras[c]);
        // The header text must be strictly narrower than its column in the font really in use,
        // whatever width the layout asked for.
        QVERIFY(QFontMetrics(p.consulta2->horizontalHeader()->font())
                    .horizontalAdvance(cabecalhos.at(c)) < p.consulta2->columnWidth(c));
        total += p.consulta2->columnWidth(c);
    }
    // The description column has room for its header already, so it keeps the layout's width
    // exactly while its neighbours may grow.
    QCOMPARE(p.consulta2->columnWidth(2), 366);
    // With the minimum widths the columns add up to 56+91+366+114+58+47+98 = 830, so the panel
    // must be wider than 846; columns widened for the font push that bound up with them.
    QVERIFY(p.width() > total + 16);
    // Activity codes are cells, so they are measured in the grid's font and not in the header's;
    // an eight-digit code has to fit in the ATIV column.
    QVERIFY(QFontMetrics(p.consulta2->font()).horizontalAdvance(QStringLiteral("20000301")) <
            p.consulta2->columnWidth(4));
    // textAlignment() returns an int and QCOMPARE wants the same type on both sides, hence the
    // casts of the flags.
    QCOMPARE(p.consulta2->horizontalHeaderItem(3)->textAlignment(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(p.consulta2->horizontalHeaderItem(4)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(p.consulta2->editTriggers() == QAbstractItemView::NoEditTriggers);

    const QList<QPair<TCurrencyEdit*, QString>> totais = {{p.vlr1, QStringLiteral("vlr1")},
                                                          {p.vlr2, QStringLiteral("vlr2")},
                                                          {p.vlr3, QStringLiteral("vlr3")}};
    for (const auto& [edit, nome] : totais) {
        QCOMPARE(edit->objectName(), nome);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->DisplayFormat(), QStringLiteral(",0.00;(,0.00)"));
    }
    QStringList rotulos;
    // The search is recursive and goes by text, so a caption may move into a nested container or
    // change its member name without breaking the check.
    for (QLabel* l : p.findChildren<QLabel*>()) rotulos << l->text();
    for (const char* r : {"Período:", "Receita Bruta Total:", "Imposto:",
                          "Contribuição Previdenciária com exigibilidade suspensa:", "Protocolo"})
        QVERIFY2(rotulos.contains(QString::fromUtf8(r)), r);
    QVERIFY(p.protocolo_2060->isHidden());
    QVERIFY(p.protocolo_2060->isReadOnly());
    QVERIFY(p.lblProtocolo->isHidden());
    QVERIFY(p.resposta2->isReadOnly());
    QCOMPARE(p.enviar_cprb->text(), QStringLiteral("Enviar Agora"));
    QVERIFY(!p.enviar_cprb->isEnabled());
}

void TestePainelCPRB::grade_e_totais_do_mes() {
    auto j = Pedir(QStringLiteral("11/2026"), false);
    QVERIFY(j);
    TPainelCPRB* t = j->tela4;
    // isHidden() reads the panel's own flag, so the check does not depend on the window being on
    // screen, as isVisible() would. On failure the captured messages tell why the period was
    // refused.
    QVERIFY2(!t->isHidden(), qPrintable(FDialogos->Mensagens.join('\n')));
    QVERIFY(j->tela3->isHidden());
    // While the screen is open the panels behind it are locked; the closing tests check that they
    // come back.
    QVERIFY(!j->Panel11->isEnabled() && !j->Panel12->isEnabled());
    QCOMPARE(t->per9->text(), QStringLiteral("11/2026"));

    // The demo's revenue accounts with credit in November, in activity and classifier
    // order, with the ledger's own sums.
    const QString contas = FBancada.Sql(QStringLiteral(
        "SELECT C_CO || '|' || T09_COD || '|' || printf('%.2f', S_CRE11 - S_DEB11) FROM "
        "CTBSALD2, CTBCONTA, REINF_TABELA09 WHERE S_EMP = '001' AND S_FIL = '001' AND S_ANO = "
        "2026 AND C_PC = '002' AND C_CO = S_CON AND C_CPRB = 'S' AND T09_COD = C_CPRB_TAB AND "
        "S_CRE11 > 0 ORDER BY T09_COD, C_CL"));
    // Trimming drops the final line break, which would otherwise give an empty last row and a
    // failed comparison.
    const QStringList esperadas = contas.trimmed().split(QLatin1Char('\n'));
    // At least two accounts are needed for the comparison to say something about the order of the
    // rows.
    QVERIFY(esperadas.size() > 1);
    for (int i = 0; i < esperadas.size(); ++i) {
        const QStringList e = esperadas.at(i).split(QLatin1Char('|'));
        // Fields come as account, activity and revenue, and go to grid columns 0, 4 and 3.
        QCOMPARE(t->consulta2->item(i, 0)->text(), e.at(0));
        QCOMPARE(t->consulta2->item(i, 4)->text(), e.at(1));
        // The cell must match printf's plain form, two decimals and no thousands separator: 1234.5
        // reads 1234.50.
        QCOMPARE(t->consulta2->item(i, 3)->text(), e.at(2));
        QCOMPARE(t->consulta2->item(i, 3)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(t->consulta2->item(i, 6)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(t->consulta2->item(i, 4)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(t->consulta2->item(i, 5)->textAlignment(), int(Qt::AlignCenter));
    }
    // The row after the last expected account must be blank, which catches extra accounts. Blank
    // rows need real items, since item() gives null for a cell that was never set.
    QVERIFY(t->consulta2->item(esperadas.size(), 0)->text().isEmpty());
    // Machines (3103) had only a return in November: not listed.
    for (int i = 0; i < t->consulta2->rowCount(); ++i)
        QVERIFY(t->consulta2->item(i, 0)->text() != QStringLiteral("3103"));

    // The same filter as the grid's query, so an account that had only a debit in the month stays
    // out of the total too, while credit and debit of a listed account enter as a net value.
    const QString receita = FBancada.Sql(QStringLiteral(
        "SELECT printf('%.2f', SUM(S_CRE11 - S_DEB11)) FROM CTBSALD2, CTBCONTA, REINF_TABELA09 "
        "WHERE S_EMP = '001' AND S_FIL = '001' AND S_ANO = 2026 AND C_PC = '002' AND C_CO = "
        "S_CON AND C_CPRB = 'S' AND T09_COD = C_CPRB_TAB AND S_CRE11 > 0"));
    // Compared as text with two decimals, so binary rounding of the sum cannot fail the test.
    QCOMPARE(QString::number(t->vlr1->Value(), 'f', 2), receita.trimmed());
    QCOMPARE(t->vlr1->text(), TCurrencyEdit::Formatar(t->vlr1->Value(), t->vlr1->DisplayFormat()));
    QVERIFY(t->vlr2->Value() > 0);
    QCOMPARE(t->vlr3->text(), QStringLiteral("0.00"));
}

// Each row gives the period, the request button and three expectations: button enabled, its
// caption and a first grid row with data. The caption follows the request button even when the
// action is disabled, as in the 2030 row.
void TestePainelCPRB::regra_de_habilitacao_data() {
    QTest::addColumn<QString>("periodo");
    QTest::addColumn<bool>("enviar");
    QTest::addColumn<bool>("habilitado");
    QTest::addColumn<QString>("legenda");
    QTest::addColumn<bool>("grade");
    const QString gerar = QStringLiteral("Gerar Agora"), enviar = QStringLiteral("Enviar Agora");
    QTest::newRow("novembro, Gerar XML")
        << QStringLiteral("11/2026") << false << true << gerar << true;
    QTest::newRow("novembro, Gerar e Enviar")
        << QStringLiteral("11/2026") << true << true << enviar << true;
    // A month without entries and a year without a ledger are not refused like a bad period: the
    // screen opens, empty and with its button disabled.
    QTest::newRow("dezembro sem lançamentos")
        << QStringLiteral("12/2026") << false << false << gerar << false;
    QTest::newRow("ano sem exercício")
        << QStringLiteral("11/2030") << true << false << enviar << false;
}

void TestePainelCPRB::regra_de_habilitacao() {
    QFETCH(QString, periodo);
    QFETCH(bool, enviar);
    QFETCH(bool, habilitado);
    QFETCH(QString, legenda);
    QFETCH(bool, grade);
    auto j = Pedir(periodo, enviar);
    QVERIFY(j);
    QVERIFY(!j->tela4->isHidden());
    QCOMPARE(j->tela4->enviar_cprb->isEnabled(), habilitado);
    QCOMPARE(j->tela4->enviar_cprb->text(), legenda);
    QCOMPARE(!j->tela4->consulta2->item(0, 0)->text().isEmpty(), grade);
    // The grid keeps its 24 rows even with no account to show.
    QCOMPARE(j->tela4->consulta2->rowCount(), 24);
    if (!habilitado) {
        // A disabled button does nothing, even when clicked through its handler.
        j->enviar_cprbClick();
        QVERIFY(!j->tela4->isHidden());
        QVERIFY(FDialogos->Mensagens.isEmpty());
    }
}

void TestePainelCPRB::periodo_invalido_nao_abre_a_tela() {
    auto j = Pedir(QStringLiteral("13/2026"), false);
    QVERIFY(j);
    // Comparing the whole list also proves that the message came exactly once.
    QCOMPARE(FDialogos->Mensagens,
             QStringList{QStringLiteral(
                 "Período de apuração inválido: informe o mês (01 a 12) e o ano com quatro "
                 "dígitos.")});
    QVERIFY(j->tela4->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled());
    // The refusal is a plain message and must not pass through the error box.
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TestePainelCPRB::gerar_agora_gera_e_fecha() {
    auto j = Pedir(QStringLiteral("11/2026"), false);
    QVERIFY(j);
    // click() on a disabled button does nothing, so this check names the cause before the missing
    // message would.
    QVERIFY(j->tela4->enviar_cprb->isEnabled());
    j->tela4->enviar_cprb->click();
    // Errors go first, so that a failed generation prints its own text instead of a list mismatch.
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("XML Gerado com Sucesso!")});
    QVERIFY(j->tela4->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled() &&
            j->todas_as_empresas->isEnabled());

    const auto& gerados = j->Reinf().Eventos().Gerados();
    QCOMPARE(gerados.Count(), 1);
    // Caminho holds the path without its extension.
    const QString arquivo =
        QString::fromStdString(gerados.Items(0).Caminho) + QStringLiteral(".xml");
    QVERIFY(TBancadaDemo::XsdAceita(arquivo, QStringLiteral("evtInfoCPRB-v2_01_02.xsd")));
    QVERIFY(TBancadaDemo::AssinaturaConfere(arquivo, QStringLiteral("evtCPRB")));
    // The period typed as 11/2026 is turned round to year and month in the event.
    QVERIFY(TBancadaDemo::LerTexto(arquivo).contains(QStringLiteral("<perApur>2026-11</perApur>")));
    // "Gerar XML" records nothing.
    QCOMPARE(FBancada
                 .Sql(QStringLiteral(
                     "SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2060' AND "
                     "PR_COD = '11/26'"))
                 .trimmed(),
             QStringLiteral("0"));
}

void TestePainelCPRB::x_fecha_e_devolve_os_paineis() {
    auto j = Pedir(QStringLiteral("11/2026"), true);
    QVERIFY(j);
    QVERIFY(!j->tela4->isHidden());
    QVERIFY(!j->todas_as_empresas->isEnabled());
    j->tela4->Label33->click();
    QVERIFY(j->tela4->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled() &&
            j->todas_as_empresas->isEnabled());
    QVERIFY(FDialogos->Mensagens.isEmpty());
    // The screen was opened for sending, but closing it with the X must leave no event generated.
    QCOMPARE(j->Reinf().Eventos().Gerados().Count(), 0);

    // "Limpar" empties the screen's memo too.
    j->tela4->resposta2->setPlainText(QStringLiteral("x"));
    j->Button1->click();
    QVERIFY(j->tela4->resposta2->toPlainText().isEmpty());
}

// Supplies main() with the QApplication that widgets need. The .moc include below is required
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestePainelCPRB)
#include "test_painel_cprb.moc"
