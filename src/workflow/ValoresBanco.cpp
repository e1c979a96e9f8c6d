/*
 * Converts a driver's QVariant into an amount, a double or a date by looking at the type it really
 * holds. NULL becomes zero for numbers but nullopt for dates, while a value that cannot be read
 * gives nullopt, so callers can tell a missing amount from a bad one.
 */
#include "workflow/ValoresBanco.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

#include "workflow/BancoDados.h"

namespace nv {

std::optional<TMoeda> MoedaDoBanco(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return TMoeda();
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (!ok) return std::nullopt;
            try {
                return TMoeda::Inteiro(n);
            } catch (const EMoedaForaDoAlcance&) {
                // Out of range is reported like any other unreadable value, so callers have one
                // failure to handle.
                return std::nullopt;
            }
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return TMoeda::DeDouble(v.toDouble());
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return TMoeda::LerTexto(v.toString().toStdString());
        default:
            return std::nullopt;
    }
}

std::optional<double> DoubleDoBanco(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0.0;
    if (v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray) {
        // Only what reads as an amount; the double of the text then.
        if (!TMoeda::LerTexto(v.toString().toStdString())) return std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<TDataHora> DataDoBanco(const QVariant& v, const std::string& formato) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    QDate data;
    switch (v.metaType().id()) {
        case QMetaType::QDate:
            data = v.toDate();
            break;
        case QMetaType::QDateTime:
            // The time of day is dropped.
            data = v.toDateTime().date();
            break;
        default:
            return LerDataSQL(v.toString().toStdString(), formato);
    }
    if (!data.isValid()) return std::nullopt;
    return TDataHora::Data(data.year(), data.month(), data.day());
}

}  // namespace nv
