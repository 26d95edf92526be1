#pragma once
// The stored records that several parts of the suite read: a diagram, a page, a page-diagram link
// and a book. Each has one from_row (a bookshelf row, current or older capitalised layout) and one
// from_json (a mapping as a book source or the server hands it on), where every spelling of a key
// is known, so readers use fields instead of trying key names.
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace eklo::book {

class Row;

struct Diagram {
    std::optional<qint64> dia_id; // empty until the diagram is stored
    std::optional<qint64> book_id;
    QString diagram_name;
    QString sgf;
    QString board_part; // free text: "corner", "half", "full", "Bottom Left"
    std::optional<int> symmetry;
    std::optional<int> width; // the part of the board drawn, in lines
    std::optional<int> height;
    QString base_language;
    // The visible board range of one link of the diagram, laid over the record when the diagram
    // is opened from that link (1-based; columns from the left, rows from the bottom).
    std::optional<int> col_from, col_to, row_from, row_to;
    // The first column and row drawn, where a source stores them.
    std::optional<int> start_x, start_y;

    // book_diagrams (diagram_id, dia_name, sgf, board_part, symmetry, w, h, base_language) or the
    // older Book_Dias (Dia_ID, Dia_Name, SGF, Board_Part, Symmetry, W, H).
    static Diagram from_row(const Row &row);
    // "Dia_ID"/"Diagram_ID"/"diagram_id"/"dia_id", "Book_ID"/"book_id", "Dia_Name"/"Diagram_Name"/
    // "dia_name", "SGF"/"sgf", "Board_Part"/"board_part", "Symmetry"/"symmetry", "Width"/"W"/"w",
    // "Height"/"H"/"h", "Base_Language"/"base_language", "col_from" … "row_to", "Start_X"/"start_x",
    // "Start_Y"/"start_y". The first of a field's keys with a value counts.
    static Diagram from_json(const QVariantMap &data);
    static Diagram from_json(const QJsonObject &data) { return from_json(data.toVariantMap()); }
    // The mapping book sources hand on: "Dia_ID", "Book_ID", "Dia_Name", "SGF", and the others
    // ("Board_Part", "Symmetry", "Width", "Height", "Base_Language", the range and start keys)
    // where the record has them.
    QVariantMap to_map() const;
    bool has_range() const { return col_from || col_to || row_from || row_to; }

    bool operator==(const Diagram &) const = default;
};

struct Page {
    qint64 page_id = 0;
    qint64 book_id = 0;
    int page_number = 0;

    // page_id (or the row id of older files), book_id, page_number (older: N_Page or Page_Number).
    static Page from_row(const Row &row);
    static Page from_json(const QVariantMap &data);

    bool operator==(const Page &) const = default;
};

struct PageDiagramLink {
    qint64 link_id = 0;
    qint64 page_id = 0;
    std::optional<qint64> diagram_id;
    std::optional<int> position_on_page;
    int variation_number = 0; // the n_var column; empty reads as 0
    // The frame on the PDF page in points, origin top left; each may be empty.
    std::optional<int> x0, y0, x1, y1;
    // The visible board range (1-based; columns from the left, rows from the bottom).
    std::optional<int> col_from, col_to, row_from, row_to;
    bool is_arbitrary = false;

    bool has_range() const { return col_from || col_to || row_from || row_to || is_arbitrary; }

    // page_diagram_links, or the older Book_Pages_Dias (Page_Dia_ID, Dia_ID with 0 for an empty
    // slot, N_Position, N_Var, X0 … Y1) when `legacy`.
    static PageDiagramLink from_row(const Row &row, bool legacy = false);
    static PageDiagramLink from_json(const QVariantMap &data);

    bool operator==(const PageDiagramLink &) const = default;
};

struct Book {
    std::optional<qint64> book_id;
    QString book_name; // the title
    QString author;
    QString publisher;
    QString year;
    QString isbn;
    QString primary_language;
    QString language;
    QString pdf_path;
    QString password;
    std::optional<int> num_pages;
    QString description;

    // books (book_id, book_name or title, author, publisher, year, isbn, primary_language, pdf_path,
    // password, num_pages) or the older Books (Book_ID, Book_Name, ...).
    static Book from_row(const Row &row);
    // "Book_ID"/"book_id", "Book_Name"/"book_name"/"title"/"Title", "Author"/"author",
    // "Publisher"/"publisher", "Year"/"year", "ISBN"/"isbn", "Primary_Language"/"primary_language",
    // "Language"/"language", "PDF_Path"/"pdf_path", "Password"/"password", "Num_pages"/"num_pages",
    // "Description"/"description". Empty text counts as no value.
    static Book from_json(const QVariantMap &data);

    bool operator==(const Book &) const = default;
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
