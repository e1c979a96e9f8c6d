// The payment record editors TT_r4010 and TT_r4020 on a copy of the demo ERP database
// (SQLite): the period lists its records, a double click loads one, a new key enables
// only "&Incluir", "13ª Salário" switches between a beneficiary's two records, inclusion
// and exclusion with their confirmations change the table (read back by sqlite3), the
// nature, date and check-digit requirements, a refused write keeps the fields, amounts
// stored as numbers whatever the locale, Enter walking the fields, and bt_4010/bt_4020
// opening them. With NV_CAPTURA_EDITORES set to a folder, both windows are saved there as
// PNG files (tools/captura-editores.sh runs this under Xvfb).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "app/CurrencyEdit.h"
#include "app/DataEdit.h"
#include "app/TForm2.h"
#include "app/TT_r4010.h"
#include "app/TT_r4020.h"
#include "support_ambiente.h"
#include "support_dialogos.h"
#include "workflow/NaturezasRendimento.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

// Quotes a string for the shell that Executar's command lines go through. Each inner quote closes
// the string, adds an escaped quote and reopens it, so D'A becomes 'D'\''A'. SQL text needs this
// because its own literals are in single quotes.
QString Citar(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// A field left as the user leaves it (Tab): its handlers run.
void Sair(QWidget* w) {
    // The event is sent straight to the widget and the real focus does not move, so this also
    // works on editors that were never shown. processEvents then runs whatever the handlers
    // queued.
    QFocusEvent evento(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &evento);
    QApplication::processEvents();
}

// Typed into a field and left: a currency edit reads what was typed.
void Digitar(QLineEdit* campo, const QString& texto) {
    // The old text goes first so that the keys do not mix with it. The value is meant to be read
    // with Value() after this call, since Sair is what makes the field take in the typed text.
    campo->clear();
    QTest::keyClicks(campo, texto);
    Sair(campo);
}

// The index doubles as the position in the nat combo, since the tests pass it to setCurrentIndex.
// Table and combo must therefore keep the same order.
int Natureza(const char* codigo) {
    return IndiceNatureza(codigo);
}

// The demo's beneficiary with two records in 11/2026 (the ordinary one and the
// thirteenth salary).
const QString kFernanda = QStringLiteral("40731826507");

}  // namespace

// Each test has its own copy of the database and its own dialog capture, so tests may write freely
// and in any order. The editors are locals built on *FBanco, so they are gone before cleanup()
// closes that connection.
class TesteEditoresPagamento : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void janela_e_controles();
    void periodo_lista_os_registros();
    void duplo_clique_carrega_o_registro();
    void chave_nova_habilita_so_incluir();
    void decimo_terceiro_alterna_os_registros();
    void inclusao_e_exclusao_com_confirmacao();
    void natureza_data_e_digitos_exigidos_data();
    void natureza_data_e_digitos_exigidos();
    void gravacao_recusada_mantem_os_campos();
    void r4020_lista_carrega_inclui_e_exclui();
    void valores_gravados_como_numeros_em_qualquer_local();
    void enter_passa_ao_proximo_campo();
    void atalho_le_o_campo_em_edicao();
    void botoes_da_janela_abrem_os_editores();
    void captura_das_janelas();

  private:
    // Reads the test's file through a separate sqlite3 process, not through FBanco, so it sees
    // only what the editor has committed.
    QString Sql(const QString& sql) const;
    // The editor's records of 11/2026 listed.
    void AbrirPeriodo(TEditorPagamento& e, const QString& periodo = QStringLiteral("11/2026"));
    int LinhaDoGrid(const TEditorPagamento& e, const QString& documento, bool decimo) const;

    TAmbienteTeste FAmbiente;
    std::unique_ptr<TCapturaDialogos> FDialogos;
    // FModelo is generated once by initTestCase and afterwards only copied. FArquivo is the
    // current test's copy, which the editors and Sql both open.
    QString FModelo, FArquivo;
    std::unique_ptr<TBancoDados> FBanco;
};

void TesteEditoresPagamento::initTestCase() {
    const QString gerador =
        QDir(QString::fromUtf8(NV_BINARY_DIR)).filePath(QStringLiteral("demo/gerar_demo"));
    // A skip in initTestCase skips every test of the class, so a build without the generator
    // reports skips and not failures.
    if (!QFile::exists(gerador)) QSKIP(qPrintable(QStringLiteral("falta ") + gerador));
    FModelo = FAmbiente.Arquivo(QStringLiteral("modelo.sqlite"));
    // A null result is taken as a failed command, which is different from a script that ran and
    // printed nothing. The paths are quoted because they may contain spaces.
    QVERIFY(
        !Executar(QStringLiteral("NV_GERAR_DEMO=%1 bash %2/tools/criar-demo.sh --sqlite %3")
                      .arg(Citar(gerador), Citar(QString::fromUtf8(NV_SOURCE_DIR)), Citar(FModelo)))
             .isNull());
}

void TesteEditoresPagamento::init() {
    // A new capture starts with empty lists of questions, messages and errors and with the default
    // answer, so nothing a test sets in it reaches the next one.
    FDialogos = std::make_unique<TCapturaDialogos>();
    // init() runs before each test and before each row of a data-driven one. The counter gives
    // every run a new file name, and that matters because QFile::copy refuses to overwrite an
    // existing file.
    static int n = 0;
    FArquivo = FAmbiente.Arquivo(QStringLiteral("demo-%1.sqlite").arg(++n));
    QVERIFY(QFile::copy(FModelo, FArquivo));
    FBanco = std::make_unique<TBancoDados>();
    // The arguments are positional: the database kind is the second, the SQLite path the fifth and
    // the company the eighth. botoes_da_janela_abrem_os_editores passes the same list to the main
    // window.
    QVERIFY(FBanco->Conectar(TArgumentosERP::Ler(
        {"yyyy-mm-dd", "sqlite", "", "", FArquivo.toStdString(), "", "", "001"})));
}

void TesteEditoresPagamento::cleanup() {
    // The connection closes before its file is removed, because some platforms refuse to delete an
    // open file.
    FBanco.reset();
    QFile::remove(FArquivo);
    FDialogos.reset();
}

QString TesteEditoresPagamento::Sql(const QString& sql) const {
    // With -bail sqlite3 stops at the first failing statement. The output ends in a line break,
    // and trimming it lets callers compare with a plain "0" or split the columns at "|".
    return Executar(QStringLiteral("sqlite3 -bail %1 %2").arg(Citar(FArquivo), Citar(sql)))
        .trimmed();
}

void TesteEditoresPagamento::AbrirPeriodo(TEditorPagamento& e, const QString& periodo) {
    e.apu->setText(periodo);
    Sair(e.apu);
}

// Finds a row by document and 13th-salary flag, since one CPF can take two rows in a period. The
// flag is not in the cell's text but in the UserRole data of the first column. Returns -1 when no
// row has both.
int TesteEditoresPagamento::LinhaDoGrid(const TEditorPagamento& e, const QString& documento,
                                        bool decimo) const {
    for (int i = 0; i < e.DBGrid1->rowCount(); ++i) {
        const QTableWidgetItem* item = e.DBGrid1->item(i, 0);
        if (item && item->text() == documento && item->data(Qt::UserRole).toBool() == decimo)
            return i;
    }
    return -1;
}

void TesteEditoresPagamento::janela_e_controles() {
    TT_r4010 e(*FBanco, "001");
    QCOMPARE(e.windowTitle(),
             QStringLiteral("R-4010 - Pagamentos/créditos a beneficiário pessoa física"));
    QCOMPARE(e.size(), QSize(813, 561));
    QVERIFY(e.isModal());
    QCOMPARE(e.apu->inputMask(), QStringLiteral("99/9999"));
    QCOMPARE(e.cpf->inputMask(), QStringLiteral("999.999.999-99"));
    QCOMPARE(e.cpf3->inputMask(), QStringLiteral("999.999.999-99"));
    QCOMPARE(e.nom->maxLength(), 60);
    QCOMPARE(e.des5->maxLength(), 30);
    QCOMPARE(e.d13->text(), QStringLiteral("13ª Salário"));
    QCOMPARE(e.rra->text(), QStringLiteral("Rendimento Recebido Acumuladamente"));
    QCOMPARE(e.tip2->count(), 9);
    QCOMPARE(e.tip2->itemText(8), QStringLiteral("Agregado/Outros"));
    QCOMPARE(e.tip2->itemText(3), QStringLiteral("Irmão(ã), neto(a) ou bisneto(a)"));
    QCOMPARE(e.tip2->currentIndex(), -1);
    QCOMPARE(e.nat->count(), 232);
    QCOMPARE(e.nat->maxVisibleItems(), 18);
    QCOMPARE(e.nat->currentIndex(), -1);
    QCOMPARE(e.nat->itemText(0),
             QStringLiteral("10001 Rendimentodecorrentedotrabalhocomvínculoempregatício"));
    QCOMPARE(e.dat->Tag(), 1);  // no default date
    QCOMPARE(e.bru->DisplayFormat(), QStringLiteral(",0.00;(,0.00)"));
    QCOMPARE(e.Incluir->text(), QStringLiteral("&Incluir"));
    QCOMPARE(e.Excluir->text(), QStringLiteral("&Excluir"));
    QCOMPARE(e.Limpar->text(), QStringLiteral("&Limpar"));
    // No key has been looked up yet, so the editor cannot know whether to include or exclude, and
    // both buttons start disabled.
    QVERIFY(!e.Incluir->isEnabled());
    QVERIFY(!e.Excluir->isEnabled());
    QCOMPARE(e.DBGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("CPF"));
    QCOMPARE(e.DBGrid1->horizontalHeaderItem(1)->text(), QStringLiteral("NOME"));
    QCOMPARE(e.DBGrid1->columnWidth(0), 140);
    QCOMPARE(e.DBGrid1->columnWidth(1), 638);
    QCOMPARE(e.DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(e.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Every operation letter must have a confirmation text. The wordings for inclusion and
    // exclusion are compared in the test that triggers them.
    for (char op : {'I', 'A', 'E', 'P', 'R'})
        QVERIFY(!TEditorPagamento::TextoConfirmacao(op).isEmpty());
    QCOMPARE(TEditorPagamento::TextoConfirmacao('P'),
             QStringLiteral("Você Confirma o Processamento ?"));
    QCOMPARE(TEditorPagamento::TextoConfirmacao('R'), QStringLiteral("Retirar Associação ?"));

    TT_r4020 j(*FBanco, "001");
    QCOMPARE(j.windowTitle(),
             QStringLiteral("R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica"));
    QCOMPARE(j.size(), QSize(813, 561));
    QCOMPARE(j.cnpj->inputMask(), QStringLiteral("99.999.999/9999-99"));
    QCOMPARE(j.DBGrid1->horizontalHeaderItem(0)->text(), QStringLiteral("CNPJ"));
    QCOMPARE(j.nat->count(), 232);
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TesteEditoresPagamento::periodo_lista_os_registros() {
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    const int esperadas =
        Sql(QStringLiteral(
                "SELECT COUNT(*) FROM CTBREINF_4010 WHERE RI_EMP = '001' AND RI_COM = '11/2026'"))
            .toInt();
    // Guards the comparison below: with an empty demo period, 0 rows listed against 0 rows counted
    // would pass without proving anything.
    QVERIFY(esperadas > 5);
    QCOMPARE(e.LinhasDaLista(), esperadas);
    QVERIFY(LinhaDoGrid(e, kFernanda, false) >= 0);
    QVERIFY(LinhaDoGrid(e, kFernanda, true) >= 0);
    const int f = LinhaDoGrid(e, kFernanda, false);
    QCOMPARE(e.DBGrid1->item(f, 1)->text(), QStringLiteral("FERNANDA CRISTINA LOPES"));

    // October has its own records
    AbrirPeriodo(e, QStringLiteral("10/2026"));
    QCOMPARE(e.LinhasDaLista(), Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4010 WHERE "
                                                   "RI_EMP = '001' AND RI_COM = '10/2026'"))
                                    .toInt());

    // a period out of range is emptied (and refocused), the list closed; no message
    for (const QString& ruim :
         {QStringLiteral("13/2026"), QStringLiteral("00/2026"), QStringLiteral("11/2030"),
          QStringLiteral("11/2017"), QStringLiteral("1 /2026")}) {
        AbrirPeriodo(e, ruim);
        // text() of a masked field drops the blanks but keeps the separators, so an empty period
        // reads "/". In the same way an empty CPF reads "..-" and an empty CNPJ "../-".
        QCOMPARE(e.apu->text(), QStringLiteral("/"));
        QCOMPARE(e.LinhasDaLista(), 0);
    }
    // an empty one is accepted
    e.apu->clear();
    Sair(e.apu);
    // displayText() keeps the blanks of the mask, so this is what the user sees in an empty
    // period.
    QCOMPARE(e.apu->displayText(), QStringLiteral("  /    "));
    QCOMPARE(e.LinhasDaLista(), 0);
    QVERIFY(FDialogos->Mensagens.isEmpty());
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TesteEditoresPagamento::duplo_clique_carrega_o_registro() {
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    e.show();
    QVERIFY(QTest::qWaitForWindowActive(&e));
    // The period is left for the list (which lists it again) before the click.
    e.DBGrid1->setFocus();
    QApplication::processEvents();
    // The row is looked up only after the list has been read again, since an index taken earlier
    // could point into the replaced rows.
    const int linha = LinhaDoGrid(e, kFernanda, false);
    QVERIFY(linha >= 0);
    // visualItemRect gives viewport coordinates, so the row must be scrolled into view first or
    // the click would land outside the visible list.
    e.DBGrid1->scrollToItem(e.DBGrid1->item(linha, 1));
    const QRect celula = e.DBGrid1->visualItemRect(e.DBGrid1->item(linha, 1));
    // The view reports a double click only on the cell it recorded as pressed, so a plain click on
    // the same cell comes first, as with a real mouse.
    QTest::mouseClick(e.DBGrid1->viewport(), Qt::LeftButton, {}, celula.center());
    QTest::mouseDClick(e.DBGrid1->viewport(), Qt::LeftButton, {}, celula.center());
    QCOMPARE(e.cpf->text(), QStringLiteral("407.318.265-07"));
    QVERIFY(!e.d13->isChecked());
    QCOMPARE(e.nom->text(), QStringLiteral("FERNANDA CRISTINA LOPES"));
    QCOMPARE(e.cpf1->text(), QStringLiteral("512.864.093-06"));
    QCOMPARE(e.tip1->currentIndex(), 0);
    QCOMPARE(e.tip2->currentIndex(), 2);
    // This dependant is blank in the record: the empty CPF shows only its separators and the
    // relationship combo has no selection.
    QCOMPARE(e.cpf3->text(), QStringLiteral("..-"));
    QCOMPARE(e.tip3->currentIndex(), -1);
    QCOMPARE(e.nat->currentText().left(5), QStringLiteral("10001"));
    QCOMPARE(e.dat->text(), QStringLiteral("05/11/2026"));
    QCOMPARE(e.bru->Value(), 8742.50);
    QCOMPARE(e.bru->text(), QStringLiteral("8,742.50"));
    const double ir =
        Sql(QStringLiteral("SELECT RI_VLR_IR FROM CTBREINF_4010 WHERE RI_CPF = '40731826507' AND "
                           "RI_13 = 'N' AND RI_COM = '11/2026'"))
            .toDouble();
    QCOMPARE(e.ir->Value(), ir);
    QVERIFY(!e.rra->isChecked());
    QVERIFY(e.Excluir->isEnabled());
    QVERIFY(!e.Incluir->isEnabled());
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TesteEditoresPagamento::chave_nova_habilita_so_incluir() {
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    // The name and the amount are filled before the key on purpose: looking up a CPF that has no
    // record must not clear them.
    e.nom->setText(QStringLiteral("NOVO BENEFICIÁRIO"));
    e.bru->SetValue(1500);
    QTest::keyClicks(e.cpf, QStringLiteral("12345678909"));
    Sair(e.cpf);
    QVERIFY(e.Incluir->isEnabled());
    QVERIFY(!e.Excluir->isEnabled());
    // what was typed stays
    QCOMPARE(e.nom->text(), QStringLiteral("NOVO BENEFICIÁRIO"));
    QCOMPARE(e.bru->Value(), 1500.0);
    QCOMPARE(e.cpf->text(), QStringLiteral("123.456.789-09"));

    // without a period neither button
    e.apu->clear();
    // The period is left first and then the CPF, so the key is looked up again with a valid CPF
    // but no period.
    Sair(e.apu);
    Sair(e.cpf);
    QVERIFY(!e.Incluir->isEnabled());
    QVERIFY(!e.Excluir->isEnabled());
}

void TesteEditoresPagamento::decimo_terceiro_alterna_os_registros() {
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    // setText alone triggers no lookup. The record loads only when the field is left, hence the
    // Sair that follows.
    e.cpf->setText(kFernanda);
    Sair(e.cpf);
    QCOMPARE(e.dat->text(), QStringLiteral("05/11/2026"));
    QCOMPARE(e.bru->Value(), 8742.50);
    QVERIFY(e.Excluir->isEnabled());

    // The click alone must switch the record, with no field being left. The date and the gross
    // amount differ between the two records, so they show which one is loaded.
    e.d13->click();
    QVERIFY(e.d13->isChecked());
    QCOMPARE(e.dat->text(), QStringLiteral("30/11/2026"));
    QCOMPARE(e.bru->Value(), 8013.96);
    QVERIFY(e.Excluir->isEnabled());

    e.d13->click();
    QCOMPARE(e.dat->text(), QStringLiteral("05/11/2026"));
    QCOMPARE(e.bru->Value(), 8742.50);

    // a beneficiary with only the ordinary record: ticking prepares the 13th's inclusion,
    // with what the fields hold
    QString so;
    // Takes the first CPF in the list that has no thirteenth-salary row. The search reads the list
    // and names no one, so it does not depend on a particular demo beneficiary.
    for (int i = 0; i < e.DBGrid1->rowCount() && so.isEmpty(); ++i) {
        const QString c = e.DBGrid1->item(i, 0)->text();
        if (LinhaDoGrid(e, c, true) < 0) so = c;
    }
    QVERIFY(!so.isEmpty());
    e.cpf->setText(so);
    Sair(e.cpf);
    QVERIFY(e.Excluir->isEnabled());
    const QString nome = e.nom->text();
    e.d13->click();
    QVERIFY(e.Incluir->isEnabled());
    QVERIFY(!e.Excluir->isEnabled());
    QCOMPARE(e.nom->text(), nome);
    // The nature is the exception to what is kept: it goes back to no selection, and has to be
    // chosen again before the inclusion is accepted.
    QCOMPARE(e.nat->currentIndex(), -1);
}

void TesteEditoresPagamento::inclusao_e_exclusao_com_confirmacao() {
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    const int antes = e.LinhasDaLista();
    const QString contar = QStringLiteral(
        "SELECT COUNT(*) FROM CTBREINF_4010 WHERE RI_COM = '11/2026' AND RI_CPF = '12345678909'");
    QCOMPARE(Sql(contar), QStringLiteral("0"));

    // The key is set and left first, because the lookup it starts loads any existing record over
    // the other fields. Filled in the reverse order, they could be replaced.
    auto preencher = [&] {
        e.cpf->setText(QStringLiteral("12345678909"));
        Sair(e.cpf);
        // The apostrophe and the accents check that a name reaches the table intact. An unescaped
        // quote would break an SQL statement built from the text.
        e.nom->setText(QStringLiteral("JOÃO D'ÁVILA"));
        e.cpf2->setText(QStringLiteral("73401628526"));
        e.tip2->setCurrentIndex(kItemAgregado);
        e.des2->setText(QStringLiteral("SOBRINHO"));
        e.tip4->setCurrentIndex(1);  // a relationship without CPF: stored, not sent
        e.nat->setCurrentIndex(Natureza("10002"));
        e.dat->setText(QStringLiteral("12/11/2026"));
        e.bru->SetValue(5400);
        e.tri->SetValue(5400);
        e.ir->SetValue(612.34);
        e.rra->setChecked(true);
    };

    // Cancel: nothing written, the fields stay
    preencher();
    // The capture answers the confirmation itself, so no dialog waits for a user. The question is
    // still recorded and can be compared.
    FDialogos->RespostaConfirmar = false;
    e.IncluirClick();
    QCOMPARE(FDialogos->Perguntas, QStringList{QStringLiteral("Você Confirma a Inclusão ?")});
    QCOMPARE(Sql(contar), QStringLiteral("0"));
    QCOMPARE(e.nom->text(), QStringLiteral("JOÃO D'ÁVILA"));

    // OK: the row, the list read again, the fields cleared, the buttons as they were
    FDialogos->RespostaConfirmar = true;
    e.IncluirClick();
    QVERIFY2(FDialogos->Mensagens.isEmpty(), qPrintable(FDialogos->Mensagens.join('\n')));
    QVERIFY(FDialogos->Erros.isEmpty());
    // -1 is a relationship combo left without a selection, and 8 and 1 are the indexes chosen
    // above. Amounts are compared in cents, so 612.34 reads 61234. ROUND comes before the cast
    // because CAST to INTEGER truncates, and a product a hair below the whole number would lose a
    // cent.
    QCOMPARE(
        Sql(QStringLiteral(
            "SELECT RI_EMP, RI_COM, RI_13, RI_CPF, RI_NOM, RI_DE1_CPF, RI_DE1_TIP, RI_DE2_CPF, "
            "RI_DE2_TIP, RI_DE2_DES, RI_DE4_CPF, RI_DE4_TIP, RI_REN_COD, RI_REN_DAT, "
            "typeof(RI_VLR_BRU) IN ('real', 'integer'), CAST(ROUND(RI_VLR_BRU * 100) AS "
            "INTEGER), CAST(ROUND(RI_VLR_IR * 100) AS INTEGER), RI_RRA FROM CTBREINF_4010 WHERE "
            "RI_COM = '11/2026' AND RI_CPF = '12345678909'")),
        QStringLiteral("001|11/2026|N|12345678909|JOÃO D'ÁVILA||-1|73401628526|8|SOBRINHO||1|"
                       "10002|2026-11-12|1|540000|61234|S"));
    QCOMPARE(e.LinhasDaLista(), antes + 1);
    QCOMPARE(e.cpf->text(), QStringLiteral("..-"));
    QCOMPARE(e.nom->text(), QString());
    QCOMPARE(e.nat->currentIndex(), -1);
    QCOMPARE(e.tip2->currentIndex(), -1);
    QCOMPARE(e.bru->Value(), 0.0);
    QVERIFY(!e.rra->isChecked());
    // Clearing after an inclusion spares the period, so the next record of the same month can be
    // typed at once.
    QCOMPARE(e.apu->text(), QStringLiteral("11/2026"));

    // the same key again is refused: the record is there
    preencher();
    QVERIFY(!e.Incluir->isEnabled());
    QVERIFY(e.Excluir->isEnabled());
    QCOMPARE(e.nom->text(), QStringLiteral("JOÃO D'ÁVILA"));

    // exclusion: Cancel keeps it, OK deletes only this key
    FDialogos->Perguntas.clear();
    FDialogos->RespostaConfirmar = false;
    e.ExcluirClick();
    QCOMPARE(FDialogos->Perguntas, QStringList{QStringLiteral("Você Confirma a Exclusão ?")});
    QCOMPARE(Sql(contar), QStringLiteral("1"));
    FDialogos->RespostaConfirmar = true;
    e.ExcluirClick();
    QCOMPARE(Sql(contar), QStringLiteral("0"));
    QCOMPARE(e.LinhasDaLista(), antes);
    // Another beneficiary's rows, counted over all periods, must be untouched. The three are her
    // pair in 11/2026 and one more in another period.
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4010 WHERE RI_CPF = '40731826507'")),
             QStringLiteral("3"));
}

// Each row breaks a single requirement and keeps the others valid, so the message can come only
// from that one. 12345678909 has correct check digits, and 12345678900 differs from it only in the
// last.
void TesteEditoresPagamento::natureza_data_e_digitos_exigidos_data() {
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<int>("natureza");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("mensagem");
    QTest::newRow("sem data") << "12345678909" << Natureza("10001") << ""
                              << "Informe a data do fato gerador";
    QTest::newRow("sem natureza") << "12345678909" << -1 << "12/11/2026"
                                  << "Informe a natureza do rendimento.";
    QTest::newRow("dígito do CPF")
        << "12345678900" << Natureza("10001") << "12/11/2026"
        << "CPF do beneficiário inválido: 12345678900 (os dígitos verificadores não conferem).";
    QTest::newRow("CPF incompleto") << "1234567" << Natureza("10001") << "12/11/2026"
                                    << "CPF do beneficiário inválido: 1234567 (os dígitos "
                                       "verificadores não conferem).";
}

void TesteEditoresPagamento::natureza_data_e_digitos_exigidos() {
    QFETCH(QString, cpf);
    QFETCH(int, natureza);
    QFETCH(QString, data);
    QFETCH(QString, mensagem);
    TT_r4010 e(*FBanco, "001");
    AbrirPeriodo(e);
    e.cpf->setText(cpf);
    Sair(e.cpf);
    // Leaving the field does not judge the check digits: even an incomplete CPF counts as a new
    // key and enables the button. The refusal comes only from IncluirClick.
    QVERIFY(e.Incluir->isEnabled());
    e.nom->setText(QStringLiteral("ALGUÉM"));
    e.nat->setCurrentIndex(natureza);
    e.dat->setText(data);
    e.bru->SetValue(100);
    const QString antes = Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4010"));
    e.IncluirClick();
    QCOMPARE(FDialogos->Mensagens, QStringList{mensagem});
    QVERIFY(FDialogos->Perguntas.isEmpty());  // refused before the confirmation
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4010")), antes);
    QCOMPARE(e.nom->text(), QStringLiteral("ALGUÉM"));
}

void TesteEditoresPagamento::gravacao_recusada_mantem_os_campos() {
    // The trigger makes SQLite itself abort the insert, so the failure comes from the write and
    // not from the editor's own checks. The final SELECT 1 is there only to print something: with
    // -bail it runs only if the trigger was created, so an empty result means the setup failed.
    QVERIFY(!Sql(QStringLiteral("CREATE TRIGGER recusa BEFORE INSERT ON CTBREINF_4020 BEGIN "
                                "SELECT RAISE(ABORT, 'tabela bloqueada pelo ERP'); END; SELECT 1"))
                 .isEmpty());
    TT_r4020 e(*FBanco, "001");
    AbrirPeriodo(e);
    e.cnpj->setText(QStringLiteral("11222333000181"));
    Sair(e.cnpj);
    QVERIFY(e.Incluir->isEnabled());
    e.nom->setText(QStringLiteral("LIMPEZA LTDA"));
    e.nat->setCurrentIndex(Natureza("15043"));
    e.dat->setText(QStringLiteral("09/11/2026"));
    e.bru->SetValue(10000);
    e.ir->SetValue(100);
    e.IncluirClick();
    // The question was asked, so the data passed the editor's checks and the refusal happened
    // after the confirmation.
    QCOMPARE(FDialogos->Perguntas, QStringList{QStringLiteral("Você Confirma a Inclusão ?")});
    QCOMPARE(FDialogos->Erros.size(), 1);
    QVERIFY2(FDialogos->Erros[0].contains(QStringLiteral("tabela bloqueada pelo ERP")),
             qPrintable(FDialogos->Erros[0]));
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4020 WHERE RI_CNPJ = "
                                "'11222333000181'")),
             QStringLiteral("0"));
    // nothing typed is lost
    QCOMPARE(e.cnpj->text(), QStringLiteral("11.222.333/0001-81"));
    QCOMPARE(e.nom->text(), QStringLiteral("LIMPEZA LTDA"));
    QCOMPARE(e.nat->currentText().left(5), QStringLiteral("15043"));
    QCOMPARE(e.dat->text(), QStringLiteral("09/11/2026"));
    QCOMPARE(e.bru->Value(), 10000.0);
    QCOMPARE(e.ir->Value(), 100.0);
    QVERIFY(e.Incluir->isEnabled());
    // The failed write must not leave a transaction open on the shared connection, or later
    // operations would run inside it.
    QCOMPARE(FBanco->NivelTransacao(), 0);
}

void TesteEditoresPagamento::r4020_lista_carrega_inclui_e_exclui() {
    TT_r4020 e(*FBanco, "001");
    AbrirPeriodo(e);
    QCOMPARE(e.LinhasDaLista(),
             Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4020 WHERE RI_EMP = '001' AND "
                                "RI_COM = '11/2026'"))
                 .toInt());
    // a record with separate withholdings, loaded amount by amount
    const QStringList linha =
        Sql(QStringLiteral("SELECT RI_CNPJ, RI_VLR_BRU, RI_VLR_BAS, RI_VLR_IR, RI_AGR_BAS, "
                           "RI_AGREG, RI_CSL_BAS, RI_CSLL, RI_COF_BAS, RI_COFINS, RI_PIS_BAS, "
                           "RI_PIS, RI_REN_DAT FROM CTBREINF_4020 WHERE RI_EMP = '001' AND "
                           "RI_COM = '11/2026' AND RI_CSLL > 0 LIMIT 1"))
            .split(QLatin1Char('|'));
    QCOMPARE(linha.size(), 13);
    const int l = LinhaDoGrid(e, linha[0], false);
    QVERIFY(l >= 0);
    // DBGrid1DblClick takes no row, so the row is made current before the handler is called
    // directly.
    e.DBGrid1->setCurrentCell(l, 0);
    e.DBGrid1DblClick();
    QVERIFY(e.Excluir->isEnabled());
    QVERIFY(!e.Incluir->isEnabled());
    const TCurrencyEdit* campos[] = {e.bru,     e.bas,     e.ir,      e.agr_bas,
                                     e.agr_vlr, e.csl_bas, e.csl_vlr, e.cof_bas,
                                     e.cof_vlr, e.pis_bas, e.pis_vlr};
    // linha has the CNPJ in front of the amounts, so field i matches column i + 1: bru is compared
    // with linha[1] and pis_vlr with linha[11].
    for (int i = 0; i < 11; ++i) QCOMPARE(campos[i]->Value(), linha[i + 1].toDouble());
    QCOMPARE(e.dat->text(), QDate::fromString(linha[12], Qt::ISODate).toString("dd/MM/yyyy"));

    // a new CNPJ: only "&Incluir"; the eleven amounts in their columns
    e.cnpj->setText(QStringLiteral("60746948000112"));
    Sair(e.cnpj);
    QVERIFY(e.Incluir->isEnabled());
    QVERIFY(!e.Excluir->isEnabled());
    e.nom->setText(QStringLiteral("SERVIÇOS GERAIS LTDA"));
    e.nat->setCurrentIndex(Natureza("15044"));
    e.dat->setText(QStringLiteral("19/11/2026"));
    double v = 1;
    // Each field gets a different amount, 1.5, 3.0, 4.5 and so on up to 16.5, so two swapped
    // columns would show. The query below multiplies by 10 and expects 15, 30, 45 up to 165.
    for (TCurrencyEdit* c : {e.bru, e.bas, e.ir, e.agr_bas, e.agr_vlr, e.csl_bas, e.csl_vlr,
                             e.cof_bas, e.cof_vlr, e.pis_bas, e.pis_vlr})
        c->SetValue(v++ * 1.5);
    e.IncluirClick();
    QVERIFY2(FDialogos->Mensagens.isEmpty(), qPrintable(FDialogos->Mensagens.join('\n')));
    // every amount in its column, as a number
    QCOMPARE(Sql(QStringLiteral(
                 "SELECT RI_NOM, RI_REN_COD, RI_REN_DAT, CAST(ROUND(RI_VLR_BRU * 10) AS INTEGER), "
                 "CAST(ROUND(RI_VLR_BAS * 10) AS INTEGER), CAST(ROUND(RI_VLR_IR * 10) AS INTEGER), "
                 "CAST(ROUND(RI_AGR_BAS * 10) AS INTEGER), CAST(ROUND(RI_AGREG * 10) AS INTEGER), "
                 "CAST(ROUND(RI_CSL_BAS * 10) AS INTEGER), CAST(ROUND(RI_CSLL * 10) AS INTEGER), "
                 "CAST(ROUND(RI_COF_BAS * 10) AS INTEGER), CAST(ROUND(RI_COFINS * 10) AS INTEGER), "
                 "CAST(ROUND(RI_PIS_BAS * 10) AS INTEGER), CAST(ROUND(RI_PIS * 10) AS INTEGER) "
                 "FROM CTBREINF_4020 "
                 "WHERE RI_CNPJ = '60746948000112' AND RI_COM = '11/2026'")),
             QStringLiteral("SERVIÇOS GERAIS LTDA|15044|2026-11-19|15|30|45|60|75|90|105|120|135|"
                            "150|165"));
    QCOMPARE(e.cnpj->text(), QStringLiteral("../-"));
    QCOMPARE(e.pis_vlr->Value(), 0.0);

    e.cnpj->setText(QStringLiteral("60746948000112"));
    Sair(e.cnpj);
    // The last amount is 11 times 1.5, so the key brings back what was written after the fields
    // had been cleared.
    QCOMPARE(e.pis_vlr->Value(), 16.5);
    // The test never sets RespostaConfirmar, so both the inclusion and this exclusion rely on the
    // capture accepting by default.
    e.ExcluirClick();
    QCOMPARE(Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_4020 WHERE RI_CNPJ = "
                                "'60746948000112'")),
             QStringLiteral("0"));
}

void TesteEditoresPagamento::valores_gravados_como_numeros_em_qualquer_local() {
    // A default-constructed QLocale is the default in force, kept here so it can be put back. The
    // Brazilian one is set before the editor is built, so both its construction and the write
    // happen under it.
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TT_r4020 e(*FBanco, "001");
    AbrirPeriodo(e);
    e.cnpj->setText(QStringLiteral("33000167000101"));
    Sair(e.cnpj);
    e.nom->setText(QStringLiteral("PETRÓLEO"));
    e.nat->setCurrentIndex(Natureza("15099"));
    e.dat->setText(QStringLiteral("20/11/2026"));
    // typed with the Brazilian separators: the edit takes both "," and "." as decimal
    Digitar(e.bru, QStringLiteral("1234,56"));
    Digitar(e.ir, QStringLiteral("18.52"));
    QCOMPARE(e.bru->Value(), 1234.56);
    e.IncluirClick();
    QLocale::setDefault(anterior);
    QVERIFY2(FDialogos->Mensagens.isEmpty(), qPrintable(FDialogos->Mensagens.join('\n')));
    // An amount stored as text would give 0 in the first column. The other two are in cents:
    // 1234,56 reads 123456 and 18.52 reads 1852.
    QCOMPARE(Sql(QStringLiteral("SELECT typeof(RI_VLR_BRU) IN ('real', 'integer'), "
                                "CAST(ROUND(RI_VLR_BRU * 100) AS INTEGER), CAST(ROUND(RI_VLR_IR * "
                                "100) AS INTEGER) FROM CTBREINF_4020 WHERE RI_CNPJ = "
                                "'33000167000101'")),
             QStringLiteral("1|123456|1852"));
}

void TesteEditoresPagamento::enter_passa_ao_proximo_campo() {
    TT_r4010 e(*FBanco, "001");
    e.show();
    // focusWidget() reports a field only while its window is active, so the checks must wait for
    // the activation.
    QVERIFY(QTest::qWaitForWindowActive(&e));
    e.nom->setFocus();
    QTest::keyClick(e.nom, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.cpf1));
    // Key_Return is the main key and Key_Enter the one on the keypad. Both must move on.
    QTest::keyClick(e.cpf1, Qt::Key_Enter);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.tip1));
    // Enter never presses "&Incluir" or closes the window
    QVERIFY(e.isVisible());
    QVERIFY(FDialogos->Perguntas.isEmpty());

    // the period's check runs when the field is left with Enter
    e.apu->setFocus();
    // The mask puts in the separator, so these six digits become 13/2026, a month that is refused.
    QTest::keyClicks(e.apu, QStringLiteral("132026"));
    QTest::keyClick(e.apu, Qt::Key_Return);
    QCOMPARE(e.apu->text(), QStringLiteral("/"));
    // The check is repeated for a while because the focus may come back to the period only after
    // the event loop has run.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.apu));
}

void TesteEditoresPagamento::atalho_le_o_campo_em_edicao() {
    TT_r4010 e(*FBanco, "001");
    e.show();
    QVERIFY(QTest::qWaitForWindowActive(&e));
    AbrirPeriodo(e);
    e.cpf->setText(kFernanda);
    Sair(e.cpf);
    QVERIFY(e.Excluir->isEnabled());

    // "&Excluir" pressed by its shortcut while another CPF, without a record, is being typed: the
    // key is looked up first, so nothing is asked and nothing deleted
    e.cpf->setFocus();
    e.cpf->setText(QStringLiteral("12345678909"));
    e.Excluir->click();  // as its shortcut does: the focus stays in the field
    QVERIFY(FDialogos->Perguntas.isEmpty());
    QVERIFY(!e.Excluir->isEnabled());
    QVERIFY(e.Incluir->isEnabled());

    // "&Incluir" pressed by its shortcut while an amount is being typed: the amount typed is
    // written
    e.nom->setText(QStringLiteral("NOVO"));
    e.nat->setCurrentIndex(Natureza("10001"));
    e.dat->setText(QStringLiteral("12/11/2026"));
    e.bru->setFocus();
    // The typed keys replace the selected text. They are still only text in the field when the
    // button is clicked, so the editor must read them before writing: 2500,75 is expected as
    // 250075 cents.
    e.bru->selectAll();
    QTest::keyClicks(e.bru, QStringLiteral("2500,75"));
    e.Incluir->click();
    QCOMPARE(FDialogos->Perguntas, QStringList{QStringLiteral("Você Confirma a Inclusão ?")});
    QCOMPARE(Sql(QStringLiteral("SELECT CAST(ROUND(RI_VLR_BRU * 100) AS INTEGER) FROM "
                                "CTBREINF_4010 WHERE RI_CPF = '12345678909'")),
             QStringLiteral("250075"));
}

void TesteEditoresPagamento::botoes_da_janela_abrem_os_editores() {
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = FAmbiente.Arquivo(QStringLiteral("janela.ini"));
    opcoes.Argumentos = {"yyyy-mm-dd", "sqlite", "", "", FArquivo.toStdString(), "", "", "001"};
    TForm2 janela(std::move(opcoes));
    // Iniciar opens the window's own connection to the same file, separate from FBanco.
    QVERIFY(janela.Iniciar());
    janela.show();
    for (QPushButton* botao : {janela.bt_4010, janela.bt_4020}) {
        QString aberta;
        int linhas = -1;
        bool modal = false;
        // click() opens a modal editor and returns only when it closes, so the checks on it are
        // queued beforehand and run inside its event loop. The locals captured by reference are
        // still alive then, because the click has not returned.
        QTimer::singleShot(0, &janela, [&] {
            auto* editor = qobject_cast<TEditorPagamento*>(QApplication::activeModalWidget());
            if (!editor) return;
            aberta = editor->windowTitle();
            modal = editor->isModal();
            AbrirPeriodo(*editor);
            linhas = editor->LinhasDaLista();
            editor->close();
        });
        botao->click();
        // modal stays false if the timer found no editor among the modal windows, so this fails
        // when the button opens nothing of the kind.
        QVERIFY(modal);
        QCOMPARE(aberta, botao == janela.bt_4010 ? QString::fromUtf8(TT_r4010::kCaption)
                                                 : QString::fromUtf8(TT_r4020::kCaption));
        QVERIFY(linhas > 0);  // on the window's connection and company
    }
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TesteEditoresPagamento::captura_das_janelas() {
    const QString pasta = qEnvironmentVariable("NV_CAPTURA_EDITORES");
    if (pasta.isEmpty()) QSKIP("NV_CAPTURA_EDITORES não definido");
    TT_r4010 pf(*FBanco, "001");
    AbrirPeriodo(pf);
    pf.cpf->setText(kFernanda);
    Sair(pf.cpf);
    pf.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pf));
    // Exposed means the window is on the screen, not that every widget has been painted. The pause
    // lets pending repaints finish before the grab.
    QTest::qWait(300);
    QVERIFY(pf.grab().save(QDir(pasta).filePath(QStringLiteral("editor-r4010.png"))));

    TT_r4020 pj(*FBanco, "001");
    AbrirPeriodo(pj);
    // No CNPJ is named here: the first row of the period is loaded through the double-click
    // handler, so the picture shows a filled form.
    pj.DBGrid1->setCurrentCell(0, 0);
    pj.DBGrid1DblClick();
    pj.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pj));
    QTest::qWait(300);
    QVERIFY(pj.grab().save(QDir(pasta).filePath(QStringLiteral("editor-r4020.png"))));
}

// Creates the QApplication that the widgets need and runs the private slots. The .moc is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TesteEditoresPagamento)
#include "test_editores_pagamento.moc"
