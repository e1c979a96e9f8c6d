#pragma once
// An amount with four decimal places, held as a whole number of ten-thousandths. Money
// read from the ERP is summed and computed in it: every value read or computed is rounded
// to four places (to nearest, ties to even) and sums are exact, so that a month's totals
// never carry the drift of binary floating point.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/Valor.h"

namespace nv {

// An amount or product beyond the type's range (about 922 trillion).
class EMoedaForaDoAlcance : public ENvException {
  public:
    using ENvException::ENvException;
};

class TMoeda {
  public:
    static constexpr int64_t kEscala = 10000;

    constexpr TMoeda() = default;
    // `decimos` ten-thousandths: TMoeda::Bruto(15) is 0.0015.
    static constexpr TMoeda Bruto(int64_t decimos) { return TMoeda(decimos); }
    static TMoeda Inteiro(int64_t valor);

    // Decimal text: blanks around, an optional sign, digits with an optional "." and
    // more digits ("12", "-0.125", "+3.", ".5"). Places beyond the fourth are rounded
    // half to even. nullopt for anything else (a comma, an exponent, letters, nothing)
    // and for a value beyond the range.
    static std::optional<TMoeda> LerTexto(std::string_view texto);
    // A binary double as the decimal it stands for (its shortest representation that
    // reads back the same: 0.1 is 0.1, not 0.1000000000000000055...), rounded to four
    // places. nullopt for infinities, NaN and values beyond the range.
    static std::optional<TMoeda> DeDouble(double valor);

    int64_t Decimos() const { return FDecimos; }
    // For the event fields, which are doubles: the nearest double to the amount.
    double ComoDouble() const;

    // `a` × `b` / `divisor`, computed exactly and rounded once to four places (half to
    // even): the 4 % of an amount is Produto(v, 0.04), a rate in percent applied to a
    // revenue is Produto(aliquota, receita, 100). Raises EMoedaForaDoAlcance.
    static TMoeda Produto(TMoeda a, TMoeda b, int64_t divisor = 1);
    // `parcela` + `a` × `b`, rounded once: a running value that takes one more product
    // (0.0001 + 0.0025 × 0.02 is 0.00015, which rounds to 0.0002).
    static TMoeda SomaDoProduto(TMoeda parcela, TMoeda a, TMoeda b);
    // Cut to whole cents toward zero (8.339 gives 8.33, -8.339 gives -8.33).
    TMoeda TruncadoNosCentavos() const;

    // Two places, rounded half away from zero as a display format "#0.00" rounds:
    // "-1234.57"; with `milhares`, groups of three digits split by "," as "#,##0.00"
    // ("1,234.57"). The decimal separator is ".".
    std::string Formatar(bool milhares = false) const;
    // All four places, "." as separator: "-1234.5678", "0.0000".
    std::string Texto() const;

    TMoeda operator-() const;
    TMoeda& operator+=(TMoeda outro);
    TMoeda& operator-=(TMoeda outro);
    friend TMoeda operator+(TMoeda a, TMoeda b) { return a += b; }
    friend TMoeda operator-(TMoeda a, TMoeda b) { return a -= b; }
    friend constexpr auto operator<=>(TMoeda, TMoeda) = default;
    friend constexpr bool operator==(TMoeda, TMoeda) = default;

  private:
    constexpr explicit TMoeda(int64_t decimos) : FDecimos(decimos) {}
    int64_t FDecimos = 0;
};

}  // namespace nv
