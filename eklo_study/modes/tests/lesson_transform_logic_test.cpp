#include "eklo_study/modes/lesson_transform.h"

#include <gtest/gtest.h>

using namespace eklo::study;

TEST(LessonTransform, SymmetryThenCornerAndOffBoardMovesKept) {
    struct Case {
        int symmetry, corner;
        QPoint expected;
    };
    // (3, 4) under each symmetry, then the corner flip.
    for (const Case &c :
         {Case{0, 0, {3, 4}}, Case{1, 0, {17, 4}}, Case{4, 0, {4, 3}}, Case{5, 0, {16, 3}}, Case{0, 1, {17, 4}},
          Case{0, 2, {3, 16}}, Case{0, 3, {17, 16}}, Case{4, 1, {16, 3}}, Case{7, 3, {4, 3}}}) {
        EXPECT_EQ(transform_point(3, 4, c.symmetry, c.corner), c.expected) << c.symmetry << "/" << c.corner;
    }
    const QList<LessonMove> moves = {{"B", 4, 4}, {"W", -1, -1}, {"B", 3, 6}};
    EXPECT_EQ(transform_variation(moves, 4, 1), (QList<LessonMove>{{"B", 16, 4}, {"W", -1, -1}, {"B", 14, 3}}));
}

TEST(LessonTransform, AcceptedImagesOfFirstAndLaterMoves) {
    // First move: the three other corners of its image.
    EXPECT_EQ(accepted_images(4, 4, true, 0, 0), (QList<QPoint>{{16, 4}, {4, 16}, {16, 16}}));
    EXPECT_EQ(accepted_images(3, 4, true, 4, 2), (QList<QPoint>{{4, 3}, {16, 3}, {16, 17}}));
    // Later move: the seven other symmetries in the repetition's corner.
    const QList<QPoint> later = accepted_images(3, 4, false, 0, 1);
    EXPECT_EQ(later.size(), 7);
    EXPECT_FALSE(later.contains(QPoint(17, 4))); // the expected point itself
    EXPECT_TRUE(later.contains(QPoint(3, 4)));   // symmetry 1 then the x flip
    EXPECT_TRUE(later.contains(QPoint(16, 3)));  // symmetry 4 then the x flip
    EXPECT_TRUE(accepted_images(-1, -1, false, 0, 0).isEmpty());
}
