/*
 * Checks a period text and turns it into the first and last days of its month. Two readings stand
 * side by side: PeriodoAceito trims the month and year places and compares them with fixed limits,
 * while the date functions go through MesDoPeriodo, which needs exactly seven characters with
 * digits around the slash. A period can therefore have dates and still be refused by
 * PeriodoAceito, as "05/2017" is. Nothing here keeps state between calls.
 */
#include "workflow/Periodo.h"

#include <chrono>
#include <cstdio>

namespace nv {

namespace {

// Trim as the window's edits do: blanks and control characters on both ends.
std::string_view Aparado(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Characters [inicio, inicio + n) counted from 1; what the text lacks is left out.
std::string_view Trecho(std::string_view s, std::size_t inicio, std::size_t n) {
    // The test comes before substr, which throws when its start lies past the end of the text.
    if (inicio == 0 || inicio > s.size()) return {};
    return s.substr(inicio - 1, n);
}

bool Digitos(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The month the text names, when it names a real one.
bool MesDoPeriodo(std::string_view texto, std::chrono::year_month& mes) {
    // The exact size makes texto[2] and both fixed slices valid. On false, mes is left untouched.
    if (texto.size() != static_cast<std::size_t>(kTamanhoPeriodo) || texto[2] != '/') return false;
    const std::string_view m = texto.substr(0, 2), a = texto.substr(3, 4);
    if (!Digitos(m) || !Digitos(a)) return false;
    const unsigned nm = static_cast<unsigned>((m[0] - '0') * 10 + (m[1] - '0'));
    int na = 0;
    for (char c : a) na = na * 10 + (c - '0');
    if (nm < 1 || nm > 12 || na < 1) return false;
    mes = std::chrono::year{na} / std::chrono::month{nm};
    return true;
}

std::string Data(const std::chrono::year_month_day& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%02u/%02u/%04d", static_cast<unsigned>(d.day()),
                  static_cast<unsigned>(d.month()), static_cast<int>(d.year()));
    return b;
}

}  // namespace

bool PeriodoVazio(std::string_view texto) {
    const std::string_view t = Aparado(texto);
    return t.empty() || t == "/";
}

bool PeriodoAceito(std::string_view texto) {
    if (PeriodoVazio(texto)) return true;
    const std::string_view mes = Aparado(Trecho(texto, 1, 2));
    const std::string_view ano = Aparado(Trecho(texto, 4, 4));
    // For digits, comparing as text equals comparing as numbers because both sides have the same
    // length: "1 " trims to one character and fails, and "13" sorts after "12".
    return mes.size() == 2 && mes >= "01" && mes <= "12" && ano.size() == 4 && ano >= "2018" &&
           ano <= "2028";
}

bool PeriodoCabeNaMascara(std::string_view texto) {
    if (texto.size() != static_cast<std::size_t>(kTamanhoPeriodo) || texto[2] != '/') return false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (i == 2) continue;
        const char c = texto[i];
        if (c != ' ' && (c < '0' || c > '9')) return false;
    }
    return true;
}

std::string PrimeiroDiaPeriodo(std::string_view texto) {
    std::chrono::year_month mes;
    if (!MesDoPeriodo(texto, mes)) return {};
    return Data(mes / std::chrono::day{1});
}

std::string UltimoDiaPeriodo(std::string_view texto) {
    std::chrono::year_month mes;
    if (!MesDoPeriodo(texto, mes)) return {};
    // Every month has a day 28, so at most three steps are left. For "02/2024" the day goes from
    // 28 to 29, then 1 March ends the loop and "29/02/2024" is returned.
    std::chrono::sys_days dia = mes / std::chrono::day{28};
    for (int i = 0; i < 3; ++i) {
        const std::chrono::year_month_day seguinte{dia + std::chrono::days{1}};
        if (seguinte.year() / seguinte.month() != mes) break;
        dia += std::chrono::days{1};
    }
    return Data(std::chrono::year_month_day{dia});
}

std::string DescricaoPeriodo(std::string_view texto) {
    const std::string primeiro = PrimeiroDiaPeriodo(texto);
    if (primeiro.empty()) return {};
    return primeiro + " a " + UltimoDiaPeriodo(texto);
}

}  // namespace nv
