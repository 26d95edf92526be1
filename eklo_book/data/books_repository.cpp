/*
 * Reads and writes books, pages, diagrams and page-diagram links over one connection, for two
 * table layouts and two database engines. Public methods wrap their SQL in read or write, which
 * decide when a transaction ends, and ask the virtual table() for the name to put into a
 * statement. Column lists are cached per table and steer which columns a statement mentions, so
 * the cached list must be dropped after a schema change, as ensure_range_columns does. The
 * subclasses at the end supply table names, generated keys and, on PostgreSQL, scan counts.
 */
#include "eklo_book/data/books_repository.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/board_view.h"
#include "eklo_shared/board_view/book_view_schema.h"

namespace eklo::book {

namespace {

// Trims the value, so a column without text and one holding only blanks both come out empty and
// callers need just one isEmpty test for their fallbacks.
QString text_of(const Row &row, const char *column) {
    return row.get(QString::fromLatin1(column)).toString().trimmed();
}

} // namespace

BooksRepository::BooksRepository(ConnectionPtr connection) : connection_(std::move(connection)) {}

// Called from the catch blocks of read and write before they rethrow. PostgreSQL refuses further
// statements in a transaction after an error, so there the rollback also follows a failed read,
// and it takes in whatever the caller had already done in that transaction.
void BooksRepository::failed(bool writing) {
    if (!connection_ || connection_->closed() || !connection_->in_transaction()) return;
    if (connection_->is_postgresql() || (writing && commit_writes_)) {
        try {
            // A rollback that fails itself must not replace the exception that read or write is
            // about to rethrow.
            connection_->rollback();
        } catch (const core::Error &) {
            // The original error is the one worth reporting.
        }
    }
}

// Runs only when the read found no transaction open at its start, so the commit can end only what
// the read itself began. With commit_writes off the transaction stays open for the caller.
void BooksRepository::end_read() {
    if (commit_writes_ && connection_->is_postgresql() && connection_->in_transaction()) connection_->commit();
}

// Fills the cache on first use, keyed by the name exactly as table() gives it. The reference
// points into the hash, so use it before asking for another table or calling forget_columns,
// either of which may invalidate it.
const QStringList &BooksRepository::columns(const QString &table_name) {
    auto it = columns_.find(table_name);
    if (it == columns_.end()) {
        // table_columns takes the schema as a separate argument, so only the part after the last
        // dot is passed on: a name like s.books becomes books, and a plain name stays whole.
        const QString bare = table_name.section(u'.', -1);
        it = columns_.insert(table_name, table_columns(connection_, bare, schema_name()));
    }
    return *it;
}

// Letter case is ignored because older files spell their columns like Page_ID while the callers
// here ask for page_id.
bool BooksRepository::has_column(const QString &table_name, const QString &column) {
    return columns(table_name).contains(column, Qt::CaseInsensitive);
}

// For tables a method cannot do without. Optional tables, such as book_translations, go through
// table() directly and are skipped when the name is empty.
QString BooksRepository::required_table(const QString &name) {
    const QString t = table(name);
    if (t.isEmpty()) throw core::DatabaseError("Database has no table " + name);
    return t;
}

// Does nothing when the link table is missing, so callers that need the table still call
// required_table afterwards. The columns col_from and is_arbitrary stand for the whole set: if
// either is missing, the shared schema step runs.
void BooksRepository::ensure_range_columns() {
    const QString t = table("page_diagram_links");
    if (t.isEmpty()) return;
    const QStringList &present = columns(t);
    if (present.contains("col_from", Qt::CaseInsensitive) && present.contains("is_arbitrary", Qt::CaseInsensitive))
        return;
    const auto add_columns = [&] {
        ConnectionSqlExecutor executor(connection_);
        eklo::shared::ensure_book_view_schema(executor, schema_name());
    };
    // With commit_writes on, the change gets a guard of its own, which nests when called from
    // inside write. With it off, the change joins the caller's transaction and lasts only if the
    // caller commits.
    if (commit_writes_) {
        Transaction transaction(*connection_);
        add_columns();
    } else {
        add_columns();
    }
    // The cached list still lacks the new columns. Without this, the next call would find them
    // missing again and repeat the schema step. The reference present must not be used after this
    // point.
    forget_columns(t);
}

// ---- books ----------------------------------------------------------------------------------

QHash<qint64, QHash<QString, QVariantMap>> BooksRepository::translations_of(std::optional<qint64> book_id) {
    // Outer key is the book, inner key the language, trimmed and in lower case. Two rows of a book
    // whose languages differ only in case or outer blanks share a key, and the one read later
    // replaces the other.
    QHash<qint64, QHash<QString, QVariantMap>> result;
    const QString t = table("book_translations");
    if (t.isEmpty()) return result;
    QStringList select = {"book_id", "language", "title"};
    // The older Book_Translations table has no author column, and naming it in the select would
    // make the whole statement fail.
    if (has_column(t, "author")) select << "author";
    QString sql = "SELECT " + select.join(", ") + " FROM " + t;
    QVariantList params;
    if (book_id) {
        sql += " WHERE book_id = ?";
        params << *book_id;
    }
    auto cur = connection_->stream(sql, params);
    while (const auto row = cur.fetchone()) {
        const qint64 id = (*row)["book_id"].toLongLong();
        result[id].insert((*row)["language"].toString().trimmed().toLower(), row->to_map());
    }
    return result;
}

// Picks one translation, then fills title and author separately. A blank field in the chosen
// translation falls back to the book's own columns, not to another translation: with language "de"
// and a German row without author, the author comes from the book row even if the English row has
// one.
QVariantMap BooksRepository::book_record(const Row &book,
                                         const QHash<qint64, QHash<QString, QVariantMap>> &translations,
                                         const QString &language) {
    const qint64 id = book["book_id"].toLongLong();
    QString primary = text_of(book, "primary_language").toLower();
    if (primary.isEmpty()) primary = "en";
    const auto per_language = translations.value(id);
    QVariantMap chosen;
    // With language "de", primary "en" and only an English row, the English row is chosen. With
    // neither language present, chosen stays empty and both fields fall through to the book row.
    if (!language.isEmpty() && per_language.contains(language.toLower()))
        chosen = per_language.value(language.toLower());
    else if (per_language.contains(primary)) chosen = per_language.value(primary);

    QString title = chosen.value("title").toString().trimmed();
    if (title.isEmpty()) title = text_of(book, "book_name");
    if (title.isEmpty()) title = text_of(book, "title");
    if (title.isEmpty()) title = QString::fromLatin1(NO_TITLE);
    QString author = chosen.value("author").toString().trimmed();
    if (author.isEmpty()) author = text_of(book, "author");
    if (author.isEmpty()) author = QString::fromLatin1(UNKNOWN_AUTHOR);

    return {{"book_id", id},
            {"book_name", title},
            {"author", author},
            {"publisher", book.get("publisher")},
            {"year", book.get("year")},
            {"isbn", book.get("isbn")},
            {"primary_language", primary},
            {"pdf_path", book.get("pdf_path")},
            {"password", book.get("password")}};
}

// Builds the select list from the columns the table really has, as the layouts differ. The older
// Books table gives "book_id, book_name, title, author, publisher"; the current one has no title
// or author but adds year, isbn, primary_language, pdf_path and password.
static QString book_columns(const QStringList &present) {
    QStringList wanted;
    for (const char *c : {"book_id", "book_name", "title", "author", "publisher", "year", "isbn", "primary_language",
                          "pdf_path", "password"})
        if (present.contains(QString::fromLatin1(c), Qt::CaseInsensitive)) wanted << QString::fromLatin1(c);
    return wanted.join(", ");
}

QList<QVariantMap> BooksRepository::get_all_books(const QString &language) {
    return read([&] {
        const QString t = required_table("books");
        // Loads the translations of all books with one query before the book rows are streamed,
        // instead of one query per book.
        const auto translations = translations_of(std::nullopt);
        auto cur = connection_->stream("SELECT " + book_columns(columns(t)) + " FROM " + t + " ORDER BY book_id");
        QList<QVariantMap> books;
        while (const auto row = cur.fetchone()) books << book_record(*row, translations, language);
        return books;
    });
}

std::optional<QVariantMap> BooksRepository::get_book_by_id(qint64 book_id) {
    return read([&]() -> std::optional<QVariantMap> {
        const QString t = required_table("books");
        auto cur = connection_->execute("SELECT " + book_columns(columns(t)) + " FROM " + t + " WHERE book_id = ?",
                                        {book_id});
        const auto row = cur.fetchone();
        if (!row) return std::nullopt;
        // The empty language makes book_record skip its first choice and go straight to the
        // primary language.
        return book_record(*row, translations_of(book_id), QString());
    });
}

qint64 BooksRepository::add_book(const NewBook &book) {
    // Checked before write opens a transaction, so a refused book leaves the database untouched.
    if (is_legacy())
        throw core::ValueError(QStringLiteral("This bookshelf uses the older table layout, which keeps no PDF path; "
                                              "add the book to a bookshelf of the current layout."));
    // A blank language becomes "en". The lower-case form goes into both the book row and the
    // translation row, so book_record can match one with the other.
    const QString language = book.language.trimmed().isEmpty() ? QStringLiteral("en") : book.language.trimmed();
    return write([&] {
        const QString t = required_table("books");
        QStringList names = {"book_name", "primary_language", "pdf_path"};
        QVariantList values = {book.name, language.toLower(), book.pdf_path};
        // names and values are filled in step, since the statement pairs them by position. A
        // missing password is stored as NULL, and a table without the column drops the password.
        if (has_column(t, "password")) {
            names << "password";
            values << (book.password ? QVariant(*book.password) : QVariant());
        }
        // One placeholder per column: three names give "?, ?, ?", and password makes it four.
        const QStringList marks(names.size(), "?");
        const qint64 id = insert_returning_id(
            "INSERT INTO " + t + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values, "book_id");
        // The book row goes first because the translation needs its generated id. A database
        // without the translation table keeps the name in book_name alone.
        if (const QString titles = table("book_translations"); !titles.isEmpty())
            connection_->execute("INSERT INTO " + titles + " (book_id, language, title) VALUES (?, ?, ?)",
                                 {id, language.toLower(), book.name});
        return id;
    });
}

// ---- diagrams -------------------------------------------------------------------------------

namespace {
// The diagram table to use and the name of its key column, which differs between the layouts, so
// one statement text can serve both.
struct DiagramTable {
    QString name;
    QString key;
};
} // namespace

// Prefers the current table. Callers look up Book_Dias only for a legacy file, so a current
// database without book_diagrams ends in the DatabaseError.
static DiagramTable diagram_table(const QString &current, const QString &legacy) {
    if (!current.isEmpty()) return {current, "diagram_id"};
    if (!legacy.isEmpty()) return {legacy, "dia_id"};
    throw core::DatabaseError("Database has no diagram table");
}

std::optional<Diagram> BooksRepository::get_diagram_by_id(qint64 diagram_id) {
    return read([&]() -> std::optional<Diagram> {
        const auto t = diagram_table(table("book_diagrams"), is_legacy() ? table("Book_Dias") : QString());
        auto cur = connection_->execute("SELECT * FROM " + t.name + " WHERE " + t.key + " = ?", {diagram_id});
        const auto row = cur.fetchone();
        if (!row) return std::nullopt;
        Diagram d = Diagram::from_row(*row);
        return d;
    });
}

qint64 BooksRepository::add_diagram(const Diagram &diagram) {
    return write([&] {
        const auto t = diagram_table(table("book_diagrams"), is_legacy() ? table("Book_Dias") : QString());
        QStringList names = {"book_id", "dia_name", "sgf"};
        QVariantList values = {to_variant(diagram.book_id), diagram.diagram_name, diagram.sgf};
        // Column and value must be added together and before symmetry, w and h, because the two
        // lists are matched by position.
        if (has_column(t.name, "board_part")) {
            names << "board_part";
            values << diagram.board_part;
        }
        names << "symmetry"
              << "w"
              << "h";
        values << to_variant(diagram.symmetry) << to_variant(diagram.width) << to_variant(diagram.height);
        QStringList marks(names.size(), "?");
        // The key name differs by layout, diagram_id or dia_id. PostgreSQL returns that column
        // from the insert, while SQLite ignores the name and uses the last row id.
        return insert_returning_id(
            "INSERT INTO " + t.name + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")", values, t.key);
    });
}

// Overwrites the name, SGF, symmetry and size, plus board_part where the column exists. The
// diagram stays with its book, as book_id is not among the columns set.
void BooksRepository::update_diagram(const Diagram &diagram) {
    if (!diagram.dia_id) throw core::ValueError("The diagram has no id");
    write([&] {
        const auto t = diagram_table(table("book_diagrams"), is_legacy() ? table("Book_Dias") : QString());
        QString sets = "dia_name = ?, sgf = ?";
        QVariantList values = {diagram.diagram_name, diagram.sgf};
        if (has_column(t.name, "board_part")) {
            sets += ", board_part = ?";
            values << diagram.board_part;
        }
        sets += ", symmetry = ?, w = ?, h = ?";
        // The id must come last, since its placeholder stands in the WHERE clause after all the
        // SET columns.
        values << to_variant(diagram.symmetry) << to_variant(diagram.width) << to_variant(diagram.height)
               << *diagram.dia_id;
        connection_->run("UPDATE " + t.name + " SET " + sets + " WHERE " + t.key + " = ?", values);
    });
}

// ---- pages and links ------------------------------------------------------------------------

QList<Page> BooksRepository::get_pages_by_book(qint64 book_id) {
    return read([&] {
        const QString t = required_table("book_pages");
        // Older files number pages in N_Page (some in Page_Number) and may lack Page_ID.
        const QString number = has_column(t, "page_number") ? "page_number" : "n_page";
        // Where Page_ID is missing, SQLite's built-in rowid identifies the page.
        // get_page_diagram_links makes the same choice, so an id returned here finds the same page
        // there.
        const QString id = has_column(t, "page_id") ? "page_id" : "rowid";
        // The aliases give Page::from_row the same column names whichever spelling the file uses.
        auto cur = connection_->execute(QStringLiteral("SELECT %1 AS page_id, book_id, %2 AS page_number FROM %3 "
                                                       "WHERE book_id = ? ORDER BY %2")
                                            .arg(id, number, t),
                                        {book_id});
        QList<Page> pages;
        while (const auto row = cur.fetchone()) pages << Page::from_row(*row);
        return pages;
    });
}

PageDiagramLink BooksRepository::link_from_row(const Row &row) const {
    return PageDiagramLink::from_row(row, is_legacy());
}

QList<PageDiagramLink> BooksRepository::get_page_diagram_links(qint64 page_id) {
    return read([&] {
        QList<PageDiagramLink> links;
        // table() looks up a missing name again on each call, so a page_diagram_links table
        // created after the repository was opened is noticed here and read through the branch
        // below.
        if (is_legacy() && table("page_diagram_links").isEmpty()) {
            // Older files keep the slot_table by book and page number.
            const QString slot_table = required_table("Book_Pages_Dias");
            const QString pages = required_table("book_pages");
            const QString number = has_column(pages, "page_number") ? "page_number" : "n_page";
            // Without the column, the text NULL takes its place: each row gets a null position and
            // the order is decided by page_dia_id alone.
            const QString position = has_column(slot_table, "n_position") ? "d.N_Position" : "NULL";
            const QString id = has_column(pages, "page_id") ? "page_id" : "rowid";
            // The older slots carry no page id, so the join finds the page by book and page number
            // and adds its id to each row. Rows without a position sort last: positions 2, NULL, 1
            // come out as 1, 2, NULL.
            auto cur = connection_->execute(
                QStringLiteral("SELECT d.*, p.%1 AS page_id, %2 AS position_on_page FROM %3 d JOIN %4 p "
                               "ON p.book_id = d.book_id AND p.%5 = d.n_page WHERE p.%1 = ? "
                               "ORDER BY %2 IS NULL, %2, d.page_dia_id")
                    .arg(id, position, slot_table, pages, number),
                {page_id});
            while (const auto row = cur.fetchone()) links << link_from_row(*row);
            return links;
        }
        // A read can therefore change the schema. It must come before SELECT *, so that the rows
        // carry the range columns.
        ensure_range_columns();
        const QString t = required_table("page_diagram_links");
        // The IS NULL term puts links without a position last on both engines, whose default
        // places for nulls differ.
        auto cur = connection_->execute(
            "SELECT * FROM " + t + " WHERE page_id = ? ORDER BY position_on_page IS NULL, position_on_page, link_id",
            {page_id});
        while (const auto row = cur.fetchone()) links << link_from_row(*row);
        return links;
    });
}

void BooksRepository::update_page_diagram_link(const PageDiagramLink &link) {
    write([&] {
        // The UPDATE below names the range columns, so they must exist first. A legacy file has no
        // such table and fails at required_table.
        ensure_range_columns();
        const QString t = required_table("page_diagram_links");
        // A link without a range skips the SGF lookup, so it can be saved without a diagram.
        if (link.has_range()) {
            QString sgf;
            if (link.diagram_id) {
                const auto r = connection_->run(
                    "SELECT sgf FROM " + required_table("book_diagrams") + " WHERE diagram_id = ?", {*link.diagram_id});
                if (!r.rows.isEmpty()) sgf = r.rows.first().first().toString();
            }
            // Reached with empty text when the link has no diagram, when the diagram row is gone,
            // or when its SGF is blank.
            if (sgf.trimmed().isEmpty()) throw core::ValueError("A diagram SGF is required for board ranges");
            eklo::shared::BoardView(link.col_from, link.col_to, link.row_from, link.row_to, link.is_arbitrary)
                .validate(sgf);
        }
        const auto r = connection_->run(
            "UPDATE " + t +
                " SET diagram_id = ?, position_on_page = ?, n_var = ?, x0 = ?, y0 = ?, x1 = ?, y1 = ?, "
                "col_from = ?, col_to = ?, row_from = ?, row_to = ?, is_arbitrary = ? WHERE link_id = ?",
            {to_variant(link.diagram_id), to_variant(link.position_on_page), link.variation_number, to_variant(link.x0),
             to_variant(link.y0), to_variant(link.x1), to_variant(link.y1), to_variant(link.col_from),
             to_variant(link.col_to), to_variant(link.row_from), to_variant(link.row_to), link.is_arbitrary,
             link.link_id});
        // No matching row means the link does not exist. Throwing inside the work makes this a
        // failed write instead of a silent success.
        if (r.rows_affected == 0) throw core::KeyError(QStringLiteral("No page-diagram link %1").arg(link.link_id));
    });
}

// ---- SQLite ---------------------------------------------------------------------------------

SQLiteBooksRepository::SQLiteBooksRepository(ConnectionPtr connection) : BooksRepository(std::move(connection)) {
    // Runs after the base constructor has stored the connection, which must not be null.
    if (connection_->is_postgresql()) throw core::ValueError("SQLiteBooksRepository needs a SQLite connection");
    // The layout is determined once here, and is_legacy answers from it for the repository's
    // lifetime. A file without book tables throws, so no repository is made for it.
    legacy_ = require_bookshelf_layout(connection_) == BookshelfLayout::Legacy;
}

// Returns the spelling stored in the file, cached under the lower-case name. An empty result is
// looked up again next time, so a table created later is found.
QString SQLiteBooksRepository::table(const QString &name) {
    auto it = spelling_.find(name.toLower());
    if (it == spelling_.end() || it->isEmpty())
        it = spelling_.insert(name.toLower(), resolve_table_name(connection_, name));
    return *it;
}

// The key column's name is not needed: an INTEGER PRIMARY KEY is SQLite's row id, which the cursor
// reports after the insert.
qint64 SQLiteBooksRepository::insert_returning_id(const QString &sql, const QVariantList &params, const QString &) {
    auto cur = connection_->execute(sql, params);
    return cur.lastrowid().toLongLong();
}

// ---- PostgreSQL -----------------------------------------------------------------------------

PostgreSQLBooksRepository::PostgreSQLBooksRepository(ConnectionPtr connection, const QString &schema_)
    : BooksRepository(std::move(connection)), schema(check_schema_name(schema_)) {
    // The schema name has already been checked in the initialiser list. Tables are not looked for
    // here, unlike on SQLite, so a missing one shows up only when a method needs it.
    if (!connection_->is_postgresql())
        throw core::ValueError("PostgreSQLBooksRepository needs a PostgreSQL connection");
}

QString PostgreSQLBooksRepository::table(const QString &name) {
    const QString key = name.toLower();
    auto it = tables_.find(key);
    if (it == tables_.end() || it->isEmpty()) {
        // The lookup serves only as a test of existence; the name kept is the schema-qualified
        // one. Missing tables are looked up again on each call.
        const QString found = resolve_table_name(connection_, key, schema).isEmpty() ? QString()
                                                                                     : qualified_table(schema, key);
        it = tables_.insert(key, found);
    }
    return *it;
}

qint64 PostgreSQLBooksRepository::insert_returning_id(const QString &sql, const QVariantList &params,
                                                      const QString &id_column) {
    // The column name becomes part of the SQL text and cannot be a bound parameter, hence the
    // identifier check.
    auto cur = connection_->execute(sql + " RETURNING " + check_column_name(id_column), params);
    const auto row = cur.fetchone();
    if (!row) throw core::DatabaseError("The insert returned no id");
    return (*row)[0].toLongLong();
}

// The base call finishes its own read before the second one starts, so outside a caller's
// transaction the counts may reflect a later state than the book list.
QList<QVariantMap> PostgreSQLBooksRepository::get_all_books(const QString &language) {
    QList<QVariantMap> books = BooksRepository::get_all_books(language);
    return read([&] {
        const QString scans = table("book_page_diagram_scans");
        // Without the scan table the records lack both count keys; they are not set to 0.
        if (scans.isEmpty()) return books;
        QHash<qint64, QPair<qint64, qint64>> counts;
        // Three rows for a book with frame counts 2, NULL and 4 give 3 pages and 6 frames. The
        // coalesce covers a book whose counts are all NULL, for which sum returns NULL.
        auto cur = connection_->execute("SELECT book_id, count(*), coalesce(sum(frame_count), 0) FROM " + scans +
                                        " GROUP BY book_id");
        while (const auto row = cur.fetchone())
            counts.insert((*row)[0].toLongLong(), {(*row)[1].toLongLong(), (*row)[2].toLongLong()});
        for (QVariantMap &book : books) {
            // A book without scan rows gets the default pair, so both its counts are 0.
            const auto c = counts.value(book.value("book_id").toLongLong());
            book.insert("scanned_pages", c.first);
            book.insert("scanned_frames", c.second);
        }
        return books;
    });
}

} // namespace eklo::book
