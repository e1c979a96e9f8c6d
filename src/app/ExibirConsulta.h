#pragma once
// The lines that a protocol consultation (R-5011) appends to "Dados de Retorno Eventos".
#include <string>
#include <vector>

#include "transmission/RetConsulta.h"

namespace nv::app {

class TExibirConsulta {
  public:
    // An empty line, " Evento: R5011", the id and status, the occurrences when there are
    // any, then the processing data of the event.
    static std::vector<std::string> Linhas(const r5011::TEvtTotalContrib& evento);
};

}  // namespace nv::app
