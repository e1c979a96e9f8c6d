#pragma once
// Amount entry: a right-aligned edit that shows Value formatted with DisplayFormat and
// reads what was typed back into Value on leaving. The separators are the control's
// own: "." for decimals, "," for thousands.
#include <QLineEdit>

#include "app/NotaAutor.h"

namespace nv::app {

class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
  public:
    static constexpr const char* kFormatoPadrao = ",0.00;(,0.00)";

    explicit TCurrencyEdit(QWidget* parent = nullptr);

    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& formato);
    double Value() const { return FValue; }
    void SetValue(double valor);
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alinhamento);

    // `valor` written with a number format of sections "positive;negative;zero"
    // (placeholders 0 and #, "." decimals, "," thousands, anything else literal; quoted
    // text literal). An empty format gives the shortest exact text.
    static QString Formatar(double valor, const QString& formato);
    // What leaving the field reads: digits and "." kept, negative when "-" or "("
    // appears. False when nothing or more than one "." remains.
    static bool Converter(const QString& texto, double& valor);

    const TGatilhoAutor& Gatilho() const { return FGatilho; }

  protected:
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

  private:
    void Exibir();

    QString FDisplayFormat = QString::fromLatin1(kFormatoPadrao);
    double FValue = 0;
    Qt::Alignment FAlignment = Qt::AlignRight;
    TGatilhoAutor FGatilho;
};

}  // namespace nv::app
