#pragma once
// The one JSON form that record hashes are taken over: compact, object keys sorted by code point
// at every depth, non-ASCII characters as themselves and only the escapes JSON demands. Qt's
// compact JSON sorts keys by UTF-16 unit and escapes differently, so hashes need this writer.
#include <QJsonValue>
#include <QString>

namespace eklo::problems {

QString canonical_json(const QJsonValue &value);

} // namespace eklo::problems
