#pragma once
// R-2099: closing of the periodic events of a period.
#include <string>

#include "events/ReinfEvento.h"

namespace nv {

// R-4099 has a block of the same name; each lives in its kind's namespace.
namespace r2099 {

// Which kinds of periodic events the contributor sent for the period.
struct TinfoFech {
    TSimNao evtServTm{}, evtServPr{}, evtAssDespRec{}, evtAssDespRep{}, evtComProd{}, evtCPRB{},
        evtPgtos{}, evtAquis{};
    std::string compSemMovto;  // first period without movement, YYYY-MM
};

}  // namespace r2099

class TevtFechaEvPer : public TReinfEvento {
  public:
    explicit TevtFechaEvPer(TNvDFe* componente) : TReinfEvento(componente) {}

    TIdeEvento2 ideEvento;  // indRetif is never written
    TideContri ideContri;
    TideRespInf ideRespInf;
    r2099::TinfoFech infoFech;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2099; }
};

}  // namespace nv
