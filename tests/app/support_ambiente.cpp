/*
 * Redirects the process's home and configuration folders to a temporary one, and gives tests the
 * PKI file paths and a way to run bash commands.
 */
#include "support_ambiente.h"

#include <QDir>
#include <QProcess>

namespace nv::app::teste {

TAmbienteTeste::TAmbienteTeste() {
    qputenv("HOME", FPasta.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", FPasta.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir().mkpath(FPasta.filePath(QStringLiteral("config")));
}

QString ArquivoPKI(const QString& nome) {
    return QDir(QString::fromUtf8(NV_PKI_DIR)).filePath(nome);
}

QString Executar(const QString& comando) {
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), comando});
    // Running past 60 seconds, crashing and ending with a nonzero status all count as failure.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("comando falhou: %s\n%s", qPrintable(comando),
                 p.readAllStandardError().constData());
        return QString();
    }
    QString saida = QString::fromUtf8(p.readAllStandardOutput());
    // Callers detect failure with isNull(), so a command that succeeds without printing must
    // return an empty string that is not null.
    return saida.isNull() ? QStringLiteral("") : saida;
}

}  // namespace nv::app::teste
