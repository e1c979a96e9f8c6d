// The 2.x flow in the window, end to end, against the local sandbox with a processing
// delay (the tax authority's rules applied): the lots of a send followed until processed
// (the wait seen), receipts shown, stored in the log and in the next preview; a key sent
// again as a rectification of its receipt; an R-9000 whose receipt is picked from the log;
// a closed period refusing an event; and a lot left in processing (the wait cancelled,
// the window gone) found and resolved when the window opens again.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app/DialogoConsultaLote.h"
#include "app/RadioGroup.h"
#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_bancada.h"
#include "support_dialogos.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

class TesteFluxo2x : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void recibos_retificacao_exclusao_e_periodo_fechado();
    void lote_em_processamento_resolvido_na_proxima_abertura();
    void protocolo_que_o_log_recusa_fica_no_diario_ate_a_proxima_abertura();
    void previa_r4020_depois_do_envio();

  private:
    // Rows of the log: "key|situation|receipt", newest first.
    QStringList Log(const QString& registro, const QString& onde = QString()) const;
    // Runs `acao` while watching for the wait between consultations; true when it showed.
    bool ComEspera(TForm2& j, const std::function<void()>& acao, bool cancelar = false);

    TAmbienteTeste FAmbiente;
    TBancadaDemo FBancada{FAmbiente};
    std::unique_ptr<TCapturaDialogos> FDialogos;
    // Rows stamped from here on are this test's (the demo database comes with a log).
    QString FInicio;
};

void TesteFluxo2x::initTestCase() {
    FBancada.ExtrasSandbox = {QStringLiteral("--atraso"), QStringLiteral("3")};
    QString erro;
    if (!FBancada.Preparar(true, erro)) QSKIP(qPrintable(erro));
    QVERIFY(FBancada.DefinirConsultas(3, 10));
    FInicio = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
}

void TesteFluxo2x::init() {
    FDialogos = std::make_unique<TCapturaDialogos>();
}
void TesteFluxo2x::cleanup() {
    FDialogos.reset();
}

QStringList TesteFluxo2x::Log(const QString& registro, const QString& onde) const {
    const QString texto =
        FBancada
            .Sql(QStringLiteral("SELECT PR_COD || '|' || PR_SIT || '|' || COALESCE(PR_RECIBO, '') "
                                "FROM CTBREINF_PROTOCOL WHERE PR_REG = '%1' AND PR_SEQ >= '%2' %3 "
                                "ORDER BY PR_SEQ DESC")
                     .arg(registro, FInicio, onde))
            .trimmed();
    return texto.isEmpty() ? QStringList() : texto.split(QLatin1Char('\n'));
}

namespace {

// Every text of the preview's key, protocol, date and receipt columns shows whole, and
// so does the description unless the panel already takes the window's whole width; the
// panel stays inside the window.
QString TextoCortado(const TForm2& j) {
    const QTableWidget* g = j.consulta;
    const bool painelNoMaximo = j.tela3->width() >= j.width() - 8;
    for (int c = 0; c <= 4; ++c)
        for (int i = 0; i < g->rowCount(); ++i) {
            if (c == 1 && painelNoMaximo) continue;
            const QTableWidgetItem* item = g->item(i, c);
            if (!item || item->text().isEmpty()) continue;
            if (g->columnWidth(c) < g->fontMetrics().horizontalAdvance(item->text()))
                return QStringLiteral("linha %1, coluna %2: %3").arg(i).arg(c).arg(item->text());
        }
    if (!j.rect().contains(j.tela3->geometry())) return QStringLiteral("painel fora da janela");
    return {};
}

}  // namespace

bool TesteFluxo2x::ComEspera(TForm2& j, const std::function<void()>& acao, bool cancelar) {
    bool viu = false;
    QTimer vigia;
    vigia.setInterval(50);
    connect(&vigia, &QTimer::timeout, [&] {
        if (!j.DialogoConsulta || !j.DialogoConsulta->isVisible()) return;
        if (j.DialogoConsulta->lblLote->text().contains(
                QStringLiteral("ainda está em processamento"))) {
            if (!viu) TBancadaDemo::Capturar(j.DialogoConsulta, QStringLiteral("espera-consulta"));
            viu = true;
        }
        if (cancelar) j.DialogoConsulta->btnCancelar->click();
    });
    vigia.start();
    acao();
    vigia.stop();
    return viu;
}

void TesteFluxo2x::recibos_retificacao_exclusao_e_periodo_fechado() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);

    // The contributor: sent, in processing for a while, then accepted with its receipt.
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnEnviar->click();
    QVERIFY(ComEspera(*j, [&] { j->enviar_agora->click(); }));
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("Fim da transmissão"));
    const QStringList r1000 = Log(QStringLiteral("R-1000"));
    QVERIFY(!r1000.isEmpty());
    QVERIFY2(r1000.first().startsWith(QStringLiteral("001|1|")), qPrintable(r1000.first()));

    // The month's services taken: one event per supplier, each with its own receipt, which
    // the next preview shows beside its invoices.
    j->Radios.value(TTipoEventoReinf::teR2010)->click();
    j->comp00->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    QVERIFY(ComEspera(*j, [&] { j->enviar_agora->click(); }));
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QStringList r2010 = Log(QStringLiteral("R-2010"));
    QVERIFY(r2010.size() > 1);
    QMap<QString, QString> recibos;  // key -> receipt
    for (const QString& l : r2010) {
        const QStringList c = l.split(QLatin1Char('|'));
        QCOMPARE(c[1], QStringLiteral("1"));
        QVERIFY(!c[2].isEmpty());
        recibos.insert(c[0], c[2]);
    }
    QVERIFY(j->mmoDados->toPlainText().contains(QStringLiteral("   Nro Recibo...: ") +
                                                recibos.first()));
    j->btnEnviar->click();
    TBancadaDemo::Capturar(j.get(), QStringLiteral("previa-r2010-recibos"));
    QVERIFY2(TextoCortado(*j).isEmpty(), qPrintable(TextoCortado(*j)));
    for (int i = 0; i < j->consulta->rowCount(); ++i) {
        const QString fornecedor = j->consulta->item(i, 0)->text();
        if (fornecedor.isEmpty()) continue;
        QCOMPARE(j->consulta->item(i, 4)->text(),
                 recibos.value(QStringLiteral("112026") + fornecedor));
    }

    // Sent again: each key has a receipt, so the window offers rectifications; accepted,
    // each becomes the key's receipt in force.
    FDialogos->Perguntas.clear();
    FDialogos->RespostaConfirmar = true;
    QVERIFY(ComEspera(*j, [&] { j->enviar_agora->click(); }));
    QCOMPARE(FDialogos->Perguntas.size(), recibos.size());
    QVERIFY2(FDialogos->Perguntas.first().contains(QStringLiteral("retificação")),
             qPrintable(FDialogos->Perguntas.first()));
    const QString dados = j->mmoDados->toPlainText();
    QVERIFY2(!dados.contains(QStringLiteral("MS0061")) && !dados.contains(QStringLiteral("MS0064")),
             qPrintable(dados));
    r2010 = Log(QStringLiteral("R-2010"));
    QCOMPARE(r2010.size(), 2 * recibos.size());
    for (auto it = recibos.cbegin(); it != recibos.cend(); ++it) {
        const QStringList versoes = Log(QStringLiteral("R-2010"), QStringLiteral("AND PR_COD = '%1'").arg(it.key()));
        QCOMPARE(versoes.size(), 2);
        QVERIFY(versoes[0].startsWith(it.key() + QStringLiteral("|1|")));
        QVERIFY(!versoes[0].endsWith(it.value()));
    }

    // An exclusion of one supplier's event, its receipt picked from the log.
    j->Radios.value(TTipoEventoReinf::teR9000)->click();
    j->exc00->setText(QStringLiteral("11/2026"));
    j->cbEvento->setCurrentIndex(j->cbEvento->findText(QStringLiteral("R-2010")));
    FDialogos->IndiceEscolhido = 0;
    j->btRecibos->click();
    j->pgcEventos->setCurrentIndex(0);
    TBancadaDemo::Capturar(j.get(), QStringLiteral("janela-r9000"));
    QCOMPARE(FDialogos->Escolhas.size(), 1);
    QCOMPARE(FDialogos->Escolhas.first().size(), recibos.size());
    const QString excluido = j->edRecibo->text();
    QVERIFY(!excluido.isEmpty());
    QVERIFY(FDialogos->Escolhas.first().first().startsWith(excluido));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    ComEspera(*j, [&] { j->enviar_agora->click(); });
    QVERIFY2(Log(QStringLiteral("R-9000")).value(0).startsWith(QStringLiteral("11/2026|1|")),
             qPrintable(Log(QStringLiteral("R-9000")).join('\n')));
    QCOMPARE(FBancada.Sql(QStringLiteral("SELECT PR_SIT FROM CTBREINF_PROTOCOL WHERE PR_RECIBO = '%1'")
                              .arg(excluido))
                 .trimmed(),
             QStringLiteral("3"));
    // The log no longer offers it.
    FDialogos->Escolhas.clear();
    j->btRecibos->click();
    QCOMPARE(FDialogos->Escolhas.first().size(), recibos.size() - 1);

    // The period closed: a later R-2010 of November is refused, and the log says so.
    j->Radios.value(TTipoEventoReinf::teR2099)->click();
    j->fecha00->setText(QStringLiteral("11/2026"));
    j->inf_a2->Botao(0)->click();
    j->inf_b2->Botao(1)->click();
    j->btnEnviar->click();
    ComEspera(*j, [&] { j->enviar_agora->click(); });
    QVERIFY2(Log(QStringLiteral("R-2099")).value(0).startsWith(QStringLiteral("112026|1|")),
             qPrintable(j->mmoDados->toPlainText().right(2000)));
    j->Radios.value(TTipoEventoReinf::teR2010)->click();
    j->btnEnviar->click();
    j->mmoDados->clear();
    ComEspera(*j, [&] { j->enviar_agora->click(); });
    QVERIFY2(j->mmoDados->toPlainText().contains(QStringLiteral("MS0083")),
             qPrintable(j->mmoDados->toPlainText()));
    QVERIFY(Log(QStringLiteral("R-2010")).first().contains(QStringLiteral("|2|")));
}

void TesteFluxo2x::lote_em_processamento_resolvido_na_proxima_abertura() {
    const QString lotes = FAmbiente.Arquivo(QStringLiteral("efd-reinf-lotes.json"));
    {
        auto j = FBancada.AbrirJanela();
        QVERIFY(j);
        j->Radios.value(TTipoEventoReinf::teR4010)->click();
        j->comp_4010->setText(QStringLiteral("11/2026"));
        j->btnEnviar->click();
        QVERIFY(!j->tela3->isHidden());
        // The user stops waiting: the lot stays pending, its rows already in the log.
        QVERIFY(ComEspera(*j, [&] { j->enviar_agora->click(); }, true));
        QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
        QVERIFY(j->mmoDados->toPlainText().contains(QStringLiteral("continua pendente")));
    }
    const QStringList pendentes = Log(QStringLiteral("R-4010"));
    QVERIFY(!pendentes.isEmpty());
    for (const QString& l : pendentes) QVERIFY2(l.contains(QStringLiteral("|0|")), qPrintable(l));
    QVERIFY(QFile::exists(lotes));

    // The next start consults it: by then processed, the receipts go to their rows.
    QTest::qWait(3200);
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(lotes), 20000);
    QVERIFY(j->mmoDados->toPlainText().contains(
        QStringLiteral("Lotes enviados anteriormente ainda sem resultado no log: 1")));
    for (const QString& l : Log(QStringLiteral("R-4010")))
        QVERIFY2(l.contains(QStringLiteral("|1|")), qPrintable(l));
    // The next preview shows each record's protocol, date and receipt whole.
    j->Radios.value(TTipoEventoReinf::teR4010)->click();
    j->comp_4010->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    TBancadaDemo::Capturar(j.get(), QStringLiteral("previa-r4010-recibos"));
    QVERIFY(j->consulta->rowCount() > 0);
    QVERIFY(j->consulta->item(0, 4) && !j->consulta->item(0, 4)->text().isEmpty());
    QVERIFY2(TextoCortado(*j).isEmpty(), qPrintable(TextoCortado(*j)));
    j->sair0->click();
    // The consultation screen shows that lot's events with their receipts.
    const QString protocolo =
        FBancada
            .Sql(QStringLiteral("SELECT PR_PROTOCOL FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-4010' "
                                "AND PR_SEQ >= '%1' LIMIT 1")
                     .arg(FInicio))
            .trimmed();
    FDialogos->EntradaAceita = true;
    FDialogos->TextoEntrada = protocolo;
    j->btnConsultar->click();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QVERIFY(j->consulta3->item(0, 4) && !j->consulta3->item(0, 4)->text().isEmpty());
    QCOMPARE(j->consulta3->item(0, 2)->text(), protocolo);
    TBancadaDemo::Capturar(j.get(), QStringLiteral("consulta-lote"));
    j->Label53->click();
    // A protocol typed with a blank is refused before any request.
    FDialogos->TextoEntrada = QLatin1Char(' ') + protocolo;
    FDialogos->Mensagens.clear();
    j->btnConsultar->click();
    QVERIFY(FDialogos->Mensagens.value(0).contains(QStringLiteral("inválido")));
}

void TesteFluxo2x::protocolo_que_o_log_recusa_fica_no_diario_ate_a_proxima_abertura() {
    const QString lotes = FAmbiente.Arquivo(QStringLiteral("efd-reinf-lotes.json"));
    // The ERP's table refuses every new row for a while.
    QVERIFY(!FBancada
                 .Sql(QStringLiteral("CREATE TRIGGER nv_bloqueio BEFORE INSERT ON CTBREINF_PROTOCOL "
                                     "BEGIN SELECT RAISE(ABORT, 'tabela bloqueada pelo ERP'); END; "
                                     "SELECT 'ok';"))
                 .isNull());
    const int antes = Log(QStringLiteral("R-1000")).size();
    QString protocolo;
    {
        auto j = FBancada.AbrirJanela();
        QVERIFY(j);
        j->Radios.value(TTipoEventoReinf::teR1000)->click();
        j->btnEnviar->click();
        ComEspera(*j, [&] { j->enviar_agora->click(); });
        // Told at once: the protocol, the table, why, and where it is kept.
        const QString avisos = FDialogos->Avisos.join('\n');
        QVERIFY2(avisos.contains(QStringLiteral("CTBREINF_PROTOCOL")), qPrintable(avisos));
        QVERIFY2(avisos.contains(QStringLiteral("tabela bloqueada pelo ERP")), qPrintable(avisos));
        QVERIFY2(avisos.contains(lotes), qPrintable(avisos));
        QCOMPARE(Log(QStringLiteral("R-1000")).size(), antes);
        QVERIFY(QFile::exists(lotes));
        QVERIFY(FBancada.LerTexto(lotes).contains(QStringLiteral("\"registroPendente\": true")));
        TBancadaDemo::Capturar(j.get(), QStringLiteral("protocolo-no-diario"));
    }
    // The table takes rows again: the next start writes what was kept.
    QVERIFY(!FBancada.Sql(QStringLiteral("DROP TRIGGER nv_bloqueio; SELECT 'ok';")).isNull());
    FDialogos->Avisos.clear();
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(lotes), 20000);
    const QString dados = j->mmoDados->toPlainText();
    QVERIFY2(dados.contains(QStringLiteral("por não terem sido gravados em CTBREINF_PROTOCOL: 1 "
                                           "lote(s); último motivo:")),
             qPrintable(dados));
    QVERIFY2(dados.contains(QStringLiteral("Gravados agora em CTBREINF_PROTOCOL: 1 de 1 lote(s).")),
             qPrintable(dados));
    QVERIFY2(FDialogos->Avisos.isEmpty(), qPrintable(FDialogos->Avisos.join('\n')));
    const QStringList r1000 = Log(QStringLiteral("R-1000"));
    QCOMPARE(r1000.size(), antes + 1);
    QVERIFY2(!r1000.first().contains(QStringLiteral("|0|")), qPrintable(r1000.first()));
}

void TesteFluxo2x::previa_r4020_depois_do_envio() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    j->Radios.value(TTipoEventoReinf::teR4020)->click();
    j->comp_4020->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    ComEspera(*j, [&] { j->enviar_agora->click(); });
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    const QStringList r4020 = Log(QStringLiteral("R-4020"));
    QVERIFY(!r4020.isEmpty());
    for (const QString& l : r4020) QVERIFY2(l.contains(QStringLiteral("|1|")), qPrintable(l));

    // The next preview shows each beneficiary's protocol, date and receipt whole.
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    TBancadaDemo::Capturar(j.get(), QStringLiteral("previa-r4020-recibos"));
    QVERIFY(j->consulta->rowCount() > 0);
    QVERIFY(j->consulta->item(0, 4) && !j->consulta->item(0, 4)->text().isEmpty());
    QVERIFY2(TextoCortado(*j).isEmpty(), qPrintable(TextoCortado(*j)));
}

QTEST_MAIN(TesteFluxo2x)
#include "test_fluxo_2x.moc"
