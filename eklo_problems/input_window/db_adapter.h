#pragma once
// The problem editor's gateway to a book's diagrams, pages and page-diagram links. Page markup
// owns pages and links: the adapter creates and updates diagram records and re-points an already
// marked slot at a diagram, and never inserts a page or inserts or deletes a link. One adapter is
// made per editor operation over a connection the caller opened (and closes).
#include "eklo_book/data/books_repository.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace eklo::problems::input_window {

inline constexpr const char *DEFAULT_BOOKS_SCHEMA = book::DEFAULT_PG_SCHEMA;

// The books schema of a profile: its own name, else "books_schema"; ValueError "Invalid schema
// name" for a name that is no plain identifier (it is put into statements).
QString books_schema_of(const QString &profile_schema);

struct StoredDiagram {
    QString name;
    QString sgf;
    int symmetry = 0;
};

// One slot of a book that shows a diagram: page number, position on the page, variant.
struct SlotRef {
    int page_number = 0;
    int position = 0;
    int variant = 0;
    bool operator==(const SlotRef &) const = default;
};

class DatabaseAdapter {
public:
    // `schema`: the PostgreSQL books schema (books_schema_of of the profile's); ignored on SQLite.
    explicit DatabaseAdapter(book::ConnectionPtr connection, const QString &schema = DEFAULT_BOOKS_SCHEMA);

    book::ConnectionPtr conn;
    bool is_postgresql = false;
    bool is_new_schema = false;
    std::unique_ptr<book::BooksRepository> repository;
    QString schema; // PostgreSQL only

    bool check_diagram_exists(qint64 dia_id);
    std::optional<StoredDiagram> get_diagram(qint64 dia_id);
    // Keeps the name and board part; a missing row changes nothing.
    void update_diagram(qint64 dia_id, const QString &sgf, std::optional<int> symmetry, std::optional<int> width,
                        std::optional<int> height);
    qint64 create_diagram(qint64 book_id, const QString &diagram_name, const QString &sgf, std::optional<int> symmetry,
                          std::optional<int> width, std::optional<int> height);

    std::optional<book::PageDiagramLink> get_existing_link(qint64 book_id, int page_number, int position, int variant);
    // RuntimeError "Multiple links exist for the same markup rectangle: ..." for a slot of two links.
    std::optional<book::PageDiagramLink> get_existing_link_for_slot(qint64 book_id, int page_number, int position);
    QList<int> existing_variants_for_slot(qint64 book_id, int page_number, int position);
    // Every other slot of the book whose link shows the diagram, in page and position order.
    QList<SlotRef> diagram_links_elsewhere(qint64 book_id, qint64 diagram_id, int page_number, int position);
    bool diagram_is_linked_elsewhere(qint64 book_id, qint64 diagram_id, int page_number, int position) {
        return !diagram_links_elsewhere(book_id, diagram_id, page_number, position).isEmpty();
    }
    // False when the slot has no link (nothing is inserted).
    bool replace_existing_link_diagram(qint64 book_id, int page_number, qint64 diagram_id, int position, int variant);

    // The position a new diagram of the page would take: the page's links + 1 (1 for a page the
    // book lacks); on an older SQLite file its page-diagram rows + 1.
    int next_free_position(qint64 book_id, int page_number);

    void commit();
    void rollback();
    void close();

private:
    book::BooksRepository &repo();
    std::optional<qint64> page_of(qint64 book_id, int page_number); // the page's id
    QList<book::PageDiagramLink> slot_links(qint64 book_id, int page_number, int position);
    void _mark_diagram_as_real(qint64 dia_id);
};

} // namespace eklo::problems::input_window
