#pragma once
// Comparable keys of printed captions: task and answer captions give (task number, answer index),
// index 0 for the task itself; diagram captions give (number, 0). Russian, Ukrainian and English.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::recognition {
class PdfDocument;
}

namespace eklo::book::editor::dgr_workflows {

using CaptionKey = std::pair<int, int>;

std::optional<int> reference_number(const QString &text);
std::optional<CaptionKey> caption_key(const QString &title, bool tasks = false);
// Saved relations first, then the profile label, then the title.
std::optional<CaptionKey> target_caption_key(const BookTarget &target, bool tasks = false);
bool is_reference_target(const BookTarget &target);

struct CaptionLine {
    QString text;
    QRectF box;
};
// The text lines of a 1-based PDF page; none for a page that cannot be read.
using PageLines = std::function<QList<CaptionLine>(int page)>;

// The lines of the document's pages; an unreadable page gives none. The document must outlive it.
PageLines page_lines_of(const recognition::PdfDocument &doc);

// Task, answer and reference captions printed under the frames become their titles
// ("title_source" "pdf_caption"); reference frames get "kind" "reference".
void apply_task_pdf_captions(const PageLines &lines, QList<BookTarget> &targets);
void apply_task_pdf_captions(const recognition::PdfDocument &doc, QList<BookTarget> &targets);

} // namespace eklo::book::editor::dgr_workflows
