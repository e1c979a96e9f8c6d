#pragma once
// Gathering of R-4010 and R-4020 (`PreencherR4010`, `PreencherR4020`): the payment records
// of the requested period become events. The tax authority keys both events by period,
// establishment and beneficiary and refuses a second original event for the same key,
// so every record of one beneficiary goes into one event (the ordinary and the
// thirteenth-salary payment of an individual, for instance): one `idePgto` per nature of
// income, one `infoPgto` per record, in the order the database returns the records.
#include <string>
#include <vector>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/RegistrosPagamento.h"
#include "workflow/Requisicao.h"

namespace nv {

class TColetaPagamentos {
  public:
    // Everything is kept by reference and must outlive this object.
    TColetaPagamentos(TNvReinf& reinf, TBancoDados& banco, const TEmpresaAtual& empresa,
                      const TEntradasRequisicao& entradas);

    // The records of `comp_4010` (`comp_4020`) of the company into the R-4010 (R-4020)
    // list of the component, which is cleared first. A record without nature or date
    // still becomes a payment; the schema check of the generation names what is
    // missing. Raise EBancoDados.
    void PreencherR4010();
    void PreencherR4020();

    // For each event of the kind's list, in list order: the keys of the records it
    // carries, in the order of its payments. Filled by the last gathering of the kind.
    const std::vector<std::vector<TChavePagamento>>& RegistrosDosEventos(
        TTipoEventoReinf tipo) const;

  private:
    TNvReinf& FReinf;
    TBancoDados& FBanco;
    const TEmpresaAtual& FEmpresa;
    const TEntradasRequisicao& FEntradas;
    std::vector<std::vector<TChavePagamento>> FEventos4010, FEventos4020;
};

}  // namespace nv
