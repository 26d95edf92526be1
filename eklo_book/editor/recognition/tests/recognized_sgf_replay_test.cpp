// The builders add no error of their own: when the recognised grid, stones and labels are exactly
// what a diagram shows, its SGF replays to that position, every printed number stands on its move,
// and the first printed number is the move-number start.
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace eklo::book;
using eklo::go::Color;
using eklo::go::PlayRules;
using eklo::go::Point;
using eklo::go::Position;
using eklo::recognition::GridInfo;
using eklo::recognition::GridPoint;
using eklo::recognition::PointTexts;

namespace {

// A printed diagram and what it means on the board.
struct Diagram {
    // Carries one line per column and row plus the four edge flags. With an edge flag set, the
    // mapper places the fragment by it. With none, the corner named in settings decides.
    GridInfo grid;
    QVariantMap settings;
    PointTexts stones, labels; // raw grid points, as the recognisers give them
    int board_size = 19;
    // Starts as an empty 19x19 board and is replaced by the finished game, whose size is
    // board_size.
    Position final_position{eklo::go::BoardSize(19, 19)};
    // Holds only numbers whose stones still stand at the end; a captured stone's number is gone
    // from the print too.
    std::map<Point, int> numbers;     // board point -> printed move number
    std::map<Point, QString> letters; // board point -> letter label
    std::vector<Point> triangles;     // board points
};

// A fragment placed by its visible board edges (or, with none, by a corner of the settings), a game
// played on it whose last moves are numbered (passes and captured stones leave gaps), and a few
// letters and triangles.
Diagram random_diagram(uint32_t seed) {
    // The seed fixes the whole diagram, so a failing seed can be replayed alone. Adding, removing
    // or reordering a draw changes everything drawn after it.
    std::mt19937 rng(seed);
    // Gives 0 to n - 1, so n must be above zero.
    const auto below = [&](int n) { return int(rng() % uint32_t(n)); };
    Diagram d;
    int w = 3 + below(17), h = 3 + below(17);
    if (below(6) == 0) w = h = QList<int>{9, 13, 19}[below(3)];
    const bool full = w == h && (w == 9 || w == 13 || w == 19) && below(2) == 0;
    // Bit 1 is the left edge and bit 2 the right; vertical uses them for top and bottom. Both
    // edges are set only for a full board or a side of 19, since a shorter side that touched both
    // would claim a smaller board.
    const int horizontal = full || w == 19 ? 3 : below(3); // 0 none, 1 left, 2 right, 3 both
    const int vertical = full || h == 19 ? 3 : below(3);
    d.grid.grid_size = QSize(w, h);
    for (int i = 1; i <= w; ++i) d.grid.v_lines.push_back(10.0 * i);
    for (int i = 1; i <= h; ++i) d.grid.h_lines.push_back(10.0 * i);
    d.grid.edges = {vertical & 1 ? true : false, vertical & 2 ? true : false, horizontal & 1 ? true : false,
                    horizontal & 2 ? true : false};
    d.settings = {{"board_type", "corner"},
                  {"corner_position", QStringList{"top-left", "top-right", "bottom-left", "bottom-right"}[below(4)]},
                  {"region_width", w},
                  {"region_height", h}};
    const auto mapper = _recognized_board_mapper(d.grid, d.settings);
    d.board_size = mapper.board_size;
    // The game is played in board points while the recognisers report grid points, so this leads
    // back from one to the other. It needs a mapper that gives each grid point its own board
    // point.
    std::map<Point, GridPoint> raw_of;
    std::vector<Point> region;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x) {
            const QPoint b = mapper.map_to_board(x, y);
            raw_of[Point{b.x(), b.y()}] = GridPoint{x, y};
            region.push_back(Point{b.x(), b.y()});
        }

    Position game{eklo::go::BoardSize(d.board_size, d.board_size)};
    // A 3x3 fragment has w * h / 2 = 4 and so gets 4 to 7 turns; the max keeps tiny grids from a
    // range of one.
    const int moves = 4 + below(std::max(2, w * h / 2));
    const int numbered = below(std::min(14, moves) + 1);
    const int first = below(3) == 0 ? 1 : 1 + below(120);
    std::map<Point, int> labels;
    Color colour = below(2) ? Color::Black : Color::White;
    for (int t = 0; t < moves; ++t, colour = eklo::go::opponent(colour)) {
        // Only the last turns carry numbers. Earlier stones end up as unnumbered set-up.
        const bool counted = t >= moves - numbered;
        bool played = false;
        // A numbered turn has a 1 in 12 chance of giving up before each try, which leaves its
        // number unprinted. The colour still changes in the loop header, so later numbers keep the
        // right parity, as after a pass.
        for (int attempt = 0; attempt < 30 && !played && (!counted || below(12) != 0); ++attempt) {
            const Point p = region[size_t(below(int(region.size())))];
            if (game.color_at(p) != Color::Empty) continue;
            const auto r = game.play(p, colour, PlayRules::standard());
            if (!r.played()) continue;
            played = true;
            // A capture takes the printed number along with the stone. Later play on that point
            // may then give it a new one.
            for (const Point &gone : r.captured) labels.erase(gone);
            // With moves = 10, numbered = 4 and first = 50, turns 6 to 9 get 50 to 53, and a turn
            // nobody played skips its number.
            if (counted) labels[p] = first + t - (moves - numbered);
        }
    }
    d.final_position = game;
    d.numbers = labels;
    for (const Point &p : region) {
        const Color c = game.color_at(p);
        if (c != Color::Empty)
            d.stones[raw_of[p]] = c == Color::Black ? QStringLiteral("Black Stone") : QStringLiteral("White Stone");
    }
    for (const auto &[p, n] : labels) d.labels[raw_of[p]] = QString::number(n);
    // Points with a number stay as they are, because a point holds one label. Since k advances
    // regardless, letters may start at B or leave one out, and an empty point drawn twice keeps
    // the later letter.
    for (int k = 0; k < 3; ++k) {
        const Point p = region[size_t(below(int(region.size())))];
        if (labels.count(p)) continue;
        if (game.color_at(p) == Color::Empty) {
            d.letters[p] = QString(QChar(u'A' + k));
            d.labels[raw_of[p]] = d.letters[p];
        } else if (std::find(d.triangles.begin(), d.triangles.end(), p) == d.triangles.end()) {
            d.triangles.push_back(p);
            d.labels[raw_of[p]] = QStringLiteral("triangle");
        }
    }
    return d;
}

// SGF points count from zero and board points from one, so "aa" becomes (1, 1). Text that is no
// point on this size gives a default Point.
Point board_point(const QString &sgf_point, int size) {
    const auto p = eklo::shared::sgf::point(sgf_point, size, size);
    return p ? Point{p->x() + 1, p->y() + 1} : Point{};
}

// Empty when the SGF shows the diagram, else what differs.
QString replay_differences(const Diagram &d, const QString &sgf) {
    const eklo::shared::SgfParseResult r = eklo::shared::SGFParser().parse(sgf);
    if (!r.root) return "unreadable SGF";
    if (r.size != d.board_size) return QString("board size %1").arg(r.size);
    Position replay{eklo::go::BoardSize(d.board_size, d.board_size)};
    // Set-up must be complete before the first move, since the moves are played against these
    // stones.
    for (const QString &p : r.black_stones) replay.set(board_point(p, r.size), Color::Black);
    for (const QString &p : r.white_stones) replay.set(board_point(p, r.size), Color::White);
    std::map<Point, int> numbers;
    for (const eklo::shared::SgfMove &m : r.moves) {
        // A pass has no stone to compare, but it still uses up a move number, which keeps m.number
        // right for the moves after it.
        if (m.point.isEmpty()) continue;
        const Point p = board_point(m.point, r.size);
        const auto played = replay.play(p, m.color == u"B" ? Color::Black : Color::White, PlayRules::standard());
        // Numbered stones and set-up all stand in the final position, so a move that captures
        // would mean the SGF removes a printed stone.
        if (!played.played() || !played.captured.empty())
            return QString("move %1 at %2 does not stand").arg(m.number).arg(m.point);
        // m.number counts from 1: with a start of 71, the second move is 72.
        numbers[p] = r.move_number_start + m.number - 1;
    }
    if (!replay.same_stones(d.final_position)) return "another position";
    if (numbers != d.numbers) return "other move numbers";
    // The map is ordered by point, so the lowest number has to be searched for by value.
    const int first = d.numbers.empty() ? 1 : std::min_element(d.numbers.begin(), d.numbers.end(), [](auto a, auto b) {
                                                  return a.second < b.second;
                                              })->second;
    if (!d.numbers.empty() && r.move_number_start != first) return QString("MN %1").arg(r.move_number_start);
    std::map<Point, QString> letters;
    std::vector<Point> triangles;
    for (const eklo::shared::SgfMark &mark : r.marks)
        for (const QString &p : mark.points) {
            if (mark.type == u"LB") letters[board_point(p, r.size)] = mark.label;
            else if (mark.type == u"TR") triangles.push_back(board_point(p, r.size));
            else return "mark " + mark.type;
        }
    // The order in which marks are written does not matter, so both lists are sorted. A triangle
    // written twice still shows as a difference.
    std::vector<Point> want = d.triangles;
    std::sort(want.begin(), want.end());
    std::sort(triangles.begin(), triangles.end());
    if (letters != d.letters || triangles != want) return "other labels";
    return {};
}

} // namespace

TEST(RecognizedSgfReplay, TheBuildersAddNoError) {
    int diagrams = 0, exact = 0, numbered = 0, gaps = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        const Diagram d = random_diagram(seed);
        ++diagrams;
        numbered += !d.numbers.empty();
        if (!d.numbers.empty()) {
            int lo = INT_MAX, hi = 0;
            for (const auto &[p, n] : d.numbers) lo = std::min(lo, n), hi = std::max(hi, n);
            // Numbers 5, 6, 8 span 8 - 5 + 1 = 4 but are three, so they have a gap. Numbers lost
            // before the first or after the last one do not show here.
            gaps += hi - lo + 1 != int(d.numbers.size());
        }
        const QString sgf = _recognized_batch_sgf(d.grid, d.stones, d.labels, "t", d.settings);
        const QString differences = replay_differences(d, sgf);
        exact += differences.isEmpty();
        EXPECT_TRUE(differences.isEmpty()) << "seed " << seed << ": " << differences.toStdString() << "\n"
                                           << sgf.toStdString();
    }
    // The table covers what matters: numbered sequences, sequences with gaps, static positions.
    EXPECT_GT(numbered, 250);
    // These limits watch the generator: if a change to it stopped producing gaps or plain
    // positions, the test would fail instead of passing on easier diagrams.
    EXPECT_GT(gaps, 50);
    EXPECT_GT(diagrams - numbered, 20);
    EXPECT_EQ(exact, diagrams);
}
