/*
 * Checks that a position read from SGF is reduced to one form whatever its orientation, and that
 * its hashes, stones, ko and side to move follow from the replay. The tests hand SGF text, at
 * times with a variation path and a move limit, to canonical_position_from_sgf and look at the
 * identity it returns. Only the golden case holds literal hashes; elsewhere the hashes of two
 * inputs are compared, so a change to the hash format shows up there alone.
 */
#include "eklo_knowledge/positions.h"
#include "eklo_knowledge/tests/error_text.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <gtest/gtest.h>

using namespace eklo::knowledge;
using eklo::knowledge::testing::error_text;

namespace {

// The one-stone set-up of a 9x9 board, in each of its eight orientations.
QString one_stone(int x, int y, const QString &to_play = "W") {
    // Coordinates count from zero, column first, so (6, 2) becomes "gc".
    return QString("(;SZ[9]PL[%1]AB[%2])").arg(to_play, eklo::shared::sgf::point_text(x, y));
}

TEST(CanonicalPosition, GoldenNineByNineCase) {
    const auto c = canonical_position_from_sgf(one_stone(6, 2));
    // A stone on a diagonal is unmoved by the mirror along it, so two of the eight symmetries
    // carry gc to cc.
    EXPECT_EQ(c.symmetry, 3); // 3 and 4 both give the smallest key; the lower number wins
    EXPECT_EQ(c.move_count, 0);
    EXPECT_EQ(c.identity.canonical_sgf, "(;GM[1]FF[4]SZ[9]PL[W]AB[cc])");
    EXPECT_EQ(c.identity.canonical_hash, "6f02d29e2f2414a86bf13cab0a0675f427152615e21b946434a0fba01b888771");
    // No move was played, so there is no sequence to hash, though the position itself has a hash.
    EXPECT_EQ(c.identity.sequence_hash, "");
    EXPECT_EQ(c.identity.stones, (QJsonObject{{"B", QJsonArray{"cc"}}, {"W", QJsonArray{}}}));
    EXPECT_EQ(c.identity.ko_state, QJsonObject());
    EXPECT_EQ(c.identity.to_play, "W");

    const auto moved = canonical_position_from_sgf("(;SZ[9]RU[Japanese]KM[6.5];B[gc];W[])");
    EXPECT_EQ(moved.symmetry, 3);
    EXPECT_EQ(moved.move_count, 2);
    EXPECT_EQ(moved.identity.canonical_hash, "397e330bdb0cbe078bceebc334f815fdbbcd0f1a793ab0de81aa35a7eda5be24");
    EXPECT_EQ(moved.identity.sequence_hash, "275dc50dff608c3020bbec066d939a8ad528801548808d12b45c128b6da11769");
    EXPECT_EQ(moved.identity.ruleset, "Japanese");
    EXPECT_EQ(moved.identity.komi, 6.5);
    EXPECT_NO_THROW(moved.identity.validate());
}

TEST(CanonicalPosition, EveryOrientationGivesOneForm) {
    // An asymmetric shape: each orientation reports the lowest symmetry that maps it home.
    const QList<std::pair<int, int>> black{{2, 3}, {3, 3}, {5, 1}};
    // (4, 4) is the centre of a 9x9 board, which no symmetry moves, so only the black stones tell
    // the orientations apart.
    const QList<std::pair<int, int>> white{{4, 4}};
    const auto canonical = [&](int s) {
        QString sgf = "(;SZ[9]AB";
        for (auto [x, y] : black) {
            const auto p = apply_symmetry(s, x, y, 9);
            sgf += "[" + eklo::shared::sgf::point_text(p.first, p.second) + "]";
        }
        sgf += "AW";
        for (auto [x, y] : white) {
            const auto p = apply_symmetry(s, x, y, 9);
            sgf += "[" + eklo::shared::sgf::point_text(p.first, p.second) + "]";
        }
        return canonical_position_from_sgf(sgf + ")");
    };
    // Orientation 0 serves as the reference; the loop covers it again, together with the other
    // seven.
    const auto base = canonical(0);
    for (int s = 0; s < 8; ++s) {
        const auto c = canonical(s);
        EXPECT_EQ(c.identity.canonical_hash, base.identity.canonical_hash) << s;
        EXPECT_EQ(c.identity.canonical_sgf, base.identity.canonical_sgf) << s;
        // Mapping the stones of orientation s by the returned symmetry lands on the canonical stones.
        QStringList mapped;
        for (auto [x, y] : black) {
            const auto src = apply_symmetry(s, x, y, 9);
            // Two steps: s gives the point as it stood in the input, then the reported symmetry
            // carries that point into the canonical frame.
            const auto p = apply_symmetry(c.symmetry, src.first, src.second, 9);
            mapped << eklo::shared::sgf::point_text(p.first, p.second);
        }
        for (const QString &p : mapped) EXPECT_TRUE(c.identity.stones["B"].toArray().contains(p)) << s;
    }
}

TEST(CanonicalPosition, ReplayRules) {
    // Black "cb" takes the single white stone "bb" and stands alone with that point as its one
    // liberty: a ko, which later set-up does not clear and which is part of the key.
    const auto ko = canonical_position_from_sgf("(;SZ[5]AB[ba][ab][bc]AW[bb][ca][db][cc];B[cb];AB[ee])");
    // The same stones by set-up alone. PL[W] is needed because White is to move after Black's
    // capture, and the canonical SGF records the side to play.
    const auto same_stones = canonical_position_from_sgf("(;SZ[5]PL[W]AB[ba][ab][bc][cb][ee]AW[ca][db][cc])");
    EXPECT_TRUE(ko.identity.ko_state.contains("point"));
    EXPECT_EQ(ko.identity.canonical_sgf, same_stones.identity.canonical_sgf);
    // The SGF has no place for the ko, so equal SGF text does not mean an equal position; only the
    // hash tells these two apart.
    EXPECT_NE(ko.identity.canonical_hash, same_stones.identity.canonical_hash);
    // The captured stone stood at "bb", which is (1, 1) in the input's orientation, while the ko
    // point is reported in the canonical one and has to be mapped before comparing.
    const auto ko_point = apply_symmetry(ko.symmetry, 1, 1, 5);
    EXPECT_EQ(ko.identity.ko_state["point"].toString(), eklo::shared::sgf::point_text(ko_point.first, ko_point.second));
    // A pass afterwards leaves no ko.
    EXPECT_TRUE(
        canonical_position_from_sgf("(;SZ[5]AB[ba][ab][bc]AW[bb][ca][db][cc];B[cb];W[])").identity.ko_state.isEmpty());

    // Suicide is played out: the mover's chain goes, the move counts and the side changes.
    const auto suicide = canonical_position_from_sgf("(;SZ[5]AW[ba][ab];B[aa])");
    // The corner aa has just two neighbours, ba and ab, both white, so the black stone has no
    // liberty when it lands.
    EXPECT_EQ(suicide.move_count, 1);
    EXPECT_EQ(suicide.identity.to_play, "W");
    EXPECT_TRUE(suicide.identity.stones["B"].toArray().isEmpty());
    EXPECT_EQ(suicide.identity.stones["W"].toArray().size(), 2);
    // The sequence hash follows the moves and not the board: it is set although the played stone
    // is gone.
    EXPECT_FALSE(suicide.identity.sequence_hash.isEmpty());

    // "tt" on 19x19 is a pass and counts as a move.
    const auto pass = canonical_position_from_sgf("(;B[tt])");
    EXPECT_EQ(pass.move_count, 1);
    EXPECT_EQ(pass.identity.to_play, "W");
    // Without SZ the board is 19x19, and empty stone lists leave no AB or AW behind.
    EXPECT_EQ(pass.identity.canonical_sgf, "(;GM[1]FF[4]SZ[19]PL[W])");

    const auto empty = canonical_position_from_sgf("(;GM[1])");
    EXPECT_EQ(empty.identity.canonical_sgf, "(;GM[1]FF[4]SZ[19]PL[B])");
    EXPECT_EQ(empty.identity.sequence_hash, "");
}

TEST(CanonicalPosition, MoveLimitAndPath) {
    // Set-up and moves alternate here, so each limit shows which set-up nodes are still applied
    // around it.
    const QString sgf = "(;SZ[9]PL[W]AB[aa];AB[bb];W[cc];AB[dd];B[ee])";
    const auto none = canonical_position_from_sgf(sgf, {}, 0);
    EXPECT_EQ(none.move_count, 0);
    EXPECT_EQ(none.identity.to_play, "W");
    // A limit of 0 stops before the first move and not at the root: aa and the later set-up stone
    // bb are both there.
    EXPECT_EQ(none.identity.stones["B"].toArray().size(), 2);
    EXPECT_TRUE(none.identity.stones["W"].toArray().isEmpty());
    const auto one = canonical_position_from_sgf(sgf, {}, 1);
    EXPECT_EQ(one.move_count, 1);
    // After W[cc] the set-up of dd still counts; the replay stops only at B[ee], the move beyond
    // the limit.
    EXPECT_EQ(one.identity.stones["B"].toArray().size(), 3);
    // A negative limit acts as 0, whereas leaving the limit out plays the whole line, two moves.
    EXPECT_EQ(canonical_position_from_sgf(sgf, {}, -4).move_count, 0);
    EXPECT_EQ(canonical_position_from_sgf(sgf).move_count, 2);

    const QString tree = "(;SZ[9](;B[aa](;W[ab])(;W[ba]))(;B[ii]))";
    // Choice 1 leads to B[ii], which has no variations after it, so the surplus choices 5 and 7
    // are ignored.
    EXPECT_EQ(canonical_position_from_sgf(tree, {1, 5, 7}).identity.canonical_hash,
              canonical_position_from_sgf("(;SZ[9];B[ii])").identity.canonical_hash);
    // One choice for each branching: 0 takes B[aa], then 1 takes W[ba].
    EXPECT_EQ(canonical_position_from_sgf(tree, {0, 1}).identity.canonical_hash,
              canonical_position_from_sgf("(;SZ[9];B[aa];W[ba])").identity.canonical_hash);
    // With no path the first variation is followed at each branching.
    EXPECT_EQ(canonical_position_from_sgf(tree).identity.canonical_hash,
              canonical_position_from_sgf("(;SZ[9];B[aa];W[ab])").identity.canonical_hash);
}

TEST(CanonicalPosition, Errors) {
    const struct {
        QString sgf;
        QList<int> path;
        QString error;
    } cases[] = {
        {"", {}, "ValueError: SGF contains no game tree"},
        {"no tree here", {}, "ValueError: SGF contains no game tree"},
        {"(;SZ[53])", {}, "ValueError: Unsupported SGF board size: 53"},
        {"(;SZ[1])", {}, "ValueError: Unsupported SGF board size: 1"},
        {"(;SZ[9]AB[cc];W[cc])", {}, "ValueError: SGF move cc is played on an occupied point"},
        {"(;SZ[9](;B[aa])(;B[bb]))", {2}, "ValueError: Variation choice 2 is outside the SGF tree"},
        {"(;SZ[9](;B[aa])(;B[bb]))", {-1}, "ValueError: Variation choice -1 is outside the SGF tree"},
    };
    // Choices count from zero, so with two variations 2 is the first one out of range; unlike a
    // surplus choice after the end of a line, it is an error.
    for (const auto &c : cases)
        EXPECT_EQ(error_text([&] { canonical_position_from_sgf(c.sgf, c.path); }), c.error) << c.sgf.toStdString();
}

} // namespace
