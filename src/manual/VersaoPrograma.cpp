/*
 * Turns the build's NV_VERSAO macro into the text that `--version` prints; compiling without the
 * macro stops at the #error.
 */
#include "manual/VersaoPrograma.h"

#ifndef NV_VERSAO
#error "NV_VERSAO comes from the build (the project version)"
#endif

namespace nv {

const char* VersaoPrograma() {
    return NV_VERSAO;
}

std::string LinhaVersao(std::string_view programa) {
    std::string r(programa);
    if (programa != kPacote) r += std::string(" (") + kPacote + ")";
    return r + " " + VersaoPrograma() + "\n";
}

}  // namespace nv
