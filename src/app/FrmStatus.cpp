/*
 * Builds a small fixed-size window, a title strip above a message label, and shows it with a new
 * text each time. The labels are made once in the constructor and owned by the window; Exibir only
 * replaces the message, repositions and raises, so it can be called again for each stage.
 */
#include "app/FrmStatus.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nv::app {

TfrmStatus::TfrmStatus(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmStatus"));
    setFixedSize(481, 53);
    // Showing the window must not take the focus from the one in use.
    setAttribute(Qt::WA_ShowWithoutActivating);

    // The black frame of 2 pixels around the two lines.
    setAutoFillBackground(true);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Qt::black);
    setPalette(paleta);
    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(2, 2, 2, 2);
    coluna->setSpacing(0);

    auto* titulo = new QLabel(QString::fromUtf8(kTitulo), this);
    titulo->setObjectName(QStringLiteral("lblTitulo"));
    titulo->setFixedHeight(19);
    titulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titulo->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background-color: silver; font-family: Tahoma; font-size: 13px;"
        " padding-left: 4px; }"));
    coluna->addWidget(titulo);

    FlblStatus = new QLabel(this);
    FlblStatus->setObjectName(QStringLiteral("lblStatus"));
    FlblStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    FlblStatus->setStyleSheet(QStringLiteral("QLabel { background-color: gray; color: white; }"));
    // The stretch gives the message the height left over: 53 - 2 * 2 - 19 = 30 pixels.
    coluna->addWidget(FlblStatus, 1);
}

void TfrmStatus::Exibir(const QString& texto) {
    FlblStatus->setText(texto);
    if (QWidget* dono = parentWidget()) {
        // The top-level window's geometry is in screen coordinates, which move() needs here; a
        // child's would be relative to its own parent.
        const QWidget* janela = dono->window();
        move(janela->geometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

}  // namespace nv::app
