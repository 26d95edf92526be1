// GoBoard against the slow reference model over every SGF fixture, the sample diagrams and 1,000
// random games, with the free-text edits the study windows make between plays.
#include "reference/reference_go_board.h"
#include "reference/replay_inputs.h"

#include "eklo_shared/board/board_sgf.h"
#include "eklo_shared/board/go_board.h"

#include <gtest/gtest.h>

#include <random>

using namespace eklo::shared;
using eklo::shared::reference::ReferenceGoBoard;
using eklo::shared::reference::ReplayLine;

namespace {

// Climbs three directories up from the test data directory; the fixture reader starts from here.
const QString REPO_ROOT = QStringLiteral(EKLO_TEST_DATA_DIR "/../../..");

// The board under test and the reference model, kept in step: an edit made to one must be made to
// the other, or same() reports a difference the rules did not cause.
struct Pair {
    GoBoard board;
    ReferenceGoBoard ref;
    Pair(int w, int h) : board(w, h), ref(w, h) {}

    // Writes the cell text directly, without the rules of play: nothing is captured or refused,
    // and the previous position is not updated.
    void put(int x, int y, const QString &stone) {
        board.board.at(x, y).stone = stone;
        ref.board.at(x, y).stone = stone;
    }
    // True means that both models gave the same answer, not that the stone was placed; a move
    // refused by both lets the replay go on.
    bool play(int x, int y, const QString &stone) {
        const bool a = board.set_stone(x, y, stone);
        const bool b = ref.set_stone(x, y, stone);
        EXPECT_EQ(a, b) << "play at " << x << "," << y;
        return a == b;
    }
    bool same() const {
        return board.board == ref.board && board.captured_black == ref.captured_black &&
               board.captured_white == ref.captured_white && board.previous_board == ref.previous_board;
    }
};

// Places the starting stones before the first move and skips points that do not lie on the board.
void setup(Pair &p, const ReplayLine &line) {
    for (const auto &[points, stone] : {std::pair{&line.black, BLACK_STONE}, std::pair{&line.white, WHITE_STONE}}) {
        for (const QString &pt : *points) {
            if (const auto at = board_point_of(pt, line.width, line.height)) p.put(at->x(), at->y(), stone);
        }
    }
}

// Replays a line on both; `edits` mixes in direct cell writes, marks, removals and marker plays.
// Returns the stones captured.
qsizetype replay(const ReplayLine &line, std::mt19937 *edits) {
    SCOPED_TRACE(line.name.toStdString());
    Pair p(line.width, line.height);
    setup(p, line);
    for (const SgfMove &m : line.moves) {
        const auto at = board_point_of(m.point, line.width, line.height);
        const QString stone = m.color == u"B" ? BLACK_STONE : WHITE_STONE;
        if (!at) {
            // (0, 0) lies on the border ring, so the play must be refused. The reference is not
            // touched and the move counts no further.
            EXPECT_FALSE(p.board.set_stone(0, 0, stone)); // a pass is no point of the board
            continue;
        }
        if (!p.play(at->x(), at->y(), stone)) return 0;
        if (edits) {
            // Three numbers are drawn per move whatever the roll. Rolls 0 to 15 select an edit and
            // 16 to 99 none, so about one move in six is followed by one. A roll of 12 without a
            // previous position falls through to the removal branch.
            const unsigned roll = (*edits)() % 100;
            const int x = 1 + static_cast<int>((*edits)() % line.width);
            const int y = 1 + static_cast<int>((*edits)() % line.height);
            const QString marker = QStringLiteral("Move:%1:%2").arg(m.color).arg(m.number);
            if (roll < 3) {
                p.put(x, y, marker);
            } else if (roll < 5) {
                p.put(x, y, QString());
            } else if (roll < 7) {
                // With the null text above, this covers three ways to write a free cell: null,
                // CELL_EMPTY and an empty but non-null text.
                p.put(x, y, roll == 5 ? CELL_EMPTY : QStringLiteral(""));
            } else if (roll < 10) {
                p.board.set_markup(x, y, MARK_TRIANGLE);
                p.ref.board.at(x, y).markup = MARK_TRIANGLE;
            } else if (roll < 12) {
                if (!p.play(x, y, marker)) return 0;
            } else if (roll < 13 && p.board.previous_board) {
                // Changes the remembered position on both sides, so that later ko decisions must
                // follow the edited memory.
                p.board.previous_board->at(x, y).stone = BLACK_STONE;
                p.ref.previous_board->at(x, y).stone = BLACK_STONE;
            } else if (roll < 14) {
                p.board.remove_stone(x, y);
                // The reference cell is cleared by hand, which pins remove_stone to emptying the
                // stone text and nothing else.
                p.ref.board.at(x, y).stone = QString();
            } else if (roll < 16) {
                // A free value played as a stone is refused only where it is walled in.
                if (!p.play(x, y, roll == 14 ? CELL_EMPTY : QString())) return 0;
            }
        }
        // Comparing after every move stops the replay at the first difference, before later moves
        // can blur its cause.
        if (!p.same()) {
            ADD_FAILURE() << "after move " << m.number << " grid " << (p.board.board == p.ref.board) << " black "
                          << (p.board.captured_black == p.ref.captured_black) << " white "
                          << (p.board.captured_white == p.ref.captured_white) << " previous "
                          << (p.board.previous_board == p.ref.previous_board);
            return 0;
        }
    }
    return p.board.captured_black.size() + p.board.captured_white.size();
}

TEST(GoBoardReplay, SgfFixturesAndSampleDiagramsPlayAsTheReference) {
    const std::vector<ReplayLine> lines = reference::sgf_fixture_lines(REPO_ROOT);
    // Without this floor an empty or misplaced fixture directory would let the test pass with
    // nothing replayed.
    ASSERT_GT(lines.size(), 20u);
    for (const ReplayLine &line : lines) replay(line, nullptr);
}

TEST(GoBoardReplay, RandomGamesWithFreeTextEditsPlayAsTheReference) {
    // The fixed seed makes runs repeatable, but one generator serves all games, so the edits in a
    // game depend on those drawn before it.
    std::mt19937 edits(11);
    qsizetype captured = 0;
    for (const ReplayLine &line : reference::random_lines(1000)) {
        // Every game is played plain and then with edits; only the captures of the plain replay
        // are counted.
        captured += replay(line, nullptr);
        replay(line, &edits);
        if (HasFailure()) return;
    }
    // Proves that the random games reach the capture code often enough to mean something.
    EXPECT_GT(captured, 5000);
}

} // namespace
