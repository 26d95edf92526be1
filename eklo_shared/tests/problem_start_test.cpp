/*
 * Runs find_problem_start on parsed records and checks the node depth it returns, the stones on
 * the board at that node and the side to move. Points are one-based column and row, so dp is {4,
 * 16}.
 */
#include "eklo_shared/sgf/problem_start.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <gtest/gtest.h>

using namespace eklo;
using namespace eklo::shared;

namespace {

// Takes ownership of the first tree and drops the rest. The text must hold at least one, since
// front() on an empty list is undefined.
std::unique_ptr<SGFNode> tree(const char *sgf) { return std::move(read_sgf_trees(QString::fromLatin1(sgf)).front()); }

} // namespace

// A game record with its own variations early on and the problem's setup much later starts at that
// setup, on the position the main line reached there; setup in a later variation starts nothing.
TEST(ProblemStart, TheStartIsFoundAlongTheMainLinePastForks) {
    // In the first row the root has depth 0 and W[dd], B[pp], W[qf], B[nc] are 1 to 4, so the
    // setup node is 5. Its own AE[pp] has already emptied {16, 16}, and W[ca] after it makes White
    // the side to play.
    const struct {
        const char *name;
        const char *sgf;
        int depth;
        std::vector<std::pair<go::Point, go::Color>> stones;
        std::optional<go::Color> to_play;
    } cases[] = {
        {"setup after a fork",
         "(;SZ[19]HA[2]AB[dp][pd];W[dd];B[pp](;W[qf];B[nc];AW[aa]AB[ba:bb]AE[pp];W[ca])(;W[cc]))",
         5,
         {{{4, 16}, go::Color::Black},
          {{16, 4}, go::Color::Black},
          {{4, 4}, go::Color::White},
          {{17, 6}, go::Color::White},
          {{14, 3}, go::Color::Black},
          {{1, 1}, go::Color::White},
          {{2, 1}, go::Color::Black},
          {{2, 2}, go::Color::Black},
          {{16, 16}, go::Color::Empty}},
         go::Color::White},
        {"setup in a later variation",
         "(;SZ[19]AB[dd](;B[aa])(;B[bb];AW[cc];B[ab]))",
         0,
         {{{4, 4}, go::Color::Black}, {{3, 3}, go::Color::Empty}},
         go::Color::Black},
        {"no setup", "(;SZ[9];B[ee](;W[cc])(;W[dd]))", 0, {{{5, 5}, go::Color::Empty}}, go::Color::Black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = tree(c.sgf);
        // The size given is 19x19 in the SZ[9] row too; depth 0 there means B[ee] is not yet
        // played, so {5, 5} is empty.
        const ProblemStart start = find_problem_start(*root, go::BoardSize(19, 19));
        EXPECT_EQ(start.depth, c.depth);
        for (const auto &[point, color] : c.stones) EXPECT_EQ(start.position.color_at(point), color) << point.x;
        EXPECT_EQ(start.to_play, c.to_play);
    }
}
