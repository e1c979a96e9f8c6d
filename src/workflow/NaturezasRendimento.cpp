/*
 * Forms the list text of a nature of income and finds a code's index by exact match, the first
 * entry winning.
 */
#include "workflow/NaturezasRendimento.h"

namespace nv {

std::string TextoNatureza(const TNaturezaRendimento& natureza) {
    return std::string(natureza.Codigo) + " " + natureza.Descricao;
}

int IndiceNatureza(std::string_view codigo) {
    for (std::size_t i = 0; i < kNaturezasRendimento.size(); ++i)
        if (codigo == kNaturezasRendimento[i].Codigo) return static_cast<int>(i);
    return -1;
}

}  // namespace nv
