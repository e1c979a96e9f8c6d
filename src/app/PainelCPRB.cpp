/*
 * Lays out the panel of the R-2060 screen and copies a screen model into its controls. The
 * constructor creates the controls once, with the panel hidden and the button disabled, and sizes
 * the columns; Mostrar then overwrites the contents on each call. Data flows one way, from
 * TTelaCPRB to the widgets, and clicks leave as the signals fecharClicado and enviarClicado. The
 * model counts the header as row 0, while the table widget keeps its header apart, so the row
 * numbers differ by one throughout.
 */
#include "app/PainelCPRB.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/CurrencyEdit.h"
#include "workflow/Periodo.h"

namespace nv::app {

namespace {

// fromStdString decodes UTF-8, so the model's accented texts must be in that encoding.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Shared by headers and cells, so that a column's title lines up with its values.
Qt::Alignment Alinhamento(int coluna) {
    switch (coluna) {
        case TTelaCPRB::kReceita:
        case TTelaCPRB::kImposto:
            return Qt::AlignRight | Qt::AlignVCenter;
        case TTelaCPRB::kAtividade:
        case TTelaCPRB::kAliquota:
            return Qt::AlignCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

TPainelCPRB::TPainelCPRB(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tela4"));
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    setAutoFillBackground(true);
    resize(880, 560);
    hide();

    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(8, 4, 8, 8);

    auto* barra = new QHBoxLayout;
    Label32 = new QLabel(Q(std::string(TTelaCPRB::kTitulo)), this);
    Label32->setObjectName(QStringLiteral("Label32"));
    QFont fonte = Label32->font();
    fonte.setBold(true);
    fonte.setPointSize(fonte.pointSize() + 2);
    Label32->setFont(fonte);
    barra->addWidget(Label32, 1);
    Label33 = new QToolButton(this);
    Label33->setObjectName(QStringLiteral("Label33"));
    Label33->setText(QStringLiteral("X"));
    Label33->setAutoRaise(true);
    QFont fonteX = Label33->font();
    fonteX.setBold(true);
    fonteX.setPointSize(fonteX.pointSize() + 2);
    Label33->setFont(fonteX);
    barra->addWidget(Label33);
    coluna->addLayout(barra);

    auto* linhaPeriodo = new QHBoxLayout;
    linhaPeriodo->addWidget(new QLabel(QStringLiteral("Período:"), this));
    per9 = new QLineEdit(this);
    per9->setObjectName(QStringLiteral("per9"));
    // The space after the semicolon is the mask's blank character, so missing digits show as
    // spaces around the fixed slash.
    per9->setInputMask(QStringLiteral("99/9999; "));
    per9->setMaxLength(kTamanhoPeriodo);
    per9->setFixedWidth(80);
    // The period is only displayed here; it comes from the model through Mostrar.
    per9->setEnabled(false);
    linhaPeriodo->addWidget(per9);
    linhaPeriodo->addStretch(1);
    coluna->addLayout(linhaPeriodo);

    consulta2 = new QTableWidget(this);
    consulta2->setObjectName(QStringLiteral("consulta2"));
    consulta2->setColumnCount(TTelaCPRB::kColunas);
    // One less than the model's count, because its row 0 is the header.
    consulta2->setRowCount(TTelaCPRB::kLinhasEmRepouso - 1);
    QStringList cabecalhos;
    for (const std::string& c : TTelaCPRB::Cabecalhos()) cabecalhos << Q(c);
    consulta2->setHorizontalHeaderLabels(cabecalhos);
    // The header items exist only once the labels are set, so this loop has to follow
    // setHorizontalHeaderLabels.
    for (int c = 0; c < TTelaCPRB::kColunas; ++c)
        consulta2->horizontalHeaderItem(c)->setTextAlignment(Alinhamento(c));
    AjustarColunas();
    consulta2->verticalHeader()->hide();
    consulta2->verticalHeader()->setDefaultSectionSize(20);
    consulta2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    consulta2->setSelectionBehavior(QAbstractItemView::SelectRows);
    consulta2->setSelectionMode(QAbstractItemView::SingleSelection);
    coluna->addWidget(consulta2, 1);

    auto* rodape = new QHBoxLayout;
    auto* totais = new QGridLayout;
    totais->setVerticalSpacing(4);
    // Adds one row to the totals grid, a caption and a disabled edit, and returns the edit so that
    // the caller can keep it in its member.
    auto total = [this, totais](int linha, const char* nome, const QString& rotulo) {
        auto* e = new TCurrencyEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        e->setEnabled(false);
        e->setFixedWidth(130);
        totais->addWidget(new QLabel(rotulo, this), linha, 0, Qt::AlignRight);
        totais->addWidget(e, linha, 1);
        return e;
    };
    vlr1 = total(0, "vlr1", QStringLiteral("Receita Bruta Total:"));
    vlr2 = total(1, "vlr2", QStringLiteral("Imposto:"));
    vlr3 =
        total(2, "vlr3", QStringLiteral("Contribuição Previdenciária com exigibilidade suspensa:"));
    // The caption and the field start hidden. Mostrar fills in the protocol but does not touch
    // their visibility, so whoever drives the panel has to show them.
    lblProtocolo = new QLabel(QStringLiteral("Protocolo"), this);
    lblProtocolo->setObjectName(QStringLiteral("lblProtocolo"));
    lblProtocolo->hide();
    protocolo_2060 = new QLineEdit(this);
    protocolo_2060->setObjectName(QStringLiteral("protocolo_2060"));
    protocolo_2060->setReadOnly(true);
    protocolo_2060->hide();
    totais->addWidget(lblProtocolo, 3, 0, Qt::AlignRight);
    totais->addWidget(protocolo_2060, 3, 1);
    rodape->addLayout(totais);

    // This class never writes to the box; it is a public member for its user to fill.
    resposta2 = new QTextEdit(this);
    resposta2->setObjectName(QStringLiteral("resposta2"));
    resposta2->setReadOnly(true);
    resposta2->setFixedHeight(80);
    rodape->addWidget(resposta2, 1);

    auto* botao = new QVBoxLayout;
    botao->addStretch(1);
    // The caption is passed with its length because the code relies on data() and size(), not on a
    // terminating null.
    enviar_cprb = new QPushButton(
        QString::fromUtf8(kCaptionEnviarAgora.data(), static_cast<int>(kCaptionEnviarAgora.size())),
        this);
    enviar_cprb->setObjectName(QStringLiteral("enviar_cprb"));
    enviar_cprb->setMinimumSize(140, 32);
    enviar_cprb->setEnabled(false);
    botao->addWidget(enviar_cprb);
    rodape->addLayout(botao);
    coluna->addLayout(rodape);

    // The panel only forwards the clicks: it neither hides itself nor sends anything.
    connect(Label33, &QToolButton::clicked, this, &TPainelCPRB::fecharClicado);
    connect(enviar_cprb, &QPushButton::clicked, this, &TPainelCPRB::enviarClicado);
}

// Runs once, from the constructor, after the columns exist. Mostrar does not repeat it, so the
// rows loaded later do not change the widths.
void TPainelCPRB::AjustarColunas() {
    // The widths are those of the screen's layout, but a header or an activity code never
    // shows cut: a column too narrow for them in this font is widened, and the panel with
    // it, so that every column shows whole.
    const QFontMetrics cabecalho(consulta2->horizontalHeader()->font());
    const QFontMetrics celula(consulta2->font());
    int total = 0;
    for (int c = 0; c < TTelaCPRB::kColunas; ++c) {
        // A header needs the margin on both sides. For the column of 47, a title measuring 40
        // pixels asks for 40 + 2 * 12 = 64, so the column becomes 64; a title of 20 asks for 44
        // and leaves it at 47.
        int largura = std::max(
            kLarguras[c],
            cabecalho.horizontalAdvance(Q(TTelaCPRB::Cabecalhos()[static_cast<std::size_t>(c)])) +
                2 * kMargem);
        // The sample strings set the room for cell texts: eight digits here, "100.00" for the
        // rate. They are measured in the cell font, which may differ from the header's.
        if (c == TTelaCPRB::kAtividade)
            largura =
                std::max(largura, celula.horizontalAdvance(QStringLiteral("00000000")) + kMargem);
        if (c == TTelaCPRB::kAliquota)
            largura =
                std::max(largura, celula.horizontalAdvance(QStringLiteral("100.00")) + kMargem);
        consulta2->setColumnWidth(c, largura);
        total += largura;
    }
    // Besides the columns, the grid needs its own frame on both sides and room for a vertical
    // scroll bar, or a horizontal bar would appear.
    const int grade = total + 2 * consulta2->frameWidth() +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, consulta2);
    // Adds the layout's side margins of 8, the panel's own frame and 4 pixels of slack. kLarguras
    // sums to 830; with a grid frame of 1 and a scroll bar of 16 that gives 848, then 848 + 16 + 4
    // + 4 = 872, and the panel keeps its 880. The max means that it only ever grows.
    resize(std::max(width(), grade + 2 * 8 + 2 * lineWidth() + 4), height());
}

// Can be called again after every change of the model, since each call rewrites the period, rows,
// totals, protocol and button.
void TPainelCPRB::Mostrar(const TTelaCPRB& tela, bool ocupado) {
    per9->setText(Q(tela.Periodo()));
    // The max covers a model with no rows at all, which would otherwise ask for -1.
    consulta2->setRowCount(std::max(tela.RowCount() - 1, 0));
    for (int linha = 1; linha < tela.RowCount(); ++linha)
        for (int c = 0; c < TTelaCPRB::kColunas; ++c) {
            // The table owns its items and deletes the one that setItem replaces, so a pointer to
            // a cell must not be kept across calls.
            auto* item = new QTableWidgetItem(Q(tela.Celula(linha, c)));
            item->setTextAlignment(Alinhamento(c));
            consulta2->setItem(linha - 1, c, item);
        }
    // Model row 3 is table row 2. A current row of 0 or less, or a model with just its header,
    // leaves the selection as it is.
    if (tela.Row() >= 1 && tela.RowCount() > 1) consulta2->setCurrentCell(tela.Row() - 1, 0);
    vlr1->SetValue(tela.Vlr1().ComoDouble());
    vlr2->SetValue(tela.Vlr2().ComoDouble());
    vlr3->SetValue(tela.Vlr3().ComoDouble());
    // The protocol shows whole, however long the service makes it.
    const QString protocolo = Q(tela.Protocolo());
    protocolo_2060->setText(protocolo);
    // 130 matches the width of the totals above and holds for an empty protocol too. The minimum
    // is set on each call, so it also comes down again for a shorter text.
    protocolo_2060->setMinimumWidth(
        std::max(130, protocolo_2060->fontMetrics().horizontalAdvance(protocolo) + 16));
    enviar_cprb->setText(Q(tela.EnviarCaption()));
    // The model's permission is not enough while a send is running: `ocupado` overrides it, which
    // blocks a second click.
    enviar_cprb->setEnabled(!ocupado && tela.EnviarHabilitado());
    Label33->setEnabled(!ocupado);
}

}  // namespace nv::app
