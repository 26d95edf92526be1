// Visual matching of drawn frames with DGR files written here, and the coarse features.
#include "eklo_recognition/dgr_arbitrary.h"
#include "eklo_recognition/dgr_visual_match.h"
#include "eklo_recognition/fast_diagram_features.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/testing/page_generator.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>

using namespace eklo::recognition;
using namespace eklo::recognition::test_pages;

namespace {

// A DGR file of the whole board with the drawn diagram's stones, numbers and letters.
QString write_dgr(const QString &path, const DrawnDiagram &spec, int size = 19) {
    QByteArray b;
    // Writes the low byte first whatever the byte order of the machine.
    auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    // The comma operator runs left to right, so the four words land in this order, 16 bytes ahead
    // of the points.
    u32(0xABCDEF12u), u32(static_cast<quint32>(size)), u32(static_cast<quint32>(size)), u32(6);
    // Points go row by row from y = 1, six bytes each; a 19-line board takes 361 * 6 = 2166 bytes.
    for (int y = 1; y <= size; ++y)
        for (int x = 1; x <= size; ++x) {
            const auto s = spec.stones.find({x, y});
            const auto l = spec.labels.find({x, y});
            int number = 0, stone = 0;
            char ch = 0;
            if (s != spec.stones.end()) stone = s->second == "Black Stone" ? 1 : 2;
            if (l != spec.labels.end()) {
                // Digits become a move number only on a stone. A single digit on an empty point is
                // stored as a character, and a longer label that is not such a number is left out.
                // Labels must not be empty, since front() needs a character.
                if (l->second.front().isDigit() && stone) number = l->second.toInt();
                else if (l->second.size() == 1) ch = l->second.front().toLatin1();
            }
            // The number takes two bytes, low one first: 300 is stored as 44 and 1.
            char e[6] = {
                static_cast<char>(number & 0xff), static_cast<char>(number >> 8), 0, static_cast<char>(stone), ch, 0};
            b.append(e, 6);
        }
    // The file is closed when f goes out of scope, so its content is on disk before the caller
    // reads the path. Opening for writing truncates, so a name can be used again for the next
    // seed.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
    return path;
}

// The spec keeps whole-board coordinates counted from the top left, while the image shows only the
// window that the ranges describe.
struct Frame {
    DrawnDiagram spec;
    cv::Mat normalized;
    BoardRanges ranges;
};

Frame frame(uint32_t seed, int sx, int sy, int cols, int rows) {
    Frame f;
    f.spec = random_diagram(seed, 19, sx, sy, cols, rows, 0.35, true, false);
    const auto drawn = render_diagram(f.spec, 30);
    // The crop comes from detected lines, not from the known drawing geometry, so the tests that
    // use a frame depend on grid detection too.
    const GridInfo g = GridDetector().detect_grid(drawn.image);
    f.normalized = normalize_crop(
        drawn.image, {g.v_lines.front(), g.h_lines.front(), g.v_lines.back(), g.h_lines.back()}, g.columns(), g.rows());
    // Rows of a range count from the bottom.
    f.ranges = {sx, sx + cols - 1, 19 - (sy + rows - 1) + 1, 19 - sy + 1};
    return f;
}

TEST(VisualMatch, OwnDiagramScoresHighAndOneStoneLessClearlyLower) {
    QTemporaryDir dir;
    for (uint32_t seed : {1u, 2u, 3u}) {
        // The window covers x 1 to 10 and y 11 to 19, the bottom of the board, so its ranges are
        // columns 1 to 10 and rows 1 to 9.
        Frame f = frame(seed, 1, 11, 10, 9);
        const QString own = write_dgr(dir.filePath("own.dgr"), f.spec);
        const VisibleCells cells = read_visible(own, f.ranges, {19, 19});
        // Holds only if the ranges cover each drawn stone, which also checks that rows are counted
        // from the right end.
        EXPECT_EQ(cells.stone_count(), static_cast<int>(f.spec.stones.size()));
        const CompareResult same = compare(f.normalized, cells, 0.9);
        EXPECT_GE(same.score, 90) << seed;
        EXPECT_TRUE(same.differences.empty());
        DrawnDiagram changed = f.spec;
        // Copied before the erase, which invalidates the iterator it is read from.
        const GridPoint p = changed.stones.begin()->first;
        changed.stones.erase(changed.stones.begin());
        // Without this a one-digit number would stay on the empty point and be written as a
        // character, so the point would differ by more than its stone.
        changed.labels.erase(p);
        const CompareResult other = compare(
            f.normalized, read_visible(write_dgr(dir.filePath("other.dgr"), changed), f.ranges, {19, 19}), 0.9);
        EXPECT_LE(other.score, same.score - 10) << seed;
        ASSERT_EQ(other.differences.size(), 1u);
        // Differences are column and row from 0 at the window's top left corner, here (1, 11): a
        // stone at (4, 13) is reported as (3, 2).
        EXPECT_EQ(other.differences.front(), std::make_pair(p.x - 1, p.y - 11));
        EXPECT_EQ(conclusion({{"own", same, {}}, {"other", other, {}}}).left(6), "Match:");
    }
}

TEST(VisualMatch, CellsRoundTripAndBoardsThatDoNotFit) {
    QTemporaryDir dir;
    // Seven columns by six rows at the top left, which gives rows 14 to 19; these do not exist on
    // the 13-line board tried below.
    Frame f = frame(4, 1, 1, 7, 6);
    const QString path = write_dgr(dir.filePath("a.dgr"), f.spec);
    const VisibleCells cells = read_visible(path, f.ranges, {19, 19});
    // The ranges and board size are passed in again, and only the cells are compared.
    EXPECT_EQ(VisibleCells::from_json(cells.to_json(), f.ranges, {19, 19}).rows(), cells.rows());
    EXPECT_THROW(read_visible(path, f.ranges, {13, 13}), IncompatibleBoard);
    // Seven columns wide like the crop, but columns 20 and 21 are off the board.
    EXPECT_THROW(read_visible(path, {15, 21, 1, 6}, {19, 19}), IncompatibleBoard);
    // These ranges lie on the board, but eight columns cannot be laid over a crop of seven.
    EXPECT_THROW(compare(f.normalized, read_visible(path, {1, 8, 14, 19}, {19, 19})), IncompatibleBoard);
    // Normalizing its own output again changes nothing.
    const cv::Mat again = normalize_crop(f.normalized, {20, 20, 20 + 40 * 6, 20 + 40 * 5}, 7, 6);
    // In a normalized crop the first line is at 20 and the spacing is 40, so seven columns end at
    // 260 and six rows at 220.
    EXPECT_EQ(cv::countNonZero(again != f.normalized), 0);
    EXPECT_THROW(normalize_crop(cv::Mat(), {0, 0, 1, 1}, 2, 2), eklo::core::ValueError);
}

TEST(VisualMatch, ScoreCeilingIsNeverBelowTheScore) {
    // Own cells, cells with stones taken away, with numbers dropped, and other diagrams: the
    // ceiling bounds each score and is reached whenever the numbers and labels agree.
    QTemporaryDir dir;
    for (uint32_t seed : {5u, 6u, 7u}) {
        const Frame f = frame(seed, 1, 11, 10, 9);
        // Prepared once per seed and shared by the comparisons and the ceiling, with the same 0.9
        // that compare gets.
        const auto reference = prepare_reference(f.normalized, 0.9);
        std::vector<DrawnDiagram> variants{f.spec};
        for (int taken = 1; taken <= 3; ++taken) {
            // Starts from the previous variant, so the three have one, two and three stones fewer
            // than the drawing.
            DrawnDiagram fewer = variants.back();
            // The label goes first: once the stone is erased, begin() is the next stone and the
            // wrong label would be removed.
            fewer.labels.erase(fewer.stones.begin()->first);
            fewer.stones.erase(fewer.stones.begin());
            variants.push_back(fewer);
        }
        DrawnDiagram bare = f.spec;
        bare.labels.clear();
        variants.push_back(bare);
        // Another diagram in the same window, so the line counts still match and many cells can
        // differ.
        variants.push_back(frame(seed + 100, 1, 11, 10, 9).spec);
        for (std::size_t k = 0; k < variants.size(); ++k) {
            const VisibleCells cells = read_visible(
                write_dgr(dir.filePath(QStringLiteral("v%1.dgr").arg(k)), variants[k]), f.ranges, {19, 19});
            const CompareResult result = compare(f.normalized, cells, 0.9, reference);
            const double ceiling = score_ceiling(*reference, cells);
            EXPECT_GE(ceiling, result.score) << seed << " variant " << k;
            // Each differing cell costs 12 points: two leave 76, and from nine on the result is
            // held at 0.
            EXPECT_DOUBLE_EQ(ceiling, 100 * std::max(0.0, 1 - 0.12 * double(result.differences.size())))
                << seed << " variant " << k;
            // At a detail of 1 the numbers and labels take nothing off, so the bound is the score
            // itself.
            if (result.detail == 1) EXPECT_DOUBLE_EQ(ceiling, result.score) << seed << " variant " << k;
        }
        // Eight columns by six rows against a reference of ten by nine. The ceiling answers 0
        // here, where compare throws.
        const VisibleCells smaller = read_visible(write_dgr(dir.filePath("small.dgr"), f.spec), {1, 8, 14, 19},
                                                  {19, 19});
        EXPECT_EQ(score_ceiling(*reference, smaller), 0) << "other line counts cannot be compared";
    }
}

TEST(ArbitraryView, TheWindowIsFoundWhereverItStands) {
    QTemporaryDir dir;
    Frame f = frame(6, 5, 6, 8, 7); // a window in the middle of the board
    const QString path = write_dgr(dir.filePath("mid.dgr"), f.spec);
    // The stored view is somewhere else on the board.
    const eklo::shared::BoardView view(2, 9, 3, 9, true);
    EXPECT_TRUE(eligible(path, view, {19, 19}));
    EXPECT_FALSE(eligible(path, eklo::shared::BoardView(1, 3, 1, 3, true), {19, 19}));
    const ShiftedResult r = compare_shifted(f.normalized, path, view, {19, 19}, 0.9);
    EXPECT_EQ(r.matched_ranges, f.ranges);
    // The shift is the found window minus the stored view: columns start at 5 instead of 2 and
    // rows at 8 instead of 3, so it is (3, 5).
    EXPECT_EQ(r.shift, QPoint(f.ranges.col_from - 2, f.ranges.row_from - 3));
    EXPECT_GE(r.result.score, 90);
    // The stored view itself, unshifted, comes first in the list.
    EXPECT_EQ(shifted_ranges(view, {19, 19}).front().first, QPoint(0, 0));
    // A candidate whose file does not exist is dropped without an error.
    EXPECT_EQ(filter_candidates({{"mid", path}, {"gone", dir.filePath("none.dgr")}}, view, {19, 19}).size(), 1u);
    // The last argument is asked whether to stop; answering yes ends the search with an exception,
    // not a partial result.
    EXPECT_THROW(compare_shifted(f.normalized, path, view, {19, 19}, 0.9, {}, [] { return true; }),
                 eklo::core::CancelledError);
}

TEST(FastFeatures, FrameIsNearestToItsOwnCells) {
    QTemporaryDir dir;
    Frame f = frame(8, 1, 11, 9, 9);
    // These features come from pixels and those below from file cells, in one common form so that
    // a distance can be taken between them.
    const QJsonObject image = image_features(f.normalized);
    const QJsonObject own = cell_features(read_visible(write_dgr(dir.filePath("a.dgr"), f.spec), f.ranges, {19, 19}));
    Frame g = frame(9, 1, 11, 9, 9);
    const QJsonObject other = cell_features(read_visible(write_dgr(dir.filePath("b.dgr"), g.spec), g.ranges, {19, 19}));
    EXPECT_LT(distance(image, own), 1.0);
    EXPECT_GT(distance(image, other), distance(image, own) + 3);
    EXPECT_EQ(image.value("rows").toInt(), 9);
    EXPECT_EQ(feature_classes().size(), 6u);
    // A window of five by five against nine by nine: a different shape gives a fixed huge distance
    // instead of an error.
    EXPECT_EQ(distance(image, cell_features(read_visible(dir.filePath("a.dgr"), {1, 5, 15, 19}, {19, 19}))), 1e6);
}

// Each kind of cell gets its class code, and the code's name in the class list.
TEST(FastFeatures, CellsAreClassedByStoneAndContent) {
    struct Case {
        VisibleCell cell;
        int code;
        const char *name;
    };
    // Cells are number, stone and text. Symbols and letters on an empty point share one class, and
    // a number matters only by being there, not by its value.
    const std::vector<Case> cases{{{0, 0, {}}, 0, "empty"},        {{0, 0, "TR"}, 1, "mark"},
                                  {{0, 0, "a"}, 1, "mark"},        {{0, 1, {}}, 2, "black"},
                                  {{7, 1, {}}, 3, "black_number"}, {{0, 2, {}}, 4, "white"},
                                  {{12, 2, {}}, 5, "white_number"}};
    std::vector<VisibleCell> row;
    for (const Case &c : cases) row.push_back(c.cell);
    const int n = int(cases.size());
    // All cases sit in one row, so the ranges are n columns wide and one row high to match.
    const QJsonObject features = cell_features(VisibleCells({row}, {1, n, 19, 19}, {19, 19}));
    const QJsonArray codes = features.value("classes").toArray().at(0).toArray();
    ASSERT_EQ(codes.size(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(codes.at(i).toInt(), cases[i].code) << cases[i].name;
        EXPECT_EQ(feature_classes().at(cases[i].code), cases[i].name);
    }
}

} // namespace
