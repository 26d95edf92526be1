#pragma once
// JSON stores of the DGR tools: members written in a fixed order, optional ASCII escaping, a
// byte-order mark accepted on reading, and every file put in place from a temporary beside it.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

using OrderedMembers = std::vector<std::pair<QString, QJsonValue>>;

// An object with its members in the given order, indented by two spaces.
QByteArray ordered_json(const OrderedMembers &members, bool ascii = false);
// Escapes every non-ASCII character of a JSON text as \uXXXX.
QByteArray ascii_json(const QByteArray &text);

// Parses UTF-8 JSON (an optional byte-order mark allowed); ValueError "{what} is not valid JSON: {path}".
QJsonValue parse_json_bytes(const QByteArray &bytes, const QString &path, const QString &what);
QJsonValue read_json(const QString &path, const QString &what);
// The file as an object, or nothing when it is missing, unreadable, not JSON or not an object.
std::optional<QJsonObject> try_read_object(const QString &path);

// Writes `bytes` to `temp` in full, then replaces `target` with it (missing parents created); a
// temporary file that could not be put in place is removed.
void write_replacing(const QString &target, const QString &temp, const QByteArray &bytes);
// "{stem}.{12 random hex digits}.tmp": a temporary name no other save of the same file shares.
QString unique_temp_path(const QString &stem);

// Copies a file keeping its modification and access times; OSError "Cannot copy {from} to {to}".
void copy_with_times(const QString &from, const QString &to);
// The canonical path of an existing file, else the clean absolute path.
QString resolved_path(const QString &path);

// A whole number read from JSON (an integral number or a text of one); nothing otherwise.
std::optional<qint64> whole_number(const QJsonValue &value);

} // namespace eklo::book::dgr
