/*
 * Builds the main window and drives a request from it: choose a company, mark events, check the
 * preview, send, consult. ColetarEntradas copies the controls into FEntradas, which the request
 * model works from, and the model calls back here to show the preview, messages, progress and
 * returned XML. Several of those callbacks pump the event loop, so FOcupado marks a running
 * operation: sending and consulting handlers test it first and closeEvent refuses to close.
 * ComoErro turns exceptions into a dialog, which lets handlers restore their state afterwards. The
 * panels tela3, tela4, tela5 and tela_config float over the window and close through sair0Click.
 */
#include "app/TForm2.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>

#include "app/DialogoConsultaLote.h"
#include "app/Dialogos.h"
#include "app/FrmStatus.h"
#include "app/LargurasColunas.h"
#include "app/PainelCPRB.h"
#include "app/RadioGroup.h"
#include "app/SelecionarCertificado.h"
#include "app/TT_r4010.h"
#include "app/TT_r4020.h"
#include "app/TelaConfig.h"
#include "frame/NvDFe.h"
#include "relatorio/RelatorioPdf.h"
#include "transmission/AcompanhamentoLote.h"
#include "workflow/Coleta.h"
#include "workflow/ExibirConsulta.h"
#include "workflow/ImportacaoDados.h"
#include "workflow/LogProtocolo.h"
#include "workflow/Periodo.h"
#include "workflow/RegistroEnvios.h"
#include "workflow/RelatorioPeriodo.h"
#include "workflow/ServicosRequisicao.h"

namespace nv::app {

namespace {

// Q and S convert between the standard strings of the model and Qt's, as UTF-8 both ways, so
// accented text survives the round trip.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
// A view need not end in a null character, so the length is passed explicitly.
QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string S(const QString& s) {
    return s.toStdString();
}

// The database-backed services; the company they reload at the end of a send is shown.
class TServicosJanela : public TServicosRequisicao {
  public:
    // The window plays two parts here: it supplies the component through Reinf() and is passed on
    // itself as the last argument. FReinf must therefore exist before this object is built.
    TServicosJanela(TForm2& janela, TBancoDados& banco, TEstadoJanela& estado,
                    TEntradasRequisicao& entradas)
        : TServicosRequisicao(janela.Reinf(), banco, estado, entradas, janela), FJanela(janela) {}
    // The base class reloads the state first and the fields are drawn from it afterwards; the
    // other way round would show the company as it was before the reload.
    void CarregarEmpresa() override {
        TServicosRequisicao::CarregarEmpresa();
        FJanela.AtualizarCamposEmpresa();
    }

  private:
    // Not owned: the window owns the services, so it outlives this reference.
    TForm2& FJanela;
};

// The program's mark for the action bar.
QPixmap Logotipo() {
    // Painted in code, so the program needs no image file for it.
    QPixmap imagem(176, 64);
    // A new pixmap has undefined contents; without the fill, whatever lies outside the rounded
    // rectangle could show garbage.
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 150));
    p.drawRoundedRect(QRectF(2, 4, 172, 56), 8, 8);
    p.setBrush(QColor(0, 150, 80));
    p.drawRoundedRect(QRectF(10, 14, 10, 36), 3, 3);
    p.setPen(Qt::white);
    QFont fonte = p.font();
    fonte.setBold(true);
    fonte.setPixelSize(22);
    p.setFont(fonte);
    p.drawText(QRectF(28, 4, 146, 34), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("EFD-Reinf"));
    fonte.setBold(false);
    fonte.setPixelSize(10);
    p.setFont(fonte);
    p.drawText(QRectF(28, 38, 144, 18), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("retenções e contribuições"));
    return imagem;
}

// Read-only text area without line wrapping, so a long XML line stays one line and is read by
// scrolling.
QPlainTextEdit* Memo(const char* nome, QWidget* pai) {
    auto* m = new QPlainTextEdit(pai);
    m->setObjectName(QString::fromLatin1(nome));
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fonte(QStringLiteral("Monospace"));
    // If no font named "Monospace" is installed, the hint makes Qt look for another
    // typewriter-style one.
    fonte.setStyleHint(QFont::TypeWriter);
    m->setFont(fonte);
    return m;
}

// Makes the button without connecting it; the function that builds the panel links its click to
// sair0Click.
QToolButton* BotaoFechar(const char* nome, QWidget* pai) {
    auto* b = new QToolButton(pai);
    b->setObjectName(QString::fromLatin1(nome));
    b->setText(QStringLiteral("X"));
    b->setAutoRaise(true);
    QFont fonte = b->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 2);
    b->setFont(fonte);
    return b;
}

QLabel* Rotulo(const char* nome, const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QString::fromLatin1(nome));
    return l;
}

// The panels made here lie over the window's other controls instead of in a layout. That is why
// the background is filled, or the controls underneath would show through, and why they start
// hidden.
QFrame* Painel(const char* nome, QWidget* pai) {
    auto* f = new QFrame(pai);
    f->setObjectName(QString::fromLatin1(nome));
    f->setFrameShape(QFrame::Box);
    f->setLineWidth(2);
    f->setAutoFillBackground(true);
    f->hide();
    return f;
}

}  // namespace

// ------------------------------------------------------------------------------------
// Creation

TForm2::TForm2(TOpcoes opcoes, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FOpcoes(std::move(opcoes)),
      FReinf(std::make_unique<TNvReinf>()),
      FLotesPendentes(ArquivoLotesPendentes(S(FOpcoes.ArquivoConfiguracoes))) {
    // The pending-lots path above is taken from FOpcoes and not from `opcoes`, which has already
    // been moved from at that point. FLotesPendentes therefore has to be declared after FOpcoes in
    // the class.
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QString::fromUtf8(kCaption));
    // The panel arithmetic in Centralizar and AjustarGrade works from this size; with 1065 pixels
    // of width, a panel may grow to 1057.
    setFixedSize(1065, 648);

    // A module named by the environment (the token of a test bench) takes the place
    // of the system's registered modules.
    if (const char* modulo = std::getenv("NV_PKCS11_MODULE"); modulo && *modulo)
        FReinf->SSL().ModuloPKCS11 = modulo;

    auto* central = new QWidget(this);
    auto* linha = new QHBoxLayout(central);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);
    // These two calls create controls that later steps need: mmoDados goes to the settings panel,
    // and ColetarEntradas reads the tabs' fields. They must run before tela_config is built.
    linha->addWidget(CriarBarraAcoes());
    linha->addWidget(CriarAreaPrincipal(), 1);
    setCentralWidget(central);

    lblVersao = new QLabel(QString::fromUtf8(kVersao), this);
    lblVersao->setObjectName(QStringLiteral("lblVersao"));
    lblVersao->setAlignment(Qt::AlignCenter);
    lblVersao->setMinimumWidth(60);
    lblFabricante = new QLabel(QString::fromUtf8(kFabricante), this);
    lblFabricante->setObjectName(QStringLiteral("lblFabricante"));
    statusBar()->addWidget(lblVersao);
    statusBar()->addWidget(lblFabricante, 1);
    statusBar()->setSizeGripEnabled(false);

    // From here on the floating panels are created as children of the window itself, outside the
    // central layout, so they can be moved and raised over it.
    tela3 = CriarTela3();
    tela4 = new TPainelCPRB(this);
    connect(tela4, &TPainelCPRB::fecharClicado, this, &TForm2::sair0Click);
    connect(tela4, &TPainelCPRB::enviarClicado, this, &TForm2::enviar_cprbClick);
    tela5 = CriarTela5();
    // Shares the component and the data memo with the window instead of having its own.
    tela_config = new TTelaConfig(*FReinf, FOpcoes.ArquivoConfiguracoes, mmoDados, this);
    tela_config->hide();
    connect(tela_config, &TTelaConfig::fecharClicado, this, &TForm2::sair0Click);
    connect(tela_config, &TTelaConfig::salvarClicado, this, &TForm2::btnSalvarConfigClick);
    // Changing the environment collects the inputs again, because which controls are visible can
    // depend on it.
    connect(tela_config->rgTipoAmb, &TRadioGroup::Clicado, this, &TForm2::rgTipoAmbClick);

    // The request model and its services.
    if (FOpcoes.CriarServicos) {
        // With services supplied from outside, FServicosBanco is not set, and the code that needs
        // the database-backed services tests that pointer first.
        FServicos = FOpcoes.CriarServicos(*this);
    } else {
        auto servicos = std::make_unique<TServicosJanela>(*this, FBanco, FEstado, FEntradas);
        servicos->OnLerConfiguracoes = [this] { LerConfiguracoes(); };
        servicos->Pendentes = &FLotesPendentes;
        // The bare pointer is taken before the move, which leaves `servicos` empty. FServicos owns
        // the object; FServicosBanco is a second, non-owning way to reach its database-specific
        // members.
        FServicosBanco = servicos.get();
        FServicos = std::move(servicos);
    }
    // Built after the services because it receives a reference to them. The window is passed as
    // well, as the place where the model shows its results.
    FRequisicao = std::make_unique<TRequisicao>(*FReinf, *FServicos, *this, FEstado, FEntradas);

    // Component notifications.
    FReinf->OnStatusChange = [this](TNvReinf& r) { NvReinf1StatusChange(r.Situacao()); };
    FReinf->OnGerarLog = [this](const std::string& texto, bool&) { NvReinf1GerarLog(texto); };
    FReinf->OnExibirMensagem = [this](const std::string& t) { TDialogos::Mensagem(this, Q(t)); };
    // "XML de Envio" shows each lot as it goes (a large send goes in several lots).
    FReinf->OnTransmissaoEventos = [this](const std::string& xml, TEventosReinf tipo) {
        if (tipo != TEventosReinf::erEnvioLote) return;
        // An empty lot list is taken as the start of a new send, so the earlier text goes; with
        // lots already in the list, the XML is appended below the previous one.
        if (FReinf->WebServices().Lotes().empty()) mmoXMLEnv->clear();
        mmoXMLEnv->appendPlainText(Q(xml));
    };
    FReinf->SSL().OnSelecionarCertificado = TfrSelecionarCertificado::Gancho(this);

    // FormCreate: memos empty, settings read, the SOAP envelopes kept until the next read.
    mmoDados->clear();
    mmoXMLRet->clear();
    mmoXMLEnv->clear();
    // A failure to read the settings is shown in a dialog and the window still opens. The inputs
    // are collected in either case, by the scope guard inside LerConfiguracoes.
    ComoErro([this] { LerConfiguracoes(); });
    // The software-house tab starts with the settings' values, once: what the user
    // types there holds until the program ends.
    const TConfiguracoesPrograma::TSoftwareHouse& sh = tela_config->Modelo().SoftwareHouse;
    edSoftRazao->setText(Q(sh.RazaoSocial));
    edSoftCNPJ->setText(Q(sh.CNPJ));
    edSoftEmail->setText(Q(sh.Email));
    edSoftFone->setText(Q(sh.Fone));
    edSoftContato->setText(Q(sh.Contato));
    // LerConfiguracoes has already collected once, but before the software-house fields received
    // the settings' values; this second pass carries them into FEntradas.
    ColetarEntradas();
    FReinf->Configuracoes().WebServices().Salvar = true;

    FStatus = new TfrmStatus(this);
    AplicarVisibilidade();

    // On an available area of 1366 x 768 the centre is (682, 383); less half the window, (532,
    // 324), the top left corner lands at (150, 59).
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// The members, FReinf among them, are destroyed after this body and the child widgets after the
// members. A hook left in place could run against a window that is partly gone.
TForm2::~TForm2() {
    // The component outlives nothing of the window's: drop the hooks that point here.
    FReinf->OnStatusChange = nullptr;
    FReinf->OnGerarLog = nullptr;
    FReinf->OnExibirMensagem = nullptr;
    FReinf->OnTransmissaoEventos = nullptr;
    FReinf->SSL().OnSelecionarCertificado = nullptr;
}

// Builds the side bar and keeps it in Panel11, so PaineisHabilitados can switch the whole bar with
// one call: disabling a parent widget disables its children.
QWidget* TForm2::CriarBarraAcoes() {
    auto* painel = new QFrame(this);
    Panel11 = painel;
    painel->setObjectName(QStringLiteral("Panel11"));
    painel->setFixedWidth(196);
    painel->setFrameShape(QFrame::StyledPanel);
    auto* coluna = new QVBoxLayout(painel);
    coluna->setContentsMargins(8, 8, 8, 8);
    coluna->setSpacing(8);

    auto* logo = new QLabel(painel);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(Logotipo());
    logo->setAlignment(Qt::AlignCenter);
    coluna->addWidget(logo);

    // The buttons start as children of the bar; adding them to a group box's layout then makes
    // that box their parent.
    auto botao = [painel](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, painel);
        b->setObjectName(QString::fromLatin1(nome));
        b->setMinimumHeight(34);
        return b;
    };
    auto* acoes = new QGroupBox(QStringLiteral(" Ações "), painel);
    acoes->setObjectName(QStringLiteral("GroupBox1"));
    auto* colAcoes = new QVBoxLayout(acoes);
    btnGerar = botao("btnGerar", QStringLiteral("Gerar XML"));
    btnEnviar = botao("btnEnviar", QStringLiteral("Gerar e Enviar"));
    colAcoes->addWidget(btnGerar);
    colAcoes->addWidget(btnEnviar);
    coluna->addWidget(acoes);

    auto* outros = new QGroupBox(painel);
    outros->setObjectName(QStringLiteral("GroupBox2"));
    auto* colOutros = new QVBoxLayout(outros);
    btnConsultar = botao("btnConsultar", QStringLiteral("Consultar Protocolo"));
    Button1 = botao("Button1", QStringLiteral("Limpar"));
    btnValidarSchema = botao("btnValidarSchema", QStringLiteral("Validar Schema"));
    btnValidarAssinatura = botao("btnValidarAssinatura", QStringLiteral("Validar Assinatura"));
    btnLerArqXML = botao("btnLerArqXML", QStringLiteral("Ler Arquivo XML"));
    btnImportarDados = botao("btnImportarDados", QStringLiteral("Importar dados"));
    for (QPushButton* b : {btnConsultar, Button1, btnValidarSchema, btnValidarAssinatura,
                           btnLerArqXML, btnImportarDados})
        colOutros->addWidget(b);
    // Developer tools kept on the bar but never shown.
    btnValidarSchema->setVisible(false);
    btnValidarAssinatura->setVisible(false);
    btnLerArqXML->setVisible(false);
    btnImportarDados->setVisible(false);
    coluna->addWidget(outros);
    coluna->addStretch(1);
    Button14 = botao("Button14", QStringLiteral("Configurações"));
    coluna->addWidget(Button14);

    // `clicked` carries a checked flag. Connected directly, it would arrive as the `enviar`
    // argument, so the lambdas drop it and pass the wanted mode.
    connect(btnGerar, &QPushButton::clicked, this, [this] { btnGerarClick(false); });
    connect(btnEnviar, &QPushButton::clicked, this, [this] { btnGerarClick(true); });
    connect(btnConsultar, &QPushButton::clicked, this, &TForm2::btnConsultarClick);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button14, &QPushButton::clicked, this, &TForm2::Button14Click);
    connect(btnValidarSchema, &QPushButton::clicked, this, &TForm2::btnValidarSchemaClick);
    connect(btnValidarAssinatura, &QPushButton::clicked, this, &TForm2::btnValidarAssinaturaClick);
    connect(btnLerArqXML, &QPushButton::clicked, this, &TForm2::btnLerArqXMLClick);
    connect(btnImportarDados, &QPushButton::clicked, this, &TForm2::btnImportarDadosClick);
    return painel;
}

// Builds the right-hand side from top to bottom: company list, event tabs, help text, memos, and a
// hidden group with the company's data.
QWidget* TForm2::CriarAreaPrincipal() {
    auto* painel = new QWidget(this);
    Panel12 = painel;
    painel->setObjectName(QStringLiteral("Panel12"));
    auto* coluna = new QVBoxLayout(painel);
    coluna->setContentsMargins(8, 8, 8, 4);
    coluna->setSpacing(6);

    auto* topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Empresa:"), painel));
    todas_as_empresas = new QComboBox(painel);
    todas_as_empresas->setObjectName(QStringLiteral("todas_as_empresas"));
    topo->addWidget(todas_as_empresas, 1);
    coluna->addLayout(topo);
    // `activated` fires on a choice by the user and not on setCurrentIndex, so
    // AtualizarCamposEmpresa can set the item without coming back here.
    connect(todas_as_empresas, &QComboBox::activated, this, &TForm2::todas_as_empresasClick);

    pgcEventos = new QTabWidget(painel);
    pgcEventos->setObjectName(QStringLiteral("pgcEventos"));
    // The builders return widgets without a parent; addTab makes the tab widget their owner.
    pgcEventos->addTab(CriarAbaEventos(), QStringLiteral("  Eventos   "));
    pgcEventos->addTab(CriarAbaOutrosEventos(), QStringLiteral("  Outros Eventos   "));
    pgcEventos->addTab(CriarAbaSoftwareHouse(), QStringLiteral("Software House"));
    // The window opens on the second tab, "Outros Eventos", since indexes count from 0.
    pgcEventos->setCurrentIndex(1);
    pgcEventos->setFixedHeight(250);
    coluna->addWidget(pgcEventos);

    descricao = new QLabel(painel);
    descricao->setObjectName(QStringLiteral("descricao"));
    descricao->setWordWrap(true);
    descricao->setMinimumHeight(36);
    descricao->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Italic sets the help text, filled in by chk1000Click, apart from the field labels.
    QFont fonteAjuda = descricao->font();
    fonteAjuda.setItalic(true);
    descricao->setFont(fonteAjuda);
    coluna->addWidget(descricao);

    pgcMemos = new QTabWidget(painel);
    pgcMemos->setObjectName(QStringLiteral("pgcMemos"));
    mmoDados = Memo("mmoDados", pgcMemos);
    mmoXMLEnv = Memo("mmoXMLEnv", pgcMemos);
    mmoXMLRet = Memo("mmoXMLRet", pgcMemos);
    memoLog = Memo("memoLog", pgcMemos);
    pgcMemos->addTab(mmoDados, QStringLiteral("  Dados de Retorno Eventos"));
    pgcMemos->addTab(mmoXMLEnv, QStringLiteral("  XML de Envio   "));
    pgcMemos->addTab(mmoXMLRet, QStringLiteral("  XML Retorno  "));
    pgcMemos->addTab(memoLog, QStringLiteral("Log"));
    pgcMemos->setCurrentIndex(0);
    coluna->addWidget(pgcMemos, 1);

    // The company fields the events read; never shown.
    GroupBox7 = new QGroupBox(painel);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    auto* campos = new QFormLayout(GroupBox7);
    auto campo = [this](const char* nome) {
        auto* e = new QLineEdit(GroupBox7);
        e->setObjectName(QString::fromLatin1(nome));
        return e;
    };
    // This hidden field also serves as the source of the current company's CNPJ: LerConfiguracoes
    // and btnBuscarReciboClick read it back.
    edtEmitCNPJ = campo("edtEmitCNPJ");
    edContNome = campo("edContNome");
    edContCPF = campo("edContCPF");
    edContFone = campo("edContFone");
    edContCel = campo("edContCel");
    edContEmail = campo("edContEmail");
    for (QLineEdit* e : {edtEmitCNPJ, edContNome, edContCPF, edContFone, edContCel, edContEmail})
        campos->addRow(e->objectName(), e);
    GroupBox7->hide();
    return painel;
}

// Makes a month/year field and registers it in FCamposPeriodo. The list has two uses:
// ColetarEntradas copies the fields by object name, and eventFilter checks them when the focus
// leaves. The name must be one that TEntradasRequisicao::CampoPeriodo knows, or the value is not
// copied.
QLineEdit* TForm2::CampoPeriodo(const char* nome, QWidget* pai) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    // Two digits, a slash and four digits, with a space for positions not yet typed. An untouched
    // field therefore displays a slash among six spaces, not an empty text.
    e->setInputMask(QStringLiteral("99/9999; "));
    e->setMaxLength(kTamanhoPeriodo);
    e->setFixedWidth(80);
    e->installEventFilter(this);
    FCamposPeriodo << e;
    return e;
}

// Makes the option of one event and files it in Radios, from which ColetarEntradas works out the
// marked events. An event that is not enabled still appears, greyed out.
QRadioButton* TForm2::RadioEvento(TTipoEventoReinf tipo, QWidget* pai) {
    auto* r = new QRadioButton(Q(LegendaDoEvento(tipo)), pai);
    r->setObjectName(Q(RadioDoEvento(tipo)));
    r->setEnabled(EventoHabilitado(tipo));
    r->installEventFilter(this);
    Radios.insert(tipo, r);
    // Qt makes radio buttons exclusive among siblings of one parent, and these sit on two tabs.
    // The shared group, created with the first button, lets a choice on one tab clear the other.
    if (!GrupoEventos) {
        GrupoEventos = new QButtonGroup(this);
        GrupoEventos->setExclusive(true);
    }
    GrupoEventos->addButton(r);
    // The button passes itself along because chk1000Click picks the help text by the sender's
    // object name.
    connect(r, &QRadioButton::clicked, this, [this, r] { chk1000Click(r); });
    return r;
}

// Puts a control under the rule of AplicarVisibilidade, which shows or hides it by name. The
// object name has to be set before this call, and has to be unique among these controls, as it is
// the key.
void TForm2::Condicional(QWidget* w) {
    FCondicionais.insert(w->objectName(), w);
    // Period fields already have this filter from CampoPeriodo. Qt does not register the same
    // filter twice on an object, so a key press is still handled once.
    w->installEventFilter(this);
}

// Lays out a tab with the event options on the left and an empty grid on the right, in a 3 to 2
// share of the width. The caller gets the grid and fills it with inputs.
QGridLayout* TForm2::AbaDeEventos(QWidget* aba, std::initializer_list<TTipoEventoReinf> tipos) {
    auto* linha = new QHBoxLayout(aba);
    auto* radios = new QVBoxLayout;
    radios->setSpacing(3);
    for (TTipoEventoReinf t : tipos) radios->addWidget(RadioEvento(t, aba));
    radios->addStretch(1);
    linha->addLayout(radios, 3);
    auto* entradas = new QGridLayout;
    entradas->setVerticalSpacing(4);
    linha->addLayout(entradas, 2);
    return entradas;
}

// Adds one period row, label in column 0 and field in column 1. Both are registered as
// conditional, so they appear and disappear together provided the visible set names both.
QLineEdit* TForm2::LinhaPeriodo(QGridLayout* entradas, int linha, const char* rotulo,
                                const char* campo) {
    // The grid is nested in the tab's own layout, and Qt resolves parentWidget through that layout
    // to the tab. It works because AbaDeEventos adds the grid before returning it.
    QWidget* aba = entradas->parentWidget();
    QLabel* r = Rotulo(rotulo, QStringLiteral("Período de apuração (MM/AAAA):"), aba);
    QLineEdit* e = CampoPeriodo(campo, aba);
    Condicional(r);
    Condicional(e);
    entradas->addWidget(r, linha, 0);
    entradas->addWidget(e, linha, 1);
    return e;
}

// Builds the first tab. Inputs of different events take rows of one grid, and AplicarVisibilidade
// decides which of them show; a hidden row takes up no height of its own.
QWidget* TForm2::CriarAbaEventos() {
    auto* aba = new QWidget;
    QGridLayout* entradas = AbaDeEventos(
        aba, {TTipoEventoReinf::teR2010, TTipoEventoReinf::teR2020, TTipoEventoReinf::teR2060,
              TTipoEventoReinf::teR2070, TTipoEventoReinf::teR2098, TTipoEventoReinf::teR2099,
              TTipoEventoReinf::teR9000});
    // Next free grid row, shared with the lambda by reference. The four periods below take rows 0
    // to 3, the two questions rows 4 and 5, and exc00 row 6.
    int l = 0;
    auto periodo = [&](const char* rotulo, const char* campo) {
        QLineEdit* e = LinhaPeriodo(entradas, l, rotulo, campo);
        ++l;
        return e;
    };
    comp00 = periodo("comp0", "comp00");
    cprb00 = periodo("cprb0", "cprb00");
    reabre00 = periodo("reabre0", "reabre00");
    fecha00 = periodo("fecha0", "fecha00");
    QStringList simNao;
    for (auto s : kItensSimNao) simNao << Q(s);
    auto* inf_a1 = Rotulo("inf_a1", QStringLiteral("Informou R-2010"), aba);
    inf_a2 = new TRadioGroup(QString(), simNao, aba, Qt::Horizontal);
    inf_a2->setObjectName(QStringLiteral("inf_a2"));
    // Starts with no answer, so a question not yet answered can be told apart from its first
    // option, index 0.
    inf_a2->SetItemIndex(-1);
    auto* inf_b1 = Rotulo("inf_b1", QStringLiteral("Informou R-2060"), aba);
    inf_b2 = new TRadioGroup(QString(), simNao, aba, Qt::Horizontal);
    inf_b2->setObjectName(QStringLiteral("inf_b2"));
    inf_b2->SetItemIndex(-1);
    // The casts give the braced list a single element type; with labels and radio groups mixed,
    // the loop could not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(inf_a1), static_cast<QWidget*>(inf_a2),
                       static_cast<QWidget*>(inf_b1), static_cast<QWidget*>(inf_b2)})
        Condicional(w);
    entradas->addWidget(inf_a1, l, 0);
    // The counter moves on with the second control of the pair, which keeps label and answer on
    // one row.
    entradas->addWidget(inf_a2, l++, 1);
    entradas->addWidget(inf_b1, l, 0);
    entradas->addWidget(inf_b2, l++, 1);
    exc00 = periodo("exc0", "exc00");
    auto* lblRecibo = Rotulo("lblRecibo", QStringLiteral("Nr. Recibo"), aba);
    edRecibo = new QLineEdit(aba);
    edRecibo->setObjectName(QStringLiteral("edRecibo"));
    // A receipt is shown whole ("000123-45-2010-2611-000123" and longer): the field takes
    // a row of its own under its label, across both columns.
    edRecibo->setMinimumWidth(edRecibo->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 26);
    btRecibos = new QToolButton(aba);
    btRecibos->setObjectName(QStringLiteral("btRecibos"));
    btRecibos->setText(QStringLiteral("Recibos..."));
    btRecibos->setToolTip(QStringLiteral(
        "Escolher um recibo em vigor registrado no log para o evento e o período informados"));
    connect(btRecibos, &QToolButton::clicked, this, &TForm2::btRecibosClick);
    // Field and button share a nested layout, so the button stays beside the receipt while the
    // field takes the remaining width.
    auto* linhaRecibo = new QHBoxLayout;
    linhaRecibo->setContentsMargins(0, 0, 0, 0);
    linhaRecibo->addWidget(edRecibo, 1);
    linhaRecibo->addWidget(btRecibos);
    auto* lblEvento = Rotulo("lblEvento", QStringLiteral("Evento"), aba);
    cbEvento = new QComboBox(aba);
    cbEvento->setObjectName(QStringLiteral("cbEvento"));
    for (auto s : kItensEventoExcluido) cbEvento->addItem(Q(s));
    // No event is chosen at first; ColetarEntradas turns this into an empty string, which
    // btRecibosClick refuses.
    cbEvento->setCurrentIndex(-1);
    for (QWidget* w : {static_cast<QWidget*>(lblRecibo), static_cast<QWidget*>(edRecibo),
                       static_cast<QWidget*>(btRecibos), static_cast<QWidget*>(lblEvento),
                       static_cast<QWidget*>(cbEvento)})
        Condicional(w);
    entradas->addWidget(lblRecibo, l++, 0);
    entradas->addLayout(linhaRecibo, l++, 0, 1, 2);
    entradas->addWidget(lblEvento, l, 0);
    entradas->addWidget(cbEvento, l++, 1);
    // `l` is 10 by now: rows 0 to 9 hold controls, and this empty row takes the spare height so
    // the others stay together at the top.
    entradas->setRowStretch(l, 1);
    entradas->setColumnStretch(2, 1);
    return aba;
}

// Builds the second tab: the clean-up mark, the operation, and the periods of the 4000 series with
// their editor buttons.
QWidget* TForm2::CriarAbaOutrosEventos() {
    auto* aba = new QWidget;
    QGridLayout* entradas = AbaDeEventos(
        aba, {TTipoEventoReinf::teR1000, TTipoEventoReinf::teR1070, TTipoEventoReinf::teR4010,
              TTipoEventoReinf::teR4020, TTipoEventoReinf::teR4040, TTipoEventoReinf::teR4080,
              TTipoEventoReinf::teR4099});
    int l = 0;
    chk1000Limpar = new QCheckBox(
        QStringLiteral("Limpar base de dados para o contribuinte - Restrita Reais"), aba);
    chk1000Limpar->setObjectName(QStringLiteral("chk1000Limpar"));
    // `clicked` is used and not `toggled`: AplicarVisibilidade sets this box from code, and a
    // signal on that change would start another collection from inside the first.
    connect(chk1000Limpar, &QCheckBox::clicked, this, [this] { chk1000Click(chk1000Limpar); });
    QStringList operacoes;
    for (auto s : kItensOperacao) operacoes << Q(s);
    rdgOperacao = new TRadioGroup(QStringLiteral("Operação"), operacoes, aba, Qt::Horizontal);
    rdgOperacao->setObjectName(QStringLiteral("rdgOperacao"));
    // Unlike the questions on the first tab, the operation starts with its first item chosen.
    rdgOperacao->SetItemIndex(0);
    connect(rdgOperacao, &TRadioGroup::Clicado, this, &TForm2::rgTipoAmbClick);
    Condicional(chk1000Limpar);
    Condicional(rdgOperacao);
    entradas->addWidget(chk1000Limpar, l++, 0, 1, 3);
    entradas->addWidget(rdgOperacao, l++, 0, 1, 3);

    // Adds a period row and, when a button name is given, a conditional button in column 2 of that
    // row. The result holds the field and the button; the button is null when no name was passed.
    auto periodo = [&](const char* rotulo, const char* campo, const char* botao,
                       const QString& legenda) {
        QLineEdit* e = LinhaPeriodo(entradas, l, rotulo, campo);
        QPushButton* b = nullptr;
        if (botao) {
            b = new QPushButton(legenda, aba);
            b->setObjectName(QString::fromLatin1(botao));
            Condicional(b);
            entradas->addWidget(b, l, 2);
        }
        // Advanced after field and button are both placed, since they share the row. The periods
        // take rows 2, 3 and 4, after the clean-up mark and the operation on 0 and 1.
        ++l;
        return std::make_pair(e, b);
    };
    // std::tie assigns the returned pair straight to the two members.
    std::tie(comp_4010, bt_4010) =
        periodo("comp_4010a", "comp_4010", "bt_4010", QStringLiteral("Editar R-4010"));
    std::tie(comp_4020, bt_4020) =
        periodo("comp_4020a", "comp_4020", "bt_4020", QStringLiteral("Editar R-4020"));
    connect(bt_4010, &QPushButton::clicked, this, &TForm2::bt_4010Click);
    connect(bt_4020, &QPushButton::clicked, this, &TForm2::bt_4020Click);
    // This period has no editor, so the null button in the pair is dropped.
    comp_4099 = periodo("comp_4099a", "comp_4099", nullptr, QString()).first;
    QStringList acoes;
    for (auto s : kItensAcao4099) acoes << Q(s);
    acao_4099 = new TRadioGroup(QString(), acoes, aba, Qt::Horizontal);
    acao_4099->setObjectName(QStringLiteral("acao_4099"));
    acao_4099->SetItemIndex(0);
    Condicional(acao_4099);
    entradas->addWidget(acao_4099, l++, 0, 1, 3);
    entradas->setRowStretch(l, 1);
    return aba;
}

// Fills the fields with the defaults of TEntradasEventos. These are provisional: the constructor
// replaces them with the settings' values before the window is shown.
QWidget* TForm2::CriarAbaSoftwareHouse() {
    auto* aba = new QWidget;
    auto* form = new QFormLayout(aba);
    const TEntradasEventos padrao;
    auto edit = [aba](const char* nome, const std::string& valor) {
        auto* e = new QLineEdit(Q(valor), aba);
        e->setObjectName(QString::fromLatin1(nome));
        return e;
    };
    edSoftRazao = edit("edSoftRazao", padrao.edSoftRazao);
    edSoftCNPJ = edit("edSoftCNPJ", padrao.edSoftCNPJ);
    edSoftEmail = edit("edSoftEmail", padrao.edSoftEmail);
    edSoftFone = edit("edSoftFone", padrao.edSoftFone);
    edSoftContato = edit("edSoftContato", padrao.edSoftContato);
    form->addRow(QStringLiteral("Razão Social"), edSoftRazao);
    form->addRow(QStringLiteral("CNPJ"), edSoftCNPJ);
    form->addRow(QStringLiteral("Email"), edSoftEmail);
    form->addRow(QStringLiteral("Fone"), edSoftFone);
    form->addRow(QStringLiteral("Contato"), edSoftContato);
    return aba;
}

// Gives the preview grid and the consultation grid the same columns, so AjustarGrade can treat
// both alike.
void TForm2::PrepararGrade(QTableWidget* grade) {
    grade->setColumnCount(TGradePrevia::kColunas);
    // The model counts its heading as row 0, while a QTableWidget keeps the heading apart; hence
    // one row less here.
    grade->setRowCount(TGradePrevia::kLinhasEmRepouso - 1);
    grade->setHorizontalHeaderLabels({QStringLiteral("REGISTRO"), QStringLiteral("DESCRIÇÃO"),
                                      QStringLiteral("ULTIMO PROTOCOLO"), QStringLiteral("DATA"),
                                      QStringLiteral("RECIBO"), QString()});
    for (int i = 0; i < TGradePrevia::kColunas; ++i)
        grade->setColumnWidth(i, kLargurasPrevia[static_cast<std::size_t>(i)]);
    grade->verticalHeader()->hide();
    grade->verticalHeader()->setDefaultSectionSize(20);
    // The narrow key column must still show its whole header.
    QFont fonte = grade->horizontalHeader()->font();
    // For example, a 10 point header font becomes 8.5 points.
    fonte.setPointSizeF(fonte.pointSizeF() * 0.85);
    fonte.setBold(false);
    grade->horizontalHeader()->setFont(fonte);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Builds the preview panel: title bar, grid, answer text and a footer with progress, cancel and
// send. It holds no data of its own; PreviaAlterada fills it from the request model.
QFrame* TForm2::CriarTela3() {
    QFrame* tela = Painel("tela3", this);
    tela->resize(kLarguraPainel, 540);
    auto* coluna = new QVBoxLayout(tela);
    coluna->setContentsMargins(8, 4, 8, 8);
    auto* barra = new QHBoxLayout;
    titulo = Rotulo("titulo", QString(), tela);
    QFont fonte = titulo->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 2);
    titulo->setFont(fonte);
    barra->addWidget(titulo, 1);
    sair0 = BotaoFechar("sair0", tela);
    barra->addWidget(sair0);
    coluna->addLayout(barra);

    consulta = new QTableWidget(tela);
    consulta->setObjectName(QStringLiteral("consulta"));
    PrepararGrade(consulta);
    coluna->addWidget(consulta, 1);
    resposta = new QTextEdit(tela);
    resposta->setObjectName(QStringLiteral("resposta"));
    resposta->setReadOnly(true);
    resposta->setFixedHeight(80);
    // The totals lines line up their amounts with blanks.
    resposta->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    coluna->addWidget(resposta);

    auto* rodape = new QHBoxLayout;
    progresso = new QProgressBar(tela);
    progresso->setObjectName(QStringLiteral("progresso"));
    // Shows counts instead of a percentage, for example "3 de 12".
    progresso->setFormat(QStringLiteral("%v de %m"));
    progresso->hide();
    rodape->addWidget(progresso, 1);
    cancelar_envio = new QPushButton(QStringLiteral("Cancelar envio"), tela);
    cancelar_envio->setObjectName(QStringLiteral("cancelar_envio"));
    cancelar_envio->setMinimumSize(120, 32);
    cancelar_envio->setToolTip(
        QStringLiteral("Interrompe o envio antes do próximo lote; os lotes já enviados são "
                       "registrados."));
    // Progress bar and cancel button stay hidden until enviar_agoraClick starts the work.
    cancelar_envio->hide();
    rodape->addWidget(cancelar_envio);
    rodape->addStretch(0);
    enviar_agora = new QPushButton(Q(kCaptionEnviarAgora), tela);
    enviar_agora->setObjectName(QStringLiteral("enviar_agora"));
    enviar_agora->setMinimumSize(140, 32);
    // Disabled until PreviaAlterada finds that the model allows the send.
    enviar_agora->setEnabled(false);
    rodape->addWidget(enviar_agora);
    coluna->addLayout(rodape);

    connect(sair0, &QToolButton::clicked, this, &TForm2::sair0Click);
    connect(enviar_agora, &QPushButton::clicked, this, &TForm2::enviar_agoraClick);
    // The click just leaves a mark, which LoteEnviado reads between two lots; a lot on its way is
    // not interrupted. Disabling the button shows that the request was taken, and
    // enviar_agoraClick enables it again for the next send.
    connect(cancelar_envio, &QPushButton::clicked, this, [this] {
        FCancelarEnvio = true;
        cancelar_envio->setEnabled(false);
    });
    return tela;
}

// Builds the consultation panel. Its grid and text serve three sources: a protocol query, the
// local log, and the receipt query.
QFrame* TForm2::CriarTela5() {
    QFrame* tela = Painel("tela5", this);
    tela->resize(kLarguraPainel, 540);
    auto* coluna = new QVBoxLayout(tela);
    coluna->setContentsMargins(8, 4, 8, 8);
    auto* barra = new QHBoxLayout;
    auto* tituloConsulta = Rotulo("Label52", QStringLiteral("CONSULTA PROTOCOLOS"), tela);
    QFont fonte = tituloConsulta->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 2);
    tituloConsulta->setFont(fonte);
    barra->addWidget(tituloConsulta, 1);
    Label53 = BotaoFechar("Label53", tela);
    barra->addWidget(Label53);
    coluna->addLayout(barra);

    // The upper bar's controls have no action: the grid stays empty.
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Eventos:"), tela));
    // The item texts are used as event codes by LinhasDoLog and TipoEventoPorCodigo, so they must
    // stay bare codes without a description.
    cbEventosConsulta = new QComboBox(tela);
    cbEventosConsulta->setObjectName(QStringLiteral("cbEventosConsulta"));
    // The kinds of the 4000 series follow: their receipts are consulted the same way.
    // The kinds the log can hold, the data files' kinds among them.
    cbEventosConsulta->addItems({"R-1000", "R-1070", "R-2010", "R-2020", "R-2050", "R-2055",
                                 "R-2060", "R-2070", "R-2098", "R-2099", "R-3010", "R-9000",
                                 "R-4010", "R-4020", "R-4040", "R-4080", "R-4099"});
    filtros->addWidget(cbEventosConsulta);
    filtros->addWidget(new QLabel(QStringLiteral("A partir do Dia:"), tela));
    // Starts at today, so "Localizar" used at once asks the log for entries from today on.
    dtConsulta = new QDateEdit(QDate::currentDate(), tela);
    dtConsulta->setObjectName(QStringLiteral("dtConsulta"));
    dtConsulta->setCalendarPopup(true);
    dtConsulta->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    filtros->addWidget(dtConsulta);
    btnLocalizar = new QPushButton(QStringLiteral("Localizar"), tela);
    btnLocalizar->setObjectName(QStringLiteral("btnLocalizar"));
    filtros->addWidget(btnLocalizar);
    btnBuscarRecibo = new QPushButton(QStringLiteral("Buscar Recibo de Entrega"), tela);
    btnBuscarRecibo->setObjectName(QStringLiteral("btnBuscarRecibo"));
    filtros->addWidget(btnBuscarRecibo);
    btnRelatorio = new QPushButton(QStringLiteral("Relatório do período"), tela);
    btnRelatorio->setObjectName(QStringLiteral("btnRelatorio"));
    filtros->addWidget(btnRelatorio);
    connect(btnLocalizar, &QPushButton::clicked, this, &TForm2::btnLocalizarClick);
    connect(btnBuscarRecibo, &QPushButton::clicked, this, &TForm2::btnBuscarReciboClick);
    connect(btnRelatorio, &QPushButton::clicked, this, &TForm2::btnRelatorioClick);
    filtros->addStretch(1);
    coluna->addLayout(filtros);

    consulta3 = new QTableWidget(tela);
    consulta3->setObjectName(QStringLiteral("consulta3"));
    PrepararGrade(consulta3);
    coluna->addWidget(consulta3, 1);
    resposta3 = new QTextEdit(tela);
    resposta3->setObjectName(QStringLiteral("resposta3"));
    resposta3->setReadOnly(true);
    resposta3->setFixedHeight(80);
    coluna->addWidget(resposta3);

    // The same close handler as the other panels, which hides them together and gives the side bar
    // back.
    connect(Label53, &QToolButton::clicked, this, &TForm2::sair0Click);
    return tela;
}

// ------------------------------------------------------------------------------------
// Start, company, settings

bool TForm2::Iniciar() {
    // A later call ends here with true and does not connect a second time.
    if (FIniciado) return true;
    FIniciado = true;
    // Without the ERP's arguments there is no database to reach; the caller gets false and no
    // message is shown.
    if (FOpcoes.Argumentos.empty()) return false;
    const TArgumentosERP argumentos = TArgumentosERP::Ler(FOpcoes.Argumentos);
    // Set before the connection because CarregarEmpresa, further down, works from this state.
    FEstado.Empresa.CodEmpresa = argumentos.CodEmpresa;
    if (!FBanco.Conectar(argumentos)) {
        TDialogos::Mensagem(this, QString::fromUtf8(kMensagemFalhaConexao));
        return false;
    }
    // A failure to load the company is shown but does not stop the start: the connection exists
    // and the result is still true.
    ComoErro([this] { CarregarEmpresa(); });
    // Once the window shows: lots left in processing by an earlier run.
    QTimer::singleShot(0, this, &TForm2::ConsultarLotesPendentes);
    return true;
}

// Loads into the state first and then redraws, the same order that TServicosJanela keeps for a
// reload after a send.
void TForm2::CarregarEmpresa() {
    FEstado.Empresa.CarregarEmpresa(FBanco);
    AtualizarCamposEmpresa();
}

// `indice` is the position in the combo box, which was filled in the order of Empresa.Empresas, so
// it also identifies the company in that list.
void TForm2::todas_as_empresasClick(int indice) {
    ComoErro([&] {
        FEstado.Empresa.EscolherEmpresa(FBanco, indice);
        AtualizarCamposEmpresa();
    });
}

void TForm2::AtualizarCamposEmpresa() {
    const TEmpresaAtual& empresa = FEstado.Empresa;
    // The items are added once, while the box is empty. Later reloads keep them and move the
    // selection, so the list does not grow with repeated entries.
    if (todas_as_empresas->count() == 0)
        for (const TItemEmpresa& item : empresa.Empresas) todas_as_empresas->addItem(Q(item.Texto));
    todas_as_empresas->setCurrentIndex(empresa.ItemAtual);
    const TDadosEmpresa& d = empresa.Dados;
    // From here the hidden fields are refreshed together, so no value of the previous company
    // stays behind.
    edtEmitCNPJ->setText(Q(d.EmitCNPJ));
    edContNome->setText(Q(d.ContNome));
    edContCPF->setText(Q(d.ContCPF));
    edContFone->setText(Q(d.ContFone));
    edContCel->setText(Q(d.ContCel));
    edContEmail->setText(Q(d.ContEmail));
}

void TForm2::LerConfiguracoes() {
    // Its destructor collects the inputs on the way out, also when the reading below throws, so
    // FEntradas matches the panel in both cases. It runs last, after the query options have been
    // passed on.
    struct Depois {
        TForm2* f;
        ~Depois() {
            // The environment read may show or hide the clean-up options.
            f->FEntradas.cbVersaoDF = f->tela_config->cbVersaoDF->currentIndex();
            f->ColetarEntradas();
        }
    } depois{this};
    // The current CNPJ goes along with the request. During construction it is still empty, because
    // no company has been loaded yet.
    tela_config->LerConfiguracoes(edtEmitCNPJ->text());
    // Passes the query options just read to the database-backed services; supplied services leave
    // this pointer unset.
    if (FServicosBanco)
        FServicosBanco->OpcoesConsulta = tela_config->Modelo().WebService.OpcoesConsulta();
}

// Opens the settings over the window and disables what lies underneath, which makes the panel
// behave like a modal dialog until sair0Click.
void TForm2::Button14Click() {
    Centralizar(tela_config, 0);
    tela_config->show();
    tela_config->raise();
    PaineisHabilitados(false);
}

void TForm2::btnSalvarConfigClick() {
    // Written, read back, then closed. If the writing throws, the panel stays open with what the
    // user typed.
    ComoErro([this] {
        tela_config->GravarConfiguracoes();
        LerConfiguracoes();
        sair0Click();
    });
}

// ------------------------------------------------------------------------------------
// Request

void TForm2::ColetarEntradas() {
    // The one place where the controls are copied into FEntradas. Typing in a field does not
    // trigger it, so a handler that depends on current values has to call it first.
    TEntradasRequisicao& e = FEntradas;
    // Rebuilt from the buttons each time; otherwise an event marked earlier would stay in the set.
    e.Marcados.clear();
    for (auto it = Radios.cbegin(); it != Radios.cend(); ++it)
        if (it.value()->isChecked()) e.Marcados.insert(it.key());
    e.rgTipoAmb = tela_config->rgTipoAmb->ItemIndex();
    e.rdgOperacao = rdgOperacao->ItemIndex();
    e.chk1000Limpar = chk1000Limpar->isChecked();
    // displayText keeps the blanks of the mask, so the text stays in position: "1 /2024", where
    // text() would give "1/2024". A name the entries do not know returns null and is skipped.
    for (QLineEdit* campo : FCamposPeriodo)
        if (std::string* p = e.CampoPeriodo(S(campo->objectName()))) *p = S(campo->displayText());
    e.inf_a2 = inf_a2->ItemIndex();
    e.inf_b2 = inf_b2->ItemIndex();
    e.edRecibo = S(edRecibo->text());
    // An unselected box becomes an empty string, which btRecibosClick treats as a missing event.
    e.cbEvento = cbEvento->currentIndex() < 0 ? std::string() : S(cbEvento->currentText());
    e.edSoftRazao = S(edSoftRazao->text());
    e.edSoftCNPJ = S(edSoftCNPJ->text());
    e.edSoftEmail = S(edSoftEmail->text());
    e.edSoftFone = S(edSoftFone->text());
    e.edSoftContato = S(edSoftContato->text());
    e.acao_4099 = acao_4099->ItemIndex();
    e.cbVersaoDF = tela_config->cbVersaoDF->currentIndex();
    // Comes last because the visible set is worked out from the values gathered above.
    AplicarVisibilidade();
}

// Shows the conditional controls whose names are in the set worked out from the entries and hides
// the rest. Hidden controls keep their contents, so a value returns with its field.
void TForm2::AplicarVisibilidade() {
    TEntradasRequisicao& e = FEntradas;
    const std::set<std::string> visiveis = ControlesVisiveis(e);
    for (auto it = FCondicionais.cbegin(); it != FCondicionais.cend(); ++it)
        it.value()->setVisible(visiveis.count(S(it.key())) > 0);
    // Written back from the entries, so the box follows FEntradas if the visibility rules changed
    // the mark. It emits no `clicked`, hence no new collection.
    chk1000Limpar->setChecked(e.chk1000Limpar);
}

// Runs for the event options and for the clean-up mark. The help text is looked up by the sender's
// object name, and without a sender the lookup gets an empty name.
void TForm2::chk1000Click(QWidget* remetente) {
    descricao->clear();
    descricao->setText(Q(DescricaoAjuda(remetente ? S(remetente->objectName()) : std::string())));
    rgTipoAmbClick();
}

// Also serves the operation group and chk1000Click: whatever was changed, the reaction is to
// collect the inputs again and refresh the visibility.
void TForm2::rgTipoAmbClick() {
    ColetarEntradas();
}

// Both action buttons end here and differ in the mode handed to the model. The inputs are
// collected first, so that the model sees what is on the screen now.
void TForm2::btnGerarClick(bool enviar) {
    if (FOcupado) return;
    ColetarEntradas();
    ComoErro([&] { FRequisicao->Gerar(enviar ? kModoEnviar : kModoGerar); });
}

void TForm2::enviar_agoraClick() {
    // The model is asked again at the moment of the click, besides the enabled state the button
    // had when the preview was last drawn.
    if (FOcupado || !FRequisicao->EnviarAgoraHabilitado()) return;
    FOcupado = true;
    enviar_agora->setEnabled(false);
    // Closing the preview would call Sair on the model while its loop is still using the grid.
    sair0->setEnabled(false);
    // One step per filled row, which is also what LinhaEnviada counts.
    progresso->setRange(0, FRequisicao->Grade().LinhasPreenchidas());
    progresso->setValue(0);
    progresso->show();
    // Clears a cancellation left over from an earlier send; without this the new one would stop
    // after its first lot.
    FCancelarEnvio = false;
    // Cancelling is offered just for a send, since LoteEnviado, where the mark is read, concerns
    // lots on their way.
    if (FRequisicao->Estado.ModoExecucao == kModoEnviar) {
        cancelar_envio->setEnabled(true);
        cancelar_envio->show();
    }
    // Exceptions end inside ComoErro, so the lines below run after a failure too and release the
    // window.
    ComoErro([this] { FRequisicao->EnviarAgora(); });
    FOcupado = false;
    sair0->setEnabled(true);
    cancelar_envio->hide();
    progresso->hide();
    // Must come after FOcupado is cleared, because PreviaAlterada keeps the send button disabled
    // while it is set. If the panel was closed during the work there is nothing to redraw.
    if (tela3->isVisible()) PreviaAlterada();
}

// Sends from the R-2060 screen, whose own model does the work with the help of the request model.
void TForm2::enviar_cprbClick() {
    TTelaCPRB* modelo = FServicos->TelaCPRB();
    // The model is null when the services have no R-2060 screen.
    if (FOcupado || !modelo || !modelo->EnviarHabilitado()) return;
    FOcupado = true;
    tela4->Mostrar(*modelo, true);
    ComoErro([&] { modelo->Enviar(*FRequisicao); });
    FOcupado = false;
    // Closed at the end of the send, the screen still keeps the protocol of the return.
    tela4->Mostrar(*modelo);
}

// Common exit of the floating panels. Ignored while an operation runs; otherwise the model leaves
// its state first, then the panels close and the controls underneath are enabled again.
void TForm2::sair0Click() {
    if (FOcupado) return;
    FRequisicao->Sair();
    FecharPaineis();
    PaineisHabilitados(true);
}

// Empties the output areas and leaves the request alone: marked events, periods and grids stay as
// they are.
void TForm2::Button1Click() {
    for (QPlainTextEdit* m : {mmoDados, mmoXMLEnv, mmoXMLRet, memoLog}) m->clear();
    resposta->clear();
    tela4->resposta2->clear();
    resposta3->clear();
}

// ------------------------------------------------------------------------------------
// What the request model shows

void TForm2::Mensagem(const std::string& texto) {
    TDialogos::Mensagem(this, Q(texto));
}

// Written to the log before the dialog opens, so the text can still be read after it is dismissed.
// Mensagem leaves no such trace.
void TForm2::Aviso(const std::string& texto) {
    memoLog->appendPlainText(Q(texto));
    TDialogos::Aviso(this, Q(texto));
}

bool TForm2::AguardarConsulta(int segundos, int proxima, const std::string& protocolo) {
    // Created at the first wait and used again afterwards; the window is its parent and deletes
    // it.
    if (!DialogoConsulta) DialogoConsulta = new TDialogoConsultaLote(this);
    return DialogoConsulta->Aguardar(segundos, proxima, Q(protocolo));
}

bool TForm2::Confirmar(const std::string& texto) {
    return TDialogos::Confirmar(this, Q(texto));
}

// Finds the control by its object name, the same names the request model uses. An unknown name is
// ignored, so a renamed control would lose its focus without any message.
void TForm2::Focar(const std::string& controle) {
    QWidget* w = findChild<QWidget*>(Q(controle));
    if (!w) return;
    if (auto* grupo = qobject_cast<TRadioGroup*>(w)) {
        // In a group of options the focus goes to its first button, where the keyboard can change
        // the choice.
        if (QRadioButton* b = grupo->Botao(0)) b->setFocus(Qt::OtherFocusReason);
        return;
    }
    w->setFocus(Qt::OtherFocusReason);
}

void TForm2::ProcessarMensagens() {
    // Delivers clicks as well as repaints, so other handlers can run in the middle of the caller's
    // work; FOcupado holds them back.
    QCoreApplication::processEvents();
}

// Switches the side bar and the main area. The floating panels are children of the window and not
// of these two, so they stay usable while the rest is disabled.
void TForm2::PaineisHabilitados(bool habilitados) {
    Panel11->setEnabled(habilitados);
    Panel12->setEnabled(habilitados);
    todas_as_empresas->setEnabled(habilitados);
}

// Measured against the window's inner size; the offset moves the panel sideways only. For tela3,
// 540 high in a window of 648, the top edge comes to (648 - 540) / 2 = 54.
void TForm2::Centralizar(QWidget* painel, int deslocamento) {
    painel->move((width() - painel->width()) / 2 + deslocamento, (height() - painel->height()) / 2);
}

void TForm2::AjustarGrade(QWidget* painel, QTableWidget* grade) {
    // The panel widens, up to the window's width (which fits a 1366 x 768 screen), so
    // that a key, a protocol, a date, a receipt and the description show whole; only
    // past the window's width does the description give way.
    constexpr int kMargens = 2 * 8 + 4;
    // 1065 - 8 = 1057 for the panel. The 20 pixels of margins are the layout's 8 on both sides
    // plus a frame line of 2 on both sides, which leaves the grid at most 1037.
    const int maximo = width() - 8;
    const int necessaria = AjustarLarguras(
        grade, {kLargurasPrevia.begin(), kLargurasPrevia.end()},
        {TGradePrevia::kChave, TGradePrevia::kProtocolo, TGradePrevia::kData,
         TGradePrevia::kRecibo},
        TGradePrevia::kDescricao, maximo - kMargens);
    // Columns that need 1000 pixels give a panel of 1020, if kLarguraPainel is not larger.
    // std::clamp requires the lower bound not to exceed the upper one, so kLarguraPainel has to
    // stay within 1057.
    const int largura = std::clamp(necessaria + kMargens, kLarguraPainel, maximo);
    // Resizing keeps the left edge in place, so a panel whose width changed has to be centred
    // again.
    if (largura != painel->width()) {
        painel->resize(largura, painel->height());
        Centralizar(painel, -3);
    }
}

// The panel is filled before it is shown, so it does not appear with old rows; the fill may also
// widen and centre it again.
void TForm2::MostrarPrevia() {
    Centralizar(tela3, -3);
    PreviaAlterada();
    tela3->show();
    tela3->raise();
}

void TForm2::MostrarTelaCPRB() {
    TTelaCPRB* modelo = FServicos->TelaCPRB();
    if (!modelo) {
        // Services without the R-2060 screen: nothing opens and the side panels come back.
        TDialogos::Mensagem(this,
                            QStringLiteral("A tela do R-2060 não está disponível nesta versão."));
        sair0Click();
        return;
    }
    // As with the preview, the contents are set before the panel becomes visible.
    Centralizar(tela4, -3);
    tela4->Mostrar(*modelo);
    tela4->show();
    tela4->raise();
}

// Hides without touching the enabled state of the window beneath; sair0Click adds that step.
void TForm2::FecharPaineis() {
    tela_config->hide();
    tela3->hide();
    tela4->hide();
    tela5->hide();
    progresso->hide();
    cancelar_envio->hide();
}

// Redraws the whole preview from the model. Row 0 of the model holds the headings and its data
// start at row 1, so model row n is shown in table row n - 1.
void TForm2::PreviaAlterada() {
    const TGradePrevia& g = FRequisicao->Grade();
    titulo->setText(Q(FRequisicao->Titulo()));
    const QStringList padrao = {QStringLiteral("REGISTRO"),         QStringLiteral("DESCRIÇÃO"),
                                QStringLiteral("ULTIMO PROTOCOLO"), QStringLiteral("DATA"),
                                QStringLiteral("RECIBO"),           QString()};
    // Headings come from the model's row 0, and a blank cell there falls back to the standard
    // heading of that column.
    QStringList cabecalhos;
    for (int c = 0; c < TGradePrevia::kColunas; ++c) {
        const QString t = Q(g.Celula(0, c));
        cabecalhos << (t.isEmpty() ? padrao.at(c) : t);
    }
    // A description heading specific to the event type takes precedence over both of those. `tipo`
    // is empty when the preview belongs to no event.
    if (const auto tipo = FRequisicao->EventoDaPrevia(); tipo && !CabecalhoDescricao(*tipo).empty())
        cabecalhos[TGradePrevia::kDescricao] = Q(CabecalhoDescricao(*tipo));
    consulta->setHorizontalHeaderLabels(cabecalhos);
    // A model without rows would give -1; the lower bound turns that into an empty table.
    consulta->setRowCount(std::max(g.RowCount() - 1, 0));
    for (int linha = 1; linha < g.RowCount(); ++linha)
        for (int c = 0; c < TGradePrevia::kColunas; ++c) {
            // The table takes ownership of the item and deletes the one it replaces, so repeated
            // redraws do not pile up.
            auto* item = new QTableWidgetItem(Q(g.Celula(linha, c)));
            if (c == TGradePrevia::kChave || c == TGradePrevia::kData || c == TGradePrevia::kRecibo)
                item->setTextAlignment(Qt::AlignCenter);
            // An R-2010 description is number, date and amount in blank-padded columns.
            if (c == TGradePrevia::kDescricao &&
                FRequisicao->EventoDaPrevia() == TTipoEventoReinf::teR2010)
                item->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            consulta->setItem(linha - 1, c, item);
        }
    // Called once the cells are filled, because the column widths depend on their contents.
    AjustarGrade(tela3, consulta);
    // Row 0 is the heading and cannot be selected. Model row 3, for example, selects table row 2.
    if (g.Row() >= 1) consulta->setCurrentCell(g.Row() - 1, 0);
    QStringList linhas;
    for (const std::string& l : FRequisicao->Resposta()) linhas << Q(l);
    resposta->setPlainText(linhas.join(QLatin1Char('\n')));
    enviar_agora->setText(Q(FRequisicao->EnviarAgoraCaption()));
    // The model calls this method during a send too; testing FOcupado keeps a second send from
    // being started then.
    enviar_agora->setEnabled(!FOcupado && FRequisicao->EnviarAgoraHabilitado());
}

void TForm2::LinhaCorrente(int linha) {
    // Takes a row number of the model. The heading, 0, and numbers past the end are ignored, while
    // the last row, equal to rowCount, is still accepted.
    if (linha >= 1 && linha <= consulta->rowCount()) consulta->setCurrentCell(linha - 1, 0);
}

void TForm2::LinhaGerada(int linha) {
    // When the mode is to send, the bar waits for LinhaEnviada, so that a row is not shown as done
    // while it has merely been generated.
    if (FEstado.ModoExecucao != kModoEnviar) LinhaEnviada(linha);
}

void TForm2::LinhaEnviada(int linha) {
    // Rows the loop skips (one event covers several) count as done with the row after them.
    const TGradePrevia& g = FRequisicao->Grade();
    // Recounted from the top instead of increased by one. With row 3 of five empty, arriving at
    // row 4 gives 3 done.
    int feitas = 0;
    for (int l = 1; l <= linha && l < g.RowCount(); ++l)
        if (!g.LinhaVazia(l)) ++feitas;
    // Kept within the range, since QProgressBar ignores a value above its maximum.
    progresso->setValue(std::min(feitas, progresso->maximum()));
    // The send loop runs on the interface thread, so the bar is repainted only when events are
    // processed.
    QCoreApplication::processEvents();
}

void TForm2::EventoProcessado(int feitos, int total) {
    // A row with many events (a period of payments) shows its events while they are
    // made; the bar goes back to counting rows when they are done.
    if (total < 2) return;
    if (feitos < total) {
        // The bar changes its scale for the time being: at 10 of 40 events the range is 0 to 40
        // and the value 10.
        progresso->setRange(0, total);
        progresso->setValue(feitos);
    } else {
        progresso->setRange(0, FRequisicao->Grade().LinhasPreenchidas());
    }
    QCoreApplication::processEvents();
}

// Tells the send loop whether to go on: false stops it before the next lot.
bool TForm2::LoteEnviado(int enviados, int total) {
    // The bar counts the events sent while the lots go; the click on "Cancelar envio"
    // is taken here, between two lots.
    progresso->setRange(0, total);
    progresso->setValue(enviados);
    // Has to come before the test below, because a waiting click on the cancel button is delivered
    // here and sets the mark.
    QCoreApplication::processEvents();
    if (!FCancelarEnvio) return true;
    // Back to counting rows, the scale the rest of the send reports in.
    progresso->setRange(0, FRequisicao->Grade().LinhasPreenchidas());
    return false;
}

void TForm2::XmlRetorno(const std::string& xml) {
    // Holds the latest return alone, whereas AcrescentarDados adds to what the data memo already
    // shows.
    mmoXMLRet->clear();
    mmoXMLRet->setPlainText(Q(xml));
}

void TForm2::AcrescentarDados(const std::vector<std::string>& linhas) {
    for (const std::string& l : linhas) mmoDados->appendPlainText(Q(l));
}

// ------------------------------------------------------------------------------------
// Component notifications

void TForm2::NvReinf1StatusChange(TSituacaoReinf situacao) {
    switch (situacao) {
        case TSituacaoReinf::srOcioso:
            // The hook is installed before the constructor creates FStatus, so a notification may
            // arrive while it is still null.
            if (FStatus) FStatus->hide();
            break;
        case TSituacaoReinf::srEnviandoLote:
        case TSituacaoReinf::srConsultando:
            if (!FStatus) FStatus = new TfrmStatus(this);
            FStatus->Exibir(situacao == TSituacaoReinf::srEnviandoLote
                                ? QStringLiteral("Enviando lote do Reinf...")
                                : QStringLiteral("Consultando lote do Reinf..."));
            break;
    }
    // Gives the status window the chance to paint before the call blocks. Clicks get through as
    // well, which is why consultations set FOcupado.
    QCoreApplication::processEvents();
}

void TForm2::NvReinf1GerarLog(const std::string& linha) {
    memoLog->appendPlainText(Q(linha));
}

// ------------------------------------------------------------------------------------
// Consultation

void TForm2::btnConsultarClick() {
    if (FOcupado) return;
    Centralizar(tela5, -3);
    PaineisHabilitados(false);
    // Removes what an earlier consultation left and returns the grid to its resting size.
    consulta3->clearContents();
    consulta3->setRowCount(TGradePrevia::kLinhasEmRepouso - 1);
    consulta3->setCurrentCell(0, 0);
    tela5->show();
    tela5->raise();

    // Asked with the panel already open: after a cancel the panel stays, and its own buttons can
    // still be used.
    QString protocolo;
    if (!TDialogos::Entrada(this, QStringLiteral("WebServices: Consulta Protocolo"),
                            QStringLiteral("Protocolo"), protocolo))
        return;
    // Decides the path below: version 2.x works with lots and their events, earlier versions with
    // one totals event and no grid rows.
    const bool leiaute2x = TLoteEventos::Leiaute2x(FReinf->Configuracoes().Geral().VersaoDF);
    // A protocol the service cannot know is refused before any request.
    if (leiaute2x) {
        if (const std::string erro = VerificarProtocoloLote(S(protocolo)); !erro.empty()) {
            Mensagem(erro);
            return;
        }
    }
    // The status window processes events while the call runs: no second request, no
    // closing meanwhile.
    FOcupado = true;
    // Closing the panel is blocked together with the rest, since the answer is about to be written
    // into it.
    Label53->setEnabled(false);
    // Releases the window when the function ends. The returns inside the lambda leave just the
    // lambda, so this still runs once the consultation is over.
    struct Livre {
        TForm2* f;
        ~Livre() {
            f->FOcupado = false;
            f->Label53->setEnabled(true);
        }
    } livre{this};
    ComoErro([&] {
        if (!leiaute2x) {
            if (!FReinf->ConsultarProtocolo(S(protocolo))) return;
            TConsultar& consultar = FReinf->WebServices().Consultar();
            // When no separate return was extracted, the raw answer is shown in its place.
            XmlRetorno(consultar.Retorno.empty() ? consultar.Resposta : consultar.Retorno);
            AcrescentarDados(LinhasConsultaR5011(consultar.RetConsulta().evtTotalContrib));
            return;
        }
        TConsultaLote c = ConsultarLoteUmaVez(*FReinf, S(protocolo));
        // Without a parsed return there is nothing to list; the explanation is thrown so that
        // ComoErro shows it.
        if (!c.Retorno) throw ENvException(c.Mensagem);
        XmlRetorno(c.XmlRetorno);
        AcrescentarDados(LinhasConsultaLote(*c.Retorno));
        std::vector<std::array<std::string, 5>> linhas;
        for (std::size_t i = 0; i < c.Retorno->eventos.Count(); ++i) {
            const TeventoCollectionItem& e = c.Retorno->eventos[i];
            // An event's result is read from evtTotal, unless that has no Id and evtRet has one.
            // When neither has an Id, the empty evtTotal is used and the row falls back on the
            // event's own Id.
            const bool ret = e.evtTotal.Id.empty() && !e.evtRet.Id.empty();
            const TInfoRecEv& rec = ret ? e.evtRet.infoRecEv : e.evtTotal.infoRecEv;
            const std::string situacao = SituacaoDoRetorno(e);
            // The columns are key, description, protocol, date and receipt. The key is the event
            // type, or the Id when the return does not name a type.
            linhas.push_back({rec.tpEv.empty() ? e.Id : rec.tpEv,
                              e.Id + "  [" + TextoSituacao(situacao) + "]", S(protocolo),
                              TextoDataHora(rec.dhProcess), ReciboDoRetorno(e)});
        }
        PreencherConsulta3(linhas);
        // A lot still in processing shows its rows and a message, but nothing goes to the log yet.
        if (!c.Processado()) {
            Mensagem(c.Mensagem);
            return;
        }
        // A lot this program sent: its results go to the log now.
        if (!FServicosBanco) return;
        // Looks among the pending lots of this database for the consulted protocol. One that is
        // not there, such as a lot sent from elsewhere, leaves the log untouched.
        for (TLotePendente& lote : FLotesPendentes.DoBanco(FBanco.Identidade())) {
            if (lote.Protocolo != S(protocolo)) continue;
            const TResultadoLoteRegistrado r =
                TRegistroEnvios(FBanco, &FLotesPendentes).AplicarRetorno(lote, *c.Retorno);
            for (const std::string& aviso : r.Avisos) Aviso(aviso);
        }
    });
}

// Replaces the contents of the consultation grid. The five texts fill the titled columns in their
// order, and the untitled column after them stays empty.
void TForm2::PreencherConsulta3(const std::vector<std::array<std::string, 5>>& linhas) {
    consulta3->clearContents();
    // Short results keep the resting number of rows, so the grid does not shrink; longer ones get
    // a row per line.
    consulta3->setRowCount(
        std::max<int>(TGradePrevia::kLinhasEmRepouso - 1, static_cast<int>(linhas.size())));
    for (int i = 0; i < static_cast<int>(linhas.size()); ++i)
        for (int c = 0; c < 5; ++c)
            consulta3->setItem(i, c, new QTableWidgetItem(Q(linhas[static_cast<std::size_t>(i)]
                                                              [static_cast<std::size_t>(c)])));
    AjustarGrade(tela5, consulta3);
}

// Reads the sends registered in the database for the company, without asking the service. The type
// and the starting day come from the filter bar.
void TForm2::btnLocalizarClick() {
    if (FOcupado) return;
    ComoErro([&] {
        const QDate d = dtConsulta->date();
        const std::vector<TLinhaRegistrada> log =
            LinhasDoLog(FBanco, FEstado.CodEmpresa(), S(cbEventosConsulta->currentText()),
                        TDataHora::Data(d.year(), d.month(), d.day()));
        std::vector<std::array<std::string, 5>> linhas;
        // Here the second column carries the situation, where a protocol consultation puts the
        // event's Id and its situation.
        for (const TLinhaRegistrada& l : log)
            linhas.push_back({l.Chave, TextoSituacao(l.Situacao), l.Protocolo, l.Data, l.Recibo});
        PreencherConsulta3(linhas);
        resposta3->setPlainText(
            linhas.empty() ? QStringLiteral("Nenhum envio registrado a partir do dia escolhido.")
                           : QStringLiteral("%1 envio(s) registrado(s).").arg(linhas.size()));
    });
}

// Asks for the period, builds the report from the log and the stored returns, and asks for a
// folder only when there is something to write.
void TForm2::btnRelatorioClick() {
    if (FOcupado) return;
    // Suggests the month before the current one: in January 2025 the field opens with "12/2024".
    QString periodo = QDate::currentDate().addMonths(-1).toString(QStringLiteral("MM/yyyy"));
    if (!TDialogos::Entrada(this, QStringLiteral("Relatório do período"),
                            QStringLiteral("Período (MM/AAAA)"), periodo))
        return;
    ComoErro([&] {
        if (!PeriodoAceito(S(periodo))) {
            Mensagem("Período inválido: " + S(periodo) + " (use MM/AAAA).");
            return;
        }
        // The stored returns are kept in a file whose path is derived from that of the pending
        // lots, so both follow the same settings file.
        const TLotesPendentes retornos(ArquivoRetornosGuardados(FLotesPendentes.Arquivo()));
        const TRelatorioPeriodo r =
            MontarRelatorio(FBanco, FEstado.CodEmpresa(), S(periodo), retornos.Ler());
        // An empty report ends here with an explanation, and no folder is asked for.
        if (r.Vazio()) {
            resposta3->setPlainText(QStringLiteral("Nenhum evento foi enviado no período %1: o "
                                                   "relatório não foi gerado.")
                                        .arg(periodo));
            return;
        }
        const QString pasta = TDialogos::EscolherPasta(
            this, Q(FReinf->Configuracoes().Arquivos().PathSalvar()));
        // An empty path means the choice was cancelled, and nothing is written.
        if (pasta.isEmpty()) return;
        // The slash would split the file name into folders, so it is taken out: company "7" and
        // "03/2024" give "relatorio-reinf-7-032024.pdf". It is removed from a copy, because the
        // message below still shows the period as typed.
        const QString arquivo =
            QDir(pasta).filePath(QStringLiteral("relatorio-reinf-%1-%2.pdf")
                                     .arg(Q(FEstado.CodEmpresa()), QString(periodo).remove('/')));
        GravarRelatorioPdf(r, S(arquivo));
        resposta3->setPlainText(QStringLiteral("Relatório do período %1 gravado em %2 (%3 "
                                               "diferença(s) de totais).")
                                    .arg(periodo, arquivo)
                                    .arg(r.Diferencas()));
    });
}

// Asks the service for the receipts of one event type. The questions depend on the type, and a
// cancel or a refused value at any of them ends the method before a request is made.
void TForm2::btnBuscarReciboClick() {
    if (FOcupado) return;
    bool ok = false;
    // `ok` reports whether the text is a known event code.
    const TTipoEventoReinf tipo = TipoEventoPorCodigo(S(cbEventosConsulta->currentText()), ok);
    if (!ok) return;
    TConsultarReciboEvento& consulta = FReinf->WebServices().ConsultarReciboEvento();
    consulta.Limpar();
    // The parameters stay from one consultation to the next: each starts from none.
    consulta.perApur.clear();
    consulta.cnpjPrestador.clear();
    consulta.nrInscTomador.clear();
    consulta.nrInscBenef.clear();
    consulta.cnpjFont.clear();
    consulta.TipoEvento = tipo;
    // Drops the "R-" prefix: "R-2010" becomes "2010".
    consulta.CodigoEvento = TipoEventoCodigo(tipo).substr(2);
    consulta.nrInscEstab = S(edtEmitCNPJ->text());
    // Reset like the texts above, so a day given for an earlier R-3010 does not go along with
    // another type.
    consulta.dtApur = TDataHora();
    // R-3010 is kept by the day of the sports event; the table events by no period.
    const bool porData = tipo == TTipoEventoReinf::teR3010;
    // The remaining types are asked for by month, so a type added to the list without an exception
    // here will get the period question.
    const bool periodico = tipo != TTipoEventoReinf::teR1000 && tipo != TTipoEventoReinf::teR1070 &&
                           tipo != TTipoEventoReinf::teR1050 && !porData;
    if (porData) {
        QString texto;
        if (!TDialogos::Entrada(this, QStringLiteral("Buscar Recibo de Entrega"),
                                QStringLiteral("Data do espetáculo (DD/MM/AAAA)"), texto))
            return;
        // A day that does not exist, such as 31/02/2024, gives an invalid date and is refused
        // below.
        const QDate data = QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!data.isValid()) {
            Mensagem("Data inválida: " + S(texto) + " (use DD/MM/AAAA).");
            return;
        }
        consulta.dtApur = TDataHora::Data(data.year(), data.month(), data.day());
    }
    if (periodico) {
        QString periodo;
        if (!TDialogos::Entrada(this, QStringLiteral("Buscar Recibo de Entrega"),
                                QStringLiteral("Período (MM/AAAA)"), periodo))
            return;
        // Keeps the seven characters of MM/AAAA and drops what follows; a shorter text passes
        // unchanged and is left to the checks below.
        std::string p = S(periodo).substr(0, 7);
        // Three conditions: the text has the shape of the mask, the period is accepted, and it is
        // not blank.
        if (!PeriodoCabeNaMascara(p) || !PeriodoAceito(p) || PeriodoVazio(p)) {
            Mensagem("Período inválido: " + S(periodo) + " (use MM/AAAA).");
            return;
        }
        consulta.perApur = PerApur(p);
    }
    // Asks for a registration number and reduces it to its digits, so the usual dots, slash and
    // hyphen may be typed. `destino` is written only on success; false means cancelled or wrong
    // length, and the callers then give up.
    auto pedir = [&](const QString& rotulo, std::string& destino, bool obrigatorio) {
        QString valor;
        if (!TDialogos::Entrada(this, QStringLiteral("Buscar Recibo de Entrega"), rotulo, valor))
            return false;
        std::string digitos;
        for (QChar c : valor)
            if (c.isDigit()) digitos += static_cast<char>(c.toLatin1());
        // The length is all that is checked here: 14 digits or 11.
        if (obrigatorio && digitos.size() != 14 && digitos.size() != 11) {
            Mensagem("Informe um CNPJ (14 dígitos) ou CPF (11 dígitos).");
            return false;
        }
        destino = digitos;
        return true;
    };
    // The type is tested first, so the question appears only for the event that needs it.
    if (tipo == TTipoEventoReinf::teR2010 &&
        !pedir(QStringLiteral("CNPJ do prestador"), consulta.cnpjPrestador, true))
        return;
    if ((tipo == TTipoEventoReinf::teR4010 || tipo == TTipoEventoReinf::teR4020) &&
        !pedir(QStringLiteral("CPF/CNPJ do beneficiário"), consulta.nrInscBenef, true))
        return;
    if (tipo == TTipoEventoReinf::teR4080 &&
        !pedir(QStringLiteral("CNPJ da fonte pagadora"), consulta.cnpjFont, true))
        return;
    // Set after the last question, so the early returns above have nothing to undo.
    FOcupado = true;
    struct Livre {
        TForm2* f;
        ~Livre() { f->FOcupado = false; }
    } livre{this};
    ComoErro([&] {
        FReinf->ConsultarReciboEvento();
        XmlRetorno(consulta.Retorno.empty() ? consulta.Resposta : consulta.Retorno);
        const r9011::TEvtTotalContrib& r = consulta.RetConsulta_R9011().evtTotalContrib;
        AcrescentarDados(LinhasConsultaRecibos(r));
        std::vector<std::array<std::string, 5>> linhas;
        for (std::size_t i = 0; i < r.retornoEventos.Count(); ++i) {
            const auto& e = r.retornoEventos[i];
            // The event type column repeats the type that was asked for; the other columns come
            // from the answer.
            linhas.push_back({TipoEventoCodigo(tipo), e.Id + "  [" + e.situacaoEvento + "]",
                              e.nrProtocolo, e.dtHoraRecebimento, e.nrRecibo});
        }
        PreencherConsulta3(linhas);
        // The service's own status is shown even when no event came back, which explains an empty
        // grid.
        resposta3->setPlainText(Q(r.ideStatus.cdRetorno + " - " + r.ideStatus.descRetorno));
    });
}

// Lets the user pick the receipt to exclude from those in the log. The period and the event are
// needed for the search, so they are checked first, and the focus goes to whichever is missing.
void TForm2::btRecibosClick() {
    // Text typed in the fields has not reached FEntradas yet, and the checks below read from
    // there.
    ColetarEntradas();
    const TEntradasRequisicao& e = FEntradas;
    if (PeriodoVazio(e.exc00)) {
        Mensagem(std::string(kMsgIndiquePeriodo));
        Focar("exc00");
        return;
    }
    if (AparaTexto(e.cbEvento).empty()) {
        Mensagem(std::string(kMsgInformeCodigoEvento));
        Focar("cbEvento");
        return;
    }
    ComoErro([&] {
        const std::vector<TReciboRegistrado> recibos =
            RecibosDoPeriodo(FBanco, FEstado.CodEmpresa(), e.cbEvento, e.exc00);
        if (recibos.empty()) {
            Mensagem("Nenhum recibo em vigor registrado para o " + e.cbEvento + " de " + e.exc00 +
                     ".");
            return;
        }
        QStringList itens;
        for (const TReciboRegistrado& r : recibos)
            itens << Q(r.Recibo + "   (chave " + r.Chave + ", enviado em " + r.Data + ")");
        // The position chosen is also the position in `recibos`, because the texts were built from
        // it in the same order. A negative value means nothing was chosen.
        const int i = TDialogos::Escolher(this, QStringLiteral("Recibos registrados"),
                                          QStringLiteral("Recibo do evento a excluir"), itens);
        if (i < 0) return;
        edRecibo->setText(Q(recibos[static_cast<std::size_t>(i)].Recibo));
        // Setting the text from code starts no collection, so the receipt is carried into
        // FEntradas here.
        ColetarEntradas();
    });
}

// Follows up, after the window opens, the lots an earlier run left without a result. It needs the
// database-backed services and a connection, and gives way to an operation already running.
void TForm2::ConsultarLotesPendentes() {
    if (!FServicosBanco || FOcupado || !FBanco.Conectado()) return;
    std::size_t quantos = 0;
    // Caught here instead of in ComoErro, because a failure must end the method, and Aviso also
    // leaves the text in the log.
    try {
        quantos = TRegistroEnvios(FBanco, &FLotesPendentes).NoDiario();
    } catch (const std::exception& e) {
        Aviso(e.what());
        return;
    }
    if (quantos == 0) return;
    AcrescentarDados({"Lotes enviados anteriormente ainda sem resultado no log: " +
                      std::to_string(quantos) + ". Gravando e consultando..."});
    // The controls are disabled too, because the query runs with the window already visible and
    // usable.
    FOcupado = true;
    PaineisHabilitados(false);
    ComoErro([this] {
        // Returns how many lots are still without a result; they remain pending for a later start.
        const int restam = FServicosBanco->ConsultarPendentes(*this, true);
        if (restam > 0)
            AcrescentarDados({"Lotes que continuam pendentes: " + std::to_string(restam) +
                              " (serão consultados de novo na próxima abertura)."});
    });
    // Reached after a failure as well, since ComoErro returns normally; otherwise the window would
    // stay disabled.
    PaineisHabilitados(true);
    FOcupado = false;
}

// ------------------------------------------------------------------------------------
// Payment record editors

void TForm2::bt_4010Click() {
    if (FOcupado) return;
    // Lives on the stack for one modal session and works on the window's own database connection
    // and current company.
    TT_r4010 editor(FBanco, FEstado.CodEmpresa(), this);
    editor.exec();
}

void TForm2::bt_4020Click() {
    if (FOcupado) return;
    TT_r4020 editor(FBanco, FEstado.CodEmpresa(), this);
    editor.exec();
}

// ------------------------------------------------------------------------------------
// Hidden file tools

void TForm2::btnValidarSchemaClick() {
    // Validates a chosen XML file against a chosen schema. Cancelling either dialog ends it before
    // a file is read.
    const QString xml = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Arquivo"), Q(PathPrograma()),
        QStringLiteral("Arquivos XML (*.XML);;Todos os Arquivos (*.*)"), QStringLiteral("XML"));
    if (xml.isEmpty()) return;
    const QString xsd = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Schema"), Q(PathPrograma()),
        QStringLiteral("Arquivos XSD (*.XSD);;Todos os Arquivos (*.*)"), QStringLiteral("XSD"));
    if (xsd.isEmpty()) return;
    ComoErro([&] {
        QFile arquivo(xml);
        if (!arquivo.open(QIODevice::ReadOnly))
            throw ENvException("Não foi possível ler o arquivo " + S(xml));
        std::string mensagem;
        const bool valido =
            FReinf->SSL().Validar(arquivo.readAll().toStdString(), S(xsd), mensagem);
        // "OK" needs both a valid result and an empty message; in other cases the validator's text
        // is shown.
        TDialogos::Mensagem(this, mensagem.empty() && valido ? QStringLiteral("OK") : Q(mensagem));
    });
}

void TForm2::btnValidarAssinaturaClick() {
    const QString xml = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Arquivo"), Q(PathPrograma()),
        QStringLiteral("Arquivos XML (*.XML);;Todos os Arquivos (*.*)"), QStringLiteral("XML"));
    if (xml.isEmpty()) return;
    ComoErro([&] {
        QFile arquivo(xml);
        // An unreadable file is thrown as an error, so it is not mistaken for an invalid
        // signature.
        if (!arquivo.open(QIODevice::ReadOnly))
            throw ENvException("Não foi possível ler o arquivo " + S(xml));
        std::string texto = arquivo.readAll().toStdString();
        // Only the final line break goes, whatever its form; a file without one keeps
        // its last characters.
        if (!texto.empty() && texto.back() == '\n') texto.pop_back();
        // Tested after the line feed: a file ending in CR LF loses both characters, while in the
        // opposite order the CR would be left behind.
        if (!texto.empty() && texto.back() == '\r') texto.pop_back();
        std::string mensagem;
        if (FReinf->SSL().ValidarAssinatura(texto, mensagem))
            TDialogos::Mensagem(this, QStringLiteral("OK"));
        else
            TDialogos::Mensagem(
                this, mensagem.empty() ? QStringLiteral("Assinatura Inválida") : Q(mensagem));
    });
}

void TForm2::btnImportarDadosClick() {
    const QString arquivo = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Arquivo de Dados (JSON)"), Q(PathPrograma()),
        QStringLiteral("Arquivos JSON (*.json);;Todos os Arquivos (*.*)"), QStringLiteral("json"));
    if (arquivo.isEmpty()) return;
    ComoErro([&] {
        // Checked before the question about sending and before anything is generated, because a
        // send has to be registered in the ERP's database.
        if (!FServicosBanco || !FBanco.Conectado())
            throw ENvException(
                "Sem conexão com o banco de dados do ERP: os envios não teriam "
                "onde ser registrados.");
        const bool enviar = TDialogos::Confirmar(
            this, QStringLiteral("Enviar os eventos do arquivo depois de gerá-los?"));
        mmoDados->clear();
        // Settings and inputs are read again, so the import does not depend on when they were last
        // refreshed.
        LerConfiguracoes();
        // The window is passed along to receive the messages and progress, in the same role it has
        // for the request model.
        const TResultadoImportacaoDados r = ImportarDados(S(arquivo), enviar, *FReinf, *FServicosBanco,
                                                     *this, FEstado.CodEmpresa());
        // The saved files are listed whether or not a send was asked for.
        const TGeradosCollection& gerados = FReinf->Eventos().Gerados();
        for (int i = 0; i < gerados.Count(); ++i)
            mmoDados->appendPlainText(QStringLiteral("Evento Salvo: ") +
                                      Q(TipoEventoCodigo(gerados.Items(i).TipoEvento)) +
                                      QStringLiteral(" ") + Q(gerados.Items(i).Caminho));
        // The failure note goes below the list, so the user still sees which events were generated
        // and where they are.
        if (enviar && !r.Enviado)
            mmoDados->appendPlainText(
                QString::fromUtf8(kMsgFalhaEnvio.data(), kMsgFalhaEnvio.size()));
    });
}

void TForm2::btnLerArqXMLClick() {
    // Opens in the component's save folder, where the other file tools start from the program's
    // own folder.
    const QString arquivo = TDialogos::AbrirArquivo(
        this, QStringLiteral("Selecione o Evento (Arquivo XML)"),
        Q(FReinf->Configuracoes().Arquivos().PathSalvar()),
        QStringLiteral("Arquivos XML (*.xml);;Todos os Arquivos (*.*)"), QStringLiteral("xml"));
    ComoErro([&] {
        if (!arquivo.isEmpty()) FReinf->Eventos().CarregarArquivo(S(arquivo), true);
        mmoDados->clear();
        mmoDados->appendPlainText(QStringLiteral("XML de Eventos Carregado com Sucesso!"));
        mmoDados->appendPlainText(QStringLiteral(" "));
        const TGeradosCollection& gerados = FReinf->Eventos().Gerados();
        for (int i = 0; i < gerados.Count(); ++i) {
            mmoDados->appendPlainText(QStringLiteral("Tipo Evento.: ") +
                                      Q(TipoEventoCodigo(gerados.Items(i).TipoEvento)));
            mmoDados->appendPlainText(QStringLiteral("Evento Salvo: ") +
                                      Q(gerados.Items(i).Caminho));
        }
    });
}

// ------------------------------------------------------------------------------------
// Plumbing

void TForm2::ComoErro(const std::function<void()>& acao) {
    // Qt does not support exceptions passing through its event loop, so handlers run their work in
    // here. The callers count on a normal return to restore buttons and flags.
    try {
        acao();
    } catch (const std::exception& e) {
        TDialogos::Erro(this, QString::fromUtf8(e.what()));
    } catch (...) {
        // Catches what does not derive from std::exception, for which there is no text to show.
        TDialogos::Erro(this, QStringLiteral("Erro desconhecido"));
    }
}

// Has two jobs for the controls registered with it: Enter moves to the next control, and a period
// is checked when its field loses the focus.
bool TForm2::eventFilter(QObject* objeto, QEvent* evento) {
    auto* w = qobject_cast<QWidget*>(objeto);
    if (w && evento->type() == QEvent::KeyPress) {
        // Enter walks to the next request control.
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        // Push buttons are left out, so the key still reaches them, and so are combinations with a
        // modifier key.
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            tecla->modifiers() == Qt::NoModifier && qobject_cast<QPushButton*>(w) == nullptr) {
            focusNextChild();
            // The key press is consumed here and does not reach the control.
            return true;
        }
    }
    if (evento->type() == QEvent::FocusOut) {
        auto* campo = qobject_cast<QLineEdit*>(objeto);
        const auto* foco = static_cast<QFocusEvent*>(evento);
        // Switching to another window or opening a popup does not count as leaving the field, so a
        // half-typed period survives both. cprb00 is exempt from this check.
        if (campo && FCamposPeriodo.contains(campo) && campo != cprb00 &&
            foco->reason() != Qt::ActiveWindowFocusReason &&
            foco->reason() != Qt::PopupFocusReason) {
            std::string texto = S(campo->displayText());
            if (!SairDoCampoPeriodo(texto)) {
                campo->clear();
                // The focus is still changing while this event is handled, so the return to the
                // field waits for the event loop. With `campo` as context, the call is dropped if
                // the field is destroyed first.
                QTimer::singleShot(0, campo, [campo] { campo->setFocus(Qt::OtherFocusReason); });
            }
        }
    }
    // The focus event is passed on, because the field has to process it too.
    return QMainWindow::eventFilter(objeto, evento);
}

// Ignoring the event keeps the window open; the user can close it once the operation has ended.
void TForm2::closeEvent(QCloseEvent* evento) {
    // A send in progress keeps the window: the loop still uses it.
    if (FOcupado) {
        evento->ignore();
        return;
    }
    QMainWindow::closeEvent(evento);
}

}  // namespace nv::app
