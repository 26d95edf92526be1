/*
 * Loads SGF text into a SolverApp and checks the board and titles it shows, and that refused text
 * leaves the earlier problem in place.
 */
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_solver/ui/solver_app.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace eklo::solver {
namespace {

TEST(SolverApp, ShowsTheStartPositionAndTitleOfAGameTree) {
    auto *window = new SolverApp;
    EXPECT_TRUE(window->load_from_sgf_content("(;SZ[9]AB[aa][cc]AW[bb];B[dd])", "Book #3, page 7"));
    EXPECT_EQ(window->title_label->text(), "Book #3, page 7");
    EXPECT_EQ(window->board().num_x, 9);
    EXPECT_EQ(window->board().get_stone(1, 1), shared::BLACK_STONE);
    EXPECT_EQ(window->board().get_stone(2, 2), shared::WHITE_STONE);
    // B[dd] is a move of the tree, not setup, so point (4, 4) must still be empty after loading.
    EXPECT_TRUE(window->board().get_stone(4, 4).isEmpty() || window->board().get_stone(4, 4) == shared::CELL_EMPTY);
    delete window;
}

TEST(SolverApp, TextWithoutAGameTreeIsRefusedAndChangesNothing) {
    SolverApp window;
    ASSERT_TRUE(window.load_from_sgf_content("(;SZ[13]AB[aa])", "first"));
    // Each refused text comes with a new title, so a partial load would show as "second".
    for (const char *text : {"", "no tree here", "()"}) EXPECT_FALSE(window.load_from_sgf_content(text, "second"));
    EXPECT_EQ(window.title(), "first");
    EXPECT_EQ(window.board().num_x, 13);
}

} // namespace
} // namespace eklo::solver
