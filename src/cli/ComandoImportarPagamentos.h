#pragma once
// `reinf importar-pagamentos R-4010|R-4020 ARQUIVO.csv`: payment records loaded from a CSV
// file into CTBREINF_4010 or CTBREINF_4020 of the ERP database, with the checks of the
// payment editors applied to every line first; all lines are written in one transaction,
// or none when any line is refused (each refused line named with its column and reason).
#include <iosfwd>
#include <string>
#include <vector>

namespace nv::cli {

// `argumentos` are those after "importar-pagamentos". Exit status: 0 written; 1 a line
// refused, the file unreadable or the database failed (nothing written); 2 bad usage.
int ComandoImportarPagamentos(const std::vector<std::string>& argumentos, std::ostream& saida,
                              std::ostream& erros);

}  // namespace nv::cli
