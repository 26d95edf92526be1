/*
 * Writes a time in local ISO form, with a fraction only when the milliseconds are not zero.
 */
#include "eklo_core/timestamps.h"

namespace eklo::core {

QString local_iso_timestamp(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // 7 ms becomes 7000, padded to ".007000".
    const int micros = local.time().msec() * 1000;
    if (micros != 0) text += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    return text;
}

} // namespace eklo::core
