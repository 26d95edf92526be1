/*
 * Derives settings keys and the window title from a book or its PDF path, and tests page numbers
 * against a typed list of ranges; the functions share no state.
 */
#include "eklo_book/editor/core/session_keys.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace eklo::book {

QString session_key(const std::optional<qint64> &book_id, const QString &pdf_path, const QString &suffix) {
    // The id takes precedence: with one present the path is ignored, so the key survives a moved
    // PDF. Without an id, another spelling of the path gives another key.
    if (book_id) return QStringLiteral("book_%1_%2").arg(*book_id).arg(suffix);
    const QByteArray digest = QCryptographicHash::hash(pdf_path.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("pdf_%1_%2").arg(QString::fromLatin1(digest.left(12)), suffix);
}

bool _page_number_in_ranges(int page_number, const QString &ranges_text) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression piece(QStringLiteral("^(\\d+)(?:-(\\d+))?$"));
    for (const QString &part : ranges_text.trimmed().split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = piece.match(part);
        if (!m.hasMatch()) continue;
        long long start = m.captured(1).toLongLong();
        // A lone number is a range of one: "7" becomes 7-7. A reversed "9-3" is swapped below to
        // 3-9 and so contains 5.
        long long end = m.captured(2).isEmpty() ? start : m.captured(2).toLongLong();
        if (start > end) std::swap(start, end);
        if (start <= page_number && page_number <= end) return true;
    }
    return false;
}

QString book_editor_title(const QString &pdf_path) {
    return QStringLiteral("Book Editor - ") + pdf_path.section(QLatin1Char('/'), -1);
}

} // namespace eklo::book
