/*
 * Recognises a three-letter trigger word and shows a dialog whose credits scroll by themselves.
 * Alimentar only reports that the word is complete; calling AbrirNota and emptying the buffer are
 * left to the caller. The dialog builds a content widget taller than its window inside a scroll
 * area with hidden bars, and a timer moves the scroll position through Rolar until a mouse press
 * closes it.
 */
#include "app/NotaAutor.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace nv::app {

// exec() returns only after the note closes, so the dialog can live on the stack.
std::function<void(QWidget*)> TGatilhoAutor::AbrirNota = [](QWidget* dono) {
    TNotaAutor nota(dono);
    nota.exec();
};

bool TGatilhoAutor::Alimentar(QChar c) {
    // The comparisons are case-sensitive: a lowercase k counts as any other key and empties the
    // buffer.
    int posicao = -1;
    if (c == QLatin1Char('K'))
        posicao = 0;
    else if (c == QLatin1Char('V'))
        posicao = 1;
    else if (c == QLatin1Char('T'))
        posicao = 2;
    if (posicao < 0) {
        Limpar();
        return false;
    }
    // A repeated letter changes nothing: T, K, K, V gives "  T", "K T", "K T", "KVT". The buffer
    // stays full after a match, so another K, V or T returns true again until Limpar or a
    // different key empties it.
    if (FBuffer[posicao] == QLatin1Char(' ')) FBuffer[posicao] = c;
    return FBuffer == QLatin1String("KVT");
}

namespace {

// The team's emblem: a signed document with a check mark, drawn here instead of
// being shipped as an image.
QPixmap Emblema() {
    QPixmap imagem(120, 120);
    // A new pixmap has undefined contents, so it is cleared before painting.
    imagem.fill(Qt::transparent);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(Qt::white);
    QPainterPath folha;
    folha.moveTo(25, 10);
    folha.lineTo(80, 10);
    folha.lineTo(100, 30);
    folha.lineTo(100, 110);
    folha.lineTo(25, 110);
    folha.closeSubpath();
    p.drawPath(folha);
    // These two lines close the triangle of the folded corner against the sheet's slanted edge.
    p.drawLine(80, 10, 80, 30);
    p.drawLine(80, 30, 100, 30);
    p.setPen(QPen(QColor(120, 120, 120), 2));
    for (int y = 40; y <= 70; y += 10) p.drawLine(35, y, 90, y);
    p.setPen(QPen(QColor(0, 120, 60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygon({QPoint(40, 88), QPoint(55, 100), QPoint(85, 76)}));
    return imagem;
}

// The label is created without a parent; adding it to the layout of `conteudo` gives it one.
QLabel* Texto(const QString& texto, int pontos, bool negrito) {
    auto* rotulo = new QLabel(texto);
    rotulo->setAlignment(Qt::AlignHCenter);
    rotulo->setWordWrap(true);
    QFont fonte = rotulo->font();
    fonte.setPointSize(pontos);
    fonte.setBold(negrito);
    rotulo->setFont(fonte);
    return rotulo;
}

}  // namespace

TNotaAutor::TNotaAutor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("NotaAutor"));
    setWindowTitle(QStringLiteral("Nota do Autor"));
    setFixedSize(336, 281);

    FCaixa = new QScrollArea(this);
    FCaixa->setObjectName(QStringLiteral("caixa"));
    FCaixa->setGeometry(0, 0, 336, 281);
    FCaixa->setFrameShape(QFrame::NoFrame);
    FCaixa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FCaixa->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FCaixa->setStyleSheet(QStringLiteral("background-color: silver;"));

    // Tall enough to scroll past the restart position.
    auto* conteudo = new QWidget;
    // The height is 552 + 281 + 40 = 873, so the bar reaches 873 - 281 = 592. It must exceed
    // kPosicaoFinal, or the value would stick at the bottom and Rolar would never restart.
    conteudo->setFixedSize(336, kPosicaoFinal + 281 + 40);
    auto* coluna = new QVBoxLayout(conteudo);
    // The top margin of 290 is larger than the visible 281, so the box opens empty and the credits
    // rise from below.
    coluna->setContentsMargins(16, 290, 16, 16);
    coluna->setSpacing(8);
    auto* figura = new QLabel;
    figura->setPixmap(Emblema());
    figura->setAlignment(Qt::AlignHCenter);
    coluna->addWidget(figura);
    coluna->addWidget(Texto(QStringLiteral("EFD - Reinf"), 14, true));
    coluna->addWidget(Texto(QStringLiteral("Versão 1.10"), 10, false));
    coluna->addWidget(Texto(QStringLiteral("Feito pela equipe do EFD-Reinf Desktop"), 10, true));
    coluna->addWidget(Texto(QStringLiteral("Geração, assinatura e envio dos eventos da EFD-Reinf "
                                           "a partir dos dados do ERP."),
                            9, false));
    coluna->addWidget(Texto(
        QStringLiteral("Construído sobre Qt, libxml2, OpenSSL, libcurl e libp11."), 9, false));
    coluna->addWidget(Texto(QStringLiteral("Obrigado por usar!"), 10, true));
    coluna->addStretch(1);
    FCaixa->setWidget(conteudo);

    // A click anywhere in the box closes the note.
    FCaixa->viewport()->installEventFilter(this);
    conteudo->installEventFilter(this);
    // findChildren lists only the widgets that exist now, so this comes after the labels are
    // added.
    for (QWidget* filho : conteudo->findChildren<QWidget*>()) filho->installEventFilter(this);

    FTimer = new QTimer(this);
    FTimer->setInterval(kIntervaloMs);
    connect(FTimer, &QTimer::timeout, this, &TNotaAutor::Rolar);
    FTimer->start();

    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
}

void TNotaAutor::Rolar() {
    QScrollBar* barra = FCaixa->verticalScrollBar();
    // The test is strict: 552 still steps to 556, and the next tick returns to 0. A full round
    // takes 140 ticks, about 14 seconds.
    if (barra->value() > kPosicaoFinal)
        barra->setValue(0);
    else
        barra->setValue(barra->value() + kPassoPixels);
}

bool TNotaAutor::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() == QEvent::MouseButtonPress) {
        accept();
        // Returning true stops the press from reaching the widget under it.
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

}  // namespace nv::app
