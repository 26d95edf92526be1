/*
 * Runs the page-box reads against a shelf filled beforehand and compares them with that shelf's
 * known contents. The rows of page 2 come first, then the link behind one drawn box, the jump to
 * another page with the same diagram, the markup test and the viewer record. The reads take ids
 * and no connection, so the caller must activate the profile of the filled database before
 * calling.
 */
#pragma once
// The page-box reads checked the same way on SQLite and PostgreSQL over fill_box_shelf().
#include "eklo_book/editor/core/page_boxes.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

inline void check_page_box_reads(const BoxShelf &shelf) {
    const QList<PageBoxRow> rows = read_page_boxes(shelf.book_id, 2);
    // Stops here on a wrong count, because the indexed reads below would run past a shorter list.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].diagram_id, shelf.dia_a) << "position 1 comes first";
    EXPECT_EQ(rows[1].diagram_id, shelf.dia_b);
    EXPECT_FALSE(rows[2].diagram_id) << "a detected box";
    EXPECT_EQ(rows[3].n_var, 0);
    EXPECT_EQ(rows[4].n_var, 1);
    EXPECT_EQ(rows[0], (PageBoxRow{shelf.dia_a, 0, 200, 200, 400, 400}));
    EXPECT_TRUE(read_page_boxes(shelf.book_id, 9).isEmpty()) << "links without a box are not drawn";
    EXPECT_EQ(read_page_boxes(shelf.book_id, 2, BoxOrder::Silent).size(), 6);

    const std::optional<LiveLink> live = read_link_for_box(shelf.book_id, 2,
                                                           QRectF(QPointF(100, 100), QPointF(300, 300)));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->diagram_id, shelf.dia_b);
    EXPECT_EQ(live->position_on_page, 2);
    EXPECT_FALSE(read_link_for_box(shelf.book_id, 2, QRectF(QPointF(300, 600), QPointF(400, 700))))
        << "two links share it";
    // A left edge 0.02 off no longer matches, so callers must pass the box nearly exactly as it
    // was read.
    EXPECT_FALSE(read_link_for_box(shelf.book_id, 2, QRectF(QPointF(100.02, 100), QPointF(300, 300))));

    struct Case {
        qint64 dia;
        int source;
        // Empty when no other page has a box for the diagram.
        std::optional<int> page;
    };
    const Case cases[] = {
        {shelf.dia_a, 5, 6},            // later pages first
        {shelf.dia_a, 1, 2},            // the nearest later page
        {shelf.dia_a, 6, 2},            // no later page with a box: the nearest earlier one
        {shelf.dia_c, 3, 7},            // page 7 has a box, page 5 has none
        {shelf.dia_b, 2, std::nullopt}, // only on the source page
        {999, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_later_page_for_diagram(shelf.book_id, c.dia, c.source), c.page) << c.dia << " from " << c.source;

    // Page 9 returned no boxes above, yet its links alone count as markup.
    EXPECT_TRUE(page_has_diagram_markup(shelf.book_id, 9));
    EXPECT_FALSE(page_has_diagram_markup(shelf.book_id, 3));

    const std::optional<QVariantMap> record = read_diagram_for_viewer(shelf.dia_b);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->keys().size(), 8);
    EXPECT_EQ(record->value("Dia_Name").toString(), QStringLiteral("Dia 102"));
    EXPECT_EQ(record->value("Width").toInt(), 19);
    EXPECT_FALSE(read_diagram_for_viewer(4242));
}

} // namespace eklo::book::testing
