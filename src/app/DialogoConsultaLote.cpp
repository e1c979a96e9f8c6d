/*
 * Shows a countdown and holds its caller in a nested event loop until the time is up or the user
 * gives up. In Aguardar a 100 ms timer refreshes the text and the bar and also decides when the
 * loop ends. The button sets FCancelado and rejects; the answer comes from that flag and the
 * visibility, read together once the loop has ended.
 */
#include "app/DialogoConsultaLote.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nv::app {

TDialogoConsultaLote::TDialogoConsultaLote(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DialogoConsultaLote"));
    setWindowTitle(QStringLiteral("Consulta do lote"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumWidth(520);
    auto* coluna = new QVBoxLayout(this);
    lblLote = new QLabel(this);
    lblLote->setObjectName(QStringLiteral("lblLote"));
    lblLote->setWordWrap(true);
    coluna->addWidget(lblLote);
    barra = new QProgressBar(this);
    barra->setObjectName(QStringLiteral("barra"));
    barra->setTextVisible(false);
    coluna->addWidget(barra);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setToolTip(
        QStringLiteral("Parar de aguardar: o lote continua pendente e será consultado de novo "
                       "na próxima abertura do programa."));
    botoes->addWidget(btnCancelar);
    coluna->addLayout(botoes);
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        FCancelado = true;
        reject();
    });
}

bool TDialogoConsultaLote::Aguardar(int segundos, int proxima, const QString& protocolo) {
    // A flag left set by an earlier wait would end this one at its first tick and return false.
    FCancelado = false;
    const int total = segundos * 1000;
    barra->setRange(0, total);
    barra->setValue(0);
    show();
    raise();
    QElapsedTimer relogio;
    relogio.start();
    QEventLoop laco;
    QTimer passo;
    passo.setInterval(100);
    auto atualizar = [&] {
        const int decorrido = static_cast<int>(relogio.elapsed());
        // Rounded up, so 0 shows only once the time is over: with a total of 5000, 4001 ms elapsed
        // gives (999 + 999) / 1000 = 1.
        const int resta = std::max(0, (total - decorrido + 999) / 1000);
        lblLote->setText(QStringLiteral("O lote %1 ainda está em processamento na Receita Federal.\n"
                                        "Consulta %2 em %3 s.")
                             .arg(protocolo)
                             .arg(proxima)
                             .arg(resta));
        barra->setValue(std::min(decorrido, total));
        if (FCancelado || !isVisible() || decorrido >= total) laco.quit();
    };
    connect(&passo, &QTimer::timeout, &laco, atualizar);
    connect(this, &QDialog::finished, &laco, &QEventLoop::quit);
    // Fills the label before it is measured. quit() has no effect before exec(), so even a wait of
    // 0 seconds ends at the first tick.
    atualizar();
    // The text is known only now: the dialog takes the height its lines need.
    adjustSize();
    passo.start();
    laco.exec();
    passo.stop();
    // Tested before hide(), which would make isVisible() false.
    const bool continuar = !FCancelado && isVisible();
    hide();
    return continuar;
}

}  // namespace nv::app
