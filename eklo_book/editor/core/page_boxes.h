#pragma once
// What the main window reads of the diagram boxes of a page: the box rows, the link behind one box,
// the later page that shows the same diagram, and the diagram record for the diagram window.
// Every call opens its own connection to the active books database and closes it before returning.
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::book {

struct PageBoxRow {
    std::optional<qint64> diagram_id; // nothing: a detected box without a diagram yet
    int n_var = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PageBoxRow &) const = default;
};

enum class BoxOrder {
    WithLinkId, // position on page, variation, link id (the rows a render keeps)
    Silent,     // position on page, variation (the hover look-up)
};

// The boxes of the page with all four coordinates. Raises on database errors.
QList<PageBoxRow> read_page_boxes(qint64 book_id, int page_number, BoxOrder order = BoxOrder::WithLinkId);

struct LiveLink {
    qint64 diagram_id = 0;
    int n_var = 0;
    std::optional<int> position_on_page;
};
// The one link of the page whose box equals `box` (each corner within 0.01); nothing when none or
// several match. Raises on database errors.
std::optional<LiveLink> read_link_for_box(qint64 book_id, int page_number, const QRectF &box);

// The nearest page of the book that links the diagram, later pages first, links with a box first;
// nothing when there is none or the read fails (logged).
std::optional<int> find_later_page_for_diagram(qint64 book_id, qint64 dia_id, int source_page);

// Whether the page has at least one link row; false on errors.
bool page_has_diagram_markup(qint64 book_id, int page_number);

// "Dia_ID", "Book_ID", "Dia_Name", "SGF", "Board_Part", "Symmetry", "Width", "Height"; the SQLite
// file's older Book_Dias table when book_diagrams has no such row. Nothing for no row.
std::optional<QVariantMap> read_diagram_for_viewer(qint64 dia_id);

} // namespace eklo::book
