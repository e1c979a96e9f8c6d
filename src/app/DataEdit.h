#pragma once
// Date entry: a masked edit "dd/mm/yyyy" that completes a missing year or month and
// year on leaving, expands two-digit years and refuses impossible dates.
#include <QDate>
#include <QLineEdit>
#include <functional>

#include "app/NotaAutor.h"

namespace nv::app {

class TDataEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
  public:
    explicit TDataEdit(QWidget* parent = nullptr);

    // 0: an empty field gets today's date on leaving; any other value leaves it empty.
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    static constexpr const char* kMensagemIncoerente = "Data informada, incoerente...";

    enum class TCompletar { Vazio, Valida, Invalida };
    // What leaving the field makes of `texto` (the masked text, blanks in the places
    // not typed): the completed date in `resultado` when valid.
    static TCompletar Completar(const QString& texto, const QDate& hoje, QString& resultado);

    // Today's date; tests fix it.
    static std::function<QDate()> Hoje;

    const TGatilhoAutor& Gatilho() const { return FGatilho; }

  protected:
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

  private:
    void Sair();

    int FTag = 0;
    bool FSaindo = false;
    TGatilhoAutor FGatilho;
};

}  // namespace nv::app
