/*
 * Drives a payment form by its focus changes: leaving the period lists its records, leaving the
 * key looks its record up, and the outcome enables either Incluir or Excluir. FPeriodoListado
 * holds the period behind the grid; while it is empty the grid stays empty. A derived window
 * supplies the key field and its own fields through virtual methods, which the handlers call when
 * loading, writing and clearing. Reads and writes of records run inside NoBanco, so a failure
 * becomes an error box and a false result.
 */
#include "app/EditorPagamento.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/CurrencyEdit.h"
#include "app/DataEdit.h"
#include "app/Dialogos.h"
#include "workflow/NaturezasRendimento.h"
#include "workflow/Periodo.h"

namespace nv::app {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Focus changes caused by another window (a message box, the window losing the focus)
// are not the user leaving a field.
bool EntreJanelas(const QFocusEvent* evento) {
    // The popup reason covers a context menu or an opened combo list. Running ChaveExit for these
    // would load the stored record over values still being edited.
    return evento->reason() == Qt::ActiveWindowFocusReason ||
           evento->reason() == Qt::PopupFocusReason;
}

}  // namespace

// Reads the displayed text, mask separators and blanks included, and keeps the digits only. An
// untouched field therefore gives an empty string, which ChaveExit takes as no key; a half-typed
// one gives fewer digits.
std::string DigitosDoCampo(const QLineEdit* campo) {
    std::string r;
    for (QChar c : campo->displayText())
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) r += static_cast<char>(c.unicode());
    return r;
}

// Creates the shared controls but does not lay them out: CampoChave() is pure virtual and cannot
// be called from this constructor, so the derived one calls Montar once its key field exists.
TEditorPagamento::TEditorPagamento(TBancoDados& banco, std::string codEmpresa,
                                   TTipoEventoReinf evento, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      FPagamentos(banco, evento),
      FCodEmpresa(std::move(codEmpresa)) {
    setWindowTitle(caption);
    setModal(true);
    setFixedSize(kLargura, kAltura);

    // Each 9 takes a digit, and the part after the semicolon makes a space the mark of a place not
    // typed, so displayText() of an untouched field is two spaces, a slash and four spaces.
    apu = CampoMascarado("apu", QStringLiteral("99/9999; "), kTamanhoPeriodo);
    apu->setFixedWidth(80);
    nom = new QLineEdit(this);
    nom->setObjectName(QStringLiteral("nom"));
    nom->setMaxLength(60);
    nom->installEventFilter(this);
    nat = new QComboBox(this);
    nat->setObjectName(QStringLiteral("nat"));
    // Items keep the order of the table, because ChaveExit selects one by the position
    // IndiceNatureza returns. Each text must begin with its five-character code, which Registro
    // cuts out.
    for (const TNaturezaRendimento& n : kNaturezasRendimento) nat->addItem(Q(TextoNatureza(n)));
    nat->setMaxVisibleItems(18);
    nat->setCurrentIndex(-1);
    nat->installEventFilter(this);
    dat = new TDataEdit(this);
    dat->setObjectName(QStringLiteral("dat"));
    dat->SetTag(1);  // no default date: the user says when the payment was made
    dat->setFixedWidth(90);
    dat->installEventFilter(this);

    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->setColumnWidth(0, 140);
    DBGrid1->setColumnWidth(1, 638);
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { DBGrid1DblClick(); });

    auto botao = [this](const char* nome, const QString& texto) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        // Enter walks the fields: it never presses a button by itself.
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        return b;
    };
    Incluir = botao("Incluir", QStringLiteral("&Incluir"));
    Excluir = botao("Excluir", QStringLiteral("&Excluir"));
    Limpar = botao("Limpar", QStringLiteral("&Limpar"));
    // No key has been looked up yet; ChaveExit enables one of the two.
    Incluir->setEnabled(false);
    Excluir->setEnabled(false);
    connect(Incluir, &QPushButton::clicked, this, &TEditorPagamento::IncluirClick);
    connect(Excluir, &QPushButton::clicked, this, &TEditorPagamento::ExcluirClick);
    connect(Limpar, &QPushButton::clicked, this, &TEditorPagamento::LimparClick);

    // Without a parent there is no window to be centred on, so the screen's free area is used.
    if (parent == nullptr)
        if (const QScreen* tela = screen())
            move(tela->availableGeometry().center() - QPoint(kLargura / 2, kAltura / 2));
}

TEditorPagamento::~TEditorPagamento() = default;

QLabel* TEditorPagamento::Rotulo(const QString& texto) {
    return new QLabel(texto, this);
}

QLineEdit* TEditorPagamento::CampoMascarado(const char* nome, const QString& mascara, int tamanho) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    e->setInputMask(mascara);
    e->setMaxLength(tamanho);
    // The filter makes Enter walk on and the exit handlers run; a key field built without this
    // method has to install it itself.
    e->installEventFilter(this);
    return e;
}

TCurrencyEdit* TEditorPagamento::Montante(const char* nome, const char* coluna) {
    auto* e = new TCurrencyEdit(this);
    e->setObjectName(QString::fromLatin1(nome));
    e->SetDisplayFormat(QString::fromLatin1(TCurrencyEdit::kFormatoPadrao));
    e->setFixedWidth(130);
    e->installEventFilter(this);
    // This pair is all an amount needs: Registro, ChaveExit and LimparClick walk the list, and
    // ControleDaColuna finds the field by its column.
    FMontantes.emplace_back(coluna, e);
    return e;
}

void TEditorPagamento::Montar(QGridLayout* campos) {
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(6, 8, 6, 8);
    coluna->setSpacing(8);
    coluna->addLayout(campos);
    coluna->addWidget(DBGrid1, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(Incluir);
    botoes->addWidget(Excluir);
    botoes->addWidget(Limpar);
    coluna->addLayout(botoes);
    // The heading depends on the key field's object name, so that must be set before Montar is
    // called.
    DBGrid1->setHorizontalHeaderLabels({CampoChave()->objectName() == QLatin1String("cpf")
                                            ? QStringLiteral("CPF")
                                            : QStringLiteral("CNPJ"),
                                        QStringLiteral("NOME")});
}

void TEditorPagamento::OrdemDosCampos(std::initializer_list<QWidget*> campos) {
    QWidget* anterior = nullptr;
    for (QWidget* w : campos) {
        if (anterior) setTabOrder(anterior, w);
        anterior = w;
    }
    // `anterior` still holds the last field, which joins the fields to the list and the buttons in
    // one chain. Enter follows the same chain, through focusNextChild in eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(DBGrid1), static_cast<QWidget*>(Incluir),
                       static_cast<QWidget*>(Excluir), static_cast<QWidget*>(Limpar)}) {
        if (anterior) setTabOrder(anterior, w);
        anterior = w;
    }
}

QString TEditorPagamento::TextoConfirmacao(char operacao) {
    switch (operacao) {
        case 'I':
            return QStringLiteral("Você Confirma a Inclusão ?");
        case 'A':
            return QStringLiteral("Você Confirma a Alteração ?");
        case 'E':
            return QStringLiteral("Você Confirma a Exclusão ?");
        case 'P':
            return QStringLiteral("Você Confirma o Processamento ?");
        case 'R':
            return QStringLiteral("Retirar Associação ?");
        default:
            // An unknown letter gives a question with no text, not an error.
            return {};
    }
}

bool TEditorPagamento::ConfirmaOperacao(char operacao) {
    return TDialogos::ConfirmarOk(this, TextoConfirmacao(operacao));
}

// Catches what derives from std::exception and reads its message as UTF-8; anything else passes on
// to the caller. When false is returned, results the action was to fill in must not be used.
bool TEditorPagamento::NoBanco(const std::function<void()>& acao) {
    try {
        acao();
        return true;
    } catch (const std::exception& e) {
        TDialogos::Erro(this, QString::fromUtf8(e.what()));
    }
    return false;
}

// ------------------------------------------------------------------------------------
// Keys and records

TChavePagamento TEditorPagamento::Chave() const {
    // The period keeps its slash, as in "03/2024", while the document is reduced to digits.
    // Nothing is checked here: half-typed fields give a half-typed key.
    return {FCodEmpresa, apu->displayText().toStdString(), DigitosDoCampo(CampoChave()),
            DecimoTerceiro()};
}

TRegistroPagamento TEditorPagamento::Registro() const {
    TRegistroPagamento r(FPagamentos.Layout());
    const TChavePagamento chave = Chave();
    r.SetTexto("RI_EMP", chave.Empresa);
    r.SetTexto("RI_COM", chave.Periodo);
    r.SetTexto(FPagamentos.Layout().ColunaDocumento, chave.Documento);
    r.SetTexto("RI_NOM", nom->text().toStdString());
    // Only the code is stored: the first five characters of the item.
    r.SetTexto("RI_REN_COD",
               nat->currentIndex() < 0 ? std::string() : nat->currentText().left(5).toStdString());
    // Text that is not a complete date gives an invalid QDate, which IncluirClick tests before it
    // goes to the database.
    r.SetData("RI_REN_DAT", QDate::fromString(dat->displayText(), QStringLiteral("dd/MM/yyyy")));
    for (const auto& [coluna, campo] : FMontantes) r.SetValor(coluna, campo->Value());
    // Called last, so the derived window may also replace a value set above.
    PreencherCampos(r);
    return r;
}

int TEditorPagamento::LinhasDaLista() const {
    return DBGrid1->rowCount();
}

QWidget* TEditorPagamento::ControleDaColuna(const std::string& coluna) const {
    if (coluna == "RI_COM") return apu;
    if (coluna == FPagamentos.Layout().ColunaDocumento) return CampoChave();
    if (coluna == "RI_NOM") return nom;
    if (coluna == "RI_REN_COD") return nat;
    if (coluna == "RI_REN_DAT") return dat;
    for (const auto& [c, campo] : FMontantes)
        if (c == coluna) return campo;
    // No control shows this column; the caller then leaves the focus where it is.
    return nullptr;
}

// ------------------------------------------------------------------------------------
// Handlers

void TEditorPagamento::ListarPeriodo() {
    // Emptied before the query, so that a failed read leaves no rows of an earlier period on
    // screen.
    DBGrid1->setRowCount(0);
    if (!FPeriodoListado) return;
    NoBanco([this] {
        const std::vector<TRegistroPagamento> registros =
            FPagamentos.Periodo(FCodEmpresa, *FPeriodoListado);
        DBGrid1->setRowCount(static_cast<int>(registros.size()));
        const std::string documento = FPagamentos.Layout().ColunaDocumento;
        for (std::size_t i = 0; i < registros.size(); ++i) {
            const TRegistroPagamento& r = registros[i];
            auto* chave = new QTableWidgetItem(Q(r.Texto(documento)));
            // The flag is part of the key but has no column of its own; the double click needs it
            // to tell apart two rows with the same document.
            chave->setData(Qt::UserRole, r.Chave().DecimoTerceiro);
            DBGrid1->setItem(static_cast<int>(i), 0, chave);
            DBGrid1->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(r.Texto("RI_NOM"))));
        }
        if (!registros.empty()) DBGrid1->setCurrentCell(0, 0);
    });
}

void TEditorPagamento::apuExit() {
    // Forgotten before the new text is judged: an empty or refused period must leave nothing
    // listed.
    FPeriodoListado.reset();
    DBGrid1->setRowCount(0);
    const std::string periodo = apu->displayText().toStdString();
    if (PeriodoVazio(periodo)) return;
    if (!PeriodoAceito(periodo)) {
        apu->clear();
        // Deferred to the event loop, because this runs while the focus is still moving to another
        // control, which would take it back. With `apu` as context the call is dropped if the
        // field is destroyed first.
        QTimer::singleShot(0, apu, [this] { apu->setFocus(Qt::OtherFocusReason); });
        return;
    }
    FPeriodoListado = periodo;
    ListarPeriodo();
    // The period is part of the key, so a document already typed may now name another record, or
    // none.
    ChaveExit();
}

void TEditorPagamento::ChaveExit() {
    // The nature is emptied at each lookup, even when the key turns out to have no record. Both
    // buttons go off first, so that the early returns below, for an incomplete key or a failed
    // read, leave neither enabled.
    nat->setCurrentIndex(-1);
    Incluir->setEnabled(false);
    Excluir->setEnabled(false);
    const TChavePagamento chave = Chave();
    if (PeriodoVazio(chave.Periodo) || chave.Documento.empty()) return;
    // Keeps two outcomes apart: a failed read makes NoBanco return false, while an empty optional
    // means that the key has no record.
    std::optional<TRegistroPagamento> registro;
    if (!NoBanco([&] { registro = FPagamentos.Ler(chave); })) return;
    if (!registro) {
        // What the user typed stays: it is the new record.
        Incluir->setEnabled(true);
        return;
    }
    nom->setText(Q(registro->Texto("RI_NOM")));
    nat->setCurrentIndex(IndiceNatureza(registro->Texto("RI_REN_COD")));
    const QDate data = registro->Data("RI_REN_DAT");
    dat->setText(data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    for (const auto& [coluna, campo] : FMontantes) campo->SetValue(registro->Valor(coluna));
    CarregarCampos(*registro);
    Excluir->setEnabled(true);
}

void TEditorPagamento::DBGrid1DblClick() {
    const int linha = DBGrid1->currentRow();
    if (!FPeriodoListado || linha < 0 || linha >= DBGrid1->rowCount()) return;
    const QTableWidgetItem* item = DBGrid1->item(linha, 0);
    if (!item) return;
    // Both parts of the key are set before the lookup, since Chave() reads them back from the
    // fields. Setting text moves no focus, so ChaveExit has to be called directly.
    CampoChave()->setText(item->text());
    SetDecimoTerceiro(item->data(Qt::UserRole).toBool());
    ChaveExit();
}

bool TEditorPagamento::SairDoCampoAtual(QPushButton* botao) {
    if (!botao->isEnabled()) return false;
    // A shortcut pressed inside a field: the field is left first, as a click would leave
    // it, so that a value still being typed is read and a key still being typed is looked
    // up (which may disable the button).
    if (QWidget* foco = focusWidget(); foco && foco != botao && isActiveWindow())
        botao->setFocus(Qt::OtherFocusReason);
    // Tested again because setFocus delivers the focus loss at once, and eventFilter has then
    // already run apuExit or ChaveExit. If Incluir was enabled for one key and another key, which
    // has a record, was typed before the shortcut, the button is now disabled and nothing is
    // included.
    return botao->isEnabled();
}

void TEditorPagamento::IncluirClick() {
    if (!SairDoCampoAtual(Incluir)) return;

    // Taken once, after the field was left: the record checked and confirmed is the very one
    // written, whatever the fields show later.
    const TRegistroPagamento registro = Registro();
    if (!registro.Data("RI_REN_DAT").isValid()) {
        TDialogos::Mensagem(this, QString::fromUtf8(kMsgInformeData));
        return;
    }
    std::vector<TProblemaPagamento> problemas;
    if (!NoBanco([&] { problemas = FPagamentos.VerificarInclusao(registro); })) return;
    if (!problemas.empty()) {
        QStringList linhas;
        for (const TProblemaPagamento& p : problemas) linhas << Q(p.Mensagem);
        TDialogos::Mensagem(this, linhas.join(QLatin1Char('\n')));
        // All messages are shown together, but the focus goes to the field of the first problem.
        if (QWidget* w = ControleDaColuna(problemas.front().Coluna))
            w->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!ConfirmaOperacao('I')) return;
    // A refused write keeps what was typed, so that nothing is lost: the user sees the
    // database's reason and may try again.
    if (!NoBanco([&] { FPagamentos.Incluir({registro}); })) return;
    LimparClick();
}

void TEditorPagamento::ExcluirClick() {
    if (!SairDoCampoAtual(Excluir)) return;
    if (!ConfirmaOperacao('E')) return;
    // The result is not tested: the list that LimparClick reads again shows whether the record is
    // still there.
    const TChavePagamento chave = Chave();
    NoBanco([&] { FPagamentos.Excluir(chave); });
    LimparClick();
}

// The period stays, so that the next record of the same month can be typed straight away. The
// buttons are not touched here: the focus goes to the key field, and leaving that empty runs
// ChaveExit, which disables both.
void TEditorPagamento::LimparClick() {
    ListarPeriodo();
    CampoChave()->clear();
    nom->clear();
    dat->clear();
    nat->setCurrentIndex(-1);
    for (const auto& [coluna, campo] : FMontantes) campo->SetValue(0);
    LimparCampos();
    CampoChave()->setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------------------------------
// Events

bool TEditorPagamento::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            tecla->modifiers() == Qt::NoModifier) {
            // Moving the focus sends the current control its focus loss, so the exit handlers run
            // before this returns. The key is then consumed, or the dialog would handle Enter as
            // well.
            focusNextChild();
            return true;
        }
    }
    if (evento->type() == QEvent::FocusOut &&
        !EntreJanelas(static_cast<const QFocusEvent*>(evento))) {
        // The filter sees the event before the control does, so these handlers run ahead of the
        // control's own focusOutEvent. The event must still be passed on below for the control to
        // finish its own leaving.
        if (objeto == apu) apuExit();
        if (objeto == CampoChave()) ChaveExit();
    }
    return QDialog::eventFilter(objeto, evento);
}

void TEditorPagamento::closeEvent(QCloseEvent* evento) {
    // `FormCloseQuery`: the list is closed and the window may always close.
    FPeriodoListado.reset();
    DBGrid1->setRowCount(0);
    evento->accept();
}

}  // namespace nv::app
