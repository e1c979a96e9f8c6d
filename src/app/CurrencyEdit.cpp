/*
 * Turns a number into text through a mask and reads the typed text back, inside a line edit that
 * filters its keys. Formatar picks the section for the sign of the value and AplicarSecao fills it
 * in; Converter goes the other way. FValue holds the number and the text is its rendering, so
 * setters change the field and then call Exibir. While the user types, FValue keeps the old
 * number: focusOutEvent is where the text is read and shown formatted again.
 */
#include "app/CurrencyEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <cmath>

#include "app/Dialogos.h"

namespace nv::app {

namespace {

// Switching windows or opening a popup such as the context menu must not count as leaving, or
// half-typed text would be read and reformatted.
bool EntreJanelas(const QFocusEvent* evento) {
    return evento->reason() == Qt::ActiveWindowFocusReason ||
           evento->reason() == Qt::PopupFocusReason;
}

void Negrito(QWidget* w, bool negrito) {
    QFont fonte = w->font();
    fonte.setBold(negrito);
    w->setFont(fonte);
}

// The sections of a format, split at ";" outside quotes.
QStringList Secoes(const QString& formato) {
    // Quotes stay in the pieces because AplicarSecao still needs them to tell literal text from
    // placeholders.
    QStringList secoes;
    QString atual;
    QChar aspa;
    for (QChar c : formato) {
        if (!aspa.isNull()) {
            if (c == aspa) aspa = QChar();
            atual += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspa = c;
            atual += c;
        } else if (c == QLatin1Char(';')) {
            secoes << atual;
            atual.clear();
        } else {
            atual += c;
        }
    }
    // Appended even when empty, so the list has at least one section and Formatar can use at(0).
    secoes << atual;
    return secoes;
}

bool Marcador(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') ||
           c == QLatin1Char(',');
}

// Literal text: quotes removed.
QString Literal(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c != QLatin1Char('"') && c != QLatin1Char('\'')) r += c;
    return r;
}

// One section applied to a non-negative value.
QString AplicarSecao(double valor, const QString& secao) {
    int primeiro = -1, ultimo = -1;
    QChar aspa;
    for (int i = 0; i < secao.size(); ++i) {
        const QChar c = secao.at(i);
        if (!aspa.isNull()) {
            if (c == aspa) aspa = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            aspa = c;
            continue;
        }
        if (Marcador(c)) {
            if (primeiro < 0) primeiro = i;
            ultimo = i;
        }
    }
    // A section without placeholders shows just its text, with no number.
    if (primeiro < 0) return Literal(secao);
    const QString prefixo = Literal(secao.left(primeiro));
    const QString sufixo = Literal(secao.mid(ultimo + 1));
    const QString mascara = secao.mid(primeiro, ultimo - primeiro + 1);

    const bool milhar = mascara.contains(QLatin1Char(','));
    const int ponto = mascara.indexOf(QLatin1Char('.'));
    const QString inteira = ponto < 0 ? mascara : mascara.left(ponto);
    const QString fracao = ponto < 0 ? QString() : mascara.mid(ponto + 1);
    const int minInteiros = static_cast<int>(inteira.count(QLatin1Char('0')));
    const int minDecimais = static_cast<int>(fracao.count(QLatin1Char('0')));
    // Each "#" allows one more decimal that is dropped when it is a trailing zero: "0.0#" shows
    // 2.5 as "2.5" and 2 as "2.0".
    const int maxDecimais = minDecimais + static_cast<int>(fracao.count(QLatin1Char('#')));

    QString numero = QString::number(valor, 'f', maxDecimais);
    QString parteInteira = numero, parteFracao;
    const int p = static_cast<int>(numero.indexOf(QLatin1Char('.')));
    if (p >= 0) {
        parteInteira = numero.left(p);
        parteFracao = numero.mid(p + 1);
    }
    while (parteFracao.size() > minDecimais && parteFracao.endsWith(QLatin1Char('0')))
        parteFracao.chop(1);
    // Without a "0" before the point a lone zero disappears, so "#.00" shows 0.5 as ".50".
    if (parteInteira == QLatin1String("0") && minInteiros == 0) parteInteira.clear();
    while (parteInteira.size() < minInteiros) parteInteira.prepend(QLatin1Char('0'));
    // Goes from right to left so that an inserted comma does not shift the positions still to
    // come: 1234567 becomes 1234,567 and then 1,234,567.
    if (milhar)
        for (int i = static_cast<int>(parteInteira.size()) - 3; i > 0; i -= 3)
            parteInteira.insert(i, QLatin1Char(','));

    QString r = prefixo + parteInteira;
    if (!parteFracao.isEmpty()) r += QLatin1Char('.') + parteFracao;
    return r + sufixo;
}

}  // namespace

QString TCurrencyEdit::Formatar(double valor, const QString& formato) {
    if (formato.isEmpty()) return QString::number(valor, 'g', 15);
    const QStringList secoes = Secoes(formato);
    if (valor == 0 && secoes.size() >= 3 && !secoes.at(2).isEmpty())
        return AplicarSecao(0, secoes.at(2));
    if (valor < 0) {
        // The section gets the absolute value, as its own literals, such as parentheses, carry the
        // sign.
        if (secoes.size() >= 2 && !secoes.at(1).isEmpty())
            return AplicarSecao(std::fabs(valor), secoes.at(1));
        const QString positivo = AplicarSecao(std::fabs(valor), secoes.at(0));
        // A value that rounds to zero shows no sign.
        return positivo.contains(QRegularExpression(QStringLiteral("[1-9]")))
                   ? QLatin1Char('-') + positivo
                   : positivo;
    }
    return AplicarSecao(valor, secoes.at(0));
}

// Reads "(1,234.50)" as -1234.5: commas are dropped and the sign is looked for anywhere in the
// text. On failure valor is left untouched.
bool TCurrencyEdit::Converter(const QString& texto, double& valor) {
    QString numero;
    for (QChar c : texto)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) numero += c;
    if (numero.isEmpty() || numero.count(QLatin1Char('.')) > 1 || numero == QLatin1String("."))
        return false;
    bool ok = false;
    double lido =
        QLocale::c().toDouble(numero.startsWith(QLatin1Char('.')) ? QLatin1Char('0') + numero
                              : numero.endsWith(QLatin1Char('.')) ? numero + QLatin1Char('0')
                                                                  : numero,
                              &ok);
    // Also refuses a run of digits too large for a double.
    if (!ok || !std::isfinite(lido)) return false;
    if (texto.contains(QLatin1Char('-')) || texto.contains(QLatin1Char('('))) lido = -lido;
    valor = lido;
    return true;
}

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : QLineEdit(parent) {
    resize(100, 23);
    setAlignment(FAlignment | Qt::AlignVCenter);
    // Needed here because SetValue(0) on a new field returns early and would leave it blank.
    Exibir();
}

void TCurrencyEdit::SetDisplayFormat(const QString& formato) {
    if (formato == FDisplayFormat) return;
    FDisplayFormat = formato;
    Exibir();
}

void TCurrencyEdit::SetValue(double valor) {
    if (valor == FValue) return;
    FValue = valor;
    Exibir();
}

void TCurrencyEdit::SetAlignment(Qt::Alignment alinhamento) {
    // Vertical bits are dropped, since the text stays centred vertically.
    FAlignment = alinhamento & Qt::AlignHorizontal_Mask;
    setAlignment(FAlignment | Qt::AlignVCenter);
}

void TCurrencyEdit::Exibir() {
    setText(Formatar(FValue, FDisplayFormat));
}

void TCurrencyEdit::focusInEvent(QFocusEvent* evento) {
    QLineEdit::focusInEvent(evento);
    if (EntreJanelas(evento)) return;
    FGatilho.Limpar();
    Negrito(this, true);
    // Selecting waits for the event loop, because the mouse press that gave the focus would undo
    // it; by then the focus may have moved on.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus()) selectAll();
    });
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* evento) {
    QLineEdit::focusOutEvent(evento);
    if (EntreJanelas(evento)) return;
    FGatilho.Limpar();
    Negrito(this, false);
    double lido = 0;
    // Empty or unreadable text beeps and keeps the previous FValue, which Exibir then puts back.
    if (Converter(text(), lido))
        FValue = lido;
    else
        TDialogos::Bipe();
    // Called directly because SetValue skips an equal value, and a typed "5" must become "5.00"
    // even when FValue was already 5.
    Exibir();
}

void TCurrencyEdit::keyPressEvent(QKeyEvent* evento) {
    const QString texto = evento->text();
    const int tecla = evento->key();
    const bool digitado =
        !texto.isEmpty() && (texto.at(0).isPrint() || tecla == Qt::Key_Backspace ||
                             tecla == Qt::Key_Return || tecla == Qt::Key_Enter);
    if (!digitado) {
        QLineEdit::keyPressEvent(evento);
        return;
    }
    const QChar c = texto.at(0);
    // Fed before the filter below, so it also receives characters the field refuses.
    if (FGatilho.Alimentar(c)) {
        FGatilho.Limpar();
        evento->accept();
        TGatilhoAutor::AbrirNota(this);
        return;
    }
    // A typed comma becomes the decimal point; left as a comma, "12,5" would be read as 125.
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
        insert(QStringLiteral("."));
        evento->accept();
        return;
    }
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
        tecla == Qt::Key_Backspace || tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(evento);
        return;
    }
    // Other printable characters are swallowed here, so they neither enter the text nor reach the
    // parent widget.
    evento->accept();
}

}  // namespace nv::app
