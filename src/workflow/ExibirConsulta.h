#pragma once
// The lines that the consultations append to "Dados de Retorno Eventos": the totals of
// a protocol consultation (R-5011 in the 1.x layouts; a processed lot with its R-9001,
// R-9005, R-9011 and R-9015 returns in the 2.x layouts) and the receipts of a receipt
// consultation. The window and the command line show the same lines.
#include <string>
#include <vector>

#include "transmission/RetConsulta.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"
#include "transmission/RetEnvioLote.h"

namespace nv {

// An empty line, " Evento: R5011", the id and status, the occurrences when there are
// any, then the processing data of the event.
std::vector<std::string> LinhasConsultaR5011(const r5011::TEvtTotalContrib& evento);
// The same form for the 2.x totals, followed by the totals themselves.
std::vector<std::string> LinhasConsultaR9011(const r9011::TEvtTotalContrib& evento);
std::vector<std::string> LinhasConsultaR9015(const r9015::TevtRetCons& evento);
// A 2.x lot consultation: the lot's return (as ExibirRetornoLote shows it), then the
// totals of each R-9011 and R-9015 it holds.
std::vector<std::string> LinhasConsultaLote(const TRetEnvioLote& retorno);
// A receipt consultation: its status and one block per receipt found.
std::vector<std::string> LinhasConsultaRecibos(const r9011::TEvtTotalContrib& resposta);

}  // namespace nv
