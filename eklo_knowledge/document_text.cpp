// The plain-text and Markdown reader.
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace eklo::knowledge {

namespace {

bool is_line_break(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\x0b' || c == u'\x0c' || c == u'\x1c' || c == u'\x1d' || c == u'\x1e' ||
           c == u'\x85' || c == u'\u2028' || c == u'\u2029';
}

// Lines come back without their terminators. Blank lines stay as empty strings, which read_plain
// relies on to end a paragraph, while a terminator at the very end adds no empty last line: "a",
// CR LF, "b", LF gives just "a" and "b".
QStringList split_lines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!is_line_break(c)) continue;
        lines << text.mid(start, i - start);
        // CR LF counts as one break. Without this extra step the LF would yield an empty line of
        // its own, and read_plain would cut a paragraph after each line of a CRLF file.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

// Trims the right side only, so indentation inside a paragraph survives.
QString rstrip(const QString &s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace()) --n;
    return s.left(n);
}

// The picture a Markdown target names, when it is a relative path that resolves (links followed)
// to a regular file inside the document's folder tree; anything else is skipped like a missing file.
std::optional<QString> safe_image_path(const QString &folder, const QString &target) {
    // The colon test rules out URLs as well as drive-letter paths.
    if (target.isEmpty() || QDir::isAbsolutePath(target) || target.startsWith(u'~') || target.contains(u':'))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(QDir(folder).filePath(target));
    const QString resolved = info.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile()) return std::nullopt;
    // Both paths are canonical by now, so ".." and links can no longer hide the real location. The
    // added slash keeps a sibling out: with root /a/book, /a/book2/x.png shares the prefix but not
    // "/a/book/".
    if (!resolved.startsWith(root + u'/')) return std::nullopt;
    return resolved;
}

} // namespace

namespace detail {

QList<DocumentBlock> read_plain(const QString &path, bool markdown, const ExtractionLimits &limits) {
    // Group 1 gives the level by its length, group 2 the text without closing hashes: "## Opening
    // ##" becomes level 2, "Opening".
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
    // Turns the collected lines into one paragraph block and empties pending. Calling it with
    // nothing collected adds no block, so repeated blank lines are harmless.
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
                // Text gathered above the heading must go out first to keep the blocks in reading
                // order.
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
                // Removes from the last match to the first, because the offsets were taken on the
                // full line and an earlier removal would shift the later ones.
                for (qsizetype i = refs.size() - 1; i >= 0; --i)
                    rest.remove(refs[i].capturedStart(0), refs[i].capturedLength(0));
                rest = rest.trimmed();
                if (!rest.isEmpty()) pending << rest;
                // Words around the pictures join the paragraph in progress, which is emitted ahead
                // of them.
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
    // The last paragraph may have no blank line after it.
    flush();
    return blocks.take();
}

} // namespace detail

} // namespace eklo::knowledge
