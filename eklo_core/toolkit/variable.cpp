/*
 * Reads numbers from typed text by trimming it and letting Qt convert it, with failure returned as
 * an empty optional.
 */
#include "eklo_core/toolkit/variable.h"

#include <QRegularExpression>

namespace eklo::toolkit {

std::optional<qlonglong> try_int(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // The pattern sets no length limit, so 9223372036854775808, one past the largest qlonglong,
    // matches and is refused here.
    if (!ok) return std::nullopt;
    return v;
}

std::optional<double> try_double(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace eklo::toolkit
