// Text decoding and the plain-text and Markdown reader.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace eklo::knowledge {

namespace {

std::optional<QString> decode_strict(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless: a sequence cut off at the end is an error, not input kept for later.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// A single-byte Windows code page through iconv, refusing the bytes the code page leaves undefined.
std::optional<QString> decode_code_page(const char *name, const QByteArray &bytes) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    QByteArray out(bytes.size() * 3 + 4, Qt::Uninitialized);
    char *in_ptr = const_cast<char *>(bytes.constData());
    size_t in_left = static_cast<size_t>(bytes.size());
    char *out_ptr = out.data();
    size_t out_left = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
    out.truncate(out.size() - static_cast<qsizetype>(out_left));
    return QString::fromUtf8(out);
}

// Without a byte-order mark only text that looks like UTF-16 is read as UTF-16: nearly every
// high byte of one byte order is zero, as in mostly Latin text. An even-length Windows-1251 text
// must not come out as CJK garbage.
std::optional<QStringConverter::Encoding> utf16_shape(const QByteArray &bytes) {
    if (bytes.size() < 2 || bytes.size() % 2) return std::nullopt;
    qsizetype zero_even = 0, zero_odd = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') return std::nullopt;
        zero_even += bytes[i] == '\0';
        zero_odd += bytes[i + 1] == '\0';
    }
    const qsizetype units = bytes.size() / 2;
    if (zero_odd * 10 >= units * 9 && zero_even == 0) return QStringConverter::Utf16LE;
    if (zero_even * 10 >= units * 9 && zero_odd == 0) return QStringConverter::Utf16BE;
    return std::nullopt;
}

bool is_line_break(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\x0b' || c == u'\x0c' || c == u'\x1c' || c == u'\x1d' || c == u'\x1e' ||
           c == u'\x85' || c == u'\u2028' || c == u'\u2029';
}

QStringList split_lines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!is_line_break(c)) continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

QString rstrip(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace()) --n;
    return s.left(n);
}

// The picture a Markdown target names, when it is a relative path that resolves (links followed)
// to a regular file inside the document's folder tree; anything else is skipped like a missing file.
std::optional<QString> safe_image_path(const QString &folder, const QString &target) {
    if (target.isEmpty() || QDir::isAbsolutePath(target) || target.startsWith(u'~') || target.contains(u':'))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(QDir(folder).filePath(target));
    const QString resolved = info.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile()) return std::nullopt;
    if (!resolved.startsWith(root + u'/')) return std::nullopt;
    return resolved;
}

// UTF-8 but for a few bad bytes: its valid sequences beyond ASCII outnumber the bad bytes four
// to one. Text in a single-byte code page nearly never forms such sequences.
bool mostly_utf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype valid = 0, bad = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int follow = (c & 0xE0) == 0xC0 && c >= 0xC2   ? 1
                           : (c & 0xF0) == 0xE0              ? 2
                           : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3
                                                             : -1;
        bool ok = follow > 0 && i + follow < n;
        for (int k = 1; ok && k <= follow; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (ok && is_valid_utf8(bytes.mid(i, follow + 1))) {
            ++valid;
            i += follow + 1;
        } else {
            ++bad;
            ++i;
        }
    }
    return valid > 0 && bad * 4 <= valid;
}

} // namespace

std::pair<QString, QString> decode_document_text(const QByteArray &bytes) {
    if (auto text = decode_strict(QStringConverter::Utf8, bytes)) return {*text, QStringLiteral("utf-8-sig")};
    std::optional<QStringConverter::Encoding> utf16;
    if (bytes.startsWith("\xFF\xFE")) utf16 = QStringConverter::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF")) utf16 = QStringConverter::Utf16BE;
    else utf16 = utf16_shape(bytes);
    if (utf16) {
        if (auto text = decode_strict(*utf16, bytes)) return {*text, QStringLiteral("utf-16")};
    }
    if (mostly_utf8(bytes)) return {QString::fromUtf8(bytes), QStringLiteral("utf-8-replace")};
    if (auto text = decode_code_page("CP1251", bytes)) return {*text, QStringLiteral("cp1251")};
    if (auto text = decode_code_page("CP1252", bytes)) return {*text, QStringLiteral("cp1252")};
    return {QString::fromUtf8(bytes), QStringLiteral("utf-8-replace")};
}

namespace detail {

QList<DocumentBlock> read_plain(const QString &path, bool markdown, const ExtractionLimits &limits) {
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.+?)\\s*#*\\s*$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression image(
        QStringLiteral("!\\[([^\\]]*)\\]\\(([^)\\s]+)(?:\\s+(?:\"[^\"]*\"|'[^']*'))?\\)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const auto [text, encoding] = decode_document_text(read_capped_file(path, limits));
    const QString folder = QFileInfo(path).absolutePath();
    BlockList blocks(limits, QFileInfo(path).fileName());
    const QJsonObject metadata{{"encoding", encoding}}; // one object, shared by every paragraph
    QStringList pending;
    const auto flush = [&] {
        const QString joined = pending.join(u'\n').trimmed();
        pending.clear();
        if (joined.isEmpty()) return;
        DocumentBlock b;
        b.kind = QStringLiteral("paragraph");
        b.text = joined;
        b.metadata = metadata;
        blocks << std::move(b);
    };
    for (const QString &line : split_lines(text)) {
        if (markdown) {
            const auto h = heading.match(line);
            if (h.hasMatch()) {
                flush();
                DocumentBlock b;
                b.kind = QStringLiteral("heading");
                b.text = h.captured(2).trimmed();
                b.level = static_cast<int>(h.capturedLength(1));
                blocks << std::move(b);
                continue;
            }
            auto it = image.globalMatch(line);
            if (it.hasNext()) {
                QList<QRegularExpressionMatch> refs;
                while (it.hasNext()) refs << it.next();
                QString rest = line;
                for (qsizetype i = refs.size() - 1; i >= 0; --i)
                    rest.remove(refs[i].capturedStart(0), refs[i].capturedLength(0));
                rest = rest.trimmed();
                if (!rest.isEmpty()) pending << rest;
                flush();
                for (const auto &ref : refs) {
                    const auto file = safe_image_path(folder, ref.captured(2));
                    if (!file) continue;
                    blocks << diagram_block(ref.captured(1).trimmed(), QFileInfo(*file).fileName(),
                                            core::read_file_bytes(*file),
                                            QJsonObject{{"original_reference", ref.captured(2)}});
                }
                continue;
            }
        }
        if (line.trimmed().isEmpty()) flush();
        else pending << rstrip(line);
    }
    flush();
    return blocks.take();
}

} // namespace detail

} // namespace eklo::knowledge
