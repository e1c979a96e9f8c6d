/*
 * Wraps a QButtonGroup so that radio buttons are read and set by position. Each button's group id
 * is its index in the list given to the constructor, so the other methods need no table of their
 * own.
 */
#include "app/RadioGroup.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>

namespace nv::app {

TRadioGroup::TRadioGroup(const QString& titulo, const QStringList& itens, QWidget* parent,
                         Qt::Orientation orientacao)
    : QGroupBox(titulo, parent) {
    FGrupo = new QButtonGroup(this);
    auto* caixa = new QBoxLayout(
        orientacao == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    caixa->setContentsMargins(8, 4, 8, 4);
    caixa->setSpacing(2);
    for (int i = 0; i < itens.size(); ++i) {
        auto* botao = new QRadioButton(itens.at(i), this);
        FGrupo->addButton(botao, i);
        caixa->addWidget(botao);
    }
    // The stretch takes up the spare width, keeping the buttons together on the left.
    if (orientacao == Qt::Horizontal) caixa->addStretch(1);
    connect(FGrupo, &QButtonGroup::idClicked, this, &TRadioGroup::Clicado);
}

int TRadioGroup::ItemIndex() const {
    return FGrupo->checkedId();
}

void TRadioGroup::SetItemIndex(int indice) {
    // Any index without a button, -1 included, clears the choice.
    if (QAbstractButton* botao = FGrupo->button(indice)) {
        botao->setChecked(true);
        return;
    }
    // No item: the exclusive group would keep the checked one.
    FGrupo->setExclusive(false);
    for (QAbstractButton* b : FGrupo->buttons()) b->setChecked(false);
    // Exclusivity must come back, or later clicks could leave several buttons checked.
    FGrupo->setExclusive(true);
}

QRadioButton* TRadioGroup::Botao(int indice) const {
    // Gives null for an index without a button.
    return qobject_cast<QRadioButton*>(FGrupo->button(indice));
}

int TRadioGroup::Count() const {
    return static_cast<int>(FGrupo->buttons().size());
}

}  // namespace nv::app
