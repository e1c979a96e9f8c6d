#pragma once
// The author's note: a small dialog with the team's credits, opened by typing the
// letters K, V and T (in any order) in one of the program's entry controls.
#include <QDialog>
#include <QString>
#include <functional>

class QScrollArea;
class QTimer;

namespace nv::app {

// Three-position buffer of the trigger word KVT. Each letter fills its own position
// once; any other key empties the buffer.
class TGatilhoAutor {
  public:
    // Feeds one typed character; true when the buffer then holds the whole word.
    bool Alimentar(QChar c);
    void Limpar() { FBuffer = QStringLiteral("   "); }
    const QString& Buffer() const { return FBuffer; }

    // Opens the note for `dono`; tests replace it to count the openings.
    static std::function<void(QWidget* dono)> AbrirNota;

  private:
    QString FBuffer = QStringLiteral("   ");
};

class TNotaAutor : public QDialog {
    Q_OBJECT
  public:
    explicit TNotaAutor(QWidget* parent = nullptr);

    // Scroll position where the credits start again from the top.
    static constexpr int kPosicaoFinal = 552;
    static constexpr int kPassoPixels = 4;
    static constexpr int kIntervaloMs = 100;

    QScrollArea* Caixa() const { return FCaixa; }
    // One step of the timer: down by kPassoPixels, back to the top past kPosicaoFinal.
    void Rolar();

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    QScrollArea* FCaixa = nullptr;
    QTimer* FTimer = nullptr;
};

}  // namespace nv::app
