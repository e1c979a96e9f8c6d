#pragma once
// The commands of `reinf`, run on a Reinf component set up from the options.
#include <iosfwd>

#include "cli/OpcoesReinf.h"
#include "transmission/AcompanhamentoLote.h"
#include "transmission/NvReinf.h"

namespace nv::cli {

// The component with the settings file (when given) and then the options applied;
// without a settings file: the OpenSSL libraries, layout v2_01_02, the restricted
// environment, the schemas beside the program, saving into --saida or the current
// folder. Raises EUsoIncorreto for a bad layout name or a missing password variable.
void Configurar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& erros);

// The settings file a command works with: --ini, else the program's default one (beside
// the executable, or in the user's settings folder). Its pending lots live beside it.
std::string ArquivoConfiguracoesDoComando(const TOpcoesReinf& opcoes);
// Interval and tries of the consultation of a lot in processing: the --ini file's, else
// the defaults.
TOpcoesConsultaLote OpcoesConsultaDoComando(const TOpcoesReinf& opcoes);

// `configurar ARQUIVO.ini`: the program's settings file read (when it exists), changed
// by the options and written back, the password protected. Touches no component.
int Configurar(const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros);

// Each returns the exit status; results go to `saida`, messages to `erros`.
int Assinar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros);
int ValidarSchema(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                  std::ostream& erros);
int ValidarAssinatura(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                      std::ostream& erros);
int Carregar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros);
int Certificado(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                std::ostream& erros);

}  // namespace nv::cli
