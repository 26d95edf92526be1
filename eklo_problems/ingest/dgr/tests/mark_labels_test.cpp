// Mark labels of DGR diagrams made SGF marks in finished SGF text.
#include "eklo_problems/ingest/dgr/mark_labels.h"

#include <gtest/gtest.h>

namespace eklo::problems::dgr {
namespace {

TEST(MarkLabels, GlyphLabelsBecomeCrossesAndCircles) {
    const auto [text, counts] = normalise_mark_labels("(;SZ[9]LB[aa:і][bb:A]MA[cc]LB[dd:ґ][ee:B])\n");
    EXPECT_EQ(text, "(;SZ[9]LB[bb:A][ee:B]MA[cc][aa]CR[dd])\n");
    EXPECT_EQ(counts.value("MA"), 1);
    EXPECT_EQ(counts.value("CR"), 1);
    EXPECT_EQ(counts.value("blank"), 0);
}

TEST(MarkLabels, BlankLabelsEraseOwnAndInheritedShapes) {
    // The root shows triangles aa and bb and a square cc; the second node clears aa (inherited) and
    // cc; its child inherits the cleared state; a sibling branch keeps the root's marks.
    const QString sgf = "(;TR[aa][bb]SQ[cc]\n;B[dd]LB[aa: ][cc:][ee:1]\n;W[ef](;B[gg]LB[bb: ])(;B[hh]))";
    const auto [text, counts] = normalise_mark_labels(sgf);
    EXPECT_EQ(text, "(;TR[aa][bb]SQ[cc]\n;B[dd]LB[ee:1]TR[bb]SQ[]\n;W[ef](;B[gg]TR[])(;B[hh]))");
    EXPECT_EQ(counts.value("blank"), 3);
    // A point inside a rectangle is cut out of it; a blank on a point without marks only drops.
    EXPECT_EQ(normalise_mark_labels("(;SZ[5]CR[aa:bb]LB[ab: ])").first, "(;SZ[5]CR[aa][ba][bb])");
    EXPECT_EQ(normalise_mark_labels("(;TR[aa];LB[cc: ]C[x])").first, "(;TR[aa];C[x])");
}

TEST(MarkLabels, LeavesOtherNodesAndTextExactlyAsWritten) {
    const QStringList unchanged{
        "",
        "not sgf at all",
        "(;FF[4]  GM[1]\n  LB[aa:x]  C[a \\] b; (c)]\n;B[aa] LB[bb:12])",
        "(;LB[abc: ]LB[a:і])", // not two-letter points
        "(;C[LB[aa: ]])",      // inside a value
        "((;a)))(",
    };
    for (const QString &s : unchanged) EXPECT_EQ(normalise_mark_labels(s).first, s) << s.toStdString();
    // Only the changed node is rewritten; repeated properties of it merge.
    EXPECT_EQ(normalise_mark_labels("(;GM[1]  C[keep];LB[aa:і]MA[bb]LB[cc:A]MA[dd];B[aa]  )").first,
              "(;GM[1]  C[keep];LB[cc:A]MA[bb][dd][aa];B[aa]  )");
}

} // namespace
} // namespace eklo::problems::dgr
