#include "eklo_problems/ingest/answer_tree_merge.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

QString error_of(const std::vector<QString> &sgfs) {
    try {
        merge_sgf_answer_trees(sgfs);
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(AnswerTreeMerge, EqualMovesMergeAndOthersBecomeVariations) {
    EXPECT_EQ(merge_sgf_answer_trees({"(;SZ[19]AB[aa][ba];B[bb];W[cc])", "(;SZ[19]AB[ba][aa];B[bb];W[dd])"}),
              "(;SZ[19]AB[aa][ba];B[bb](;W[cc])(;W[dd]))");
    // Comments of both sides stay, one already there is not repeated; escapes survive the round trip.
    EXPECT_EQ(merge_sgf_answer_trees(
                  {"(;AB[aa];B[bb]C[good])", "(;AB[aa];B[bb]C[good])", "(;AB[aa];B[bb]C[right \\] here])"}),
              "(;AB[aa];B[bb]C[good\n---\nright \\] here])");
    // A setup node below the root folds into it; a missing SZ equals SZ[19].
    EXPECT_EQ(merge_sgf_answer_trees({"(;SZ[19];AB[aa]C[setup];B[bb])", "(;AB[aa];B[cc])"}),
              "(;SZ[19]AB[aa]C[setup](;B[bb])(;B[cc]))");
    // Nodes without a move match by their other properties.
    EXPECT_EQ(merge_sgf_answer_trees({"(;AB[aa];B[bb](;TR[aa]C[x])(;W[cc]))", "(;AB[aa];B[bb];TR[aa]C[y])"}),
              "(;AB[aa];B[bb](;TR[aa]C[x\n---\ny])(;W[cc]))");
    // Unterminated input is read as far as it goes.
    EXPECT_EQ(merge_sgf_answer_trees({"(;AB[aa];B[bb])", "(;AB[aa];B[cc]"}), "(;AB[aa](;B[bb])(;B[cc]))");
}

TEST(AnswerTreeMerge, RefusedInputs) {
    const std::pair<std::vector<QString>, const char *> cases[] = {
        {{}, "at least one SGF is required"},
        {{"(;AB[aa])", "  "}, "cannot merge an empty or invalid SGF"},
        {{"(;SZ[19];B[aa])", "(;SZ[19];B[bb])"}, "automatic merging of empty initial positions is not allowed"},
        {{"(;SZ[19]AB[aa])", "(;SZ[13]AB[aa])"}, "SGF files do not have the same static position"},
        {{"(;AB[aa])", "(;AB[aa]AW[bb])"}, "SGF files do not have the same static position"},
    };
    for (const auto &[sgfs, message] : cases) EXPECT_EQ(error_of(sgfs), message) << message;
    EXPECT_THROW(sgf_static_position_key(""), eklo::core::ValueError);
    EXPECT_EQ(sgf_static_position_key("(;SZ[19:19]AB[aa])"), sgf_static_position_key("(;AB[aa])"));
    EXPECT_EQ(sgf_static_position_key("(;AW[bb][aa];AB[cc])"), (StaticPositionKey{{"19"}, {"cc"}, {}, {"aa", "bb"}}));
}

TEST(AnswerTreeMerge, DeepLinesWithoutRecursion) {
    QString a = "(;SZ[19]AB[aa]", b = a;
    for (int i = 0; i < 10000; ++i) {
        a += i % 2 ? ";W[cc]" : ";B[bb]";
        b += i % 2 ? ";W[cc]" : ";B[bb]";
    }
    a += ";B[dd])";
    b += ";B[ee])";
    const QString merged = merge_sgf_answer_trees({a, b});
    EXPECT_TRUE(merged.endsWith("(;B[dd])(;B[ee]))"));
    EXPECT_EQ(merged.count(';'), 10003);
}

// Two MadLab problems on one position with different targets ("capture M7 ('a')", "capture K6
// ('a')") stay two problems; one source that marks nothing merges with one that marks the targets.
TEST(AnswerTreeMerge, StartsMarkingDifferentTargetsAreNotMerged) {
    const auto read = [](const char *name) {
        return eklo::shared::read_sgf_file(QStringLiteral(EKLO_TEST_DATA_DIR "/") + name);
    };
    const QString a118 = read("madlab_a118.sgf");
    const QString a122 = read("madlab_a122.sgf");
    EXPECT_EQ(error_of({a118, a122}), "SGF files mark different points of the position");
    EXPECT_EQ(error_of({a118, a118}), QString());
    EXPECT_EQ(merge_sgf_answer_trees({"(;AB[aa]LB[cc:a];B[bb])", "(;AB[aa];B[dd])"}),
              "(;AB[aa]LB[cc:a](;B[bb])(;B[dd]))");
    EXPECT_EQ(error_of({"(;AB[aa]TR[cc];B[bb])", "(;AB[aa]TR[dd];B[bb])"}),
              "SGF files mark different points of the position");
}
