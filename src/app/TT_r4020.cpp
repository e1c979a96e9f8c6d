/*
 * Builds the editor for R-4020 payment records: the CNPJ, the common fields taken from
 * TEditorPagamento, and eleven amounts. Each amount is created through Montante with the column it
 * stands for, so the class needs no loading, saving or clearing code of its own. The constructor
 * first creates the controls, then lays them out and last sets their order.
 */
#include "app/TT_r4020.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/CurrencyEdit.h"
#include "app/DataEdit.h"

namespace nv::app {

TT_r4020::TT_r4020(TBancoDados& banco, std::string codEmpresa, QWidget* parent)
    : TEditorPagamento(banco, std::move(codEmpresa), TTipoEventoReinf::teR4020,
                       QString::fromUtf8(kCaption), parent) {
    setObjectName(QStringLiteral("T_r4020"));
    // Fourteen digits and four separators give the mask's 18 characters.
    cnpj = CampoMascarado("cnpj", QStringLiteral("99.999.999/9999-99; "), 18);
    cnpj->setFixedWidth(150);
    // These calls must come before `pares`, which copies the pointers as they stand at that
    // moment.
    bru = Montante("bru", "RI_VLR_BRU");
    bas = Montante("bas", "RI_VLR_BAS");
    ir = Montante("ir", "RI_VLR_IR");
    agr_bas = Montante("agr_bas", "RI_AGR_BAS");
    agr_vlr = Montante("agr_vlr", "RI_AGREG");
    csl_bas = Montante("csl_bas", "RI_CSL_BAS");
    csl_vlr = Montante("csl_vlr", "RI_CSLL");
    cof_bas = Montante("cof_bas", "RI_COF_BAS");
    cof_vlr = Montante("cof_vlr", "RI_COFINS");
    pis_bas = Montante("pis_bas", "RI_PIS_BAS");
    pis_vlr = Montante("pis_vlr", "RI_PIS");

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    int l = 0;
    g->addWidget(Rotulo(QStringLiteral("Apuração:")), l, 0);
    g->addWidget(apu, l++, 1);
    g->addWidget(Rotulo(QStringLiteral("CNPJ")), l, 0);
    g->addWidget(cnpj, l, 1);
    g->addWidget(Rotulo(QStringLiteral("Nome:")), l, 2, Qt::AlignRight);
    g->addWidget(nom, l++, 3, 1, 3);
    g->addWidget(Rotulo(QStringLiteral("Natureza")), l, 0);
    g->addWidget(nat, l++, 1, 1, 5);
    g->addWidget(Rotulo(QStringLiteral("Data:")), l, 0);
    g->addWidget(dat, l++, 1);
    // Each base beside its value.
    const std::pair<const char*, TCurrencyEdit*> pares[][2] = {
        {{"Rendimento Bruto:", bru}, {nullptr, nullptr}},
        {{"Base:", bas}, {"IR:", ir}},
        {{"Base Agregado:", agr_bas}, {"Agregado:", agr_vlr}},
        {{"Base CSLL:", csl_bas}, {"CSLL:", csl_vlr}},
        {{"Base CofinsL:", cof_bas}, {"Cofins:", cof_vlr}},
        {{"Base Pis:", pis_bas}, {"Pis:", pis_vlr}},
    };
    // A null second control marks a line with one amount, as with the gross income; its null label
    // is then not read either.
    for (const auto& linha : pares) {
        g->addWidget(Rotulo(QString::fromUtf8(linha[0].first)), l, 0);
        g->addWidget(linha[0].second, l, 1);
        if (linha[1].second) {
            g->addWidget(Rotulo(QString::fromUtf8(linha[1].first)), l, 2, Qt::AlignRight);
            g->addWidget(linha[1].second, l, 3);
        }
        ++l;
    }
    g->setColumnStretch(5, 1);
    Montar(g);
    // Each base comes before its value, as on the screen; a new amount needs a place both here and
    // in `pares`.
    OrdemDosCampos({apu, cnpj, nom, nat, dat, bru, bas, ir, agr_bas, agr_vlr, csl_bas, csl_vlr,
                    cof_bas, cof_vlr, pis_bas, pis_vlr});
}

}  // namespace nv::app
