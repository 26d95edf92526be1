#pragma once
// Stored times in local ISO 8601 form: "2025-10-21T14:03:07.123456", the six-digit fraction left
// out when it is zero, so that values of one form sort as text in time order.
#include <QDateTime>
#include <QString>

namespace eklo::core {

QString local_iso_timestamp(const QDateTime &time);
inline QString local_iso_now() { return local_iso_timestamp(QDateTime::currentDateTime()); }

} // namespace eklo::core
