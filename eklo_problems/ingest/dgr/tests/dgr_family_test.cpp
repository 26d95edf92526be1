// DGR families: naming rules, selection, continuation detection and the SGF tree of a family.
#include "dgr_bytes.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr {
namespace {

using testing::DgrBuilder;

// Every test gets a fresh temporary folder, so names such as 9.dgr can return in several tests
// without clashing.
class DgrFamilyTest : public ::testing::Test {
protected:
    // The default is an empty 3 x 3 diagram, enough where the name alone matters. A file of the
    // same name is overwritten.
    QString put(const QString &name, const QByteArray &bytes = DgrBuilder(3, 3).bytes()) {
        return testing::write_bytes(dir.path(), name, bytes);
    }
    // canonicalFilePath is empty for a file that does not exist, so the file must be written
    // before this is called.
    QString at(const QString &name) const { return QFileInfo(dir.filePath(name)).canonicalFilePath(); }
    QStringList names(const DgrFamily &f) const {
        QStringList out;
        for (const QString &p : f.files) out.append(QFileInfo(p).fileName());
        return out;
    }
    // Gives the message as a value to compare. An exception of another type is not caught and
    // fails the test.
    QString error_of(const DgrFamily &f) {
        try {
            dgr_family_to_sgf(f);
        } catch (const eklo::core::ValueError &e) {
            return e.message();
        }
        return "no error";
    }

    QTemporaryDir dir;
};

// The names are given out of order, so the expected order has to come from collect_dgr_families
// itself.
TEST_F(DgrFamilyTest, GroupsAnswersUnderTheirBaseInSuffixOrder) {
    const QStringList files{"12.dgr",    "12a.dgr",  "12B.dgr",   "12-1.dgr", "12_1.dgr",
                            "12-10.dgr", "12-2.dgr", "12a-1.dgr", "7-1.dgr",  "7-2.dgr",
                            "5a-2.dgr",  "5a-1.dgr", "X.DGR",     "Task.dgr", "task-1.dgr"};
    QStringList paths;
    for (const QString &f : files) paths.append(put(f));
    paths.append(paths.front()); // a duplicate
    // Neither this absent file nor the text file below may add a family: the count stays at six.
    paths.append(dir.filePath("missing.dgr"));
    QFile note(dir.filePath("note.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    paths.append(note.fileName());

    const QList<DgrFamily> families = collect_dgr_families(paths);
    ASSERT_EQ(families.size(), 6);
    // Answer numbers compare by value, so 12-2 comes before 12-10 although text order would
    // reverse them. A dash and an underscore both introduce an answer number, and lettered answers
    // follow the numbered ones.
    EXPECT_EQ(names(families[0]), (QStringList{"12.dgr", "12-1.dgr", "12_1.dgr", "12-2.dgr", "12-10.dgr", "12a.dgr",
                                               "12a-1.dgr", "12B.dgr"}));
    EXPECT_EQ(families[0].key, at("12.dgr"));
    // Answers whose base is missing: a group under a suffixed base name hangs together, keyed by its
    // first answer; under a plain base name each stays alone.
    EXPECT_EQ(names(families[1]), (QStringList{"5a-1.dgr", "5a-2.dgr"}));
    EXPECT_EQ(families[1].key, at("5a-1.dgr"));
    EXPECT_EQ(names(families[2]), QStringList{"7-1.dgr"});
    EXPECT_EQ(names(families[3]), QStringList{"7-2.dgr"});
    // Base names compare case-folded; keys sort case-folded.
    EXPECT_EQ(names(families[4]), (QStringList{"Task.dgr", "task-1.dgr"}));
    // The extension is matched without regard to case, and the file keeps its own spelling.
    EXPECT_EQ(names(families[5]), QStringList{"X.DGR"});
    // Collecting leaves the continuations empty; detect_dgr_continuations is a separate step.
    EXPECT_TRUE(families[0].continuation_starts.isEmpty());
}

// Choosing 3b alone brings in 3 and 3a from the same folder. 4 belongs to another family, and 3c
// lies in a subfolder that is not searched.
TEST_F(DgrFamilyTest, SelectionBringsWholeFamiliesOfTheFolder) {
    put("3.dgr");
    put("3a.dgr");
    put("3b.dgr");
    put("4.dgr");
    QDir(dir.path()).mkdir("other");
    testing::write_bytes(dir.filePath("other"), "3c.dgr", DgrBuilder(3, 3).bytes());
    const QList<DgrFamily> chosen = families_for_selection({dir.filePath("3b.dgr")});
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(names(chosen[0]), (QStringList{"3.dgr", "3a.dgr", "3b.dgr"}));
    // One file from each of two families gives both families.
    EXPECT_EQ(families_for_selection({dir.filePath("4.dgr"), dir.filePath("3.dgr")}).size(), 2);
    EXPECT_TRUE(families_for_selection({dir.filePath("none.txt")}).isEmpty());
    EXPECT_TRUE(families_for_selection({}).isEmpty());
}

// 5 x 5: base black bb, white cc, a triangle on dd. Answer 12-1 plays black 1 and white 2 and marks
// a cross; 12-2 shows that position and goes on with 3 and 4; 12a plays black 1 elsewhere and
// clears the triangle with a blank cell.
DgrFamily continuation_family(QTemporaryDir &dir) {
    // Every diagram repeats the base stones, so each call starts from a new builder.
    auto base = [] {
        DgrBuilder b(5, 5);
        b.stone("bb", 'B').stone("cc", 'W');
        return b;
    };
    DgrBuilder task = base();
    task.character("dd", QChar(u'±'));
    DgrBuilder first = base();
    first.stone("ba", 'B', 1).stone("ab", 'W', 2).character("ee", QChar(u'і'));
    DgrBuilder second = base();
    // The stones on ba and ab have no numbers here, which makes the setup equal to the position
    // after moves 1 and 2 of the first answer.
    second.stone("ba", 'B').stone("ab", 'W').stone("ca", 'B', 3).stone("ac", 'W', 4);
    DgrBuilder other = base();
    other.stone("dc", 'B', 1).character("dd", QChar(u' '));
    DgrFamily f;
    // The base is at index 0, so answers count from 1: 12-1 is 1, 12-2 is 2 and 12a is 3.
    // Continuation starts and EKFR use these numbers.
    f.files = {testing::write_bytes(dir.path(), "12.dgr", task.bytes()),
               testing::write_bytes(dir.path(), "12-1.dgr", first.bytes()),
               testing::write_bytes(dir.path(), "12-2.dgr", second.bytes()),
               testing::write_bytes(dir.path(), "12a.dgr", other.bytes())};
    f.key = f.files.front();
    return f;
}

TEST_F(DgrFamilyTest, FamilyWithAContinuationGivesItsTree) {
    DgrFamily f = continuation_family(dir);
    // The pair means that answer 2 goes on from the one before it, with 3 as its first number. 12a
    // is not listed: its unnumbered stones are those of the base.
    EXPECT_EQ(detect_dgr_continuations(f), (QList<QPair<int, int>>{{2, 3}}));

    // Without continuation starts every answer is a branch from the root.
    EXPECT_EQ(dgr_family_to_sgf(f), "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb]AW[cc]TR[dd]"
                                    "(;B[ba];W[ab];MA[ee]EKFR[1])"
                                    "(;MN[3]B[ca];W[ac];EKFR[2])"
                                    "(;B[dc];EKFR[3]TR[]))\n");

    f.continuation_starts = {{2, 3}};
    // 12-2 now hangs below W[ab], where its setup is reached. The closing node of 12-1 becomes a
    // sibling variation, so its cross on ee does not lie on the route to the continuation.
    EXPECT_EQ(dgr_family_to_sgf(f), "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb]AW[cc]TR[dd]"
                                    "(;B[ba];W[ab]"
                                    "(;MA[ee]EKFR[1])"
                                    "(;N[Continuation]EKST[3];MN[3]B[ca];W[ac];EKFR[2]))"
                                    "(;B[dc];EKFR[3]TR[]))\n");
    // Restarting the continuation's numbers.
    f.continuation_starts = {{2, 1}};
    // The second value of the pair sets the printed number and nothing else: the same moves start
    // at 1 where they started at 3.
    EXPECT_TRUE(dgr_family_to_sgf(f).contains("(;N[Continuation]EKST[1];MN[1]B[ca];W[ac];EKFR[2])"));
}

TEST_F(DgrFamilyTest, ContinuationHangsWhereThePreviousAnswerComesClosest) {
    DgrBuilder task(5, 5);
    task.stone("bb", 'B');
    DgrBuilder first(5, 5);
    first.stone("bb", 'B').stone("ba", 'B', 1).stone("ab", 'W', 2).stone("ca", 'B', 3);
    // Unnumbered stones nearest to the position after black 1: bb gone, a white stone on ee.
    DgrBuilder second(5, 5);
    // Counting the points that differ from ba black and ee white, the base has 3 (bb, ba, ee), the
    // position after black 1 has 2 (bb, ee), after white 2 it is 3 and after black 3 it is 4.
    // Black 1 is therefore the closest.
    second.stone("ba", 'B').stone("ee", 'W').stone("dd", 'W', 2);
    DgrFamily f;
    f.files = {put("7.dgr", task.bytes()), put("7-1.dgr", first.bytes()), put("7-2.dgr", second.bytes())};
    f.key = f.files.front();
    EXPECT_EQ(detect_dgr_continuations(f), (QList<QPair<int, int>>{{2, 2}}));
    f.continuation_starts = detect_dgr_continuations(f);
    // The two points still different at the joint are corrected on the continuation node: AE[bb]
    // takes a stone away and AW[ee] adds one. B[ba] is shared, so the branches open after it.
    EXPECT_EQ(dgr_family_to_sgf(f), "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[bb];B[ba]"
                                    "(;W[ab];B[ca];EKFR[1])"
                                    "(;N[Continuation]EKST[2]AE[bb]AW[ee];MN[2]W[dd];EKFR[2]))\n");
}

// With no answers to play, the numbered stones bb and cc become setup stones and their numbers
// become labels. Labels follow cell order, row by row, which puts ea before bb.
TEST_F(DgrFamilyTest, OneFileGivesThePrintedPositionAlone) {
    DgrBuilder b(6, 4);
    b.stone("aa", 'B').stone("bb", 'B', 1).stone("cc", 'W', 2).stone("dd", 'W');
    b.character("ea", QChar(u'A'))
        .character("fa", QChar(u'°'))
        .character("ab", QChar(u'ґ'))
        .character("ac", QChar(u']'));
    // Both put calls write the same bytes to the same path, so the key and the single file agree.
    DgrFamily f{put("1.dgr", b.bytes()), {put("1.dgr", b.bytes())}, {}};
    EXPECT_EQ(dgr_family_to_sgf(f),
              "(;FF[4]GM[1]CA[UTF-8]SZ[6:4]AB[aa][bb]AW[cc][dd]LB[ea:A][bb:1][ac:\\]][cc:2]SQ[fa]CR[ab])\n");
    // Answers continue a base read with its numbered stones as moves.
    DgrBuilder answer(6, 4);
    // Black 5 on bb is already on the base and gives no move, so the line starts with MN[6]. The
    // gap between 6 and 9 is filled by a black and a white pass for 7 and 8.
    answer.stone("aa", 'B').stone("bb", 'B', 5).stone("ea", 'W', 6).stone("fa", 'B', 9);
    f.files.append(put("1a.dgr", answer.bytes()));
    EXPECT_EQ(dgr_family_to_sgf(f), "(;FF[4]GM[1]CA[UTF-8]SZ[6:4]AB[aa][bb]AW[cc][dd]LB[ea:A][bb:1][ac:\\]][cc:2]"
                                    "SQ[fa]CR[ab];MN[6]W[ea];B[];W[];B[fa];EKFR[1])\n");
}

TEST_F(DgrFamilyTest, ABasePointFreedByACaptureTakesALaterNumberedStone) {
    // White aa stands on the base; black 1 captures it and black 3 is played where it stood.
    DgrBuilder base(5, 5);
    base.stone("aa", 'W').stone("ab", 'B');
    DgrBuilder answer(5, 5);
    // White aa in the corner has the liberties ab and ba. Black holds ab, so black 1 on ba
    // captures it and the point is empty when black 3 comes.
    answer.stone("ab", 'B').stone("ba", 'B', 1).stone("cc", 'W', 2).stone("aa", 'B', 3);
    const DgrFamily f{put("9.dgr", base.bytes()), {put("9.dgr", base.bytes()), put("9a.dgr", answer.bytes())}, {}};
    // B[aa] must stay in the line: whether a point is taken depends on the position at that move,
    // not on the base.
    EXPECT_EQ(dgr_family_to_sgf(f), "(;FF[4]GM[1]CA[UTF-8]SZ[5]AB[ab]AW[aa];B[ba];W[cc];B[aa];EKFR[1])\n");
}

TEST_F(DgrFamilyTest, RefusesMismatchedAnswersAndContinuationsWithoutAPrecedingFrame) {
    const QString base = put("9.dgr", DgrBuilder(5, 5).bytes());
    const QString answer = put("9a.dgr", DgrBuilder(5, 5).bytes());
    const QString wide = put("9b.dgr", DgrBuilder(6, 5).bytes());
    // The answer is 6 x 5 against a base of 5 x 5; one differing side is enough to be refused.
    EXPECT_EQ(error_of({base, {base, wide}, {}}), "DGR answer dimensions do not match the base diagram");
    // The first answer has just the base before it, so there is no frame it could continue.
    EXPECT_EQ(error_of({base, {base, answer}, {{1, 1}}}), "DGR continuation Var 1 has no preceding frame");
    // The family has two answers, so number 3 names none of them and ends in the same message.
    EXPECT_EQ(error_of({base, {base, answer, answer}, {{3, 1}}}), "DGR continuation Var 3 has no preceding frame");
    // The message gives the file name without its folder, which keeps it independent of the
    // temporary path.
    EXPECT_EQ(error_of({base, {base, put("bad.dgr", "short")}, {}}), "DGR file is too short: bad.dgr");
    EXPECT_EQ(error_of({}), "DGR family has no files");
    // A missing file raises a type of its own, so this case tests the type and does not go through
    // error_of.
    EXPECT_THROW(dgr_family_to_sgf({base, {dir.filePath("gone.dgr")}, {}}), eklo::core::FileNotFoundError);
}

} // namespace
} // namespace eklo::problems::dgr
