#pragma once
// Where the files that come with the program are. In a build tree (and on Windows) they
// sit beside the executable; a Linux installation keeps the programs in <prefix>/bin and
// the shared files in <prefix>/share/efd-reinf, found from the executable's folder so
// that an installation under any prefix (or unpacked into any folder) finds its own.
#include <string>

namespace nv {

// "<prefix>/share/efd-reinf/" (with a trailing separator) when `pastaPrograma` is the
// bin folder of such an installation, else "".
std::string PastaDadosInstalacao(const std::string& pastaPrograma);

// The official schemas that came with the program: the installation's "Schemas/" when
// the program runs from one, else "Schemas/" beside the executable.
std::string PathSchemasPrograma(const std::string& pastaPrograma);

}  // namespace nv
