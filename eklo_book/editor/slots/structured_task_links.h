#pragma once
// Printed task identities of a book's frames: the options that decide how answers find their
// tasks, task headings of saved page texts and PDF pages, the task and answer relations saved for
// the book, and the relations themselves (task number, task link and variant). Nothing here
// writes: results are set on the frame records passed in.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/pdf/pdf_page_dict.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::structured_task_links {

// The four options of a book, read from the settings ("wud_numbered_answers_<book>",
// "wud_descriptive_diagrams_<book>", "wud_answers_by_heading_<book>",
// "wud_pdf_task_headings_<book>"); off when unset, except that numbered answers default to on for
// the books listed under NUMBERED_ANSWERS_BOOKS_KEY (empty by default).
inline const QString NUMBERED_ANSWERS_BOOKS_KEY = QStringLiteral("wud_numbered_answers_default_books");
bool numbered_answers_enabled(const BookEditorSettings *settings, qint64 book_id);
bool descriptive_diagrams_enabled(const BookEditorSettings *settings, qint64 book_id);
bool answers_by_heading_enabled(const BookEditorSettings *settings, qint64 book_id);
bool pdf_task_headings_enabled(const BookEditorSettings *settings, qint64 book_id);

// In tasks in a row: frames profiled as another type than a task explain the text. Each record not
// structured by hand whose `kind_for` type exists and is not of role task becomes role "diagram"
// without variation. Returns the number changed (records already diagrams are not counted).
using KindFor = std::function<std::optional<QString>(const BookTarget &)>; // the type's role
int mark_descriptive_diagrams(QList<BookTarget> &records, const KindFor &role_of_kind);

// The number of a line that is wholly a task line ("Задача № 3.", "Ответ на задачу 4:").
std::optional<int> task_line_number(const QString &text);

// The task headings printed on a PDF page, (top of line, number) sorted by top then number. A line
// counts when it is wholly a task line ("Задача № 3.") and, with `italic_only`, all its non-blank
// spans are italic; a line standing as a board's caption (centre within 8 points of a frame's
// sides, top from 2 points above its top to 30 points below its bottom) is not a heading.
QList<std::pair<double, int>> pdf_task_headings(const PdfPageDict &page, bool italic_only = true,
                                                const QList<QRectF> &frames = {});

// Tasks in a row with a title printed above each board ("Задача 12. Ход белых"): each frame not set
// by hand takes the last title whose top lies at most 2 points below the frame's top and becomes
// that task. Returns the number of frames assigned.
int assign_tasks_by_pdf_headings(QList<BookTarget> &records, const QMap<int, PdfPageDict> &pages,
                                 bool italic_only = true);

// Each frame belongs to the last task heading above its top on its page, else to the last heading
// of an earlier page (looking back at most `look_back` pages); sets "heading_task".
using PageFor = std::function<std::optional<PdfPageDict>(int page)>;
QStringList assign_answers_by_pdf_headings(QList<BookTarget> &records, const PageFor &page_for, bool italic_only = true,
                                           int look_back = 12);

// Answers by text heading: solution captions restart their numbering under each task, so a page's
// frames (in reading order) pair with its solution captions (in line order) and take the last task
// heading printed before their caption as "heading_task"; the task carries over to later pages. A
// page whose captions cannot be paired with its frames gives an issue and assigns nothing. An
// empty profile is the default one.
QStringList assign_answers_by_heading(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                      const QJsonObject &profile = {});

// Task records for frames that saved page texts link as tasks ("@DIAGRAM3:Задача 12@").
QList<BookTarget> tasks_from_book_text(const QMap<int, QString> &texts, const QList<BookTarget> &frames);

// The task and answer records of the book's saved structure plans (sorted by key, later plans
// winning) whose frame still has its page, position and rectangle among `targets` (all when no
// targets are given); answers of unnumbered answer runs are left out. Then the book's persisted
// relation rows (`relation_rows`, with "mode" and "link_by_number" in `extra`) of a task or answer
// override them where their frame still has its page and rectangle; an answer of an unnumbered
// run removes the record of its link instead.
QList<BookTarget> saved_records(const BookEditorSettings *settings, qint64 book_id,
                                const std::optional<QList<BookTarget>> &targets = std::nullopt,
                                const QList<BookTarget> &relation_rows = {});

// What the relation store gives of a book: its persisted relation rows, and the groups of related
// frames among import targets.
struct ConnectionMember {
    qint64 link_id = 0;
    std::optional<int> task;    // the member's relation task
    std::optional<int> variant; // the member's relation variant
    QString role;
};
struct ConnectionGroup {
    QString mode, state;
    std::optional<int> task;
    qint64 root = 0; // the link id of the group's task or base
    QList<ConnectionMember> members;
};
struct RelationStore {
    std::function<QList<BookTarget>(qint64 book_id)> rows;
    std::function<QList<ConnectionGroup>(qint64 book_id, const QList<BookTarget> &targets,
                                         const QList<BookTarget> &rows)>
        build_connections;
};

// The book's relation store on the active books database, or on the connection `open_connection`
// gives: the rows of its relation table, and the groups of the book's connection map (stored
// relations, the saved structure plans of `settings`, relations read from the Russian page texts).
RelationStore book_relation_store(std::function<BooksConnection()> open_connection = {},
                                  const BookEditorSettings *settings = nullptr);

// Restores saved relations on DGR import targets: a saved task or answer whose task frame lies
// outside the targets is copied onto its target when the rectangle is unchanged; relations among
// the targets come from the store's connection groups (except those of mode "Связи в книге" or
// state "Структура устарела"). Changed targets get "structured_relation" and "style" "D1" (a task
// or a group's root) or "D2".
void apply_saved_relations(const BookEditorSettings *settings, qint64 book_id, QList<BookTarget> &targets,
                           const RelationStore &store = {});

// Sets "task", "n_var" and "task_link_id" of the records from their heading task or printed
// number; answers take the latest earlier task of their number (among the records and `previous`)
// and count that task's answers from 1. Issue texts for answers whose task is unknown.
QStringList assign_relations(QList<BookTarget> &records, const QList<BookTarget> &previous = {});

} // namespace eklo::book::editor::structured_task_links
