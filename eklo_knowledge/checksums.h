#pragma once
// Content hashes of the corpus: lower-case hexadecimal SHA-256, and the canonical JSON text that
// metadata checksums are taken over.
#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace eklo::knowledge {

QString sha256_hex(const QByteArray &bytes);
// Of the text's UTF-8 bytes.
QString text_sha256(const QString &text);

// JSON with keys sorted by code point, the separators ", " and ": ", every character outside
// " ".."~" escaped as \uXXXX (UTF-16 units), whole numbers as integers (a JSON value keeps no
// difference between 10 and 10.0) and other numbers in the shortest form that reads back to the
// same double (positional from 1e-4 up to 1e16, exponent form outside).
QString sorted_ascii_json(const QJsonValue &value);
// The same with the separators "," and ":" and characters outside ASCII written as they are
// (UTF-8 once encoded); the text that snapshot checksums are taken over.
QString sorted_compact_json(const QJsonValue &value);
// text_sha256 of sorted_compact_json.
QString snapshot_checksum(const QJsonValue &value);

} // namespace eklo::knowledge
