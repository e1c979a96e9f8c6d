#pragma once
// A titled group of radio buttons with one current item (or none), addressed by index.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace nv::app {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& titulo, const QStringList& itens, QWidget* parent = nullptr,
                Qt::Orientation orientacao = Qt::Vertical);

    // -1 when no item is chosen.
    int ItemIndex() const;
    void SetItemIndex(int indice);
    QRadioButton* Botao(int indice) const;
    int Count() const;

  signals:
    // The user chose an item (not emitted by SetItemIndex).
    void Clicado(int indice);

  private:
    QButtonGroup* FGrupo = nullptr;
};

}  // namespace nv::app
