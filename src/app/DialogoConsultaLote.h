#pragma once
// The wait between two consultations of a lot still in processing: says which lot and
// when the next consultation goes, counts the seconds down and lets the user stop
// waiting (the lot then stays pending and is consulted again later).
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nv::app {

class TDialogoConsultaLote : public QDialog {
    Q_OBJECT
  public:
    explicit TDialogoConsultaLote(QWidget* parent = nullptr);

    // Waits `segundos` while the window keeps painting; false when "Cancelar" was pressed
    // (or the dialog closed).
    bool Aguardar(int segundos, int proxima, const QString& protocolo);

    QLabel* lblLote = nullptr;
    QProgressBar* barra = nullptr;
    QPushButton* btnCancelar = nullptr;

  private:
    bool FCancelado = false;
};

}  // namespace nv::app
