#pragma once
// "R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica": the payment records of
// CTBREINF_4020, one per beneficiary's CNPJ and period, with the bases and values of the
// income tax, the aggregated withholding, CSLL, Cofins and PIS/Pasep.
#include "app/EditorPagamento.h"

namespace nv::app {

class TT_r4020 : public TEditorPagamento {
    Q_OBJECT
  public:
    static constexpr const char* kCaption =
        "R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica";

    TT_r4020(TBancoDados& banco, std::string codEmpresa, QWidget* parent = nullptr);

    // Bound to leaving `cnpj`.
    void cnpjExit() { ChaveExit(); }

    QLineEdit* cnpj = nullptr;
    TCurrencyEdit *bru = nullptr, *bas = nullptr, *ir = nullptr, *agr_bas = nullptr,
                  *agr_vlr = nullptr, *csl_bas = nullptr, *csl_vlr = nullptr, *cof_bas = nullptr,
                  *cof_vlr = nullptr, *pis_bas = nullptr, *pis_vlr = nullptr;

  protected:
    QLineEdit* CampoChave() const override { return cnpj; }
    // The amounts are all the kind has besides the common fields.
    void CarregarCampos(const TRegistroPagamento&) override {}
    void PreencherCampos(TRegistroPagamento&) const override {}
    void LimparCampos() override {}
};

}  // namespace nv::app
