#pragma once
// The manual of `reinf`. Each command's page is written once, in the file that runs the
// command, and registered there with a TRegistroManual; `reinf --help` lists whatever is
// registered, `reinf COMANDO --help` prints the command's page and the build writes the
// man page from the same pages, so a new command appears in all three by itself.
#include <optional>
#include <string_view>

#include "manual/PaginaManual.h"

namespace nv::cli {

using TFuncaoPagina = TPaginaManual (*)();

// Registers a command's page; made at namespace scope in the command's file:
//   const TRegistroManual kManualAssinar(ManualAssinar);
// The page's Nome is "reinf " + the command's name.
class TRegistroManual {
  public:
    explicit TRegistroManual(TFuncaoPagina pagina);
};

// A command's page as `reinf COMANDO --help` prints it: for a command of the common
// parser, with the common options named; none for an unknown command.
std::optional<TPaginaManual> ManualComando(std::string_view comando);

// The program's page with every registered command, by name.
TPaginaManual ManualReinf();

}  // namespace nv::cli
