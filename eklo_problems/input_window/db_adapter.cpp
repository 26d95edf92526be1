/*
 * Gives the editor access to a book's diagrams and slot links over one connection, whose layout is
 * detected once, in the constructor. A repository exists only for the current layout, and methods
 * that need it go through repo(), which raises without it. Slot lookups run from page number to
 * page id to the page's links, then filter by position. The writing methods do not commit after
 * their write, so the caller ends the work with commit() or rollback().
 */
#include "eklo_problems/input_window/db_adapter.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <algorithm>

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}
} // namespace

QString books_schema_of(const QString &profile_schema) {
    // A blank profile name selects the default. The check covers both cases, because the name is
    // joined into SQL text and cannot be bound as a parameter.
    const QString name = profile_schema.trimmed().isEmpty() ? QString::fromLatin1(DEFAULT_BOOKS_SCHEMA)
                                                            : profile_schema.trimmed();
    return book::check_schema_name(name);
}

// A null connection is accepted here: both flags stay false and no repository is made, so the
// first call that needs one raises. On SQLite the schema member stays empty whatever name was
// passed.
DatabaseAdapter::DatabaseAdapter(book::ConnectionPtr connection, const QString &schema_name)
    : conn(std::move(connection)) {
    is_postgresql = conn && conn->is_postgresql();
    if (is_postgresql) schema = books_schema_of(schema_name);
    // This has to be sampled before the detection, whose own reads may open a transaction;
    // afterwards the two cases could not be told apart.
    const bool had_transaction = conn && conn->in_transaction();
    try {
        // Any letter case of the current layout's tables counts: the bookshelves the suite makes
        // store them in lower case.
        is_new_schema = conn && book::detect_bookshelf_layout(conn, schema) == book::BookshelfLayout::Current;
    } catch (const std::exception &e) {
        // A failed detection does not stop construction. It counts as an unsupported layout, and
        // the error surfaces later, when a method asks for the repository.
        logger().warning(QStringLiteral("Schema detection failed: %1").arg(QString::fromUtf8(e.what())));
        is_new_schema = false;
    }
    // From here on, is_new_schema is true exactly when repository is set, and next_free_position()
    // relies on the flag to choose its path.
    if (is_new_schema) {
        if (is_postgresql) repository = std::make_unique<book::PostgreSQLBooksRepository>(conn, schema);
        else repository = std::make_unique<book::SQLiteBooksRepository>(conn);
    }
    // The detection's reads leave no PostgreSQL transaction behind; a caller's stays open.
    if (is_postgresql && !had_transaction && conn->in_transaction()) conn->commit();
}

book::BooksRepository &DatabaseAdapter::repo() {
    if (!repository) throw core::RuntimeError("Repository not initialized. Database schema not supported.");
    return *repository;
}

bool DatabaseAdapter::check_diagram_exists(qint64 dia_id) { return repo().get_diagram_by_id(dia_id).has_value(); }

std::optional<StoredDiagram> DatabaseAdapter::get_diagram(qint64 dia_id) {
    const auto d = repo().get_diagram_by_id(dia_id);
    if (!d) return std::nullopt;
    // A NULL symmetry reads as 0, so callers cannot tell an unset value from a stored 0.
    return StoredDiagram{d->diagram_name, d->sgf, d->symmetry.value_or(0)};
}

// Loads the whole record, replaces four fields and writes it back, which is how the other fields
// survive. An empty symmetry, width or height is assigned too: it replaces the stored value and
// does not mean "leave as it is".
void DatabaseAdapter::update_diagram(qint64 dia_id, const QString &sgf, std::optional<int> symmetry,
                                     std::optional<int> width, std::optional<int> height) {
    auto d = repo().get_diagram_by_id(dia_id);
    if (!d) return;
    d->sgf = sgf;
    d->symmetry = symmetry;
    d->width = width;
    d->height = height;
    repo().update_diagram(*d);
    _mark_diagram_as_real(dia_id);
}

qint64 DatabaseAdapter::create_diagram(qint64 book_id, const QString &diagram_name, const QString &sgf,
                                       std::optional<int> symmetry, std::optional<int> width,
                                       std::optional<int> height) {
    book::Diagram d;
    d.book_id = book_id;
    d.diagram_name = diagram_name;
    d.sgf = sgf;
    d.symmetry = symmetry;
    d.width = width;
    d.height = height;
    // The id exists only after the insert, and the marking step needs it to find the row.
    const qint64 id = repo().add_diagram(d);
    _mark_diagram_as_real(id);
    return id;
}

// Turns a placeholder left by page markup into a "manual" diagram once it has real content. The
// condition on the old type leaves other types untouched, and a NULL type is compared as empty
// text, so it does not match either.
void DatabaseAdapter::_mark_diagram_as_real(qint64 dia_id) {
    try {
        const book::BookTables tables = book::book_tables(conn, schema);
        // The column lookup takes the bare table name and the schema separately on PostgreSQL,
        // while the UPDATE uses the name from book_tables.
        const QStringList columns = book::table_columns(conn, is_postgresql ? "book_diagrams" : tables.diagrams,
                                                        schema);
        const bool has_type = std::any_of(columns.begin(), columns.end(), [](const QString &c) {
            return c.compare(QLatin1String("diagram_type"), Qt::CaseInsensitive) == 0;
        });
        // A missing column is checked first: a failed statement would end a PostgreSQL transaction.
        if (!has_type) return;
        conn->run("UPDATE " + tables.diagrams +
                      " SET diagram_type = ? WHERE diagram_id = ? AND LOWER(COALESCE(diagram_type, '')) = ?",
                  {QStringLiteral("manual"), dia_id, QStringLiteral("markup_placeholder")});
    } catch (const std::exception &e) {
        // Clearing the mark is secondary to the save, so a failure is logged and not passed on to
        // update_diagram() or create_diagram().
        logger().debug(QStringLiteral("Could not clear markup placeholder for %1: %2")
                           .arg(dia_id)
                           .arg(QString::fromUtf8(e.what())));
    }
}

std::optional<qint64> DatabaseAdapter::page_of(qint64 book_id, int page_number) {
    repo(); // the schema must be supported
    // One indexed read instead of every page of the book: a save asks this of books of 500 pages.
    const book::BookTables tables = book::book_tables(conn, schema);
    const bool had_transaction = conn->in_transaction();
    // If a page number occurs twice in a book, the lowest page_id wins, so repeated lookups settle
    // on the same page.
    const auto row = conn->execute("SELECT page_id FROM " + tables.pages +
                                       " WHERE book_id = ? AND page_number = ? ORDER BY page_id LIMIT 1",
                                   {book_id, page_number})
                         .fetchone();
    if (is_postgresql && !had_transaction && conn->in_transaction()) conn->commit();
    // An id of NULL or 0 counts as no page, just like a missing row.
    if (!row || (*row)[0].isNull() || (*row)[0].toLongLong() == 0) return std::nullopt;
    return (*row)[0].toLongLong();
}

int DatabaseAdapter::next_free_position(qint64 book_id, int page_number) {
    // An older SQLite file is recognised by Book_Pages_Dias having columns. It must be handled
    // before page_of(), which raises without a repository. Three rows for the page give position
    // 4, and none gives 1.
    if (!is_new_schema && !is_postgresql && !book::table_columns(conn, QStringLiteral("Book_Pages_Dias")).isEmpty()) {
        const auto row = conn->execute("SELECT COUNT(*) FROM Book_Pages_Dias WHERE Book_ID = ? AND N_Page = ?",
                                       {book_id, page_number})
                             .fetchone();
        return (row ? (*row)[0].toInt() : 0) + 1;
    }
    const auto page_id = page_of(book_id, page_number);
    if (!page_id) return 1;
    // Sampled anew, since page_of() has already closed any transaction its own read opened, and
    // the links read below may open another.
    const bool had_transaction = conn->in_transaction();
    const int count = static_cast<int>(repo().get_page_diagram_links(*page_id).size());
    if (is_postgresql && !had_transaction && conn->in_transaction()) conn->commit();
    return count + 1;
}

// Common base of the slot lookups. A page the book lacks and a slot without links both give an
// empty list, so callers cannot tell them apart.
QList<book::PageDiagramLink> DatabaseAdapter::slot_links(qint64 book_id, int page_number, int position) {
    QList<book::PageDiagramLink> found;
    const auto page_id = page_of(book_id, page_number);
    if (!page_id) return found;
    for (const book::PageDiagramLink &link : repo().get_page_diagram_links(*page_id)) {
        if (link.position_on_page == position) found << link;
    }
    return found;
}

std::optional<book::PageDiagramLink> DatabaseAdapter::get_existing_link(qint64 book_id, int page_number, int position,
                                                                        int variant) {
    for (const book::PageDiagramLink &link : slot_links(book_id, page_number, position)) {
        if (link.variation_number == variant) return link;
    }
    return std::nullopt;
}

// Meant for callers that do not know the variant. With several links there is no basis for
// choosing, so it raises instead of returning an arbitrary one.
std::optional<book::PageDiagramLink> DatabaseAdapter::get_existing_link_for_slot(qint64 book_id, int page_number,
                                                                                 int position) {
    const QList<book::PageDiagramLink> links = slot_links(book_id, page_number, position);
    if (links.size() > 1) {
        throw core::RuntimeError(
            QStringLiteral("Multiple links exist for the same markup rectangle: book=%1, page=%2, position=%3")
                .arg(book_id)
                .arg(page_number)
                .arg(position));
    }
    if (links.isEmpty()) return std::nullopt;
    return links.front();
}

QList<int> DatabaseAdapter::existing_variants_for_slot(qint64 book_id, int page_number, int position) {
    QList<int> variants;
    for (const book::PageDiagramLink &link : slot_links(book_id, page_number, position)) {
        // Links with variants 2, 1 and 2 give the list 1, 2.
        if (!variants.contains(link.variation_number)) variants << link.variation_number;
    }
    std::sort(variants.begin(), variants.end());
    return variants;
}

QList<SlotRef> DatabaseAdapter::diagram_links_elsewhere(qint64 book_id, qint64 diagram_id, int page_number,
                                                        int position) {
    repo(); // the schema must be supported
    // One joined read instead of one read per page: a save asks this of books of 500 pages.
    const book::BookTables tables = book::book_tables(conn, schema);
    const bool had_transaction = conn->in_transaction();
    // The join limits the result to this book; links from other books are not reported. A link
    // without a diagram is compared as 0.
    const QList<book::Row> rows =
        conn->execute("SELECT p.page_number, l.position_on_page, l.n_var FROM " + tables.links + " l JOIN " +
                          tables.pages +
                          " p ON p.page_id = l.page_id WHERE p.book_id = ? AND COALESCE(l.diagram_id, 0) = ? "
                          "ORDER BY p.page_number, p.page_id, l.position_on_page, l.link_id",
                      {book_id, diagram_id})
            .fetchall();
    // A read of its own leaves no PostgreSQL transaction open; inside a caller's it stays theirs.
    if (is_postgresql && !had_transaction && conn->in_transaction()) conn->commit();
    QList<SlotRef> found;
    for (const book::Row &row : rows) {
        const SlotRef ref{row[0].toInt(), row[1].toInt(), row[2].toInt()};
        // The comparison leaves out the variant, so every variant of the given slot is skipped.
        // For a diagram on page 12 at position 3 as variants 1 and 2, and on page 40 at position
        // 1, asking for page 12, position 3 returns just the page 40 slot.
        if (ref.page_number == page_number && ref.position == position) continue;
        found << ref;
    }
    return found;
}

bool DatabaseAdapter::replace_existing_link_diagram(qint64 book_id, int page_number, qint64 diagram_id, int position,
                                                    int variant) {
    // The exact variant is tried first, because the fallback raises on a slot with several links.
    // Two links of which neither has the wanted variant therefore end in that error, before
    // anything is written.
    auto link = get_existing_link(book_id, page_number, position, variant);
    // Older markup stored the slot's position in n_var: its only link is corrected, not duplicated.
    if (!link) link = get_existing_link_for_slot(book_id, page_number, position);
    if (!link) return false;
    link->diagram_id = diagram_id;
    // Changes nothing for an exact match. For the fallback it renumbers the link: a sole link
    // stored with variant 3 and asked for as 1 becomes variant 1.
    link->variation_number = variant;
    repo().update_page_diagram_link(*link);
    return true;
}

void DatabaseAdapter::commit() {
    if (conn) conn->commit();
}
void DatabaseAdapter::rollback() {
    if (conn) conn->rollback();
}
// The repository was built on this same connection, so the adapter's database methods must not be
// used afterwards.
void DatabaseAdapter::close() {
    if (conn) conn->close();
}

} // namespace eklo::problems::input_window
