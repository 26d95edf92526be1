/*
 * Turns database rows and key-value maps into diagram, page, link and book records, and diagrams
 * back into maps. Where a field has several spellings, first_of picks the first one that holds a
 * value, and a small converter then yields a number, a text or nothing. Rows mostly use
 * optional_id and optional_int, maps the more lenient whole and whole_int. Links use the lenient
 * pair for both sources, because link_from serves both.
 */
#include "eklo_book/data/book_records.h"

#include "eklo_book/db/row.h"

#include <functional>
#include <initializer_list>

namespace eklo::book {

// Tries an integer first and then a floating-point reading cut to its whole part, so the text
// "7.9" gives 7. Text that is no number gives nothing.
std::optional<qint64> optional_id(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (ok) return v;
    const double d = value.toDouble(&ok);
    return ok ? std::optional<qint64>(qint64(d)) : std::nullopt;
}

std::optional<int> optional_int(const QVariant &value) {
    const auto v = optional_id(value);
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

// Numbers 0 and 1 become booleans, while 2 stays 2 and the text "1" stays text, so a reader can
// still tell that the stored value was not a plain flag.
QVariant sql_flag(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::Bool) return value;
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok && (n == 0 || n == 1) && value.typeId() != QMetaType::QString) return n == 1;
    return value;
}

// Nothing becomes an invalid QVariant, which stands for NULL when bound to a statement.
QVariant to_variant(const std::optional<int> &value) { return value ? QVariant(*value) : QVariant(); }
QVariant to_variant(const std::optional<qint64> &value) { return value ? QVariant(*value) : QVariant(); }

namespace {

// The value of the first key that has one (neither missing nor NULL nor blank text).
QVariant first_of(const QVariantMap &data, std::initializer_list<const char *> keys) {
    // Order of the keys is their priority. With "Dia_ID" blank and "dia_id" 7 the result is 7,
    // because blank text is passed over.
    for (const char *key : keys) {
        const auto it = data.constFind(QLatin1String(key));
        if (it == data.constEnd() || !it->isValid() || it->isNull()) continue;
        if (it->typeId() == QMetaType::QString && it->toString().trimmed().isEmpty()) continue;
        return *it;
    }
    return {};
}

// Unlike the map version, blank text counts as a value here; only NULL or invalid values move on
// to the next column.
QVariant first_of(const Row &row, std::initializer_list<const char *> columns) {
    for (const char *c : columns) {
        const QVariant v = row.get(QString::fromLatin1(c));
        if (v.isValid() && !v.isNull()) return v;
    }
    return {};
}

// A whole number from a number or a text with blanks around it.
std::optional<qint64> whole(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    // Text is trimmed before reading: " 12 " and "12.0" both give 12, "abc" gives nothing. Other
    // types go on to optional_id.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) return n;
        const double d = text.toDouble(&ok);
        return ok ? std::optional<qint64>(qint64(d)) : std::nullopt;
    }
    return optional_id(value);
}

std::optional<int> whole_int(const QVariant &value) {
    const auto n = whole(value);
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

// Numbers are accepted too, so a year stored as 1998 reads as "1998".
QString text(const QVariant &value) { return value.isNull() ? QString() : value.toString(); }

// Both versions of put leave the key out when there is no value, so a key's presence in the map
// means the field was set.
void put(QVariantMap &map, const char *key, const std::optional<int> &value) {
    if (value) map.insert(QLatin1String(key), *value);
}
void put(QVariantMap &map, const char *key, const QString &value) {
    if (!value.isEmpty()) map.insert(QLatin1String(key), value);
}

} // namespace

// Leaves the board range and start fields empty, as they are not read from the row; a caller that
// has a link's range sets them afterwards.
Diagram Diagram::from_row(const Row &row) {
    Diagram d;
    d.dia_id = optional_id(first_of(row, {"diagram_id", "dia_id"}));
    d.book_id = optional_id(row.get("book_id"));
    d.diagram_name = text(row.get("dia_name"));
    d.sgf = text(row.get("sgf"));
    d.board_part = text(row.get("board_part"));
    d.symmetry = optional_int(row.get("symmetry"));
    d.width = optional_int(row.get("w"));
    d.height = optional_int(row.get("h"));
    d.base_language = text(row.get("base_language"));
    return d;
}

// All numbers go through whole or whole_int, so sources that send them as text work as well.
Diagram Diagram::from_json(const QVariantMap &data) {
    Diagram d;
    d.dia_id = whole(first_of(data, {"Dia_ID", "Diagram_ID", "diagram_id", "dia_id"}));
    d.book_id = whole(first_of(data, {"Book_ID", "book_id"}));
    d.diagram_name = text(first_of(data, {"Dia_Name", "Diagram_Name", "dia_name", "diagram_name"}));
    d.sgf = text(first_of(data, {"SGF", "sgf"}));
    d.board_part = text(first_of(data, {"Board_Part", "board_part"}));
    d.symmetry = whole_int(first_of(data, {"Symmetry", "symmetry"}));
    d.width = whole_int(first_of(data, {"Width", "W", "w", "width"}));
    d.height = whole_int(first_of(data, {"Height", "H", "h", "height"}));
    d.base_language = text(first_of(data, {"Base_Language", "base_language"}));
    d.col_from = whole_int(first_of(data, {"col_from", "Col_From"}));
    d.col_to = whole_int(first_of(data, {"col_to", "Col_To"}));
    d.row_from = whole_int(first_of(data, {"row_from", "Row_From"}));
    d.row_to = whole_int(first_of(data, {"row_to", "Row_To"}));
    d.start_x = whole_int(first_of(data, {"Start_X", "start_x"}));
    d.start_y = whole_int(first_of(data, {"Start_Y", "start_y"}));
    return d;
}

// The first four keys are always present, even when empty; the rest appear only with a value.
// from_json knows each key written here, so a new field needs an entry in both.
QVariantMap Diagram::to_map() const {
    QVariantMap m{
        {"Dia_ID", to_variant(dia_id)}, {"Book_ID", to_variant(book_id)}, {"Dia_Name", diagram_name}, {"SGF", sgf}};
    put(m, "Board_Part", board_part);
    put(m, "Symmetry", symmetry);
    put(m, "Width", width);
    put(m, "Height", height);
    put(m, "Base_Language", base_language);
    put(m, "col_from", col_from);
    put(m, "col_to", col_to);
    put(m, "row_from", row_from);
    put(m, "row_to", row_to);
    put(m, "Start_X", start_x);
    put(m, "Start_Y", start_y);
    return m;
}

Page Page::from_row(const Row &row) {
    // Values are given by position and must follow the field order in Page. Missing numbers become
    // 0, since Page has no empty state.
    return {optional_id(first_of(row, {"page_id", "rowid"})).value_or(0), optional_id(row.get("book_id")).value_or(0),
            optional_int(first_of(row, {"page_number", "n_page"})).value_or(0)};
}

Page Page::from_json(const QVariantMap &data) {
    return {whole(first_of(data, {"Page_ID", "page_id"})).value_or(0),
            whole(first_of(data, {"Book_ID", "book_id"})).value_or(0),
            whole_int(first_of(data, {"Page_Number", "page_number", "N_Page", "n_page", "page"})).value_or(0)};
}

// Lists the link fields and their spellings once for rows and maps; get hides which source is
// read. Missing link and page ids become 0, while diagram and position stay empty, so an
// unassigned slot can be told from a real id.
static PageDiagramLink link_from(const std::function<QVariant(std::initializer_list<const char *>)> &get) {
    PageDiagramLink l;
    l.link_id = whole(get({"link_id", "Page_Dia_ID", "page_dia_id"})).value_or(0);
    l.page_id = whole(get({"page_id", "Page_ID"})).value_or(0);
    l.diagram_id = whole(get({"diagram_id", "Dia_ID", "dia_id"}));
    l.position_on_page = whole_int(get({"position_on_page", "N_Position", "n_position", "position"}));
    l.variation_number = whole_int(get({"n_var", "N_Var"})).value_or(0);
    l.x0 = whole_int(get({"x0", "X0"}));
    l.y0 = whole_int(get({"y0", "Y0"}));
    l.x1 = whole_int(get({"x1", "X1"}));
    l.y1 = whole_int(get({"y1", "Y1"}));
    l.col_from = whole_int(get({"col_from"}));
    l.col_to = whole_int(get({"col_to"}));
    l.row_from = whole_int(get({"row_from"}));
    l.row_to = whole_int(get({"row_to"}));
    // Whatever sql_flag passes through unchanged is settled by toBool, which reads the texts "",
    // "0" and "false" as false and other text as true.
    l.is_arbitrary = sql_flag(get({"is_arbitrary"})).toBool();
    return l;
}

PageDiagramLink PageDiagramLink::from_row(const Row &row, bool legacy) {
    PageDiagramLink l = link_from([&](std::initializer_list<const char *> keys) { return first_of(row, keys); });
    // Applies only to the older layout; in the current one a 0 is kept as it is.
    if (legacy && l.diagram_id && *l.diagram_id == 0) l.diagram_id.reset(); // an empty slot
    return l;
}

PageDiagramLink PageDiagramLink::from_json(const QVariantMap &data) {
    return link_from([&](std::initializer_list<const char *> keys) { return first_of(data, keys); });
}

Book Book::from_row(const Row &row) {
    Book b;
    b.book_id = optional_id(row.get("book_id"));
    // Name and author are trimmed, the other texts are kept as stored.
    b.book_name = text(first_of(row, {"book_name", "title"})).trimmed();
    b.author = text(row.get("author")).trimmed();
    b.publisher = text(row.get("publisher"));
    b.year = text(row.get("year"));
    b.isbn = text(row.get("isbn"));
    b.primary_language = text(row.get("primary_language"));
    b.language = text(row.get("language"));
    b.pdf_path = text(row.get("pdf_path"));
    b.password = text(row.get("password"));
    b.num_pages = optional_int(row.get("num_pages"));
    b.description = text(row.get("description"));
    return b;
}

Book Book::from_json(const QVariantMap &data) {
    Book b;
    b.book_id = whole(first_of(data, {"Book_ID", "book_id"}));
    // A blank "Book_Name" does not hide a filled "title", because first_of skips blank text in
    // maps.
    b.book_name = text(first_of(data, {"Book_Name", "book_name", "title", "Title"})).trimmed();
    b.author = text(first_of(data, {"Author", "author"})).trimmed();
    b.publisher = text(first_of(data, {"Publisher", "publisher"}));
    b.year = text(first_of(data, {"Year", "year"}));
    b.isbn = text(first_of(data, {"ISBN", "isbn"}));
    b.primary_language = text(first_of(data, {"Primary_Language", "primary_language"}));
    b.language = text(first_of(data, {"Language", "language"}));
    b.pdf_path = text(first_of(data, {"PDF_Path", "pdf_path"}));
    b.password = text(first_of(data, {"Password", "password"}));
    // Text such as " 120 " is accepted and gives 120.
    b.num_pages = whole_int(first_of(data, {"Num_pages", "num_pages", "Num_Pages"}));
    b.description = text(first_of(data, {"Description", "description"}));
    return b;
}

} // namespace eklo::book
