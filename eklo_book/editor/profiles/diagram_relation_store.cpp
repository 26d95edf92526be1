/*
 * Stores, for each book, how its diagram frames relate to one another, as one JSON payload per
 * frame link in a table that works on both SQLite and PostgreSQL. A save runs in one transaction:
 * the records are compared with the frames now on their pages, the table is created if needed, old
 * rows may be cleared, and the new ones are upserted. Reading turns each payload back into a
 * RelationRecord, and as_plans groups the records by the save they came from. The placeholder
 * string, "%s" or "?", also tells the functions which SQL dialect to use, so it must belong to the
 * connection behind the cursor.
 */
#include "eklo_book/editor/profiles/diagram_relation_store.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor::diagram_relation_store {

namespace {

// The payload fields a writer may give, in the order they are copied.
const QStringList &OWN_FIELDS() {
    // from_json uses this list to decide which keys are left over for extra. A typed field missing
    // here would be read into extra as well, and to_json would then bring its old value back after
    // the typed field had been cleared.
    static const QStringList fields = {"link_id",
                                       "page",
                                       "position",
                                       "stored_position",
                                       "box",
                                       "task",
                                       "n_var",
                                       "role",
                                       "task_link_id",
                                       "profile_type_id",
                                       "profile_number",
                                       "profile_source",
                                       "structure_source",
                                       "mode",
                                       "scope_key",
                                       "link_by_number"};
    return fields;
}

[[noreturn]] void invalid(const char *field) {
    throw core::ValueError(QStringLiteral("Relation record is not valid: %1").arg(QLatin1String(field)));
}

// JSON numbers are doubles, so the limit stays just under 2^53, where each whole number is still
// exact. 12.0 passes; 12.5 and 9.0e15 itself do not.
bool integral(const QJsonValue &v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15;
}

// A missing key reads as an undefined value, which is not a double, so absence is an error here as
// well as a wrong type.
qint64 integer(const QJsonObject &o, const char *field) {
    const QJsonValue v = o.value(QLatin1String(field));
    if (!integral(v)) invalid(field);
    return qint64(v.toDouble());
}

// Only a missing key gives an empty result. A key that is present with null still throws.
std::optional<qint64> optional_integer(const QJsonObject &o, const char *field) {
    if (!o.contains(QLatin1String(field))) return std::nullopt;
    return integer(o, field);
}

std::optional<QString> optional_text(const QJsonObject &o, const char *field) {
    if (!o.contains(QLatin1String(field))) return std::nullopt;
    const QJsonValue v = o.value(QLatin1String(field));
    if (!v.isString()) invalid(field);
    return v.toString();
}

// The put overloads leave an unset field out of the object altogether, so the optional readers see
// it as absent when the payload is loaded.
void put(QJsonObject &o, const char *field, const std::optional<QString> &v) {
    if (v) o.insert(QLatin1String(field), *v);
}
void put(QJsonObject &o, const char *field, const std::optional<qint64> &v) {
    if (v) o.insert(QLatin1String(field), double(*v));
}
// Two levels of optional keep three states apart: outer empty writes no key, inner empty writes
// JSON null, and a full one writes the value.
template <class T>
void put(QJsonObject &o, const char *field, const Nullable<T> &v) {
    if (!v) return;
    o.insert(QLatin1String(field), *v ? QJsonValue(**v) : QJsonValue(QJsonValue::Null));
}

bool postgresql(const QString &placeholder) {
    if (placeholder == QLatin1String("%s")) return true;
    if (placeholder == QLatin1String("?")) return false;
    throw core::ValueError(QStringLiteral("Unknown placeholder: %1").arg(placeholder));
}

// "schema." of a qualified table name, or "".
QString schema_prefix(const QString &table) {
    const qsizetype dot = table.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return {};
    return check_schema_name(table.left(dot)) + QLatin1Char('.');
}

// Without a dot lastIndexOf gives -1, so mid(0) returns the whole name: "s.links" and "links" both
// give "links".
QString bare_name(const QString &table) { return table.mid(table.lastIndexOf(QLatin1Char('.')) + 1); }

// Table names are pasted into the SQL text because they cannot be bound as parameters, so both
// parts are checked first. schema_prefix is called here just for its check of the schema part.
const QString &checked_table(const QString &table) {
    schema_prefix(table);
    check_table_name(bare_name(table));
    return table;
}

// A database NULL matches nothing, not even an expected 0. The comparison is exact, with no
// tolerance for rounding.
bool same_number(const QVariant &stored, double expected) {
    if (stored.isNull() || !stored.isValid()) return false;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && value == expected;
}

// Every frame of the book on the pages, as (page, position, x0, y0, x1, y1) by link id: one query
// for the whole page set.
QHash<qint64, QVariantList> frames_on_pages(Cursor &cursor, const QString &prefix, const QString &ph, qint64 book_id,
                                            const QSet<int> &pages) {
    // The page set must not be empty, since both iterators are dereferenced. The range may also
    // fetch pages that lie between the requested ones: {3, 7} loads 3 to 7. The extra frames do no
    // harm, because frame_matches compares the page too.
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    cursor.execute(QStringLiteral("SELECT l.link_id, p.page_number, l.position_on_page, l.x0, l.y0, l.x1, l.y1 "
                                  "FROM %1page_diagram_links l JOIN %1book_pages p ON p.page_id = l.page_id "
                                  "WHERE p.book_id = %2 AND p.page_number BETWEEN %2 AND %2")
                       .arg(prefix, ph),
                   {book_id, *low, *high});
    // The link id becomes the key and is cut from the values, so page is at index 0, position at 1
    // and the four coordinates at 2 to 5.
    QHash<qint64, QVariantList> frames;
    for (const Row &row : cursor.fetchall()) frames.insert(row[0].toLongLong(), row.values().mid(1));
    return frames;
}

// A record without a box never matches, so a validated write needs a box on each record it stores.
bool frame_matches(const QVariantList &frame, const RelationRecord &record) {
    if (!same_number(frame.value(0), record.page) || !same_number(frame.value(1), record.frame_position()))
        return false;
    if (!record.box) return false;
    for (int i = 0; i < 4; ++i)
        if (!same_number(frame.value(2 + i), (*record.box)[size_t(i)])) return false;
    return true;
}

void create_table(Cursor &cursor, const QString &table, bool pg) {
    // Two first writers on PostgreSQL would both run CREATE and the later one fail on the catalogue;
    // the lock holds until the caller's transaction ends.
    if (pg) cursor.execute(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(%s))"), {table});
    // The primary key is what the ON CONFLICT clause in write_records relies on; without it the
    // upsert would be rejected.
    cursor.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (book_id INTEGER NOT NULL, link_id INTEGER NOT NULL, "
                                  "payload %2 NOT NULL, PRIMARY KEY (book_id, link_id))")
                       .arg(table, pg ? QStringLiteral("JSONB") : QStringLiteral("TEXT")));
}

} // namespace

// These texts are data as well as labels: write_records accepts no other mode and stores the text
// in both mode and scope_key. Rows already stored keep the old wording if one is changed, and
// reading does not check it.
const QStringList &MODES() {
    static const QStringList modes = {QString::fromUtf8("Позиции — Варианты"),
                                      QString::fromUtf8("Партия (раскадровка) — Варианты"),
                                      QString::fromUtf8("Задачи — Ответы по очереди"),
                                      QString::fromUtf8("Задачи подряд"), QString::fromUtf8("Ответы подряд")};
    return modes;
}

// Starting from extra and inserting the typed fields over it lets a typed value win when both hold
// the same key.
QJsonObject RelationRecord::to_json() const {
    QJsonObject o = extra;
    o.insert("link_id", double(link_id));
    o.insert("page", page);
    o.insert("position", position);
    if (stored_position) o.insert("stored_position", *stored_position);
    if (box) o.insert("box", QJsonArray{(*box)[0], (*box)[1], (*box)[2], (*box)[3]});
    put(o, "task", task);
    put(o, "n_var", n_var);
    put(o, "role", role);
    put(o, "task_link_id", task_link_id);
    put(o, "profile_type_id", profile_type_id);
    put(o, "profile_number", profile_number);
    put(o, "profile_source", profile_source);
    put(o, "structure_source", structure_source);
    put(o, "mode", mode);
    put(o, "scope_key", scope_key);
    put(o, "link_by_number", link_by_number);
    return o;
}

// link_id, page and position are required; the other fields may be absent. A present field of the
// wrong type throws ValueError with the field's name.
RelationRecord RelationRecord::from_json(const QJsonObject &o) {
    RelationRecord r;
    r.link_id = integer(o, "link_id");
    r.page = int(integer(o, "page"));
    r.position = int(integer(o, "position"));
    if (const auto v = optional_integer(o, "stored_position")) r.stored_position = int(*v);
    if (o.contains("box")) {
        const QJsonValue v = o.value("box");
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() != 4) invalid("box");
        Box box{};
        for (int i = 0; i < 4; ++i) {
            if (!a[i].isDouble() || !std::isfinite(a[i].toDouble())) invalid("box");
            box[size_t(i)] = a[i].toDouble();
        }
        r.box = box;
    }
    r.task = optional_integer(o, "task");
    // An absent n_var leaves the outer optional empty, while an explicit null sets it with an
    // empty inner one, so to_json can write the same state back.
    if (o.contains("n_var")) {
        const QJsonValue v = o.value("n_var");
        if (v.isNull()) r.n_var = std::optional<int>();
        else r.n_var = std::optional<int>(int(integer(o, "n_var")));
    }
    r.role = optional_text(o, "role");
    r.task_link_id = optional_integer(o, "task_link_id");
    r.profile_type_id = optional_text(o, "profile_type_id");
    r.profile_number = optional_text(o, "profile_number");
    r.profile_source = optional_text(o, "profile_source");
    r.structure_source = optional_text(o, "structure_source");
    r.mode = optional_text(o, "mode");
    r.scope_key = optional_text(o, "scope_key");
    if (o.contains("link_by_number")) {
        const QJsonValue v = o.value("link_by_number");
        if (v.isNull()) r.link_by_number = std::optional<bool>();
        else if (v.isBool()) r.link_by_number = std::optional<bool>(v.toBool());
        else invalid("link_by_number");
    }
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!OWN_FIELDS().contains(it.key())) r.extra.insert(it.key(), it.value());
    return r;
}

std::optional<QVariantList> row_values(const std::optional<Row> &row) {
    if (!row) return std::nullopt;
    return row->values();
}

// The name is checked before any query runs, also for callers that only read.
bool exists(Cursor &cursor, const QString &table, const QString &placeholder) {
    checked_table(table);
    if (postgresql(placeholder)) {
        // to_regclass yields NULL for an unknown name instead of raising an error, which would
        // abort the caller's transaction. Unquoted names are folded to lower case by PostgreSQL,
        // hence toLower.
        cursor.execute(QStringLiteral("SELECT to_regclass(%s) IS NOT NULL"), {table.toLower()});
        const auto row = row_values(cursor.fetchone());
        return row && row->value(0).toBool();
    }
    // sqlite_master lists names without a schema, so only the bare name is compared.
    cursor.execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {bare_name(table)});
    return row_values(cursor.fetchone()).has_value();
}

// A table that does not exist yet reads as no records, so a book can be opened before its first
// save. Records come back in link_id order.
QList<RelationRecord> read_records(Cursor &cursor, const QString &table, const QString &placeholder, qint64 book_id) {
    if (!exists(cursor, table, placeholder)) return {};
    // The cast gives JSON text from a JSONB column as well as from a TEXT one, so a single parser
    // serves both databases.
    cursor.execute(QStringLiteral("SELECT CAST(payload AS TEXT) FROM %1 WHERE book_id = %2 ORDER BY link_id")
                       .arg(table, placeholder),
                   {book_id});
    QList<RelationRecord> records;
    for (const Row &row : cursor.fetchall()) {
        const QJsonDocument doc = QJsonDocument::fromJson(row[0].toString().toUtf8());
        // Text that fails to parse gives a null document and ends here too. One bad row fails the
        // whole read.
        if (!doc.isObject()) throw core::ValueError("Stored relation is not a JSON object");
        records << RelationRecord::from_json(doc.object());
    }
    return records;
}

// Records whose page is not in pages are skipped. With replace_pages and no matching records, the
// stored rows of those pages are simply removed. The caller owns the transaction.
void write_records(Cursor &cursor, const QString &table, const QString &placeholder, qint64 book_id,
                   const QString &mode, const QList<RelationRecord> &records, const QSet<int> &pages,
                   const std::optional<bool> &link_by_number, bool validate_links, bool replace_pages) {
    // Returns before the table and mode are checked, and keeps the minmax_element calls below from
    // dereferencing the end of an empty set.
    if (pages.isEmpty()) return;
    const bool pg = postgresql(placeholder);
    checked_table(table);
    if (!MODES().contains(mode)) throw core::ValueError(QStringLiteral("Unknown structure mode: %1").arg(mode));
    QList<const RelationRecord *> written;
    for (const RelationRecord &r : records)
        if (pages.contains(r.page)) written << &r;

    // Runs before the table is created or a row deleted, so a moved or missing frame stops the
    // save before this function has changed anything.
    if (validate_links && !written.isEmpty()) {
        const QHash<qint64, QVariantList> frames = frames_on_pages(cursor, schema_prefix(table), placeholder, book_id,
                                                                   pages);
        for (const RelationRecord *r : written) {
            const auto frame = frames.constFind(r->link_id);
            if (frame == frames.constEnd() || !frame_matches(*frame, *r)) throw core::RuntimeError(MOVED_FRAMES);
        }
    }

    create_table(cursor, table, pg);
    if (replace_pages) {
        // The page is kept only inside the payload, so the rows are read and filtered here, not in
        // SQL. read_records returns a finished list, which leaves the cursor free for the deletes.
        for (const RelationRecord &stored : read_records(cursor, table, placeholder, book_id))
            if (pages.contains(stored.page))
                cursor.execute(
                    QStringLiteral("DELETE FROM %1 WHERE book_id = %2 AND link_id = %2").arg(table, placeholder),
                    {book_id, stored.link_id});
    }

    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    // Marks the rows of one save as belonging together. Pages {12, 14, 13} give the mode text
    // followed by ":12-14"; the range comes from the pages argument, even if some of them have no
    // record.
    const QString scope_key = QStringLiteral("%1:%2-%3").arg(mode).arg(*low).arg(*high);
    const QString payload_param = pg ? QStringLiteral("CAST(%s AS JSONB)") : QStringLiteral("?");
    // An existing row for the same link gets its whole payload replaced, so if records holds a
    // link twice, the later one stays.
    const QString insert = QStringLiteral("INSERT INTO %1 (book_id, link_id, payload) VALUES (%2, %2, %3) "
                                          "ON CONFLICT (book_id, link_id) DO UPDATE SET payload = excluded.payload")
                               .arg(table, placeholder, payload_param);
    for (const RelationRecord *r : written) {
        RelationRecord payload = *r;
        // Keys the typed fields do not cover are dropped, and the mode, scope and numbering choice
        // of this call replace whatever the record carried.
        payload.extra = {};
        payload.mode = mode;
        payload.scope_key = scope_key;
        payload.link_by_number = link_by_number;
        cursor.execute(insert, {book_id, r->link_id, QString::fromUtf8(core::to_json_text(payload.to_json(), -1))});
    }
}

// Plans appear in the order their key is first met, and records keep their order within a plan:
// scopes A, B, A give two plans, the first with records one and three. The mode and link_by_number
// of a plan come from its first record.
QList<StructurePlan> as_plans(const QList<RelationRecord> &records) {
    QList<StructurePlan> plans;
    QHash<QString, qsizetype> index;
    for (const RelationRecord &r : records) {
        // Records without a scope key are grouped by mode alone. The prefixes keep a scope text
        // from colliding with an equal mode text.
        const QString key = r.scope_key ? QStringLiteral("scope:") + *r.scope_key
                                        : QStringLiteral("mode:") + r.mode.value_or(QString());
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            StructurePlan plan;
            plan.mode = r.mode.value_or(QString());
            plan.link_by_number = r.link_by_number ? *r.link_by_number : std::nullopt;
            // The index holds positions, not pointers, because appending to plans may move its
            // elements.
            it = index.insert(key, plans.size());
            plans << plan;
        }
        plans[*it].records << r;
    }
    return plans;
}

// SQLite uses the bare table name; PostgreSQL needs the schema taken from the books configuration.
QString table_name(const BooksConnection &books) {
    if (!books.connection->is_postgresql()) return QString::fromLatin1(TABLE);
    return qualified_table(_viewer_pg_schema(books.config), QString::fromLatin1(TABLE));
}

QString placeholder(const BooksConnection &books) {
    return books.connection->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
}

QList<RelationRecord> read_for_viewer(const RelationViewer &viewer) {
    return on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
        Cursor cursor = books.connection->cursor();
        QList<RelationRecord> records = read_records(cursor, table_name(books), placeholder(books), viewer.book_id);
        // The records are already in memory, so the rollback just ends the transaction that the
        // read may have opened.
        books.connection->rollback();
        return records;
    });
}

// The pages come from the records themselves, so an empty list makes write_records return at once
// and leaves the stored rows as they are.
void save_for_viewer(const RelationViewer &viewer, const QString &mode, const QList<RelationRecord> &records,
                     bool replace_pages, const std::optional<bool> &link_by_number) {
    on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
        QSet<int> pages;
        for (const RelationRecord &r : records) pages.insert(r.page);
        // On SQLite an immediate transaction takes the write lock at the start, so no other
        // connection can move a frame between the check and the insert.
        Transaction guard(*books.connection,
                          books.connection->is_postgresql() ? TransactionLock::Deferred : TransactionLock::Immediate);
        Cursor cursor = books.connection->cursor();
        write_records(cursor, table_name(books), placeholder(books), viewer.book_id, mode, records, pages,
                      link_by_number, true, replace_pages);
        // Reached only when write_records has returned without throwing.
        guard.commit();
    });
}

} // namespace eklo::book::editor::diagram_relation_store
