#pragma once
// "R-4010 - Pagamentos/créditos a beneficiário pessoa física": the payment records of
// CTBREINF_4010, one per beneficiary's CPF, period and thirteenth-salary flag, with up to
// five dependants.
#include <array>

#include "app/EditorPagamento.h"

class QCheckBox;

namespace nv::app {

class TT_r4010 : public TEditorPagamento {
    Q_OBJECT
  public:
    static constexpr const char* kCaption =
        "R-4010 - Pagamentos/créditos a beneficiário pessoa física";

    TT_r4010(TBancoDados& banco, std::string codEmpresa, QWidget* parent = nullptr);

    // Bound to leaving `cpf` and to clicking `d13`.
    void cpfExit() { ChaveExit(); }

    QCheckBox* d13 = nullptr;
    QLineEdit* cpf = nullptr;
    QLineEdit *cpf1 = nullptr, *cpf2 = nullptr, *cpf3 = nullptr, *cpf4 = nullptr, *cpf5 = nullptr;
    QComboBox *tip1 = nullptr, *tip2 = nullptr, *tip3 = nullptr, *tip4 = nullptr, *tip5 = nullptr;
    QLineEdit *des1 = nullptr, *des2 = nullptr, *des3 = nullptr, *des4 = nullptr, *des5 = nullptr;
    TCurrencyEdit *bru = nullptr, *tri = nullptr, *ir = nullptr;
    QCheckBox* rra = nullptr;

  protected:
    QLineEdit* CampoChave() const override { return cpf; }
    bool DecimoTerceiro() const override;
    void SetDecimoTerceiro(bool sim) override;
    void CarregarCampos(const TRegistroPagamento& registro) override;
    void PreencherCampos(TRegistroPagamento& registro) const override;
    void LimparCampos() override;
    QWidget* ControleDaColuna(const std::string& coluna) const override;

  private:
    struct TLinhaDependente {
        QLineEdit* Cpf;
        QComboBox* Tipo;
        QLineEdit* Descricao;
    };
    std::array<TLinhaDependente, 5> FDependentes{};
};

}  // namespace nv::app
