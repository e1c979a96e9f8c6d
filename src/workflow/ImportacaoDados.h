#pragma once
// "Importar dados" of the window and `reinf gerar-dados`: the events of a data file,
// checked whole before anything is signed, are generated, signed, validated and saved;
// with `enviar` they go in lots in container order and their protocols and receipts are
// logged and followed as the window's sends are.
#include <string>

#include "transmission/NvReinf.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"

namespace nv {

struct TResultadoImportacaoDados {
    int Eventos = 0;
    // With `enviar`: every lot was taken by the service.
    bool Enviado = false;
};

// Raises dados::EDadosInvalidos for a file that is not taken (nothing signed or sent),
// and what generation, signing, validation or the send raise; the lots the service took
// before a failure are logged and followed all the same. `empresa` is the ERP's company
// code (the log's PR_EMP, and the key of R-1000).
TResultadoImportacaoDados ImportarDados(const std::string& arquivo, bool enviar, TNvReinf& reinf,
                                   TServicosRequisicao& servicos, ITelaRequisicao& tela,
                                   const std::string& empresa);

}  // namespace nv
