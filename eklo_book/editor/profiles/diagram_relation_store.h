#pragma once
// The relations between a book's frames (a task and its answers, a base position and its
// variations): one record per frame in the table book_diagram_relations, written by the structure
// review, the generator's page-text import and the connection map, and read back grouped into
// plans. The table operations work on the caller's cursor and never commit; the viewer operations
// open a connection of their own.
#include "eklo_book/db/books_connection.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace eklo::book::editor::diagram_relation_store {

inline constexpr const char *TABLE = "book_diagram_relations";
inline constexpr const char
    *MOVED_FRAMES = "Разметка изменилась после анализа текста. Откройте просмотр структуры заново.";

// The five structure modes, stored by their text; the index is the mode's number.
const QStringList &MODES();

// A value that may be absent, present and null, or present with a value.
template <class T>
using Nullable = std::optional<std::optional<T>>;

using Box = std::array<double, 4>; // x0, y0, x1, y1

// One frame's place in a relation group; absent fields are not written.
struct RelationRecord {
    qint64 link_id = 0;
    int page = 0;
    int position = 0;
    std::optional<int> stored_position; // absent: equal to `position`
    std::optional<Box> box;
    std::optional<qint64> task; // the group key: a task number or the root's link id
    Nullable<int> n_var;        // null: an answer whose task was not found
    std::optional<QString> role;
    std::optional<qint64> task_link_id;
    std::optional<QString> profile_type_id, profile_number, profile_source;
    std::optional<QString> structure_source;
    std::optional<QString> mode;
    std::optional<QString> scope_key;
    Nullable<bool> link_by_number;
    QJsonObject extra; // fields of other writers; never stored

    int frame_position() const { return stored_position.value_or(position); }
    QJsonObject to_json() const; // the record's own fields and `extra`
    // ValueError "Relation record is not valid: <field>" for a field of the wrong type.
    static RelationRecord from_json(const QJsonObject &object);
    bool operator==(const RelationRecord &) const = default;
};

struct StructurePlan {
    QString mode;
    QList<RelationRecord> records;
    std::optional<bool> link_by_number;
};

// The row's values in column order; nothing for no row.
std::optional<QVariantList> row_values(const std::optional<Row> &row);

// Whether the table exists. `table` is qualified with its schema on PostgreSQL; the placeholder
// ("%s" or "?") tells the dialect.
bool exists(Cursor &cursor, const QString &table, const QString &placeholder);
// Every record of the book by link id; empty when the table does not exist. ValueError for a stored
// payload that is not a relation record.
QList<RelationRecord> read_records(Cursor &cursor, const QString &table, const QString &placeholder, qint64 book_id);
// Writes the records lying on `pages` inside the caller's transaction (never commits): with
// `validate_links` every frame must still stand where the record says (else RuntimeError
// MOVED_FRAMES before any write); with `replace_pages` the earlier rows of those pages go first.
// An empty page set does nothing. ValueError for a mode outside MODES.
void write_records(Cursor &cursor, const QString &table, const QString &placeholder, qint64 book_id,
                   const QString &mode, const QList<RelationRecord> &records, const QSet<int> &pages,
                   const std::optional<bool> &link_by_number = std::nullopt, bool validate_links = false,
                   bool replace_pages = true);
// Records grouped by scope key (else mode), in order of first appearance.
QList<StructurePlan> as_plans(const QList<RelationRecord> &records);

// The book editor window as the store sees it.
struct RelationViewer {
    qint64 book_id = 0;
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(); };
};

// The relation table's name on that connection: "<schema>.book_diagram_relations" on PostgreSQL.
QString table_name(const BooksConnection &books);
QString placeholder(const BooksConnection &books);

QList<RelationRecord> read_for_viewer(const RelationViewer &viewer);
// One transaction of its own over the pages the records cover, frames validated; rolled back and
// raised again on failure.
void save_for_viewer(const RelationViewer &viewer, const QString &mode, const QList<RelationRecord> &records,
                     bool replace_pages = true, const std::optional<bool> &link_by_number = std::nullopt);

} // namespace eklo::book::editor::diagram_relation_store
