/*
 * Turns rows of a SQLite bookshelf file into JSON records, page contents and PDF sources. The
 * constructor reads the file's table and column names once; the queries are then put together from
 * what exists, with NULL or 0 standing in for a missing column. Those name sets do not change
 * afterwards, so threads read them without a lock, while each query goes through rows() to the
 * calling thread's own connection. Results are read by position, so a SELECT list and the code
 * that unpacks it must change together. Where texts are translated, the wanted language comes
 * first, then English, then the first by language code.
 */
#include "apps/eklo_server/core/bookshelf.h"

#include "apps/eklo_server/core/download_stream.h"
#include "apps/eklo_server/core/sqlite_memory_statistics.h"
#include "apps/eklo_server/core/thread_connections.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>

namespace eklo::server {

namespace {

// Qt keeps connection names for the whole process, so the counter gives each Bookshelf a name of
// its own, even when two open the same file.
std::atomic<int> next_connection{0};

// Whether a book has a PDF stored in the file, without reading it: SQLite takes a blob's length
// from the record's header. %1 is the table's alias.
const QString STORED_PDF = QStringLiteral("CASE WHEN length(%1pdf) > 0 THEN 1 ELSE 0 END");

QJsonValue json_of(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QJsonValue();
    return QJsonValue::fromVariant(v);
}

// Text that holds a number is converted, so "12" gives 12; text that is no number gives null
// instead of a misleading 0.
QJsonValue int_or_null(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QJsonValue();
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? QJsonValue(n) : QJsonValue();
}

// The file name of a stored PDF path, written with either kind of separator.
QString pdf_file_name(const QVariant &stored) {
    // QFileInfo splits at "\" only on Windows, so the separators are unified first:
    // "C:\books\a.pdf" gives "a.pdf" on every platform. A path that ends in a separator gives an
    // empty name, which callers take as no file, and ".." is turned into the same.
    QString path = stored.toString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = QFileInfo(path).fileName();
    return name == QLatin1String("..") ? QString() : name;
}

// Tags may be stored as a JSON array or as plain text with commas: both ["go","life"] and "go,
// life" give the same two tags. Text that does not parse as an array is split at the commas.
QJsonArray tags_of(const QVariant &v) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (doc.isArray()) return doc.array();
    QJsonArray out;
    for (const QString &t : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) out.append(t.trimmed());
    return out;
}

} // namespace

// One row of the books table before it is shaped for the API. The fields stay QVariant so that a
// null, or a column the file lacks, can still be told from an empty value.
struct Bookshelf::BookRow {
    qint64 book_id = 0;
    QVariant book_name, primary_language, pdf_path, password, publisher, year, isbn, description, difficulty, tags,
        cover_image, author;
    bool has_pdf_blob = false;
    qint64 num_pages = 0;
};

Bookshelf::Bookshelf(const QString &path, const QString &pdf_dir)
    : connection_name_(QStringLiteral("eklo_server_bookshelf_%1").arg(next_connection++)), path_(path),
      pdf_dir_(pdf_dir) {
    // Checked before opening, so that a missing file is reported with its own error type and not
    // as a general database error.
    if (!QFileInfo::exists(path)) throw core::FileNotFoundError(QStringLiteral("Database file not found: ") + path);
    turn_off_sqlite_memory_statistics();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name_);
    db_.setDatabaseName(path);
    // The timeout is in milliseconds: a read that meets another process's lock waits up to five
    // seconds before it fails.
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open())
        throw core::DatabaseError(QStringLiteral("Cannot open the bookshelf ") + path + QStringLiteral(": ") +
                                  db_.lastError().text());
    // The names are stored in lower case because SQLite ignores case in them, so lookups must pass
    // lower-case names. They are read this once: a table or column added to the file later is not
    // noticed until a new Bookshelf is made.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'view')")))
        throw core::DatabaseError(QStringLiteral("Cannot read the bookshelf ") + path + QStringLiteral(": ") +
                                  q.lastError().text());
    while (q.next()) tables_.insert(q.value(0).toString());
    if (!has_table(QStringLiteral("books")))
        throw core::DatabaseError(QStringLiteral("The bookshelf has no books table: ") + path);
    for (const QString &table : tables_) {
        // Table names come from the file's own catalogue; quote them as identifiers.
        QSqlQuery info(db_);
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        // A table that cannot be described is skipped; it still counts as present, but its columns
        // are taken as missing and read as NULL.
        if (!info.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted))) continue;
        while (info.next()) columns_.insert(table + QLatin1Char('.') + info.value(1).toString().toLower());
    }
    threads_ = std::make_unique<ThreadConnections>(connection_name_, core::SqlDialect::SQLite, QStringList());
}

Bookshelf::~Bookshelf() {
    // The order matters: the connections built on db_ go first, then db_ is closed and its handle
    // replaced by an empty one. Qt expects no handle or query to be left on a connection when
    // removeDatabase() is called.
    threads_.reset();
    own_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_name_);
}

// A QSqlDatabase may only be used by the thread that opened it, so the creating thread uses db_
// and other threads get theirs from threads_. own_ is made on first use and needs no lock, since
// no other thread reaches it.
book::Connection &Bookshelf::connection() {
    if (std::this_thread::get_id() == creator_) {
        if (!own_) own_ = adopt_in_autocommit(connection_name_, core::SqlDialect::SQLite);
        return *own_;
    }
    return threads_->get();
}

// Values belong in params, bound to the "?" marks in order; the SQL text itself is put together
// from fixed names only. A failure keeps its error type and gains a prefix that tells which
// database it came from.
QList<QVariantList> Bookshelf::rows(const QString &sql, const QVariantList &params) {
    try {
        return connection().run(sql, params).rows;
    } catch (const core::DatabaseError &e) {
        throw core::DatabaseError(QStringLiteral("Bookshelf error: ") + e.message());
    }
}

bool Bookshelf::has_table(const QString &table) const { return tables_.count(table) > 0; }

bool Bookshelf::has_column(const QString &table, const QString &column) const {
    return columns_.count(table + QLatin1Char('.') + column) > 0;
}

// Gives text to paste into a SELECT list: for "books", "isbn" and alias "b" it is "b.isbn", or
// "NULL" when the file has no such column. Either way one result column is produced, so the
// positions of the later ones do not shift.
QString Bookshelf::column_or_null(const QString &table, const QString &column, const QString &alias) const {
    if (!has_column(table, column)) return QStringLiteral("NULL");
    return alias.isEmpty() ? column : alias + QLatin1Char('.') + column;
}

std::set<qint64> Bookshelf::book_ids() {
    std::set<qint64> out;
    for (const QVariantList &r : rows(QStringLiteral("SELECT book_id FROM books"))) out.insert(r[0].toLongLong());
    return out;
}

bool Bookshelf::has_book(qint64 book_id) {
    return !rows(QStringLiteral("SELECT 1 FROM books WHERE book_id = ?"), {book_id}).isEmpty();
}

// Reads one book, or the whole table when no id is given, with a single statement.
std::vector<Bookshelf::BookRow> Bookshelf::book_rows(std::optional<qint64> only) {
    const QString b = QStringLiteral("b");
    const QString books = QStringLiteral("books");
    // The page count is the highest page number, not the number of rows: pages 1, 2 and 5 give 5.
    // A book without pages gives 0, as does a file without the table.
    const QString pages = has_table(QStringLiteral("book_pages"))
                              ? QStringLiteral("(SELECT COALESCE(MAX(p.page_number), 0) FROM book_pages p"
                                               " WHERE p.book_id = b.book_id)")
                              : QStringLiteral("0");
    // A NULL or empty blob makes the comparison fail and yields 0, so such a book does not count
    // as having a stored PDF.
    const QString blob = has_column(books, QStringLiteral("pdf")) ? STORED_PDF.arg(QStringLiteral("b."))
                                                                  : QStringLiteral("0");
    QString sql = QStringLiteral("SELECT b.book_id");
    for (const char *c : {"book_name", "primary_language", "pdf_path", "password", "publisher", "year", "isbn",
                          "description", "difficulty", "tags", "cover_image", "author"})
        sql += QStringLiteral(", ") + column_or_null(books, QLatin1String(c), b);
    sql += QStringLiteral(", ") + blob + QStringLiteral(", ") + pages + QStringLiteral(" FROM books b");
    if (only) sql += QStringLiteral(" WHERE b.book_id = ?");

    std::vector<BookRow> out;
    for (const QVariantList &q : rows(sql, only ? QVariantList{*only} : QVariantList{})) {
        BookRow r;
        r.book_id = q[0].toLongLong();
        // The order must match the column names in the SELECT above. q[0] is the id, q[1] to q[12]
        // fill these twelve fields, q[13] is the PDF flag and q[14] the page count.
        QVariant *fields[] = {&r.book_name, &r.primary_language, &r.pdf_path,   &r.password, &r.publisher,   &r.year,
                              &r.isbn,      &r.description,      &r.difficulty, &r.tags,     &r.cover_image, &r.author};
        int i = 1;
        for (QVariant *f : fields) *f = q[i++];
        r.has_pdf_blob = q[i++].toInt() != 0;
        r.num_pages = q[i].toLongLong();
        out.push_back(std::move(r));
    }
    return out;
}

// Translations are looked up by the book's own language, with "en" assumed when none is stored. A
// translated title goes before book_name, but the author works the other way round: a name in the
// books row stands and translations only fill a gap.
QJsonObject Bookshelf::book_json(const BookRow &r) {
    QString language = r.primary_language.toString().trimmed().toLower();
    if (language.isEmpty()) language = QStringLiteral("en");
    QString title;
    QString author = r.author.toString();
    if (has_table(QStringLiteral("book_translations"))) {
        const QString sql = QStringLiteral("SELECT title, ") +
                            column_or_null(QStringLiteral("book_translations"), QStringLiteral("author")) +
                            QStringLiteral(
                                " FROM book_translations WHERE book_id = ?"
                                " ORDER BY CASE WHEN language = ? THEN 0 WHEN language = 'en' THEN 1 ELSE 2 END,"
                                " language");
        try {
            // Title and author are filled separately, each from the first row that has one. For a
            // "ja" book whose "ja" row has only an author and whose "en" row has both, the author
            // is taken from "ja" and the title from "en".
            for (const QVariantList &t : rows(sql, {r.book_id, language})) {
                if (title.isEmpty()) title = t[0].toString();
                if (author.isEmpty()) author = t[1].toString();
            }
        } catch (const core::DatabaseError &) {
            // A translations table of an older form: the book's own name stands.
        }
    }
    if (title.isEmpty()) title = r.book_name.toString();
    if (title.isEmpty()) title = QStringLiteral("No Title");

    // Only the file name goes into the record, not the stored path. The name is given even when
    // the file is absent; has_pdf tells whether there is a PDF to fetch.
    const QString pdf_name = pdf_file_name(r.pdf_path);
    const bool has_pdf_file = !pdf_name.isEmpty() && !pdf_dir_.isEmpty() &&
                              QFileInfo(QDir(pdf_dir_).filePath(pdf_name)).isFile();
    return QJsonObject{
        {QStringLiteral("book_id"), r.book_id},
        {QStringLiteral("title"), title},
        {QStringLiteral("author"), author.isEmpty() ? QJsonValue() : QJsonValue(author)},
        {QStringLiteral("publisher"), json_of(r.publisher)},
        {QStringLiteral("year"), json_of(r.year)},
        {QStringLiteral("isbn"), json_of(r.isbn)},
        {QStringLiteral("num_pages"), r.num_pages},
        {QStringLiteral("description"), json_of(r.description)},
        {QStringLiteral("language"), language},
        {QStringLiteral("primary_language"), language},
        {QStringLiteral("difficulty"), json_of(r.difficulty)},
        {QStringLiteral("tags"), tags_of(r.tags)},
        {QStringLiteral("cover_image"), json_of(r.cover_image)},
        {QStringLiteral("password"),
         r.password.toString().isEmpty() ? QJsonValue() : QJsonValue(r.password.toString())},
        {QStringLiteral("pdf_path"), pdf_name.isEmpty() ? QJsonValue() : QJsonValue(pdf_name)},
        {QStringLiteral("has_pdf"), r.has_pdf_blob || has_pdf_file},
    };
}

std::vector<QJsonObject> Bookshelf::books(const std::set<qint64> &only) {
    std::vector<QJsonObject> out;
    // The filter runs before book_json(), which may query translations and look at the disk for
    // each book, so books outside the set cost only their row.
    for (const BookRow &r : book_rows(std::nullopt))
        if (only.count(r.book_id)) out.push_back(book_json(r));
    // Titles are compared without regard to case, and equal titles fall back to the book id, so
    // the order is the same on each call.
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const int c = QString::compare(a.value(QStringLiteral("title")).toString(),
                                       b.value(QStringLiteral("title")).toString(), Qt::CaseInsensitive);
        return c != 0 ? c < 0
                      : a.value(QStringLiteral("book_id")).toInteger() < b.value(QStringLiteral("book_id")).toInteger();
    });
    return out;
}

std::optional<QJsonObject> Bookshelf::book(qint64 book_id) {
    const auto rows = book_rows(book_id);
    if (rows.empty()) return std::nullopt;
    return book_json(rows.front());
}

QJsonArray Bookshelf::contents(qint64 book_id, const QString &language) {
    QJsonArray out;
    if (!has_table(QStringLiteral("book_contents"))) return out;
    const bool translated = has_table(QStringLiteral("content_translations"));
    // Shared by the subqueries for the name and for its language, so both choose by the same rule
    // and the language describes the name shown. The closing bracket ends the subquery that the
    // caller's text opens, and each use adds one "?" for the language.
    const QString pick = QStringLiteral(" FROM content_translations t WHERE t.content_id = c.content_id"
                                        " AND t.name IS NOT NULL AND t.name <> ''"
                                        " ORDER BY CASE WHEN t.language = ? THEN 0 WHEN t.language = 'en' THEN 1"
                                        " ELSE 2 END, t.language LIMIT 1)");
    // The 4 in ORDER BY means the fourth result column, the level. Sorting by position also works
    // when the level is replaced by NULL, but a column added before it would change the sort.
    const QString sql = QStringLiteral("SELECT c.content_id, c.book_id, c.num_page, ") +
                        column_or_null(QStringLiteral("book_contents"), QStringLiteral("level"), QStringLiteral("c")) +
                        (translated
                             ? QStringLiteral(", (SELECT t.name") + pick + QStringLiteral(", (SELECT t.language") + pick
                             : QStringLiteral(", NULL, NULL")) +
                        QStringLiteral(
                            " FROM book_contents c WHERE c.book_id = ? ORDER BY c.num_page, 4, c.content_id");
    // The language is bound twice, once for each subquery, and the book id last. Without a
    // translations table only the id's mark is left in the statement.
    const QVariantList params = translated ? QVariantList{language, language, book_id} : QVariantList{book_id};
    for (const QVariantList &q : rows(sql, params)) {
        // An entry without a usable level counts as top level, 1. One without a translated name is
        // still listed, with an empty name and a null language.
        const QJsonValue level = int_or_null(q[3]);
        out.append(QJsonObject{{QStringLiteral("part_id"), q[0].toLongLong()},
                               {QStringLiteral("book_id"), q[1].toLongLong()},
                               {QStringLiteral("n_page"), int_or_null(q[2])},
                               {QStringLiteral("level"), level.isNull() ? QJsonValue(1) : level},
                               {QStringLiteral("part_name"), q[4].toString()},
                               {QStringLiteral("language"), json_of(q[5])}});
    }
    return out;
}

// Gives nothing when the page does not exist; a page without text or links is still returned, with
// those parts empty.
std::optional<PageContent> Bookshelf::page(qint64 book_id, int page_number, const QString &language) {
    if (!has_table(QStringLiteral("book_pages"))) return std::nullopt;
    const QString page_text_col = column_or_null(QStringLiteral("book_pages"), QStringLiteral("page_text"));
    const auto found = rows(
        QStringLiteral("SELECT page_id, ") + page_text_col +
            QStringLiteral(" FROM book_pages WHERE book_id = ? AND page_number = ? ORDER BY page_id LIMIT 1"),
        {book_id, page_number});
    if (found.isEmpty()) return std::nullopt;
    PageContent page;
    page.page_id = found.front()[0].toLongLong();
    const QString own_text = found.front()[1].toString();

    const QString tr = QStringLiteral("page_translations");
    if (has_table(tr)) {
        // The text column differs between files. With both present, NULLIF turns an empty content
        // into NULL so that COALESCE moves on to page_text; with neither, translations are passed
        // over.
        QString text_expr;
        if (has_column(tr, QStringLiteral("content")) && has_column(tr, QStringLiteral("page_text")))
            text_expr = QStringLiteral("COALESCE(NULLIF(content, ''), page_text)");
        else if (has_column(tr, QStringLiteral("content"))) text_expr = QStringLiteral("content");
        else if (has_column(tr, QStringLiteral("page_text"))) text_expr = QStringLiteral("page_text");
        if (!text_expr.isEmpty()) {
            // SQLite lets WHERE use the result name txt, so blank texts are dropped before the
            // choice is made. Asked for "fr", a page with "de" and "en" texts gives "en"; if the
            // "en" text is blank, it gives "de".
            const auto text = rows(
                QStringLiteral("SELECT language, ") + text_expr + QStringLiteral(" AS txt FROM ") + tr +
                    QStringLiteral(" WHERE page_id = ? AND txt IS NOT NULL AND trim(txt) <> ''"
                                   " ORDER BY CASE WHEN language = ? THEN 0 WHEN language = 'en' THEN 1 ELSE 2 END,"
                                   " language LIMIT 1"),
                {page.page_id, language});
            if (!text.isEmpty()) {
                page.language = text.front()[0].toString();
                page.text = text.front()[1].toString();
            }
        }
    }
    // The page's own text is the last resort. It has no language stored beside it, so
    // page.language stays empty here although there is a text.
    if (page.text.isEmpty() && !own_text.trimmed().isEmpty()) page.text = own_text;

    const QString links = QStringLiteral("page_diagram_links");
    if (has_table(links) && has_column(links, QStringLiteral("page_id"))) {
        QString sql = QStringLiteral("SELECT l.link_id, l.page_id, l.diagram_id");
        // The positions below depend on this order: cols[i] is read from l[3 + i], so n_var is
        // l[3], the nine from position_on_page to row_to are l[4] to l[12], is_arbitrary is l[13]
        // and the diagram name follows as l[14].
        const char *cols[] = {"n_var",    "position_on_page", "x0",       "y0",     "x1",          "y1",
                              "col_from", "col_to",           "row_from", "row_to", "is_arbitrary"};
        for (const char *c : cols)
            sql += QStringLiteral(", ") + column_or_null(links, QLatin1String(c), QStringLiteral("l"));
        const bool diagrams = has_table(QStringLiteral("book_diagrams"));
        // A left join keeps a link whose diagram row is gone; its dia_name is then null.
        sql += diagrams ? QStringLiteral(", d.dia_name FROM page_diagram_links l LEFT JOIN book_diagrams d"
                                         " ON d.diagram_id = l.diagram_id")
                        : QStringLiteral(", NULL FROM page_diagram_links l");
        sql += QStringLiteral(" WHERE l.page_id = ? ORDER BY l.link_id");
        for (const QVariantList &l : rows(sql, {page.page_id})) {
            QJsonObject link{{QStringLiteral("link_id"), l[0].toLongLong()},
                             {QStringLiteral("page_id"), l[1].toLongLong()},
                             {QStringLiteral("diagram_id"), int_or_null(l[2])}};
            const QJsonValue n_var = int_or_null(l[3]);
            // Missing values differ by field: n_var becomes 0 and is_arbitrary false, while the
            // position fields stay null.
            link.insert(QStringLiteral("n_var"), n_var.isNull() ? QJsonValue(0) : n_var);
            for (int i = 1; i < 10; ++i) link.insert(QLatin1String(cols[i]), int_or_null(l[3 + i]));
            link.insert(QStringLiteral("is_arbitrary"), l[13].toBool());
            link.insert(QStringLiteral("dia_name"), json_of(l[14]));
            page.links.append(link);
        }
    }
    return page;
}

// Both ids must match, so a diagram that belongs to another book is not found. A missing sgf
// becomes an empty string, whereas the other optional fields become null.
std::optional<QJsonObject> Bookshelf::diagram(qint64 book_id, qint64 diagram_id) {
    const QString t = QStringLiteral("book_diagrams");
    if (!has_table(t)) return std::nullopt;
    QString sql = QStringLiteral("SELECT diagram_id, book_id");
    const char *cols[] = {"dia_name", "sgf", "board_part", "symmetry", "w", "h", "base_language"};
    for (const char *c : cols) sql += QStringLiteral(", ") + column_or_null(t, QLatin1String(c));
    sql += QStringLiteral(" FROM book_diagrams WHERE diagram_id = ? AND book_id = ?");
    const auto found = rows(sql, {diagram_id, book_id});
    if (found.isEmpty()) return std::nullopt;
    const QVariantList &q = found.front();
    return QJsonObject{
        {QStringLiteral("diagram_id"), q[0].toLongLong()}, {QStringLiteral("book_id"), q[1].toLongLong()},
        {QStringLiteral("dia_name"), json_of(q[2])},       {QStringLiteral("sgf"), q[3].toString()},
        {QStringLiteral("board_part"), json_of(q[4])},     {QStringLiteral("symmetry"), json_of(q[5])},
        {QStringLiteral("w"), int_or_null(q[6])},          {QStringLiteral("h"), int_or_null(q[7])},
        {QStringLiteral("base_language"), json_of(q[8])}};
}

// A PDF stored in the database goes before one in the folder, and exactly one member of the result
// is set. Nothing is returned when the book is unknown or neither source has a PDF.
std::optional<BookPdf> Bookshelf::pdf(qint64 book_id) {
    const QString books = QStringLiteral("books");
    const QString stored = has_column(books, QStringLiteral("pdf")) ? STORED_PDF.arg(QString()) : QStringLiteral("0");
    // The rowid is selected because SQLite opens a blob for reading in pieces by table, column and
    // rowid. The blob itself is not fetched here, only the flag for whether it has any bytes.
    const auto found = rows(QStringLiteral("SELECT rowid, ") + stored + QStringLiteral(", ") +
                                column_or_null(books, QStringLiteral("pdf_path")) +
                                QStringLiteral(" FROM books WHERE book_id = ?"),
                            {book_id});
    if (found.isEmpty()) return std::nullopt;
    const QVariantList &q = found.front();
    if (q[1].toInt() != 0)
        return BookPdf{open_sqlite_blob_stream(path_, books, QStringLiteral("pdf"), q[0].toLongLong()), {}};
    // Only the file name of the stored path counts: the server never reads outside its PDF folder.
    const QString name = pdf_file_name(q[2]);
    if (name.isEmpty() || pdf_dir_.isEmpty()) return std::nullopt;
    const QString path = QDir(pdf_dir_).filePath(name);
    // The row can name a file that is not in the folder; that counts as no PDF, which agrees with
    // has_pdf in book_json().
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return BookPdf{nullptr, path};
}

} // namespace eklo::server
