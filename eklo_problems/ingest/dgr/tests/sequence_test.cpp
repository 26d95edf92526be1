// Display frames of diagram files, their grouping into sequence trees, and the check of a tree
// against its sources.
#include "dgr_bytes.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/dgr/sequence_validation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr {
namespace {

using testing::DgrBuilder;

template <class F>
QString error_of(F &&f) {
    return eklo::testing::error_message<eklo::core::ValueError>(f, "no error");
}

// A chapter of four 5 x 5 diagrams and one 4 x 4: the first plays black 1 and white 2; the second
// shows that position and plays 3; the third adds an unnumbered white stone and plays 5; the
// fourth is another board.
class SequenceTest : public ::testing::Test {
protected:
    // Stones without a number are the position a diagram starts from, numbered ones are its moves.
    // Each setup repeats the stones of the diagram before it, which is what lets the frames be
    // chained.
    void SetUp() override {
        DgrBuilder one(5, 5);
        one.stone("bb", 'B').stone("cc", 'W').stone("ba", 'B', 1).stone("ab", 'W', 2).character("dd", QChar(u'±'));
        DgrBuilder two(5, 5);
        two.stone("bb", 'B').stone("cc", 'W').stone("ba", 'B').stone("ab", 'W').stone("ca", 'B', 3);
        DgrBuilder three(5, 5);
        three.stone("bb", 'B').stone("cc", 'W').stone("ba", 'B').stone("ab", 'W').stone("ca", 'B').stone("ee", 'W');
        three.stone("dd", 'B', 5);
        DgrBuilder four(4, 4);
        four.stone("aa", 'B', 1);
        // The copy has the same stones and move as the second diagram and one extra mark, so it
        // can only be told apart by its markup.
        DgrBuilder differs = two;
        differs.character("ee", QChar(u'°'));
        paths = {put("1.dgr", one.bytes()), put("2.dgr", two.bytes()), put("3.dgr", three.bytes()),
                 put("4.dgr", four.bytes())};
        differing = put("2x.dgr", differs.bytes());
    }
    // The files live in the fixture's temporary directory and vanish with it, so the returned
    // paths are good for one test only.
    QString put(const QString &name, const QByteArray &bytes) { return testing::write_bytes(dir.path(), name, bytes); }

    QTemporaryDir dir;
    QStringList paths;
    QString differing;
};

// The root holds the setup of the first diagram, and an EKFR node ends the display of the frame it
// numbers. After B[ba] and W[ab] the board equals the second setup, so the tree branches: one
// child shows frame 1 with its triangle, the other clears the marks and plays on. W[ee] is the
// inferred move that leads to the third setup, and EKST and MN restart the numbering at 5.
const char *const CHAPTER_TREE = "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb]AW[cc]"
                                 ";LB[]TR[]SQ[]MA[]CR[];B[ba];W[ab]"
                                 "(;TR[dd]EKFR[1])"
                                 "(;LB[]TR[]SQ[]MA[]CR[]EKST[3];MN[3]B[ca]"
                                 "(;EKFR[2])"
                                 "(;W[ee];LB[]TR[]SQ[]MA[]CR[]EKST[5];MN[5]B[dd];EKFR[3])))\n";

TEST_F(SequenceTest, GroupsFramesByExactAndInferredPositions) {
    const auto trees = group_adjacent_dgr(paths);
    // This has to be an ASSERT, since the lines below index the trees.
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[0].sgf(), CHAPTER_TREE);
    EXPECT_EQ(trees[0].files, paths.mid(0, 3));
    EXPECT_EQ(trees[0].size, std::make_pair(5, 5));
    // One reason is kept per file, in file order: why it opened the tree or how it was joined to
    // it.
    EXPECT_EQ(trees[0].reasons, (QStringList{REASON_NEW_POSITION, REASON_EXACT_SETUP, REASON_UNNUMBERED_MOVE}));
    EXPECT_EQ(trees[1].sgf(), "(;FF[4]GM[1]CA[UTF-8]SZ[4];LB[]TR[]SQ[]MA[]CR[];B[aa];EKFR[1])\n");
    EXPECT_EQ(trees[1].files, QStringList{paths[3]});

    // Without inference the third diagram starts a tree of its own.
    const auto strict = group_adjacent_dgr(paths, std::nullopt, false);
    // The trees are now files 1 and 2, file 3, and file 4. The third diagram's whole setup, with
    // the unnumbered ee, moves into its own root.
    ASSERT_EQ(strict.size(), 3u);
    EXPECT_EQ(strict[1].reasons, QStringList{REASON_NEW_POSITION});
    EXPECT_EQ(strict[1].sgf(), "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[ba][bb][ca]AW[ab][cc][ee]"
                               ";LB[]TR[]SQ[]MA[]CR[];MN[5]B[dd];EKFR[1])\n");
}

TEST_F(SequenceTest, ValidatesFramesAgainstTheirSources) {
    const QString sgf = group_adjacent_dgr(paths).front().sgf();
    const QStringList sources = paths.mid(0, 3);
    EXPECT_EQ(validate_sequence_sgf(sgf, sources), 3);
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, {paths[0], differing, paths[2]});
              }),
              "2x.dgr: SGF display frame differs from source diagram");
    // Sources are matched to frames by position in the list, so the swapped 3.dgr is compared with
    // frame 2 and named first.
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, {paths[0], paths[2], paths[1]});
              }),
              "3.dgr: SGF display frame differs from source diagram");
    EXPECT_EQ(error_of([&] { validate_sequence_sgf(sgf, paths); }), "Missing display frames");
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, {paths[0], paths[2]}, QList<int>{1, 3});
              }),
              "Missing display frames");
    // The final flag allows frames without a source. The result is still 3, the frames in the
    // tree, not the two sources checked.
    EXPECT_EQ(validate_sequence_sgf(sgf, {paths[0], paths[2]}, QList<int>{1, 3}, true), 3);
    // Frame numbers start at 1, may not repeat, and must be as many as the sources; the three
    // calls break one of these rules each.
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, sources, QList<int>{1, 1, 2});
              }),
              "Invalid source display frame numbers");
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, sources, QList<int>{1, 2});
              }),
              "Invalid source display frame numbers");
    EXPECT_EQ(error_of([&] {
                  validate_sequence_sgf(sgf, sources, QList<int>{0, 1, 2});
              }),
              "Invalid source display frame numbers");
    EXPECT_EQ(error_of([&] { validate_sequence_sgf("", sources); }), "Invalid SGF");
}

TEST_F(SequenceTest, ANodesOwnMoveNumberWinsOverItsNumberingReset) {
    DgrBuilder later(5, 5);
    later.stone("bb", 'B').stone("cc", 'B', 5).stone("dd", 'W', 6);
    const QString source = put("5.dgr", later.bytes());
    // EKST[1] alone would number the moves 1 and 2. MN[5] on the same node makes them 5 and 6, as
    // in the source diagram, while the second text lacks it and must fail.
    EXPECT_EQ(validate_sequence_sgf("(;SZ[5]AB[bb];EKST[1]MN[5]B[cc];W[dd];EKFR[1])", {source}), 1);
    EXPECT_EQ(error_of([&] { validate_sequence_sgf("(;SZ[5]AB[bb];EKST[1]B[cc];W[dd];EKFR[1])", {source}); }),
              "5.dgr: SGF display frame differs from source diagram");
}

TEST_F(SequenceTest, ReadsSgfDiagramsAsFramesThatJoinDgrTrees) {
    const QString sgf_path = dir.filePath("1.sgf");
    QFile f(sgf_path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is the first diagram written as SGF: its triangle on dd corresponds to the ± character
    // of 1.dgr, so both must give equal frames.
    f.write("(;FF[4]SZ[5]AB[bb]AW[cc];B[ba];W[ab]TR[dd])\n");
    f.close();
    EXPECT_EQ(frame(sgf_path), frame(paths[0]));
    const auto trees = group_adjacent_dgr({sgf_path, paths[1]});
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(validate_sequence_sgf(trees[0].sgf(), {sgf_path, paths[1]}), 2);
}

TEST_F(SequenceTest, RepeatedNumbersReadAsSetupAndOverlapsAreRefused) {
    DgrBuilder repeated(5, 5);
    repeated.stone("aa", 'B', 1).stone("bb", 'W', 1).stone("cc", 'B', 2);
    const Frame f = frame(put("r.dgr", repeated.bytes()));
    // Number 1 occurs twice, so no order of play can be read. All numbered stones become setup,
    // also the one with the unique number 2, and their numbers survive as labels.
    EXPECT_TRUE(f.moves.isEmpty());
    EXPECT_EQ(f.setup, (Board{{"aa", u'B'}, {"bb", u'W'}, {"cc", u'B'}}));
    EXPECT_EQ(f.markup, "LB[aa:1][bb:1][cc:2]");
    const auto tree = group_adjacent_dgr({dir.filePath("r.dgr")});
    EXPECT_EQ(validate_sequence_sgf(tree.front().sgf(), {dir.filePath("r.dgr")}), 1);

    // The frame has aa both in its setup and as move 1. Frames are handed in directly here, so
    // x.dgr is never created.
    const Frame overlapping{5, 5, {{"aa", u'B'}}, {{1, u'B', "aa"}}, {}};
    EXPECT_EQ(error_of([&] { group_adjacent_dgr({dir.filePath("x.dgr")}, QList<Frame>{overlapping}); }),
              "x.dgr: numbered move overlaps an occupied point aa");
    EXPECT_EQ(error_of([&] {
                  group_adjacent_dgr({"a.dgr", "b.dgr"}, QList<Frame>{overlapping});
              }),
              "Frame data must hold one frame per path");
}

TEST(SgfFrame, ReadsOneLineOfPlay) {
    // AB[aa:ab] sets two stones and AE[ab] takes one away again. MN[5] starts the count, the pass
    // takes 6 with an empty point, and B[ca] gets 7. The label on dd is gone because the last node
    // has its own LB, and the escaped bracket stays escaped in the markup.
    const Frame f = sgf_frame("(;SZ[9:7]AB[aa:ab]AW[cc]AE[ab]LB[dd:x];MN[5]B[ba];W[];B[ca]TR[ee]LB[ff:\\]])", "d.sgf");
    EXPECT_EQ(f.width, 9);
    EXPECT_EQ(f.height, 7);
    EXPECT_EQ(f.setup, (Board{{"aa", u'B'}, {"cc", u'W'}}));
    EXPECT_EQ(f.moves, (QList<Move>{{5, u'B', "ba"}, {6, u'W', ""}, {7, u'B', "ca"}}));
    EXPECT_EQ(f.markup, "LB[ff:\\]]TR[ee]");
    // The last node that carries a mark property decides it, also when it sets no value.
    EXPECT_EQ(sgf_frame("(;SZ[5]TR[aa]SQ[bb];B[cc]TR[]LB[dd:1];W[dd]SQ[ee])", "d.sgf").markup, "SQ[ee]LB[dd:1]");
}

TEST(SgfFrame, RefusesWhatIsNotOnePlainDiagram) {
    // A missing closing bracket makes the tree incomplete, while a surplus one counts as text
    // outside it. Setup and EKST are allowed in the first node only, a move number must be at
    // least 1, and on a board of 5 the column f is already outside. Sizes 1 and 53 are both
    // refused.
    const std::pair<const char *, const char *> cases[] = {
        {"(;SZ[5])(;SZ[5])", "Expected one complete SGF diagram, not a collection"},
        {"(;SZ[5]", "Expected one complete SGF diagram, not a collection"},
        {"(;SZ[5]) x", "Text outside the SGF tree"},
        {"(;SZ[5]))", "Text outside the SGF tree"},
        {"(;SZ[5](;B[aa])(;B[bb]))", "d.sgf: select one diagram; branched SGF needs the SGF node importer"},
        {"(;SZ[5];B[aa]AB[bb])", "A diagram SGF must have one initial setup"},
        {"(;SZ[5];EKST[1])", "A diagram SGF must have one initial setup"},
        {"(;SZ[5];B[aa]W[bb])", "Two moves in one SGF node"},
        {"(;SZ[5];B[aa][bb])", "Invalid SGF move"},
        {"(;SZ[5];MN[0]B[aa])", "Invalid move number or occupied SGF intersection"},
        {"(;SZ[5]AB[aa];B[aa])", "Invalid move number or occupied SGF intersection"},
        {"(;SZ[5];B[fa])", "d.sgf: invalid coordinate 'fa'"},
        {"(;SZ[5]AB[cc:aa])", "Reversed compressed SGF points"},
        {"(;SZ[5]AB[aa:bb:cc])", "Invalid compressed SGF points"},
        {"(;SZ[5]AB[aa]AW[aa])", "Overlapping SGF setup stones"},
        {"(;SZ[5]LB[aa])", "Invalid SGF label"},
        {"(;SZ[1])", "Invalid SGF board size"},
        {"(;SZ[53])", "Invalid SGF board size"},
        {"(;SZ[5:5:5])", "Invalid SGF board size"},
        {"(;SZ[x])", "Invalid SGF board size"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(error_of([&] { sgf_frame(c.first, "d.sgf"); }), QString::fromUtf8(c.second)) << c.first;
}

} // namespace
} // namespace eklo::problems::dgr
