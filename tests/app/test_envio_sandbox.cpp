// The window on the demo ERP database with its real services, the demo certificate and
// the local sandbox of the tax authority, set up by a settings file that `reinf
// configurar` writes: "Gerar e Enviar" shows the return and logs one protocol row per
// send, "Gerar XML" logs none, and the window and `reinf gerar` make the same signed
// files, which the official XSD accepts and xmlsec1 verifies.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include "app/RadioGroup.h"
#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_bancada.h"
#include "support_dialogos.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

using B = TBancadaDemo;

class TesteEnvioSandbox : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gerar_e_enviar_mostra_o_retorno_e_grava_o_protocolo();
    void gerar_xml_nao_grava_e_iguala_o_reinf_gerar();
    void importar_dados_envia_e_grava_os_recibos();
    void cancelar_entre_lotes_envia_e_grava_so_o_primeiro();

  private:
    int LinhasDoLog() const;
    // The signed file of the component's last generation.
    QString UltimoGerado(TForm2& j) const;

    TAmbienteTeste FAmbiente;
    TBancadaDemo FBancada{FAmbiente};
    std::unique_ptr<TCapturaDialogos> FDialogos;
};

void TesteEnvioSandbox::initTestCase() {
    // The demo database, the sandbox and the window's settings written by reinf configurar.
    QString erro;
    if (!FBancada.Preparar(true, erro)) QSKIP(qPrintable(erro));
    QVERIFY(!B::LerTexto(FBancada.Ini).contains(QLatin1String("1234")));
    // A reseller named as the software house, for both the window and the command line.
    QFile ini(FBancada.Ini);
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[SoftwareHouse]\nRazaoSocial=REVENDA SUL LTDA\nCNPJ=11444777000161\n");
}

void TesteEnvioSandbox::init() {
    FDialogos = std::make_unique<TCapturaDialogos>();
}
void TesteEnvioSandbox::cleanup() {
    FDialogos.reset();
}

int TesteEnvioSandbox::LinhasDoLog() const {
    const QString n = FBancada.Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_PROTOCOL"));
    return n.isNull() ? -1 : n.trimmed().toInt();
}

QString TesteEnvioSandbox::UltimoGerado(TForm2& j) const {
    const auto& gerados = j.Reinf().Eventos().Gerados();
    if (gerados.Count() == 0) return QString();
    return QString::fromStdString(gerados.Items(gerados.Count() - 1).Caminho) +
           QStringLiteral(".xml");
}

void TesteEnvioSandbox::gerar_e_enviar_mostra_o_retorno_e_grava_o_protocolo() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    const int antes = LinhasDoLog();
    QVERIFY(antes >= 0);

    // Two sends: each is one row of the log, the newest shown by the next preview.
    QString protocolo;
    for (int envio = 1; envio <= 2; ++envio) {
        j->Radios.value(TTipoEventoReinf::teR1000)->click();
        j->btnEnviar->click();
        QVERIFY2(!j->tela3->isHidden(), qPrintable(FDialogos->Mensagens.join(QLatin1Char('\n'))));
        // The preview shows the last protocol logged for the company's R-1000.
        if (envio == 2) QCOMPARE(j->consulta->item(0, 2)->text(), protocolo);
        QVERIFY(j->enviar_agora->isEnabled());
        j->enviar_agora->click();
        QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
        QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("Fim da transmissão"));
        QCOMPARE(LinhasDoLog(), antes + envio);

        const QString dados = j->mmoDados->toPlainText();
        QVERIFY2(dados.contains(QStringLiteral("ideTransmissor: ")), qPrintable(dados));
        QVERIFY2(dados.contains(QStringLiteral("cdStatus      : 1")), qPrintable(dados));
        const QString xml = j->mmoXMLRet->toPlainText();
        const auto m =
            QRegularExpression(QStringLiteral("<protocoloEnvio>([^<]+)</protocoloEnvio>"))
                .match(xml);
        QVERIFY2(m.hasMatch(), qPrintable(xml));
        protocolo = m.captured(1);
        const QString registrado =
            Executar(QStringLiteral("sqlite3 %1 \"SELECT PR_EMP || '|' || PR_REG || '|' || PR_COD "
                                    "|| '|' || PR_PROTOCOL FROM CTBREINF_PROTOCOL WHERE "
                                    "PR_PROTOCOL = '%2'\"")
                         .arg(B::Citar(FBancada.Banco), protocolo));
        QCOMPARE(registrado.trimmed(), QStringLiteral("001|R-1000|001|") + protocolo);

        const QString arquivo = UltimoGerado(*j);
        QVERIFY(B::XsdAceita(arquivo, QStringLiteral("evtInfoContribuinte-v2_01_02.xsd")));
        QVERIFY(B::AssinaturaConfere(arquivo, QStringLiteral("evtInfoContri")));
    }
}

// A period of 60 payees goes in two lots; "Cancelar envio" clicked while the first one is
// answered stops the send before the second: the 50 events of the first are logged with
// its protocol, the other 10 are neither sent nor logged, and the user is told.
void TesteEnvioSandbox::cancelar_entre_lotes_envia_e_grava_so_o_primeiro() {
    FBancada.Sql(QStringLiteral(
        "INSERT INTO CTBREINF_4010 (RI_EMP, RI_COM, RI_13, RI_CPF, RI_NOM, RI_DE1_TIP, "
        "RI_DE2_TIP, RI_DE3_TIP, RI_DE4_TIP, RI_DE5_TIP, RI_REN_COD, RI_REN_DAT, RI_VLR_BRU, "
        "RI_VLR_TRI, RI_VLR_IR) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 60) SELECT '001', '09/2026', 'N', printf('%011d', 70000000000 + i), "
        "'BENEFICIARIO ' || i, -1, -1, -1, -1, -1, '10001', '2026-09-10', 1000, 1000, 15 FROM n"));
    const auto linhasR4010 = [this] {
        return FBancada
            .Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-4010' "
                                "AND PR_COD LIKE '092026%'"))
            .trimmed()
            .toInt();
    };
    QCOMPARE(linhasR4010(), 0);

    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    j->Radios.value(TTipoEventoReinf::teR4010)->click();
    j->comp_4010->setText(QStringLiteral("09/2026"));
    j->btnEnviar->click();
    QVERIFY(!j->tela3->isHidden());
    auto* cancelar = j->findChild<QPushButton*>(QStringLiteral("cancelar_envio"));
    QVERIFY(cancelar);
    QVERIFY(cancelar->isHidden());

    // The window takes clicks between lots: the first answered lot is the moment to cancel.
    bool visto = false;
    QTimer vigia;
    vigia.setInterval(0);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (j->Reinf().WebServices().Lotes().empty() || visto) return;
        visto = true;
        QVERIFY(!cancelar->isHidden());
        QCOMPARE(j->findChild<QProgressBar*>(QStringLiteral("progresso"))->value(), 50);
        // NV_CAPTURA=<file.png> keeps a picture of the window at that moment.
        if (const QString captura = qEnvironmentVariable("NV_CAPTURA"); !captura.isEmpty())
            j->grab().save(captura);
        cancelar->click();
    });
    vigia.start();
    j->enviar_agora->click();
    vigia.stop();

    QVERIFY(visto);
    QVERIFY(j->Requisicao().EnvioInterrompido());
    QCOMPARE(j->Reinf().WebServices().Lotes().size(), std::size_t{1});
    QVERIFY2(FDialogos->Mensagens.contains(QString::fromUtf8(kMsgEnvioInterrompido.data(),
                                                             kMsgEnvioInterrompido.size())),
             qPrintable(FDialogos->Mensagens.join('\n')));
    QVERIFY(cancelar->isHidden());
    // What went is in the log, under the first lot's protocol; nothing of the rest.
    QCOMPARE(linhasR4010(), 50);
    const QString protocolo = QString::fromStdString(j->Reinf().WebServices().Lotes()[0].Protocolo());
    QVERIFY(!protocolo.isEmpty());
    QCOMPARE(FBancada
                 .Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_PROTOCOL "
                                     "= '%1'")
                          .arg(protocolo))
                 .trimmed()
                 .toInt(),
             50);
}

// "Importar dados" runs the path of `reinf gerar-dados`: the file's four kinds go in one
// lot, each logged with its receipt, the outcome in the memos.
void TesteEnvioSandbox::importar_dados_envia_e_grava_os_recibos() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    // The contributor first: the service takes no other event without its R-1000.
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnEnviar->click();
    j->enviar_agora->click();
    QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("Fim da transmissão"));
    const int antes = LinhasDoLog();

    FDialogos->ArquivosEscolhidos = {QStringLiteral(NV_SOURCE_DIR) +
                                     QStringLiteral("/tests/cli/data/eventos-varios.json")};
    FDialogos->RespostaConfirmar = true;
    j->btnImportarDadosClick();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QCOMPARE(FDialogos->TitulosArquivo.last(),
             QStringLiteral("Selecione o Arquivo de Dados (JSON)"));
    QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("Fim da transmissão"));
    QCOMPARE(LinhasDoLog(), antes + 4);
    QCOMPARE(FBancada
                 .Sql(QStringLiteral("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG IN "
                                     "('R-2050', 'R-3010', 'R-4040', 'R-4080') AND "
                                     "PR_SIT = '1'"))
                 .trimmed(),
             QStringLiteral("4"));
    const QString dados = j->mmoDados->toPlainText();
    QVERIFY2(dados.contains(QStringLiteral("Arquivo de dados: 4 evento(s)")), qPrintable(dados));
    QVERIFY2(dados.contains(QStringLiteral("Evento Salvo: R-4080 ")), qPrintable(dados));
    QVERIFY2(j->mmoXMLRet->toPlainText().contains(QStringLiteral("<protocoloEnvio>")),
             qPrintable(j->mmoXMLRet->toPlainText()));
    TBancadaDemo::Capturar(j.get(), QStringLiteral("importar-dados"));

    // A bad file: the error box names the event and the field; nothing more is logged.
    const QString ruim = FAmbiente.Arquivo(QStringLiteral("ruim.json"));
    QFile f(ruim);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"evento\": \"R-4080\", \"ideEvento\": {\"perApur\": 202611}}");
    f.close();
    FDialogos->ArquivosEscolhidos = {ruim};
    j->btnImportarDadosClick();
    QCOMPARE(FDialogos->Erros.size(), 1);
    QVERIFY2(FDialogos->Erros[0].contains(
                 QStringLiteral("Evento 1 (R-4080): campo ideEvento.perApur: deve ser texto")),
             qPrintable(FDialogos->Erros[0]));
    QCOMPARE(LinhasDoLog(), antes + 4);
}

void TesteEnvioSandbox::gerar_xml_nao_grava_e_iguala_o_reinf_gerar() {
    auto j = FBancada.AbrirJanela();
    QVERIFY(j);
    const int antes = LinhasDoLog();

    struct Caso {
        TTipoEventoReinf tipo;
        QStringList opcoes;  // of reinf gerar, for what the window's controls hold
        QString xsd, elemento;
    };
    const Caso casos[] = {
        {TTipoEventoReinf::teR1000,
         {QStringLiteral("--evento"), QStringLiteral("R-1000")},
         QStringLiteral("evtInfoContribuinte-v2_01_02.xsd"),
         QStringLiteral("evtInfoContri")},
        {TTipoEventoReinf::teR2099,
         {QStringLiteral("--evento"), QStringLiteral("R-2099"), QStringLiteral("--periodo"),
          QStringLiteral("11/2026"), QStringLiteral("--informou-r2010"), QStringLiteral("S"),
          QStringLiteral("--informou-r2060"), QStringLiteral("N")},
         QStringLiteral("evtFechamento-v2_01_02.xsd"),
         QStringLiteral("evtFechaEvPer")},
    };
    for (const Caso& caso : casos) {
        j->Radios.value(caso.tipo)->click();
        if (caso.tipo == TTipoEventoReinf::teR2099) {
            j->fecha00->setText(QStringLiteral("11/2026"));
            j->inf_a2->Botao(0)->click();
            j->inf_b2->Botao(1)->click();
        }
        j->btnGerar->click();
        QVERIFY2(!j->tela3->isHidden(), qPrintable(FDialogos->Mensagens.join(QLatin1Char('\n'))));
        QVERIFY2(j->enviar_agora->isEnabled(),
                 qPrintable(FDialogos->Mensagens.join(QLatin1Char('\n'))));
        j->enviar_agora->click();
        QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
        QCOMPARE(FDialogos->Mensagens.last(), QStringLiteral("XML Gerado com Sucesso!"));
        const QString daJanela = UltimoGerado(*j);
        QVERIFY(QFile::exists(daJanela));

        // The same request on the command line, with the same settings file.
        const QString saida =
            FBancada.ReinfGerar(caso.opcoes, FAmbiente.Arquivo(QStringLiteral("cli")));
        QVERIFY(!saida.isNull());
        const auto m = QRegularExpression(QStringLiteral("Gerado: (.+)")).match(saida);
        QVERIFY2(m.hasMatch(), qPrintable(saida));
        const QString daLinha = m.captured(1).trimmed();

        QCOMPARE(B::SemIdNemValoresDaAssinatura(B::LerTexto(daLinha)),
                 B::SemIdNemValoresDaAssinatura(B::LerTexto(daJanela)));
        if (caso.tipo == TTipoEventoReinf::teR1000)
            QVERIFY(B::LerTexto(daJanela).contains(
                QStringLiteral("<cnpjSoftHouse>11444777000161</cnpjSoftHouse><nmRazao>REVENDA SUL "
                               "LTDA</nmRazao>")));
        for (const QString& arquivo : {daJanela, daLinha}) {
            QVERIFY2(B::XsdAceita(arquivo, caso.xsd), qPrintable(arquivo));
            QVERIFY2(B::AssinaturaConfere(arquivo, caso.elemento), qPrintable(arquivo));
        }
    }
    QCOMPARE(LinhasDoLog(), antes);
}

QTEST_MAIN(TesteEnvioSandbox)
#include "test_envio_sandbox.moc"
