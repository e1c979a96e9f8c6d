#pragma once
// R-4099: closing or reopening of the period of the 4000 series.
#include "events/ReinfEvento.h"

namespace nv {

// R-2099 has a block of the same name; each lives in its kind's namespace.
namespace r4099 {

struct TinfoFech {
    TFechamentoRetencao fechRet{};  // "0" closing, "1" reopening
};

}  // namespace r4099

class TevtFech : public TReinfEvento {
  public:
    explicit TevtFech(TNvDFe* componente) : TReinfEvento(componente) {}

    TIdeEvento2 ideEvento;  // indRetif is never written
    TideContri ideContri;
    TideRespInf ideRespInf;
    r4099::TinfoFech infoFech;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR4099; }
};

}  // namespace nv
