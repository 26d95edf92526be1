/*
 * Builds variation rows from SGF text and compares them with the rows a reader should see. The SGF
 * is imported into a tree, the tree is numbered, and the rows are built from the root pointer and
 * that numbering. The first test flattens the rows to strings; the second keeps the row objects,
 * because it looks up chains and moves by node pointer. The imported problem owns the nodes, so it
 * has to outlive the rows.
 */
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/variants_tree_rows.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;

namespace {

QStringList row_lines(const QString &sgf) {
    // The result holds strings alone, so it stays valid after the imported tree is freed on
    // return.
    auto p = import_problem_sgf(sgf);
    const auto rows = build_variant_rows(p.root.get(), variation_numbering(p.root.get()), 1);
    QStringList out;
    for (const VariantRow &r : rows.rows) out << r.text + " | " + r.moves + " | " + r.name;
    return out;
}

} // namespace

TEST(VariantsTreeRows, RowTextsMovesAndNames) {
    struct Case {
        QString sgf;
        QStringList rows;
    };
    // In the first case six moves fold to the first two, an ellipsis and the sixth. In the second,
    // EKFR 4 gives W[cc] number 4, so the untagged branch after it becomes 5.
    const Case cases[] = {
        {"(;AB[aa];B[bb];W[cc];B[dd];W[ee];B[ff];W[gg])", {"Position |  | ", "V1 | ●1 BB  ○2 CC  …  ○6 GG | "}},
        {"(;AB[aa](;B[bb]N[Good]TE[1];W[cc]EKFR[4])(;B[dd]C[wrong]))",
         // The title ends the first chain; the frame's own row follows it.
         {"Position |  | ", "V4 | ●1 BB | Good  ✓", "V4 frame | ○2 CC | [display frame 4]", "V5 | ●1 DD | Mistake  ✗"}},
        {"(;AB[aa]EKFR[1];B[bb]N[x](;N[Continuation]EKST[1])(;W[cc])(;W[dd])(;W[ee]))",
         // The root is frame 1; the continuation and the three leaves are numbered on from 2.
         {"Position |  | ", "V2–V5 | ●1 BB | x",
          "Static | previous moves static; next move 1 | Continuation  [previous stones static; numbering from 1]",
          "V3 | ○2 CC | ", "V4 | ○2 DD | ", "V5 | ○2 EE | "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        EXPECT_EQ(row_lines(c.sgf).join("\n").toStdString(), c.rows.join("\n").toStdString());
    }
}

TEST(VariantsTreeRows, ActiveChainUnfoldsAndPathStatus) {
    auto p = import_problem_sgf("(;AB[aa];B[bb];W[cc];B[dd];W[ee];B[ff];W[gg])");
    const auto numbering = variation_numbering(p.root.get());
    const auto rows = build_variant_rows(p.root.get(), numbering, 1);
    // Three steps down from the root: B[bb], W[cc], B[dd]. This is move 3, inside the folded part
    // of the chain.
    ProblemNode *third = p.root->children.front()->children.front()->children.front().get();
    const VariantRow *chain = active_chain_row(rows, third);
    ASSERT_NE(chain, nullptr);
    const auto moves = move_rows_of(rows, *chain);
    // One row for each move from B[bb] to W[gg], so index 2 is the third move.
    ASSERT_EQ(moves.size(), 6u);
    EXPECT_EQ(moves[2].text, "●3");
    EXPECT_EQ(moves[2].moves, "●3 DD");
    EXPECT_EQ(variant_path_status(rows, numbering, p.root.get(), third, 0), "V1 · move 3");
    EXPECT_EQ(variant_path_status(rows, numbering, p.root.get(), p.root.get(), 0), "Position");
    ProblemNode *last = moves.back().node;
    EXPECT_EQ(active_chain_row(rows, last), nullptr); // the chain's last node folds it
}
