/*
 * Exercises EkloJosekiTree, the database of joseki moves, on a fresh file for each fixture test.
 * Moves are rows joined by parent, first-child and next-sibling ids, and each test builds a small
 * tree and reads it back by id, by path or by position hash. The hash ties the parts together: it
 * lets a position reached in another order be found as a transposition, so it has to stay right
 * when stones are moved. Deleting a move must also clear its subtree and the rows in other tables
 * that refer to it.
 */
#include "eklo_study/db/eklo_joseki_tree.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

class JosekiTreeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<EkloJosekiTree> tree = create_eklo_joseki_db(dir.filePath("tree.db"));

    // Reduces moves to their ids, so that a comparison covers both the membership and the order of
    // a list.
    std::vector<qint64> ids(const std::vector<JosekiMove> &moves) {
        std::vector<qint64> out;
        for (const auto &m : moves) out.push_back(m.move_id);
        return out;
    }
    // Counts rows directly over the tree's own connection, which shows leftovers that the tree's
    // lookups would not return. The table name is joined into the text because SQL parameters can
    // bind values but not identifiers.
    int count(const QString &table) {
        return tree->conn->execute("SELECT COUNT(*) FROM " + table).fetchall().front()[0].toInt();
    }
};

} // namespace

TEST_F(JosekiTreeTest, NewTreeIsEmptyAndReopeningKeepsMoves) {
    EXPECT_TRUE(tree->get_children(std::nullopt).empty());
    EXPECT_EQ(tree->get_total_moves(), 0);
    const qint64 root = tree->add_move(std::nullopt, "B", 3, 3);
    // Destroys the first tree before the same file is opened again, so the move must be read from
    // disk.
    tree.reset();
    EkloJosekiTree again(dir.filePath("tree.db"));
    EXPECT_EQ(again.get_total_moves(), 1);
    // A first move added without a quality is stored as "joseki", whereas a reply gets "norm".
    EXPECT_EQ(again.get_move(root)->move_quality, "joseki");
}

TEST_F(JosekiTreeTest, ColoursFollowDepthAndChildrenLinkInOrder) {
    const qint64 root = tree->add_move(std::nullopt, "B", 3, 3);
    const qint64 reply = tree->add_move(root, "W", 16, 16);
    EXPECT_EQ(tree->get_move_color(root), "B");
    EXPECT_EQ(tree->get_move_color(reply), "W");
    EXPECT_EQ(tree->get_move(root)->first_child_id, reply);
    EXPECT_EQ(tree->get_move(reply)->move_quality, "norm");

    const qint64 b = tree->add_child(root, 4, 4);
    const qint64 c = tree->add_child(root, 5, 5, "norm", "even", std::nullopt, "auto");
    const qint64 first = tree->add_child(root, 6, 6, "norm", "even", std::nullopt, "start");
    // "start" puts a child ahead of its siblings and "auto" puts it behind them, as the default
    // does. The order therefore differs from the order of the ids: first was added last.
    EXPECT_EQ(ids(tree->get_children(root)), (std::vector<qint64>{first, reply, b, c}));
    EXPECT_EQ(tree->get_total_moves(), 5);
    // The list of siblings includes the move itself.
    EXPECT_EQ(ids(tree->get_siblings(b)), ids(tree->get_children(root)));
    EXPECT_TRUE(tree->get_siblings(999).empty());
    EXPECT_EQ(tree->find_child_at_position(root, 4, 4), b);
    EXPECT_FALSE(tree->find_child_at_position(root, 9, 9));

    // Root moves are listed by id, with no sibling links between them.
    const qint64 second_root = tree->add_move(std::nullopt, "B", 4, 4);
    EXPECT_EQ(ids(tree->get_children(std::nullopt)), (std::vector<qint64>{root, second_root}));
    EXPECT_FALSE(tree->get_move(root)->next_sibling_id);
}

TEST_F(JosekiTreeTest, PathsSequencesAndLookupsByMoves) {
    const qint64 a = tree->add_move(std::nullopt, "B", 16, 4);
    const qint64 b = tree->add_child(a, 14, 3);
    const qint64 c = tree->add_child(b, 17, 6);
    EXPECT_EQ(ids(tree->get_path_to_root(c)), (std::vector<qint64>{c, b, a}));
    // The path of rows runs from the move up to the root, but the coordinates run from the first
    // move down.
    EXPECT_EQ(tree->get_move_sequence(c), (std::vector<std::pair<int, int>>{{16, 4}, {14, 3}, {17, 6}}));
    EXPECT_EQ(tree->get_position_by_moves({{"B", 16, 4}, {"B", 14, 3}})->move_id, b); // colour not compared
    EXPECT_FALSE(tree->get_position_by_moves({{"B", 16, 4}, {"W", 3, 3}}));
    EXPECT_FALSE(tree->get_position_by_moves({}));
    // The third number is the colour, 1 for Black and 2 for White, and it alternates with depth
    // starting from Black.
    EXPECT_EQ(tree->get_move(c)->position_hash, compute_position_hash({{16, 4, 1}, {14, 3, 2}, {17, 6, 1}}));
}

TEST_F(JosekiTreeTest, TenukiCountsForTheSideToMove) {
    const qint64 a = tree->add_move(std::nullopt, "B", 4, 4);
    const qint64 t = tree->add_child(a, 0, 0);
    EXPECT_TRUE(tree->is_tenuki(t));
    EXPECT_FALSE(tree->is_tenuki(a));
    EXPECT_FALSE(tree->is_tenuki(12345));
    EXPECT_EQ(tree->get_move_color(t), "W");
    // A tenuki is stored at (0, 0) and enters the hash as White's turn. Without it the position
    // would hash like its parent's, and the two would be taken for the same one although the side
    // to move differs.
    EXPECT_EQ(tree->get_move(t)->position_hash, compute_position_hash({{4, 4, 1}, {0, 0, 2}}));
    EXPECT_NE(tree->get_move(t)->position_hash, tree->get_move(a)->position_hash);
}

TEST_F(JosekiTreeTest, TranspositionsAreFoundOnceAndListedWithTheirParents) {
    // 4-4, 3-16 / 16-3 reached in the other order.
    const qint64 a = tree->add_move(std::nullopt, "B", 4, 4);
    const qint64 a2 = tree->add_child(a, 16, 16);
    const qint64 a3 = tree->add_child(a2, 16, 4);
    const qint64 b = tree->add_move(std::nullopt, "B", 16, 4);
    const qint64 b2 = tree->add_child(b, 16, 16);
    // Black holds (4, 4) and (16, 4) and White (16, 16) in both lines, so the hash matches a3. No
    // move is created; one row records b2 as a further parent of a3, and false says that the move
    // already existed.
    const auto [found, made] = tree->find_or_create_transposition(b2, 4, 4);
    EXPECT_EQ(found, a3);
    EXPECT_FALSE(made);
    EXPECT_EQ(count("joseki_transpositions"), 1);
    tree->find_or_create_transposition(b2, 4, 4); // logged, not doubled
    EXPECT_EQ(count("joseki_transpositions"), 1);
    const qint64 c = tree->add_move(std::nullopt, "B", 10, 10);
    tree->add_transposition(a3, c);
    // The real parent a2 leads, followed by the linked parents in the order they were added.
    EXPECT_EQ(tree->get_all_parents(a3), (QList<qint64>{a2, b2, c}));
    EXPECT_TRUE(tree->get_all_parents(999).isEmpty());
    EXPECT_EQ(tree->find_moves_by_hash(tree->get_move(a3)->position_hash).size(), 1u);

    // No stored position matches this one, so an ordinary child of b2 is made and the flag is
    // true.
    const auto [fresh, new_move] = tree->find_or_create_transposition(b2, 3, 3);
    EXPECT_TRUE(new_move);
    EXPECT_EQ(tree->get_move(fresh)->parent_id, b2);
}

TEST_F(JosekiTreeTest, DeletingKeepsTheChainWholeAndTakesItsRowsAlong) {
    const qint64 root = tree->add_move(std::nullopt, "B", 4, 4);
    const qint64 first = tree->add_child(root, 3, 6);
    const qint64 middle = tree->add_child(root, 6, 3);
    const qint64 last = tree->add_child(root, 3, 3);
    const qint64 below = tree->add_child(middle, 7, 3);
    tree->increment_view_count(below);
    tree->add_source(below, "EN", "Book");
    // These two rows name below in different roles, once as the move reached and once as the
    // additional parent. Deleting has to look for it in both columns.
    tree->add_transposition(below, first);
    tree->add_transposition(last, below);

    tree->delete_move(middle);
    // The sibling chain ran first, middle, last. Removing middle must join first to last, or last
    // would drop out of the list.
    EXPECT_EQ(ids(tree->get_children(root)), (std::vector<qint64>{first, last}));
    EXPECT_FALSE(tree->get_move(below));
    EXPECT_EQ(count("joseki_statistics"), 0);
    EXPECT_EQ(count("joseki_sources"), 0);
    EXPECT_EQ(count("joseki_transpositions"), 0);

    tree->delete_move(first);
    // The deleted move was the head of the chain, so here it is the parent's link that must pass
    // to the next sibling.
    EXPECT_EQ(tree->get_move(root)->first_child_id, last);
    EXPECT_EQ(ids(tree->get_children(root)), (std::vector<qint64>{last}));
    tree->delete_move(root);
    EXPECT_EQ(tree->get_total_moves(), 0);
}

TEST_F(JosekiTreeTest, MovingAStoneRehashesItsSubtree) {
    const qint64 root = tree->add_move(std::nullopt, "B", 4, 4);
    const qint64 reply = tree->add_child(root, 3, 6);
    const qint64 next = tree->add_child(reply, 6, 3);
    // The two stones swap places in two calls, and between them both moves sit on (6, 3). Changing
    // reply alters the position of next as well, so the hashes below a moved stone need
    // recomputing too.
    tree->update_move_coordinates(reply, 6, 3);
    tree->update_move_coordinates(next, 3, 6);
    EXPECT_EQ(tree->get_move(reply)->position_hash, compute_position_hash({{4, 4, 1}, {6, 3, 2}}));
    EXPECT_EQ(tree->get_move(next)->position_hash, compute_position_hash({{4, 4, 1}, {6, 3, 2}, {3, 6, 1}}));
    // The same position added fresh is found as a transposition of the moved one.
    const qint64 other = tree->add_move(std::nullopt, "B", 4, 4);
    const qint64 other_reply = tree->add_child(other, 6, 3);
    // The search goes by stored hashes, so a stale one on next would make this create a second
    // move instead of finding it.
    EXPECT_EQ(tree->find_or_create_transposition(other_reply, 3, 6).first, next);
}

TEST_F(JosekiTreeTest, UpdatesWriteOnlyWhatIsGiven) {
    const qint64 m = tree->add_move(std::nullopt, "B", 4, 4);
    tree->update_move(m, std::nullopt, "good_black", std::nullopt, true);
    auto row = *tree->get_move(m);
    EXPECT_EQ(row.move_quality, "joseki");
    EXPECT_EQ(row.position_eval, "good_black");
    EXPECT_TRUE(row.possible_tenuki);
    EXPECT_FALSE(row.shicho_breaker);
    // With nothing given, the row must stay unchanged. An UPDATE with an empty SET list is not
    // valid SQL, so this call needs its own handling.
    tree->update_move(m);
    EXPECT_EQ(tree->get_move(m)->position_eval, "good_black");
}

TEST_F(JosekiTreeTest, CommentsSourcesAndStatistics) {
    const qint64 m = tree->insert_move(4, 4, std::nullopt, "norm", "even", QString("k1"));
    tree->add_comment("k1", "RU", "коротко", "полностью");
    const auto english = tree->get_move_with_comment(m);
    // Comments are stored by key and language. This key has Russian text but no English, so the
    // move is still returned, with its comment fields empty.
    EXPECT_FALSE(english->short_comment);
    EXPECT_EQ(tree->get_move_with_comment(m, "RU")->full_comment, "полностью");
    tree->update_comment("k1", "RU", "s", "f");
    EXPECT_EQ(tree->get_comment("k1", "RU")->short_comment, "s");
    EXPECT_FALSE(tree->get_comment("k1"));
    EXPECT_FALSE(tree->get_move_with_comment(999));

    tree->add_source(m, "EN", "Kogo");
    // A second source for the same move and language replaces the first, which is why "Kogo" is
    // missing from the full list below.
    tree->add_source(m, "EN", "Dictionary");
    tree->add_source(m + 1, "EN", "Dictionary");
    EXPECT_EQ(tree->get_source(m), "Dictionary");
    EXPECT_EQ(tree->get_all_sources(), (QStringList{"Dictionary"}));
    tree->delete_source(m, "EN");
    EXPECT_FALSE(tree->get_source(m));

    // There is no statistics row until the first view; the first increment creates it and the
    // second raises it to 2.
    EXPECT_FALSE(tree->get_statistics(m));
    tree->increment_view_count(m);
    tree->increment_view_count(m);
    const auto stats = *tree->get_statistics(m);
    EXPECT_EQ(stats.view_count, 2);
    // The fraction of a second may be absent, but if present it has six digits.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?$")
                    .match(stats.last_viewed)
                    .hasMatch())
        << stats.last_viewed.toStdString();
}

TEST(JosekiTreeOpening, MissingSchemaOpensOnWhatTheFileHas) {
    QTemporaryDir dir;
    // A schema file that is not found does not stop the opening. The error appears with the first
    // query, because the tables were never created.
    EkloJosekiTree tree(dir.filePath("bare.db"), dir.filePath("no_such_schema.sql"));
    EXPECT_THROW(tree.get_total_moves(), eklo::core::Error);
}
