#pragma once
// The R-2060 screen `tela4`: the period, the ledger's CPRB revenue accounts of the month
// with their revenue and tax, the three totals and the button that generates (or sends)
// the event. It draws the workflow's screen model (TTelaCPRB); the window runs the send.
#include <QFrame>

#include "workflow/TelaCPRB.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QToolButton;

namespace nv::app {

class TCurrencyEdit;

class TPainelCPRB : public QFrame {
    Q_OBJECT
  public:
    // Widths of the columns of `consulta2`, in its order, and the room a cell's text needs
    // beside it.
    static constexpr int kLarguras[TTelaCPRB::kColunas] = {56, 91, 366, 114, 58, 47, 98};
    static constexpr int kMargem = 12;

    explicit TPainelCPRB(QWidget* parent = nullptr);

    // The controls from the model; `ocupado` (a send running) keeps the button and the
    // close label disabled.
    void Mostrar(const TTelaCPRB& tela, bool ocupado = false);

    // --- controls, named as the window names them
    QLabel* Label32 = nullptr;       // the title
    QToolButton* Label33 = nullptr;  // "X": closes the panels
    QLineEdit* per9 = nullptr;
    QTableWidget* consulta2 = nullptr;
    TCurrencyEdit *vlr1 = nullptr, *vlr2 = nullptr, *vlr3 = nullptr;
    QLabel* lblProtocolo = nullptr;
    QLineEdit* protocolo_2060 = nullptr;
    QTextEdit* resposta2 = nullptr;
    QPushButton* enviar_cprb = nullptr;

  signals:
    void fecharClicado();
    void enviarClicado();

  private:
    void AjustarColunas();
};

}  // namespace nv::app
