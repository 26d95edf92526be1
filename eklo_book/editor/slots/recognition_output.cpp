/*
 * Builds the folder and file names for recognised SGF files from plain values, without touching
 * the disk. The path function joins a given folder with the name from sgf_filename, which cleans
 * the book text first.
 */
#include "eklo_book/editor/slots/recognition_output.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>

namespace eklo::book {

namespace {

bool disallowed(QChar c) { return c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("<>:\"/\\|?*").contains(c); }

QString trim_blanks_and_dots(const QString &text) {
    qsizetype from = 0, to = text.size();
    auto trimmable = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (from < to && trimmable(text[from])) ++from;
    while (to > from && trimmable(text[to - 1])) --to;
    return text.mid(from, to - from);
}

} // namespace

QString file_safe_name(const QString &text, const QString &fallback) {
    QString safe = text;
    for (QChar &c : safe)
        if (disallowed(c)) c = QLatin1Char('_');
    safe = trim_blanks_and_dots(safe);
    return safe.isEmpty() ? fallback : safe;
}

QString sgf_filename(const QString &book, int page, int index) {
    if (page < 1 || index < 1)
        throw core::ValueError(QStringLiteral("SGF export requires a PDF page and a diagram number starting at 1"));
    const QString safe = file_safe_name(book, QStringLiteral("Book"));
    // The widths are minimums: book "Go", page 7, diagram 3 gives "Go-007-03.sgf", and page 1234
    // keeps its four digits.
    return QStringLiteral("%1-%2-%3.sgf")
        .arg(safe)
        .arg(page, 3, 10, QLatin1Char('0'))
        .arg(index, 2, 10, QLatin1Char('0'));
}

QString recognition_output_dir(const std::optional<QString> &stored_folder, const QString &pdf_path) {
    // A blank stored folder counts as not set.
    if (stored_folder && !stored_folder->trimmed().isEmpty()) {
        QString folder = stored_folder->trimmed();
        // Just "~" alone or before a slash or backslash is expanded; "~name" stays an ordinary
        // folder name. mid(1) keeps the separator after the home path.
        if (folder == QLatin1String("~")) folder = QDir::homePath();
        else if (folder.startsWith(QLatin1String("~/")) || folder.startsWith(QLatin1String("~\\")))
            folder = QDir::homePath() + folder.mid(1);
        return QDir::cleanPath(folder);
    }
    const QString base = pdf_path.isEmpty() ? QDir::currentPath() : QFileInfo(pdf_path).absolutePath();
    return QDir(base).filePath(QStringLiteral("Recognition_SGF"));
}

QString recognition_sgf_path(const QString &output_dir, const QString &book, int page, int index) {
    return QDir(output_dir).filePath(sgf_filename(book, page, index));
}

QString recognition_output_dir_key(qint64 book_id) { return QStringLiteral("recognition_output_dir_%1").arg(book_id); }

} // namespace eklo::book
