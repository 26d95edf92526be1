#pragma once
// The book repository's records.
#include <QString>
#include <QVariant>
#include <optional>

namespace eklo::book {

struct Diagram {
    std::optional<qint64> dia_id;      // empty until the diagram is stored
    std::optional<qint64> book_id;
    QString diagram_name;
    QString sgf;
    QString board_part;
    std::optional<int> symmetry;
    std::optional<int> width;
    std::optional<int> height;

    bool operator==(const Diagram &) const = default;
};

struct Page {
    qint64 page_id = 0;
    qint64 book_id = 0;
    int page_number = 0;

    bool operator==(const Page &) const = default;
};

struct PageDiagramLink {
    qint64 link_id = 0;
    qint64 page_id = 0;
    std::optional<qint64> diagram_id;
    std::optional<int> position_on_page;
    int variation_number = 0;          // the n_var column; empty reads as 0
    // The frame on the PDF page in points, origin top left; each may be empty.
    std::optional<int> x0, y0, x1, y1;
    // The visible board range (1-based; columns from the left, rows from the bottom).
    std::optional<int> col_from, col_to, row_from, row_to;
    bool is_arbitrary = false;

    bool has_range() const { return col_from || col_to || row_from || row_to || is_arbitrary; }
    bool operator==(const PageDiagramLink &) const = default;
};

// A database value as an optional number (NULL and empty text give nothing).
std::optional<int> optional_int(const QVariant &value);
std::optional<qint64> optional_id(const QVariant &value);
QVariant to_variant(const std::optional<int> &value);
// A stored flag as a boolean: SQLite keeps BOOLEAN columns as 0 and 1, NULL reads as false; any
// other value is returned as it is, for the reader to refuse.
QVariant sql_flag(const QVariant &value);
QVariant to_variant(const std::optional<qint64> &value);

} // namespace eklo::book
