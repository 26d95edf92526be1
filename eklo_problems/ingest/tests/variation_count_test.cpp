#include "eklo_problems/ingest/variation_count.h"

#include "eklo_problems/ingest/answer_tree_merge.h"
#include "eklo_problems/ingest/problem_normalization.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

// Merges `records` one by one into the tree of the first, as an import merges them into a problem,
// and after each merge holds the count kept up to date against the tree counted whole and its
// text counted again. Returns the last count.
int merged_count(const QStringList &records) {
    std::unique_ptr<eklo::shared::SGFNode> tree = read_answer_tree(records.value(0));
    EXPECT_TRUE(tree);
    if (!tree) return -1;
    auto kept = std::make_unique<VariationCount>(*tree);
    for (qsizetype i = 1; i < records.size(); ++i) {
        const auto added = read_answer_tree(records[i]);
        const AnswerTreeMergeReport report = merge_answer_tree_into(*tree, *added);
        if (report.moves_changed) {
            kept = std::make_unique<VariationCount>(*tree);
        } else {
            for (const auto &branch : report.branches)
                kept->add_branch(*branch.parent, *branch.child, branch.parent_was_leaf);
        }
        const int whole = count_solution_variations(*tree);
        EXPECT_EQ(kept->value(), whole) << "after record " << i << ": " << records[i].toStdString();
        EXPECT_EQ(count_solution_variations(eklo::shared::write_sgf(*tree)), whole) << "after record " << i;
    }
    return kept->value();
}

} // namespace

TEST(VariationCount, FollowsEveryMergeOfRealGames) {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/gnugo_two_stone_games.sgf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // GNU Go's games from two handicap stones, in their canonical form as an import merges them.
    QStringList records;
    for (const QString &game : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
        records << normalize_problem_sgf(game, QStringLiteral("full_board")).sgf;
    ASSERT_GE(records.size(), 60);
    // Games that meet in their first moves and part later: every merge adds a line of its own.
    EXPECT_GE(merged_count(records), 50);
    // Each game merged twice: the second time adds nothing.
    QStringList twice = records.mid(0, 20);
    twice += records.mid(0, 20);
    EXPECT_EQ(merged_count(twice), merged_count(records.mid(0, 20)));
}

TEST(VariationCount, BranchesThatMeetLeaveOrReachSequencesOfOthers) {
    const std::pair<QStringList, int> cases[] = {
        // A line that ends in two nodes without moves is one sequence; one of them going on keeps it.
        {{"(;AB[aa];B[bb](;TR[cc])(;SQ[cc]))", "(;AB[aa];B[bb];TR[cc];W[dd])"}, 2},
        // A leaf going on loses its sequence; the line of a mark node reaches a sequence there is.
        {{"(;AB[aa];B[bb];W[cc])", "(;AB[aa];B[bb];W[cc];B[dd])", "(;AB[aa];B[bb];W[cc];TR[ee])"}, 2},
        {{"(;AB[aa];B[bb];W[cc])", "(;AB[aa];B[bb];TR[dd];W[cc])"}, 1},
        // A node that gains the other colour's move changes the sequences under it.
        {{"(;AB[aa];B[bb];W[cc])", "(;AB[aa];B[bb]W[dd];W[cc])", "(;AB[aa];B[bb];W[ee])"}, 2},
        {{"(;AB[aa];B[bb])", "(;AB[aa]W[cc];B[bb])"}, 1},
        {{"(;AB[aa](;B[bb])(;B[bb]W[cc]))", "(;AB[aa];B[bb]W[cc])"}, 1},
        // Two equal moves of one record: the second goes into the branch the first appended, and the
        // branch is counted once, also when it goes on later.
        {{"(;AB[aa];B[bb])", "(;AB[aa](;B[cc];W[dd])(;B[cc];W[ee]))", "(;AB[aa];B[cc];W[ee];B[ff])"}, 3},
        // Passes and moves of other forms, a tree with no move at first.
        {{"(;AB[aa]C[x])", "(;AB[aa];B[];W[tt])", "(;AB[aa];B[];W[ss])", "(;AB[aa];B[aa:bb])"}, 3},
        // A record that adds nothing, and one whose node merges only its comment.
        {{"(;AB[aa];B[bb];W[cc])", "(;AB[aa];B[bb];W[cc])", "(;AB[aa];B[bb]C[x];W[cc])"}, 1},
    };
    for (const auto &[records, count] : cases)
        EXPECT_EQ(merged_count(records), count) << records.join(u' ').toStdString();
}

TEST(VariationCount, TheMergeReportsWhatItChanged) {
    const auto report_of = [](const char *merged, const char *other) {
        auto tree = read_answer_tree(QString::fromUtf8(merged));
        return merge_answer_tree_into(*tree, *read_answer_tree(QString::fromUtf8(other)));
    };
    const AnswerTreeMergeReport same = report_of("(;AB[aa];B[bb]C[x])", "(;AB[aa];B[bb]C[x])");
    EXPECT_FALSE(same.changed());
    EXPECT_FALSE(same.moves_changed);
    const AnswerTreeMergeReport comment = report_of("(;AB[aa];B[bb]C[x])", "(;AB[aa];B[bb]C[y])");
    ASSERT_EQ(comment.changed_nodes.size(), 1u);
    EXPECT_EQ(comment.changed_nodes[0].names, QStringList{"C"});
    EXPECT_TRUE(comment.branches.empty());
    EXPECT_FALSE(comment.moves_changed);
    const AnswerTreeMergeReport branch = report_of("(;AB[aa];B[bb])", "(;AB[aa];B[bb];W[cc])");
    ASSERT_EQ(branch.branches.size(), 1u);
    EXPECT_TRUE(branch.branches[0].parent_was_leaf);
    EXPECT_TRUE(branch.changed_nodes.empty());
    EXPECT_TRUE(report_of("(;AB[aa];B[bb])", "(;AB[aa];B[bb]W[cc])").moves_changed);
    // A second value of a move the node has leaves its sequence as it was.
    EXPECT_FALSE(report_of("(;AB[aa];B[bb])", "(;AB[aa];B[bb][cc])").moves_changed);
}
