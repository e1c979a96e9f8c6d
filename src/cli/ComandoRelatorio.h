#pragma once
// `reinf relatorio`: the period report of what was sent, as a PDF file.
#include <iosfwd>
#include <string>
#include <vector>

namespace nv::cli {

// `argumentos` are those after "relatorio". Returns the exit status.
int ComandoRelatorio(const std::vector<std::string>& argumentos, std::ostream& saida,
                     std::ostream& erros);

}  // namespace nv::cli
