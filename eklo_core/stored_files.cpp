/*
 * Turns JSON values into text and moves bytes to and from disk, with a save built from steps that
 * can also be called separately. A JSON save runs to_json_text, write_temp_beside and
 * commit_temp_file in that order; an exception before the rename leaves the target as it was. Byte
 * reads and writes report trouble by throwing, whereas JSON reads answer with a fallback, a log
 * line and a copy set aside. Only the logger is shared between calls.
 */
#include "eklo_core/stored_files.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eklo::core {
namespace {

const Logger &log() {
    static const Logger logger = get_logger("eklo.core.stored_files");
    return logger;
}

// Takes the error number as an argument because cleanup calls made before raising may overwrite
// errno. The number also picks the exception type, so callers can tell a missing file from a
// refused one.
[[noreturn]] void raise_os_error(const QString &what, const QString &path, int error_number) {
    const QString message = what + ": " + path + " (" + QString::fromLocal8Bit(std::strerror(error_number)) + ")";
    if (error_number == ENOENT) throw FileNotFoundError(message);
    if (error_number == EACCES || error_number == EPERM) throw PermissionError(message);
    throw OSError(message);
}

void write_json_value(QByteArray &out, const QJsonValue &value, int indent, int depth);

void newline(QByteArray &out, int indent, int depth) {
    // A negative indent means compact output, so no line break is written; an indent of 0 still
    // breaks lines but adds no spaces.
    if (indent < 0) return;
    out += '\n';
    out += QByteArray(indent * depth, ' ');
}

void write_json_string(QByteArray &out, const QString &text) {
    // Escapes only what JSON requires; everything else, non-ASCII included, goes out as UTF-8.
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    for (const char ch : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
        // character test below; the unsigned copy keeps them on the pass-through branch.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Recurses through the value; depth is the nesting level of the value itself, so its members are
// indented at depth + 1 and its closing bracket at depth. With indent 2, a top-level [1,2] puts
// each number after two spaces and the final bracket at the margin.
void write_json_value(QByteArray &out, const QJsonValue &value, int indent, int depth) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!first) out += ',';
            first = false;
            newline(out, indent, depth + 1);
            write_json_string(out, it.key());
            out += indent < 0 ? ":" : ": ";
            write_json_value(out, it.value(), indent, depth + 1);
        }
        newline(out, indent, depth);
        out += '}';
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i) out += ',';
            newline(out, indent, depth + 1);
            write_json_value(out, array.at(i), indent, depth + 1);
        }
        newline(out, indent, depth);
        out += ']';
        return;
    }
    case QJsonValue::String: write_json_string(out, value.toString()); return;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; return;
    case QJsonValue::Double: {
        // QJsonDocument holds only an object or array at the top, so the number is wrapped in an
        // array to get Qt's own formatting, then the brackets are cut off: 1.5 becomes [1.5], and
        // dropping the first and last byte leaves 1.5.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += array.mid(1, array.size() - 2);
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; return;
    }
}

// QFile::copy refuses to overwrite, so the name has to be free. The first copy takes the plain
// name and stays untouched; later ones carry a time down to the millisecond.
QString damaged_copy_name(const QString &path) {
    const QString plain = path + ".damaged";
    if (!QFileInfo::exists(plain)) return plain;
    return plain + "-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
}

} // namespace

QByteArray read_file_bytes(const QString &path) {
    QFile file(path);
    if (!file.exists()) throw FileNotFoundError("File not found: " + path);
    if (!file.open(QIODevice::ReadOnly)) throw OSError("Cannot read " + path + ": " + file.errorString());
    return file.readAll();
}

QByteArray read_file_bytes(const QString &path, qint64 max_bytes) {
    QFile file(path);
    if (!file.exists()) throw FileNotFoundError("File not found: " + path);
    const auto too_large = [&](const QString &size) {
        return ValueError(
            QStringLiteral("File %1 is too large (%2; at most %3 bytes are read)").arg(path, size).arg(max_bytes));
    };
    // Refuses by reported size before opening. A pipe or device may report 0 and pass, which is
    // why the read below has its own limit.
    if (QFileInfo(path).size() > max_bytes) throw too_large(QStringLiteral("%1 bytes").arg(QFileInfo(path).size()));
    if (!file.open(QIODevice::ReadOnly)) throw OSError("Cannot read " + path + ": " + file.errorString());
    // The one extra byte tells a full file from an oversized one: with a limit of 100, getting 101
    // bytes means too large, while exactly 100 is accepted.
    QByteArray bytes = file.read(max_bytes + 1);
    if (bytes.size() > max_bytes) throw too_large(QStringLiteral("more than that"));
    return bytes;
}

QString write_temp_beside(const QString &path, const QByteArray &data, int mode) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) throw OSError("Cannot create folder: " + dir);
    // Staying in the target's folder keeps both names on one file system, which the later rename
    // needs. A temporary file left by an earlier crash is reused and emptied by O_TRUNC.
    const QString temp = path + ".tmp";
    const QByteArray name = QFile::encodeName(temp);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) raise_os_error("Cannot write", temp, errno);
    // The file it replaces keeps its permissions (a book the user made private stays private);
    // a file asked for as owner-only never opens to others.
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) == 0 && S_ISREG(target.st_mode)) {
        mode_t kept = target.st_mode & 07777;
        // When the requested mode gives nothing to group and others, their bits are stripped from
        // the old permissions too: a target of 0644 with mode 0600 yields 0600, while with mode
        // 0644 a target of 0640 stays 0640.
        if ((mode & 077) == 0) kept &= ~mode_t(077);
        // Done while the file is still empty, so no content is written under the wrong bits.
        // Unlike the mode given to open, fchmod is not narrowed by the umask.
        if (::fchmod(fd, kept) != 0) {
            const int error_number = errno;
            ::close(fd);
            ::unlink(name.constData());
            raise_os_error("Cannot write", temp, error_number);
        }
    }
    qsizetype written = 0;
    // A write may accept only part of the data, so each round continues where the last stopped: if
    // 4 of 10 bytes went out, the next starts at offset 4 with 6 left. Empty data skips the loop
    // and yields an empty file.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, static_cast<size_t>(data.size() - written));
        if (n < 0) {
            // A signal interrupted the call before anything was written; the same range is tried
            // again.
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            ::unlink(name.constData());
            raise_os_error("Cannot write", temp, error_number);
        }
        written += n;
    }
    // Close even when the sync fails, or every failed save leaks a descriptor.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    // Some file systems report a failed write only at close, so its result counts as much as that
    // of the sync. When both fail, the sync error is raised, being the earlier one.
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        ::unlink(name.constData());
        raise_os_error("Cannot write", temp, synced != 0 ? synced : closed);
    }
    return temp;
}

void sync_file(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    // Reading access is enough, since fsync flushes the file's data whichever descriptor wrote it.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raise_os_error("Cannot sync", path, errno);
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0) raise_os_error("Cannot sync", path, synced);
}

void commit_temp_file(const QString &temp_path, const QString &path) {
    replace_file(temp_path, path);
    // Sync the folder so the rename itself survives a power loss.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced at this point, so a folder that cannot be opened or synced
    // raises nothing; only the durability of the rename is then uncertain.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void write_file_atomic(const QString &path, const QByteArray &data) {
    // The argument is evaluated first, so a failed write throws before the target is touched.
    commit_temp_file(write_temp_beside(path, data), path);
}

// Sleeps on the calling thread between attempts: with the defaults, 20 refused attempts mean 19
// pauses of 0.05 s, nearly a second, before the error is raised. The source file stays in place on
// failure.
void replace_file(const QString &source, const QString &target, int attempts, double delay_seconds) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // Zero or negative counts still get one try.
    attempts = std::max(attempts, 1);
    for (int attempt = 1;; ++attempt) {
        if (std::rename(from.constData(), to.constData()) == 0) return;
        const int error_number = errno;
        const bool access_denied = error_number == EACCES || error_number == EPERM || error_number == EBUSY ||
                                   error_number == ETXTBSY;
        if (!access_denied || attempt >= attempts) raise_os_error("Cannot replace", target, error_number);
        if (delay_seconds > 0) QThread::usleep(static_cast<unsigned long>(delay_seconds * 1e6));
    }
}

QByteArray to_json_text(const QJsonValue &value, int indent) {
    QByteArray out;
    write_json_value(out, value, indent, 0);
    return out;
}

namespace {
// Never throws for a failed copy, only logs it, so the reader can still return its fallback. The
// damaged original stays where it is.
void keep_damaged_copy(const QString &path, const QString &problem) {
    const QString copy = damaged_copy_name(path);
    if (QFile::copy(path, copy))
        log().warning("Damaged JSON file " + path + " (" + problem + "); kept a copy as " + copy);
    else log().warning("Damaged JSON file " + path + " (" + problem + "); could not keep a copy");
}
} // namespace

QJsonValue read_json_file(const QString &path, const QJsonValue &fallback) {
    QFile file(path);
    if (!file.exists()) return fallback;
    // Stays empty as long as reading and parsing succeed; any text here marks the file as damaged.
    // An empty file counts as damaged too, because it is not valid JSON.
    QString problem;
    QJsonDocument document;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QByteArray data = file.readAll();
        // Drops a UTF-8 byte order mark, so the offset in a parse error counts from the byte after
        // it.
        if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
        QJsonParseError error;
        document = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError)
            problem = error.errorString() + " at offset " + QString::number(error.offset);
    }
    if (problem.isEmpty()) {
        if (document.isObject()) return document.object();
        if (document.isArray()) return document.array();
        return fallback;
    }
    keep_damaged_copy(path, problem);
    return fallback;
}

QJsonObject read_json_object_file(const QString &path) {
    // Undefined serves as a marker that parsed content cannot produce: it means the file was
    // missing or has already been copied aside, so no second copy is made. A file holding [1]
    // comes back as an array instead and is copied below.
    const QJsonValue value = read_json_file(path, QJsonValue(QJsonValue::Undefined));
    if (value.isObject()) return value.toObject();
    // Sound JSON of the wrong shape is damage too: the next save would overwrite it.
    if (!value.isUndefined()) keep_damaged_copy(path, "JSON that is not an object");
    return {};
}

void write_json_file(const QString &path, const QJsonValue &value, int indent) {
    write_file_atomic(path, to_json_text(value, indent) + '\n');
}

// Works on UTF-16 units, unlike write_json_string, which works on UTF-8 bytes.
void append_json_string(QString &out, QStringView text, bool ascii_only) {
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20 || (ascii_only && c.unicode() > 0x7e))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    out += u'"';
}

} // namespace eklo::core
