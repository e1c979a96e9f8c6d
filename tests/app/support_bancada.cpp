/*
 * Sets up the demo database, settings file and optional sandbox process, then drives the window
 * and command-line tools against them. Preparar fills Banco, Ini and Saida, which the other
 * instance methods use, so it must succeed before they are called. Most tools run as shell lines
 * through Executar, with paths quoted by Citar, and a null result means the tool failed. The
 * sandbox is a direct child process that lives until the bench is destroyed.
 */
#include "support_bancada.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

namespace nv::app::teste {

TBancadaDemo::TBancadaDemo(const TAmbienteTeste& ambiente) : FAmbiente(ambiente) {}

// The sandbox gets five seconds to end by itself before it is killed. The bench keeps a reference
// to the environment, so that object must outlive it.
TBancadaDemo::~TBancadaDemo() {
    if (FSandbox.state() != QProcess::NotRunning) {
        FSandbox.terminate();
        if (!FSandbox.waitForFinished(5000)) FSandbox.kill();
    }
}

QString TBancadaDemo::Binario(const QString& relativo) {
    return QDir(QString::fromUtf8(NV_BINARY_DIR)).filePath(relativo);
}

QString TBancadaDemo::Citar(const QString& s) {
    QString r = s;
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString TBancadaDemo::LerTexto(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// Does nothing unless NV_CAPTURAS is set, so tests can call it unconditionally.
void TBancadaDemo::Capturar(QWidget* w, const QString& nome) {
    const QString pasta = qEnvironmentVariable("NV_CAPTURAS");
    if (pasta.isEmpty() || !w) return;
    if (!w->isVisible()) w->show();
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    w->grab().save(QDir(pasta).filePath(nome + QStringLiteral(".png")));
}

bool TBancadaDemo::Preparar(bool comSandbox, QString& erro) {
    // Checking the programs first lets the error name the missing file instead of reporting a
    // failed command.
    for (const QString& b : {QStringLiteral("reinf"), QStringLiteral("demo/gerar_demo")})
        if (!QFile::exists(Binario(b))) {
            erro = QStringLiteral("falta ") + Binario(b);
            return false;
        }
    Banco = FAmbiente.Arquivo(QStringLiteral("demo.sqlite"));
    Saida = FAmbiente.Arquivo(QStringLiteral("janela"));
    Ini = FAmbiente.Arquivo(QStringLiteral("efd-reinf.ini"));
    // The arg call with several strings substitutes them in one pass, so a percent sign and digit
    // inside a path are not taken for a placeholder.
    if (Executar(QStringLiteral("NV_GERAR_DEMO=%1 bash %2/tools/criar-demo.sh --sqlite %3")
                     .arg(Citar(Binario(QStringLiteral("demo/gerar_demo"))),
                          Citar(QString::fromUtf8(NV_SOURCE_DIR)), Citar(Banco)))
            .isNull()) {
        erro = QStringLiteral("criar-demo.sh falhou");
        return false;
    }

    QString servicos;
    if (comSandbox) {
        // The sandbox on a free port; it says where it listens on its first line.
        FSandbox.setProgram(Binario(QStringLiteral("reinf")));
        // These arguments reach the program without a shell, so they must not go through Citar.
        FSandbox.setArguments(
            {QStringLiteral("sandbox"), QStringLiteral("--porta"), QStringLiteral("0"),
             QStringLiteral("--certificado"), ArquivoPKI(QStringLiteral("servidor.pem")),
             QStringLiteral("--chave"), ArquivoPKI(QStringLiteral("servidor-chave.pem")),
             QStringLiteral("--ca"), ArquivoPKI(QStringLiteral("cadeia-ca.pem")),
             QStringLiteral("--schemas"), QString::fromUtf8(NV_SCHEMAS_DIR),
             QStringLiteral("--dados"), FAmbiente.Arquivo(QStringLiteral("sb.sqlite"))});
        FSandbox.setArguments(FSandbox.arguments() + ExtrasSandbox);
        // With the channels merged, the address is found whichever stream it is printed on, and
        // error output ends up in the message below.
        FSandbox.setProcessChannelMode(QProcess::MergedChannels);
        FSandbox.start();
        if (!FSandbox.waitForStarted(10000)) {
            erro = QStringLiteral("o sandbox não iniciou");
            return false;
        }
        const QRegularExpression endereco(QStringLiteral("https://127\\.0\\.0\\.1:([0-9]+)"));
        QString porta, saida;
        // Waits at most about 100 times 100 ms, ten seconds, for the port. The output accumulates
        // so that the pattern searches all of it and a failure can show it.
        for (int i = 0; i < 100 && porta.isEmpty(); ++i) {
            FSandbox.waitForReadyRead(100);
            saida += QString::fromUtf8(FSandbox.readAll());
            const auto m = endereco.match(saida);
            if (m.hasMatch()) porta = m.captured(1);
        }
        if (porta.isEmpty()) {
            erro = QStringLiteral("o sandbox não informou a porta: ") + saida;
            return false;
        }
        servicos = FAmbiente.Arquivo(QStringLiteral("servicos.ini"));
        QFile f(servicos);
        if (!f.open(QIODevice::WriteOnly)) return false;
        for (const char* secao : {"Reinf_H", "Reinf_P"})
            f.write(
                QStringLiteral("[%1]\nEnviarLoteEventos_2.10=https://localhost:%2/recepcao/lotes\n"
                               "ConsultarLoteEventos_2.10=https://localhost:%2/consulta\n")
                    .arg(QLatin1String(secao), porta)
                    .toUtf8());
    }

    // The window's settings, written as an administrator would.
    QString linha = QStringLiteral(
                        "NV_TESTE_SENHA=1234 %1 configurar %2 --pfx %3 --senha-env NV_TESTE_SENHA "
                        "--schemas %4 --versao v2_01_02 --ambiente restrita --saida %5")
                        .arg(Citar(Binario(QStringLiteral("reinf"))), Citar(Ini),
                             Citar(ArquivoPKI(QStringLiteral("ecnpj.pfx"))),
                             Citar(QString::fromUtf8(NV_SCHEMAS_DIR)), Citar(Saida));
    // Without the sandbox `servicos` is empty, so neither option is passed.
    if (comSandbox)
        linha += QStringLiteral(" --servicos %1 --ca-servidor %2")
                     .arg(Citar(servicos), Citar(ArquivoPKI(QStringLiteral("cadeia-ca.pem"))));
    if (Executar(linha).isNull()) {
        erro = QStringLiteral("reinf configurar falhou");
        return false;
    }
    return true;
}

// Rewrites two values in the file that Preparar produced. The patterns replace the digits of
// existing keys; they do not add a missing key.
bool TBancadaDemo::DefinirConsultas(int intervalo, int tentativas) const {
    QString texto = LerTexto(Ini);
    texto.replace(QRegularExpression(QStringLiteral("IntervaloConsulta=[0-9]*")),
                  QStringLiteral("IntervaloConsulta=%1").arg(intervalo));
    texto.replace(QRegularExpression(QStringLiteral("TentativasConsulta=[0-9]*")),
                  QStringLiteral("TentativasConsulta=%1").arg(tentativas));
    QFile f(Ini);
    // The content is checked before the file is opened, because opening truncates it. A settings
    // file that could not be read, or that lacks the interval key, is therefore left as it was.
    if (!texto.contains(QStringLiteral("IntervaloConsulta=%1").arg(intervalo)) ||
        !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Compares byte counts in UTF-8, so a short write is reported as failure.
    return f.write(texto.toUtf8()) == texto.toUtf8().size();
}

std::unique_ptr<TForm2> TBancadaDemo::AbrirJanela() const {
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = Ini;
    // The arguments are positional, so their order matters and the empty one must keep its place.
    opcoes.Argumentos = {"yyyy-mm-dd",        "sqlite", "localhost", "0",
                         Banco.toStdString(), "demo",   "",          "001"};
    auto j = std::make_unique<TForm2>(std::move(opcoes));
    // Returning here destroys the window that failed to start; on success the caller owns it.
    if (!j->Iniciar()) return nullptr;
    return j;
}

QString TBancadaDemo::Sql(const QString& sql) const {
    // With -bail sqlite3 stops at the first error and ends with a nonzero status, which Executar
    // turns into a null string. A statement without rows gives an empty string instead.
    return Executar(QStringLiteral("sqlite3 -bail %1 %2").arg(Citar(Banco), Citar(sql)));
}

QString TBancadaDemo::ReinfGerar(const QStringList& opcoes, const QString& pasta) const {
    QStringList args = {QStringLiteral("gerar"),
                        QStringLiteral("--ini"),
                        Ini,
                        QStringLiteral("--formato-data"),
                        QStringLiteral("yyyy-mm-dd"),
                        QStringLiteral("--protocolo"),
                        QStringLiteral("sqlite"),
                        QStringLiteral("--banco"),
                        Banco,
                        QStringLiteral("--empresa"),
                        QStringLiteral("001"),
                        QStringLiteral("--saida"),
                        pasta};
    // The caller's options follow the fixed ones, and each word is quoted separately below.
    args += opcoes;
    QString linha = Citar(Binario(QStringLiteral("reinf")));
    for (const QString& a : args) linha += QLatin1Char(' ') + Citar(a);
    return Executar(linha + QStringLiteral(" 2>&1"));
}

// The verdict is xmllint's exit status; its text is discarded. The --nonet option keeps it from
// fetching schemas over the network.
bool TBancadaDemo::XsdAceita(const QString& arquivo, const QString& xsd) {
    return !Executar(QStringLiteral("xmllint --noout --nonet --schema %1 %2 2>&1")
                         .arg(Citar(QDir(QString::fromUtf8(NV_SCHEMAS_DIR)).filePath(xsd)),
                              Citar(arquivo)))
                .isNull();
}

// The --id-attr option tells xmlsec1 that `id` on the given element is an identifier, so that the
// signature's reference to it can be resolved. The intermediate certificate is passed as
// untrusted: it only helps to build the chain, which must end at the root.
bool TBancadaDemo::AssinaturaConfere(const QString& arquivo, const QString& elemento) {
    return !Executar(QStringLiteral("xmlsec1 --verify --id-attr:id %1 --trusted-pem %2 "
                                    "--untrusted-pem %3 %4 2>&1")
                         .arg(elemento, Citar(ArquivoPKI(QStringLiteral("ca-raiz.pem"))),
                              Citar(ArquivoPKI(QStringLiteral("ca-intermediaria.pem"))),
                              Citar(arquivo)))
                .isNull();
}

// Works on its own copy of the text. The Id pattern, "ID" and 34 digits, is replaced wherever it
// occurs, so references to the Id are levelled too. The digest and signature elements stay in
// place but empty, so a comparison still notices if one is absent.
QString TBancadaDemo::SemIdNemValoresDaAssinatura(QString xml) {
    xml.replace(QRegularExpression(QStringLiteral("ID[0-9]{34}")), QStringLiteral("ID"));
    xml.replace(QRegularExpression(QStringLiteral("<DigestValue>[^<]*</DigestValue>")),
                QStringLiteral("<DigestValue/>"));
    xml.replace(QRegularExpression(QStringLiteral("<SignatureValue>[^<]*</SignatureValue>")),
                QStringLiteral("<SignatureValue/>"));
    return xml;
}

}  // namespace nv::app::teste
