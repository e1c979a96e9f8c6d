/*
 * Builds the settings panel and moves the settings between the file, the model FModelo, the
 * controls and the component FReinf. Loading goes from file to model, then to the component and
 * the controls; saving goes from the controls to the model and the file, without touching the
 * component. The library combos and the SSL type are the exception: choosing an item changes the
 * component at once. The certificate buttons work on the component's SSL object and answer in a
 * dialog, in a field or in the memo FDados. Errors raised by these actions end in Protegido, which
 * shows them.
 */
#include "app/TelaConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/Dialogos.h"
#include "app/RadioGroup.h"
#include "app/SelecionarCertificado.h"
#include "frame/NvDFe.h"
#include "transmission/NvReinf.h"

namespace nv::app {

namespace {

// Q and S convert between the model's UTF-8 strings and Qt's UTF-16 ones; text crossing that
// border in either direction goes through them.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// The position of an item is what the settings keep, and for the libraries and the SSL type it is
// also cast to an enum. Items must therefore keep their order, and a new one must match its enum
// value.
QComboBox* Combo(const char* nome, const QStringList& itens, QWidget* pai) {
    auto* c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    c->addItems(itens);
    c->setCurrentIndex(0);
    return c;
}

QLineEdit* Edit(const char* nome, QWidget* pai) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
}

QCheckBox* Check(const char* nome, const QString& texto, QWidget* pai) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
}

QPushButton* Botao(const char* nome, const QString& texto, QWidget* pai) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(QString::fromLatin1(nome));
    return b;
}

QToolButton* BotaoPequeno(const char* nome, const QString& texto, const QString& dica,
                          QWidget* pai) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(texto);
    b->setToolTip(dica);
    return b;
}

// An edit with its buttons on one line.
QWidget* Linha(QWidget* pai, std::initializer_list<QWidget*> widgets) {
    // Adding the widgets to this layout makes `w` their parent, although they were created with
    // another one.
    auto* w = new QWidget(pai);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    bool primeiro = true;
    for (QWidget* filho : widgets) {
        // The first widget takes the spare width and the rest keep their natural size: for a path
        // and its button, the edit stretches and the button stays small.
        h->addWidget(filho, primeiro ? 1 : 0);
        primeiro = false;
    }
    return w;
}

}  // namespace

// Keeps a reference to the component and a plain pointer to the memo, owning neither, so the
// component must outlive the panel. `dados` may be null; memo output is then dropped. The
// constructor does not read the settings file: until LerConfiguracoes runs, the controls show
// their initial values.
TTelaConfig::TTelaConfig(TNvReinf& reinf, QString arquivo, QPlainTextEdit* dados, QWidget* parent)
    : QFrame(parent), FReinf(reinf), FArquivo(std::move(arquivo)), FDados(dados) {
    setObjectName(QStringLiteral("tela_config"));
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setAutoFillBackground(true);
    resize(700, 500);

    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(6, 4, 6, 6);
    auto* barra = new QHBoxLayout;
    auto* titulo = new QLabel(QStringLiteral("CONFIGURAÇÕES"), this);
    titulo->setObjectName(QStringLiteral("Label29"));
    QFont fonte = titulo->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 2);
    titulo->setFont(fonte);
    barra->addWidget(titulo, 1);
    Label30 =
        BotaoPequeno("Label30", QStringLiteral("X"), QStringLiteral("Fechar sem salvar"), this);
    Label30->setAutoRaise(true);
    Label30->setFont(fonte);
    barra->addWidget(Label30);
    coluna->addLayout(barra);

    pgcConfig = new QTabWidget(this);
    pgcConfig->setObjectName(QStringLiteral("pgcConfig"));
    // The tab pages are created without a parent; addTab takes them over.
    pgcConfig->addTab(CriarAbaCertificado(), QStringLiteral("Certificado"));
    pgcConfig->addTab(CriarAbaGeral(), QStringLiteral("Geral"));
    pgcConfig->addTab(CriarAbaWebService(), QStringLiteral("WebService"));
    pgcConfig->setCurrentIndex(0);
    coluna->addWidget(pgcConfig, 1);

    btnSalvarConfig = Botao("btnSalvarConfig", QStringLiteral("Salvar Configurações"), this);
    auto* rodape = new QHBoxLayout;
    rodape->addStretch(1);
    rodape->addWidget(btnSalvarConfig);
    coluna->addLayout(rodape);

    // Must follow the creation of the tabs, because it sets combos on both the certificate and the
    // web service page.
    AtualizarBibliotecas();
    // Neither click hides the panel or writes the file here. They are passed on as fecharClicado
    // and salvarClicado, and whoever listens does the work.
    connect(Label30, &QToolButton::clicked, this, &TTelaConfig::fecharClicado);
    connect(btnSalvarConfig, &QPushButton::clicked, this, &TTelaConfig::salvarClicado);
}

// Creates the certificate page: library choice, hash test and certificate fields with their query
// buttons. The page has no parent until the constructor adds it to the tabs.
QWidget* TTelaConfig::CriarAbaCertificado() {
    auto* aba = new QWidget;
    auto* coluna = new QVBoxLayout(aba);

    auto* libs = new QGroupBox(aba);
    auto* grade = new QGridLayout(libs);
    // In these four lists the position equals the enum value that BibliotecaAlterada casts it to,
    // and AtualizarBibliotecas casts back.
    cbSSLLib =
        Combo("cbSSLLib",
              {"libNone", "libOpenSSL", "libCapicom", "libCapicomSoap", "libWinCrypt", "libCustom"},
              libs);
    cbCryptLib = Combo("cbCryptLib", {"cryNone", "cryOpenSSL", "cryCapicom", "cryWinCrypt"}, libs);
    cbHttpLib = Combo("cbHttpLib",
                      {"httpNone", "httpWinINet", "httpWinHttp", "httpOpenSSL", "httpIndy"}, libs);
    cbXmlSignLib = Combo("cbXmlSignLib",
                         {"xsNone", "xsXmlSec", "xsMsXml", "xsMsXmlCapicom", "xsLibXml2"}, libs);
    grade->addWidget(new QLabel(QStringLiteral("SSLLib"), libs), 0, 0);
    grade->addWidget(cbSSLLib, 0, 1);
    grade->addWidget(new QLabel(QStringLiteral("CryptLib"), libs), 0, 2);
    grade->addWidget(cbCryptLib, 0, 3);
    grade->addWidget(new QLabel(QStringLiteral("HttpLib"), libs), 1, 0);
    grade->addWidget(cbHttpLib, 1, 1);
    grade->addWidget(new QLabel(QStringLiteral("XMLSignLib"), libs), 1, 2);
    grade->addWidget(cbXmlSignLib, 1, 3);
    coluna->addWidget(libs);
    // `activated` fires on a choice by the user and not on setCurrentIndex, so
    // AtualizarBibliotecas can correct the combos without starting another change.
    for (QComboBox* c : {cbSSLLib, cbCryptLib, cbHttpLib, cbXmlSignLib})
        connect(c, &QComboBox::activated, this, [this, c] { BibliotecaAlterada(c); });

    auto* hash = new QGroupBox(QStringLiteral("Calculo de Hash e assinatura"), aba);
    auto* linhaHash = new QHBoxLayout(hash);
    edHash = Edit("edHash", hash);
    Button6 = Botao("Button6", QStringLiteral("SHA256+RSA"), hash);
    cbAssinar = Check("cbAssinar", QStringLiteral("Assinar"), hash);
    // Signing is the default; with the box cleared, Button6 asks CalcHash for the hash without the
    // signature.
    cbAssinar->setChecked(true);
    linhaHash->addWidget(edHash, 1);
    linhaHash->addWidget(Button6);
    linhaHash->addWidget(cbAssinar);
    coluna->addWidget(hash);

    auto* cert = new QGroupBox(QStringLiteral("Certificado"), aba);
    auto* form = new QFormLayout(cert);
    edtCaminho = Edit("edtCaminho", cert);
    sbtnCaminhoCert = BotaoPequeno("sbtnCaminhoCert", QStringLiteral("..."),
                                   QStringLiteral("Selecione o Certificado"), cert);
    edtSenha = Edit("edtSenha", cert);
    edtSenha->setEchoMode(QLineEdit::Password);
    edtNumSerie = Edit("edtNumSerie", cert);
    SpeedButton1 = BotaoPequeno("SpeedButton1", QStringLiteral("Lista"),
                                QStringLiteral("Lista de certificados"), cert);
    sbtnGetCert = BotaoPequeno("sbtnGetCert", QStringLiteral("..."),
                               QStringLiteral("Selecionar certificado"), cert);
    form->addRow(QStringLiteral("Caminho"), Linha(cert, {edtCaminho, sbtnCaminhoCert}));
    form->addRow(QStringLiteral("Senha"), edtSenha);
    form->addRow(QStringLiteral("Número de Série"),
                 Linha(cert, {edtNumSerie, SpeedButton1, sbtnGetCert}));
    auto* botoes = new QWidget(cert);
    auto* gradeBotoes = new QGridLayout(botoes);
    gradeBotoes->setContentsMargins(0, 4, 0, 0);
    Button2 = Botao("Button2", QStringLiteral("Data de Validade"), botoes);
    Button3 = Botao("Button3", QStringLiteral("Num.Série"), botoes);
    Button4 = Botao("Button4", QStringLiteral("Subject Name"), botoes);
    Button5 = Botao("Button5", QStringLiteral("CNPJ"), botoes);
    Button10 = Botao("Button10", QStringLiteral("Issuer Name"), botoes);
    Button7 = Botao("Button7", QStringLiteral("HTTPS sem Certificado"), botoes);
    Button7->setEnabled(false);
    Button9 = Botao("Button9", QStringLiteral("Leitura de X509"), botoes);
    QPushButton* todos[] = {Button2, Button3, Button4, Button5, Button10, Button7, Button9};
    for (int i = 0; i < 7; ++i) gradeBotoes->addWidget(todos[i], i / 4, i % 4);
    form->addRow(botoes);
    coluna->addWidget(cert);
    coluna->addStretch(1);

    connect(sbtnCaminhoCert, &QToolButton::clicked, this, &TTelaConfig::sbtnCaminhoCertClick);
    connect(sbtnGetCert, &QToolButton::clicked, this, &TTelaConfig::sbtnGetCertClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TTelaConfig::SpeedButton1Click);
    connect(Button2, &QPushButton::clicked, this, &TTelaConfig::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TTelaConfig::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TTelaConfig::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TTelaConfig::Button5Click);
    connect(Button10, &QPushButton::clicked, this, &TTelaConfig::Button10Click);
    connect(Button9, &QPushButton::clicked, this, &TTelaConfig::Button9Click);
    connect(Button6, &QPushButton::clicked, this, &TTelaConfig::Button6Click);
    return aba;
}

// Creates the page for general options, log and schema folders, and the layout of saved files.
// Apart from the two folder buttons nothing here acts at once: the values wait in the controls
// until PainelParaModelo collects them.
QWidget* TTelaConfig::CriarAbaGeral() {
    auto* aba = new QWidget;
    auto* coluna = new QVBoxLayout(aba);
    auto* geral = new QGroupBox(QStringLiteral("Geral"), aba);
    auto* form = new QFormLayout(geral);
    cbxAtualizarXML = Check("cbxAtualizarXML", QStringLiteral("Atualizar XML"), geral);
    cbxExibirErroSchema = Check("cbxExibirErroSchema", QStringLiteral("Exibir Erro Schema"), geral);
    form->addRow(Linha(geral, {cbxAtualizarXML, cbxExibirErroSchema}));
    edtFormatoAlerta = Edit("edtFormatoAlerta", geral);
    form->addRow(QStringLiteral("Formato Alerta"), edtFormatoAlerta);
    // FormaEmissao and VersaoDF are kept as positions in these two lists, so inserting an item in
    // the middle would change the meaning of files already saved.
    cbFormaEmissao = Combo("cbFormaEmissao",
                           {"teNormal", "teContingencia", "teSCAN", "teDPEC", "teFSDA", "teSVCAN",
                            "teSVCRS", "teSVCSP", "teOffLine"},
                           geral);
    form->addRow(QStringLiteral("Forma de Emissão"), cbFormaEmissao);
    cbVersaoDF =
        Combo("cbVersaoDF",
              {"v1_03_00", "v1_03_02", "v1_04_00", "v1_05_00", "v1_05_01", "v2_01_01", "v2_01_02"},
              geral);
    form->addRow(QStringLiteral("Versão Documento Fiscal"), cbVersaoDF);
    cbxRetirarAcentos =
        Check("cbxRetirarAcentos", QStringLiteral("Retirar Acentos dos XMLs enviados"), geral);
    ckSalvar = Check("ckSalvar", QStringLiteral("Salvar Arquivos de Envio e Resposta"), geral);
    form->addRow(Linha(geral, {cbxRetirarAcentos, ckSalvar}));
    edtPathLogs = Edit("edtPathLogs", geral);
    sbtnPathSalvar = BotaoPequeno("sbtnPathSalvar", QStringLiteral("..."),
                                  QStringLiteral("Escolher pasta"), geral);
    form->addRow(QStringLiteral("Diretórios com os arquivos de Log"),
                 Linha(geral, {edtPathLogs, sbtnPathSalvar}));
    edtPathSchemas = Edit("edtPathSchemas", geral);
    spPathSchemas = BotaoPequeno("spPathSchemas", QStringLiteral("..."),
                                 QStringLiteral("Escolher pasta"), geral);
    form->addRow(QStringLiteral("Diretórios com os arquivos XSD(Schemas)"),
                 Linha(geral, {edtPathSchemas, spPathSchemas}));
    coluna->addWidget(geral);

    auto* arquivos = new QWidget(aba);
    auto* formArq = new QFormLayout(arquivos);
    formArq->setContentsMargins(0, 0, 0, 0);
    cbxSalvarArqs =
        Check("cbxSalvarArqs", QStringLiteral("Salvar Arquivos em Pastas Separadas"), arquivos);
    cbxPastaMensal = Check("cbxPastaMensal", QStringLiteral("Criar Pastas Mensalmente"), arquivos);
    cbxAdicionaLiteral = Check("cbxAdicionaLiteral",
                               QStringLiteral("Adicionar Literal no nome das pastas"), arquivos);
    cbxSalvaPathEvento =
        Check("cbxSalvaPathEvento", QStringLiteral("Salvar Arqs de Eventos"), arquivos);
    cbxSepararPorCNPJ = Check("cbxSepararPorCNPJ",
                              QStringLiteral("Separar Arqs pelo CNPJ do Certificado"), arquivos);
    formArq->addRow(Linha(arquivos, {cbxSalvarArqs, cbxPastaMensal}));
    formArq->addRow(Linha(arquivos, {cbxAdicionaLiteral, cbxSalvaPathEvento}));
    formArq->addRow(cbxSepararPorCNPJ);
    edtPathReinf = Edit("edtPathReinf", arquivos);
    edtPathEvento = Edit("edtPathEvento", arquivos);
    formArq->addRow(QStringLiteral("Pasta Arquivos Reinf"), edtPathReinf);
    formArq->addRow(QStringLiteral("Pasta Arquivos Evento"), edtPathEvento);
    coluna->addWidget(arquivos);
    coluna->addStretch(1);

    // Both buttons share PathClick and differ in the edit they hand it.
    connect(sbtnPathSalvar, &QToolButton::clicked, this, [this] { PathClick(edtPathLogs); });
    connect(spPathSchemas, &QToolButton::clicked, this, [this] { PathClick(edtPathSchemas); });
    return aba;
}

// Creates the page for the web service, the proxy and the waiting times after a send. The values
// wait for a save, except the SSL type, which is handed to the component as soon as it is chosen.
QWidget* TTelaConfig::CriarAbaWebService() {
    auto* aba = new QWidget;
    auto* grade = new QGridLayout(aba);

    auto* ws = new QGroupBox(QStringLiteral("WebService"), aba);
    auto* form = new QFormLayout(ws);
    QStringList ufs;
    // The list comes from the settings model, whose IndiceUF later gives the position to select,
    // so both rely on the same order.
    for (const std::string& uf : TConfiguracoesPrograma::ItensUF()) ufs << Q(uf);
    cbUF = Combo("cbUF", ufs, ws);
    cbUF->setCurrentText(QStringLiteral("RJ"));
    form->addRow(QStringLiteral("Selecione UF de Destino:"), cbUF);
    // The button's position is stored as Ambiente: 0 for Produção, 1 for Restrita Reais.
    rgTipoAmb = new TRadioGroup(QStringLiteral("Selecione o Ambiente de Destino"),
                                {QStringLiteral("Produção"), QStringLiteral("Restrita Reais")}, ws,
                                Qt::Horizontal);
    rgTipoAmb->setObjectName(QStringLiteral("rgTipoAmb"));
    rgTipoAmb->SetItemIndex(0);
    form->addRow(rgTipoAmb);
    cbxVisualizar = Check("cbxVisualizar", QStringLiteral("Visualizar Mensagem"), ws);
    cbxSalvarSOAP = Check("cbxSalvarSOAP", QStringLiteral("Salvar envelope SOAP"), ws);
    form->addRow(cbxVisualizar);
    form->addRow(cbxSalvarSOAP);
    seTimeOut = new QSpinBox(ws);
    seTimeOut->setObjectName(QStringLiteral("seTimeOut"));
    // The spin box clamps what it is given. A TimeOut of 500 in the file shows as 1000, and the
    // next save writes 1000.
    seTimeOut->setRange(1000, 999999);
    seTimeOut->setSingleStep(10);
    seTimeOut->setValue(5000);
    form->addRow(QStringLiteral("TimeOut"), seTimeOut);
    cbSSLType = Combo("cbSSLType",
                      {"LT_all", "LT_SSLv2", "LT_SSLv3", "LT_TLSv1", "LT_TLSv1_1", "LT_TLSv1_2",
                       "LT_TLSv1_3", "LT_SSHv2"},
                      ws);
    cbSSLType->setToolTip(QStringLiteral("Depende de configuração de  SSL.HttpLib"));
    form->addRow(QStringLiteral("SSLType"), cbSSLType);
    grade->addWidget(ws, 0, 0, 2, 1);

    auto* proxy = new QGroupBox(QStringLiteral("Proxy"), aba);
    auto* formProxy = new QFormLayout(proxy);
    edtProxyHost = Edit("edtProxyHost", proxy);
    edtProxyPorta = Edit("edtProxyPorta", proxy);
    edtProxyUser = Edit("edtProxyUser", proxy);
    edtProxySenha = Edit("edtProxySenha", proxy);
    edtProxySenha->setEchoMode(QLineEdit::Password);
    formProxy->addRow(QStringLiteral("Host"), edtProxyHost);
    formProxy->addRow(QStringLiteral("Porta"), edtProxyPorta);
    formProxy->addRow(QStringLiteral("Usuário"), edtProxyUser);
    formProxy->addRow(QStringLiteral("Senha"), edtProxySenha);
    grade->addWidget(proxy, 0, 1);

    auto* retorno = new QGroupBox(QStringLiteral("Retorno de Envio Reinf"), aba);
    auto* formRet = new QFormLayout(retorno);
    cbxAjustarAut = Check("cbxAjustarAut",
                          QStringLiteral("Ajustar Automaticamente prop. \"Aguardar\""), retorno);
    formRet->addRow(cbxAjustarAut);
    // The three waiting values are plain text fields and are kept in the model as text, with no
    // numeric check in this panel.
    edtAguardar = Edit("edtAguardar", retorno);
    edtAguardar->setToolTip(
        QStringLiteral("Aguardar quantos segundos para primeira consulta de retorno de envio"));
    edtTentativas = Edit("edtTentativas", retorno);
    edtIntervalo = Edit("edtIntervalo", retorno);
    formRet->addRow(QStringLiteral("Aguardar"), edtAguardar);
    formRet->addRow(QStringLiteral("Tentativas"), edtTentativas);
    formRet->addRow(QStringLiteral("Intervalo"), edtIntervalo);
    grade->addWidget(retorno, 1, 1);
    grade->setRowStretch(2, 1);
    grade->setColumnStretch(0, 1);
    grade->setColumnStretch(1, 1);

    // Sets the type in the SSL object and in the web service settings together, so that the two
    // agree before any save. As with the libraries, `activated` limits this to choices made by the
    // user.
    connect(cbSSLType, &QComboBox::activated, this, [this](int i) {
        if (i < 0) return;
        const auto tipo = static_cast<TSSLType>(i);
        FReinf.SSL().SSLType = tipo;
        FReinf.Configuracoes().WebServices().SetSSLType(tipo);
    });
    return aba;
}

// Runs an action started by a click and turns an exception into an error dialog, returning false
// in that case. Qt does not support exceptions passing through its signal delivery, so handlers
// that call the component wrap their work in this.
bool TTelaConfig::Protegido(const std::function<void()>& acao) {
    try {
        acao();
        return true;
    } catch (const std::exception& e) {
        TDialogos::Erro(this, QString::fromUtf8(e.what()));
    } catch (...) {
        TDialogos::Erro(this, QStringLiteral("Erro desconhecido"));
    }
    return false;
}

// --- file, panel and component

void TTelaConfig::ModeloParaPainel() {
    // Copies the model to the controls and touches neither file nor component. It has to cover the
    // same fields as PainelParaModelo: a setting missing here would show an old value, and the
    // next save would write that value back.
    const auto& c = FModelo.Certificado;
    const auto& g = FModelo.Geral;
    const auto& w = FModelo.WebService;
    const auto& p = FModelo.Proxy;
    const auto& a = FModelo.Arquivos;
    // An index outside the list leaves the combo without a current item.
    auto indice = [](QComboBox* combo, int i) {
        // cbVersaoDF has seven items, so 0 to 6 select one while 7 or -1 clears the choice. A
        // later save then stores -1, not the number the file had.
        combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : -1);
    };
    // In LerConfiguracoes these four positions are replaced right afterwards by
    // AtualizarBibliotecas, which shows what the component holds.
    indice(cbSSLLib, c.SSLLib);
    indice(cbCryptLib, c.CryptLib);
    indice(cbHttpLib, c.HttpLib);
    indice(cbXmlSignLib, c.XmlSignLib);
    edtCaminho->setText(Q(c.Caminho));
    edtSenha->setText(Q(c.Senha));
    edtNumSerie->setText(Q(c.NumSerie));

    cbxAtualizarXML->setChecked(g.AtualizarXML);
    cbxExibirErroSchema->setChecked(g.ExibirErroSchema);
    edtFormatoAlerta->setText(Q(g.FormatoAlerta));
    indice(cbFormaEmissao, g.FormaEmissao);
    indice(cbVersaoDF, g.VersaoDF);
    ckSalvar->setChecked(g.Salvar);
    cbxRetirarAcentos->setChecked(g.RetirarAcentos);
    // The model's PathSalvar is the log folder, shown in edtPathLogs.
    edtPathLogs->setText(Q(g.PathSalvar));
    edtPathSchemas->setText(Q(g.PathSchemas));

    cbUF->setCurrentIndex(TConfiguracoesPrograma::IndiceUF(w.UF));
    // Same rule as for the combos: a number without a button leaves the group with none chosen.
    rgTipoAmb->SetItemIndex(w.Ambiente >= 0 && w.Ambiente < rgTipoAmb->Count() ? w.Ambiente : -1);
    cbxVisualizar->setChecked(w.Visualizar);
    cbxSalvarSOAP->setChecked(w.SalvarSOAP);
    cbxAjustarAut->setChecked(w.AjustarAut);
    edtAguardar->setText(Q(w.Aguardar));
    edtTentativas->setText(Q(w.Tentativas));
    edtIntervalo->setText(Q(w.Intervalo));
    seTimeOut->setValue(w.TimeOut);
    indice(cbSSLType, w.SSLType);
    edtProxyHost->setText(Q(p.Host));
    edtProxyPorta->setText(Q(p.Porta));
    edtProxyUser->setText(Q(p.User));
    edtProxySenha->setText(Q(p.Pass));

    cbxSalvarArqs->setChecked(a.Salvar);
    cbxPastaMensal->setChecked(a.PastaMensal);
    cbxAdicionaLiteral->setChecked(a.AddLiteral);
    cbxSalvaPathEvento->setChecked(a.SalvarPathEvento);
    cbxSepararPorCNPJ->setChecked(a.SepararPorCNPJ);
    edtPathReinf->setText(Q(a.PathReinf));
    edtPathEvento->setText(Q(a.PathEvento));
}

// The reverse of ModeloParaPainel: overwrites the mapped fields of the model with what the
// controls show, whether changed or not. Nothing is validated, and combos without a choice yield
// -1.
void TTelaConfig::PainelParaModelo() {
    auto& c = FModelo.Certificado;
    auto& g = FModelo.Geral;
    auto& w = FModelo.WebService;
    auto& p = FModelo.Proxy;
    auto& a = FModelo.Arquivos;
    c.SSLLib = cbSSLLib->currentIndex();
    c.CryptLib = cbCryptLib->currentIndex();
    c.HttpLib = cbHttpLib->currentIndex();
    c.XmlSignLib = cbXmlSignLib->currentIndex();
    c.Caminho = S(edtCaminho->text());
    c.Senha = S(edtSenha->text());
    c.NumSerie = S(edtNumSerie->text());

    g.AtualizarXML = cbxAtualizarXML->isChecked();
    g.ExibirErroSchema = cbxExibirErroSchema->isChecked();
    g.FormatoAlerta = S(edtFormatoAlerta->text());
    g.FormaEmissao = cbFormaEmissao->currentIndex();
    g.VersaoDF = cbVersaoDF->currentIndex();
    g.Salvar = ckSalvar->isChecked();
    g.RetirarAcentos = cbxRetirarAcentos->isChecked();
    g.PathSalvar = S(edtPathLogs->text());
    g.PathSchemas = S(edtPathSchemas->text());

    // Unlike the other combos, the state is stored by its text and not by its position; no choice
    // gives an empty string.
    w.UF = S(cbUF->currentIndex() < 0 ? QString() : cbUF->currentText());
    w.Ambiente = rgTipoAmb->ItemIndex();
    w.Visualizar = cbxVisualizar->isChecked();
    w.SalvarSOAP = cbxSalvarSOAP->isChecked();
    w.AjustarAut = cbxAjustarAut->isChecked();
    // Stored exactly as typed, including empty or non-numeric text.
    w.Aguardar = S(edtAguardar->text());
    w.Tentativas = S(edtTentativas->text());
    w.Intervalo = S(edtIntervalo->text());
    w.TimeOut = seTimeOut->value();
    w.SSLType = cbSSLType->currentIndex();
    p.Host = S(edtProxyHost->text());
    p.Porta = S(edtProxyPorta->text());
    p.User = S(edtProxyUser->text());
    p.Pass = S(edtProxySenha->text());

    a.Salvar = cbxSalvarArqs->isChecked();
    a.PastaMensal = cbxPastaMensal->isChecked();
    a.AddLiteral = cbxAdicionaLiteral->isChecked();
    a.SalvarPathEvento = cbxSalvaPathEvento->isChecked();
    a.SepararPorCNPJ = cbxSepararPorCNPJ->isChecked();
    a.PathReinf = S(edtPathReinf->text());
    a.PathEvento = S(edtPathEvento->text());
}

// Reads the file, applies it to the component for the given contributor and then fills the panel.
// Edits that were not saved are lost, since the controls are overwritten. If reading the file
// itself throws, the panel stays as it was.
void TTelaConfig::LerConfiguracoes(const QString& cnpjContribuinte) {
    FModelo.Ler(S(FArquivo));
    try {
        FModelo.Aplicar(FReinf, S(cnpjContribuinte));
    } catch (...) {
        // When applying fails, the panel still shows the values read, so the user can correct them
        // there; the error then goes on to the caller, which has to handle it.
        ModeloParaPainel();
        AtualizarBibliotecas();
        throw;
    }
    // The order matters: the model's values go in first, then the library combos take the
    // component's values. Swapped, the positions from the file would hide what is really in use.
    ModeloParaPainel();
    AtualizarBibliotecas();
}

// Saves the panel to the file. The component keeps its previous settings until LerConfiguracoes is
// called, which reads the file again and applies it.
void TTelaConfig::GravarConfiguracoes() {
    PainelParaModelo();
    FModelo.Gravar(S(FArquivo));
}

// Shows the libraries the component holds, whatever the model or the user's last choice says, so
// the combos reflect the settings in effect.
void TTelaConfig::AtualizarBibliotecas() {
    auto& geral = FReinf.Configuracoes().Geral();
    cbSSLLib->setCurrentIndex(static_cast<int>(geral.SSLLib()));
    cbCryptLib->setCurrentIndex(static_cast<int>(geral.SSLCryptLib()));
    cbHttpLib->setCurrentIndex(static_cast<int>(geral.SSLHttpLib()));
    cbXmlSignLib->setCurrentIndex(static_cast<int>(geral.SSLXmlSignLib()));
    // Whether the SSL type can be chosen depends on the HTTP library, so this is worked out again
    // after each library change.
    cbSSLType->setEnabled(TConfiguracoesPrograma::SSLTypeHabilitado(geral.SSLHttpLib()));
}

// Hands the chosen library to the component at once. The position is read before the refresh,
// which may move the combo.
void TTelaConfig::BibliotecaAlterada(QComboBox* combo) {
    const int i = combo->currentIndex();
    Protegido([&] {
        // The destructor refreshes the combos on the early return, on success and on an exception.
        // In the last case it runs while the stack unwinds, before Protegido opens its dialog, so
        // a refused choice has already been replaced by the component's value when the message
        // appears.
        struct Depois {
            TTelaConfig* tela;
            ~Depois() { tela->AtualizarBibliotecas(); }
        } depois{this};
        // Without a current item there is no enum value to cast; the refresh still happens.
        if (i < 0) return;
        auto& geral = FReinf.Configuracoes().Geral();
        // The combo's identity decides which setting changes; the position is then cast to that
        // setting's enum.
        if (combo == cbSSLLib)
            geral.SetSSLLib(static_cast<TSSLLib>(i));
        else if (combo == cbCryptLib)
            geral.SetSSLCryptLib(static_cast<TSSLCryptLib>(i));
        else if (combo == cbHttpLib)
            geral.SetSSLHttpLib(static_cast<TSSLHttpLib>(i));
        else if (combo == cbXmlSignLib)
            geral.SetSSLXmlSignLib(static_cast<TSSLXmlSignLib>(i));
    });
}

// Opens the folder dialog at the path already in the edit, or at the program's folder when the
// edit is empty. An empty result leaves the edit unchanged.
void TTelaConfig::PathClick(QLineEdit* edit) {
    const QString inicio = edit->text().isEmpty() ? Q(PathPrograma()) : edit->text();
    const QString pasta = TDialogos::EscolherPasta(this, inicio);
    if (!pasta.isEmpty()) edit->setText(pasta);
}

// --- certificate tools: they use the settings last applied, not what was just typed

void TTelaConfig::AnexarDados(const QString& linha) {
    // Without a memo the line is dropped silently, so callers need no check of their own.
    if (FDados) FDados->appendPlainText(linha);
}

void TTelaConfig::sbtnCaminhoCertClick() {
    const QString arquivo = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Certificado"), Q(PathPrograma()),
        QStringLiteral("Arquivos PFX (*.pfx);;Todos os Arquivos (*.*)"), QStringLiteral("pfx"));
    // Fills in the field and nothing more: the file is not loaded here, and the component learns
    // of the path when the settings are saved and read again.
    if (!arquivo.isEmpty()) edtCaminho->setText(arquivo);
}

// Puts the serial number of the chosen certificate in its field. If the choice throws, the field
// keeps its text, because it is set after the call returns.
void TTelaConfig::sbtnGetCertClick() {
    Protegido([this] {
        const std::string serie = FReinf.SSL().SelecionarCertificado();
        edtNumSerie->setText(Q(serie));
    });
}

void TTelaConfig::SpeedButton1Click() {
    Protegido([this] {
        TfrSelecionarCertificado dialogo(window());
        // The store has to be read before ListaCertificados is used, since the dialog is filled
        // from that list.
        FReinf.SSL().LerCertificadosStore();
        dialogo.Preencher(FReinf.SSL().ListaCertificados());
        if (dialogo.exec() == QDialog::Accepted) {
            const QString serie = dialogo.NumeroSerieSelecionado();
            // Accepting without a selected row gives an empty number, which must not erase the one
            // already in the field.
            if (!serie.isEmpty()) edtNumSerie->setText(serie);
        }
    });
}

// This and the next four handlers query the certificate the component is set up with. A path,
// password or serial number just typed has no effect on them until the settings are applied. If
// the query throws, Protegido shows the error and no result dialog opens.
void TTelaConfig::Button2Click() {
    Protegido([this] {
        TDialogos::Mensagem(this, TfrSelecionarCertificado::DataBR(FReinf.SSL().Vencimento()));
    });
}

void TTelaConfig::Button3Click() {
    Protegido([this] { TDialogos::Mensagem(this, Q(FReinf.SSL().Serie())); });
}

// Shows the full subject and, below it, the holder's name taken from it.
void TTelaConfig::Button4Click() {
    Protegido([this] {
        TDialogos::Mensagem(this, Q(FReinf.SSL().Titular()) + QStringLiteral("\n\nRazão Social: ") +
                                      Q(FReinf.SSL().NomeTitular()));
    });
}

void TTelaConfig::Button5Click() {
    Protegido([this] { TDialogos::Mensagem(this, Q(FReinf.SSL().DocumentoTitular())); });
}

void TTelaConfig::Button10Click() {
    Protegido([this] {
        TDialogos::Mensagem(this, Q(FReinf.SSL().Emissor()) +
                                      QStringLiteral("\n\nCertificadora: ") +
                                      Q(FReinf.SSL().NomeEmissor()));
    });
}

// Reads a public certificate from the text in the memo and writes its data below that text, so the
// memo is both input and output. If loading throws, nothing is appended.
void TTelaConfig::Button9Click() {
    Protegido([this] {
        TDFeSSL& ssl = FReinf.SSL();
        // The text is copied before the appends below change the memo. Without a memo an empty
        // string is passed on.
        const std::string texto = FDados ? S(FDados->toPlainText()) : std::string();
        ssl.CarregarCertificadoPublico(texto);
        AnexarDados(Q(ssl.Emissor()));
        AnexarDados(Q(ssl.NomeTitular()));
        AnexarDados(Q(ssl.DocumentoTitular()));
        AnexarDados(Q(ssl.Titular()));
        AnexarDados(Q(ssl.Serie()));
    });
}

// Computes the SHA-256 of the typed text, in base64, and appends it to the memo. The text is
// hashed as UTF-8, so accented letters count as more than one byte.
void TTelaConfig::Button6Click() {
    Protegido([this] {
        const std::string hash = FReinf.SSL().CalcHash(S(edHash->text()), TSSLDgst::dgstSHA256,
                                                       outBase64, cbAssinar->isChecked());
        // Trimming removes line breaks around the result, which would otherwise leave blank lines
        // in the memo.
        AnexarDados(Q(hash).trimmed());
    });
}

}  // namespace nv::app
