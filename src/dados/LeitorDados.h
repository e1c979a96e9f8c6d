#pragma once
// Events from a data file. The file is one JSON object: either {"eventos": [ ... ]} with
// one object per event, or a single event object. Each event object names its kind in
// "evento" ("R-2050") and holds the groups of the kind's layout under their element names
// ("ideEvento", "ideContri", "infoComProd"...). The whole file is read and checked before
// the container gets anything, so a bad event further on never leaves events half-way.
#include <string>
#include <vector>

#include "dados/CamposDados.h"
#include "dados/PreenchedoresDados.h"
#include "events/ReinfEventos.h"

namespace nv::dados {

struct TEventoDoArquivo {
    int Numero = 0;  // its position in the file, from 1
    TTipoEventoReinf Tipo{};
    TReinfEvento* Evento = nullptr;  // in the container
    const TPreenchedor* Preenchedor = nullptr;
};

// Empties the container and fills it with the text's events; on any error (malformed
// JSON, unknown or unfilled kind, missing required element, value of the wrong type,
// unknown field) the container is left empty and EDadosInvalidos names the event by its
// number and kind and the field: "Evento 3 (R-2050): campo infoComProd.ideEstab
// .vlrCPApur: obrigatório e ausente". The events come back in file order.
std::vector<TEventoDoArquivo> CarregarDados(const std::string& texto, TReinfEventos& eventos);

// The same for a file (UTF-8; a byte-order mark is skipped). A file that cannot be read
// raises EDadosInvalidos too.
std::vector<TEventoDoArquivo> CarregarArquivoDados(const std::string& caminho,
                                                   TReinfEventos& eventos);

}  // namespace nv::dados
