// The settings panel over the settings file and the component; the certificate tools,
// judged by openssl, and the certificate list filled from the SoftHSM2 token.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/Dialogos.h"
#include "app/RadioGroup.h"
#include "app/SelecionarCertificado.h"
#include "app/TelaConfig.h"
#include "support_ambiente.h"
#include "support_dialogos.h"
#include "transmission/NvReinf.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

// A panel with its own component and memo.
struct TPainel {
    // The panel is built on this component and on the memo's address, so both stand above `tela`:
    // members are destroyed in reverse order and the panel goes first.
    TNvReinf reinf;
    // The memo that the certificate tools write to and that "Leitura de X509" takes its input
    // from.
    QPlainTextEdit dados;
    std::unique_ptr<TTelaConfig> tela;
    // Two panels on the same `arquivo` share nothing but that file, so a value that turns up in
    // the second one must have been written and read back.
    explicit TPainel(const QString& arquivo)
        : tela(std::make_unique<TTelaConfig>(reinf, arquivo, &dados)) {}
};

// Writes raw bytes, so a test can put values in the file that the panel's own controls would not
// produce. A failed QVERIFY here leaves this helper only; the calling test goes on with its
// failure recorded.
void EscreverIni(const QString& caminho, const QByteArray& texto) {
    QFile f(caminho);
    // Truncating matters for the data-driven test, whose rows reuse one file name: nothing of the
    // previous row may remain.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes reach the disk when `f` is closed at the end of this function, before the caller
    // builds the panel that reads them.
    f.write(texto);
}

// Runs `acao` with a modal dialog open; `noDialogo` sees the dialog first.
template <class D>
void ComDialogo(const std::function<void()>& acao, const std::function<void(D*)>& noDialogo) {
    // Tells a dialog of type D that was really seen from an action that returned without opening
    // one.
    bool visto = false;
    // The timer is queued before the action starts, because a modal dialog blocks acao() in its
    // own event loop; that inner loop is what fires the timer.
    QTimer::singleShot(0, [&] {
        // The cast gives null when there is no modal widget or it is of another type; `visto` then
        // stays false and the final check reports it.
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d) return;
        visto = true;
        noDialogo(d);
        if (d->isVisible()) d->reject();  // a failed check inside must not hang the test
    });
    // Returns only after the dialog has been closed, by `noDialogo` or by the fallback reject(). A
    // dialog already accepted is no longer visible, so its result is left alone.
    acao();
    QVERIFY2(visto, "o diálogo não abriu");
}

}  // namespace

// Tests the settings panel from three sides: its controls, the file it saves and the component it
// configures. The tests build TPainel objects on files of their own, and those that answer or read
// message boxes create a TCapturaDialogos locally. Slots run in declaration order, but none relies
// on the outcome of another. The certificate tests compare the panel's output with that of the
// openssl command line.
class TesteTelaConfig : public QObject {
    Q_OBJECT
  private slots:
    void inicio_do_painel();
    void ida_e_volta_pelo_arquivo();
    void aguardar_nao_numerico_para_a_leitura();
    void regra_dos_segundos_data();
    void regra_dos_segundos();
    void uf_desconhecida_fica_sem_item();
    void ssltype_so_para_winhttp_e_openssl();
    void ferramentas_do_certificado_pfx();
    void caminho_e_pastas_pelos_dialogos();
    void lista_de_certificados_do_token();

  private:
    // Shared by the whole class, so each test has its own file names in it; a repeated name would
    // let one test read the settings of another.
    TAmbienteTeste FAmbiente;
};

void TesteTelaConfig::inicio_do_painel() {
    // Nothing is written or loaded here: the checks see a panel straight from its constructor.
    TPainel p(FAmbiente.Arquivo(QStringLiteral("inicio.ini")));
    TTelaConfig& t = *p.tela;
    QCOMPARE(t.pgcConfig->currentIndex(), 0);
    QCOMPARE(t.pgcConfig->tabText(0), QStringLiteral("Certificado"));
    QCOMPARE(t.pgcConfig->tabText(1), QStringLiteral("Geral"));
    QCOMPARE(t.pgcConfig->tabText(2), QStringLiteral("WebService"));
    QCOMPARE(t.btnSalvarConfig->text(), QStringLiteral("Salvar Configurações"));
    QVERIFY(!t.Button7->isEnabled());
    QVERIFY(t.cbAssinar->isChecked());
    QCOMPARE(t.edtSenha->echoMode(), QLineEdit::Password);
    QCOMPARE(t.edtProxySenha->echoMode(), QLineEdit::Password);
    QCOMPARE(t.cbUF->currentText(), QStringLiteral("RJ"));
    QCOMPARE(t.cbUF->count(), 27);
    // A QSpinBox clamps what is set outside its range, so timeouts used in these tests, such as
    // 12340 and 7000, have to lie between 1000 and 999999.
    QCOMPARE(t.seTimeOut->minimum(), 1000);
    QCOMPARE(t.seTimeOut->maximum(), 999999);
    QCOMPARE(t.seTimeOut->singleStep(), 10);
    // The comparison is exact, double space included.
    QCOMPARE(t.cbSSLType->toolTip(), QStringLiteral("Depende de configuração de  SSL.HttpLib"));
    QCOMPARE(t.cbxAjustarAut->text(), QStringLiteral("Ajustar Automaticamente prop. \"Aguardar\""));
    // Combos from the enumerations, each on item 0.
    const QList<QPair<QComboBox*, QStringList>> combos = {
        {t.cbSSLLib,
         {"libNone", "libOpenSSL", "libCapicom", "libCapicomSoap", "libWinCrypt", "libCustom"}},
        {t.cbCryptLib, {"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt"}},
        {t.cbHttpLib, {"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL", "httpIndy"}},
        {t.cbXmlSignLib, {"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom", "xsLibXml2"}},
        {t.cbSSLType,
         {"LT_all", "LT_SSLv2", "LT_SSLv3", "LT_TLSv1", "LT_TLSv1_1", "LT_TLSv1_2", "LT_TLSv1_3",
          "LT_SSHv2"}},
        {t.cbFormaEmissao,
         {"teNormal", "teContingencia", "teSCAN", "teDPEC", "teFSDA", "teSVCAN", "teSVCRS",
          "teSVCSP", "teOffLine"}},
        {t.cbVersaoDF,
         {"v1_03_00", "v1_03_02", "v1_04_00", "v1_05_00", "v1_05_01", "v2_01_01", "v2_01_02"}},
    };
    // Item order matters as much as the names, because the settings file stores the index:
    // VersaoDF=6 means v2_01_02 and SSLType=5 means LT_TLSv1_2. Inserting an item in the middle
    // would change the meaning of saved files.
    for (const auto& [combo, itens] : combos) {
        QStringList lidos;
        for (int i = 0; i < combo->count(); ++i) lidos << combo->itemText(i);
        QCOMPARE(lidos, itens);
        QCOMPARE(combo->currentIndex(), 0);
    }
    // Button 0 is production and button 1 the restricted environment; the round-trip test ties
    // index 1 to `Ambiente=1` and taHomologacao.
    QCOMPARE(t.rgTipoAmb->Botao(0)->text(), QStringLiteral("Produção"));
    QCOMPARE(t.rgTipoAmb->Botao(1)->text(), QStringLiteral("Restrita Reais"));
}

// Works in three steps: one panel saves changed values, the raw file is inspected, and a second
// panel with a new component loads it. A new setting needs a line in the first and in the last
// step.
void TesteTelaConfig::ida_e_volta_pelo_arquivo() {
    const QString arquivo = FAmbiente.Arquivo(QStringLiteral("ida.ini"));
    TDialogos::Restaurar();
    {
        // The inner scope destroys this panel before the file is examined, so nothing in memory
        // can stand in for a value that was not saved.
        TPainel p(arquivo);
        TTelaConfig& t = *p.tela;
        t.LerConfiguracoes(QStringLiteral("11222333000181"));  // no file yet: defaults
        // Index 1 is cryOpenSSL and, in the next line, index 4 is xsLibXml2; the PFX test uses the
        // same pair to work on the certificate file.
        t.cbCryptLib->setCurrentIndex(1);
        t.cbXmlSignLib->setCurrentIndex(4);
        t.edtCaminho->setText(ArquivoPKI(QStringLiteral("ecnpj.pfx")));
        t.edtSenha->setText(QStringLiteral("1234"));
        // Some boxes are unticked here and others ticked further down, so a loader that gave the
        // same state to all of them would fail.
        t.cbxAtualizarXML->setChecked(false);
        t.cbxExibirErroSchema->setChecked(false);
        t.edtFormatoAlerta->setText(QStringLiteral("%TAG% - %MSG%"));
        t.cbFormaEmissao->setCurrentIndex(2);
        t.cbVersaoDF->setCurrentIndex(6);
        t.ckSalvar->setChecked(false);
        t.cbxRetirarAcentos->setChecked(false);
        t.edtPathLogs->setText(FAmbiente.Arquivo(QStringLiteral("logs")));
        t.edtPathSchemas->setText(FAmbiente.Arquivo(QStringLiteral("xsd")));
        t.cbUF->setCurrentText(QStringLiteral("MG"));
        t.rgTipoAmb->SetItemIndex(1);
        t.cbxVisualizar->setChecked(true);
        t.cbxSalvarSOAP->setChecked(true);
        t.cbxAjustarAut->setChecked(true);
        // Saved as typed, "5", but handed to the component as 5000 milliseconds; both sides are
        // checked below.
        t.edtAguardar->setText(QStringLiteral("5"));
        t.edtTentativas->setText(QStringLiteral("7"));
        t.edtIntervalo->setText(QStringLiteral("3000"));
        t.seTimeOut->setValue(12340);
        t.cbSSLType->setCurrentIndex(5);
        t.edtProxyHost->setText(QStringLiteral("proxy.local"));
        t.edtProxyPorta->setText(QStringLiteral("3128"));
        t.edtProxyUser->setText(QStringLiteral("usuario"));
        t.edtProxySenha->setText(QStringLiteral("segredo-2"));
        t.cbxSalvarArqs->setChecked(true);
        t.cbxPastaMensal->setChecked(true);
        t.cbxAdicionaLiteral->setChecked(true);
        t.cbxSalvaPathEvento->setChecked(true);
        t.cbxSepararPorCNPJ->setChecked(true);
        t.edtPathReinf->setText(QStringLiteral("/reinf"));
        t.edtPathEvento->setText(QStringLiteral("/evento"));
        t.GravarConfiguracoes();
    }
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    // Plain substring checks: they prove that the sections and keys are there, not which section a
    // key belongs to.
    for (const char* linha :
         {"[Certificado]", "[Geral]", "[WebService]", "[Proxy]", "[Arquivos]", "Aguardar=5",
          "UF=MG", "Ambiente=1", "TimeOut=12340", "VersaoDF=6", "SSLType=5", "PathReinf=/reinf"})
        QVERIFY2(texto.contains(linha), linha);
    // The two secrets are never written in plain text.
    QVERIFY(!texto.contains("Senha=1234"));
    // The proxy password is searched for by itself, while the certificate's is searched for
    // together with its key, because its digits also occur in `TimeOut=12340`.
    QVERIFY(!texto.contains("segredo-2"));

    TPainel p(arquivo);
    TTelaConfig& t = *p.tela;
    t.LerConfiguracoes(QStringLiteral("11222333000181"));
    QCOMPARE(t.edtCaminho->text(), ArquivoPKI(QStringLiteral("ecnpj.pfx")));
    // The password returns as it was typed, so the form kept in the file has to be reversible; a
    // one-way hash would not do.
    QCOMPARE(t.edtSenha->text(), QStringLiteral("1234"));
    // The serial number was not filled in, and choosing the certificate by file must not fill it.
    QVERIFY(t.edtNumSerie->text().isEmpty());
    QCOMPARE(t.cbCryptLib->currentIndex(), 1);
    QCOMPARE(t.cbXmlSignLib->currentIndex(), 4);
    QVERIFY(!t.cbxAtualizarXML->isChecked());
    QVERIFY(!t.cbxExibirErroSchema->isChecked());
    QCOMPARE(t.edtFormatoAlerta->text(), QStringLiteral("%TAG% - %MSG%"));
    QCOMPARE(t.cbFormaEmissao->currentIndex(), 2);
    QCOMPARE(t.cbVersaoDF->currentIndex(), 6);
    QVERIFY(!t.ckSalvar->isChecked());
    QVERIFY(!t.cbxRetirarAcentos->isChecked());
    QCOMPARE(t.edtPathLogs->text(), FAmbiente.Arquivo(QStringLiteral("logs")));
    QCOMPARE(t.edtPathSchemas->text(), FAmbiente.Arquivo(QStringLiteral("xsd")));
    QCOMPARE(t.cbUF->currentText(), QStringLiteral("MG"));
    QCOMPARE(t.rgTipoAmb->ItemIndex(), 1);
    QVERIFY(t.cbxVisualizar->isChecked());
    QVERIFY(t.cbxSalvarSOAP->isChecked());
    QVERIFY(t.cbxAjustarAut->isChecked());
    QCOMPARE(t.edtAguardar->text(), QStringLiteral("5"));
    QCOMPARE(t.edtTentativas->text(), QStringLiteral("7"));
    QCOMPARE(t.edtIntervalo->text(), QStringLiteral("3000"));
    QCOMPARE(t.seTimeOut->value(), 12340);
    QCOMPARE(t.cbSSLType->currentIndex(), 5);
    QCOMPARE(t.edtProxyHost->text(), QStringLiteral("proxy.local"));
    QCOMPARE(t.edtProxyPorta->text(), QStringLiteral("3128"));
    QCOMPARE(t.edtProxyUser->text(), QStringLiteral("usuario"));
    QCOMPARE(t.edtProxySenha->text(), QStringLiteral("segredo-2"));
    QVERIFY(t.cbxSalvarArqs->isChecked());
    QVERIFY(t.cbxPastaMensal->isChecked());
    QVERIFY(t.cbxAdicionaLiteral->isChecked());
    QVERIFY(t.cbxSalvaPathEvento->isChecked());
    QVERIFY(t.cbxSepararPorCNPJ->isChecked());
    QCOMPARE(t.edtPathReinf->text(), QStringLiteral("/reinf"));
    QCOMPARE(t.edtPathEvento->text(), QStringLiteral("/evento"));

    // And the component took them.
    auto& ws = p.reinf.Configuracoes().WebServices();
    // 5 is taken as seconds: 5 x 1000 = 5000.
    QCOMPARE(ws.AguardarConsultaRet, 5000u);
    QCOMPARE(ws.Tentativas(), 7);
    // The interval between attempts does not follow the seconds rule; 3000 is passed on unchanged.
    QCOMPARE(ws.IntervaloTentativas(), 3000u);
    QCOMPARE(ws.TimeOut(), 12340);
    QCOMPARE(ws.UF(), std::string("MG"));
    QVERIFY(ws.Ambiente == TnvTipoAmbiente::taHomologacao);
    // This one comes from the argument of LerConfiguracoes(), not from a control or the file.
    QCOMPARE(p.reinf.Configuracoes().Geral().IdContribuinte, std::string("11222333000181"));
    // No control was set for the digest or, below, for the validity check; the component must
    // still have both after a load.
    QVERIFY(p.reinf.SSL().SSLDgst == TSSLDgst::dgstSHA256);
    QVERIFY(p.reinf.Configuracoes().Certificados().VerificarValidade);
}

void TesteTelaConfig::aguardar_nao_numerico_para_a_leitura() {
    const QString arquivo = FAmbiente.Arquivo(QStringLiteral("conversao.ini"));
    // The file has good keys on both sides of the bad one: UF is applied before `Aguardar`,
    // TimeOut and PastaMensal after it, so the component's state shows where the load stopped.
    EscreverIni(
        arquivo,
        "[WebService]\nUF=PR\nAguardar=Aguardar\nTimeOut=7000\n[Arquivos]\nPastaMensal=1\n");
    TPainel p(arquivo);
    TTelaConfig& t = *p.tela;
    bool falhou = false;
    QString mensagem;
    // Caught by hand and not with a Qt macro, because the message text is checked afterwards.
    try {
        t.LerConfiguracoes(QString());
    } catch (const std::exception& e) {
        falhou = true;
        mensagem = QString::fromUtf8(e.what());
    }
    QVERIFY(falhou);
    // The word is both the key and the bad value here, so the check holds whichever of them the
    // message quotes.
    QVERIFY2(mensagem.contains(QLatin1String("Aguardar")), qPrintable(mensagem));
    // The panel shows the file; the steps after the retries were not applied.
    QCOMPARE(t.edtAguardar->text(), QStringLiteral("Aguardar"));
    QCOMPARE(t.cbUF->currentText(), QStringLiteral("PR"));
    QCOMPARE(p.reinf.Configuracoes().WebServices().UF(), std::string("PR"));
    // 5000 is the component's own value; the 7000 of the file was not reached.
    QCOMPARE(p.reinf.Configuracoes().WebServices().TimeOut(), 5000);
    QVERIFY(!p.reinf.Configuracoes().Arquivos().SepararPorMes());

    // Corrected and saved through the panel, the file reads again to the end.
    t.edtAguardar->setText(QStringLiteral("3000"));
    // Saving takes the values from the controls, which were filled before the exception. That is
    // why TimeOut=7000 and PastaMensal=1 survive this save although the component never received
    // them.
    t.GravarConfiguracoes();
    t.LerConfiguracoes(QString());
    QCOMPARE(p.reinf.Configuracoes().WebServices().AguardarConsultaRet, 3000u);
    QCOMPARE(p.reinf.Configuracoes().WebServices().TimeOut(), 7000);
    QVERIFY(p.reinf.Configuracoes().Arquivos().SepararPorMes());
}

// Gives the text in the file, the wait the component ends up with and the text left in the edit.
void TesteTelaConfig::regra_dos_segundos_data() {
    QTest::addColumn<QString>("aguardar");
    // The column type has to match both the `u` literals of the rows and the QFETCH in the test,
    // since QtTest checks the types.
    QTest::addColumn<uint>("milissegundos");
    QTest::addColumn<QString>("exibido");
    QTest::newRow("segundos") << "5" << 5000u << "5";
    // The largest value tried as seconds: 999 x 1000 = 999000, while 3000 in the next row is taken
    // as milliseconds already.
    QTest::newRow("999 ainda segundos") << "999" << 999000u << "999";
    QTest::newRow("milissegundos") << "3000" << 3000u << "3000";
    QTest::newRow("vazio mostra o do componente") << "" << 0u << "0";
}

void TesteTelaConfig::regra_dos_segundos() {
    QFETCH(QString, aguardar);
    QFETCH(uint, milissegundos);
    QFETCH(QString, exibido);
    const QString arquivo = FAmbiente.Arquivo(QStringLiteral("segundos.ini"));
    // For the empty row this writes `Aguardar=` with nothing after it: the key exists but has no
    // value.
    EscreverIni(arquivo, "[WebService]\nAguardar=" + aguardar.toUtf8() + "\n");
    TPainel p(arquivo);
    p.tela->LerConfiguracoes(QString());
    QCOMPARE(p.reinf.Configuracoes().WebServices().AguardarConsultaRet, milissegundos);
    // The edit keeps the number from the file, not the converted one; otherwise saving 5 would
    // write 5000. An empty value is the exception and shows the component's 0.
    QCOMPARE(p.tela->edtAguardar->text(), exibido);
}

// A state code that is not in the list must leave the combo without a choice (index -1), not fall
// back on the initial RJ.
void TesteTelaConfig::uf_desconhecida_fica_sem_item() {
    const QString arquivo = FAmbiente.Arquivo(QStringLiteral("uf.ini"));
    EscreverIni(arquivo, "[WebService]\nUF=XX\nAmbiente=1\n");
    TPainel p(arquivo);
    p.tela->LerConfiguracoes(QString());
    QCOMPARE(p.tela->cbUF->currentIndex(), -1);
    // Unlike a non-numeric wait, an unknown state does not stop the load: the environment is still
    // read.
    QCOMPARE(p.tela->rgTipoAmb->ItemIndex(), 1);
    // Saved again, the state stays without an item.
    p.tela->GravarConfiguracoes();
    // A second panel is used so that index -1 has to come from the saved file and not from the
    // first panel's combo.
    TPainel outro(arquivo);
    outro.tela->LerConfiguracoes(QString());
    QCOMPARE(outro.tela->cbUF->currentIndex(), -1);
}

// Goes through every HTTP library and checks that the SSL type can be chosen for WinHttp and
// OpenSSL alone, judging by the library the component holds and not by the one clicked.
void TesteTelaConfig::ssltype_so_para_winhttp_e_openssl() {
    // Keeps a message box raised by a refused library from waiting for a user in the middle of the
    // loop.
    TCapturaDialogos dialogos;
    TPainel p(FAmbiente.Arquivo(QStringLiteral("ssltype.ini")));
    TTelaConfig& t = *p.tela;
    // The starting library is not fixed by this test, so it accepts a disabled combo or one of the
    // two libraries that allow the choice, index 2 or 3.
    QVERIFY(!t.cbSSLType->isEnabled() || t.cbHttpLib->currentIndex() == 2 ||
            t.cbHttpLib->currentIndex() == 3);
    for (int i = 0; i < t.cbHttpLib->count(); ++i) {
        t.cbHttpLib->setCurrentIndex(i);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the signal is sent by hand to make the panel react.
        emit t.cbHttpLib->activated(i);
        // Read back from the component, because it may keep a library other than the one asked
        // for; the expected state is worked out from this value.
        const auto http = p.reinf.Configuracoes().Geral().SSLHttpLib();
        // The combo shows what the component took, also when it refused the choice.
        QCOMPARE(t.cbHttpLib->currentIndex(), static_cast<int>(http));
        const bool esperado = http == TSSLHttpLib::httpWinHttp || http == TSSLHttpLib::httpOpenSSL;
        QVERIFY2(t.cbSSLType->isEnabled() == esperado, qPrintable(t.cbHttpLib->itemText(i)));
    }
    // WinHttp enables it, WinINet disables it again.
    t.cbHttpLib->setCurrentIndex(2);
    // Index 2 is httpWinHttp; the check that follows has no condition, so this library must be
    // accepted here.
    emit t.cbHttpLib->activated(2);
    QVERIFY(t.cbSSLType->isEnabled());
    t.cbHttpLib->setCurrentIndex(1);
    emit t.cbHttpLib->activated(1);
    // The component may refuse WinINet, and then the combo follows the library it kept; the check
    // applies only if the choice was taken.
    if (p.reinf.Configuracoes().Geral().SSLHttpLib() == TSSLHttpLib::httpWinINet)
        QVERIFY(!t.cbSSLType->isEnabled());
    // The SSL type chosen reaches the facade at once.
    t.cbSSLType->setCurrentIndex(6);
    emit t.cbSSLType->activated(6);
    // Index 6 of the combo is LT_TLSv1_3. No save or reload lies between the choice and this
    // check.
    QVERIFY(p.reinf.SSL().SSLType == TSSLType::LT_TLSv1_3);
}

// Loads a PFX through the settings file, presses the tool buttons in turn and compares the answers
// with openssl, then saves a wrong password and expects it to be refused.
void TesteTelaConfig::ferramentas_do_certificado_pfx() {
    const QString pfx = ArquivoPKI(QStringLiteral("ecnpj.pfx"));
    if (!QFile::exists(pfx)) QSKIP("PKI de teste ausente");
    const QString arquivo = FAmbiente.Arquivo(QStringLiteral("pfx.ini"));
    TDialogos::Restaurar();
    {
        // The settings are saved by a panel and not written by hand, because the password must be
        // in the form that the panel stores.
        TPainel p(arquivo);
        p.tela->cbCryptLib->setCurrentIndex(1);
        p.tela->cbXmlSignLib->setCurrentIndex(4);
        p.tela->edtCaminho->setText(pfx);
        p.tela->edtSenha->setText(QStringLiteral("1234"));
        p.tela->GravarConfiguracoes();
    }
    TCapturaDialogos dialogos;
    TPainel p(arquivo);
    TTelaConfig& t = *p.tela;
    t.LerConfiguracoes(QString());
    QCOMPARE(t.cbCryptLib->currentIndex(), 1);

    const QString pem = ArquivoPKI(QStringLiteral("ecnpj.pem"));
    const QString validade = Executar("date -d \"$(openssl x509 -in '" + pem +
                                      "' -noout -enddate | cut -d= -f2)\" +%d/%m/%Y")
                                 .trimmed();
    // openssl prints `serial=` followed by hexadecimal digits; cut keeps what comes after the
    // equals sign.
    const QString serie =
        Executar("openssl x509 -in '" + pem + "' -noout -serial | cut -d= -f2").trimmed();
    // Stops the test if openssl gave nothing, since an empty expected serial would prove nothing
    // in the comparisons below.
    QVERIFY(!serie.isEmpty());

    // The click order fixes the indexes used below: 0 expiry, 1 serial, 2 subject, 3 CNPJ, 4
    // issuer.
    t.Button2->click();
    t.Button3->click();
    t.Button4->click();
    t.Button5->click();
    t.Button10->click();
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    QCOMPARE(dialogos.Mensagens.size(), 5);
    // Expects dd/mm/yyyy. The comparison after it drops the first three characters, so 31/12/2030
    // is compared as 12/2030.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"))
                .match(dialogos.Mensagens[0])
                .hasMatch());
    // Expiry in local time: the day may differ from openssl's UTC date near midnight only.
    if (!validade.isEmpty()) QCOMPARE(dialogos.Mensagens[0].mid(3), validade.mid(3));
    QCOMPARE(dialogos.Mensagens[1], serie);
    QVERIFY2(dialogos.Mensagens[2].contains(
                 QStringLiteral("\n\nRazão Social: EMPRESA DEMONSTRACAO LTDA")),
             qPrintable(dialogos.Mensagens[2]));
    QCOMPARE(dialogos.Mensagens[3], QStringLiteral("11222333000181"));
    QVERIFY(dialogos.Mensagens[4].contains(QLatin1String("\n\nCertificadora: ")));

    // SHA256+RSA: the signature that openssl makes with the same key.
    t.edHash->setText(QStringLiteral("conteúdo a assinar"));
    // The result goes to the memo, not to a message box, which is why p.dados is read next.
    t.Button6->click();
    // printf '%s' adds no line break, which would change the digest, and -w0 keeps the base64 on
    // one line. Two signatures can be compared as text because this RSA signature uses no random
    // padding: same key and same content give the same bytes.
    const QString esperado =
        Executar("printf '%s' 'conteúdo a assinar' | openssl dgst -sha256 -sign '" +
                 ArquivoPKI(QStringLiteral("ecnpj-chave.pem")) + "' | base64 -w0")
            .trimmed();
    // Without this, a failed openssl command and an empty memo would count as equal.
    QVERIFY(!esperado.isEmpty());
    QCOMPARE(p.dados.toPlainText().trimmed(), esperado);
    // Unticked: the plain digest.
    p.dados.clear();
    t.cbAssinar->setChecked(false);
    // The same button as before: cbAssinar alone decides between a signature and the bare SHA-256
    // digest.
    t.Button6->click();
    QCOMPARE(
        p.dados.toPlainText().trimmed(),
        Executar("printf '%s' 'conteúdo a assinar' | openssl dgst -sha256 -binary | base64 -w0")
            .trimmed());

    // Leitura de X509: the memo's text is the certificate.
    p.dados.setPlainText(Executar("openssl x509 -in '" + pem + "' -outform DER | base64 -w0"));
    // Takes the base64 of the DER certificate, without PEM header lines, from the memo and puts
    // its report in the same place.
    t.Button9->click();
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    const QStringList linhas = p.dados.toPlainText().split('\n');
    // The report has six lines; those that can be compared with known data are the name at 2, the
    // CNPJ at 3 and the serial at 5.
    QCOMPARE(linhas.size(), 6);
    QCOMPARE(linhas[2], QStringLiteral("EMPRESA DEMONSTRACAO LTDA"));
    QCOMPARE(linhas[3], QStringLiteral("11222333000181"));
    QCOMPARE(linhas[5], serie);

    // A wrong password is refused when the settings are applied.
    t.edtSenha->setText(QStringLiteral("errada"));
    // Saving accepts the wrong password without complaint; the refusal is expected from the load
    // or from the first use of the certificate.
    t.GravarConfiguracoes();
    QString erro;
    try {
        t.LerConfiguracoes(QString());
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    // Whether the component refuses it at once or when the certificate is next needed,
    // the user sees the error box and no certificate data.
    dialogos.Mensagens.clear();
    // An empty `erro` means that the load went through, so a tool that needs the certificate is
    // pressed to force the refusal. Both ways leave the text in `erro` for the last check.
    if (erro.isEmpty()) {
        t.Button5->click();
        QCOMPARE(dialogos.Erros.size(), 1);
        erro = dialogos.Erros.first();
    }
    QVERIFY(dialogos.Mensagens.isEmpty());
    // The text has to mention the password, so that the user knows what to correct.
    QVERIFY2(erro.contains(QLatin1String("senha")), qPrintable(erro));
}

void TesteTelaConfig::caminho_e_pastas_pelos_dialogos() {
    TCapturaDialogos dialogos;
    TPainel p(FAmbiente.Arquivo(QStringLiteral("dialogos.ini")));
    TTelaConfig& t = *p.tela;
    // One queued answer for two clicks: the first click uses it up and the second finds none,
    // which stands for a cancelled dialog.
    dialogos.ArquivosEscolhidos << QStringLiteral("/certs/empresa.pfx");
    t.sbtnCaminhoCert->click();
    QCOMPARE(dialogos.TitulosArquivo, QStringList{QStringLiteral("Selecione o Certificado")});
    QCOMPARE(t.edtCaminho->text(), QStringLiteral("/certs/empresa.pfx"));
    t.sbtnCaminhoCert->click();  // cancelled: the path stays
    QCOMPARE(t.edtCaminho->text(), QStringLiteral("/certs/empresa.pfx"));

    dialogos.PastasIniciais.clear();
    t.edtPathLogs->setText(QStringLiteral("/logs/antigos"));
    dialogos.PastaEscolhida = QStringLiteral("/logs/novos");
    t.sbtnPathSalvar->click();
    // The folder picker has to open where the edit pointed at the moment of the click, not at the
    // new choice.
    QCOMPARE(dialogos.PastasIniciais.last(), QStringLiteral("/logs/antigos"));
    QCOMPARE(t.edtPathLogs->text(), QStringLiteral("/logs/novos"));
    // An empty edit starts in the program's folder.
    t.edtPathSchemas->clear();
    // An empty answer stands for a cancelled folder dialog.
    dialogos.PastaEscolhida.clear();
    t.spPathSchemas->click();
    QCOMPARE(dialogos.PastasIniciais.last(), QString::fromStdString(PathPrograma()));
    // The program's folder is just a starting point; cancelling must not copy it into the edit.
    QVERIFY(t.edtPathSchemas->text().isEmpty());
}

// Builds a temporary token with three certificates and follows both ways of choosing one: the
// panel's own list, filtered by CNPJ, and the facade's selection, which is not filtered.
void TesteTelaConfig::lista_de_certificados_do_token() {
    const QString env = ArquivoPKI(QStringLiteral("token.env"));
    QFile f(env);
    if (!f.open(QIODevice::ReadOnly)) QSKIP("token de teste ausente");
    QString modulo, serieToken;
    for (const QByteArray& linha : f.readAll().split('\n')) {
        // 17 is the length of `NV_PKCS11_MODULE=` and 15 that of `NV_TOKEN_SERIE=`, so mid()
        // leaves just the value. Renaming a key means changing its number too.
        if (linha.startsWith("NV_PKCS11_MODULE=")) modulo = QString::fromUtf8(linha.mid(17));
        if (linha.startsWith("NV_TOKEN_SERIE=")) serieToken = QString::fromUtf8(linha.mid(15));
    }
    QVERIFY(!modulo.isEmpty());
    // A copy of the token, with two more certificates: an e-CPF and one without any
    // document. Only the e-CNPJ has a CNPJ.
    const QString tokens = FAmbiente.Arquivo(QStringLiteral("tokens"));
    // The copied configuration points to the copied token folder, so the certificates written
    // below do not end up in the shared test token.
    const QString conf = FAmbiente.Arquivo(QStringLiteral("softhsm2.conf"));
    QVERIFY(!Executar("cp -r '" + ArquivoPKI(QStringLiteral("tokens")) + "' '" + tokens + "' && " +
                      "sed 's|^directories.tokendir.*|directories.tokendir = " + tokens + "|' '" +
                      ArquivoPKI(QStringLiteral("softhsm2.conf")) + "' > '" + conf + "'")
                 .isNull());
    // Has to be set before the PKCS#11 module is first loaded, as SoftHSM takes its token folder
    // from this file; the pkcs11-tool commands below inherit the variable too.
    qputenv("SOFTHSM2_CONF", conf.toLocal8Bit());
    // Numbers the added objects, so they get ids 02 and 03, the files c2.der and c3.der and the
    // labels extra2 and extra3.
    int id = 2;
    for (const char* nome : {"ecpf.pem", "sem-documento.pem"}) {
        const QString der = FAmbiente.Arquivo(QStringLiteral("c%1.der").arg(id));
        // The PEM file is converted first because pkcs11-tool writes certificates from DER.
        // Joining the commands with && makes a failed conversion fail the whole step.
        QVERIFY(!Executar("openssl x509 -in '" + ArquivoPKI(QString::fromLatin1(nome)) +
                          "' -outform DER -out '" + der + "' && pkcs11-tool --module '" + modulo +
                          "' --token-label 'NvReinf A3' --login --pin 1234 --write-object '" + der +
                          "' --type cert --id 0" + QString::number(id) + " --label extra" +
                          QString::number(id) + " >/dev/null 2>&1")
                     .isNull());
        ++id;
    }

    TCapturaDialogos dialogos;
    TPainel p(FAmbiente.Arquivo(QStringLiteral("token.ini")));
    TTelaConfig& t = *p.tela;
    // The module and the crypto library are set on the component directly; this test loads no
    // settings file.
    p.reinf.SSL().ModuloPKCS11 = modulo.toStdString();
    p.reinf.Configuracoes().Geral().SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    // Lets the component ask for a certificate through this dialog. The last part of the test
    // depends on it, since there the selection starts in the facade.
    p.reinf.SSL().OnSelecionarCertificado = TfrSelecionarCertificado::Gancho(&t);

    // The list dialog: one row, the e-CNPJ; OK puts its serial in edtNumSerie.
    ComDialogo<TfrSelecionarCertificado>(
        [&] { t.SpeedButton1->click(); },
        [&](TfrSelecionarCertificado* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("frSelecionarCertificado"));
            QCOMPARE(d->size(), QSize(674, 276));
            QTableWidget* g = d->Grade();
            QCOMPARE(g->columnCount(), 5);
            // The widths add up to 820, more than the dialog's 674, so the columns do not all fit
            // in view at once.
            const int larguras[] = {220, 250, 120, 80, 150};
            const char* cabecalhos[] = {"Num.Série", "Razão Social", "CNPJ", "Validade",
                                        "Certificadora"};
            for (int c = 0; c < 5; ++c) {
                QCOMPARE(g->columnWidth(c), larguras[c]);
                QCOMPARE(g->horizontalHeaderItem(c)->text(), QString::fromUtf8(cabecalhos[c]));
            }
            // The store holds three certificates, but the e-CPF and the one without a document
            // have no CNPJ and must be left out.
            QCOMPARE(g->rowCount(), 1);
            QCOMPARE(g->item(0, 0)->text(), serieToken);
            QCOMPARE(g->item(0, 1)->text(), QStringLiteral("EMPRESA DEMONSTRACAO LTDA"));
            QCOMPARE(g->item(0, 2)->text(), QStringLiteral("11222333000181"));
            QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"))
                        .match(g->item(0, 3)->text())
                        .hasMatch());
            // Closes the dialog with OK, so ComDialogo finds it hidden and does not reject it.
            d->accept();
        });
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    QCOMPARE(t.edtNumSerie->text(), serieToken);
    // The full list still has three entries: the filter belongs to the dialog, not to the
    // component's list. The cast gives QCOMPARE the same type on both sides.
    QCOMPARE(p.reinf.SSL().ListaCertificados().size(), std::size_t(3));

    // Cancel leaves the field alone.
    t.edtNumSerie->setText(QStringLiteral("outro"));
    // The edit holds "outro" beforehand, so both a cleared field and a serial written on cancel
    // would show up.
    ComDialogo<TfrSelecionarCertificado>([&] { t.SpeedButton1->click(); },
                                         [](TfrSelecionarCertificado* d) { d->reject(); });
    QCOMPARE(t.edtNumSerie->text(), QStringLiteral("outro"));

    // The facade's own selection lists every certificate of the store; the token's PIN
    // opens the chosen one.
    p.reinf.Configuracoes().Certificados().SetSenha("1234");
    ComDialogo<TfrSelecionarCertificado>(
        [&] { t.sbtnGetCert->click(); },
        [&](TfrSelecionarCertificado* d) {
            // A title of the facade's own, different from the first dialog's, proves which of the
            // two ways opened this list.
            QCOMPARE(d->windowTitle(), QString::fromUtf8(TDFeSSL::TituloSelecaoCertificado));
            QCOMPARE(d->Grade()->rowCount(), 3);
            // The row is looked up by serial because the order in which the token returns its
            // certificates is not assumed.
            for (int r = 0; r < 3; ++r)
                if (d->Grade()->item(r, 0)->text() == serieToken) d->Grade()->setCurrentCell(r, 0);
            d->accept();
        });
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    // The edit still held "outro" from the cancelled dialog, so this serial can only come from the
    // selection just made.
    QCOMPARE(t.edtNumSerie->text(), serieToken);
}

// The QApplication created here is also what ComDialogo asks for the active modal widget.
QTEST_MAIN(TesteTelaConfig)
#include "test_tela_config.moc"
