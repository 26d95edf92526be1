// Splitting DGR cells into SGF parts, the DGR board move, gap filling and the first move number.
#include "dgr_bytes.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr {
namespace {

using testing::DgrBuilder;

DgrDiagram sample() {
    DgrBuilder b(5, 5);
    b.stone("aa", 'B').stone("ba", 'W', 2).stone("ca", 'B', 1).stone("da", 'W', 2);
    b.character("ab", QChar(u'°'))
        .character("bb", QChar(u'±'))
        .character("cb", QChar(u'і'))
        .character("db", QChar(u'ґ'));
    b.character("eb", QChar(u']'))
        .character("ac", QChar(u'\\'))
        .character("bc", QChar(u'A'))
        .character("cc", QChar(u' '));
    b.character("dc", QChar(u'\x1f'));
    b.stone("ee", 'W').character("ee", QChar(u'°'));
    return b.diagram();
}

TEST(DgrContent, SplitsCellsWithNumberedStonesAsMoves) {
    const DgrDiagram d = sample();
    const DgrContent c = content(d.width, d.cells, false);
    EXPECT_EQ(c.black, QStringList{"aa"});
    EXPECT_EQ(c.white, QStringList{"ee"});
    EXPECT_EQ(c.labels, (QStringList{"eb:\\]", "ac:\\\\", "bc:A", "cc: "}));
    EXPECT_EQ(c.triangles, QStringList{"bb"});
    EXPECT_EQ(c.squares, (QStringList{"ab", "ee"}));
    EXPECT_EQ(c.crosses, (QList<QPair<QString, QString>>{{"MA", "cb"}, {"CR", "db"}}));
    // By number, equal numbers in cell order.
    EXPECT_EQ(c.moves, (QList<Move>{{1, u'B', "ca"}, {2, u'W', "ba"}, {2, u'W', "da"}}));
    EXPECT_EQ(markup(c), "LB[eb:\\]][ac:\\\\][bc:A][cc: ]TR[bb]SQ[ab][ee]CR[db]MA[cb]");
}

TEST(DgrContent, NumberedStonesAsSetupCarryTheirNumbersAsLabels) {
    const DgrDiagram d = sample();
    const DgrContent c = content(d.width, d.cells, true);
    EXPECT_EQ(c.black, (QStringList{"aa", "ca"}));
    EXPECT_EQ(c.white, (QStringList{"ba", "da", "ee"}));
    EXPECT_EQ(c.labels.mid(0, 3), (QStringList{"ba:2", "ca:1", "da:2"}));
    EXPECT_TRUE(c.moves.isEmpty());
    EXPECT_EQ(markup({}, {}, {}, {}), "");
}

TEST(DgrContent, BoardMoveCapturesOpponentsButKeepsTheMoversOwnGroup) {
    // . B W .      a black stone at da captures the white stone at ca;
    // . . B .      white at aa is then played into a point without liberties and stays.
    Board board{{"ba", u'B'}, {"ca", u'W'}, {"cb", u'B'}};
    EXPECT_EQ(play_board_move(board, u'B', "da", 4, 4), QSet<QString>{"ca"});
    EXPECT_FALSE(board.contains("ca"));
    Board corner{{"ba", u'B'}, {"ab", u'B'}};
    EXPECT_TRUE(play_board_move(corner, u'W', "aa", 4, 4).isEmpty());
    EXPECT_EQ(corner.value("aa"), u'W');
    EXPECT_FALSE(has_liberty(corner, "aa", 4, 4));
    // A pass, an occupied point and a point off the board change nothing.
    const Board before = corner;
    for (const char *p : {"", "ba", "ee", "a"}) {
        EXPECT_TRUE(play_board_move(corner, u'B', p, 4, 4).isEmpty()) << p;
        EXPECT_EQ(corner, before) << p;
    }
    // Two groups captured at once; points outside the board are no liberties.
    Board two{{"aa", u'W'}, {"ca", u'W'}, {"ab", u'B'}, {"cb", u'B'}, {"da", u'B'}};
    EXPECT_EQ(play_board_move(two, u'B', "ba", 4, 4), (QSet<QString>{"aa", "ca"}));
}

TEST(DgrContent, FillsNumberGapsWithAlternatingPasses) {
    const QList<Move> moves{{1, u'B', "aa"}, {2, u'W', "bb"}, {5, u'B', "cc"}, {5, u'W', "dd"}, {7, u'B', "ee"}};
    EXPECT_EQ(with_tenuki_gaps(moves), (QList<Move>{{1, u'B', "aa"},
                                                    {2, u'W', "bb"},
                                                    {3, u'B', ""},
                                                    {4, u'W', ""},
                                                    {5, u'B', "cc"},
                                                    {5, u'W', "dd"},
                                                    {6, u'B', ""},
                                                    {7, u'B', "ee"}}));
    EXPECT_TRUE(with_tenuki_gaps({}).isEmpty());
}

TEST(DgrContent, FirstMoveNumberIsTheLowestNumberOnAStone) {
    QTemporaryDir dir;
    DgrBuilder b(4, 4);
    b.stone("aa", 'B', 9).stone("bb", 'W', 4).stone("cc", 'B');
    b.kind("dd", 0);
    const QString numbered = testing::write_bytes(dir.path(), "a.dgr", b.bytes());
    EXPECT_EQ(dgr_first_move_number(numbered), 4);
    const QString plain = testing::write_bytes(dir.path(), "b.dgr", DgrBuilder(4, 4).stone("aa", 'B').bytes());
    EXPECT_EQ(dgr_first_move_number(plain), std::nullopt);
}

} // namespace
} // namespace eklo::problems::dgr
