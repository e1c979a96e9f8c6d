#pragma once
// The R-2060 screen `tela4` without widgets: the month's CPRB revenue accounts of the
// ledger with their revenue and tax in the grid `consulta2`, the totals `vlr1` to `vlr3`,
// the button `enviar_cprb` with its enable rule and caption, and its send; and
// `PreencherR2060`, which builds the event from what the grid shows. The window draws
// this model; `reinf gerar` prints it.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/Requisicao.h"
#include "xml/Moeda.h"

namespace nv {

// A period the screen can read: month "01" to "12" and a four-digit year ("MM/YYYY").
bool PeriodoCPRBValido(std::string_view periodo);

// The ledger's credit and debit columns of a month (1 to 12) of CTBSALD2: the only
// names ever put into the screen's query. Raises std::out_of_range for another month.
const char* ColunaCreditoDoMes(int mes);
const char* ColunaDebitoDoMes(int mes);

class TTelaCPRB {
  public:
    static constexpr int kColunas = 7;
    static constexpr int kLinhasEmRepouso = 25;
    static constexpr int kConta = 0, kClassificador = 1, kDescricao = 2, kReceita = 3,
                         kAtividade = 4, kAliquota = 5, kImposto = 6;
    // Headers of `consulta2`.
    static const std::array<std::string, kColunas>& Cabecalhos();

    static constexpr std::string_view kTitulo =
        "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB";

    // Everything given is kept by reference and must outlive this object; the window
    // state receives `PlanoContas`.
    TTelaCPRB(TNvReinf& reinf, TBancoDados& banco, TEstadoJanela& estado,
              const TEntradasRequisicao& entradas);

    // What every request does to the screen before it opens: grid emptied (25 rows, row 1
    // current), `protocolo_2060` emptied, `enviar_cprb` disabled.
    void Limpar();
    // The screen for the period (the text of `cprb00`): `per9`, the chart of accounts of
    // the year, the grid and the totals, the button's state and its caption for the run
    // mode of the window state. A period that is not MM/YYYY with a real month raises
    // before any query; so does a ledger value that is not a number (naming the account
    // and the column), leaving the screen empty. Raises EBancoDados.
    void Abrir(const std::string& periodo);

    // `PreencherR2060`: the list of R-2060 events is left with exactly one event for the
    // period of `cprb00`, its totals from `vlr1` to `vlr3` and one activity code per code
    // of the ledger whose grid rows add up to a revenue and a tax above zero, both read
    // back from the grid's texts. Raises EBancoDados.
    void PreencherR2060();

    // `enviar_cprbClick`: the generate step (and in mode "GE" the send, the return, the
    // protocol and its log row) through the request with row 0, then the request's
    // closing. Does nothing while `enviar_cprb` is disabled. Errors of generation,
    // signing and sending are raised; the screen then stays as it is.
    void Enviar(TRequisicao& requisicao);

    // --- what the screen shows
    const std::string& Periodo() const { return FPeriodo; }  // `per9`
    int RowCount() const { return static_cast<int>(FCelulas.size()); }
    int Row() const { return FRow; }
    // Cell text (row 0: the headers); empty outside the grid.
    const std::string& Celula(int linha, int coluna) const;
    // Rows from 1 on with an account.
    int LinhasPreenchidas() const;
    TMoeda Vlr1() const { return FVlr1; }  // "Receita Bruta Total:"
    TMoeda Vlr2() const { return FVlr2; }  // "Imposto:"
    TMoeda Vlr3() const {
        return FVlr3;
    }  // "Contribuição Previdenciária com exigibilidade suspensa:"
    const std::string& Protocolo() const { return FProtocolo; }  // `protocolo_2060`, hidden
    bool EnviarHabilitado() const { return FEnviarHabilitado; }
    const std::string& EnviarCaption() const { return FEnviarCaption; }

  private:
    int ProximaLinhaLivre();

    TNvReinf& FReinf;
    TBancoDados& FBanco;
    TEstadoJanela& FEstado;
    const TEntradasRequisicao& FEntradas;

    std::string FPeriodo;
    std::vector<std::array<std::string, kColunas>> FCelulas;
    int FRow = 1;
    TMoeda FVlr1, FVlr2, FVlr3;
    std::string FProtocolo;
    bool FEnviarHabilitado = false;
    std::string FEnviarCaption{kCaptionEnviarAgora};
};

}  // namespace nv
