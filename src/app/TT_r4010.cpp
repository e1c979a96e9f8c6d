/*
 * Builds the editor for R-4010 payment records and maps the fields it adds to the common ones: the
 * thirteenth-salary box, five dependant rows, the accumulated-income box and three amounts. The
 * constructor creates the controls and fills FDependentes, the table that the loading, saving,
 * clearing and column lookup methods walk. Row n of that table, counted from 0, stands for the
 * columns RI_DE(n+1)_CPF, _TIP and _DES, so those methods must build the same names. The period,
 * name, nature and date controls come from TEditorPagamento.
 */
#include "app/TT_r4010.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/CurrencyEdit.h"
#include "app/DataEdit.h"

namespace nv::app {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TT_r4010::TT_r4010(TBancoDados& banco, std::string codEmpresa, QWidget* parent)
    : TEditorPagamento(banco, std::move(codEmpresa), TTipoEventoReinf::teR4010,
                       QString::fromUtf8(kCaption), parent) {
    setObjectName(QStringLiteral("T_r4010"));
    // Eleven digits and three separators give 14 characters; the space after the semicolon is the
    // mask's blank character.
    const QString mascaraCpf = QStringLiteral("999.999.999-99; ");

    d13 = new QCheckBox(QStringLiteral("13ª Salário"), this);
    d13->setObjectName(QStringLiteral("d13"));
    d13->installEventFilter(this);
    // The flag is part of the record's key, so a click runs the same key check as leaving `cpf`.
    // `clicked` does not fire on setChecked, so setting the box from code starts no check.
    connect(d13, &QCheckBox::clicked, this, [this] { cpfExit(); });
    cpf = CampoMascarado("cpf", mascaraCpf, 14);
    cpf->setFixedWidth(120);

    // Addresses of the numbered members, so that one loop can create them and also enter them in
    // FDependentes.
    QLineEdit** cpfs[] = {&cpf1, &cpf2, &cpf3, &cpf4, &cpf5};
    QComboBox** tipos[] = {&tip1, &tip2, &tip3, &tip4, &tip5};
    QLineEdit** descricoes[] = {&des1, &des2, &des3, &des4, &des5};
    QStringList relacoes;
    // A string_view need not end in a null, hence the explicit size.
    for (std::string_view item : kItensRelacao)
        relacoes << QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
    for (int n = 0; n < 5; ++n) {
        const std::string sufixo = std::to_string(n + 1);
        *cpfs[n] = CampoMascarado(("cpf" + sufixo).c_str(), mascaraCpf, 14);
        (*cpfs[n])->setFixedWidth(120);
        auto* tipo = new QComboBox(this);
        tipo->setObjectName(Q("tip" + sufixo));
        tipo->addItems(relacoes);
        // Filling an empty combo selects its first item. Going back to -1 afterwards leaves the
        // row without a relation and lets the placeholder show.
        tipo->setCurrentIndex(-1);
        tipo->setPlaceholderText(QStringLiteral("Relação"));
        tipo->setMinimumWidth(240);
        tipo->installEventFilter(this);
        *tipos[n] = tipo;
        auto* descricao = new QLineEdit(this);
        descricao->setObjectName(Q("des" + sufixo));
        // The limit also cuts text set from code, so a longer stored description is shown with its
        // first 30 characters.
        descricao->setMaxLength(30);
        descricao->setPlaceholderText(QStringLiteral("Descrição"));
        descricao->installEventFilter(this);
        *descricoes[n] = descricao;
        FDependentes[static_cast<std::size_t>(n)] = {*cpfs[n], tipo, descricao};
    }

    bru = Montante("bru", "RI_VLR_BRU");
    tri = Montante("tri", "RI_VLR_TRI");
    ir = Montante("ir", "RI_VLR_IR");
    rra = new QCheckBox(QStringLiteral("Rendimento Recebido Acumuladamente"), this);
    rra->setObjectName(QStringLiteral("rra"));
    rra->installEventFilter(this);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    // Current grid row; the last widget of a row advances it. The grid has eight columns: a
    // dependant row uses 1 + 1 + 3 + 3.
    int l = 0;
    g->addWidget(Rotulo(QStringLiteral("Apuração:")), l, 0);
    g->addWidget(apu, l, 1);
    g->addWidget(d13, l++, 2, 1, 2);
    g->addWidget(Rotulo(QStringLiteral("C.P.F:")), l, 0);
    g->addWidget(cpf, l, 1);
    g->addWidget(Rotulo(QStringLiteral("Nome:")), l, 2, Qt::AlignRight);
    g->addWidget(nom, l++, 3, 1, 5);
    for (int n = 0; n < 5; ++n) {
        const TLinhaDependente& d = FDependentes[static_cast<std::size_t>(n)];
        g->addWidget(Rotulo(QStringLiteral("Dependente %1:").arg(n + 1)), l, 0);
        g->addWidget(d.Cpf, l, 1);
        g->addWidget(d.Tipo, l, 2, 1, 3);
        g->addWidget(d.Descricao, l++, 5, 1, 3);
    }
    g->addWidget(Rotulo(QStringLiteral("Natureza")), l, 0);
    g->addWidget(nat, l++, 1, 1, 7);
    g->addWidget(Rotulo(QStringLiteral("Data:")), l, 0);
    g->addWidget(dat, l, 1);
    g->addWidget(rra, l++, 2, 1, 6);
    // The amounts get a row layout of their own, so their widths do not depend on the grid's
    // columns.
    auto* valores = new QHBoxLayout;
    valores->setSpacing(8);
    valores->addWidget(Rotulo(QStringLiteral("Rendimento Bruto:")));
    valores->addWidget(bru);
    valores->addSpacing(16);
    valores->addWidget(Rotulo(QStringLiteral("Tributável:")));
    valores->addWidget(tri);
    valores->addSpacing(16);
    valores->addWidget(Rotulo(QStringLiteral("IR:")));
    valores->addWidget(ir);
    valores->addStretch(1);
    g->addLayout(valores, l++, 0, 1, 8);
    g->setColumnStretch(7, 1);
    Montar(g);

    // Follows the screen row by row, except that `rra`, drawn beside the date, comes after the
    // amounts.
    OrdemDosCampos({apu,  d13,  cpf,  nom,  cpf1, tip1, des1, cpf2, tip2, des2, cpf3, tip3, des3,
                    cpf4, tip4, des4, cpf5, tip5, des5, nat,  dat,  bru,  tri,  ir,   rra});
}

bool TT_r4010::DecimoTerceiro() const {
    return d13->isChecked();
}

void TT_r4010::SetDecimoTerceiro(bool sim) {
    d13->setChecked(sim);
}

// Leaves `d13` alone, since SetDecimoTerceiro sets that half of the key. CPFs are stored as digits
// and the mask adds the separators: 12345678901 shows as 123.456.789-01.
void TT_r4010::CarregarCampos(const TRegistroPagamento& r) {
    for (int n = 0; n < 5; ++n) {
        const std::string p = "RI_DE" + std::to_string(n + 1);
        const TLinhaDependente& d = FDependentes[static_cast<std::size_t>(n)];
        d.Cpf->setText(Q(r.Texto(p + "_CPF")));
        const int item = r.Inteiro(p + "_TIP");
        // A stored position outside the list, -1 included, shows as no relation.
        d.Tipo->setCurrentIndex(item >= 0 && item < d.Tipo->count() ? item : -1);
        d.Descricao->setText(Q(r.Texto(p + "_DES")));
    }
    rra->setChecked(r.Sim("RI_RRA"));
}

// Writes CPFs without the mask's separators. A row without a relation stores -1, which
// CarregarCampos turns back into an empty combo.
void TT_r4010::PreencherCampos(TRegistroPagamento& r) const {
    r.SetSim("RI_13", d13->isChecked());
    for (int n = 0; n < 5; ++n) {
        const std::string p = "RI_DE" + std::to_string(n + 1);
        const TLinhaDependente& d = FDependentes[static_cast<std::size_t>(n)];
        r.SetTexto(p + "_CPF", DigitosDoCampo(d.Cpf));
        r.SetInteiro(p + "_TIP", d.Tipo->currentIndex());
        r.SetTexto(p + "_DES", d.Descricao->text().toStdString());
    }
    r.SetSim("RI_RRA", rra->isChecked());
}

void TT_r4010::LimparCampos() {
    d13->setChecked(false);
    rra->setChecked(false);
    for (const TLinhaDependente& d : FDependentes) {
        d.Cpf->clear();
        d.Tipo->setCurrentIndex(-1);
        d.Descricao->clear();
    }
}

// RI_DE3_TIP, for example, matches at n = 2 and gives the third row's combo. Columns not matched
// here go to the base class.
QWidget* TT_r4010::ControleDaColuna(const std::string& coluna) const {
    for (int n = 0; n < 5; ++n) {
        const std::string p = "RI_DE" + std::to_string(n + 1);
        const TLinhaDependente& d = FDependentes[static_cast<std::size_t>(n)];
        if (coluna == p + "_CPF") return d.Cpf;
        if (coluna == p + "_TIP") return d.Tipo;
        if (coluna == p + "_DES") return d.Descricao;
    }
    if (coluna == "RI_13") return d13;
    if (coluna == "RI_RRA") return rra;
    return TEditorPagamento::ControleDaColuna(coluna);
}

}  // namespace nv::app
