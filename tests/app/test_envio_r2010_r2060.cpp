// R-2010 and R-2060 in the window on the demo ERP database with its real services, the
// demo certificate and the local sandbox of the tax authority: "Gerar e Enviar" shows each
// lot's return and logs its protocol (one row per supplier for R-2010, one row for the
// period for R-2060), the next preview shows them; and "Gerar XML" in the window and
// `reinf gerar` make the same signed documents, which the official XSD accepts and xmlsec1
// verifies.
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

#include "app/PainelCPRB.h"
#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_bancada.h"
#include "support_dialogos.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

// The signed documents under `pasta` whose root is `raiz`, by the value of `chave` (the
// provider's CNPJ, the period).
QMap<QString, QString> Documentos(const QString& pasta, const QString& raiz, const QString& chave) {
    // QMap keeps its keys sorted, so the key lists of two folders can be compared as they are. Two
    // files with the same key leave one entry, the one read last.
    QMap<QString, QString> r;
    QDirIterator it(pasta, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    const QRegularExpression valor(QStringLiteral("<%1>([^<]*)</%1>").arg(chave));
    while (it.hasNext()) {
        const QString caminho = it.next();
        const QString texto = TBancadaDemo::LerTexto(caminho);
        // The space after the name matches a start tag with attributes, and neither a closing tag
        // nor a longer name that begins the same way.
        if (!texto.contains(QLatin1Char('<') + raiz + QLatin1Char(' '))) continue;
        // A document without the key element is entered under an empty key, since an unmatched
        // capture gives an empty string.
        r.insert(valor.match(texto).captured(1), caminho);
    }
    return r;
}

// The value of the first `tag` of an XML text.
QString Elemento(const QString& xml, const QString& tag) {
    // A missing element and an empty one both give an empty string, so callers check for that
    // before using the value. A start tag with attributes does not match.
    return QRegularExpression(QStringLiteral("<%1>([^<]+)</%1>").arg(tag)).match(xml).captured(1);
}

}  // namespace

// The log lives as long as the class's database, so each test counts its rows first and checks the
// difference, not a total.
class TesteEnvioR2010R2060 : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls initTestCase once, then the tests in the order declared here, with init and
    // cleanup around each test and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void gerar_e_enviar_r2060();
    void gerar_e_enviar_r2010();
    void janela_e_reinf_gerar_fazem_os_mesmos_documentos_data();
    void janela_e_reinf_gerar_fazem_os_mesmos_documentos();

  private:
    int LinhasDoLog(const QString& registro) const;

    // FBancada is built from FAmbiente, so this order of declaration matters: the environment is
    // made first and destroyed last.
    TAmbienteTeste FAmbiente;
    TBancadaDemo FBancada{FAmbiente};
    std::unique_ptr<TCapturaDialogos> FDialogos;
};

void TesteEnvioR2010R2060::initTestCase() {
    QString erro;
    // A skip here skips every test of the class, with the reason in erro.
    if (!FBancada.Preparar(true, erro)) QSKIP(qPrintable(erro));
    // The service takes no other event of the contributor before its R-1000.
    const QString r1000 = FBancada.ReinfGerar({QStringLiteral("--evento"), QStringLiteral("R-1000"),
                                               QStringLiteral("--enviar")},
                                              FAmbiente.Arquivo(QStringLiteral("r1000")));
    QVERIFY2(!r1000.isNull() && r1000.contains(QStringLiteral("   Cód Retorno..: 0")),
             qPrintable(r1000));
}

void TesteEnvioR2010R2060::init() {
    // A new capture for each test starts with empty lists, which the comparison of the whole
    // Mensagens list in the R-2010 test relies on.
    FDialogos = std::make_unique<TCapturaDialogos>();
}

void TesteEnvioR2010R2060::cleanup() {
    // Dropping the capture here means two never exist together; a plain assignment in init would
    // build the new one before deleting the old.
    FDialogos.reset();
}

int TesteEnvioR2010R2060::LinhasDoLog(const QString& registro) const {
    const QString n = FBancada.Sql(
        QStringLiteral("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = '%1'").arg(registro));
    // -1 marks a failed query, so it cannot be taken for an empty log.
    return n.isNull() ? -1 : n.trimmed().toInt();
}

void TesteEnvioR2010R2060::gerar_e_enviar_r2060() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    const int antes = LinhasDoLog(QStringLiteral("R-2060"));
    // click() emits clicked() as a user's click does, which setChecked() would not.
    j->Radios.value(TTipoEventoReinf::teR2060)->click();
    j->cprb00->setText(QStringLiteral("11/2026"));
    // The first click opens the preview; the send waits for the button inside the panel. The
    // checks after that second click follow without waiting, so it has to return with the send
    // finished.
    j->btnEnviar->click();
    QVERIFY(!j->tela4->isHidden());
    QCOMPARE(j->tela4->enviar_cprb->text(), QStringLiteral("Enviar Agora"));
    j->tela4->enviar_cprb->click();
    // Errors are checked first, so that a failed send prints its own text instead of a mismatch in
    // the last message.
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("Fim da transmissão"));
    QVERIFY(j->tela4->isHidden());

    // The return in the memos, the lot's protocol in the log under the period as MM/YY.
    const QString dados = j->mmoDados->toPlainText();
    QVERIFY2(dados.contains(QStringLiteral("cdStatus      : 1")), qPrintable(dados));
    const QString protocolo =
        Elemento(j->mmoXMLRet->toPlainText(), QStringLiteral("protocoloEnvio"));
    // An empty protocol would let the next check pass on the bare label, so it is ruled out first.
    QVERIFY2(!protocolo.isEmpty(), qPrintable(j->mmoXMLRet->toPlainText()));
    QVERIFY(dados.contains(QStringLiteral("protocoloEnvio: ") + protocolo));
    QCOMPARE(j->tela4->protocolo_2060->text(), protocolo);
    QCOMPARE(LinhasDoLog(QStringLiteral("R-2060")), antes + 1);
    // Once the lot was processed, the event's receipt is on its row.
    const QString recibo = Elemento(j->mmoXMLRet->toPlainText(), QStringLiteral("nrRecArqBase"));
    QVERIFY2(!recibo.isEmpty(), qPrintable(j->mmoXMLRet->toPlainText()));
    // In SQL a NULL in any joined column makes the whole result NULL, so a missing receipt fails
    // the comparison. A second row for 11/26 would fail it too, as the output would have two
    // lines.
    QCOMPARE(FBancada
                 .Sql(QStringLiteral("SELECT PR_EMP || '|' || PR_COD || '|' || PR_PROTOCOL || '|' "
                                     "|| PR_SIT || '|' || PR_RECIBO FROM CTBREINF_PROTOCOL WHERE "
                                     "PR_REG = 'R-2060' AND PR_COD = '11/26'"))
                 .trimmed(),
             QStringLiteral("001|11/26|") + protocolo + QStringLiteral("|1|") + recibo);
    // Caminho holds the path without its extension. One event is made for the period, so it is
    // item 0.
    const QString arquivo =
        QString::fromStdString(j->Reinf().Eventos().Gerados().Items(0).Caminho) +
        QStringLiteral(".xml");
    QVERIFY(TBancadaDemo::XsdAceita(arquivo, QStringLiteral("evtInfoCPRB-v2_01_02.xsd")));
    QVERIFY(TBancadaDemo::AssinaturaConfere(arquivo, QStringLiteral("evtCPRB")));

    // The ledger shown again after the send: every cell whole, the panel inside the window.
    j->btnEnviar->click();
    QVERIFY(!j->tela4->isHidden());
    TBancadaDemo::Capturar(j.get(), QStringLiteral("previa-r2060-depois-do-envio"));
    const QTableWidget* g = j->tela4->consulta2;
    QVERIFY(g->rowCount() > 0);
    // Cells without an item are passed over. The row count is checked above because with no rows
    // this loop would check nothing.
    for (int c = 0; c < g->columnCount(); ++c)
        for (int i = 0; i < g->rowCount(); ++i)
            if (const QTableWidgetItem* item = g->item(i, c))
                QVERIFY2(g->columnWidth(c) >= g->fontMetrics().horizontalAdvance(item->text()),
                         qPrintable(item->text()));
    QVERIFY(j->rect().contains(j->tela4->geometry()));
}

void TesteEnvioR2010R2060::gerar_e_enviar_r2010() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    const int antes = LinhasDoLog(QStringLiteral("R-2010"));
    j->Radios.value(TTipoEventoReinf::teR2010)->click();
    j->comp00->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    QCOMPARE(j->consulta->horizontalHeaderItem(1)->text(), QStringLiteral("NF / EMISSÃO / BASE"));
    QVERIFY(j->resposta->toPlainText().contains(QStringLiteral("Total NFs: ")));
    // Column 0 is empty on the rows that continue a supplier, and the set counts each one once:
    // rows A, empty, B, A give 2.
    QSet<QString> fornecedores;
    for (int i = 0; i < j->consulta->rowCount(); ++i)
        if (!j->consulta->item(i, 0)->text().isEmpty())
            fornecedores.insert(j->consulta->item(i, 0)->text());
    // With a single supplier, one row per supplier and one row per period would look the same.
    QVERIFY(fornecedores.size() > 1);

    j->enviar_agora->click();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    // Comparing the whole list shows that one message closes the entire send, not one for each
    // lot.
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("Fim da transmissão")});
    // One send and one log row per supplier, each with its own lot's protocol.
    QCOMPARE(LinhasDoLog(QStringLiteral("R-2010")), antes + int(fornecedores.size()));
    // Each lot's reception, then each lot's result, every event accepted.
    const QString dados = j->mmoDados->toPlainText();
    // The line break in the pattern keeps a longer code that starts with the same digit from being
    // counted.
    QCOMPARE(dados.count(QStringLiteral("cdStatus      : 1\n")), int(fornecedores.size()));
    QCOMPARE(dados.count(QStringLiteral("cdStatus      : 2\n")), int(fornecedores.size()));
    QCOMPARE(dados.count(QStringLiteral("   Cód Retorno..: 0")), int(fornecedores.size()));

    // The next preview shows each supplier's protocol and receipt on its invoices.
    j->btnGerar->click();
    QVERIFY(!j->tela3->isHidden());
    for (int i = 0; i < j->consulta->rowCount(); ++i) {
        const QString fornecedor = j->consulta->item(i, 0)->text();
        if (fornecedor.isEmpty()) continue;
        // For R-2010 the log key is the period's digits followed by the supplier as column 0 shows
        // it, so 11/2026 gives 112026 and then the supplier. The highest PR_SEQ is the newest row.
        const QStringList logado =
            FBancada
                .Sql(QStringLiteral("SELECT PR_PROTOCOL || '|' || PR_RECIBO FROM CTBREINF_PROTOCOL "
                                    "WHERE PR_REG = 'R-2010' AND PR_COD = '112026%1' ORDER BY "
                                    "PR_SEQ DESC LIMIT 1")
                         .arg(fornecedor))
                .trimmed()
                .split(QLatin1Char('|'));
        // With no row, or a NULL in either column, there is no separator and the split gives one
        // part; this check protects the indexes below.
        QCOMPARE(logado.size(), 2);
        QCOMPARE(j->consulta->item(i, 2)->text(), logado[0]);
        QVERIFY(!logado[1].isEmpty());
        QCOMPARE(j->consulta->item(i, 4)->text(), logado[1]);
        // Finding the protocol in this send's memo shows that the row comes from this send and not
        // from an older one.
        QVERIFY2(dados.contains(QStringLiteral("protocoloEnvio: ") + logado[0]),
                 qPrintable(logado[0]));
    }
}

// QFETCH finds a column by name and type, so the event type travels as int and is cast back in the
// test. The key is the provider for R-2010, with a document for each, and the period for R-2060,
// with a single one.
void TesteEnvioR2010R2060::janela_e_reinf_gerar_fazem_os_mesmos_documentos_data() {
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("xsd");
    QTest::addColumn<QString>("raiz");
    QTest::addColumn<QString>("chave");
    QTest::newRow("R-2010") << int(TTipoEventoReinf::teR2010) << QStringLiteral("R-2010")
                            << QStringLiteral("evtTomadorServicos-v2_01_02.xsd")
                            << QStringLiteral("evtServTom") << QStringLiteral("cnpjPrestador");
    QTest::newRow("R-2060") << int(TTipoEventoReinf::teR2060) << QStringLiteral("R-2060")
                            << QStringLiteral("evtInfoCPRB-v2_01_02.xsd")
                            << QStringLiteral("evtCPRB") << QStringLiteral("perApur");
}

void TesteEnvioR2010R2060::janela_e_reinf_gerar_fazem_os_mesmos_documentos() {
    QFETCH(int, tipo);
    QFETCH(QString, codigo);
    QFETCH(QString, xsd);
    QFETCH(QString, raiz);
    QFETCH(QString, chave);
    // The earlier sends left documents for the same period in this folder; they would otherwise be
    // picked up by Documentos below.
    QDir(FBancada.Saida).removeRecursively();
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    const int antes = LinhasDoLog(codigo);

    j->Radios.value(static_cast<TTipoEventoReinf>(tipo))->click();
    (tipo == int(TTipoEventoReinf::teR2010) ? j->comp00 : j->cprb00)
        ->setText(QStringLiteral("11/2026"));
    // Opened from btnGerar, the panel's button generates the files without sending them, which is
    // why the log count must not move.
    j->btnGerar->click();
    if (tipo == int(TTipoEventoReinf::teR2010))
        j->enviar_agora->click();
    else
        j->tela4->enviar_cprb->click();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("XML Gerado com Sucesso!"));

    // The event code in the folder name keeps the two data rows' documents apart.
    const QString pastaCli = FAmbiente.Arquivo(QStringLiteral("cli-") + codigo);
    const QString saida =
        FBancada.ReinfGerar({QStringLiteral("--evento"), codigo, QStringLiteral("--periodo"),
                             QStringLiteral("11/2026")},
                            pastaCli);
    QVERIFY(!saida.isNull());
    QVERIFY(saida.contains(QStringLiteral("XML Gerado com Sucesso!")));

    const QMap<QString, QString> daJanela = Documentos(FBancada.Saida, raiz, chave);
    const QMap<QString, QString> daLinha = Documentos(pastaCli, raiz, chave);
    // Two empty maps would compare as equal, so at least one document is required first.
    QVERIFY(!daJanela.isEmpty());
    QCOMPARE(daJanela.keys(), daLinha.keys());
    for (auto it = daJanela.cbegin(); it != daJanela.cend(); ++it) {
        const QString outro = daLinha.value(it.key());
        QCOMPARE(TBancadaDemo::SemIdNemValoresDaAssinatura(TBancadaDemo::LerTexto(outro)),
                 TBancadaDemo::SemIdNemValoresDaAssinatura(TBancadaDemo::LerTexto(it.value())));
        // Equal texts say nothing about each file's own signature, so both files are validated and
        // verified.
        for (const QString& arquivo : {it.value(), outro}) {
            QVERIFY2(TBancadaDemo::XsdAceita(arquivo, xsd), qPrintable(arquivo));
            QVERIFY2(TBancadaDemo::AssinaturaConfere(arquivo, raiz), qPrintable(arquivo));
        }
    }
    QCOMPARE(LinhasDoLog(codigo), antes);
}

QTEST_MAIN(TesteEnvioR2010R2060)
#include "test_envio_r2010_r2060.moc"
