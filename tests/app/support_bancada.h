#pragma once
// A bench for the window on the demo ERP database: the database made by
// tools/criar-demo.sh, a settings file written by `reinf configurar` (the test e-CNPJ,
// the official schemas, layout 2.1.2, the restricted environment, an output folder) and,
// on request, the local sandbox of the tax authority's services that the settings point
// at. It also runs `reinf gerar` on the same database and settings.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

#include "app/TForm2.h"
#include "support_ambiente.h"

namespace nv::app::teste {

class TBancadaDemo {
  public:
    explicit TBancadaDemo(const TAmbienteTeste& ambiente);
    ~TBancadaDemo();
    TBancadaDemo(const TBancadaDemo&) = delete;
    TBancadaDemo& operator=(const TBancadaDemo&) = delete;

    // Builds it; false with `erro` when a tool is missing or fails.
    bool Preparar(bool comSandbox, QString& erro);

    // The window as the ERP starts it on the demo database, company 001; null when it
    // could not connect.
    std::unique_ptr<TForm2> AbrirJanela() const;
    // SQL through sqlite3 on the demo database; its output, null on failure.
    QString Sql(const QString& sql) const;
    // `reinf gerar` with the bench's database and settings, its files in `pasta`; the
    // output (stdout and stderr), null when it did not end with status 0.
    QString ReinfGerar(const QStringList& opcoes, const QString& pasta) const;

    // A path of the build tree.
    static QString Binario(const QString& relativo);
    // A shell word.
    static QString Citar(const QString& s);
    static QString LerTexto(const QString& caminho);
    // The official XSD of the layout accepts the file; xmlsec1 verifies its signature with
    // the test chain.
    static bool XsdAceita(const QString& arquivo, const QString& xsd);
    static bool AssinaturaConfere(const QString& arquivo, const QString& elemento);
    // What may differ between two signings of the same event: its Id (time and
    // sequence) and the two values that depend on it.
    static QString SemIdNemValoresDaAssinatura(QString xml);
    // With NV_CAPTURAS naming a folder, saves the widget there as <nome>.png (run under
    // Xvfb with QT_QPA_PLATFORM=xcb to see the screens as a user would).
    static void Capturar(QWidget* w, const QString& nome);

    // The settings' interval (seconds) and number of consultations of a lot in processing.
    bool DefinirConsultas(int intervalo, int tentativas) const;

    QString Banco, Ini, Saida;
    // Further arguments of the sandbox (before Preparar), e.g. a processing delay.
    QStringList ExtrasSandbox;

  private:
    const TAmbienteTeste& FAmbiente;
    QProcess FSandbox;
};

}  // namespace nv::app::teste
