#pragma once
// List of the certificates of the store (the PKCS#11 tokens), one row per certificate,
// from which the user picks one by its serial number.
#include <QDialog>

#include "frame/DFeSSL.h"

class QTableWidget;
class QLabel;

namespace nv::app {

class TfrSelecionarCertificado : public QDialog {
    Q_OBJECT
  public:
    explicit TfrSelecionarCertificado(QWidget* parent = nullptr);

    // One row per certificate of `lista`, in its order; with `apenasComCNPJ` the ones
    // without a CNPJ (none, or a CPF) are left out.
    void Preencher(const TListaCertificados& lista, bool apenasComCNPJ = true);
    // Text shown above the list (empty: none).
    void SetPrompt(const QString& prompt);

    QTableWidget* Grade() const { return FGrade; }
    // Serial number of the current row; empty when there is none.
    QString NumeroSerieSelecionado() const;

    // The facade's selection hook: the dialog over the store's list, with the facade's
    // title and prompt; gives the chosen serial, or "" when cancelled.
    static TDFeSSLSelecionarCertificado Gancho(QWidget* dono);

    // Expiry as "DD/MM/YYYY".
    static QString DataBR(const TDataHora& data);

  private:
    QTableWidget* FGrade = nullptr;
    QLabel* FPrompt = nullptr;
};

}  // namespace nv::app
