#pragma once
// The window-free part of "Extract Text from PDF": which pages a request names, the marked record
// of one page, and the text file written in one step.
#include "eklo_book/editor/pdf/pdf_document.h"

#include <QList>
#include <QString>

#include <functional>

namespace eklo::book::pdf_viewer {

// A page list in the syntax of _parse_pages_spec, as first written, each page once at its first
// place: "3, 1, 3" gives 3, 1. ValueError with the page list's messages, "No valid pages
// specified" for an empty result.
QList<int> _parse_specific_pages(const QString &text, int page_count);

struct ExtractionPages {
    QList<int> pages;    // 1-based, in extraction order
    QString description; // "3, 1" for a list, "5-10" for a range
};
// The specific pages when the entry (trimmed) is not empty, else the range from `start` of
// `count` pages cut at the last page. ValueError "Invalid start page (1-N)" for a start outside
// the file, the parser's messages for a bad list.
ExtractionPages select_extraction_pages(const QString &specific, int start, int count, int page_count);

// A line break, 80 "=", a line break, "PAGE n", a line break, 80 "=", two line breaks, then the
// page's text as it is. Line breaks are "\n" here; the file gets the platform's.
QString page_record(int page, const QString &text);

// The records of the pages (1-based) in order; progress(i, k, page) before page i of k is read.
QString extract_page_records(const MuPdfDocument &document, const QList<int> &pages,
                             const std::function<void(int index, int count, int page)> &progress = {});

// The text as UTF-8 without a byte-order mark, its line breaks in the platform's text-file form
// (CR LF on Windows), into a unique temporary file beside the output renamed over it when
// complete: a failed write leaves what stood there. The number of characters written.
qsizetype write_text_file(const QString &output_path, const QString &text);

} // namespace eklo::book::pdf_viewer
