#pragma once
// The configuration panel `tela_config`: a view of the settings file with its three
// tabs ("Certificado", "Geral", "WebService") and the certificate tools. The file is
// read and applied through TConfiguracoesPrograma; the panel only maps controls.
#include <QFrame>
#include <QString>
#include <functional>

#include "workflow/ConfiguracoesPrograma.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace nv {
class TNvReinf;
}

namespace nv::app {

class TRadioGroup;

class TTelaConfig : public QFrame {
    Q_OBJECT
  public:
    // `arquivo`: the settings file; `dados`: the memo that the X509 reading and the hash
    // tool write to (mmoDados of the window).
    TTelaConfig(TNvReinf& reinf, QString arquivo, QPlainTextEdit* dados, QWidget* parent = nullptr);

    // File to panel to component. An error (a retry text that is not a whole number, a
    // library the component refuses) is raised after the panel shows the file.
    void LerConfiguracoes(const QString& cnpjContribuinte);
    // Panel to file, every key of every section.
    void GravarConfiguracoes();
    // The four library combos on the component's libraries; `cbSSLType` enabled only
    // for the HTTP libraries where the SSL type means something.
    void AtualizarBibliotecas();

    const QString& Arquivo() const { return FArquivo; }
    const TConfiguracoesPrograma& Modelo() const { return FModelo; }

    // --- controls, named as the window names them
    QTabWidget* pgcConfig = nullptr;
    QToolButton* Label30 = nullptr;  // "X": closes without saving
    QPushButton* btnSalvarConfig = nullptr;
    // Certificado
    QComboBox *cbSSLLib = nullptr, *cbCryptLib = nullptr, *cbHttpLib = nullptr,
              *cbXmlSignLib = nullptr;
    QLineEdit* edHash = nullptr;
    QPushButton* Button6 = nullptr;
    QCheckBox* cbAssinar = nullptr;
    QLineEdit *edtCaminho = nullptr, *edtSenha = nullptr, *edtNumSerie = nullptr;
    QToolButton *sbtnCaminhoCert = nullptr, *SpeedButton1 = nullptr, *sbtnGetCert = nullptr;
    QPushButton *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
                *Button10 = nullptr, *Button7 = nullptr, *Button9 = nullptr;
    // Geral
    QCheckBox *cbxAtualizarXML = nullptr, *cbxExibirErroSchema = nullptr,
              *cbxRetirarAcentos = nullptr, *ckSalvar = nullptr;
    QLineEdit* edtFormatoAlerta = nullptr;
    QComboBox *cbFormaEmissao = nullptr, *cbVersaoDF = nullptr;
    QLineEdit *edtPathLogs = nullptr, *edtPathSchemas = nullptr;
    QToolButton *sbtnPathSalvar = nullptr, *spPathSchemas = nullptr;
    QCheckBox *cbxSalvarArqs = nullptr, *cbxPastaMensal = nullptr, *cbxAdicionaLiteral = nullptr,
              *cbxSalvaPathEvento = nullptr, *cbxSepararPorCNPJ = nullptr;
    QLineEdit *edtPathReinf = nullptr, *edtPathEvento = nullptr;
    // WebService
    QComboBox* cbUF = nullptr;
    TRadioGroup* rgTipoAmb = nullptr;
    QCheckBox *cbxVisualizar = nullptr, *cbxSalvarSOAP = nullptr, *cbxAjustarAut = nullptr;
    QSpinBox* seTimeOut = nullptr;
    QComboBox* cbSSLType = nullptr;
    QLineEdit *edtProxyHost = nullptr, *edtProxyPorta = nullptr, *edtProxyUser = nullptr,
              *edtProxySenha = nullptr;
    QLineEdit *edtAguardar = nullptr, *edtTentativas = nullptr, *edtIntervalo = nullptr;

    // Runs `acao`; an error of the component or the file goes to the standard error box.
    // False when it failed.
    bool Protegido(const std::function<void()>& acao);

    // --- handlers
    void sbtnCaminhoCertClick();
    void sbtnGetCertClick();
    void SpeedButton1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button10Click();
    void Button9Click();
    void Button6Click();
    void PathClick(QLineEdit* edit);

  signals:
    void fecharClicado();
    void salvarClicado();

  private:
    QWidget* CriarAbaCertificado();
    QWidget* CriarAbaGeral();
    QWidget* CriarAbaWebService();
    void ModeloParaPainel();
    void PainelParaModelo();
    void BibliotecaAlterada(QComboBox* combo);
    void AnexarDados(const QString& linha);

    TNvReinf& FReinf;
    QString FArquivo;
    QPlainTextEdit* FDados;
    TConfiguracoesPrograma FModelo;
};

}  // namespace nv::app
