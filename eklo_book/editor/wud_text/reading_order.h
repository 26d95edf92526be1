#pragma once
// Reading order of the text lines of a PDF page: visual rows, grids of task cards, the task
// blocks of book 34, and pages of numbered answers printed in two columns.
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book::editor::wud_text {

// One PDF text line (or detached answer number, or heading read from outlines) in points, y down.
struct LineRecord {
    double x = 0;
    double y = 0;
    QString marked; // the line as written out: emphasis, escapes, mark tokens
    QString raw;    // the spans' text as the PDF gives it, stripped
    int block = 0;
    double right = 0;
    bool operator==(const LineRecord &) const = default;
};

// An order of mixed one- and two-column text, or none when the page shows no column evidence.
using MixedColumnOrder = std::function<std::optional<QList<LineRecord>>(const QList<LineRecord> &, double page_width)>;

QList<LineRecord> order_visual_text_rows(const QList<LineRecord> &records, double tolerance = 6.0);
QList<LineRecord> order_problem_grid_line_records(const QList<LineRecord> &records, const QList<QRectF> &diagram_boxes,
                                                  double caption_above_margin = 24.0);
QList<LineRecord> order_book34_task_records(const QList<LineRecord> &records, double page_width);
QList<LineRecord> order_pdf_text_line_records(const QList<LineRecord> &records, double page_width,
                                              const MixedColumnOrder &mixed_columns = {});

} // namespace eklo::book::editor::wud_text
