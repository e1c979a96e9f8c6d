#pragma once
// The small borderless window shown while the component talks to the web service.
#include <QWidget>

class QLabel;

namespace nv::app {

class TfrmStatus : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmStatus(QWidget* parent = nullptr);

    static constexpr const char* kTitulo = "Processo de envio - Status";

    QLabel* lblStatus() const { return FlblStatus; }
    // Shows `texto`, centred on the parent window, in front.
    void Exibir(const QString& texto);

  private:
    QLabel* FlblStatus = nullptr;
};

}  // namespace nv::app
