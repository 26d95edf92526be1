#pragma once
// Stored files: every file the suite writes goes to "<target>.tmp" first, is flushed and synced,
// and is then renamed over the target, so a crash leaves either the old or the new file.
#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace eklo::core {

// Reads a whole file. FileNotFoundError when it does not exist, OSError otherwise.
QByteArray read_file_bytes(const QString &path);
// As read_file_bytes, for a file that should be small (a key, settings, an image to send): one
// larger than `max_bytes` is refused before anything is read (ValueError naming the file, its
// size and the limit), and no more than the limit is ever read from one that grows or has no size
// (a pipe, a device).
QByteArray read_file_bytes(const QString &path, qint64 max_bytes);

// Writes data to "<path>.tmp" (flushed and synced) and returns that name; `mode` is the new
// file's permission bits (owner-only for a file that holds a secret). When `path` exists, the
// temporary file takes its permission bits instead (kept owner-only when `mode` is), so that
// committing it does not change who may read the file. A failed write removes it.
QString write_temp_beside(const QString &path, const QByteArray &data, int mode = 0644);
// Renames the temporary file over the target (atomic on one file system).
void commit_temp_file(const QString &temp_path, const QString &path);
// Flushes a file another writer made (a library that writes to a path) to the disk, so that
// committing it is as durable as committing one of `write_temp_beside`. OSError when it fails.
void sync_file(const QString &path);
// Both steps; creates missing parent folders.
void write_file_atomic(const QString &path, const QByteArray &data);

// Renames source over target. While the rename is refused for lack of access (a file held open by
// another process on some systems) it retries up to `attempts` times, `delay_seconds` apart, then
// raises the last error as PermissionError; any other failure raises OSError at once.
void replace_file(const QString &source, const QString &target, int attempts = 20, double delay_seconds = 0.05);

// Appends `text` as a JSON string literal: quotes, backslashes and control characters escaped;
// with `ascii_only` every character past "~" is written as a \u escape too.
void append_json_string(QString &out, QStringView text, bool ascii_only = false);

// JSON text with non-ASCII characters kept as they are. indent < 0 gives the compact form; object
// keys come out in the sorted order QJsonObject keeps them in.
QByteArray to_json_text(const QJsonValue &value, int indent = 2);

// Reads a JSON file. A missing file gives `fallback`; a damaged one (unreadable or not JSON) gives
// `fallback` too, logs a warning and first copies the file aside to "<path>.damaged" (or
// "<path>.damaged-<time>" when that exists), so a later save never destroys the only copy.
QJsonValue read_json_file(const QString &path, const QJsonValue &fallback = QJsonValue());
// Reads a JSON file that must hold an object (settings, state): a missing file gives {}, and
// anything else that is not an object is handled as damage, copied aside as above.
QJsonObject read_json_object_file(const QString &path);
// Writes JSON through write_file_atomic, with a trailing newline.
void write_json_file(const QString &path, const QJsonValue &value, int indent = 2);

} // namespace eklo::core
