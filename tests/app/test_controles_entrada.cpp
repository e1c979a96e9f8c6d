// The entry controls: the date edit's completion and refusals, the amount edit's
// reading and display, and the author's note trigger shared by both.
#include <QApplication>
#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "app/CurrencyEdit.h"
#include "app/DataEdit.h"
#include "app/NotaAutor.h"
#include "support_dialogos.h"

using namespace nv::app;
using nv::app::teste::TCapturaDialogos;

namespace {

// Sends the event directly, so the test does not depend on the window system granting focus.
// Processing events afterwards lets work queued on entry finish before typing starts.
void Entrar(QWidget* w) {
    QFocusEvent evento(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &evento);
    QApplication::processEvents();
}

// No events are processed here, so the checks that follow see what the control did while handling
// the event itself.
void Sair(QWidget* w) {
    QFocusEvent evento(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &evento);
}

}  // namespace

// Qt Test runs init and cleanup around each test function and each of its data rows. A function
// ending in _data supplies the rows for the one with the same name without that ending.
class TesteControlesEntrada : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        // Fixes today at 10 July 2025, because the expected dates take their missing parts from
        // it.
        TDataEdit::Hoje = [] { return QDate(2025, 7, 10); };
    }
    void cleanup() {
        // The hook is static and would otherwise keep the fixed date after the test.
        TDataEdit::Hoje = [] { return QDate::currentDate(); };
    }

    void data_completa_ao_sair_data();
    void data_completa_ao_sair();
    void data_incoerente_esvazia_com_mensagem_data();
    void data_incoerente_esvazia_com_mensagem();
    void data_vazia_segue_o_tag();
    void data_aceita_so_digitos();
    void data_sai_de_negrito();
    void data_ignora_foco_de_outra_janela();

    void moeda_formata_data();
    void moeda_formata();
    void moeda_le_ao_sair_data();
    void moeda_le_ao_sair();
    void moeda_negativo_continua_negativo();
    void moeda_setters_e_alinhamento();

    void gatilho_kvt_data();
    void gatilho_kvt();
    void gatilho_reinicia_ao_entrar_e_sair();
    void nota_do_autor();
};

// --- TDataEdit

void TesteControlesEntrada::data_completa_ao_sair_data() {
    // Missing parts come from the fixed date: "1503" lacks a year and gets 2025, "15" gets July
    // 2025, and "4" is also padded to 04.
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("dia e mês: ano corrente") << "1503"
                                             << "15/03/2025";
    QTest::newRow("só o dia: mês e ano correntes") << "15"
                                                   << "15/07/2025";
    QTest::newRow("um dígito de dia") << "4"
                                      << "04/07/2025";
    // Two-digit years up to 50 fall in the 2000s and later ones in the 1900s: 50 gives 2050, 51
    // gives 1951.
    QTest::newRow("ano 24 vira 2024") << "150324"
                                      << "15/03/2024";
    QTest::newRow("ano 75 vira 1975") << "150375"
                                      << "15/03/1975";
    QTest::newRow("ano 50 vira 2050") << "150350"
                                      << "15/03/2050";
    QTest::newRow("ano 51 vira 1951") << "150351"
                                      << "15/03/1951";
    // This row needs the century chosen before the day is checked: 2000 is a leap year, 1900 is
    // not.
    QTest::newRow("ano 00 vira 2000") << "290200"
                                      << "29/02/2000";
    // Four digits are taken as they are, without the two-digit rule.
    QTest::newRow("ano 2031 fica") << "15032031"
                                   << "15/03/2031";
    QTest::newRow("29 de fevereiro bissexto") << "29022024"
                                              << "29/02/2024";
    QTest::newRow("31 de dezembro") << "3112"
                                    << "31/12/2025";
}

void TesteControlesEntrada::data_completa_ao_sair() {
    QFETCH(QString, digitado);
    QFETCH(QString, esperado);
    // Must be in place before the control loses focus, so that an unexpected message is recorded
    // and fails the test instead of opening a dialog.
    TCapturaDialogos dialogos;
    TDataEdit edit;
    Entrar(&edit);
    QTest::keyClicks(&edit, digitado);
    Sair(&edit);
    QCOMPARE(edit.displayText(), esperado);
    QVERIFY(dialogos.Mensagens.isEmpty());
    QCOMPARE(dialogos.Bipes, 0);
}

void TesteControlesEntrada::data_incoerente_esvazia_com_mensagem_data() {
    QTest::addColumn<QString>("digitado");
    // Each row breaks one rule after completion: "3102" becomes 31 February 2025, and "290223" is
    // 29 February in 2023, not a leap year.
    QTest::newRow("31 de fevereiro") << "3102";
    QTest::newRow("29 de fevereiro não bissexto") << "290223";
    QTest::newRow("mês 13") << "011325";
    QTest::newRow("dia 00") << "0003";
    QTest::newRow("dia 32") << "32012025";
    QTest::newRow("mês 00 com ano") << "01002025";
}

void TesteControlesEntrada::data_incoerente_esvazia_com_mensagem() {
    QFETCH(QString, digitado);
    TCapturaDialogos dialogos;
    TDataEdit edit;
    Entrar(&edit);
    QTest::keyClicks(&edit, digitado);
    Sair(&edit);
    // Comparing the whole list also proves that the message came once.
    QCOMPARE(dialogos.Mensagens, QStringList{QStringLiteral("Data informada, incoerente...")});
    QCOMPARE(dialogos.Bipes, 1);
    // An empty masked field shows its separators between blanks, which trimming reduces to this
    // text.
    QCOMPARE(edit.displayText().trimmed(), QStringLiteral("/  /"));
    // The emptied field is not filled with today's date by the same leaving.
    QVERIFY(!edit.displayText().contains(QLatin1String("2025")));
}

// Leaving an empty field fills in today's date by default, while tag 1 lets it stay blank. Neither
// case is an error, so no message is expected.
void TesteControlesEntrada::data_vazia_segue_o_tag() {
    TCapturaDialogos dialogos;
    TDataEdit comData;
    Entrar(&comData);
    Sair(&comData);
    QCOMPARE(comData.displayText(), QStringLiteral("10/07/2025"));

    TDataEdit semData;
    semData.SetTag(1);
    Entrar(&semData);
    Sair(&semData);
    QCOMPARE(semData.displayText().trimmed(), QStringLiteral("/  /"));
    QVERIFY(dialogos.Mensagens.isEmpty());
}

void TesteControlesEntrada::data_aceita_so_digitos() {
    TCapturaDialogos dialogos;
    TDataEdit edit;
    Entrar(&edit);
    // Dropping all but the digits leaves 15032024, which fills the mask exactly.
    QTest::keyClicks(&edit, QStringLiteral("1a/5x.0-3 2+0,2y4"));
    QCOMPARE(edit.displayText(), QStringLiteral("15/03/2024"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.displayText(), QStringLiteral("15/03/202 "));
    Sair(&edit);
    // A three-digit year is neither completed nor emptied on leaving.
    QCOMPARE(edit.displayText(), QStringLiteral("15/03/202 "));
}

void TesteControlesEntrada::data_sai_de_negrito() {
    TCapturaDialogos dialogos;
    TDataEdit edit;
    QCOMPARE(edit.inputMask(), QStringLiteral("99/99/9999"));  // blank is the default
    QCOMPARE(edit.size(), QSize(80, 23));
    Entrar(&edit);
    // Bold type marks the field that has the focus, so it must come with entry and go with exit.
    QVERIFY(edit.font().bold());
    Sair(&edit);
    QVERIFY(!edit.font().bold());
}

void TesteControlesEntrada::data_ignora_foco_de_outra_janela() {
    // A dialog opening over the window is not the user leaving the field.
    TCapturaDialogos dialogos;
    TDataEdit edit;
    Entrar(&edit);
    QTest::keyClicks(&edit, QStringLiteral("3102"));
    // The day and month typed above would be refused on a normal exit, so silence here shows that
    // this focus reason skips the check.
    QFocusEvent evento(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&edit, &evento);
    QVERIFY(dialogos.Mensagens.isEmpty());
    // The blank year shows that completion was skipped as well.
    QCOMPARE(edit.displayText(), QStringLiteral("31/02/    "));
}

// --- TCurrencyEdit

void TesteControlesEntrada::moeda_formata_data() {
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("esperado");
    // Semicolons separate the sections for positive, negative and zero values, and a comma in a
    // section asks for thousands separators.
    const QString padrao = QString::fromLatin1(TCurrencyEdit::kFormatoPadrao);
    QTest::newRow("zero") << 0.0 << padrao << "0.00";
    QTest::newRow("milhar") << 1234.5 << padrao << "1,234.50";
    // Rounds to the two decimals of the format: .891 becomes .89.
    QTest::newRow("milhões") << 1234567.891 << padrao << "1,234,567.89";
    QTest::newRow("negativo entre parênteses") << -150.0 << padrao << "(150.00)";
    QTest::newRow("negativo com milhar") << -1234.5 << padrao << "(1,234.50)";
    QTest::newRow("centavo") << 0.07 << padrao << "0.07";
    // Without a negative section the first one is used with a minus sign in front.
    QTest::newRow("sem seção negativa") << -2.5 << "0.00"
                                        << "-2.50";
    QTest::newRow("sem milhar") << 1234.5 << "0.00"
                                << "1234.50";
    // A # shows a digit only where there is one, so 1.5 gets no padding zeros, and in the next row
    // 0.5 loses its leading zero.
    QTest::newRow("decimais opcionais") << 1.5 << "0.###"
                                        << "1.5";
    QTest::newRow("inteiro opcional") << 0.5 << "#.00"
                                      << ".50";
    // The third section applies to zero, and quoted text is copied without its quotes.
    QTest::newRow("seção zero") << 0.0 << "0.00;(0.00);'zero'"
                                << "zero";
    QTest::newRow("literais") << 7.0 << "'R$ '0.00' ok'"
                              << "R$ 7.00 ok";
}

void TesteControlesEntrada::moeda_formata() {
    QFETCH(double, valor);
    QFETCH(QString, formato);
    QFETCH(QString, esperado);
    QCOMPARE(TCurrencyEdit::Formatar(valor, formato), esperado);
}

void TesteControlesEntrada::moeda_le_ao_sair_data() {
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<int>("bipes");
    // The columns are the typed text, the value read, the text shown after leaving and the number
    // of beeps. A value of 42 means the input was refused, since the test starts from it.
    QTest::newRow("inteiro") << "150" << 150.0 << "150.00" << 0;
    QTest::newRow("vírgula decimal") << "1,5" << 1.5 << "1.50" << 0;
    QTest::newRow("ponto decimal") << "2.25" << 2.25 << "2.25" << 0;
    QTest::newRow("só decimais") << ",5" << 0.5 << "0.50" << 0;
    QTest::newRow("menos na frente") << "-150" << -150.0 << "(150.00)" << 0;
    // A minus makes the amount negative wherever it is typed.
    QTest::newRow("menos no meio") << "15-0" << -150.0 << "(150.00)" << 0;
    // Letters are dropped without a beep, leaving 12.
    QTest::newRow("letras engolidas") << "1a2b" << 12.0 << "12.00" << 0;
    QTest::newRow("milhar grande") << "1234567" << 1234567.0 << "1,234,567.00" << 0;
    // A point then a comma: two decimal separators; the old value stays.
    QTest::newRow("dois separadores") << "1.5,3" << 42.0 << "42.00" << 1;
    // Nothing and a lone sign are not read as zero: the old value returns with one beep.
    QTest::newRow("vazio") << "" << 42.0 << "42.00" << 1;
    QTest::newRow("só o sinal") << "-" << 42.0 << "42.00" << 1;
}

void TesteControlesEntrada::moeda_le_ao_sair() {
    QFETCH(QString, digitado);
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QFETCH(int, bipes);
    TCapturaDialogos dialogos;
    TCurrencyEdit edit;
    // Starts from a value other than zero, so that a refusal cannot be mistaken for reading zero.
    edit.SetValue(42);
    Entrar(&edit);
    QVERIFY(edit.font().bold());
    edit.selectAll();
    // Clears the field by key because the empty row types nothing that would replace the
    // selection.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, digitado);
    Sair(&edit);
    QVERIFY(!edit.font().bold());
    QCOMPARE(edit.Value(), valor);
    QCOMPARE(edit.text(), texto);
    QCOMPARE(dialogos.Bipes, bipes);
}

void TesteControlesEntrada::moeda_negativo_continua_negativo() {
    TCapturaDialogos dialogos;
    TCurrencyEdit edit;
    Entrar(&edit);
    edit.selectAll();
    // The selection makes the typed text replace the initial 0.00 instead of joining it.
    QTest::keyClicks(&edit, QStringLiteral("-150"));
    Sair(&edit);
    QCOMPARE(edit.text(), QStringLiteral("(150.00)"));
    // Entering and leaving again without typing reads "(150.00)" back as negative.
    Entrar(&edit);
    Sair(&edit);
    QCOMPARE(edit.Value(), -150.0);
    QCOMPARE(edit.text(), QStringLiteral("(150.00)"));
    // Reading back the formatted text must not count as bad input either.
    QCOMPARE(dialogos.Bipes, 0);
}

void TesteControlesEntrada::moeda_setters_e_alinhamento() {
    TCurrencyEdit edit;
    QCOMPARE(edit.size(), QSize(100, 23));
    // The default format has a negative section in parentheses, which the -3.5 below shows as
    // (3.50).
    QCOMPARE(edit.DisplayFormat(), QStringLiteral(",0.00;(,0.00)"));
    QCOMPARE(edit.text(), QStringLiteral("0.00"));
    QVERIFY(edit.alignment() & Qt::AlignRight);
    edit.SetValue(-3.5);
    QCOMPARE(edit.text(), QStringLiteral("(3.50)"));
    // A new format redraws the current value at once. This one has no negative section, so the
    // minus sign returns.
    edit.SetDisplayFormat(QStringLiteral("0.0"));
    QCOMPARE(edit.text(), QStringLiteral("-3.5"));
    // The same value does not redraw what the user is typing.
    edit.setText(QStringLiteral("9"));
    edit.SetValue(-3.5);
    QCOMPARE(edit.text(), QStringLiteral("9"));
    edit.SetAlignment(Qt::AlignHCenter);
    QVERIFY(edit.alignment() & Qt::AlignHCenter);
    // The new alignment must replace the old flag, not be added to it.
    QVERIFY(!(edit.alignment() & Qt::AlignRight));
}

// --- author's note

void TesteControlesEntrada::gatilho_kvt_data() {
    // The three capitals count from any starting letter, as VTK and TKV show, and a repeated
    // letter does no harm. Another character in between breaks the run, so KVxT opens nothing.
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<int>("notas");
    QTest::newRow("K V T") << "KVT" << 1;
    QTest::newRow("V T K") << "VTK" << 1;
    QTest::newRow("T K V") << "TKV" << 1;
    QTest::newRow("letra repetida") << "KKVVT" << 1;
    QTest::newRow("K V e outra") << "KVx" << 0;
    QTest::newRow("K V outra T") << "KVxT" << 0;
    QTest::newRow("dígito no meio") << "K1VT" << 0;
    QTest::newRow("minúsculas") << "kvt" << 0;
    // After a note the letters start over: KVTKVT opens two, while the extra T of KVTT opens no
    // second one.
    QTest::newRow("de novo só com as três") << "KVTKVT" << 2;
    QTest::newRow("T repetido depois da nota") << "KVTT" << 1;
}

void TesteControlesEntrada::gatilho_kvt() {
    QFETCH(QString, teclas);
    QFETCH(int, notas);
    {
        // Each control gets its own scope, so the first capture has restored the hooks before the
        // second installs its own, and the count starts again at zero.
        TCapturaDialogos dialogos;
        TDataEdit data;
        Entrar(&data);
        QTest::keyClicks(&data, teclas);
        QCOMPARE(dialogos.NotasAbertas, notas);
        // Letters never reach the field.
        if (!teclas.contains(QLatin1Char('1')))
            QCOMPARE(data.displayText().trimmed(), QStringLiteral("/  /"));
    }
    {
        TCapturaDialogos dialogos;
        TCurrencyEdit moeda;
        Entrar(&moeda);
        QTest::keyClicks(&moeda, teclas);
        QCOMPARE(dialogos.NotasAbertas, notas);
    }
}

void TesteControlesEntrada::gatilho_reinicia_ao_entrar_e_sair() {
    TCapturaDialogos dialogos;
    TDataEdit data;
    // Tag 1 keeps the empty field from being filled with today's date on leaving.
    data.SetTag(1);
    Entrar(&data);
    QTest::keyClicks(&data, QStringLiteral("KV"));
    // The buffer has three places, padded with blanks until the letters arrive.
    QCOMPARE(data.Gatilho().Buffer(), QStringLiteral("KV "));
    Sair(&data);
    QCOMPARE(data.Gatilho().Buffer(), QStringLiteral("   "));
    Entrar(&data);
    QTest::keyClicks(&data, QStringLiteral("T"));
    // Had K and V survived the exit, this T would have completed the three and opened a note.
    QCOMPARE(dialogos.NotasAbertas, 0);
}

void TesteControlesEntrada::nota_do_autor() {
    TNotaAutor nota;
    QCOMPARE(nota.windowTitle(), QStringLiteral("Nota do Autor"));
    QCOMPARE(nota.size(), QSize(336, 281));
    // Without a close button the note is dismissed by a click, tested at the end.
    QVERIFY(!(nota.windowFlags() & Qt::WindowCloseButtonHint));
    QScrollBar* barra = nota.Caixa()->verticalScrollBar();
    // The scroll range must reach beyond kPosicaoFinal. Otherwise the bar would clamp the values
    // set below and the return to the top could not be tested.
    QVERIFY(barra->maximum() > TNotaAutor::kPosicaoFinal);
    QCOMPARE(barra->value(), 0);
    nota.Rolar();
    QCOMPARE(barra->value(), 4);
    barra->setValue(TNotaAutor::kPosicaoFinal);
    // At kPosicaoFinal itself the text still moves one step of 4; only the step after that,
    // already past the limit, returns to 0.
    nota.Rolar();
    QCOMPARE(barra->value(), TNotaAutor::kPosicaoFinal + 4);
    nota.Rolar();  // past 552: from the top again
    QCOMPARE(barra->value(), 0);

    nota.show();
    QVERIFY(nota.isVisible());
    // The click goes to the viewport because that child widget, not the scroll area around it,
    // receives the mouse events.
    QTest::mouseClick(nota.Caixa()->viewport(), Qt::LeftButton);
    QVERIFY(!nota.isVisible());
    QCOMPARE(nota.result(), int(QDialog::Accepted));
}

// Generates main with the application object that widgets need. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TesteControlesEntrada)
#include "test_controles_entrada.moc"
