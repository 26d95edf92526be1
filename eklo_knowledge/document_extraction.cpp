/*
 * Turns a document into blocks in two stages: the suffix selects one format reader, then a single
 * pass cleans and compacts whatever that reader returned. The helpers in the detail namespace
 * enforce the size limits while blocks are being collected, so an oversized document is refused by
 * an exception instead of being cut short. MIME types come from file names alone, never from
 * content.
 */
#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/text_codecs.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace eklo::knowledge {

// Entries must be case-folded and keep their dot, since suffix_of returns that form. A suffix
// added here without its own branch in extract_document would be read as Markdown.
const QStringList SUPPORTED_SUFFIXES{".md", ".doc", ".odt", ".pdf", ".rtf", ".txt", ".docx", ".markdown"};

const QStringList &supported_suffixes() { return SUPPORTED_SUFFIXES; }

const QList<std::pair<QString, QString>> MIME_TYPES{
    {".pdf", "application/pdf"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".odt", "application/vnd.oasis.opendocument.text"},
    {".txt", "text/plain"},
    {".md", "text/markdown"},
    {".markdown", "text/markdown"},
    {".rtf", "application/rtf"},
};

namespace {

QString suffix_of(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot alone marks a hidden file, not a suffix: ".notes" gives an empty result, while
    // "Book.tar.GZ" gives ".gz".
    if (dot <= 0) return {};
    return name.mid(dot).toCaseFolded();
}

} // namespace

QString mime_type_for_path(const QString &path) {
    const QString suffix = suffix_of(path);
    for (const auto &[s, mime] : MIME_TYPES) {
        if (s == suffix) return mime;
    }
    if (suffix.isEmpty()) return {};
    // Matching by extension needs no file on disk, so names of pictures inside a package work too.
    // The platform's default type means nothing was recognised and becomes an empty string.
    const QMimeType guess = QMimeDatabase().mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension);
    return guess.isDefault() ? QString() : guess.name();
}

namespace detail {

QByteArray read_capped_file(const QString &path, const ExtractionLimits &limits) {
    const qint64 size = QFileInfo(path).size();
    // Tested before reading, so an oversized file never enters memory; a file of exactly the limit
    // is accepted.
    if (size > limits.max_document_bytes)
        throw DocumentRefused(QStringLiteral("%1 is larger than %2 bytes")
                                  .arg(QFileInfo(path).fileName())
                                  .arg(limits.max_document_bytes));
    return core::read_file_bytes(path);
}

void BlockList::check_block_size(qsizetype characters) const {
    if (characters > max_block_chars_)
        throw DocumentRefused(
            QStringLiteral("%1 has a block of more than %2 characters").arg(document_).arg(max_block_chars_));
}

BlockList &BlockList::operator<<(DocumentBlock block) {
    // Both checks come before the append, so a refused block leaves the list unchanged. With a
    // limit of 3 the fourth block throws, and blocks that extract_document would later drop as
    // empty count too.
    if (blocks_.size() >= max_blocks_)
        throw DocumentRefused(QStringLiteral("%1 has more than %2 blocks").arg(document_).arg(max_blocks_));
    check_block_size(block.text.size());
    blocks_.append(std::move(block));
    return *this;
}

DocumentBlock diagram_block(const QString &text, const QString &name, const QByteArray &bytes, QJsonObject metadata) {
    DocumentBlock b;
    b.kind = QStringLiteral("diagram");
    b.text = text;
    b.image_name = name;
    b.image_bytes = bytes;
    b.mime_type = mime_type_for_path(name);
    b.metadata = std::move(metadata);
    return b;
}

} // namespace detail

QList<DocumentBlock> extract_document(const QString &path, const ExtractionLimits &limits) {
    QString expanded = path;
    // Only the current user's home is expanded: "~/a.txt" keeps its "/a.txt" behind the home path,
    // and "~name/a.txt" stays a relative path.
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/"))) expanded = QDir::homePath() + expanded.mid(1);
    const QString absolute = QFileInfo(expanded).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
        throw core::ValueError(QStringLiteral("Source document does not exist: ") + absolute);
    const QString suffix = suffix_of(absolute);
    // PDF is in the supported list, so it has to be turned away separately.
    if (suffix.isEmpty() || suffix == u".pdf" || !supported_suffixes().contains(suffix))
        throw core::ValueError(QStringLiteral("Unsupported document format: ") +
                               (suffix.isEmpty() ? QStringLiteral("(none)") : suffix));
    QList<DocumentBlock> blocks;
    if (suffix == u".docx") blocks = detail::read_docx(absolute, limits);
    else if (suffix == u".odt") blocks = detail::read_odt(absolute, limits);
    else if (suffix == u".rtf") blocks = detail::read_rtf(absolute, limits);
    else if (suffix == u".doc") blocks = detail::read_legacy_doc(absolute, limits);
    else blocks = detail::read_plain(absolute, suffix != u".txt", limits);
    // Every text as it is stored: a NUL from any reader would stop the whole document there. The
    // blocks are kept in place, and metadata that the readers share between blocks stays shared
    // unless it needs cleaning.
    qsizetype kept = 0;
    // Compacts in place: kept never passes i, so no unread block is overwritten. For a heading, an
    // empty paragraph and a table, the table moves from index 2 to 1 and kept ends at 2.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        DocumentBlock &b = blocks[i];
        // Cleaning precedes the trim and the emptiness test, so a paragraph left with nothing but
        // whitespace is dropped. Tables and diagrams keep their outer whitespace.
        b.text = clean_stored_text(b.text);
        if (b.kind == u"paragraph" || b.kind == u"heading") b.text = b.text.trimmed();
        // Changes are gathered first because inserting during the loop would invalidate the
        // iterator. Read-only iteration and inserting only values whose length changed keep shared
        // metadata from being copied needlessly.
        QList<std::pair<QString, QString>> cleaned;
        for (auto it = std::as_const(b.metadata).begin(); it != std::as_const(b.metadata).end(); ++it) {
            if (!it->isString()) continue;
            const QString value = it->toString();
            if (QString clean = clean_stored_text(value); clean.size() != value.size())
                cleaned.emplace_back(it.key(), std::move(clean));
        }
        for (const auto &[key, value] : cleaned) b.metadata.insert(key, value);
        // A diagram stays even without text, since its content is the picture.
        if (b.kind != u"diagram" && b.text.isEmpty()) continue;
        if (kept != i) blocks[kept] = std::move(b);
        ++kept;
    }
    blocks.resize(kept);
    return blocks;
}

QString find_libreoffice() {
    // Both names are tried on the search path before any fixed place, so an installation found
    // there takes precedence.
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
#ifdef Q_OS_WIN
    const QStringList places{QStringLiteral("C:\\Program Files\\LibreOffice\\program\\soffice.exe"),
                             QStringLiteral("C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe")};
#else
    const QStringList places{QStringLiteral("/usr/lib/libreoffice/program/soffice")};
#endif
    for (const QString &p : places) {
        if (QFileInfo(p).isFile()) return p;
    }
    return {};
}

} // namespace eklo::knowledge
