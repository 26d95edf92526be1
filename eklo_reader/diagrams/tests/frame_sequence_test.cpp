#include "eklo_shared/frames/frame_sequence.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_reader/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::shared::frame_sequence;
using eklo::shared::legacy_route;
using eklo::shared::marks;
using eklo::shared::NumberMap;
using eklo::shared::play;
using eklo::shared::point;
using eklo::shared::point_letters;
using eklo::shared::points;
using eklo::shared::question_route;
using eklo::shared::ReplayMove;
using eklo::shared::ReplayResult;
using eklo::shared::route_sequence;
using eklo::shared::SgfMark;
using eklo::shared::SgfProperties;
using eklo::shared::StoneMap;

namespace {

const QSize BOARD19(19, 19);

std::unique_ptr<SGFNode> tree(const char *sgf) {
    auto root = SGFParser::read_tree(QString::fromUtf8(sgf));
    EXPECT_NE(root, nullptr) << sgf;
    return root;
}

// "B:aa W:bb" of a position, sorted by point text.
QString stones_text(const StoneMap &stones) {
    QStringList parts;
    for (auto it = stones.begin(); it != stones.end(); ++it) parts << it.value() + ':' + point_letters(it.key());
    parts.sort();
    return parts.join(u' ');
}

QString numbers_text(const NumberMap &numbers) {
    QStringList parts;
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        parts << point_letters(it.key()) + '=' + QString::number(it.value());
    parts.sort();
    return parts.join(u' ');
}

QString moves_text(const ReplayResult &r) {
    QStringList parts;
    for (const ReplayMove &m : r.moves) parts << QStringLiteral("%1%2=%3").arg(m.color, m.point).arg(m.number);
    return parts.join(u' ');
}

QString error_of(const std::function<void()> &call) {
    return eklo::testing::error_message<eklo::core::ValueError>(call);
}

} // namespace

TEST(FrameSequencePoints, PointsRectanglesAndMarks) {
    EXPECT_EQ(point(u"aa"), QPoint(1, 1));
    EXPECT_EQ(point(u"sA"), QPoint(19, 27));
    EXPECT_EQ(point(u"a1"), std::nullopt);
    EXPECT_EQ(point(u"abc"), std::nullopt);
    EXPECT_EQ(point(u""), std::nullopt);
    EXPECT_EQ(points({"aa:cc"}).size(), 9);
    EXPECT_TRUE(points({"cc:aa"}).isEmpty());
    EXPECT_TRUE(points({"aa:bb:cc"}).isEmpty());
    EXPECT_TRUE(points({"aa:1c"}).isEmpty());
    EXPECT_EQ(points({"ab", "x", "bb:bc"}), (QList<QPoint>{{1, 2}, {2, 2}, {2, 3}}));

    eklo::shared::SgfProperties props{{"TR", {"aa", "bb:bc", "zz9"}}, {"LB", {"dd:A", "ee", ""}}, {"C", {"x"}}};
    const QList<SgfMark> m = marks(props);
    ASSERT_EQ(m.size(), 5);
    EXPECT_EQ(m[0].type, "LB");
    EXPECT_EQ(m[0].points, QStringList{"dd"});
    EXPECT_EQ(m[0].label, "A");
    EXPECT_EQ(m[1].label, "");
    EXPECT_EQ(m[1].points, QStringList{"ee"});
    EXPECT_EQ(m[3].points, (QStringList{"bb", "bc"}));
    EXPECT_TRUE(m[4].points.isEmpty()); // an unreadable value still gives a record
}

TEST(FrameSequencePlay, CapturesWithoutSuicideOrKoTests) {
    StoneMap board{{{2, 1}, "W"}, {{1, 2}, "W"}, {{1, 1}, "B"}};
    play(board, "B", std::nullopt, {9, 9});
    EXPECT_EQ(board.size(), 3);
    // Black in the corner has no liberty: white fills nothing of his, the black stone stays (no
    // capture of the own group), until white plays elsewhere touching it.
    play(board, "W", QPoint(5, 5), {9, 9});
    EXPECT_EQ(board.value({1, 1}), "B");
    StoneMap corner{{{1, 1}, "B"}, {{2, 1}, "W"}};
    play(corner, "W", QPoint(1, 2), {9, 9});
    EXPECT_FALSE(corner.contains({1, 1}));
    // Suicide stays on the board.
    StoneMap suicide{{{2, 1}, "W"}, {{1, 2}, "W"}};
    play(suicide, "B", QPoint(1, 1), {9, 9});
    EXPECT_EQ(suicide.value({1, 1}), "B");
    // Points beyond the board are neither neighbours nor liberties: tt on 19x19 is kept as (20, 20).
    StoneMap off;
    play(off, "B", point(u"tt"), BOARD19);
    EXPECT_EQ(off.value({20, 20}), "B");
}

TEST(FrameSequence, RoutesByFramesQuestionsAndBranches) {
    struct Case {
        const char *name;
        const char *sgf;
        int frame;
        const char *moves; // nullptr: no result
    } cases[] = {
        {"framed, variant 0 is the root", "(;AB[aa];B[bb]EKFR[1];W[cc]EKFR[2])", 0, ""},
        {"framed, frame 1", "(;AB[aa];B[bb]EKFR[1];W[cc]EKFR[2])", 1, "Bbb=1"},
        {"framed with EKST, variant 0 is still the root", "(;AB[aa];B[bb];W[cc]EKST[1];B[dd]EKFR[1])", 0, ""},
        {"framed, frame in a branch", "(;(;B[bb]EKFR[1])(;B[cc];W[dd]EKFR[2]))", 2, "Bcc=1 Wdd=2"},
        {"frame texts compare exactly", "(;(;B[bb]EKFR[07])(;B[cc]EKFR[7]))", 7, "Bcc=1"},
        {"question before EKST", "(;SZ[9];B[aa];W[bb];B[cc]EKST[1];W[dd])", 0, "Baa=1 Wbb=2"},
        {"question of a branching tree", "(;SZ[9];B[aa](;W[bb]EKST[1])(;W[cc]EKST[1]))", 0, ""},
        {"question needs a move", "(;SZ[9];B[aa]EKST[1])", 0, ""},
        {"branch with EKST", "(;B[aa](;W[bb];B[cc]EKST[1];W[dd])(;W[ee];B[ff]EKST[1]))", 2, "Baa=1 Wee=2 Bff=1"},
        {"branch without EKST", "(;B[aa](;W[bb])(;W[cc]))", 1, nullptr},
        {"missing branch", "(;B[aa](;W[bb])(;W[cc])(;W[dd]))", 4, nullptr},
        {"single line with EKST, variant 1", "(;B[aa];W[bb]EKST[5];B[cc])", 1, "Baa=1 Wbb=5 Bcc=6"},
    };
    for (const Case &c : cases) {
        const auto root = tree(c.sgf);
        const auto result = frame_sequence(*root, c.frame, BOARD19);
        if (!c.moves) {
            EXPECT_FALSE(result.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(moves_text(*result), QString::fromUtf8(c.moves)) << c.name;
        EXPECT_EQ(result->states.size(), result->moves.size() + 1) << c.name;
    }
}

TEST(FrameSequence, ErrorsOfMissingFramesAndVariations) {
    const auto framed = tree("(;AB[aa];B[bb]EKFR[1];W[cc]EKFR[2])");
    EXPECT_EQ(error_of([&] { frame_sequence(*framed, 3, BOARD19); }), "Display frame 3 not found in SGF");
    const auto three = tree("(;B[aa](;W[bb])(;W[cc])(;W[dd]))");
    EXPECT_EQ(error_of([&] { legacy_route(*three, 4); }), "SGF has no variation 4.");
    EXPECT_EQ(error_of([&] { legacy_route(*tree("(;B[aa];W[bb])"), 2); }), "SGF has no variation 2.");
    EXPECT_EQ(legacy_route(*tree("(;B[aa];W[bb])"), 1).size(), 2u);
    EXPECT_EQ(legacy_route(*three, 0).size(), 1u);
    // Without EKST the frame replay gives nothing, but the caller can still replay the branch.
    const auto plain = tree("(;B[aa](;W[bb];B[cc])(;W[dd]))");
    EXPECT_FALSE(frame_sequence(*plain, 1, BOARD19).has_value());
    EXPECT_EQ(moves_text(route_sequence(legacy_route(*plain, 1), BOARD19)), "Baa=1 Wbb=2 Bcc=3");
    EXPECT_FALSE(error_of([&] { route_sequence(legacy_route(*tree("(;B[aa]MN[x])"), 1), BOARD19); }).isEmpty());
    EXPECT_FALSE(error_of([&] { route_sequence(legacy_route(*tree("(;B[aa];W[bb]EKST[?])"), 1), BOARD19); }).isEmpty());
}

TEST(FrameSequence, ReplayKeepsCapturedStonesUntilAReset) {
    // Black ab captures white bb and aa at once; both stay drawn until the reset.
    const auto root = tree("(;SZ[9]AB[ba][cb]AW[bb];B[bc];W[aa];B[ab]C[captured];W[bb]"
                           ";B[dd]EKST[1];W[ee];B[ff]AE[ff])");
    const ReplayResult r = route_sequence(legacy_route(*root, 1), {9, 9});
    ASSERT_EQ(r.moves.size(), 7);
    ASSERT_EQ(r.states.size(), 8);
    // After B ab: white bb is gone from the real position but stays drawn with its setup colour.
    EXPECT_EQ(stones_text(r.states[3].stones), "B:ab B:ba B:bc B:cb W:aa W:bb");
    EXPECT_EQ(numbers_text(r.states[3].numbers), "aa=2 ab=3 bc=1");
    EXPECT_EQ(r.comments.value(3), "captured");
    // W bb replays on the captured point: the new colour and number replace the shown ones.
    EXPECT_EQ(numbers_text(r.states[4].numbers), "aa=2 ab=3 bb=4 bc=1");
    // The reset shows the real position: aa was captured by ab (black ab, ba surround it).
    EXPECT_EQ(r.start, 4);
    EXPECT_EQ(r.moves[4].number, 1);
    EXPECT_EQ(numbers_text(r.states[5].numbers), "dd=1");
    EXPECT_FALSE(r.states[5].stones.contains({1, 1}));
    EXPECT_EQ(r.moves[5].number, 2);
    // AE in the same node as the move removes before the move is played.
    EXPECT_EQ(r.states[7].stones.value({6, 6}), "B");
}

TEST(FrameSequence, NumbersMarksAndPasses) {
    const auto root = tree(
        "(;SZ[19]TR[aa]LB[bb:X];B[tt];W[];B[cc]MN[10]SQ[dd];W[ee]EKST[3]MN[20];B[ff]TR[gg];C[last])");
    const ReplayResult r = route_sequence(legacy_route(*root, 1), BOARD19);
    EXPECT_EQ(moves_text(r), "Btt=1 W=2 Bcc=10 Wee=20 Bff=4");
    EXPECT_EQ(r.moves[0].coords, QPoint(20, 20));
    EXPECT_EQ(r.moves[1].coords, std::nullopt);
    EXPECT_EQ(r.states[0].marks.size(), 2); // root marks are in the first state
    EXPECT_EQ(r.states[3].marks.size(), 3); // SQ joins them
    ASSERT_EQ(r.states[5].marks.size(), 3); // TR gg replaced TR aa
    EXPECT_EQ(r.states[5].marks[1].points, QStringList{"gg"});
    EXPECT_EQ(r.states.size(), 6); // the node without a move refines state 5
    EXPECT_EQ(r.comments.value(5), "last");

    // A route whose first node carries the move: a state before and one after.
    const auto first = tree("(;B[aa])");
    const ReplayResult one = route_sequence({first.get()}, BOARD19);
    ASSERT_EQ(one.states.size(), 2);
    EXPECT_TRUE(one.states[0].stones.isEmpty());
    EXPECT_EQ(one.states[1].stones.size(), 1);
}

TEST(FrameSequence, MoveNumbersEmptyCommentsAndClearedPoints) {
    // A root MN starts the count; an MN on a move gives that move its number and the count goes on.
    const auto numbered = tree("(;MN[5];B[aa];W[bb]MN[9];B[cc])");
    EXPECT_EQ(moves_text(route_sequence(legacy_route(*numbered, 1), BOARD19)), "Baa=5 Wbb=9 Bcc=10");

    // An empty comment is kept as an empty text at its move.
    const auto commented = tree("(;C[];B[aa]C[];W[bb])");
    const ReplayResult c = route_sequence(legacy_route(*commented, 1), BOARD19);
    EXPECT_TRUE(c.comments.contains(0) && c.comments.contains(1));
    EXPECT_FALSE(c.comments.contains(2));
    EXPECT_EQ(c.comments.value(1, QStringLiteral("?")), "");

    // AE clears stones, whether setup, played or only still drawn, and their numbers.
    const auto cleared = tree("(;SZ[9]AB[aa];B[bb];W[cc];B[dd]AE[aa][bb])");
    const ReplayResult r = route_sequence(legacy_route(*cleared, 1), {9, 9});
    EXPECT_EQ(stones_text(r.states.last().stones), "B:dd W:cc");
    EXPECT_EQ(numbers_text(r.states.last().numbers), "cc=2 dd=3");
}

TEST(FrameSequence, NodesOfTheCoreParserReplayTheSame) {
    const QString sgf = QStringLiteral("(;SZ[9]AB[cc];B[dd]EKFR[1];W[ee];B[ff]EKFR[2])");
    const auto core_root = eklo::shared::SGFParser().parse_tree(sgf);
    const auto reader_root = SGFParser::read_tree(sgf);
    const auto a = frame_sequence(*core_root, 2, {9, 9});
    const auto b = frame_sequence(*reader_root, 2, {9, 9});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(moves_text(*a), moves_text(*b));
    EXPECT_EQ(stones_text(a->states.last().stones), stones_text(b->states.last().stones));
}

#ifdef EKLO_SAMPLE_BOOKSHELF
// Every diagram link of the sample bookshelf replays; frames name the printed diagrams.
TEST(FrameSequence, SampleBookshelfDiagramsReplay) {
    auto db = QSqlDatabase::addDatabase("QSQLITE", "frame_sequence_sample");
    db.setDatabaseName(EKLO_SAMPLE_BOOKSHELF);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT l.n_var, d.sgf, d.dia_name FROM page_diagram_links l "
                       "JOIN book_diagrams d ON d.diagram_id = l.diagram_id ORDER BY l.link_id"));
    int links = 0;
    while (q.next()) {
        ++links;
        const auto parsed = SGFParser().parse(q.value(1).toString());
        ASSERT_NE(parsed.root, nullptr) << q.value(2).toString().toStdString();
        const bool framed = q.value(1).toString().contains(QStringLiteral("EKFR["));
        const auto r = frame_sequence(*parsed.root, q.value(0).toInt(), {parsed.size, parsed.size});
        ASSERT_TRUE(r.has_value()) << q.value(2).toString().toStdString();
        EXPECT_EQ(r->states.size(), r->moves.size() + 1);
        EXPECT_FALSE(r->states.last().stones.isEmpty());
        // Every frame of a framed tree replays too, and the last frame ends on the tree's last node.
        for (int frame = 1; framed; ++frame) {
            try {
                const auto f = frame_sequence(*parsed.root, frame, {parsed.size, parsed.size});
                ASSERT_TRUE(f.has_value());
            } catch (const eklo::core::ValueError &e) {
                EXPECT_EQ(e.message(), QStringLiteral("Display frame %1 not found in SGF").arg(frame));
                EXPECT_GT(frame, 1);
                break;
            }
        }
    }
    EXPECT_GE(links, 10);
    // The ladder's second frame: 23 moves, captured white stones still drawn with their numbers.
    QSqlQuery ladder(db);
    ASSERT_TRUE(ladder.exec("SELECT sgf FROM book_diagrams WHERE dia_name = 'Ladder'") && ladder.next());
    const auto parsed = SGFParser().parse(ladder.value(0).toString());
    const auto r = frame_sequence(*parsed.root, 2, {9, 9});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->moves.size(), 23);
    EXPECT_EQ(r->states.last().numbers.value(*point(u"ib")), 22);
    EXPECT_EQ(r->states.last().stones.value(*point(u"ib")), "W");
}
#endif
