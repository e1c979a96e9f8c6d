/*
 * Shows certificates in a five-column grid and hands back the serial number of the row that is
 * current when the user confirms. The grid has to be filled before the dialog runs, and the serial
 * is read after it closes; Gancho packs those steps, in that order, into a callable for the SSL
 * layer. The grid is also the store: column 0 keeps the serial as text, and that text is what goes
 * back.
 */
#include "app/SelecionarCertificado.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nv::app {

TfrSelecionarCertificado::TfrSelecionarCertificado(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frSelecionarCertificado"));
    setWindowTitle(QStringLiteral("frSelecionarCertificado"));
    resize(674, 276);

    auto* coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    FPrompt = new QLabel(this);
    FPrompt->setContentsMargins(6, 6, 6, 0);
    FPrompt->hide();
    coluna->addWidget(FPrompt);

    FGrade = new QTableWidget(0, 5, this);
    FGrade->setObjectName(QStringLiteral("StringGrid1"));
    FGrade->setHorizontalHeaderLabels({QStringLiteral("Num.Série"), QStringLiteral("Razão Social"),
                                       QStringLiteral("CNPJ"), QStringLiteral("Validade"),
                                       QStringLiteral("Certificadora")});
    const int larguras[] = {220, 250, 120, 80, 150};
    // The widths add up to 820 pixels against a dialog 674 wide, so the last columns are reached
    // by scrolling sideways.
    for (int i = 0; i < 5; ++i) FGrade->setColumnWidth(i, larguras[i]);
    FGrade->verticalHeader()->hide();
    FGrade->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrade->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coluna->addWidget(FGrade, 1);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    botoes->setContentsMargins(6, 6, 6, 6);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click also makes its row current, so accepting here returns the row that was
    // clicked.
    connect(FGrade, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    coluna->addWidget(botoes);
}

// Pads with zeros to fixed widths: day 5, month 3, year 2024 gives "05/03/2024".
QString TfrSelecionarCertificado::DataBR(const TDataHora& data) {
    return QStringLiteral("%1/%2/%3")
        .arg(data.dia, 2, 10, QLatin1Char('0'))
        .arg(data.mes, 2, 10, QLatin1Char('0'))
        .arg(data.ano, 4, 10, QLatin1Char('0'));
}

// Replaces the previous rows. The filter looks at the length of the holder's document alone, so an
// empty one is dropped as well.
void TfrSelecionarCertificado::Preencher(const TListaCertificados& lista, bool apenasComCNPJ) {
    FGrade->setRowCount(0);
    for (const TDadosCertificado& c : lista) {
        // An e-CPF carries a CPF (11 digits) where an e-CNPJ has its CNPJ (14).
        if (apenasComCNPJ && c.DocumentoTitular.size() != 14) continue;
        const int linha = FGrade->rowCount();
        FGrade->insertRow(linha);
        // The order has to match the header labels, and the serial must stay first because
        // NumeroSerieSelecionado reads column 0.
        const QString celulas[] = {QString::fromStdString(c.Serie),
                                   QString::fromStdString(c.NomeTitular),
                                   QString::fromStdString(c.DocumentoTitular), DataBR(c.Vencimento),
                                   QString::fromStdString(c.NomeEmissor)};
        for (int col = 0; col < 5; ++col)
            FGrade->setItem(linha, col, new QTableWidgetItem(celulas[col]));
    }
    // With the first row current, confirming without a click returns the first certificate listed.
    if (FGrade->rowCount() > 0) FGrade->setCurrentCell(0, 0);
}

void TfrSelecionarCertificado::SetPrompt(const QString& prompt) {
    FPrompt->setText(prompt);
    FPrompt->setVisible(!prompt.isEmpty());
}

QString TfrSelecionarCertificado::NumeroSerieSelecionado() const {
    const int linha = FGrade->currentRow();
    // Qt reports row -1 when no cell is current, as with an empty list.
    if (linha < 0) return {};
    const QTableWidgetItem* item = FGrade->item(linha, 0);
    return item ? item->text() : QString();
}

// The callable keeps the bare pointer `dono`, so that widget must outlive it. CPF holders are
// listed too, since the filter is passed as false.
TDFeSSLSelecionarCertificado TfrSelecionarCertificado::Gancho(QWidget* dono) {
    return [dono](const TListaCertificados& lista) -> std::string {
        TfrSelecionarCertificado dialogo(dono);
        dialogo.setWindowTitle(QString::fromUtf8(TDFeSSL::TituloSelecaoCertificado));
        dialogo.SetPrompt(QString::fromUtf8(TDFeSSL::PromptSelecaoCertificado));
        dialogo.Preencher(lista, false);
        if (dialogo.exec() != QDialog::Accepted) return {};
        return dialogo.NumeroSerieSelecionado().toStdString();
    };
}

}  // namespace nv::app
