#pragma once
// Book slots as the page texts name them: the lesson headings and diagram tokens of the page texts
// read into slot targets (lesson diagrams, tasks and their answers), the link row of a slot, and
// the row updates the imports share. Everything runs on the caller's cursor and transaction and
// never commits. Page texts are outside input: they only ever reach SQL as bound values.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace eklo::book {

using SlotDbConfig = std::optional<DatabaseConfig>;

// PostgreSQL: "<schema>.<table>" (schema "books_schema" when none is set); SQLite: the table.
// ValueError for a schema or table that is no identifier.
QString _dgr_table_name(const SlotDbConfig &db_config, const QString &table_name);
// "%s" on PostgreSQL, "?" on SQLite.
QString _dgr_placeholder(const SlotDbConfig &db_config);

struct SlotTarget {
    int page = 0;
    int position = 0;
    QString title;
    std::optional<int> n_var;
    bool operator==(const SlotTarget &) const = default;
};

// ("d", diagram number) for a lesson diagram, ("p", task number) for a task with its answers.
struct SlotReference {
    QString kind;
    int number = 0;
    bool operator==(const SlotReference &) const = default;
};

// References in the order the texts first name them; targets in page and token order.
struct ChapterTargets {
    QList<std::pair<SlotReference, QList<SlotTarget>>> entries;
    const QList<SlotTarget> *find(const SlotReference &reference) const;
};

// What a caption names, and the answer's suffix letter (lower case) when it has one.
struct CaptionClass {
    SlotReference reference;
    bool answer = false;
    std::optional<QChar> suffix;
};
std::optional<CaptionClass> classify_slot_caption(const QString &caption);
// Tasks and answers only, a caption that is both counting as a task.
std::optional<CaptionClass> classify_task_answer_caption(const QString &caption);
// The lesson number of the first lesson heading of a page text; `english` also takes "lesson".
std::optional<int> first_lesson_heading(const QString &text, bool english = false);
// The variation numbers of a task's answers in (page, position) order, from their suffixes: "a"
// gives 1, "b" 2, none the smallest free number from 1; every number given is taken.
QList<int> answer_variation_numbers(const QList<std::optional<QChar>> &suffixes, QSet<int> taken = {});
// (page number, text) of the book's pages in the language, in page order, one text per page.
QList<std::pair<int, QString>> book_page_texts(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                               const QString &language);
struct DiagramToken {
    int position = 0;
    QString caption; // trimmed
};
QList<DiagramToken> diagram_tokens(const QString &text);

struct SlotLink {
    qint64 link_id = 0;
    std::optional<qint64> diagram_id;
};

QString _book_page_text_language(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id);
// RuntimeError "Lesson <N> was not found in <language> book text."
std::pair<int, int> _dgr_chapter_page_range(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id, int chapter);
std::optional<int> _dgr_chapter_for_page(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                         int page_number);
ChapterTargets _dgr_targets_for_chapter(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id, int chapter);
std::optional<SlotTarget> _dgr_task_target_for_answer(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                      int page_number, int position);
std::optional<SlotLink> _dgr_existing_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                           int page_number, int position);
std::optional<int> _dgr_expected_n_var_for_slot(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                int page_number, int position);
// RuntimeError "Existing diagram <id> was not found in this book." when no row of the book changed.
void _dgr_update_diagram_row(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id, qint64 diagram_id,
                             const QString &dia_name, const QString &sgf_text,
                             const QString &diagram_type = QStringLiteral("dgr_sgf"));
void _dgr_update_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 link_id, qint64 diagram_id, int n_var);
// (the diagram the link now uses, whether a copy was made). RuntimeError "Shared diagram <id> was
// not found in this book." when the shared row is not the book's.
std::pair<qint64, bool> _dgr_detach_shared_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                qint64 link_id, qint64 diagram_id);

} // namespace eklo::book
