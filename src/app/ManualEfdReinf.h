#pragma once
// The manual page of the desktop program: what `efd-reinf --help` prints and what the
// build writes as efd-reinf.1.
#include "manual/PaginaManual.h"

namespace nv::app {

TPaginaManual ManualEfdReinf();

// Whether the arguments ask for the manual or the version instead of the window: a
// single "--help" ("-h", "--ajuda") or "--version". The ERP always passes eight.
bool PedeAjuda(int argc, const char* const argv[]);
bool PedeVersao(int argc, const char* const argv[]);

}  // namespace nv::app
