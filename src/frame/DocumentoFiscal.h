#pragma once
// Brazilian taxpayer numbers: CNPJ (companies, 14 digits) and CPF (people, 11 digits).
#include <string>
#include <string_view>

namespace nv {

std::string SomenteNumeros(std::string_view texto);
// Exactly 14 (11) digits with both check digits right; a number made of one repeated
// digit is no valid number.
bool ValidarCNPJ(std::string_view cnpj);
bool ValidarCPF(std::string_view cpf);

}  // namespace nv
