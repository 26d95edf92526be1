/*
 * Checks TableModel, which sorts, filters and fetches the rows of a TableSource, and ModelTable,
 * the widget that shows such a model and selects rows by key. The tests own the Games source and
 * hand over a pointer; the model sees rows added later once reload() is called. The plain tests
 * compare keys in view order, while the fixture tests act on a shown widget by calls or mouse
 * events and count the select callbacks. Source row, view row and key are three different numbers
 * here.
 */
#include "eklo_core/toolkit/model_table.h"

#include "eklo_core/testing/error_message.h"
#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {

// Games as a database list shows them: key, player, rating. Counts the cells read.
struct Games : TableSource {
    struct Game {
        RowKey key;
        QString player;
        int rating;
    };
    std::vector<Game> games;
    mutable int reads = 0;

    int row_count() const override { return int(games.size()); }
    int column_count() const override { return 3; }
    RowKey row_key(int row) const override { return games[size_t(row)].key; }
    QVariant value(int row, int column) const override {
        ++reads;
        const Game &g = games[size_t(row)];
        if (column == 0) return g.key;
        if (column == 1) return g.player;
        return g.rating;
    }
};

// The ratings tie in pairs, 9 for keys 10 and 30 and 10 for keys 20 and 50, to show whether a sort
// is stable; the names mix letter case and alphabets to test folding.
Games sample() {
    Games s;
    s.games = {{10, "cho", 9}, {20, "Lee", 10}, {30, "Ли", 9}, {40, "ЛИ Седоль", 2}, {50, "abe", 10}};
    return s;
}

std::vector<RowKey> keys(const TableModel &m) {
    std::vector<RowKey> out;
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(*m.key_at(r));
    return out;
}

// The order must match the column numbers of Games::value(), since the heading test clicks section
// 2 and expects "rating". The first string is the name that sort_by() and set_text_filter() take.
const QList<TreeColumn> COLUMNS{{"key", "Key", 60}, {"player", "Player", 200, 40, true}, {"rating", "Rating", 60}};

} // namespace

TEST(TableModel, SortsStablyByNumberOrTextAndBack) {
    Games games = sample();
    TableModel m({"Key", "Player", "Rating"});
    m.set_source(&games);
    // The cases run in turn on one model, so each sort starts from the view the last one left.
    // Ties must still come out in source order: the descending pass gives 20, 50, 10, 30, 40, not
    // the ascending list reversed, 50, 20, 30, 10, 40.
    struct Case {
        int column;
        Qt::SortOrder order;
        std::vector<RowKey> expected;
    } cases[] = {
        {2, Qt::AscendingOrder, {40, 10, 30, 20, 50}}, // 9 before 10, ties keep their order
        {2, Qt::DescendingOrder, {20, 50, 10, 30, 40}},
        {1, Qt::AscendingOrder, {50, 10, 20, 30, 40}},  // case ignored: "abe", "cho", "Lee"
        {-1, Qt::AscendingOrder, {10, 20, 30, 40, 50}}, // the source's order again
    };
    for (const Case &c : cases) {
        m.sort(c.column, c.order);
        EXPECT_EQ(keys(m), c.expected) << c.column << " " << c.order;
    }
}

TEST(TableModel, FiltersCombineAndKeepTheSortedOrder) {
    Games games = sample();
    TableModel m({"Key", "Player", "Rating"});
    m.set_source(&games);
    m.sort(0, Qt::DescendingOrder);
    m.set_text_filter("ли", {1}); // folded: "Ли" and "ЛИ Седоль"
    EXPECT_EQ(keys(m), (std::vector<RowKey>{40, 30}));
    // The predicate gets a source row, not a view row, as it indexes the source with it. Both
    // filters must pass: key 40 matches the text, but its rating of 2 fails, which leaves 30.
    m.set_row_filter([&](int row) { return games.games[size_t(row)].rating > 5; });
    EXPECT_EQ(keys(m), (std::vector<RowKey>{30}));
    EXPECT_EQ(m.view_row_of(40), -1);
    // An empty text lifts the text filter and leaves the row filter, so 40 stays hidden.
    m.set_text_filter("");
    EXPECT_EQ(keys(m), (std::vector<RowKey>{50, 30, 20, 10}));
    m.sort(1);
    EXPECT_EQ(keys(m), (std::vector<RowKey>{50, 10, 20, 30}));
    m.set_text_filter("10"); // every column: the rating 10 or the key 10
    EXPECT_EQ(keys(m), (std::vector<RowKey>{50, 10, 20}));
    m.clear_filters();
    EXPECT_EQ(m.rowCount(), 5);
}

TEST(TableModel, FetchesInBatchesAndUpToARowAskedFor) {
    Games games;
    // Keys are seven times the row number, so a mix-up of the two shows: key 5250 stands in row
    // 750.
    for (int i = 0; i < 1000; ++i) games.games.push_back({RowKey(i) * 7, QString::number(i), i % 13});
    TableModel m({"Key", "Player", "Rating"});
    m.set_fetch_batch(100);
    m.set_source(&games);
    EXPECT_EQ(m.rowCount(), 100);
    EXPECT_EQ(m.shown_count(), 1000);
    ASSERT_TRUE(m.canFetchMore({}));
    m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 200);
    // Looking up a key that is not fetched yet fetches up to its row in whole batches: row 750
    // needs 751 rows, so 800 are fetched.
    EXPECT_EQ(m.view_row_of(750 * 7), 750);
    EXPECT_EQ(m.rowCount(), 800);
    m.set_text_filter("99", {1}); // 99, 199, ..., 990-999: 19 rows, all fetched
    EXPECT_EQ(m.rowCount(), 19);
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_EQ(m.data(m.index(50, 1)), QVariant()); // past the end: nothing read
}

TEST(TableModel, ReloadFindsRowsAndKeysTheSourceGained) {
    Games games = sample();
    TableModel m({"Key", "Player", "Rating"});
    m.set_source(&games);
    m.sort(2);
    // Asked before the source changes, so that a lookup built now is out of date afterwards;
    // reload() has to renew it along with the sorted order.
    EXPECT_EQ(m.view_row_of(60), -1);
    games.games.push_back({60, "new", 1});
    games.games[0].key = 11;
    m.reload();
    EXPECT_EQ(m.view_row_of(60), 0); // still sorted by rating
    EXPECT_EQ(m.view_row_of(10), -1);
    EXPECT_GE(m.view_row_of(11), 0);
}

namespace {
struct ModelTableTest : ::testing::Test {
    // Declared before the table, so it is destroyed after the table that reads it through a
    // pointer.
    Games games = sample();
    ModelTable table{COLUMNS};
    int selects = 0;
    void SetUp() override {
        table.set_source(&games);
        table.set_select_mode(SelectMode::Extended);
        table.resize(400, 300);
        table.show();
        // A fatal failure here makes the framework skip the test body, so no clicks go to an
        // unexposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        table.on_select(&table, [this] { ++selects; });
    }
    // Gives view rows, sorted because the selection model promises no order.
    QList<int> selected_rows() const {
        QList<int> rows;
        for (const QModelIndex &i : table.selectionModel()->selectedRows()) rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
} // namespace

TEST_F(ModelTableTest, SelectionByKeySurvivesSortingAndLosesRowsFilteredOut) {
    // Two keys set in one call give one callback, and the last key of the list becomes the current
    // one.
    table.selection_set({20, 40});
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(selected_rows(), (QList<int>{1, 3}));
    EXPECT_EQ(table.current_key(), RowKey(40));

    table.sort_by("rating"); // 40, 10, 30, 20, 50
    // The selection is listed in view order, not as it was given: 40 is now in row 0 and 20 in row
    // 3.
    EXPECT_EQ(table.selection(), (QList<RowKey>{40, 20}));
    EXPECT_EQ(selected_rows(), (QList<int>{0, 3}));
    EXPECT_EQ(table.current_key(), RowKey(40));
    EXPECT_EQ(selects, 1); // the same keys: nothing to tell

    table.set_text_filter("Lee", {"player"});
    EXPECT_EQ(table.selection(), (QList<RowKey>{20}));
    EXPECT_EQ(selected_rows(), (QList<int>{0}));
    EXPECT_EQ(table.current_key(), std::nullopt);
    EXPECT_EQ(selects, 2);

    table.clear_filters(); // a row filtered out does not come back selected
    EXPECT_EQ(table.selection(), (QList<RowKey>{20}));
    table.selection_add({50}, Notify::No);
    table.selection_remove({20}, Notify::No);
    EXPECT_EQ(table.selection(), (QList<RowKey>{50}));
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(eklo::testing::error_message([&] { table.selection_set({99}); }), "Row 99 not found");
    EXPECT_EQ(eklo::testing::error_message([&] { table.sort_by("date"); }), "Column date not found");
}

TEST_F(ModelTableTest, ClicksSelectRowsAndHeadingsSort) {
    std::vector<std::pair<RowKey, QString>> doubles;
    table.on_double_click(&table, [&](RowKey key, const QString &column) { doubles.emplace_back(key, column); });
    const QRect lee = table.row_rect(20);
    ASSERT_FALSE(lee.isEmpty());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, lee.center());
    EXPECT_EQ(table.selection(), (QList<RowKey>{20}));
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(table.identify_row(lee.center().y()), RowKey(20));
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, lee.center());
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles.back().first, 20);
    EXPECT_EQ(doubles.back().second, table.identify_column(lee.center().x()));

    QHeaderView *head = table.horizontalHeader();
    const QPoint rating(head->sectionViewportPosition(2) + 10, head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, rating);
    EXPECT_EQ(table.sort_column(), "rating");
    // Just the change is checked: a second click on the same heading reverses whichever order the
    // first one gave.
    const Qt::SortOrder first = table.table_model()->sort_order();
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, rating);
    EXPECT_NE(table.table_model()->sort_order(), first);
    EXPECT_EQ(table.selection(), (QList<RowKey>{20}));
    // row_rect() looks the row up by key, so after sorting it has to agree with the view row the
    // model gives for that key.
    EXPECT_EQ(table.row_rect(20).top(),
              table.visualRect(table.table_model()->index(table.table_model()->view_row_of(20), 0)).top());
}

TEST(ModelTable, AMillionRowsPaintReadingOnlyTheRowsShown) {
    Games games;
    games.games.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) games.games.push_back({RowKey(i), QStringLiteral("p"), i % 3000});
    ModelTable table(COLUMNS);
    table.resize(400, 300);
    table.set_source(&games);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    table.viewport()->repaint();
    EXPECT_EQ(table.table_model()->rowCount(), 1'000'000);
    // The bound is 900 reads against 3,000,000 cells, so a step that walks the whole source while
    // the table is shown fails here.
    EXPECT_LT(games.reads, 3 * 3 * 100); // a few reads per painted cell, not per row
    games.reads = 0;
    table.see(999'999);
    table.viewport()->repaint();
    EXPECT_LT(games.reads, 3 * 3 * 100);
    EXPECT_FALSE(table.row_rect(999'999).isEmpty());
}
