#pragma once
// The page-cycle scheme of task and answer pages: its presets, its validation, the reading order of
// a page's frames, the walk of the cycles over the frames of a page range, and the page ranges of a
// book remembered with their schemes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::page_cycle_scheme {

// "53": one mixed page; "1": a 2 × 1 task page, then answers by counts [2, 2]; any other name
// ("26"): a 3 × 3 task page, then three answer pages of 3 rows of 2 to 3 variants.
QJsonObject preset(const QString &name = QStringLiteral("26"));

// The scheme itself, or ValueError with the scheme's own (Russian) message.
QJsonObject validate(const QJsonObject &scheme);

struct CycleMapping {
    QList<BookTarget> frames; // with "task", "n_var", "role", "task_link_id" in `extra`
    QStringList warnings;
};
// The frames of one page in visual rows, top to bottom, each row left to right: a frame whose top
// edge lies more than 0.35 of the smaller height below the top of its row's first frame opens a
// new row.
QList<QList<BookTarget>> visual_rows(const QList<BookTarget> &frames);

// Each frame of pages first..last (1-based, whole range walked cycle by cycle) with "task",
// "n_var", "role" and "task_link_id" in `extra`; mapping problems are warnings. A mixed scheme
// goes to map_inline_task_answers. ValueError for an invalid scheme or "Неверный диапазон
// страниц." for a bad range.
CycleMapping map_frames(const QJsonObject &scheme, int first, int last, const QMap<int, QList<BookTarget>> &frames,
                        const QMap<int, QString> &page_texts = {});
// One task board with its answers per page; answers may continue on the following pages.
CycleMapping map_inline_task_answers(const QJsonObject &scheme, int first, int last,
                                     const QMap<int, QList<BookTarget>> &frames,
                                     const QMap<int, QString> &page_texts = {});

// The book's remembered ranges ("wud_structured_scheme_<book>_ranges") with first..last added for
// `scheme`: overlapping ranges of the same scheme, or of exactly these bounds, are absorbed into
// it; sorted by first page. Stored entries that are not ranges of whole page numbers are dropped.
// ValueError for an invalid scheme, a bad range, or an overlap with a range of another scheme.
QJsonArray remembered_ranges(const BookEditorSettings &settings, qint64 book_id, const QJsonObject &scheme, int first,
                             int last);
// Stores the scheme as the book's last one and the new list of ranges.
void remember(BookEditorSettings &settings, qint64 book_id, const QJsonObject &scheme, int first, int last);

} // namespace eklo::book::editor::page_cycle_scheme
