/*
 * Holds the checks of the page markup store and the book structure functions, written once for
 * SQLite and PostgreSQL. A caller makes a shelf with make_markup_shelf and passes it to a check,
 * which saves through the store and reads the tables back with SQL of its own. The store is not
 * given the shelf's connection, so the store's database must already be the shelf's. Some checks
 * leave triggers behind or expect a book without pages, so each wants a new shelf.
 */
#include "eklo_book/editor/detection/tests/page_markup_store_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/detection/book_page_structure.h"
#include "eklo_book/editor/detection/page_markup_store.h"
#include "eklo_book/editor/detection/tests/page_markup_store_test_peer.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

// PostgreSQL hands the new id back through RETURNING, while SQLite gives it as the cursor's last
// row id. The key is pasted into the SQL as a column name, so it must not come from data.
qint64 insert_returning(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const QString &key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    Cursor cursor = c->execute(sql, values);
    return cursor.lastrowid().toLongLong();
}

// One link as stored, with its box in whole points. The defaulted comparison lets a check compare
// a whole page before and after a save in one step.
struct LinkRow {
    qint64 diagram_id;
    int n_var;
    int position;
    StoredBox box;
    bool operator==(const LinkRow &) const = default;
};

// Lists a page's links by position, so index 0 is position 1. A null n_var is read as 0, so these
// rows cannot tell the two apart. A page with no book_pages row gives an empty list, like a page
// without links.
std::vector<LinkRow> links_of(const MarkupShelf &shelf, int page) {
    ConnectionPtr c = shelf.connect();
    std::vector<LinkRow> rows;
    for (const Row &r :
         c->execute("SELECT pdl.diagram_id, pdl.n_var, pdl.position_on_page, pdl.x0, pdl.y0, pdl.x1, pdl.y1 FROM " +
                        shelf.table("page_diagram_links") + " pdl JOIN " + shelf.table("book_pages") +
                        " bp ON bp.page_id = pdl.page_id WHERE bp.book_id = ? AND bp.page_number = ? "
                        "ORDER BY pdl.position_on_page",
                    {shelf.book_id, page})
             .fetchall())
        rows.push_back(
            {r[0].toLongLong(), r[1].toInt(), r[2].toInt(), {r[3].toInt(), r[4].toInt(), r[5].toInt(), r[6].toInt()}});
    c->close();
    return rows;
}

// Returns the first column of the first row as a number, so it also serves to read a single value
// such as w. The query must yield a row: value() throws on an empty result.
qint64 count(const MarkupShelf &shelf, const QString &sql, const QVariantList &values = {}) {
    ConnectionPtr c = shelf.connect();
    const qint64 n = c->execute(sql, values).fetchone().value()[0].toLongLong();
    c->close();
    return n;
}

// An absent record gives nullopt and a record of no frames gives 0. The checks depend on that
// difference: emptying a page records 0, while deleting a range removes the record.
std::optional<int> scan_count(const MarkupShelf &shelf, int page) {
    ConnectionPtr c = shelf.connect();
    std::optional<int> n;
    if (const auto row = c->execute("SELECT frame_count FROM " + shelf.table("book_page_diagram_scans") +
                                        " WHERE book_id = ? AND page_number = ?",
                                    {shelf.book_id, page})
                             .fetchone())
        n = (*row)[0].toInt();
    c->close();
    return n;
}

// Boxes in pixels at scale 2 for stored boxes in points.
QRectF px(double x0, double y0, double x1, double y1) { return QRectF(x0 * 2, y0 * 2, (x1 - x0) * 2, (y1 - y0) * 2); }

} // namespace

MarkupShelf make_markup_shelf(std::function<ConnectionPtr()> connect, const QString &schema) {
    // The book id is 0 until the insert below. The function has been moved into the shelf, so from
    // here on it must be called as shelf.connect.
    MarkupShelf shelf{std::move(connect), schema, 0};
    ConnectionPtr c = shelf.connect();
    create_bookshelf_schema(c, {.schema = schema});
    shelf.book_id = insert_returning(c, "INSERT INTO " + shelf.table("books") + " (book_name) VALUES (?)", {"Tesuji"},
                                     "book_id");
    // Without the commit the book would be lost on close, and the checks, which open connections
    // of their own, would not find it.
    c->commit();
    c->close();
    return shelf;
}

// Makes the database itself fail a save at its second link, to show what is left behind. The
// trigger stays for good, so pages that need two links must be saved before this call.
void refuse_second_links(const MarkupShelf &shelf) {
    ConnectionPtr c = shelf.connect();
    if (c->is_postgresql()) {
        // RETURN NEW lets the other rows through; a BEFORE trigger that returned null would
        // silently skip them. The function and the table carry the schema name, while the
        // trigger's name is local to its table.
        c->run("CREATE FUNCTION " + shelf.table("refuse_second") +
               "() RETURNS trigger AS $$ BEGIN IF NEW.position_on_page = 2 THEN RAISE EXCEPTION 'refused'; END IF; "
               "RETURN NEW; END $$ LANGUAGE plpgsql");
        c->run("CREATE TRIGGER refuse_second BEFORE INSERT ON " + shelf.table("page_diagram_links") +
               " FOR EACH ROW EXECUTE FUNCTION " + shelf.table("refuse_second") + "()");
    } else {
        // In SQLite, ABORT undoes the failing statement but keeps the transaction open with its
        // earlier changes. The page is therefore left as it was only if the store itself rolls
        // back.
        c->run("CREATE TRIGGER refuse_second BEFORE INSERT ON page_diagram_links WHEN NEW.position_on_page = 2 "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    c->commit();
    c->close();
}

// Saves page 5 again and again and follows which diagram each box ends up with. The rows of the
// first save are kept in first as the reference for the later steps, so the steps depend on their
// order.
void check_replace_keeps_diagrams_of_covered_links(const MarkupShelf &shelf) {
    PageMarkupStore store(shelf.book_id, 2.0);
    // A page without a book_pages row gets one; three placeholders; the scan record.
    ASSERT_EQ(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
                  5, {px(50, 50, 250, 250), px(300, 50, 500, 250), px(50, 300, 250, 500)}),
              std::optional<bool>(true));
    std::vector<LinkRow> first = links_of(shelf, 5);
    ASSERT_EQ(first.size(), 3u);
    // The second box was passed as pixels 600, 100 to 1000, 500 and is stored divided by the scale
    // of 2.
    EXPECT_EQ(first[1].box, (StoredBox{300, 50, 500, 250}));
    EXPECT_EQ(
        count(shelf,
              "SELECT COUNT(*) FROM " + shelf.table("book_diagrams") +
                  " WHERE diagram_type = 'markup_placeholder' AND dia_name = 'Markup p5 #2' AND w = 200 AND h = 200 "
                  "AND sgf = '(;GM[1]FF[4]SZ[19])' AND board_part = 'arbitrary' AND base_language = 'en'"),
        1);
    EXPECT_EQ(scan_count(shelf, 5), 3);
    {
        // Variation 2 and a null are put into the links by hand, so that the next save shows
        // whether it carries them over or writes fresh values.
        ConnectionPtr c = shelf.connect();
        c->run("UPDATE " + shelf.table("page_diagram_links") + " SET n_var = 2 WHERE diagram_id = ?",
               {first[0].diagram_id});
        c->run("UPDATE " + shelf.table("page_diagram_links") + " SET n_var = NULL WHERE diagram_id = ?",
               {first[1].diagram_id});
        c->commit();
        c->close();
    }
    // Moved by a few points: every diagram and variation stays (a null variation reads 0).
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        5, {px(53, 52, 252, 251), px(302, 48, 503, 250), px(50, 300, 249, 498)}));
    std::vector<LinkRow> moved = links_of(shelf, 5);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(moved[0].diagram_id, first[0].diagram_id);
    EXPECT_EQ(moved[0].n_var, 2);
    EXPECT_EQ(moved[1].n_var, 0);
    EXPECT_EQ(moved[2].diagram_id, first[2].diagram_id);
    // Resized by hand, same number: the nearest remaining centre.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        5, {px(50, 300, 150, 400), px(300, 50, 350, 100), px(50, 50, 120, 120)}));
    // Positions follow the order of the list, not the place on the page: the lower left box was
    // passed first and is position 1. Its centre (100, 350) is nearest to that of the third
    // diagram, about (150, 399).
    std::vector<LinkRow> resized = links_of(shelf, 5);
    EXPECT_EQ(resized[0].diagram_id, first[2].diagram_id);
    EXPECT_EQ(resized[1].diagram_id, first[1].diagram_id);
    EXPECT_EQ(resized[2].diagram_id, first[0].diagram_id);
    // A fourth box: covered boxes keep theirs, the others get placeholders; the old diagram stays.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        5, {px(50, 300, 150, 400), px(300, 50, 350, 100), px(600, 600, 700, 700), px(60, 60, 200, 200)}));
    std::vector<LinkRow> added = links_of(shelf, 5);
    EXPECT_EQ(added[0].diagram_id, first[2].diagram_id);
    EXPECT_EQ(added[1].diagram_id, first[1].diagram_id);
    // Four boxes against three links rule out pairing by the nearest centre. The last box shares
    // 60 by 60 points with the old one at 50 to 120, about 17 percent of their joint area, and
    // that is too little to keep the diagram.
    EXPECT_NE(added[2].diagram_id, first[0].diagram_id);
    EXPECT_NE(added[3].diagram_id, first[0].diagram_id);
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams") + " WHERE diagram_id = ?",
                    {first[0].diagram_id}),
              1);
    EXPECT_EQ(scan_count(shelf, 5), 4);
    // Halves go to the even point; a box under a point wide gets w 1.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(6, {QRectF(25, 27, 1, 200)}));
    const std::vector<LinkRow> rounded = links_of(shelf, 6);
    // 25 / 2 = 12.5 goes to 12, 27 / 2 = 13.5 to 14, 26 / 2 is exactly 13, and 227 / 2 = 113.5
    // goes to 114.
    EXPECT_EQ(rounded[0].box, (StoredBox{12, 14, 13, 114}));
    EXPECT_EQ(count(shelf, "SELECT w FROM " + shelf.table("book_diagrams") + " WHERE diagram_id = ?",
                    {rounded[0].diagram_id}),
              1);
    // An empty list empties the page, makes no diagram and records 0.
    const qint64 diagrams = count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams"));
    // An empty list is a valid save and returns true; nullopt is kept for a save that was not
    // made.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(5, {}));
    EXPECT_TRUE(links_of(shelf, 5).empty());
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams")), diagrams);
    EXPECT_EQ(scan_count(shelf, 5), 0);
    // Without a book nothing is written.
    EXPECT_EQ(
        PageMarkupStoreTestPeer(PageMarkupStore(std::nullopt, 2.0)).save_page_diagrams_replace(7, {px(0, 0, 100, 100)}),
        std::nullopt);
    // Each call reports the missing book in its own way: nullopt for a save, two zeros for a range
    // and false for clearing a page.
    EXPECT_EQ(PageMarkupStoreTestPeer(PageMarkupStore(std::nullopt, 2.0)).delete_diagram_markup_range(1, 9),
              std::make_pair(0, 0));
    EXPECT_FALSE(PageMarkupStoreTestPeer(PageMarkupStore(std::nullopt, 2.0)).clear_page_diagrams(1));
}

// Checks that a save does not lose the column and row ranges set on links. They are written
// straight into the table, since the save takes nothing but boxes.
void check_replace_keeps_reviewed_ranges(const MarkupShelf &shelf) {
    PageMarkupStore store(shelf.book_id, 2.0);
    ASSERT_TRUE(
        PageMarkupStoreTestPeer(store).save_page_diagrams_replace(8, {px(50, 50, 250, 250), px(300, 50, 500, 250)}));
    {
        ConnectionPtr c = shelf.connect();
        c->run("UPDATE " + shelf.table("page_diagram_links") +
                   " SET col_from = 1, col_to = 10, row_from = 1, row_to = 10, is_arbitrary = ? WHERE position_on_page "
                   "= 1",
               {false});
        c->run("UPDATE " + shelf.table("page_diagram_links") +
                   " SET col_from = 5, col_to = 14, row_from = 5, row_to = 14, is_arbitrary = ? WHERE position_on_page "
                   "= 2",
               {true});
        c->commit();
        c->close();
    }
    // Writes each link as columns x rows, for example "1-10x1-10". Null values turn into empty
    // text and a null flag into false, so a link without ranges reads "-x-".
    const auto ranges = [&] {
        ConnectionPtr c = shelf.connect();
        QStringList out;
        for (const Row &r :
             c->execute("SELECT pdl.col_from, pdl.col_to, pdl.row_from, pdl.row_to, pdl.is_arbitrary "
                        "FROM " +
                            shelf.table("page_diagram_links") + " pdl JOIN " + shelf.table("book_pages") +
                            " bp ON bp.page_id = pdl.page_id WHERE bp.book_id = ? AND bp.page_number = "
                            "8 ORDER BY pdl.position_on_page",
                        {shelf.book_id})
                 .fetchall())
            out << QStringLiteral("%1-%2x%3-%4%5")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                            r[4].toBool() ? QStringLiteral(" arbitrary") : QString());
        c->close();
        return out;
    };
    // The same boxes saved again (a manual save, a scan), one new box between them: the kept
    // diagrams keep their ranges, the new placeholder has none.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        8, {px(51, 50, 250, 251), px(50, 300, 250, 500), px(300, 50, 500, 250)}));
    // The second diagram moves from position 2 to 3 and takes its range along, so ranges follow
    // the diagram and not the position.
    EXPECT_EQ(ranges(), (QStringList{"1-10x1-10", "-x-", "5-14x5-14 arbitrary"}));
}

// Checks that missing pages are added at the end of a book, and how its display name is chosen.
// The page lists are compared whole, so the shelf's book must have no pages at the start.
void check_book_structure(const MarkupShelf &shelf) {
    const auto pages = [&] {
        ConnectionPtr c = shelf.connect();
        QList<int> out;
        for (const Row &r : c->execute("SELECT page_number FROM " + shelf.table("book_pages") +
                                           " WHERE book_id = ? ORDER BY page_number",
                                       {shelf.book_id})
                                .fetchall())
            out << r[0].toInt();
        c->close();
        return out;
    };
    {
        ConnectionPtr c = shelf.connect();
        for (int page : {1, 2, 50})
            c->run("INSERT INTO " + shelf.table("book_pages") + " (book_id, page_number) VALUES (?, ?)",
                   {shelf.book_id, page});
        // Another window adding page 53 while this one adds 51 onwards.
        if (c->is_postgresql()) {
            // The trigger reacts to page 51 alone, so its own insert of 53 does not set it off
            // again. When the tested code reaches 53 the row is already there, and it has to
            // accept that without failing or adding a second one.
            c->run("CREATE FUNCTION " + shelf.table("other_window") +
                   "() RETURNS trigger AS $$ BEGIN IF NEW.page_number = 51 THEN INSERT INTO " +
                   shelf.table("book_pages") +
                   " (book_id, page_number) VALUES (NEW.book_id, 53); END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
            c->run("CREATE TRIGGER other_window AFTER INSERT ON " + shelf.table("book_pages") +
                   " FOR EACH ROW EXECUTE FUNCTION " + shelf.table("other_window") + "()");
        } else {
            c->run("CREATE TRIGGER other_window AFTER INSERT ON book_pages WHEN NEW.page_number = 51 BEGIN INSERT INTO "
                   "book_pages (book_id, page_number) VALUES (NEW.book_id, 53); END");
        }
        c->commit();
        c->close();
    }
    EXPECT_EQ(ensure_book_structure(shelf.book_id, 55), std::make_pair(1, 1));
    EXPECT_EQ(pages(), (QList<int>{1, 2, 50, 51, 52, 53, 54, 55})); // the gap 3..49 stays
    // A page count below the highest page neither adds nor removes anything: the eight pages stay.
    EXPECT_EQ(ensure_book_structure(shelf.book_id, 40), std::make_pair(1, 1));
    EXPECT_EQ(pages().size(), 8);
    EXPECT_EQ(ensure_book_structure(std::nullopt, 40), std::nullopt);

    // The title: "ru", else "en", else any; else the book's name; else "Книга {id}".
    EXPECT_EQ(book_display_name(shelf.book_id), "Tesuji");
    {
        ConnectionPtr c = shelf.connect();
        // Only "uk" and "en" are stored, with "uk" first, so getting "Tesuji Book" shows that the
        // language decides and not the order of insertion.
        for (const auto &[language, title] : {std::pair{"uk", "Тесудзі"}, std::pair{"en", "Tesuji Book"}})
            c->run("INSERT INTO " + shelf.table("book_translations") + " (book_id, language, title) VALUES (?, ?, ?)",
                   {shelf.book_id, QString::fromUtf8(language), QString::fromUtf8(title)});
        c->commit();
        c->close();
    }
    EXPECT_EQ(book_display_name(shelf.book_id), "Tesuji Book");
    // No book has this id, so neither a title nor a name exists and the text is built from the
    // number.
    EXPECT_EQ(book_display_name(shelf.book_id + 1000), QStringLiteral("Книга %1").arg(shelf.book_id + 1000));
    EXPECT_EQ(book_display_name(std::nullopt), "Неизвестно");
}

// Checks that create_complete_book_structure throws when called for a book that already has an id,
// and writes no page before it does.
void check_legacy_scaffold_refused(const MarkupShelf &shelf) {
    ConnectionPtr c = shelf.connect();
    const QString count = "SELECT COUNT(*) FROM " + shelf.table("book_pages") + " WHERE book_id = ?";
    const int before = c->execute(count, {shelf.book_id}).fetchone().value()[0].toInt();
    {
        Transaction transaction(c);
        Cursor cursor = c->cursor();
        EXPECT_THROW(create_complete_book_structure(cursor, std::nullopt, shelf.book_id, 5), core::RuntimeError);
        // Counted on the same connection inside the open transaction, where rows written but not
        // committed would show up too.
        EXPECT_EQ(c->execute(count, {shelf.book_id}).fetchone().value()[0].toInt(), before);
    }
    c->close();
}

// Checks that a save which fails partway changes nothing, first on a page that already has a link
// and then on one without a book_pages row.
void check_failed_attempt_leaves_the_page(const MarkupShelf &shelf) {
    PageMarkupStore store(shelf.book_id, 2.0);
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(3, {px(50, 50, 250, 250)}));
    const std::vector<LinkRow> before = links_of(shelf, 3);
    const qint64 diagrams = count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams"));
    // Called after the first save and the snapshots, so that what follows can only differ through
    // the failing attempts.
    refuse_second_links(shelf);
    // The third box equals the stored one, so a working save would have kept that diagram. The
    // second link is refused, and the old link, the diagram count and the scan record must all
    // survive.
    EXPECT_EQ(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
                  3, {px(400, 50, 500, 150), px(50, 300, 250, 500), px(50, 50, 250, 250)}),
              std::nullopt);
    EXPECT_EQ(links_of(shelf, 3), before);
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams")), diagrams);
    EXPECT_EQ(scan_count(shelf, 3), 1);
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_pages") + " WHERE page_number = 4"), 0);
    EXPECT_EQ(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(4, {px(0, 0, 100, 100), px(200, 0, 300, 100)}),
              std::nullopt);
    // A save adds the page row when it is missing, so the failed one must take that row back as
    // well.
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_pages") + " WHERE page_number = 4"), 0);
}

// Follows which diagrams go when links are deleted. The scale is 1, so pixels and points are the
// same here.
void check_range_delete_and_page_clearing(const MarkupShelf &shelf) {
    PageMarkupStore store(shelf.book_id, 1.0);
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        4, {QRectF(10, 10, 100, 100), QRectF(200, 10, 100, 100)}));
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(9, {QRectF(10, 10, 100, 100)}));
    const qint64 shared = links_of(shelf, 4)[0].diagram_id;
    const qint64 real = links_of(shelf, 4)[1].diagram_id;
    {
        ConnectionPtr c = shelf.connect();
        // Page 9 shows the placeholder of page 4; page 4's second diagram has real SGF.
        c->run("UPDATE " + shelf.table("page_diagram_links") + " SET diagram_id = ? WHERE diagram_id = ?",
               {shared, links_of(shelf, 9)[0].diagram_id});
        c->run("UPDATE " + shelf.table("book_diagrams") +
                   " SET diagram_type = 'merged_sgf', sgf = '(;SZ[19]AB[aa])' WHERE diagram_id = ?",
               {real});
        c->commit();
        c->close();
    }
    // The range is given backwards and still covers pages 1 to 5. Two links go but no diagram: one
    // is still shown on page 9, and the other holds real SGF.
    EXPECT_EQ(PageMarkupStoreTestPeer(store).delete_diagram_markup_range(5, 1), std::make_pair(2, 0));
    EXPECT_TRUE(links_of(shelf, 4).empty());
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams") + " WHERE diagram_id IN (?, ?)",
                    {shared, real}),
              2);
    EXPECT_EQ(scan_count(shelf, 4), std::nullopt);
    EXPECT_EQ(scan_count(shelf, 9), 1);
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(4, {QRectF(10, 10, 100, 100)}));
    {
        ConnectionPtr c = shelf.connect();
        // Page 4 has a new placeholder by now; its link is turned to the shared one, so that both
        // links to that diagram fall within the next range.
        c->run("UPDATE " + shelf.table("page_diagram_links") + " SET diagram_id = ? WHERE diagram_id = ?",
               {shared, links_of(shelf, 4)[0].diagram_id});
        c->commit();
        c->close();
    }
    // Two links and one diagram: the shared placeholder loses both links in the same call and is
    // counted once. The diagram with real SGF is the one row left.
    EXPECT_EQ(PageMarkupStoreTestPeer(store).delete_diagram_markup_range(10, 1), std::make_pair(2, 1));
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams") + " WHERE diagram_id IN (?, ?)",
                    {shared, real}),
              1);

    // Emptying a page of three links: no link, its placeholders gone, one record of 0.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        2, {QRectF(10, 10, 100, 100), QRectF(200, 10, 100, 100), QRectF(10, 200, 100, 100)}));
    const qint64 diagrams = count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams"));
    // Unlike replacing with an empty list, which keeps the diagrams, clearing a page also deletes
    // its placeholders.
    EXPECT_TRUE(PageMarkupStoreTestPeer(store).clear_page_diagrams(2));
    EXPECT_TRUE(links_of(shelf, 2).empty());
    EXPECT_EQ(count(shelf, "SELECT COUNT(*) FROM " + shelf.table("book_diagrams")), diagrams - 3);
    EXPECT_EQ(scan_count(shelf, 2), 0);
    // Every link of the book removed; diagrams and scan records stay.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(7, {QRectF(10, 10, 100, 100)}));
    PageMarkupStoreTestPeer(store).clear_existing_diagram_data();
    EXPECT_TRUE(links_of(shelf, 7).empty());
    EXPECT_EQ(scan_count(shelf, 7), 1);
}

} // namespace eklo::book::testing
