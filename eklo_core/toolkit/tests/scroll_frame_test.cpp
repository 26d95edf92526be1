/*
 * Checks a scrolling frame whose inner widget keeps the width of the viewport and whose wheel
 * steps are counted in units, then the helpers that build fonts, measure widths in characters and
 * turn cursor names into Qt shapes.
 */
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/scroll_frame.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

TEST(ScrollFrame, InnerFollowsTheWidthAndTheWheelScrollsByUnits) {
    ScrollFrame frame(nullptr, 30);
    for (int i = 0; i < 40; ++i) {
        auto *row = new QLabel(QString("board %1").arg(i));
        row->setFixedHeight(50);
        // Each row goes in before the layout's last item, which therefore stays last. Forty rows
        // of 50 pixels in a window 200 high leave plenty to scroll.
        frame.column()->insertWidget(frame.column()->count() - 1, row);
    }
    frame.resize(300, 200);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.inner()->width(), frame.viewport()->width());
    std::vector<std::pair<int, int>> bands;
    frame.on_scroll(&frame, [&bands](int top, int bottom) { bands.emplace_back(top, bottom); });
    const QPoint at = frame.viewport()->rect().center();
    // Qt counts 120 per wheel notch, so -240 is two notches down, and at 30 pixels a unit the bar
    // moves to 60.
    QWheelEvent down(at, frame.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(frame.viewport(), &down);
    EXPECT_EQ(frame.verticalScrollBar()->value(), 60); // two notches, two units
    ASSERT_FALSE(bands.empty());
    EXPECT_EQ(bands.back(), std::make_pair(60, 60 + frame.viewport()->height()));
    frame.resize(500, 200);
    QTest::qWait(10);
    EXPECT_EQ(frame.inner()->width(), frame.viewport()->width());
}

TEST(Fonts, PointsCharacterWidthsAndCursorNames) {
    const QFont f = font_in_points("DejaVu Sans", 11, true);
    EXPECT_EQ(f.pointSizeF(), 11);
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(width_in_chars(f, 8), 8 * QFontMetrics(f).horizontalAdvance('0'));
    EXPECT_EQ(cursor_shape("hand2"), Qt::PointingHandCursor);
    EXPECT_EQ(cursor_shape("crosshair"), Qt::CrossCursor);
    // An unknown name falls back to the arrow and raises no error.
    EXPECT_EQ(cursor_shape("unknown"), Qt::ArrowCursor);
}
