#pragma once
// The period fields of the request: masked edits holding "MM/YYYY", blanks where no digit
// was typed. Everything here reads the field's text as the edit gives it.
#include <string>
#include <string_view>

namespace nv {

// Mask of every period field (digits, a fixed slash, blanks kept in the text).
inline constexpr std::string_view kMascaraPeriodo = "!99/9999;1; ";
inline constexpr int kTamanhoPeriodo = 7;
// What a field that was never typed in reads.
inline constexpr std::string_view kPeriodoIntocado = "  /    ";

// Empty: the text trims to nothing or to the lone slash of the mask.
bool PeriodoVazio(std::string_view texto);

// The check run when the user leaves a period field: an empty field passes; otherwise
// the month (characters 1-2, trimmed) must have 2 characters between "01" and "12" and
// the year (characters 4-7, trimmed) 4 characters between "2018" and "2028", compared
// as texts. False: the window empties the field and gives it the focus back.
bool PeriodoAceito(std::string_view texto);

// A text typed outside a masked edit (command line) as the mask would have kept it:
// "MM/YYYY" with digits or blanks in the digit places. False when the mask could not
// have held it (letters, another separator, another length).
bool PeriodoCabeNaMascara(std::string_view texto);

// "01/" + the period ("01/11/2026"); empty when the text is not a real month.
std::string PrimeiroDiaPeriodo(std::string_view texto);
// The last day of the month, "dd/mm/yyyy": from day 28, one day forward while the next
// day is still in the same month (at most three times). Empty when the text is not a
// real month.
std::string UltimoDiaPeriodo(std::string_view texto);
// First and last day joined by " a " ("01/02/2024 a 29/02/2024"); empty when the text is
// not a real month.
std::string DescricaoPeriodo(std::string_view texto);

}  // namespace nv
