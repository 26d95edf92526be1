/*
 * Imports joseki SGF text into a tree database in a temporary directory and checks the counts,
 * links and comments that result. Text goes through the fixture's parser into import_joseki_sgf,
 * which writes to the tree, and the tests then find the stored moves by walking coordinates.
 * Importing the same text again must add nothing, and an import that fails must leave the tree as
 * it stood.
 */
#include "eklo_study/db/joseki_sgf_import.h"

#include "eklo_core/errors.h"
#include "eklo_study/db/joseki_database_v2.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// The 3-4 point enclosed after a tenuki, reached again from the 3-5 point; a comment on the
// enclosure of the first line.
const char *const TRANSPOSED = "(;GM[1]FF[4]SZ[19](;B[cd];W[];B[ec]C[Enclosure])(;B[ec](;W[];B[cd])(;W[cd])))";

struct ImportTest : public ::testing::Test {
    QTemporaryDir dir;
    // dir is declared first because its path is needed here, and because members are destroyed in
    // reverse order: the database goes before its directory is removed.
    std::unique_ptr<EkloJosekiTree> tree = std::make_unique<EkloJosekiTree>(dir.filePath("tree.db"));
    JosekiSGFParser parser;

    JosekiImportStats import(const QString &sgf) { return import_joseki_sgf(*tree, *parser.parse(sgf)); }
    // Walks from the start, where nullopt stands for the position before the first move. nullopt
    // also comes back when a step has no child, so a caller has to test the result before using
    // it.
    std::optional<qint64> at(const QList<std::pair<int, int>> &points) {
        std::optional<qint64> position;
        for (const auto &[x, y] : points) {
            position = tree->find_child_at_position(position, x, y);
            if (!position) return std::nullopt;
        }
        return position;
    }
};

} // namespace

TEST_F(ImportTest, LinesBecomeMovesWithTenukiCommentsAndTheTransposition) {
    const auto stats = import(TRANSPOSED);
    // Three moves come from the first line and four from the second: B (5, 3), the tenuki, B (3,
    // 4) below it, and W (3, 4).
    EXPECT_EQ(stats.moves_added, 7);
    EXPECT_EQ(stats.tenuki_added, 2);
    EXPECT_EQ(stats.comments, 1);
    EXPECT_EQ(stats.transpositions, 1);
    EXPECT_EQ(tree->get_total_moves(), 7);

    const auto first = at({{3, 4}, {0, 0}, {5, 3}});
    const auto second = at({{5, 3}, {0, 0}, {3, 4}});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(tree->is_tenuki(*tree->get_move(*first)->parent_id));
    EXPECT_EQ(tree->get_move_color(*first), "B");
    const auto comment = tree->get_comment(*tree->get_move(*first)->comment_key);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->full_comment, "Enclosure");
    EXPECT_EQ(tree->get_move(*first)->position_hash, tree->get_move(*second)->position_hash);
    // The move's own parent is listed first, then the parent through which the other order reaches
    // it.
    EXPECT_EQ(tree->get_all_parents(*first),
              (QList<qint64>{*tree->get_move(*first)->parent_id, *tree->get_move(*second)->parent_id}));
    // Siblings keep the order of the file.
    const auto below = tree->get_children(at({{5, 3}}));
    ASSERT_EQ(below.size(), 2u);
    EXPECT_TRUE(below[0].is_tenuki());
    EXPECT_EQ(std::pair(below[1].x, below[1].y), std::pair(3, 4));
}

TEST_F(ImportTest, MovesTheTreeHoldsAreFollowedNotRepeated) {
    const qint64 root = tree->add_child(std::nullopt, 3, 4);
    tree->add_child(root, 0, 0);
    // Two of the seven moves are already there, B (3, 4) and the tenuki below it, which leaves 7 -
    // 2 = 5 to add.
    const auto stats = import(TRANSPOSED);
    EXPECT_EQ(stats.moves_followed, 2);
    EXPECT_EQ(stats.moves_added, 5);
    EXPECT_EQ(tree->get_children(std::nullopt).size(), 2u);
    const auto again = import(TRANSPOSED);
    EXPECT_EQ(again.moves_added, 0);
    EXPECT_EQ(again.transpositions, 0);
    EXPECT_EQ(tree->get_total_moves(), 7);
    EXPECT_EQ(tree->get_transpositions(*at({{3, 4}, {0, 0}, {5, 3}})).size(), 1);
}

TEST_F(ImportTest, ABrokenLineAddsNothingAtAll) {
    struct Case {
        const char *sgf;
        const char *message;
    };
    const Case cases[] = {
        {"(;GM[1](;B[dd];W[cf];B[fc])(;B[cc];W[tt];B[dd]))", "Joseki SGF: a node without a move after B (3, 3)"},
        {"(;GM[1](;B[dd];W[cf])(;B[cc];B[dd]))", "Joseki SGF: B (4, 4) after B (3, 3), where W is to play"},
        {"(;GM[1];W[dd])", "Joseki SGF: W (4, 4) after the start, where B is to play"},
        {"(;GM[1]FF[4])", "The joseki SGF holds no moves"},
    };
    // The first two cases open with this same point, so a reply left over from their good
    // variation would show up below it.
    const qint64 kept = tree->add_child(std::nullopt, 4, 4);
    for (const auto &c : cases) {
        try {
            import(c.sgf);
            ADD_FAILURE() << c.sgf;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // Moves added before the broken node are taken back with the whole import.
        EXPECT_EQ(tree->get_total_moves(), 1) << c.sgf;
        EXPECT_TRUE(tree->get_children(kept).empty()) << c.sgf;
    }
}
