// The window on the demo ERP database with its real services, the demo certificate and
// the local sandbox of the tax authority, set up by a settings file that `reinf
// configurar` writes: "Gerar e Enviar" shows the return and logs one protocol row per
// send, "Gerar XML" logs none, and the window and `reinf gerar` make the same signed
// files, which the official XSD accepts and xmlsec1 verifies.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

#include "app/RadioGroup.h"
#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_dialogos.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

QString Binario(const QString& relativo) {
    return QDir(QString::fromUtf8(NV_BINARY_DIR)).filePath(relativo);
}

QString Citar(const QString& s) {
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString LerTexto(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// What may differ between two signings of the same event: its Id (time and sequence) and
// the two values that depend on it.
QString SemIdNemValoresDaAssinatura(QString xml) {
    xml.replace(QRegularExpression(QStringLiteral("ID[0-9]{34}")), QStringLiteral("ID"));
    xml.replace(QRegularExpression(QStringLiteral("<DigestValue>[^<]*</DigestValue>")),
                QStringLiteral("<DigestValue/>"));
    xml.replace(QRegularExpression(QStringLiteral("<SignatureValue>[^<]*</SignatureValue>")),
                QStringLiteral("<SignatureValue/>"));
    return xml;
}

}  // namespace

class TesteEnvioSandbox : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void gerar_e_enviar_mostra_o_retorno_e_grava_o_protocolo();
    void gerar_xml_nao_grava_e_iguala_o_reinf_gerar();

  private:
    std::unique_ptr<TForm2> AbrirJanela();
    int LinhasDoLog() const;
    // The signed file of the component's last generation.
    QString UltimoGerado(TForm2& j) const;
    bool XsdAceita(const QString& arquivo, const QString& xsd) const;
    bool AssinaturaConfere(const QString& arquivo, const QString& elemento) const;

    TAmbienteTeste FAmbiente;
    std::unique_ptr<TCapturaDialogos> FDialogos;
    QProcess FSandbox;
    QString FBanco, FIni;
};

void TesteEnvioSandbox::initTestCase() {
    for (const QString& b : {QStringLiteral("reinf"), QStringLiteral("demo/gerar_demo")})
        if (!QFile::exists(Binario(b))) QSKIP(qPrintable(QStringLiteral("falta ") + Binario(b)));

    // The demo ERP database.
    FBanco = FAmbiente.Arquivo(QStringLiteral("demo.sqlite"));
    QVERIFY(!Executar(QStringLiteral("NV_GERAR_DEMO=%1 bash %2/tools/criar-demo.sh --sqlite %3")
                          .arg(Citar(Binario(QStringLiteral("demo/gerar_demo"))),
                               Citar(QString::fromUtf8(NV_SOURCE_DIR)), Citar(FBanco)))
                 .isNull());

    // The sandbox on a free port; it says where it listens on its first line.
    FSandbox.setProgram(Binario(QStringLiteral("reinf")));
    FSandbox.setArguments({QStringLiteral("sandbox"), QStringLiteral("--porta"),
                           QStringLiteral("0"), QStringLiteral("--certificado"),
                           ArquivoPKI(QStringLiteral("servidor.pem")), QStringLiteral("--chave"),
                           ArquivoPKI(QStringLiteral("servidor-chave.pem")), QStringLiteral("--ca"),
                           ArquivoPKI(QStringLiteral("cadeia-ca.pem")), QStringLiteral("--schemas"),
                           QString::fromUtf8(NV_SCHEMAS_DIR), QStringLiteral("--dados"),
                           FAmbiente.Arquivo(QStringLiteral("sb.sqlite"))});
    FSandbox.setProcessChannelMode(QProcess::MergedChannels);
    FSandbox.start();
    QVERIFY(FSandbox.waitForStarted(10000));
    QString porta;
    const QRegularExpression endereco(QStringLiteral("https://127\\.0\\.0\\.1:([0-9]+)"));
    QString saida;
    for (int i = 0; i < 100 && porta.isEmpty(); ++i) {
        FSandbox.waitForReadyRead(100);
        saida += QString::fromUtf8(FSandbox.readAll());
        const auto m = endereco.match(saida);
        if (m.hasMatch()) porta = m.captured(1);
    }
    QVERIFY2(!porta.isEmpty(), qPrintable(saida));

    const QString servicos = FAmbiente.Arquivo(QStringLiteral("servicos.ini"));
    QFile f(servicos);
    QVERIFY(f.open(QIODevice::WriteOnly));
    for (const char* secao : {"Reinf_H", "Reinf_P"})
        f.write(QStringLiteral("[%1]\nEnviarLoteEventos_2.10=https://localhost:%2/recepcao/lotes\n"
                               "ConsultarLoteEventos_2.10=https://localhost:%2/consulta\n")
                    .arg(QLatin1String(secao), porta)
                    .toUtf8());
    f.close();

    // The window's settings, written as an administrator would.
    FIni = FAmbiente.Arquivo(QStringLiteral("efd-reinf.ini"));
    QVERIFY(!Executar(QStringLiteral("NV_TESTE_SENHA=1234 %1 configurar %2 --pfx %3 --senha-env "
                                     "NV_TESTE_SENHA --schemas %4 --versao v2_01_02 --ambiente "
                                     "restrita --saida %5 --servicos %6 --ca-servidor %7")
                          .arg(Citar(Binario(QStringLiteral("reinf"))), Citar(FIni),
                               Citar(ArquivoPKI(QStringLiteral("ecnpj.pfx"))),
                               Citar(QString::fromUtf8(NV_SCHEMAS_DIR)),
                               Citar(FAmbiente.Arquivo(QStringLiteral("janela"))), Citar(servicos),
                               Citar(ArquivoPKI(QStringLiteral("cadeia-ca.pem")))))
                 .isNull());
    QVERIFY(!LerTexto(FIni).contains(QLatin1String("1234")));
    // A reseller named as the software house, for both the window and the command line.
    QFile ini(FIni);
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("\n[SoftwareHouse]\nRazaoSocial=REVENDA SUL LTDA\nCNPJ=11444777000161\n");
}

void TesteEnvioSandbox::cleanupTestCase() {
    if (FSandbox.state() != QProcess::NotRunning) {
        FSandbox.terminate();
        if (!FSandbox.waitForFinished(5000)) FSandbox.kill();
    }
}

void TesteEnvioSandbox::init() {
    FDialogos = std::make_unique<TCapturaDialogos>();
}
void TesteEnvioSandbox::cleanup() {
    FDialogos.reset();
}

std::unique_ptr<TForm2> TesteEnvioSandbox::AbrirJanela() {
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = FIni;
    opcoes.Argumentos = {"yyyy-mm-dd",         "sqlite", "localhost", "0",
                         FBanco.toStdString(), "demo",   "",          "001"};
    auto j = std::make_unique<TForm2>(std::move(opcoes));
    if (!j->Iniciar()) return nullptr;
    return j;
}

int TesteEnvioSandbox::LinhasDoLog() const {
    const QString n = Executar(
        QStringLiteral("sqlite3 %1 'SELECT COUNT(*) FROM CTBREINF_PROTOCOL'").arg(Citar(FBanco)));
    return n.isNull() ? -1 : n.trimmed().toInt();
}

QString TesteEnvioSandbox::UltimoGerado(TForm2& j) const {
    const auto& gerados = j.Reinf().Eventos().Gerados();
    if (gerados.Count() == 0) return QString();
    return QString::fromStdString(gerados.Items(gerados.Count() - 1).Caminho) +
           QStringLiteral(".xml");
}

bool TesteEnvioSandbox::XsdAceita(const QString& arquivo, const QString& xsd) const {
    return !Executar(QStringLiteral("xmllint --noout --nonet --schema %1 %2 2>&1")
                         .arg(Citar(QDir(QString::fromUtf8(NV_SCHEMAS_DIR)).filePath(xsd)),
                              Citar(arquivo)))
                .isNull();
}

bool TesteEnvioSandbox::AssinaturaConfere(const QString& arquivo, const QString& elemento) const {
    return !Executar(QStringLiteral("xmlsec1 --verify --id-attr:id %1 --trusted-pem %2 "
                                    "--untrusted-pem %3 %4 2>&1")
                         .arg(elemento, Citar(ArquivoPKI(QStringLiteral("ca-raiz.pem"))),
                              Citar(ArquivoPKI(QStringLiteral("ca-intermediaria.pem"))),
                              Citar(arquivo)))
                .isNull();
}

void TesteEnvioSandbox::gerar_e_enviar_mostra_o_retorno_e_grava_o_protocolo() {
    auto j = AbrirJanela();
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
                         .arg(Citar(FBanco), protocolo));
        QCOMPARE(registrado.trimmed(), QStringLiteral("001|R-1000|001|") + protocolo);

        const QString arquivo = UltimoGerado(*j);
        QVERIFY(XsdAceita(arquivo, QStringLiteral("evtInfoContribuinte-v2_01_02.xsd")));
        QVERIFY(AssinaturaConfere(arquivo, QStringLiteral("evtInfoContri")));
    }
}

void TesteEnvioSandbox::gerar_xml_nao_grava_e_iguala_o_reinf_gerar() {
    auto j = AbrirJanela();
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
        const QString pastaCli = FAmbiente.Arquivo(QStringLiteral("cli"));
        QStringList args = {QStringLiteral("gerar"),
                            QStringLiteral("--ini"),
                            FIni,
                            QStringLiteral("--formato-data"),
                            QStringLiteral("yyyy-mm-dd"),
                            QStringLiteral("--protocolo"),
                            QStringLiteral("sqlite"),
                            QStringLiteral("--banco"),
                            FBanco,
                            QStringLiteral("--empresa"),
                            QStringLiteral("001"),
                            QStringLiteral("--saida"),
                            pastaCli};
        args += caso.opcoes;
        QString linha = Citar(Binario(QStringLiteral("reinf")));
        for (const QString& a : args) linha += QLatin1Char(' ') + Citar(a);
        const QString saida = Executar(linha);
        QVERIFY(!saida.isNull());
        const auto m = QRegularExpression(QStringLiteral("Gerado: (.+)")).match(saida);
        QVERIFY2(m.hasMatch(), qPrintable(saida));
        const QString daLinha = m.captured(1).trimmed();

        QCOMPARE(SemIdNemValoresDaAssinatura(LerTexto(daLinha)),
                 SemIdNemValoresDaAssinatura(LerTexto(daJanela)));
        if (caso.tipo == TTipoEventoReinf::teR1000)
            QVERIFY(LerTexto(daJanela).contains(
                QStringLiteral("<cnpjSoftHouse>11444777000161</cnpjSoftHouse><nmRazao>REVENDA SUL "
                               "LTDA</nmRazao>")));
        for (const QString& arquivo : {daJanela, daLinha}) {
            QVERIFY2(XsdAceita(arquivo, caso.xsd), qPrintable(arquivo));
            QVERIFY2(AssinaturaConfere(arquivo, caso.elemento), qPrintable(arquivo));
        }
    }
    QCOMPARE(LinhasDoLog(), antes);
}

QTEST_MAIN(TesteEnvioSandbox)
#include "test_envio_sandbox.moc"
