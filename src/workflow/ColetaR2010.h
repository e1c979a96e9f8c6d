#pragma once
// Services taken (R-2010): the preview of the month's invoices with withholding (one row
// per invoice, keyed by its supplier, and the totals of `resposta`), and the gathering of
// one supplier's event from the complement rows of the month. Amounts are four-place
// fixed-point values (TMoeda); the event receives them as decimals.
#include <string>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/Requisicao.h"
#include "xml/Moeda.h"

namespace nv {

// The additional withholding of an invoice or of a month's sums: from zero, 4 % of the
// 15-year special-retirement services, then 3 % of the 20-year ones, then 2 % of the
// 25-year ones, each only when greater than zero and the running value rounded to four
// places after each step.
TMoeda RetencaoAdicional(TMoeda servicos15, TMoeda servicos20, TMoeda servicos25);

// A preview description: the invoice number padded with blanks and cut to exactly ten
// characters, two blanks, the emission date "dd/mm/yyyy", two blanks, "R$ " and the
// gross value ("#,##0.00").
std::string DescricaoNotaR2010(const std::string& documento, const std::string& emissao,
                               const std::string& valor);

class TColetaR2010 {
  public:
    // Everything given is kept by reference and must outlive this object.
    TColetaR2010(TNvReinf& reinf, TBancoDados& banco, const TEstadoJanela& estado,
                 const TEntradasRequisicao& entradas);

    // The preview of the month (MM/YYYY): the company's invoices of warehouse "001" and
    // entry type 0 emitted in the month that have a withholding complement, in supplier
    // and entry order, and the five totals lines. An amount that is not a number is
    // shown as stored, left out of the totals and named on a line after them (its
    // supplier is then refused when sent). Raises EBancoDados.
    TPreviaR2010 Previa(const std::string& codEmpresa, const std::string& periodo);

    // `PreencherR2010`: the event of the supplier of the row being sent (ChaveAtual) in
    // the month of `comp00`.
    void PreencherR2010();
    // The event of `fornecedor`: the list of R-2010 events is left with exactly that one.
    // Raises ELinhaRecusada, naming the supplier, when its data cannot make a sound event
    // (an amount or date that cannot be read, no supplier record in ESTFORNE or a CNPJ
    // not stored as "99.999.999/9999-99", no complement row in the month): nothing is
    // filled then. Raises EBancoDados.
    void PreencherR2010(const std::string& fornecedor);

  private:
    TNvReinf& FReinf;
    TBancoDados& FBanco;
    const TEstadoJanela& FEstado;
    const TEntradasRequisicao& FEntradas;
};

}  // namespace nv
