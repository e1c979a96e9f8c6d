#pragma once
// The network commands of `reinf`: sending signed events as lots, consulting a protocol,
// and serving the local sandbox of the tax authority's services.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/OpcoesReinf.h"
#include "transmission/NvReinf.h"

namespace nv::cli {

// --servicos (the service table file), --ca-servidor (CAs trusted for the server, added
// to the system's) and --contribuinte. A table file named but missing, unreadable or
// empty is refused: the command would otherwise reach the real services.
void ConfigurarTransmissao(TNvReinf& reinf, const TOpcoesReinf& opcoes);
// The absolute path of a file given on the command line; raises "<oque> não
// encontrado: <caminho>" when it is not a regular file.
std::string ArquivoExistente(const std::string& caminho, const char* oque);

// `reinf enviar ARQUIVO.xml...`: loads the events as `carregar` does, sends them as lots
// (at most 50 events per lot in 2.x, 100 in 1.x) and prints each lot's protocol and
// return; in 2.x each lot is then consulted until processed and its events' results
// printed. 0 when every lot was taken and every event accepted, 1 when a lot or an event
// was refused, a lot is still in processing, or the send failed (the lots sent before
// the failure are printed first).
int Enviar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros);
// `reinf consultar PROTOCOLO`: prints the answer (2.x: the lot's events with their
// results and totals). 0 when processed without occurrences (or still in processing), 1
// otherwise.
int Consultar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
              std::ostream& erros);
// `reinf consultar --recibos EVENTO --periodo MM/AAAA ...`: the receipts the tax
// authority holds for the key. 0 when the consultation was answered without
// occurrences, 1 otherwise.
int ConsultarRecibos(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                     std::ostream& erros);
// `reinf sandbox ...`: the arguments after the command name go to the sandbox.
int Sandbox(const std::vector<std::string>& args);

}  // namespace nv::cli
