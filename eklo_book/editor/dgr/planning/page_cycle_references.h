#pragma once
// Page texts linked to their frames: a frame's own heading line turned into its diagram link, a
// reference line for a frame the text does not name (placed above the text printed below its
// board, else at the end of the page), and the task board of a mixed page linked to its turn
// caption.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>

namespace eklo::book::editor::page_cycle_scheme {

struct LinkedPage {
    QString text;
    QList<int> unplaced; // positions, in record order
};

// Pairs the records (by profile type and number) with the page's headings of the same type and
// number and rewrites each paired heading line: with `before_heading` an empty link stands before
// the heading, else the heading becomes the link's caption (cut to `title_limit` when given).
// ValueError "Максимальная длина заголовка должна быть целым числом >= 0." for a negative limit.
LinkedPage insert_named_frame_references(const QString &content, const QList<BookTarget> &records,
                                         const QJsonObject &scope, bool before_heading,
                                         std::optional<int> title_limit = std::nullopt);

// Every record not linked yet gets a reference line "<style prefix>@DIAGRAM<position>:<label>@"
// (the label from its task and variation, written with the scope's first type of its role; "Задача",
// "Ответ" and "Диаграмма" without one). `anchors` (position -> the text printed below the board)
// places the line above the one line that holds the anchor's first seven words; the others go to
// the end of the page and are reported unplaced. Diagram and base frames that the page's headings
// name one to one are linked through their headings instead.
LinkedPage insert_frame_references(const QString &content, const QList<BookTarget> &records, const QJsonObject &scope,
                                   const QMap<int, QString> &anchors = {},
                                   std::optional<int> title_limit = std::nullopt);

// The page texts (page -> text) with each mixed page's task board linked: at its turn caption
// ("Ход чёрных", "Ход белых"), or at the top of the page when the text neither links it nor starts
// with a numbered task heading. `task_options` (page -> options): "base_below" (the turn caption is
// printed below the board) and "heading_style" ("H2" by default) for the page's task headings.
QMap<int, QString> prepare_inline_task_texts(const QList<BookTarget> &records, const QMap<int, QString> &texts,
                                             const QMap<int, QJsonObject> &task_options = {});

} // namespace eklo::book::editor::page_cycle_scheme
