// The cells an SGF diagram node shows in a frame's visible window: stones, move numbers, numeric
// labels, marks and letters, the window's placement on the board and the refusals.
#include "eklo_book/editor/slots/structured_sgf_compare.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/error_message.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor::structured_diagram_import;
using eklo::recognition::BoardRanges;
using eklo::recognition::VisibleCell;
using Rows = std::vector<std::vector<VisibleCell>>;

namespace {

// 5 x 5: setup, a letter and a numeric label on the top row, the four marks on the second, two
// moves on the third (the second node relabels its move 12), a capture on the left edge.
const char *const MARKED = "(;SZ[5]AB[aa]AW[ba]LB[ca:A][da:7]TR[ab]SQ[bb]MA[cb]CR[db]"
                           ";B[cc];W[dc]LB[ca:A][da:7][dc:12])";

QString write_sgf(const QTemporaryDir &dir, const QString &name, const char *text) {
    const QString path = dir.filePath(name);
    eklo::core::write_file_atomic(path, QByteArray(text));
    return path;
}

VisibleCell stone(int colour, int number = 0) { return {number, colour, {}}; }
VisibleCell mark(const char *label) { return {0, 0, QString::fromUtf8(label)}; }
VisibleCell number(int n) { return {n, 0, {}}; }
const VisibleCell EMPTY;

} // namespace

TEST(SgfVisibleCells, ShowStonesNumbersMarksAndLabelsOfTheChosenNode) {
    QTemporaryDir dir;
    const QString path = write_sgf(dir, "marked.sgf", MARKED);
    struct Case {
        const char *name;
        QList<int> route;
        BoardRanges ranges;
        QSize frame;
        Rows rows;
    };
    const Case cases[] = {
        {"root, whole board",
         {},
         {1, 5, 3, 5},
         {5, 5},
         {{stone(1), stone(2), mark("A"), number(7), EMPTY},
          {mark("TR"), mark("SQ"), mark("MA"), mark("CR"), EMPTY},
          {EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}}},
        // the move's own number, then a numeric label replacing the next move's number
        {"two moves",
         {0, 0},
         {1, 5, 3, 5},
         {5, 5},
         {{stone(1), stone(2), mark("A"), number(7), EMPTY},
          {mark("TR"), mark("SQ"), mark("MA"), mark("CR"), EMPTY},
          {EMPTY, EMPTY, stone(1, 1), stone(2, 12), EMPTY}}},
        {"one move: its children are not played", {0}, {3, 4, 3, 3}, {5, 5}, {{stone(1, 1), EMPTY}}},
        // the window starts at column col_from and at the top row row_to (rows counted from the bottom)
        {"a window of the frame's board",
         {0, 0},
         {2, 4, 4, 5},
         {5, 5},
         {{stone(2), mark("A"), number(7)}, {mark("SQ"), mark("MA"), mark("CR")}}},
        {"the board of the window itself",
         {0, 0},
         {11, 15, 1, 5},
         {19, 19},
         {{stone(1), stone(2), mark("A"), number(7), EMPTY},
          {mark("TR"), mark("SQ"), mark("MA"), mark("CR"), EMPTY},
          {EMPTY, EMPTY, stone(1, 1), stone(2, 12), EMPTY},
          {EMPTY, EMPTY, EMPTY, EMPTY, EMPTY},
          {EMPTY, EMPTY, EMPTY, EMPTY, EMPTY}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const eklo::recognition::VisibleCells cells = sgf_visible_cells(path, c.route, c.ranges, c.frame);
        EXPECT_EQ(cells.rows(), c.rows);
        EXPECT_EQ(cells.ranges(), c.ranges);
        EXPECT_EQ(cells.size(), c.frame);
    }
}

TEST(SgfVisibleCells, ACapturedStoneStaysAsPrinted) {
    QTemporaryDir dir;
    // black 1 takes the white corner stone; the printed diagram still shows it
    const QString path = write_sgf(dir, "capture.sgf", "(;SZ[3]AW[aa]AB[ba];B[ab])");
    EXPECT_EQ(sgf_visible_cells(path, {0}, {1, 3, 2, 3}, {3, 3}).rows(),
              (Rows{{stone(2), stone(1), EMPTY}, {stone(1, 1), EMPTY, EMPTY}}));
}

TEST(SgfVisibleCells, RefuseASizeOfNeitherTheFrameNorTheWindowAndAVanishedNode) {
    QTemporaryDir dir;
    const QString path = write_sgf(dir, "marked.sgf", MARKED);
    struct Case {
        QList<int> route;
        BoardRanges ranges;
        QSize frame;
        const char *error;
    };
    const Case cases[] = {
        {{}, {1, 9, 1, 9}, {9, 9}, "SGF board size differs from the saved frame geometry."},
        {{}, {1, 4, 1, 5}, {19, 19}, "SGF board size differs from the saved frame geometry."},
        {{0, 1}, {1, 5, 1, 5}, {5, 5}, "SGF node no longer exists."},
        {{0, 0, 0}, {1, 5, 1, 5}, {5, 5}, "SGF node no longer exists."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eklo::testing::error_message([&] { sgf_visible_cells(path, c.route, c.ranges, c.frame); }), c.error);
}
