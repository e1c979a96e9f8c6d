#pragma once
// The natures of income the payment editors offer (list `nat`): five-digit code and a
// short description, the words of the official description written together. The list
// itself is generated (NaturezasRendimentoLista.cpp, by tools/gerar-naturezas.pl).
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace nv {

struct TNaturezaRendimento {
    const char* Codigo;     // five digits
    const char* Descricao;  // at most 56 characters, no blanks
};

inline constexpr std::size_t kQuantidadeNaturezas = 232;
extern const std::array<TNaturezaRendimento, kQuantidadeNaturezas> kNaturezasRendimento;

// The item's text in the list: code, one blank, description.
std::string TextoNatureza(const TNaturezaRendimento& natureza);
// Index of the code in the list; -1 when it is not there.
int IndiceNatureza(std::string_view codigo);

}  // namespace nv
