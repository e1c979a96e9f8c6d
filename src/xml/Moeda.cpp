/*
 * Parses, computes and prints amounts, with the arithmetic done on whole numbers. LerTexto turns
 * text into ten-thousandths, and DeDouble goes through it too, so both round alike. Sums and
 * products are formed in 128 bits and pass through Estreito, which throws if the result does not
 * fit. DividirPar rounds products with ties to even, while Formatar rounds half away from zero.
 */
#include "xml/Moeda.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace nv {

namespace {

// Products of two amounts need 128 bits before they are brought back to four places.
__extension__ typedef __int128 Largo;

constexpr Largo kMaximo = std::numeric_limits<int64_t>::max();

bool Cabe(Largo v) {
    // The lowest 64-bit value is left out, so the range is symmetric and any value that passes can
    // also be negated.
    return v <= kMaximo && v >= -kMaximo;
}

int64_t Estreito(Largo v) {
    if (!Cabe(v)) throw EMoedaForaDoAlcance("Valor fora do alcance de quatro casas decimais.");
    return static_cast<int64_t>(v);
}

// n / d rounded to the nearest whole number, ties to the even one.
Largo DividirPar(Largo n, Largo d) {
    Largo q = n / d;
    const Largo r = n % d;
    if (r == 0) return q;
    const Largo dobro = (r < 0 ? -r : r) * 2;
    const Largo absD = d < 0 ? -d : d;
    // Taken from the operands, since a quotient of 0 has lost its sign: -7 / 10 has q = 0 and must
    // become -1.
    const bool negativo = (n < 0) != (d < 0);
    // 25 / 10 is a tie with q = 2, which stays; 35 / 10 has the odd q = 3 and becomes 4.
    if (dobro > absD || (dobro == absD && (q % 2 != 0))) q += negativo ? -1 : 1;
    return q;
}

std::string Digitos(uint64_t v) {
    return std::to_string(v);
}

}  // namespace

TMoeda TMoeda::Inteiro(int64_t valor) {
    return TMoeda(Estreito(static_cast<Largo>(valor) * kEscala));
}

std::optional<TMoeda> TMoeda::LerTexto(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    bool negativo = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    const std::size_t ponto = t.find('.');
    const std::string_view inteira = t.substr(0, ponto);
    const std::string_view fracao =
        ponto == std::string_view::npos ? std::string_view() : t.substr(ponto + 1);
    // Refuses a lone sign or point, while "3." and ".5" pass.
    if (inteira.empty() && fracao.empty()) return std::nullopt;
    auto soDigitos = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!soDigitos(inteira) || !soDigitos(fracao)) return std::nullopt;

    Largo v = 0;
    for (char c : inteira) {
        v = v * 10 + (c - '0');
        // Checked at each digit, so not even 128 bits can overflow; the scaled value is checked
        // again at the end.
        if (v > kMaximo) return std::nullopt;
    }
    for (std::size_t i = 0; i < 4; ++i) v = v * 10 + (i < fracao.size() ? fracao[i] - '0' : 0);
    if (fracao.size() > 4) {
        // What lies beyond the fourth place decides: above half up, below down, exactly
        // half to the even neighbour.
        const char primeiro = fracao[4];
        const bool resto = fracao.substr(5).find_first_not_of('0') != std::string_view::npos;
        // "0.00025" has v = 2 and stays 2, "0.00035" goes from 3 to 4, and "0.000251" goes to 3
        // because of the rest.
        if (primeiro > '5' || (primeiro == '5' && (resto || v % 2 != 0))) ++v;
    }
    if (!Cabe(v)) return std::nullopt;
    return TMoeda(static_cast<int64_t>(negativo ? -v : v));
}

std::optional<TMoeda> TMoeda::DeDouble(double valor) {
    if (!std::isfinite(valor)) return std::nullopt;
    // Beyond the range the shortest text would be long; it is refused anyway.
    if (std::fabs(valor) > 1e15) return std::nullopt;
    char buf[64];
    // The fixed format is needed because LerTexto refuses exponents.
    const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
    if (r.ec != std::errc()) return std::nullopt;
    return LerTexto(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

double TMoeda::ComoDouble() const {
    // Through the text, so that 0.1 becomes the double nearest to 0.1.
    const std::string t = Texto();
    double d = 0;
    std::from_chars(t.data(), t.data() + t.size(), d);
    return d;
}

TMoeda TMoeda::Produto(TMoeda a, TMoeda b, int64_t divisor) {
    if (divisor == 0) throw EMoedaForaDoAlcance("Divisão por zero.");
    // a·b carries eight places; back to four and divided in one rounding.
    const Largo produto = static_cast<Largo>(a.FDecimos) * b.FDecimos;
    return TMoeda(Estreito(DividirPar(produto, static_cast<Largo>(kEscala) * divisor)));
}

TMoeda TMoeda::SomaDoProduto(TMoeda parcela, TMoeda a, TMoeda b) {
    // The addend is raised to eight places to match the product: 1 × 10000 + 25 × 200 is 15000,
    // which is 1.5 after the division and rounds to 2.
    const Largo total = static_cast<Largo>(parcela.FDecimos) * kEscala +
                        static_cast<Largo>(a.FDecimos) * b.FDecimos;
    return TMoeda(Estreito(DividirPar(total, kEscala)));
}

TMoeda TMoeda::TruncadoNosCentavos() const {
    return TMoeda(FDecimos / 100 * 100);
}

std::string TMoeda::Formatar(bool milhares) const {
    const bool negativo = FDecimos < 0;
    // Negated as unsigned, because the lowest 64-bit value, which Bruto accepts, has no positive
    // counterpart.
    uint64_t abs = negativo ? 0 - static_cast<uint64_t>(FDecimos) : static_cast<uint64_t>(FDecimos);
    // Half away from zero: on the absolute value, half a cent goes up.
    const uint64_t centavos = abs / 100 + (abs % 100 >= 50 ? 1 : 0);
    std::string inteira = Digitos(centavos / 100);
    // Inserting from the right leaves the remaining positions valid: "1234567" takes commas at 4
    // and then at 1.
    if (milhares)
        for (int i = static_cast<int>(inteira.size()) - 3; i > 0; i -= 3)
            inteira.insert(static_cast<std::size_t>(i), 1, ',');
    std::string fracao = Digitos(centavos % 100);
    if (fracao.size() < 2) fracao.insert(0, 1, '0');
    // No sign on a value that rounds to zero: -0.0049 prints "0.00".
    return (negativo && centavos != 0 ? "-" : "") + inteira + "." + fracao;
}

std::string TMoeda::Texto() const {
    const bool negativo = FDecimos < 0;
    const uint64_t abs =
        negativo ? 0 - static_cast<uint64_t>(FDecimos) : static_cast<uint64_t>(FDecimos);
    std::string fracao = Digitos(abs % kEscala);
    // Restores leading zeros: a remainder of 15 becomes "0015".
    fracao.insert(0, 4 - fracao.size(), '0');
    return (negativo ? "-" : "") + Digitos(abs / kEscala) + "." + fracao;
}

TMoeda TMoeda::operator-() const {
    return TMoeda(Estreito(-static_cast<Largo>(FDecimos)));
}

TMoeda& TMoeda::operator+=(TMoeda outro) {
    // Estreito throws before the assignment, so the amount is unchanged on overflow.
    FDecimos = Estreito(static_cast<Largo>(FDecimos) + outro.FDecimos);
    return *this;
}

TMoeda& TMoeda::operator-=(TMoeda outro) {
    FDecimos = Estreito(static_cast<Largo>(FDecimos) - outro.FDecimos);
    return *this;
}

}  // namespace nv
