#pragma once
// The window-free half of the structure review: the frames of a page range read from the book, the
// first task numbering of the records, the hand edits of the rows, the parent links, the saved plan
// of a range (stored and restored), the condensed status lines, the checks of the page blocks, and
// the two writes (the relation scheme alone, or the page texts with their relations in one
// transaction). Every write refuses a review whose frames moved in the database meanwhile.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/profiles/diagram_relation_store.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::structure_review {

using diagram_relation_store::Box;
using diagram_relation_store::RelationRecord;

inline constexpr const char *FRAMES_CHANGED = "Frames changed. Reopen the structure review.";
inline constexpr const char *NO_FRAMES = "В диапазоне нет размеченных рамок диаграмм.";
inline constexpr const char *BAD_ROW_VALUES = "Task must be at least 1; variation must be 0 or greater.";
inline constexpr const char *BAD_PAGE_MARKERS = "Check the @N page numbers in the text.";

// The mode labels, in the relation store's order.
enum class Mode { Positions = 0, Game = 1, TasksAndAnswers = 2, TasksInARow = 3, AnswersInARow = 4 };
QString mode_label(Mode mode);
// ValueError "Unknown structure mode: <label>" outside the labels.
Mode mode_of(const QString &label);

// One page_diagram_links row of the range; `position` counts 1, 2, ... in the page's order.
struct Frame {
    qint64 link_id = 0;
    int position = 0;
    int stored_position = 0;
    Box box{};
    std::optional<qint64> diagram_id;
    std::optional<int> stored_n_var;
    bool operator==(const Frame &) const = default;
};
using Frames = QMap<int, QList<Frame>>;

// The book's database as the review reaches it: one short-lived connection per operation.
struct ReviewDatabase {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    qint64 book_id = 0;
};

// Frames of pages first..last ordered by page, stored position and link id. ValueError
// "Страница {page}: у рамки {position} нет координат." for a missing coordinate and
// "Страница {page}: неверная рамка {position}." for a box without width or height.
Frames load_frames(const ReviewDatabase &database, int first, int last);

// Lines "PDF <page>: message" and "Страница <page>: message" grouped by message (first occurrence
// order): "Страница 4–9: message (3×)"; other lines once each, in order; joined by newlines.
QString status_summary(const QStringList &lines);

// The records of every mode but tasks-and-answers: pages ascending, frames in order; a new or empty
// diagram takes the next task number, a diagram seen before its number. ValueError NO_FRAMES when
// the range has no frames.
QList<RelationRecord> numbered_records(Mode mode, const Frames &frames);

// The values typed under the table.
// The records of the tasks-and-answers mode: the page-cycle walk of the scheme over the frames
// (ValueError "Сначала задайте схему страниц." without a scheme, the scheme's own failures), its
// mapping problems as warnings. ValueError NO_FRAMES when the range has no frames.
QList<RelationRecord> cycle_records(const std::optional<QJsonObject> &scheme, int first, int last, const Frames &frames,
                                    const QMap<int, QString> &page_texts, QStringList &warnings);

// The values typed under the table.
struct RowEdit {
    QString task, variation, type_id, number;
    bool number_in_order = true;
};
// The caption failure text of `number` under the type, or nothing when it formats.
using CaptionCheck = std::function<std::optional<QString>(const QString &type_id, const QString &number)>;
// The type's role ("base", "diagram", ...), or nothing for an unknown type.
using TypeRole = std::function<std::optional<QString>(const QString &type_id)>;
// "Apply changes" on the selected rows (indexes into `records`). ValueError BAD_ROW_VALUES or the
// caption's failure text; nothing changes on failure.
void apply_changes(QList<RelationRecord> &records, const QList<int> &selected, const RowEdit &edit, Mode mode,
                   const CaptionCheck &caption_check = {}, const TypeRole &type_role = {});
// The manual sources removed from the selected rows, or from all when none is selected.
void reset_manual(QList<RelationRecord> &records, const QList<int> &selected);
// Each record's task_link_id: the link of the last record of its task whose variation is 0 or whose
// role is base or task; none when the task has no such record.
void set_parent_links(QList<RelationRecord> &records);

QString plan_key(qint64 book_id, int first, int last);
QString plan_keys_key(qint64 book_id);
QJsonObject plan(Mode mode, int first, int last, const QList<RelationRecord> &records, bool link_by_number,
                 const std::optional<QJsonObject> &scheme);
// Hand work of a saved plan carried onto the records whose link stands on the same page with the
// same box; nothing when the plan's mode, scheme (tasks and answers) or link-by-number flag
// (answers in a row; absent counts as `default_link_by_number`) differ. Returns the records changed.
int restore_from_plan(QList<RelationRecord> &records, const QJsonObject &saved, Mode mode,
                      const std::optional<QJsonObject> &scheme, bool link_by_number, bool default_link_by_number);
// The plan under its key and the key in the book's sorted key list.
void store_plan(BookEditorSettings &settings, qint64 book_id, const QJsonObject &saved);

// The blocks of a text edited before saving. ValueError BAD_PAGE_MARKERS for no block, a repeated
// page or a page outside first..last.
QList<std::pair<int, QString>> commit_blocks(const QString &text, int first, int last);

// The prepared file's blocks for first..last, checked in order (see the messages in the source).
// `file_text` is nothing when no file was chosen; `working_source` marks the book's own source.
QList<std::pair<int, QString>> source_entries(const std::optional<QString> &file_text, const QString &file_name,
                                              bool working_source, int first, int last);

// What a review holds for its writes.
struct Review {
    ReviewDatabase database;
    int first = 0, last = 0;
    Mode mode = Mode::Positions;
    Frames frames; // as loaded when the review opened
    QList<RelationRecord> records;
    bool link_by_number = false;
    // Answers in a row: answers found under the task headings printed on the PDF pages, or under
    // the task headings of the text.
    bool pdf_headings = false;
    bool by_heading = false;
    std::optional<QJsonObject> scheme; // tasks and answers
    // The parent links set before each save; empty: each record's origin (set_parent_links).
    std::function<void(QList<RelationRecord> &records)> parent_links;
};

// "Save relation scheme only": RuntimeError FRAMES_CHANGED when the range's frames are not those
// the review opened on; then parent links and the records written in a transaction of their own
// (RuntimeError MOVED_FRAMES of the relation store for a moved frame); only after the write are the
// scheme's range (tasks and answers) and the plan stored, so a refused save leaves no settings.
void save_relation_scheme(Review &review, BookEditorSettings &settings);

// Writes the pages' texts with the given writer and the relation records of those pages inside one
// transaction on one connection: the relations first, checked against the stored frames, so a moved
// frame refuses before any text is written; everything rolls back on any failure.
using PageTextWriter = std::function<void(const ConnectionPtr &, const QList<std::pair<int, QString>> &)>;
void write_texts_and_relations(Review &review, const QList<std::pair<int, QString>> &blocks,
                               const PageTextWriter &write_texts);
// The commit of the reviewed text: its blocks checked (commit_blocks), the scheme's range tried
// (tasks and answers), parent links set, texts and relations written together, then the scheme
// range and the plan stored. Returns the pages written.
int commit(Review &review, BookEditorSettings &settings, const QString &text, const PageTextWriter &write_texts);

} // namespace eklo::book::editor::structure_review
