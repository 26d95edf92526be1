/*
 * Reads and edits the contents entries of a book, whose page and level sit in one table and whose
 * titles sit in another, one per language. Each query outside load_older_parts takes its table
 * names and placeholder from names_of, which hides the difference between SQLite and PostgreSQL. A
 * reader picks a language with resolve_content_language, passes it to load_contents, and hands the
 * levels it was shown back to set_levels, which compares them with the stored ones. The functions
 * that add, update and delete an entry issue several statements and open no transaction, so their
 * caller has to hold one.
 */
#include "eklo_book/editor/core/contents_store.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QMap>
#include <algorithm>

namespace eklo::book::editor::contents_store {

namespace {

// names_of fills this by position, so the order of fields must match its return list; `ph` sits in
// the middle, between table names.
struct Names {
    QString books, contents, titles, ph, book_titles, pages, links;
};

Names names_of(const Connection &connection, const QString &schema) {
    const bool pg = connection.is_postgresql();
    // An empty schema means "books_schema" on PostgreSQL. On SQLite the schema has no effect.
    const QString s = schema.isEmpty() ? QStringLiteral("books_schema") : schema;
    const auto table = [&](const char *name) {
        return pg ? qualified_table(s, QString::fromLatin1(name)) : QString::fromLatin1(name);
    };
    return {table("books"),
            table("book_contents"),
            table("content_translations"),
            pg ? QStringLiteral("%s") : QStringLiteral("?"),
            table("book_translations"),
            table("book_pages"),
            table("page_diagram_links")};
}

// Going through text treats a number and its text form alike: 12 and " 12 " both give 12. NULL, an
// empty text, "12a" and numbers beyond int give no value, so a page that cannot be read counts as
// absent, not as page 0.
std::optional<int> whole_number(const QVariant &value) {
    if (value.isNull()) return std::nullopt;
    bool whole = false;
    const int number = value.toString().trimmed().toInt(&whole);
    return whole ? std::optional<int>(number) : std::nullopt;
}

// A missing page becomes an empty QVariant, so it stays distinct from page 0.
QVariant page_value(const std::optional<int> &page) { return page ? QVariant(*page) : QVariant(); }

// Out of range levels are moved to the nearest end: 0 becomes 1 and 9 becomes 5.
int held_level(int level) { return std::clamp(level, 1, 5); }

} // namespace

QString resolve_content_language(Connection &connection, const QString &schema, qint64 book_id) {
    const Names n = names_of(connection, schema);
    QString preferred;
    if (const auto row = connection
                             .execute(QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2")
                                          .arg(n.books, n.ph),
                                      {book_id})
                             .fetchone())
        preferred = (*row)[0].toString().trimmed();
    if (preferred.isEmpty()) preferred = QStringLiteral("en");
    // Entries are counted once per language, and blank titles do not count. Sorting by count and
    // then by code puts the substitute language first.
    const QList<Row> counts =
        connection
            .execute(QStringLiteral("SELECT ct.language, COUNT(DISTINCT c.content_id) FROM %1 c JOIN %2 ct ON "
                                    "ct.content_id = c.content_id WHERE c.book_id = %3 AND ct.name IS NOT NULL AND "
                                    "ct.name <> '' GROUP BY ct.language ORDER BY COUNT(DISTINCT c.content_id) DESC, "
                                    "ct.language")
                         .arg(n.contents, n.titles, n.ph),
                     {book_id})
            .fetchall();
    // A single titled entry is enough for the primary language to win. With "uk" as primary,
    // counts of ru 12 and uk 1 give "uk"; counts of ru 12 and en 3 give "ru". The comparison is
    // exact, case included.
    for (const Row &row : counts)
        if (row[0].toString() == preferred) return preferred;
    return counts.isEmpty() ? preferred : counts.first()[0].toString();
}

QList<ContentEntry> load_contents(Connection &connection, const QString &schema, qint64 book_id,
                                  const QString &language) {
    const Names n = names_of(connection, schema);
    // Titles for the whole book are read in one query and grouped by entry, which spares a query
    // per entry below. The inner QMap sorts by language code, and the fallback title relies on
    // that order.
    QMap<qint64, QMap<QString, QString>> titles;
    for (const Row &row :
         connection
             .execute(
                 QStringLiteral("SELECT ct.content_id, ct.language, ct.name FROM %1 ct JOIN %2 c ON c.content_id = "
                                "ct.content_id WHERE c.book_id = %3 AND ct.name IS NOT NULL AND ct.name <> ''")
                     .arg(n.titles, n.contents, n.ph),
                 {book_id})
             .fetchall())
        titles[row[0].toLongLong()].insert(row[1].toString(), row[2].toString());
    QList<ContentEntry> out;
    for (const Row &row : connection
                              .execute(QStringLiteral("SELECT content_id, num_page, level FROM %1 WHERE book_id = %2 "
                                                      "ORDER BY num_page, level, content_id")
                                           .arg(n.contents, n.ph),
                                       {book_id})
                              .fetchall()) {
        ContentEntry e;
        e.content_id = row[0].toLongLong();
        e.page = whole_number(row[1]);
        const int level = row[2].toInt();
        // NULL also arrives as 0 from toInt(), so both read as 1. set_levels has to accept the
        // same equivalence when it compares.
        e.level = level == 0 ? 1 : level;
        // operator[] creates an empty map for an entry without titles, which leads to "Unnamed".
        // For titles in "en" and "uk" and a requested "ru", first() gives the "en" one.
        const QMap<QString, QString> &named = titles[e.content_id];
        e.title = named.contains(language) ? named.value(language)
                                           : (named.isEmpty() ? QStringLiteral("Unnamed") : named.first());
        out << e;
    }
    return out;
}

void set_levels(Connection &connection, const QString &schema, qint64 book_id, const QList<ShownLevel> &rows,
                int level) {
    // The upper limit here is 6, and the value does not pass through held_level, which stops at 5.
    if (rows.isEmpty() || level < 1 || level > 6) return;
    const Names n = names_of(connection, schema);
    Transaction transaction(connection);
    // The shown level is part of the WHERE clause, so the comparison and the change are one
    // statement. It is bound twice: once for the plain comparison, once for the case where 1 was
    // shown for a stored 0 or NULL. A stored NULL shown as 1 thus still matches.
    for (const ShownLevel &row : rows) {
        const int changed = connection
                                .execute(
                                    QStringLiteral(
                                        "UPDATE %1 SET level = %2 WHERE book_id = %2 AND content_id = %2 AND (level = "
                                        "%2 OR (%2 = 1 AND (level = 0 OR level IS NULL)))")
                                        .arg(n.contents, n.ph),
                                    {level, book_id, row.content_id, row.level, row.level})
                                .rowcount();
        // Zero rows means that the entry is gone, belongs to another book or has a different level
        // by now. Setting the level an entry already has still counts as one row in both
        // databases.
        if (changed != 1)
            throw core::ValueError(QStringLiteral("Contents changed since loading. Refresh and try again."));
    }
}

std::optional<BookHeading> book_heading(Connection &connection, const QString &schema, qint64 book_id) {
    const Names n = names_of(connection, schema);
    const auto book = connection
                          .execute(
                              QStringLiteral("SELECT primary_language FROM %1 WHERE book_id = %2").arg(n.books, n.ph),
                              {book_id})
                          .fetchone();
    if (!book) return std::nullopt;
    // The heading follows the primary language even when resolve_content_language shows the
    // entries in another one.
    QString language = (*book)[0].toString().trimmed();
    if (language.isEmpty()) language = QStringLiteral("en");
    BookHeading heading;
    if (const auto row = connection
                             .execute(
                                 QStringLiteral("SELECT title, author FROM %1 WHERE book_id = %2 AND language = %2")
                                     .arg(n.book_titles, n.ph),
                                 {book_id, language})
                             .fetchone()) {
        heading.title = (*row)[0].toString().trimmed();
        heading.author = (*row)[1].toString().trimmed();
    }
    return heading;
}

QMap<int, PageDiagram> diagram_map(Connection &connection, const QString &schema, qint64 book_id) {
    const Names n = names_of(connection, schema);
    QMap<int, PageDiagram> out;
    for (const Row &row :
         connection
             .execute(QStringLiteral("SELECT p.page_number, l.diagram_id, l.n_var FROM %1 p JOIN %2 l ON l.page_id = "
                                     "p.page_id WHERE p.book_id = %3 AND l.diagram_id IS NOT NULL ORDER BY "
                                     "p.page_number, l.position_on_page, l.link_id")
                          .arg(n.pages, n.links, n.ph),
                      {book_id})
             .fetchall()) {
        const std::optional<int> page = whole_number(row[0]);
        // Rows come sorted by position within a page, so the first one seen is the one to keep.
        // With diagram 40 at position 1 and 41 at position 2 of page 5, the map holds 40 for page
        // 5.
        if (!page || out.contains(*page)) continue;
        // A link without a variant number reads as variant 0.
        out.insert(*page, {row[1].toLongLong(), row[2].isNull() ? 0 : row[2].toInt()});
    }
    return out;
}

QList<OlderPart> load_older_parts(Connection &connection, qint64 book_id) {
    if (connection.is_postgresql()) return {};
    // The table is looked up before use because a SELECT on a missing table would fail. Names are
    // lowered in the query, so `table` has to be given in lower case to match "Book_Parts".
    const auto has = [&](const char *table) {
        return connection
            .execute(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = ?"),
                     {QString::fromLatin1(table)})
            .fetchone()
            .has_value();
    };
    if (!has("book_parts")) return {};
    // The chapters table is optional: without it the parts are returned with empty chapter lists.
    const bool chapters = has("book_chapters");
    QList<OlderPart> out;
    for (const Row &row : connection
                              .execute(QStringLiteral("SELECT Part_ID, Part_Name, Start_Page FROM Book_Parts WHERE "
                                                      "Book_ID = ? ORDER BY Start_Page, Part_ID"),
                                       {book_id})
                              .fetchall()) {
        OlderPart part{row[1].toString(), whole_number(row[2]), {}};
        if (chapters)
            for (const Row &c : connection
                                    .execute(QStringLiteral("SELECT Chapter_Name, Start_Page FROM Book_Chapters WHERE "
                                                            "Part_ID = ? ORDER BY Start_Page, Chapter_ID"),
                                             {row[0]})
                                    .fetchall())
                part.chapters << OlderChapter{c[0].toString(), whole_number(c[1])};
        out << part;
    }
    return out;
}

// The upsert needs a unique constraint on (content_id, language); both databases reject the ON
// CONFLICT clause without one. Titles in other languages are left alone.
void write_title(Connection &connection, const QString &schema, qint64 content_id, const QString &language,
                 const QString &name) {
    const Names n = names_of(connection, schema);
    connection.execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (%2, %2, %2) ON CONFLICT "
                                      "(content_id, language) DO UPDATE SET name = excluded.name")
                           .arg(n.titles, n.ph),
                       {content_id, language, name});
}

// The entry row goes in first because its title needs the new id. An empty title is still written,
// but load_contents skips blank names and falls back to another language or "Unnamed".
qint64 add_entry(Connection &connection, const QString &schema, qint64 book_id, const QString &language,
                 const EntryFields &entry) {
    const Names n = names_of(connection, schema);
    const QString insert = QStringLiteral("INSERT INTO %1 (book_id, num_page, level) VALUES (%2, %2, %2)")
                               .arg(n.contents, n.ph);
    const QVariantList values = {book_id, page_value(entry.page), held_level(entry.level)};
    qint64 content_id = 0;
    if (connection.is_postgresql()) {
        // PostgreSQL returns the id from the INSERT itself, while SQLite reports it through the
        // cursor. value() throws if no row came back, so a title is not written under id 0.
        content_id = connection.execute(insert + QStringLiteral(" RETURNING content_id"), values)
                         .fetchone()
                         .value()[0]
                         .toLongLong();
    } else {
        Cursor cursor = connection.execute(insert, values);
        content_id = cursor.lastrowid().toLongLong();
    }
    write_title(connection, schema, content_id, language, entry.title);
    return content_id;
}

// Page and level belong to the entry and change for every language, while the title changes in
// `language` alone. An entry without a page clears the stored one.
void update_entry(Connection &connection, const QString &schema, qint64 content_id, const QString &language,
                  const EntryFields &entry) {
    const Names n = names_of(connection, schema);
    connection.execute(
        QStringLiteral("UPDATE %1 SET num_page = %2, level = %2 WHERE content_id = %2").arg(n.contents, n.ph),
        {page_value(entry.page), held_level(entry.level), content_id});
    write_title(connection, schema, content_id, language, entry.title);
}

void delete_entry(Connection &connection, const QString &schema, qint64 content_id) {
    const Names n = names_of(connection, schema);
    // Titles go first, as they refer to the entry by its id; in the other order they would for a
    // time point at a row that is gone.
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE content_id = %2").arg(n.titles, n.ph), {content_id});
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE content_id = %2").arg(n.contents, n.ph), {content_id});
}

} // namespace eklo::book::editor::contents_store
