/*
 * Checks, builds and prints calendar dates and times, and converts the variant TValor to text,
 * number or date. The numeric converters try the alternatives one at a time and return an empty
 * optional when nothing fits, while the date converter falls back to the zero date. Texts are
 * trimmed first and must then parse to their end to count as a number. DataValida and HoraValida
 * guard both the throwing constructor and the parsing of date texts.
 */
#include "xml/Valor.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nv {

// The month is checked before it indexes the table. Century years are leap only when divisible by
// 400: 1900 has 28 days in February, 2000 has 29.
bool DataValida(int ano, int mes, int dia) {
    if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1) return false;
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int max = dias[mes - 1];
    bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
    if (mes == 2 && bissexto) max = 29;
    return dia <= max;
}

bool HoraValida(int hora, int minuto, int segundo) {
    return hora >= 0 && hora < 24 && minuto >= 0 && minuto < 60 && segundo >= 0 && segundo < 60;
}

TDataHora TDataHora::Criar(int a, int m, int d, int h, int mi, int s) {
    if (!DataValida(a, m, d)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Data inválida: %04d-%02d-%02d", a, m, d);
        throw EConvertError(buf);
    }
    if (!HoraValida(h, mi, s)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Hora inválida: %02d:%02d:%02d", h, mi, s);
        throw EConvertError(buf);
    }
    return {a, m, d, h, mi, s};
}

std::string TDataHora::FormatarData() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ano, mes, dia);
    return buf;
}

std::string TDataHora::FormatarHora() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hora, minuto, segundo);
    return buf;
}

std::string TDataHora::FormatarDataHora() const { return FormatarData() + "T" + FormatarHora(); }

namespace {

std::string FormatarDouble(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 comes out as 0.3, and %g
    // drops trailing zeros.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

std::string Aparar(const std::string& s) {
    // The unsigned cast keeps the bytes of accented UTF-8 letters, negative in a signed char, from
    // counting as blanks. A text of blanks alone gives an empty string.
    size_t i = 0, j = s.size();
    while (i < j && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    while (j > i && static_cast<unsigned char>(s[j - 1]) <= ' ') --j;
    return s.substr(i, j - i);
}

}  // namespace

std::string ValorComoTexto(const TValor& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return FormatarDouble(d); }
        // Midnight counts as no time, so a value at 00:00:00 is written as the date alone.
        std::string operator()(const TDataHora& d) const {
            return d.HoraVazia() ? d.FormatarData() : d.FormatarDataHora();
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    };
    return std::visit(Visitor{}, v);
}

std::optional<double> ValorComoDouble(const TValor& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1.0 : 0.0;
    if (auto* s = std::get_if<std::string>(&v)) {
        // Texts from the ERP may use either separator.
        std::string t = Aparar(*s);
        if (t.empty()) return std::nullopt;
        // "12,5" reads as 12.5, but "1.234,56" becomes "1.234.56", where strtod stops at the
        // second point and the text is refused.
        for (char& c : t)
            if (c == ',') c = '.';
        // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject
        // a good number.
        errno = 0;
        char* fim = nullptr;
        double d = std::strtod(t.c_str(), &fim);
        if (fim == t.c_str() || *fim != '\0' || errno == ERANGE || !std::isfinite(d))
            return std::nullopt;
        return d;
    }
    return std::nullopt;
}

std::optional<int64_t> ValorComoInteiro(const TValor& v) {
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&v)) {
        // The bound sits just under the int64_t maximum, about 9.22e18, so the rounding below
        // cannot overflow. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.2e18) return std::nullopt;
        return static_cast<int64_t>(std::llround(*d));
    }
    if (auto* s = std::get_if<std::string>(&v)) {
        std::string t = Aparar(*s);
        if (t.empty()) return std::nullopt;
        errno = 0;
        char* fim = nullptr;
        long long n = std::strtoll(t.c_str(), &fim, 10);
        // Text must be a whole number: "12" converts, "12,0" does not, although the double 12.0
        // does.
        if (fim == t.c_str() || *fim != '\0' || errno == ERANGE) return std::nullopt;
        return static_cast<int64_t>(n);
    }
    return std::nullopt;
}

TDataHora ValorComoData(const TValor& v) {
    if (auto* d = std::get_if<TDataHora>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) {
        int a, m, d, h = 0, mi = 0, se = 0;
        std::string t = Aparar(*s);
        // The count is tested first because a, m and d are unset when fewer than three fields
        // match. "2025-07-10" matches three and keeps the time at midnight; "2025-02-30" matches
        // too but fails DataValida.
        if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &a, &m, &d, &h, &mi, &se) >= 3 &&
            DataValida(a, m, d) && HoraValida(h, mi, se))
            return {a, m, d, h, mi, se};
    }
    return TDataHora::Zero();
}

}  // namespace nv

#include <ctime>

namespace nv {

TDataHora Agora() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The tm struct counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace nv
