#pragma once
// R-9000: exclusion of an event accepted earlier. Unlike the other kinds it signs, reads
// back and validates its own document while generating, and its errors carry no
// "ID: " prefix.
#include <string>

#include "events/ReinfEvento.h"

namespace nv {

struct TinfoExclusao {
    std::string tpEvento;  // kind code of the event to exclude, "R-2010"
    std::string nrRecEvt;  // its receipt number
    std::string perApur;   // its period
};

class TevtExclusao : public TReinfEvento {
  public:
    explicit TevtExclusao(TNvDFe* componente) : TReinfEvento(componente) {}

    TIdeEvento2 ideEvento;  // only procEmi and verProc are written
    TideContri ideContri;
    TinfoExclusao infoExclusao;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR9000; }
};

}  // namespace nv
