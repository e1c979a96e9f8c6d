#include "app/DataEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include "app/Dialogos.h"

namespace nv::app {

std::function<QDate()> TDataEdit::Hoje = [] { return QDate::currentDate(); };

namespace {

bool EmBranco(const QString& s) {
    return s.trimmed().isEmpty();
}

// A part of the date: digits only once its blanks are dropped.
bool Numero(const QString& parte, int& valor) {
    const QString t = parte.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    valor = t.toInt();
    return true;
}

// Focus changes caused by another window (a dialog opening, the window losing the
// focus) are not the user entering or leaving the field.
bool EntreJanelas(const QFocusEvent* evento) {
    return evento->reason() == Qt::ActiveWindowFocusReason ||
           evento->reason() == Qt::PopupFocusReason;
}

void Negrito(QWidget* w, bool negrito) {
    QFont fonte = w->font();
    fonte.setBold(negrito);
    w->setFont(fonte);
}

}  // namespace

TDataEdit::TDataEdit(QWidget* parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("99/99/9999; "));
    resize(80, 23);
}

TDataEdit::TCompletar TDataEdit::Completar(const QString& texto, const QDate& hoje,
                                           QString& resultado) {
    const QString t = texto.leftJustified(10, QLatin1Char(' '));
    QString dia = t.mid(0, 2), mes = t.mid(3, 2), ano = t.mid(6, 4);
    if (EmBranco(dia) && EmBranco(mes) && EmBranco(ano)) return TCompletar::Vazio;
    if (!EmBranco(dia) && !EmBranco(mes) && EmBranco(ano)) {
        ano = QString::number(hoje.year());
    } else if (!EmBranco(dia) && EmBranco(mes) && EmBranco(ano)) {
        mes = QStringLiteral("%1").arg(hoje.month(), 2, 10, QLatin1Char('0'));
        ano = QString::number(hoje.year());
    }
    int d = 0, m = 0, a = 0;
    if (!Numero(dia, d) || !Numero(mes, m) || !Numero(ano, a)) return TCompletar::Invalida;
    // Short years: above 50 the 1900s, up to 50 the 2000s; longer ones stay as typed. A
    // one-digit year is taken the same way ("5" is 2005, not the year 205).
    const bool seculo = a < 100;
    if (seculo) a += a > 50 ? 1900 : 2000;
    const QDate data(a, m, d);
    if (!data.isValid()) return TCompletar::Invalida;
    resultado = QStringLiteral("%1/%2/%3")
                    .arg(d, 2, 10, QLatin1Char('0'))
                    .arg(m, 2, 10, QLatin1Char('0'))
                    .arg(seculo ? QString::number(a) : ano.trimmed());
    return TCompletar::Valida;
}

void TDataEdit::focusInEvent(QFocusEvent* evento) {
    QLineEdit::focusInEvent(evento);
    if (EntreJanelas(evento)) return;
    FGatilho.Limpar();
    Negrito(this, true);
    // After the mouse press that gave the focus, which would drop the selection.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus()) selectAll();
    });
}

void TDataEdit::focusOutEvent(QFocusEvent* evento) {
    QLineEdit::focusOutEvent(evento);
    if (EntreJanelas(evento) || FSaindo) return;
    FGatilho.Limpar();
    Negrito(this, false);
    Sair();
}

void TDataEdit::Sair() {
    QString data;
    switch (Completar(displayText(), Hoje(), data)) {
        case TCompletar::Vazio:
            if (FTag == 0) setText(Hoje().toString(QStringLiteral("dd/MM/yyyy")));
            return;
        case TCompletar::Valida:
            setText(data);
            return;
        case TCompletar::Invalida:
            break;
    }
    FSaindo = true;
    TDialogos::Mensagem(this, QString::fromUtf8(kMensagemIncoerente));
    clear();
    TDialogos::Bipe();
    setFocus(Qt::OtherFocusReason);
    FSaindo = false;
}

void TDataEdit::keyPressEvent(QKeyEvent* evento) {
    const QString texto = evento->text();
    const bool digitado =
        !texto.isEmpty() && (texto.at(0).isPrint() || evento->key() == Qt::Key_Backspace ||
                             evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter);
    // Keys that type nothing (arrows, Delete, shortcuts) work as in any edit.
    if (!digitado) {
        QLineEdit::keyPressEvent(evento);
        return;
    }
    if (FGatilho.Alimentar(texto.at(0))) {
        FGatilho.Limpar();
        evento->accept();
        TGatilhoAutor::AbrirNota(this);
        return;
    }
    const QChar c = texto.at(0);
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || evento->key() == Qt::Key_Backspace ||
        evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(evento);
        return;
    }
    evento->accept();
}

}  // namespace nv::app
