#pragma once
// A private home and temporary folder for one test program, and the test PKI's files.
#include <QString>
#include <QTemporaryDir>

namespace nv::app::teste {

// Points HOME and XDG_CONFIG_HOME at a folder of its own (the secrets' key file lands
// there) and removes it at the end.
class TAmbienteTeste {
  public:
    TAmbienteTeste();
    QString Pasta() const { return FPasta.path(); }
    QString Arquivo(const QString& nome) const { return FPasta.filePath(nome); }

  private:
    QTemporaryDir FPasta;
};

// A file of the test PKI (NV_PKI_DIR).
QString ArquivoPKI(const QString& nome);
// Runs a shell command; its standard output, or a null string when it failed.
QString Executar(const QString& comando);

}  // namespace nv::app::teste
