/*
 * Keeps the digits of a text and checks CNPJ and CPF numbers by recomputing both modulo-11 check
 * digits.
 */
#include "frame/DocumentoFiscal.h"

#include <algorithm>

namespace nv {

namespace {

bool SoDigitos(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool DigitoRepetido(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [&](char c) { return c == s.front(); });
}

// Modulo-11 check digit of the first `n` digits with the given weights.
int DigitoVerificador(std::string_view s, const int* pesos, size_t n) {
    int soma = 0;
    for (size_t i = 0; i < n; ++i) soma += (s[i] - '0') * pesos[i];
    // Worked for 12345678909: the first nine digits sum to 210, 210 % 11 = 1, so the digit is 0;
    // the first ten sum to 255, 255 % 11 = 2, giving 11 - 2 = 9.
    int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

}  // namespace

std::string SomenteNumeros(std::string_view texto) {
    std::string r;
    for (char c : texto)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

bool ValidarCNPJ(std::string_view cnpj) {
    // Size and digits are tested first because DigitoVerificador indexes the text and subtracts
    // '0' unchecked. Repeated digits are refused separately, since fourteen zeros would satisfy
    // the arithmetic.
    if (cnpj.size() != 14 || !SoDigitos(cnpj) || DigitoRepetido(cnpj)) return false;
    static constexpr int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return DigitoVerificador(cnpj, p1, 12) == cnpj[12] - '0' &&
           DigitoVerificador(cnpj, p2, 13) == cnpj[13] - '0';
}

bool ValidarCPF(std::string_view cpf) {
    if (cpf.size() != 11 || !SoDigitos(cpf) || DigitoRepetido(cpf)) return false;
    static constexpr int p1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int p2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return DigitoVerificador(cpf, p1, 9) == cpf[9] - '0' &&
           DigitoVerificador(cpf, p2, 10) == cpf[10] - '0';
}

}  // namespace nv
