/*
 * Turns a page request into text in three steps: select_extraction_pages settles the 1-based pages
 * and their description, extract_page_records reads them into one string, and write_text_file
 * stores it. The steps share no state and report bad requests or failed writes by throwing. The
 * whole text is held in memory before any of it is written, so an error while reading a page
 * leaves the output file untouched.
 */
#include "eklo_book/pdf_viewer/text_extraction.h"

#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QStringList>

#include <set>

namespace eklo::book::pdf_viewer {

QList<int> _parse_specific_pages(const QString &text, int page_count) {
    QList<int> pages;
    // insert().second is true only for a number not met before, which keeps the first place of
    // each page without sorting the list.
    std::set<int> seen;
    for (const int page : pages_in_written_order(text, page_count))
        if (seen.insert(page).second) pages << page;
    if (pages.isEmpty()) throw core::ValueError(QStringLiteral("No valid pages specified"));
    return pages;
}

ExtractionPages select_extraction_pages(const QString &specific, int start, int count, int page_count) {
    ExtractionPages out;
    if (!specific.trimmed().isEmpty()) {
        out.pages = _parse_specific_pages(specific.trimmed(), page_count);
        QStringList numbers;
        for (const int page : out.pages) numbers << QString::number(page);
        out.description = numbers.join(QStringLiteral(", "));
        return out;
    }
    // With a page_count of 0 no start passes, so an empty file is always refused here.
    if (start < 1 || start > page_count)
        throw core::ValueError(QStringLiteral("Invalid start page (1-%1)").arg(page_count));
    // A count below 1 (typed past the spin box) still takes the start page.
    const int end = std::min(start + std::max(count, 1) - 1, page_count);
    // Start 9 with count 5 in a 10-page file gives min(13, 10), so pages 9 and 10 and the
    // description "9-10".
    for (int page = start; page <= end; ++page) out.pages << page;
    out.description = QStringLiteral("%1-%2").arg(start).arg(end);
    return out;
}

QString page_record(int page, const QString &text) {
    const QString rule(80, QLatin1Char('='));
    return QStringLiteral("\n") + rule + QStringLiteral("\nPAGE ") + QString::number(page) + QStringLiteral("\n") +
           rule + QStringLiteral("\n\n") + text;
}

QString extract_page_records(const MuPdfDocument &document, const QList<int> &pages,
                             const std::function<void(int index, int count, int page)> &progress) {
    QString text;
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        // The callback may be empty, as it is by default. Page numbers stay 1-based here and in
        // the record; only page_text takes an index from 0.
        if (progress) progress(i + 1, count, pages[i]);
        text += page_record(pages[i], document.page_text(pages[i] - 1));
    }
    return text;
}

qsizetype write_text_file(const QString &output_path, const QString &text) {
#ifdef Q_OS_WIN
    QString native = text;
    native.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
#else
    const QString &native = text;
#endif
    const QByteArray bytes = native.toUtf8();
    write_file_in_place(output_path, [&](const QString &temporary) {
        QFile file(temporary);
        // QFile buffers its writes, so the flush brings out a late error, such as a full disk,
        // while throwing can still stop the replacement. The message names the output path, since
        // the temporary name would mean nothing to the user.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            throw core::OSError(QStringLiteral("Cannot write ") + output_path + QStringLiteral(": ") +
                                file.errorString());
        file.close();
    });
    // Counted after the line break conversion, so on Windows each break counts as two characters.
    return native.size();
}

} // namespace eklo::book::pdf_viewer
