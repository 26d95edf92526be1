#include "eklo_knowledge/document_extraction.h"
#include "eklo_knowledge/document_readers.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace eklo::knowledge {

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
    const QMimeType guess = QMimeDatabase().mimeTypeForFile(QFileInfo(path).fileName(), QMimeDatabase::MatchExtension);
    return guess.isDefault() ? QString() : guess.name();
}

namespace detail {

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
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/"))) expanded = QDir::homePath() + expanded.mid(1);
    const QString absolute = QFileInfo(expanded).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
        throw core::ValueError(QStringLiteral("Source document does not exist: ") + absolute);
    const QString suffix = suffix_of(absolute);
    if (suffix.isEmpty() || suffix == u".pdf" || !supported_suffixes().contains(suffix))
        throw core::ValueError(QStringLiteral("Unsupported document format: ") +
                               (suffix.isEmpty() ? QStringLiteral("(none)") : suffix));
    if (suffix == u".docx") return detail::read_docx(absolute, limits);
    if (suffix == u".odt") return detail::read_odt(absolute, limits);
    if (suffix == u".rtf") return detail::read_rtf(absolute);
    if (suffix == u".doc") return detail::read_legacy_doc(absolute, limits);
    return detail::read_plain(absolute, suffix != u".txt");
}

QString find_libreoffice() {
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
