/*
 * Creates the bookshelf tables and finds out which layout an existing database has. The create
 * functions pass table templates through expand, which fills in the types and names of the engine,
 * and run them inside one transaction. The lookup functions ask the engine's own catalogue;
 * detect_bookshelf_layout combines their answers, and the remaining helpers turn them into names
 * or errors. Nothing is cached here, so each call sees the current state of the database. Schema
 * names are checked before they are joined into SQL text.
 */
#include "eklo_book/data/bookshelf_schema.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QHash>
#include <QRegularExpression>

namespace eklo::book {

namespace {

// Table definitions with markers for what differs between the back ends:
// {id} generated integer key, {ts} time stamp, {now} its default, {blob}, {json}, {false},
// and {t:name} for a table name (qualified on PostgreSQL, spelled as asked on SQLite).
const char *const CURRENT_TABLES[] = {
    R"(CREATE TABLE IF NOT EXISTS {t:books} (
        book_id {id},
        book_name TEXT,
        primary_language TEXT DEFAULT 'en',
        diagrams_language TEXT,
        publisher TEXT,
        year INTEGER,
        isbn TEXT,
        pdf_path TEXT,
        password TEXT,
        pdf {blob},
        created_at {ts} DEFAULT {now},
        updated_at {ts} DEFAULT {now}))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_translations} (
        translation_id {id},
        book_id INTEGER NOT NULL REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        language TEXT NOT NULL,
        title TEXT,
        author TEXT,
        UNIQUE (book_id, language)))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_pages} (
        page_id {id},
        book_id INTEGER NOT NULL REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        page_number INTEGER NOT NULL,
        UNIQUE (book_id, page_number)))",
    R"(CREATE TABLE IF NOT EXISTS {t:page_translations} (
        page_translation_id {id},
        page_id INTEGER NOT NULL REFERENCES {t:book_pages} (page_id) ON DELETE CASCADE,
        language TEXT NOT NULL,
        content TEXT,
        UNIQUE (page_id, language)))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_diagrams} (
        diagram_id {id},
        book_id INTEGER REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        dia_name TEXT,
        sgf TEXT,
        base_language TEXT,
        board_part TEXT,
        symmetry INTEGER,
        w INTEGER,
        h INTEGER,
        diagram_type TEXT))",
    R"(CREATE TABLE IF NOT EXISTS {t:page_diagram_links} (
        link_id {id},
        page_id INTEGER NOT NULL REFERENCES {t:book_pages} (page_id) ON DELETE CASCADE,
        diagram_id INTEGER REFERENCES {t:book_diagrams} (diagram_id) ON DELETE SET NULL,
        position_on_page INTEGER,
        n_var INTEGER DEFAULT 0,
        x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER,
        col_from INTEGER, col_to INTEGER, row_from INTEGER, row_to INTEGER,
        is_arbitrary BOOLEAN NOT NULL DEFAULT {false}{view_check}))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_contents} (
        content_id {id},
        book_id INTEGER NOT NULL REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        num_page INTEGER,
        level INTEGER NOT NULL DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS {t:content_translations} (
        content_id INTEGER NOT NULL REFERENCES {t:book_contents} (content_id) ON DELETE CASCADE,
        language TEXT NOT NULL,
        name TEXT,
        UNIQUE (content_id, language)))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_text_styles} (
        book_id INTEGER PRIMARY KEY REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        profile {json} NOT NULL,
        revision INTEGER NOT NULL DEFAULT 1))",
    R"(CREATE TABLE IF NOT EXISTS {t:book_presentation} (
        book_id INTEGER PRIMARY KEY REFERENCES {t:books} (book_id) ON DELETE CASCADE,
        settings TEXT))",
    "CREATE INDEX IF NOT EXISTS book_pages_book_idx ON {t:book_pages} (book_id, page_number)",
    "CREATE INDEX IF NOT EXISTS page_diagram_links_page_idx ON {t:page_diagram_links} (page_id, position_on_page)",
    "CREATE INDEX IF NOT EXISTS book_diagrams_book_idx ON {t:book_diagrams} (book_id)",
    // A save asks which other slots of a book show a diagram.
    "CREATE INDEX IF NOT EXISTS page_diagram_links_diagram_idx ON {t:page_diagram_links} (diagram_id)",
};

// Shares its table name with TRANSLATION_STORE_TABLE but has other columns. Both use IF NOT
// EXISTS, so within one schema or file whichever is created first stays. dia_id has no foreign
// key, so deleting a diagram leaves its comments behind.
const char *const DIAGRAM_COMMENTS_TABLE = R"(CREATE TABLE IF NOT EXISTS {t:diagram_translations} (
        diagram_translation_id {id},
        dia_id INTEGER,
        language TEXT NOT NULL,
        comment TEXT))";

// The library catalogue of real books (PostgreSQL only); its title-search columns are added by the
// problem database's own migration.
const char *const LIBRARY_BOOKS_TABLE = R"(CREATE TABLE IF NOT EXISTS {t:library_books} (
        library_book_id {id},
        title TEXT NOT NULL,
        author TEXT,
        publication_year INTEGER,
        isbn TEXT,
        source_book_id INTEGER REFERENCES {t:books} (book_id) ON DELETE SET NULL,
        distribution_status TEXT NOT NULL DEFAULT 'planned',
        updated_at {ts} NOT NULL DEFAULT {now}))";

// Holds at most one row per diagram and language. diagram_id is a plain number without a foreign
// key, so the store can live in a schema apart from the diagrams, but rows of deleted diagrams are
// not removed with them.
const char *const TRANSLATION_STORE_TABLE = R"(CREATE TABLE IF NOT EXISTS {t:diagram_translations} (
        id {id},
        diagram_id INTEGER NOT NULL,
        language TEXT NOT NULL,
        sgf_translated TEXT,
        last_base_sgf_hash TEXT,
        created_at {ts} NOT NULL DEFAULT {now},
        updated_at {ts} NOT NULL DEFAULT {now},
        UNIQUE (diagram_id, language)))";

// The board range rule of page_diagram_links: each range unset or 1 <= first <= last <= 52, and
// "arbitrary" only with both ranges set.
const char *const VIEW_CHECK = R"(,
        CONSTRAINT page_diagram_board_view_check CHECK (
            ((col_from IS NULL AND col_to IS NULL) OR (col_from BETWEEN 1 AND 52 AND col_to BETWEEN col_from AND 52))
            AND ((row_from IS NULL AND row_to IS NULL) OR (row_from BETWEEN 1 AND 52 AND row_to BETWEEN row_from AND 52))
            AND (NOT is_arbitrary OR (col_from IS NOT NULL AND row_from IS NOT NULL))))";

// These contain no markers, so expand returns them unchanged. Book_Pages_Dias is not in the list
// because its columns depend on an option; create_legacy_bookshelf_schema builds it. Apart from
// the keys there are no links declared between the tables.
const char *const LEGACY_TABLES[] = {
    R"(CREATE TABLE IF NOT EXISTS Books (
        Book_ID INTEGER PRIMARY KEY, Book_Name TEXT, title TEXT, author TEXT, publisher TEXT))",
    R"(CREATE TABLE IF NOT EXISTS Book_Translations (
        Translation_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Language TEXT, Title TEXT))",
    R"(CREATE TABLE IF NOT EXISTS Book_Pages (
        Page_ID INTEGER PRIMARY KEY, Book_ID INTEGER, N_Page INTEGER, Num_Dias INTEGER DEFAULT 0, Text TEXT,
        UNIQUE (Book_ID, N_Page)))",
    R"(CREATE TABLE IF NOT EXISTS Book_Dias (
        Dia_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Dia_Name TEXT, SGF TEXT, Symmetry INTEGER, W INTEGER,
        H INTEGER, Board_Part TEXT))",
    R"(CREATE TABLE IF NOT EXISTS Book_Parts (
        Part_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Part_Name TEXT, Start_Page INTEGER, Part_Text TEXT))",
    R"(CREATE TABLE IF NOT EXISTS Book_Chapters (
        Chapter_ID INTEGER PRIMARY KEY, Part_ID INTEGER, Chapter_Name TEXT, Start_Page INTEGER, Chapter_Text TEXT))",
};

// Turns page_diagram_links into Page_Diagram_Links. Each part between underscores must have at
// least one character, because p[0] is written without a check.
QString capitalised(const QString &name) {
    QStringList parts = name.split(u'_');
    for (QString &p : parts) p[0] = p[0].toUpper();
    return parts.join(u'_');
}

// Works in two passes: fixed markers are replaced in place, then table markers are resolved while
// the text is copied to the result. For {t:book_pages}, PostgreSQL gets the schema-qualified name
// and ignores spelling, while SQLite gets book_pages or Book_Pages.
QString expand(const QString &ddl, SqlDialect dialect, const QString &schema, TableSpelling spelling) {
    const bool pg = dialect == SqlDialect::PostgreSQL;
    QString out = ddl;
    // Both forms let a statement supply its own key or leave it out to have one generated.
    out.replace("{id}", pg ? "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY");
    out.replace("{ts}", pg ? "TIMESTAMPTZ" : "TEXT");
    out.replace("{now}", pg ? "now()" : "CURRENT_TIMESTAMP");
    out.replace("{blob}", pg ? "BYTEA" : "BLOB");
    out.replace("{json}", pg ? "JSONB" : "TEXT");
    out.replace("{false}", pg ? "FALSE" : "0");
    // On SQLite the marker simply disappears, so there the table itself does not enforce the board
    // range rule and the check before saving a link matters more.
    out.replace("{view_check}", pg ? VIEW_CHECK : "");
    // Matches only lower-case letters and underscores. A table name with a digit or capital would
    // stay in the SQL as a raw marker.
    static const QRegularExpression table_marker(QStringLiteral("\\{t:([a-z_]+)\\}"));
    QString result;
    qsizetype last = 0;
    // The matches hold positions in out, so out must not change during the loop; the new text is
    // collected in result instead.
    for (auto it = table_marker.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        // Copies the text between the previous marker and this one.
        result += out.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        result += pg ? qualified_table(schema, name)
                     : (spelling == TableSpelling::Capitalised ? capitalised(name) : name);
        last = m.capturedEnd();
    }
    // Adds what follows the last marker. For a statement without markers last is still 0, so this
    // copies the whole text.
    result += out.mid(last);
    return result;
}

// Runs the statements in array order, which matters: PostgreSQL accepts a REFERENCES clause or an
// index only when the table it names already exists. A new table must therefore stand after those
// it refers to.
template <class Statements>
void run_all(const ConnectionPtr &c, const Statements &statements, const QString &schema, TableSpelling spelling) {
    for (const char *ddl : statements) c->run(expand(QString::fromUtf8(ddl), c->dialect(), schema, spelling));
}

// Puts all of work under one guard. Both engines can roll back table creation, so an error part
// way through does not leave half a schema.
void committed(const ConnectionPtr &c, const std::function<void()> &work) {
    Transaction transaction(*c);
    work();
}

} // namespace

// Can be run again on an existing bookshelf: the statements skip tables and indexes that are
// there. For the same reason it does not add columns to a table that already exists.
void create_bookshelf_schema(const ConnectionPtr &connection, const BookshelfSchemaOptions &options) {
    const bool pg = connection->is_postgresql();
    // The name is joined into CREATE SCHEMA below, where a bound parameter is not possible, so it
    // must pass the identifier check first.
    if (pg) check_schema_name(options.schema);
    committed(connection, [&] {
        // Must come before the tables, whose qualified names lie in this schema.
        if (pg) connection->run("CREATE SCHEMA IF NOT EXISTS " + options.schema);
        run_all(connection, CURRENT_TABLES, options.schema, options.spelling);
        if (options.diagram_comments)
            connection->run(expand(DIAGRAM_COMMENTS_TABLE, connection->dialect(), options.schema, options.spelling));
        // Runs after the current tables because library_books refers to books. On SQLite the
        // option has no effect.
        if (pg && options.library_catalogue)
            connection->run(expand(LIBRARY_BOOKS_TABLE, connection->dialect(), options.schema, options.spelling));
    });
}

// Creates the older layout in a SQLite file, with capitalised names. with_positions selects
// between the two forms of Book_Pages_Dias, with and without N_Position, which the repository
// tells apart by looking at the columns.
void create_legacy_bookshelf_schema(const ConnectionPtr &connection, bool with_positions) {
    if (connection->is_postgresql()) throw core::ValueError("The older bookshelf layout exists only in SQLite files");
    committed(connection, [&] {
        run_all(connection, LEGACY_TABLES, {}, TableSpelling::Capitalised);
        // The %1 marker becomes "N_Position INTEGER, " including its comma, or nothing, so the
        // column list is valid either way.
        connection->run(QStringLiteral("CREATE TABLE IF NOT EXISTS Book_Pages_Dias (Page_Dia_ID INTEGER PRIMARY KEY, "
                                       "Book_ID INTEGER, N_Page INTEGER, %1Dia_ID INTEGER, N_Var INTEGER DEFAULT 0, "
                                       "X0 INTEGER, Y0 INTEGER, X1 INTEGER, Y1 INTEGER)")
                            .arg(with_positions ? "N_Position INTEGER, " : ""));
    });
}

// On PostgreSQL the store gets its own schema, created when missing. On SQLite store_schema is not
// used and the table goes into the open file.
void create_diagram_translations_store(const ConnectionPtr &connection, const QString &store_schema) {
    const bool pg = connection->is_postgresql();
    if (pg) check_schema_name(store_schema);
    committed(connection, [&] {
        if (pg) connection->run("CREATE SCHEMA IF NOT EXISTS " + store_schema);
        // Ends the work, not just a step. An existing SQLite table of this name is kept as it is,
        // in any letter case and with whatever columns it has, including the comment table from
        // create_bookshelf_schema.
        if (!pg && !resolve_table_name(connection, "diagram_translations").isEmpty()) return;
        connection->run(expand(TRANSLATION_STORE_TABLE, connection->dialect(), store_schema, TableSpelling::LowerCase));
    });
}

// Returns the name to use in statements, or an empty string when the table is missing; a missing
// table is not an error here. SQLite gives the stored spelling, so asking for books can return
// Books, while PostgreSQL gives the lower-case name without its schema.
QString resolve_table_name(const ConnectionPtr &connection, const QString &table, const QString &schema) {
    check_table_name(table);
    if (connection->is_postgresql()) {
        // to_regclass answers NULL for an unknown table instead of raising an error, which would
        // make the caller's open transaction unusable.
        const auto r = connection->run("SELECT to_regclass(?) IS NOT NULL", {qualified_table(schema, table.toLower())});
        return r.rows.value(0).value(0).toBool() ? table.toLower() : QString();
    }
    // Lower-casing both sides finds the table in any spelling. The type test leaves out views and
    // indexes.
    const auto r = connection->run(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?) ORDER BY name", {table});
    return r.rows.isEmpty() ? QString() : r.rows.first().first().toString();
}

// Returns the column names in table order, spelled as the database stores them, so callers should
// compare without regard to case. A missing table gives an empty list on either engine, not an
// exception.
QStringList table_columns(const ConnectionPtr &connection, const QString &table, const QString &schema) {
    check_table_name(table);
    QStringList names;
    if (connection->is_postgresql()) {
        // The catalogue compares text exactly, so schema and table are lowered to match the way
        // PostgreSQL stores unquoted names.
        const auto r = connection->run("SELECT column_name FROM information_schema.columns "
                                       "WHERE table_schema = lower(?) AND table_name = ? ORDER BY ordinal_position",
                                       {check_schema_name(schema), table.toLower()});
        for (const auto &row : r.rows) names << row.first().toString();
    } else {
        const auto r = connection->run("SELECT name FROM pragma_table_info(?)", {table});
        for (const auto &row : r.rows) names << row.first().toString();
    }
    return names;
}

// Goes from the clearest sign to the weakest, and the order matters: the last loop calls anything
// with a book table Legacy, so the tests for the current layout must all come before it.
BookshelfLayout detect_bookshelf_layout(const ConnectionPtr &connection, const QString &schema) {
    // One of these is enough, as the older layout has no table of these names even when case is
    // ignored. Books, Book_Pages and Book_Translations occur in both layouts and prove nothing by
    // name.
    for (const char *t : {"page_translations", "page_diagram_links", "book_diagrams"})
        if (!resolve_table_name(connection, t, schema).isEmpty()) return BookshelfLayout::Current;
    if (connection->is_postgresql()) {
        // The older layout exists only in SQLite files, so on PostgreSQL a books table alone
        // settles it.
        return resolve_table_name(connection, "books", schema).isEmpty() ? BookshelfLayout::None
                                                                         : BookshelfLayout::Current;
    }
    // SQLite names ignore letter case, so Book_Pages and book_pages (or Books and books) are one
    // table: the columns tell the layouts apart. Some current files keep their page texts in
    // book_pages.page_text and have no other current table.
    const auto has_any = [](const QStringList &columns, std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (columns.contains(QString::fromLatin1(n), Qt::CaseInsensitive)) return true;
        return false;
    };
    const QStringList pages = table_columns(connection, "book_pages");
    // Page_ID occurs in both layouts, so page_number must be present and the older columns absent.
    // A table with Page_ID, Page_Number and Num_Dias fails here and is left to the later tests. A
    // missing table gives an empty list and fails too.
    if (has_any(pages, {"page_id"}) && has_any(pages, {"page_number"}) &&
        !has_any(pages, {"n_page", "num_dias", "text"}))
        return BookshelfLayout::Current;
    // The older Books table has no primary_language, so this column marks a current file even when
    // its pages table was inconclusive.
    if (has_any(table_columns(connection, "books"), {"primary_language"})) return BookshelfLayout::Current;
    // Whatever still has one of these tables is treated as Legacy; None means that no table known
    // here was found.
    for (const char *t : {"Book_Dias", "Book_Pages_Dias", "Book_Pages", "Books"})
        if (!resolve_table_name(connection, t).isEmpty()) return BookshelfLayout::Legacy;
    return BookshelfLayout::None;
}

// For callers that cannot work without book tables: it returns only Current or Legacy and turns
// None into an error naming the database and, on PostgreSQL, the schema.
BookshelfLayout require_bookshelf_layout(const ConnectionPtr &connection, const QString &schema) {
    const BookshelfLayout layout = detect_bookshelf_layout(connection, schema);
    if (layout == BookshelfLayout::None) {
        QString where = connection->database_name();
        if (connection->is_postgresql()) where += " (schema " + schema + ")";
        throw core::DatabaseError("Database has no book tables: " + where);
    }
    return layout;
}

// Gives the names for statements without promising that the tables exist. PostgreSQL names are
// built without a lookup. On SQLite the stored spelling is used, or the name as asked when the
// table is missing, so no name is ever empty.
BookTables book_tables(const ConnectionPtr &connection, const QString &schema) {
    if (connection->is_postgresql())
        return {qualified_table(schema, "page_diagram_links"), qualified_table(schema, "book_pages"),
                qualified_table(schema, "book_diagrams")};
    const auto stored = [&](const char *t) {
        const QString name = resolve_table_name(connection, t);
        return name.isEmpty() ? QString::fromLatin1(t) : name;
    };
    // The values are matched by position, so the order of links, pages and diagrams must be the
    // same here as in the PostgreSQL branch.
    return {stored("page_diagram_links"), stored("book_pages"), stored("book_diagrams")};
}

// Prefers content when a table has both columns. The name returned is the one from this list, not
// the stored spelling, which SQLite accepts because it ignores case in column names. A missing
// page_translations table has no columns and ends in the same error.
QString page_text_column(const ConnectionPtr &connection, const QString &schema) {
    const QStringList columns = table_columns(connection, "page_translations", schema);
    for (const char *name : {"content", "page_text"})
        if (columns.contains(QString::fromLatin1(name), Qt::CaseInsensitive)) return QString::fromLatin1(name);
    throw core::DatabaseError("The page text table has neither a content nor a page_text column");
}

} // namespace eklo::book
