#pragma once
// Amounts and dates of the ERP's rows as the gatherings read them, whatever the engine
// gives: Oracle and PostgreSQL NUMERIC as doubles, SQLite numbers as doubles or whole
// numbers, amounts kept in text columns as text, DATE columns as dates and SQLite's
// dates as text in the command line's date format.
#include <QVariant>

#include <optional>
#include <string>

#include "xml/Moeda.h"
#include "xml/Valor.h"

namespace nv {

// An amount: NULL is zero; a number or a decimal text ("1234.5") is rounded to four
// places; anything else (a text that is no number, a value beyond the range) nullopt.
std::optional<TMoeda> MoedaDoBanco(const QVariant& valor);
// The same amount as the driver's double, without rounding; NULL is zero.
std::optional<double> DoubleDoBanco(const QVariant& valor);
// A date: a DATE or TIMESTAMP value as it is, a text in `formato`; nullopt for NULL and
// for a text that is no date in that format.
std::optional<TDataHora> DataDoBanco(const QVariant& valor, const std::string& formato);

}  // namespace nv
