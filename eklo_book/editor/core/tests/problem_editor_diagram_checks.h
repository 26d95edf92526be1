/*
 * Walks a table of requests through read_diagram_for_editor() and compares the diagram, link
 * position and box that come back. A save position outranks the requested id; without one the
 * diagram is found by its id, and its link on the page may be missing. The profile of the filled
 * database must be active before the call.
 */
#pragma once
// The read behind opening a book diagram in the problem editor, checked the same way on SQLite and
// PostgreSQL over fill_box_shelf().
#include "eklo_book/editor/core/problem_editor_diagram.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

inline void check_diagram_reads_for_editor(const BoxShelf &shelf) {
    struct Case {
        const char *name;
        int page;
        qint64 dia;
        int variant;
        std::optional<int> save_position;
        // Empty when the read must return nothing; position and box are then not compared.
        std::optional<qint64> found;
        std::optional<int> position;
        std::optional<QRectF> box;
    };
    const std::vector<Case> cases{
        {"the slot decides, not the requested id", 2, shelf.dia_a, 0, 2, shelf.dia_b, 2,
         QRectF(QPointF(100, 100), QPointF(300, 300))},
        {"the save variant's link",
         2,
         shelf.dia_c,
         1,
         {},
         shelf.dia_c,
         4,
         QRectF(QPointF(300, 600), QPointF(400, 700))},
        {"no link in that variant: any variant",
         2,
         shelf.dia_c,
         5,
         {},
         shelf.dia_c,
         4,
         QRectF(QPointF(300, 600), QPointF(400, 700))},
        {"a link without its box", 9, shelf.dia_a, 0, {}, shelf.dia_a, 1, std::nullopt},
        {"not on this page", 3, shelf.dia_a, 0, {}, shelf.dia_a, std::nullopt, std::nullopt},
        {"a slot without a diagram", 2, shelf.dia_a, 0, 3, std::nullopt, {}, {}},
        {"no such diagram", 2, 999, 0, {}, std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_diagram_for_editor(shelf.book_id, c.page, c.dia, c.variant, c.save_position);
        // After this check a result implies an expected id, so *c.found below is valid. A mismatch
        // ends the whole helper, and the remaining cases do not run.
        ASSERT_EQ(read.has_value(), c.found.has_value());
        if (!read) continue;
        EXPECT_EQ(read->diagram_id, *c.found);
        EXPECT_EQ(read->link_position, c.position);
        EXPECT_EQ(read->box, c.box);
        EXPECT_EQ(read->sgf, "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])");
        EXPECT_TRUE(read->config.has_value());
    }
}

} // namespace eklo::book::testing
