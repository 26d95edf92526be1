/*
 * Reads books, pages, contents and diagrams from a bookshelf kept in SQLite or PostgreSQL. The
 * constructor settles the database type, validates the settings and probes the required tables;
 * after that each query method opens its own Connection and drops it on return. Table layouts
 * differ between bookshelves, so many methods first ask columns() what exists and build their SQL
 * to match, where an empty set means that the table is missing. Values are bound as parameters,
 * while table and schema names are put into the SQL text through table(). The inherited language
 * steers page text and part names.
 */
#include "eklo_reader/data/database_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_reader/data/sql_session.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.database");
    return logger;
}

// Keeps "no value" apart from zero: a NULL or non-numeric value gives nothing, while 0 stays 0.
std::optional<int> opt_int(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// The page text of a page_translations row: "content", or "page_text" in older files (the first
// non-empty of the two where both exist); empty when the table has neither.
QString text_expression(const QSet<QString> &columns, const QString &alias) {
    // The alias includes its dot, so "t." gives "t.content" and "" gives "content".
    const bool content = columns.contains("content"), page_text = columns.contains("page_text");
    if (content && page_text) return QStringLiteral("COALESCE(NULLIF(%1content, ''), %1page_text)").arg(alias);
    if (content) return alias + "content";
    if (page_text) return alias + "page_text";
    // Callers take the empty string as "no text here" and must test for it before building SQL.
    return {};
}

} // namespace

// One connection per operation.
class DatabaseManager::Connection : public SqlSession {
public:
    // Dereferences db_path or, through pg_config(), db_config, so the one that fits db_type must
    // be set before a Connection is made.
    explicit Connection(const DatabaseManager &m)
        : SqlSession(m.db_type == DatabaseType::SQLITE ? SqlSession::sqlite(*m.db_path, false)
                                                       : SqlSession::open(m.pg_config())) {}
};

DatabaseManager::DatabaseManager(const QVariant &source, std::optional<DatabaseType> type, const QString &lang) {
    language = lang;
    const bool is_mapping = source.typeId() == QMetaType::QVariantMap;
    // Without a given type, a map means PostgreSQL and anything else is taken as a SQLite path. A
    // given type that doesn't fit the source is refused below.
    db_type = type.value_or(is_mapping ? DatabaseType::POSTGRESQL : DatabaseType::SQLITE);
    if (db_type == DatabaseType::SQLITE) {
        if (is_mapping) throw core::ValueError("A SQLite bookshelf needs a file path");
        const QString path = source.toString();
        if (path.isEmpty()) throw core::ValueError("SQLite path not specified");
        // Checked up front so that a wrong path or a folder gives a clear error before any
        // connection is tried.
        if (!QFileInfo(path).isFile()) throw core::FileNotFoundError("Database file not found: " + path);
        // Stored as an absolute path, since each operation opens the file again and the working
        // directory may have changed by then.
        db_path = QFileInfo(path).absoluteFilePath();
    } else {
        if (!is_mapping) throw core::ValueError("PostgreSQL connection settings must be a mapping");
        QVariantMap c = source.toMap();
        // The port isn't required here, because pg_config() fills in 5432.
        for (const char *key : {"host", "user", "password"})
            if (c.value(key).toString().isEmpty())
                throw core::ValueError("PostgreSQL connection parameters incomplete");
        // "dbname" is used only when the key "database" is absent. A "database" that is present
        // but empty isn't replaced by it and is refused.
        if (c.value("database", c.value("dbname")).toString().isEmpty())
            throw core::ValueError("PostgreSQL connection parameters incomplete");
        schema_ = c.value("schema").toString();
        if (schema_.isEmpty()) schema_ = "books";
        // The schema name becomes part of the SQL text and can't be bound as a parameter, so its
        // form is restricted: "books_2" passes, while "my-books" and "2books" don't. One leading
        // character and up to 62 more keep to PostgreSQL's limit of 63.
        static const QRegularExpression identifier("^[A-Za-z_][A-Za-z0-9_]{0,62}$");
        if (!identifier.match(schema_).hasMatch()) throw core::ValueError("Invalid schema name");
        db_config = c;
    }
    // Must stay after the assignments above, which Connection reads. It also makes construction
    // fail at once when the database can't be opened, and not at the first query.
    Connection conn(*this);
    for (const char *required : {"books", "book_pages"})
        if (conn.columns(required, schema_).isEmpty())
            throw core::DatabaseError(
                QStringLiteral("Not a bookshelf database: the table \"%1\" is missing").arg(required));
}

// For PostgreSQL sources only, as db_config is empty on SQLite. The schema comes from schema_,
// where the default has already been applied.
book::DatabaseConfig DatabaseManager::pg_config() const {
    const QVariantMap &c = *db_config;
    return book::DatabaseConfig::create_postgresql(
        c.value("host").toString(), c.value("database", c.value("dbname")).toString(), c.value("user").toString(),
        c.value("password").toString(), c.value("port", 5432).toInt(), schema_);
}

QString DatabaseManager::table(const QString &name) const {
    // With schema "books", "book_pages" becomes "books.book_pages" on PostgreSQL; SQLite uses the
    // bare name.
    return db_type == DatabaseType::POSTGRESQL ? schema_ + "." + name : name;
}

std::unique_ptr<BookSource> DatabaseManager::clone() const {
    // Goes through the constructor, so the file and tables are checked again and cloning can throw
    // if the shelf has gone meanwhile. The copy takes the current language and keeps its own from
    // then on.
    auto copy = db_type == DatabaseType::SQLITE ? std::make_unique<DatabaseManager>(*db_path, db_type, language)
                                                : std::make_unique<DatabaseManager>(*db_config, db_type, language);
    return copy;
}

// No connection is held between calls, so there is nothing to release and the source can still be
// used afterwards.
void DatabaseManager::close() { log().debug("Book source closed (connections are per operation)"); }

namespace {

// Book record keys: capitalised on SQLite, lower case on PostgreSQL.
QVariantMap book_record(const QVariantMap &row, bool postgres, bool with_pages) {
    // Each pair maps a column alias of the query to the key used on SQLite. The spelling is
    // irregular, as in "Num_pages" beside "Book_Name", so it is listed and not computed.
    static const std::pair<const char *, const char *> keys[] = {
        {"book_id", "Book_ID"},     {"book_name", "Book_Name"}, {"author", "Author"},
        {"publisher", "Publisher"}, {"year", "Year"},           {"isbn", "ISBN"},
        {"pdf_path", "PDF_Path"},   {"password", "Password"},   {"primary_language", "Primary_Language"},
        {"num_pages", "Num_pages"}, {"language", "Language"},
    };
    QVariantMap record;
    for (const auto &[lower, upper] : keys) {
        const QString key = QString::fromLatin1(lower);
        // These two are filled in by get_book() alone, so book lists leave them out.
        if (!with_pages && (key == "num_pages" || key == "language")) continue;
        // A column that the query didn't return gets no key, whereas a NULL column keeps its key
        // with a null value.
        if (!row.contains(key)) continue;
        record.insert(postgres ? key : QString::fromLatin1(upper), row.value(key));
    }
    return record;
}

} // namespace

// The title and author in the book's primary language, else the book row's own, else defaults.
static QString book_select(const QSet<QString> &cols, const QString &books, const QString &translations,
                           bool translations_exist) {
    // A column this bookshelf lacks is replaced by the SQL word NULL, so the same query works for
    // tables with fewer columns and its result keeps the same aliases.
    const auto col = [&cols](const char *name, const char *fallback = "NULL") {
        return cols.contains(name) ? QStringLiteral("b.%1").arg(name) : QString::fromLatin1(fallback);
    };
    // This is an SQL expression evaluated for each book, not a fixed language. A missing or empty
    // primary language counts as 'en'.
    const QString lang = cols.contains("primary_language") ? "COALESCE(NULLIF(b.primary_language, ''), 'en')" : "'en'";
    // A subquery used as a value may return one row at most, hence LIMIT 1; the ORDER BY makes the
    // pick repeatable if a book has several titles in that language.
    const QString tr_title =
        translations_exist
            ? QStringLiteral(
                  "(SELECT t.title FROM %1 t WHERE t.book_id = b.book_id AND t.language = %2 ORDER BY t.title LIMIT 1)")
                  .arg(translations, lang)
            : "NULL";
    const QString tr_author = translations_exist
                                  ? QStringLiteral("(SELECT t.author FROM %1 t WHERE t.book_id = b.book_id AND "
                                                   "t.language = %2 ORDER BY t.author LIMIT 1)")
                                        .arg(translations, lang)
                                  : "NULL";
    // The first arg() call fills %1 to %9 together and the second fills %10 and %11, so a new
    // column means renumbering both. NULLIF turns empty strings into NULL so that COALESCE moves
    // on: an empty translated title and book_name "Ladders" give "Ladders", and two empty ones
    // give "No Title".
    return QStringLiteral(
               "SELECT b.book_id AS book_id, COALESCE(NULLIF(%1, ''), NULLIF(%2, ''), 'No Title') AS book_name, "
               "COALESCE(NULLIF(%3, ''), NULLIF(%4, ''), 'Unknown') AS author, %5 AS publisher, %6 AS year, "
               "%7 AS isbn, %8 AS pdf_path, %9 AS password, %10 AS primary_language FROM %11 b")
        .arg(tr_title, col("book_name"), tr_author, col("author"), col("publisher"), col("year"), col("isbn"),
             col("pdf_path"), col("password"))
        .arg(lang, books);
}

QList<QVariantMap> DatabaseManager::get_books() {
    Connection conn(*this);
    const QString select = book_select(conn.columns("books", schema_), table("books"), table("book_translations"),
                                       !conn.columns("book_translations", schema_).isEmpty());
    QList<QVariantMap> out;
    // The outer SELECT makes book_name a real column, because PostgreSQL accepts an output name in
    // ORDER BY on its own but not inside LOWER(). book_id settles the order of equal titles.
    for (const QVariantMap &row : conn.rows("SELECT * FROM (" + select + ") x ORDER BY LOWER(book_name), book_id", {}))
        out.append(book_record(row, conn.postgres(), false));
    return out;
}

std::optional<QVariantMap> DatabaseManager::get_book(int book_id) {
    Connection conn(*this);
    const QString select = book_select(conn.columns("books", schema_), table("books"), table("book_translations"),
                                       !conn.columns("book_translations", schema_).isEmpty());
    // The select ends with the table alias b, so the condition can simply be appended.
    const QList<QVariantMap> rows = conn.rows(select + " WHERE b.book_id = ?", {book_id});
    if (rows.isEmpty()) return std::nullopt;
    QVariantMap row = rows.front();
    // This is the highest page number and not a count of rows: pages 1, 2 and 5 give 5. MAX
    // without GROUP BY returns exactly one row, so front() is valid even for a book without pages,
    // which gets 0.
    row.insert("num_pages",
               conn.rows(QStringLiteral("SELECT COALESCE(MAX(page_number), 0) AS n FROM %1 WHERE book_id = ?")
                             .arg(table("book_pages")),
                         {book_id})
                   .front()
                   .value("n")
                   .toInt());
    // Repeats the primary language under a second key; the source's own language setting has no
    // influence on it.
    row.insert("language", row.value("primary_language"));
    return book_record(row, conn.postgres(), true);
}

QList<QVariantMap> DatabaseManager::get_book_parts(int book_id) {
    Connection conn(*this);
    // A shelf without a contents table has no parts, which isn't an error.
    if (conn.columns("book_contents", schema_).isEmpty()) return {};
    const bool named = !conn.columns("content_translations", schema_).isEmpty();
    // The name is looked for in the chosen language, then in English, then in the alphabetically
    // first language, and ends as an empty string. With the language "fr" and names in "de" and
    // "en", the English one is used.
    const QString name =
        named ? QStringLiteral(
                    "COALESCE((SELECT t.name FROM %1 t WHERE t.content_id = c.content_id AND t.language = ?), "
                    "(SELECT t.name FROM %1 t WHERE t.content_id = c.content_id AND t.language = 'en'), "
                    "(SELECT t.name FROM %1 t WHERE t.content_id = c.content_id ORDER BY t.language LIMIT 1), '')")
                    .arg(table("content_translations"))
              : "''";
    const QString sql = QStringLiteral(
                            "SELECT c.content_id AS part_id, c.book_id AS book_id, %1 AS part_name, "
                            "c.num_page AS n_page, COALESCE(c.level, 1) AS level FROM %2 c WHERE c.book_id = ? "
                            "ORDER BY c.num_page, c.level, c.content_id")
                            .arg(name, table("book_contents"));
    QVariantList binds;
    // Placeholders are filled in order, and the one for the language stands in the select list
    // ahead of the book id. Without the translations table that placeholder doesn't exist, so the
    // bind must be left out too.
    if (named) binds << language;
    binds << book_id;
    QList<QVariantMap> out;
    for (const QVariantMap &row : conn.rows(sql, binds)) {
        // The aliases already are the lower-case keys used on PostgreSQL; for SQLite the row is
        // rebuilt under its capitalised keys.
        if (conn.postgres()) {
            out.append(row);
            continue;
        }
        out.append({{"Part_ID", row.value("part_id")},
                    {"Book_ID", row.value("book_id")},
                    {"Part_Name", row.value("part_name")},
                    {"N_Page", row.value("n_page")},
                    {"Level", row.value("level")}});
    }
    return out;
}

// Looks up the page row first, then its text, then its diagram links. A missing page gives an
// empty text and no diagrams, the same as a page that has neither.
std::pair<QString, QList<PageDiagram>> DatabaseManager::get_page_content(int book_id, int page_number) {
    Connection conn(*this);
    // Older bookshelf files keep a page's text in book_pages itself.
    const QString own_text = conn.columns("book_pages", schema_).contains("page_text") ? "page_text" : "NULL";
    // If the same page number is stored twice, the row with the lowest page_id is used, for the
    // text and the diagrams alike.
    const QList<QVariantMap> pages = conn.rows(
        QStringLiteral("SELECT page_id, %1 AS own_text FROM %2 WHERE book_id = ? AND page_number = ? "
                       "ORDER BY page_id LIMIT 1")
            .arg(own_text, table("book_pages")),
        {book_id, page_number});
    if (pages.isEmpty()) return {};
    const QVariant page_id = pages.front().value("page_id");
    QString text;
    const QSet<QString> tcols = conn.columns("page_translations", schema_);
    if (const QString content = text_expression(tcols, ""); !content.isEmpty()) {
        // Blank texts are filtered out before the ranking, so an empty translation can't hide a
        // filled one. The chosen language comes first, then English, then the rest by code: with
        // "uk" chosen and texts in "de" and "en", the English one is shown.
        const QString sql =
            QStringLiteral(
                "SELECT %1 AS text, language FROM %2 WHERE page_id = ? AND %1 IS NOT NULL AND TRIM(%1) <> '' "
                "ORDER BY CASE WHEN language = ? THEN 0 WHEN language = 'en' THEN 1 ELSE 2 END, language")
                .arg(content, table("page_translations"));
        const QList<QVariantMap> texts = conn.rows(sql, {page_id, language});
        if (!texts.isEmpty()) text = texts.front().value("text").toString();
    }
    // The text kept in the page row itself is the last resort, used only when no translation gave
    // any.
    if (text.isEmpty() && !pages.front().value("own_text").toString().trimmed().isEmpty())
        text = pages.front().value("own_text").toString();
    QList<PageDiagram> diagrams;
    if (conn.columns("page_diagram_links", schema_).isEmpty()) return {text, diagrams};
    // Without the diagrams table the links are still listed, just without names. The LEFT JOIN
    // does the same for a link whose diagram row is missing.
    const bool named = !conn.columns("book_diagrams", schema_).isEmpty();
    const QString sql =
        named ? QStringLiteral("SELECT l.diagram_id AS diagram_id, l.n_var AS n_var, d.dia_name AS dia_name FROM %1 l "
                               "LEFT JOIN %2 d ON d.diagram_id = l.diagram_id WHERE l.page_id = ? ORDER BY l.link_id")
                    .arg(table("page_diagram_links"), table("book_diagrams"))
              : QStringLiteral("SELECT diagram_id, n_var, NULL AS dia_name FROM %1 WHERE page_id = ? ORDER BY link_id")
                    .arg(table("page_diagram_links"));
    for (const QVariantMap &row : conn.rows(sql, {page_id})) {
        const QVariant name = row.value("dia_name");
        // A missing view number becomes 0 here, and a NULL name stays "no name" and doesn't become
        // an empty string.
        diagrams.append(PageDiagram{row.value("diagram_id").toInt(), opt_int(row.value("n_var")).value_or(0),
                                    name.isNull() ? std::nullopt : std::optional<QString>(name.toString())});
    }
    return {text, diagrams};
}

QList<PageDiagramBox> DatabaseManager::get_page_diagrams(std::optional<int> book_id, int page_number) {
    if (!book_id) return {};
    Connection conn(*this);
    // PostgreSQL reports a missing view number as 0, while on SQLite it stays missing, so the
    // n_var of a box can be empty there.
    const QString view = conn.postgres() ? "COALESCE(l.n_var, 0)" : "l.n_var";
    const QString sql = QStringLiteral(
                            "SELECT l.diagram_id, %1 AS n_var, l.x0, l.y0, l.x1, l.y1 FROM %2 l JOIN %3 p ON "
                            "p.page_id = l.page_id WHERE p.book_id = ? AND p.page_number = ? "
                            "ORDER BY l.link_id, l.n_var")
                            .arg(view, table("page_diagram_links"), table("book_pages"));
    QList<PageDiagramBox> out;
    for (const QVariantMap &row : conn.rows(sql, {*book_id, page_number}))
        out.append(PageDiagramBox{row.value("diagram_id").toInt(), opt_int(row.value("n_var")),
                                  opt_int(row.value("x0")), opt_int(row.value("y0")), opt_int(row.value("x1")),
                                  opt_int(row.value("y1"))});
    return out;
}

QList<book::PageDiagramLink> DatabaseManager::get_page_diagram_views(int book_id, int page_number) {
    Connection conn(*this);
    const QString sql = QStringLiteral(
                            "SELECT l.* FROM %1 l JOIN %2 p ON p.page_id = l.page_id WHERE p.book_id = ? AND "
                            "p.page_number = ? ORDER BY l.link_id")
                            .arg(table("page_diagram_links"), table("book_pages"));
    // exec() is used in place of rows() because from_row() needs the column list together with the
    // values of each row.
    const auto result = conn.exec(sql, {book_id, page_number});
    QList<book::PageDiagramLink> out;
    for (const QVariantList &values : result.rows)
        out.append(book::PageDiagramLink::from_row(book::Row(result.columns, values)));
    return out;
}

std::optional<book::Diagram> DatabaseManager::get_diagram(int dia_id) {
    Connection conn(*this);
    // A missing diagrams table and an unknown id both give nothing, so callers can't tell them
    // apart.
    if (conn.columns("book_diagrams", schema_).isEmpty()) return std::nullopt;
    const auto result = conn.exec(QStringLiteral("SELECT * FROM %1 WHERE diagram_id = ?").arg(table("book_diagrams")),
                                  {dia_id});
    if (result.rows.isEmpty()) return std::nullopt;
    return book::Diagram::from_row(book::Row(result.columns, result.rows.front()));
}

std::optional<int> DatabaseManager::find_later_page_for_diagram(std::optional<int> book_id,
                                                                std::optional<int> diagram_id, int current_page,
                                                                std::optional<int> n_var) {
    if (!book_id || !diagram_id) return std::nullopt;
    Connection conn(*this);
    // Links without all four corners are passed over, so the page found has a box to show. The
    // comparison is strict: for a diagram on pages 3, 8 and 12, current page 8 gives 12 and
    // current page 12 gives nothing.
    QString sql = QStringLiteral("SELECT MIN(p.page_number) AS page FROM %1 l JOIN %2 p ON p.page_id = l.page_id "
                                 "WHERE p.book_id = ? AND l.diagram_id = ? AND p.page_number > ? AND l.x0 IS NOT NULL "
                                 "AND l.y0 IS NOT NULL AND l.x1 IS NOT NULL AND l.y1 IS NOT NULL")
                      .arg(table("page_diagram_links"), table("book_pages"));
    QVariantList binds{*book_id, *diagram_id, current_page};
    // A stored NULL counts as view 0, so asking for 0 finds both. The condition is added last, and
    // so is its bind.
    if (n_var) {
        sql += " AND COALESCE(l.n_var, 0) = ?";
        binds << *n_var;
    }
    // MIN returns one row even when nothing matches; its NULL then becomes an empty result through
    // opt_int().
    return opt_int(conn.rows(sql, binds).front().value("page"));
}

// Lists the links of the whole book in reading order. The keys are the lower-case aliases on both
// databases, unlike in the book records. A link whose diagram row is missing is kept with a NULL
// sgf.
QList<QVariantMap> DatabaseManager::get_book_diagram_links(std::optional<int> book_id) {
    if (!book_id) return {};
    Connection conn(*this);
    const QString sql = QStringLiteral("SELECT p.page_number AS page, l.position_on_page AS position, l.diagram_id AS "
                                       "diagram_id, l.n_var AS n_var, l.x0 AS x0, l.y0 AS y0, l.x1 AS x1, l.y1 AS y1, "
                                       "d.sgf AS sgf FROM %1 l JOIN %2 p ON p.page_id = l.page_id LEFT JOIN %3 d ON "
                                       "d.diagram_id = l.diagram_id WHERE p.book_id = ? "
                                       "ORDER BY p.page_number, l.position_on_page, l.link_id")
                            .arg(table("page_diagram_links"), table("book_pages"), table("book_diagrams"));
    return conn.rows(sql, {*book_id});
}

bool DatabaseManager::has_book_pdf_blob(int book_id) {
    Connection conn(*this);
    if (!conn.columns("books", schema_).contains("pdf")) return false;
    // The size is measured inside the database, so the PDF itself isn't fetched just to learn
    // whether it exists. A NULL counts as 0 bytes.
    const QString length = conn.postgres() ? "octet_length(pdf)" : "length(pdf)";
    const auto rows = conn.rows(
        QStringLiteral("SELECT COALESCE(%1, 0) AS n FROM %2 WHERE book_id = ?").arg(length, table("books")), {book_id});
    // An unknown book returns no row, which means no PDF as well.
    return !rows.isEmpty() && rows.front().value("n").toLongLong() > 0;
}

// A missing column, an unknown book, a NULL and an empty blob all give nothing, so a returned
// array is never empty. The whole PDF is loaded into memory; has_book_pdf_blob() answers the plain
// question without that.
std::optional<QByteArray> DatabaseManager::get_book_pdf_blob(int book_id) {
    Connection conn(*this);
    if (!conn.columns("books", schema_).contains("pdf")) return std::nullopt;
    const auto rows = conn.rows(QStringLiteral("SELECT pdf FROM %1 WHERE book_id = ?").arg(table("books")), {book_id});
    if (rows.isEmpty() || rows.front().value("pdf").isNull()) return std::nullopt;
    const QByteArray data = rows.front().value("pdf").toByteArray();
    if (data.isEmpty()) return std::nullopt;
    return data;
}

QStringList DatabaseManager::get_book_text_languages(std::optional<int> book_id) {
    if (!book_id) return {};
    Connection conn(*this);
    // The "t." prefix is needed in the join, because book_pages can have a page_text column of its
    // own and the bare name would be ambiguous.
    const QString content = text_expression(conn.columns("page_translations", schema_), "t.");
    if (content.isEmpty()) return {};
    // Languages are ranked by the number of pages with a text that isn't blank: 80 pages in "uk"
    // and 120 in "en" give "en", "uk". Equal counts are ordered by code.
    const QString sql = QStringLiteral(
                            "SELECT t.language AS language, COUNT(DISTINCT t.page_id) AS pages FROM %1 t JOIN "
                            "%2 p ON p.page_id = t.page_id WHERE p.book_id = ? AND %3 IS NOT NULL AND "
                            "TRIM(%3) <> '' GROUP BY t.language ORDER BY pages DESC, t.language")
                            .arg(table("page_translations"), table("book_pages"), content);
    QStringList out;
    for (const QVariantMap &row : conn.rows(sql, {*book_id})) out << row.value("language").toString();
    return out;
}

} // namespace eklo::reader

namespace eklo::reader {

// Looks at a single page, so there is no count to rank by and the codes come in alphabetical
// order. Text kept in book_pages itself has no language and isn't reported here.
QStringList DatabaseManager::get_page_text_languages(int book_id, int page_number) {
    Connection conn(*this);
    const QString content = text_expression(conn.columns("page_translations", schema_), "t.");
    if (content.isEmpty()) return {};
    const QString sql = QStringLiteral("SELECT DISTINCT t.language AS language FROM %1 t JOIN %2 p ON p.page_id = "
                                       "t.page_id WHERE p.book_id = ? AND p.page_number = ? AND %3 IS NOT NULL AND "
                                       "TRIM(%3) <> '' ORDER BY t.language")
                            .arg(table("page_translations"), table("book_pages"), content);
    QStringList out;
    for (const QVariantMap &row : conn.rows(sql, {book_id, page_number})) out << row.value("language").toString();
    return out;
}

} // namespace eklo::reader
