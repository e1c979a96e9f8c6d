#pragma once
// What the two payment record editors share (`TT_r4010` for individuals, `TT_r4020` for
// legal entities): the modal window on the main window's connection, the period `apu`
// with the list of its records (`DBGrid1`), the beneficiary's name, nature of income
// and date, the buttons "&Incluir", "&Excluir" and "&Limpar" and their handlers. A
// record is changed by excluding it and including it again: "&Incluir" is enabled only
// for a key without a record, "&Excluir" only for one with a record.
#include <QDialog>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workflow/BancoDados.h"
#include "workflow/RegistrosPagamento.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nv::app {

class TCurrencyEdit;
class TDataEdit;

class TEditorPagamento : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kLargura = 813, kAltura = 561;
    static constexpr const char* kMsgInformeData = "Informe a data do fato gerador";

    ~TEditorPagamento() override;

    // `ConfirmaOperacao`: the question of the operation letter ("I", "A", "E", "P", "R")
    // with OK and Cancel; true for OK.
    static QString TextoConfirmacao(char operacao);
    bool ConfirmaOperacao(char operacao);

    // --- handlers
    // Leaving the period: a refused one is emptied and refocused; an accepted one lists
    // its records and looks the key up again.
    void apuExit();
    // Leaving the key (and, for R-4010, ticking "13ª Salário"): loads the record of the
    // key, or prepares its inclusion.
    void ChaveExit();
    void DBGrid1DblClick();
    void IncluirClick();
    void ExcluirClick();
    void LimparClick();

    // The key of the fields as they are.
    TChavePagamento Chave() const;
    // The record the fields describe.
    TRegistroPagamento Registro() const;
    // Rows of the period's list: (document, name); the thirteenth-salary flag of R-4010
    // rows is shown by the key field after a double click.
    int LinhasDaLista() const;

    // --- controls, named as the window names them
    QLineEdit* apu = nullptr;
    QLineEdit* nom = nullptr;
    QComboBox* nat = nullptr;
    TDataEdit* dat = nullptr;
    QTableWidget* DBGrid1 = nullptr;
    QPushButton *Incluir = nullptr, *Excluir = nullptr, *Limpar = nullptr;

  protected:
    TEditorPagamento(TBancoDados& banco, std::string codEmpresa, TTipoEventoReinf evento,
                     const QString& caption, QWidget* parent);

    // The key field (`cpf`, `cnpj`), created by the derived window.
    virtual QLineEdit* CampoChave() const = 0;
    virtual bool DecimoTerceiro() const { return false; }
    virtual void SetDecimoTerceiro(bool) {}
    // The fields of the kind besides the amounts: loaded from a record, written into one,
    // cleared.
    virtual void CarregarCampos(const TRegistroPagamento& registro) = 0;
    virtual void PreencherCampos(TRegistroPagamento& registro) const = 0;
    virtual void LimparCampos() = 0;
    // The control that shows a column, for the focus after a refused inclusion.
    virtual QWidget* ControleDaColuna(const std::string& coluna) const;

    // Builders for the derived windows.
    QLabel* Rotulo(const QString& texto);
    QLineEdit* CampoMascarado(const char* nome, const QString& mascara, int tamanho);
    // An amount field that shows the column `coluna`; loaded, written and cleared here.
    TCurrencyEdit* Montante(const char* nome, const char* coluna);
    // Tab (and Enter) order: `campos` in the order given, then the list and the buttons.
    void OrdemDosCampos(std::initializer_list<QWidget*> campos);
    // Lays out the window: `campos` above the period's list and the buttons.
    void Montar(QGridLayout* campos);
    // Enter walks to the next control (`apuKeyPress`); the key field's and the period's
    // focus changes run their handlers.
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

    TPagamentos& Pagamentos() { return FPagamentos; }
    const std::string& CodEmpresa() const { return FCodEmpresa; }

  private:
    void ListarPeriodo();
    // Before a button's action: the field being edited is left; false when the button is
    // (or then becomes) disabled.
    bool SairDoCampoAtual(QPushButton* botao);
    // Runs an action on the database; its error goes to the error box. False on error.
    bool NoBanco(const std::function<void()>& acao);

    TPagamentos FPagamentos;
    std::string FCodEmpresa;
    // `Query1`: the period whose records the grid lists; none while it is closed.
    std::optional<std::string> FPeriodoListado;
    std::vector<std::pair<std::string, TCurrencyEdit*>> FMontantes;
};

// Digits of a masked field ("407.318.265-00" -> "40731826500").
std::string DigitosDoCampo(const QLineEdit* campo);

}  // namespace nv::app
