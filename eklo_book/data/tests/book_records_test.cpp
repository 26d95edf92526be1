/*
 * Checks how diagrams, page links, pages and books are built from loosely spelled input and how a
 * diagram is written back to a map. Keyed data goes through from_json, as a variant map or a
 * parsed JSON object, and database rows go through from_row, with row_of building the rows in
 * memory so that no database is needed. The tests compare records from differently spelled sources
 * with one expected result, so a spelling that is no longer read shows up as an unequal or unset
 * field.
 */
#include "eklo_book/data/book_records.h"
#include "eklo_book/db/row.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// Pairs values with columns by position, so a test must list both in the same order. The column
// list goes into a shared pointer because that is the form in which Row is given it.
Row row_of(const QStringList &columns, const QVariantList &values) {
    return Row(std::make_shared<const QStringList>(columns), values);
}

TEST(StoredRecords, DiagramKeySpellingsOfEverySource) {
    Diagram expected;
    expected.dia_id = 7;
    expected.book_id = 2;
    expected.diagram_name = "Ladder";
    expected.sgf = "(;SZ[19]AB[dd])";
    expected.board_part = "corner";
    expected.width = 10;
    expected.height = 9;
    struct Case {
        const char *source;
        QVariantMap data;
    };
    // The cases differ in how they spell the keys. The second also varies the value types: "7" as
    // text, " 10 " with spaces and 9.0 as a double must read as 7, 10 and 9.
    const Case cases[] = {
        {"file source",
         {{"Dia_ID", 7},
          {"Book_ID", 2},
          {"Dia_Name", "Ladder"},
          {"SGF", "(;SZ[19]AB[dd])"},
          {"Board_Part", "corner"},
          {"Width", 10},
          {"Height", 9}}},
        {"lower case with short sizes",
         {{"dia_id", "7"},
          {"book_id", 2},
          {"dia_name", "Ladder"},
          {"sgf", "(;SZ[19]AB[dd])"},
          {"board_part", "corner"},
          {"W", " 10 "},
          {"h", 9.0}}},
        {"server",
         {{"Diagram_ID", 7},
          {"Book_ID", 2},
          {"Diagram_Name", "Ladder"},
          {"SGF", "(;SZ[19]AB[dd])"},
          {"Board_Part", "corner"},
          {"Width", 10},
          {"Height", 9}}},
        // A blank or null value of the first spelling gives way to the next one.
        {"blank first spelling",
         {{"Dia_ID", QVariant()},
          {"diagram_id", 7},
          {"Book_ID", 2},
          {"Dia_Name", "Ladder"},
          {"SGF", ""},
          {"sgf", "(;SZ[19]AB[dd])"},
          {"Board_Part", " "},
          {"board_part", "corner"},
          {"Width", QVariant()},
          {"W", 10},
          {"H", 9}}},
    };
    // The source name is printed on a mismatch, since a failure in any case is reported for this
    // same line.
    for (const Case &c : cases) EXPECT_EQ(Diagram::from_json(c.data), expected) << c.source;

    // This lower-case mix of diagram_id with dia_name and w occurs in none of the cases above, and
    // it arrives as a parsed JSON object instead of a variant map.
    const QByteArray answer = "{\"diagram_id\": 7, \"book_id\": 2, \"dia_name\": \"Ladder\", "
                              "\"sgf\": \"(;SZ[19]AB[dd])\", \"board_part\": \"corner\", \"w\": 10, \"h\": 9}";
    const QJsonObject server = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(Diagram::from_json(server), expected);

    // Both layouts of a stored row, any letter case.
    EXPECT_EQ(Diagram::from_row(row_of({"diagram_id", "book_id", "dia_name", "sgf", "board_part", "symmetry", "w", "h"},
                                       {7, 2, "Ladder", "(;SZ[19]AB[dd])", "corner", QVariant(), 10, 9})),
              expected);
    EXPECT_EQ(Diagram::from_row(row_of({"Dia_ID", "Book_ID", "Dia_Name", "SGF", "Board_Part", "Symmetry", "W", "H"},
                                       {7, 2, "Ladder", "(;SZ[19]AB[dd])", "corner", QVariant(), 10, 9})),
              expected);
}

TEST(StoredRecords, DiagramMappingAndRangeGoBothWays) {
    // One end of each range is given, the first column and the last row, and that is enough for
    // has_range. The text "2" is read as the number 2.
    Diagram d = Diagram::from_json(QVariantMap{
        {"Dia_ID", 3}, {"SGF", "(;SZ[9])"}, {"col_from", "2"}, {"row_to", 5}, {"Start_X", 4}, {"start_y", 6}});
    EXPECT_TRUE(d.has_range());
    EXPECT_EQ(d.col_from, 2);
    EXPECT_EQ(d.row_to, 5);
    // An end that was not given stays unset instead of becoming 0, so it can be told apart from a
    // given value.
    EXPECT_FALSE(d.col_to);
    EXPECT_EQ(d.start_y, 6);
    // Reading this map back must give an equal record, so to_map has to write keys that from_json
    // knows.
    const QVariantMap m = d.to_map();
    // The keys book sources hand on; fields the record lacks are left out, not written empty.
    EXPECT_EQ(m.value("Dia_ID").toInt(), 3);
    EXPECT_EQ(m.value("SGF").toString(), "(;SZ[9])");
    EXPECT_FALSE(m.contains("Board_Part"));
    EXPECT_FALSE(m.contains("col_to"));
    EXPECT_EQ(Diagram::from_json(m), d);
    EXPECT_EQ(Diagram::from_json(QVariantMap{{"Width", "wide"}}).width, std::nullopt);
}

TEST(StoredRecords, LinksPagesAndBooksOfBothLayouts) {
    // The last argument marks the row as one of the older layout. N_Var is null here and still
    // gives variation 0, while a Dia_ID of 0 gives no diagram at all.
    const auto legacy = PageDiagramLink::from_row(
        row_of({"Page_Dia_ID", "page_id", "Dia_ID", "N_Position", "N_Var", "X0", "Y0", "X1", "Y1"},
               {11, 4, 0, 2, QVariant(), 1, 2, 3, 4}),
        true);
    EXPECT_EQ(legacy.link_id, 11);
    EXPECT_FALSE(legacy.diagram_id); // 0 is an empty slot of the older layout
    EXPECT_EQ(legacy.position_on_page, 2);
    EXPECT_EQ(legacy.variation_number, 0);
    EXPECT_EQ(legacy.y1, 4);

    const auto view = PageDiagramLink::from_json(
        {{"diagram_id", "12"}, {"n_var", 1}, {"col_from", 3}, {"col_to", 9}, {"is_arbitrary", 1}});
    EXPECT_EQ(view.diagram_id, 12);
    EXPECT_EQ(view.variation_number, 1);
    EXPECT_EQ(view.col_to, 9);
    EXPECT_TRUE(view.is_arbitrary);

    // rowid is accepted as the id of the page, and the JSON keys page_id and page_number lead to
    // the same record.
    EXPECT_EQ(Page::from_row(row_of({"rowid", "Book_ID", "N_Page"}, {5, 1, 12})), (Page{5, 1, 12}));
    EXPECT_EQ(Page::from_json({{"page_id", 5}, {"book_id", 1}, {"page_number", "12"}}), (Page{5, 1, 12}));

    // The two inputs differ in spelling and value types but must compare equal. Book_Name loses
    // its outer spaces, the empty book_name gives way to title, and the year is kept as text, so
    // 1990 and "1990" agree.
    const Book capitalised = Book::from_json(
        {{"Book_ID", 3}, {"Book_Name", " Go Proverbs "}, {"Author", "Anon"}, {"Year", 1990}, {"Num_pages", "120"}});
    const Book lower = Book::from_json({{"book_id", "3"},
                                        {"book_name", ""},
                                        {"title", "Go Proverbs"},
                                        {"author", "Anon"},
                                        {"year", "1990"},
                                        {"num_pages", 120}});
    EXPECT_EQ(capitalised, lower);
    EXPECT_EQ(capitalised.book_name, "Go Proverbs");
    EXPECT_EQ(capitalised.num_pages, 120);
    const Book stored = Book::from_row(
        row_of({"Book_ID", "Book_Name", "Author", "Year"}, {3, "Go Proverbs", "Anon", 1990}));
    EXPECT_EQ(stored.book_id, 3);
    EXPECT_EQ(stored.book_name, "Go Proverbs");
    EXPECT_EQ(stored.year, "1990");
}

} // namespace
