#pragma once
// R-2098: reopening of the periodic events of a period.
#include "events/ReinfEvento.h"

namespace nv {

class TevtReabreEvPer : public TReinfEvento {
  public:
    explicit TevtReabreEvPer(TNvDFe* componente) : TReinfEvento(componente) {}

    TIdeEvento2 ideEvento;  // indRetif is never written
    TideContri ideContri;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2098; }
};

}  // namespace nv
