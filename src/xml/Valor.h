#pragma once
// The loosely typed value that the XML writer takes and the reader returns, and the
// date-time type with the "zero date" (30 December 1899) meaning "not set".
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace nv {

// Root of the program's own exceptions.
class ENvException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a text does not form a valid date or time.
class EConvertError : public ENvException {
public:
    using ENvException::ENvException;
};

struct TDataHora {
    int ano = 1899, mes = 12, dia = 30;
    int hora = 0, minuto = 0, segundo = 0;

    static TDataHora Zero() { return {}; }
    static TDataHora Data(int a, int m, int d) { return {a, m, d, 0, 0, 0}; }
    // Validating constructor: throws EConvertError when the parts do not form a valid
    // date and time.
    static TDataHora Criar(int a, int m, int d, int h = 0, int mi = 0, int s = 0);

    // The date part is the zero date: the value means "not set".
    bool DataVazia() const { return ano == 1899 && mes == 12 && dia == 30; }
    bool HoraVazia() const { return hora == 0 && minuto == 0 && segundo == 0; }
    bool Vazia() const { return DataVazia() && HoraVazia(); }

    std::string FormatarData() const;      // YYYY-MM-DD
    std::string FormatarHora() const;      // hh:mm:ss
    std::string FormatarDataHora() const;  // YYYY-MM-DDThh:mm:ss

    friend bool operator==(const TDataHora&, const TDataHora&) = default;
};

bool DataValida(int ano, int mes, int dia);
bool HoraValida(int hora, int minuto, int segundo);

// std::monostate is the empty (null) value.
using TValor = std::variant<std::monostate, std::string, int64_t, double, TDataHora, bool>;

// Text form of any value: numbers in plain decimal with a point, dates as YYYY-MM-DD
// (with the time when set), Booleans "true"/"false", the empty value "".
std::string ValorComoTexto(const TValor& v);
// Numeric readings; an empty result means the value does not convert.
std::optional<double> ValorComoDouble(const TValor& v);
std::optional<int64_t> ValorComoInteiro(const TValor& v);
// A date value as it is; text in the form YYYY-MM-DD[Thh:mm:ss]; anything else the zero date.
TDataHora ValorComoData(const TValor& v);

}  // namespace nv

namespace nv {
// The current local date and time.
TDataHora Agora();
}  // namespace nv
