#pragma once
// R-1050: the table of related entities (investment funds, special-purpose partnerships
// and the like) of the contributor; a table event: inclusion, alteration or exclusion
// of one entity for a validity.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv {

// The entity and the validity the operation applies to. An exclusion names the entity
// by its CNPJ and validity only: tpEntLig is not written there.
struct TideEntLig {
    TTipoEntidadeLigada tpEntLig{};
    std::string cnpjLig;
    std::string iniValid, fimValid;  // YYYY-MM; an empty fimValid leaves it out
};

class TinfoLig : public TComNovaValidade {
  public:
    TideEntLig ideEntLig;
};

class TevtTabLig : public TReinfEvento {
  public:
    explicit TevtTabLig(TNvDFe* componente) : TReinfEvento(componente) {}

    TOperacaoTabela Operacao{};
    TIdeEvento ideEvento;
    TideContri ideContri;
    TinfoLig infoLig;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR1050; }

  private:
    void EscreverIdeEntLig();
};

}  // namespace nv
