/*
 * Runs small content streams through remove_covered_paths with one fixed area and compares both
 * the remaining stream and the number of paths removed. Each row pairs a stream with the
 * transformation from user space to displayed coordinates. Together the rows show what may go,
 * namely painted paths inside the area, and what has to stay: clips, text, images, forms and paths
 * with unreadable operands.
 */
#include "eklo_book/editor/pdf/covered_paths.h"

#include <gtest/gtest.h>

using eklo::book::remove_covered_paths;

// Content streams as MuPDF's writer leaves them, the area (100, 100)-(200, 200) of a page whose user
// space is displayed as it is, or flipped as a PDF page of height 800 is.
TEST(CoveredPaths, PathsWhollyInTheAreaGoAndEverythingElseStays) {
    const QList<QRectF> area{QRectF(100, 100, 100, 100)};
    // Maps y to 800 - y: the path at y 690 to 680 is displayed at 110 to 120 and goes, while the
    // one at 110 to 120 lands at 690 to 680 and stays.
    const QTransform flipped(1, 0, 0, -1, 0, 800);
    // In the transformation row, the shift by 500 puts the first path at x 610, outside. Q drops
    // that shift, and halving brings 300 to 320 down to 150 to 160, inside.
    const struct {
        const char *what;
        QByteArray content;
        QTransform to_display;
        QByteArray kept;
        int removed;
    } cases[] = {
        {"a stroked line inside", "q\n110 110 m\n190 190 l\nS\nQ\n", {}, "q\nQ\n", 1},
        {"a filled rectangle inside, one half outside",
         "120 120 20 20 re\nf\n150 150 100 10 re f\n",
         {},
         "150 150 100 10 re f\n",
         1},
        {"its line width's margin", "99 99 m 201 201 l S\n", {}, "", 1},
        {"a clip stays", "110 110 50 50 re W n\n110 110 m 120 120 l S\n", {}, "110 110 50 50 re W n\n", 1},
        {"the transformation is followed",
         "q 1 0 0 1 500 0 cm 110 110 m 120 120 l S Q\n0.5 0 0 0.5 0 0 cm 300 300 m 320 320 l S\n",
         {},
         "q 1 0 0 1 500 0 cm 110 110 m 120 120 l S Q\n0.5 0 0 0.5 0 0 cm\n",
         1},
        {"displayed coordinates", "110 690 m 120 680 l S\n110 110 m 120 120 l S\n", flipped, "110 110 m 120 120 l S\n",
         1},
        {"text, images and forms stay",
         "BT /F1 9 Tf 120 120 Td (S) Tj ET\n/Im1 Do\nBI /W 1 /H 1 ID \x01S\x02 EI\n",
         {},
         "BT /F1 9 Tf 120 120 Td (S) Tj ET\n/Im1 Do\nBI /W 1 /H 1 ID \x01S\x02 EI\n",
         0},
        {"operands it cannot read keep the path", "110 110 m /x l S\n", {}, "110 110 m /x l S\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = remove_covered_paths(c.content, c.to_display, area);
        // Runs of white space are collapsed on both sides, so line breaks left by a removed path
        // do not count.
        EXPECT_EQ(result.content.simplified(), c.kept.simplified());
        EXPECT_EQ(result.removed, c.removed);
    }
}
