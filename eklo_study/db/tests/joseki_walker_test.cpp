/*
 * Steps through a joseki tree with JosekiDatabaseV2, which keeps a current position and the moves
 * that led to it on top of the stored tree. make_move and undo_move shift that position, and many
 * getters answer for it when no id is given. Edits go through the same object, so deleting a
 * variation must also repair the position when it lies on the path.
 */
#include "eklo_study/db/joseki_database_v2.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// 4-4; replies 3-6 and 6-3; below 3-6 the extension 3-9 and a tenuki.
class JosekiWalkerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JosekiDatabaseV2 db{dir.filePath("tree.db")};
    // Members are initialised in the order of declaration, so a move must come after the parent
    // whose id it uses. Adding through db.tree leaves the walker at the start.
    qint64 root = db.tree->add_move(std::nullopt, "B", 4, 4);
    qint64 approach = db.tree->add_child(root, 3, 6);
    qint64 other = db.tree->add_child(root, 6, 3);
    qint64 extension = db.tree->add_child(approach, 3, 9);
    qint64 tenuki = db.tree->add_child(approach, 0, 0);
};

} // namespace

TEST(JosekiWalkerEmpty, NewTreeHasNothingToOffer) {
    QTemporaryDir dir;
    JosekiDatabaseV2 db(dir.filePath("tree.db"));
    EXPECT_TRUE(db.get_next_moves().isEmpty());
    const auto info = db.get_database_info();
    EXPECT_EQ(info.total_patterns, 0);
    EXPECT_EQ(info.total_moves, 0);
    EXPECT_EQ(info.root_positions, 0);
    EXPECT_EQ(info.version, "2.0");
    // The colour is that of the last move made, not of the side to move. At the start it is "W",
    // which leaves Black to play.
    EXPECT_EQ(db.get_move_color(), "W");
    EXPECT_EQ(db.get_move_quality(), "norm");
    EXPECT_EQ(db.get_position_eval(), "even");
    EXPECT_EQ(db.get_move_comment(), "");
    EXPECT_FALSE(db.get_statistics());
}

TEST_F(JosekiWalkerTest, StepsForwardAndBackWithColoursOfTheSideToMove) {
    EXPECT_EQ(db.get_next_moves(), (QList<JosekiEntry>{{"B", 4, 4}}));
    EXPECT_TRUE(db.make_move(4, 4));
    EXPECT_EQ(db.get_move_color(), "B");
    EXPECT_EQ(db.get_next_moves(), (QList<JosekiEntry>{{"W", 3, 6}, {"W", 6, 3}}));
    EXPECT_TRUE(db.make_move(3, 6));
    EXPECT_EQ(db.get_next_moves(), (QList<JosekiEntry>{{"B", 3, 9}, {"B", 0, 0}}));
    // A point the tree lacks is refused, and the position and sequence stay as they were.
    EXPECT_FALSE(db.make_move(10, 10));
    EXPECT_EQ(db.get_current_position(), approach);
    EXPECT_EQ(db.get_move_sequence().size(), 2);
    EXPECT_TRUE(db.undo_move());
    EXPECT_EQ(db.get_current_position(), root);
    EXPECT_EQ(db.get_move_sequence(), (QList<std::pair<int, int>>{{4, 4}}));
    EXPECT_TRUE(db.undo_move());
    EXPECT_FALSE(db.undo_move());
    // Entering the move counted as one view; the refused move and the steps back added none.
    EXPECT_EQ(db.tree->get_statistics(approach)->view_count, 1);
    // The search starts from the beginning of the tree, whatever the walker's position.
    EXPECT_EQ(db.search_position({{4, 4}, {3, 6}, {0, 0}}), tenuki);
    EXPECT_FALSE(db.search_position({{4, 4}, {9, 9}}));
    EXPECT_FALSE(db.search_position({}));
    EXPECT_EQ(db.get_all_variations().size(), 1u);
    EXPECT_EQ(db.get_database_info().total_moves, 5);
}

TEST_F(JosekiWalkerTest, TeacherVariationsAndComments) {
    const qint64 at_start = db.add_variation(16, 4, "joseki", "even", QString("Other corner"));
    // The key is built from the parent's id, x and y, with 0 as the parent for a first move.
    EXPECT_EQ(db.tree->get_move(at_start)->comment_key, "teacher_0_16_4");
    db.make_move(4, 4);
    const qint64 added = db.add_variation(4, 4 + 3, "norm", "even", QString("x"));
    EXPECT_EQ(db.tree->get_move(added)->comment_key, QString("teacher_%1_4_7").arg(root));
    EXPECT_EQ(db.get_current_position(), root);
    EXPECT_EQ(db.get_move_comment(added), "x");
    EXPECT_EQ(db.get_move_short_comment(added), "");

    // An empty text is a value, unlike nullopt, so a comment row is written under a key made from
    // the move's id.
    db.update_variation(other, std::nullopt, std::nullopt, QString(""));
    EXPECT_EQ(db.tree->get_move(other)->comment_key, QString("update_%1").arg(other));
    EXPECT_EQ(db.tree->get_comment(QString("update_%1").arg(other))->full_comment, "");
    db.update_variation(other, QString("bad"), QString(""));
    EXPECT_EQ(db.get_move_quality(other), "bad");
    EXPECT_EQ(db.get_position_eval(other), "");
}

TEST_F(JosekiWalkerTest, DeletingAVariationOnThePathStepsBackToItsParent) {
    db.make_move(4, 4);
    db.make_move(3, 6);
    db.make_move(3, 9);
    db.delete_variation(other); // off the path: nothing moves
    EXPECT_EQ(db.get_current_position(), extension);
    // The current position lies below the deleted move, so the walker goes back to that move's
    // parent and the sequence is cut to match.
    db.delete_variation(approach);
    EXPECT_EQ(db.get_current_position(), root);
    EXPECT_EQ(db.get_move_sequence(), (QList<std::pair<int, int>>{{4, 4}}));
    EXPECT_TRUE(db.get_next_moves().isEmpty());
    EXPECT_EQ(JosekiDatabase::get_move_color(0), "B");
}
