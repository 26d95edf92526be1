#pragma once
// The operations every book source of the reader offers (a bookshelf file, a database profile, the
// server API), so the windows read books, pages and diagrams the same way from each.
#include "eklo_book/data/book_records.h"
#include "eklo_reader/utils/page_diagram.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

namespace eklo::reader {

// One diagram box of a page: the diagram, its view number and the box corners in PDF points of
// the page (origin at the top-left corner). Values may be missing in the stored link.
struct PageDiagramBox {
    int diagram_id = 0;
    std::optional<int> n_var;
    std::optional<int> x0, y0, x1, y1;

    friend bool operator==(const PageDiagramBox &, const PageDiagramBox &) = default;
};

// The range of the page's occurrence-th (from 0) link row of that diagram and view laid over the
// record; the record stays as it is when the page has fewer such rows.
inline void lay_link_range_over(book::Diagram &record, qint64 dia_id, int n_var, int occurrence,
                                const QList<book::PageDiagramLink> &rows) {
    for (const book::PageDiagramLink &row : rows) {
        if (row.diagram_id.value_or(0) != dia_id || row.variation_number != n_var) continue;
        if (occurrence-- > 0) continue;
        record.col_from = row.col_from;
        record.col_to = row.col_to;
        record.row_from = row.row_from;
        record.row_to = row.row_to;
        return;
    }
}

class BookSource {
public:
    virtual ~BookSource() = default;

    virtual QList<QVariantMap> get_books() = 0;
    virtual std::optional<QVariantMap> get_book(int book_id) = 0;
    virtual QList<QVariantMap> get_book_parts(int book_id) = 0;
    virtual std::pair<QString, QList<PageDiagram>> get_page_content(int book_id, int page_number) = 0;
    virtual QList<PageDiagramBox> get_page_diagrams(std::optional<int> book_id, int page_number) = 0;
    // Every link of the page in link-id order, with its board range.
    virtual QList<book::PageDiagramLink> get_page_diagram_views(int book_id, int page_number) = 0;
    virtual std::optional<book::Diagram> get_diagram(int dia_id) = 0;
    virtual std::optional<int> find_later_page_for_diagram(std::optional<int> book_id, std::optional<int> diagram_id,
                                                           int current_page,
                                                           std::optional<int> n_var = std::nullopt) = 0;
    virtual void close() = 0;
    // A fresh source over the same books, for another window.
    virtual std::unique_ptr<BookSource> clone() const = 0;

    // The content language of later calls.
    QString language = "en";
};

} // namespace eklo::reader
