/*
 * Helpers for reading, formatting and replacing JSON files, with a few for paths and copies.
 * Reading goes through parse_json_bytes(), which accepts an object or an array at the top level.
 * Writing goes to a temporary file that then takes the target's place.
 */
#include "eklo_book/editor/dgr/mapping/dgr_json.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>
#include <cmath>

namespace eklo::book::dgr {

QByteArray ascii_json(const QByteArray &text) {
    const QString s = QString::fromUtf8(text);
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : s) {
        if (c.unicode() < 0x80) {
            out.append(char(c.unicode()));
        } else {
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1());
        }
    }
    return out;
}

// Assembles the object by hand because QJsonObject sorts its keys and would lose the given order.
QByteArray ordered_json(const OrderedMembers &members, bool ascii) {
    if (members.empty()) return "{}";
    QByteArray out = "{\n";
    for (size_t i = 0; i < members.size(); ++i) {
        QByteArray value = core::to_json_text(members[i].second, 2);
        // Shifts nested lines one level deeper. Line breaks inside strings are already escaped, so
        // only layout breaks are touched.
        value.replace("\n", "\n  ");
        out += "  " + core::to_json_text(QJsonValue(members[i].first), -1) + ": " + value;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}";
    return ascii ? ascii_json(out) : out;
}

QJsonValue parse_json_bytes(const QByteArray &bytes, const QString &path, const QString &what) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("%1 is not valid JSON: %2").arg(what, path));
    if (doc.isObject()) return doc.object();
    if (doc.isArray()) return doc.array();
    throw core::ValueError(QStringLiteral("%1 is not valid JSON: %2").arg(what, path));
}

QJsonValue read_json(const QString &path, const QString &what) {
    return parse_json_bytes(core::read_file_bytes(path), path, what);
}

// A file that raises a core::Error and one that holds an array both give nullopt; other exceptions
// pass through.
std::optional<QJsonObject> try_read_object(const QString &path) {
    try {
        const QJsonValue value = read_json(path, QStringLiteral("File"));
        if (value.isObject()) return value.toObject();
    } catch (const core::Error &) {
    }
    return std::nullopt;
}

// The target keeps its old content until the complete temporary file replaces it. Only the
// target's folder is created, so a temp path elsewhere needs an existing folder.
void write_replacing(const QString &target, const QString &temp, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(temp, file.errorString()));
    // Written data may still sit in the buffer, so a full disk can show up only at the flush. The
    // reason is read before close(), which clears it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temp);
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(temp, reason));
    }
    file.close();
    try {
        core::replace_file(temp, target);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

QString unique_temp_path(const QString &stem) {
    return stem + QStringLiteral(".%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// Accepts 3.0 as 3 and " 42 " as 42, but not 3.5 or the string "3.0". The bound of 9e15 lies just
// below 2^53, where doubles still hold each whole number exactly.
std::optional<qint64> whole_number(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// QFile::copy() does not overwrite, so an existing target throws. Carrying over the times is best
// effort: if the copy cannot be opened, it keeps its own.
void copy_with_times(const QString &from, const QString &to) {
    if (!QFile::copy(from, to)) throw core::OSError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    QFile copy(to);
    if (copy.open(QIODevice::ReadWrite)) {
        const QFileInfo info(from);
        copy.setFileTime(info.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
        copy.setFileTime(info.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
    }
}

// The canonical path is empty for a file that does not exist; the fallback is then the cleaned
// absolute path, with symbolic links left unresolved.
QString resolved_path(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace eklo::book::dgr
