// The activity bar on a virtual clock: one step per interval to the end and back, a restart
// that replaces the running steps, and a stop that leaves nothing pending.
#include "eklo_core/toolkit/activity_bar.h"

#include <gtest/gtest.h>

using eklo::toolkit::ActivityBar;
using eklo::toolkit::VirtualScheduler;

TEST(ActivityBar, StepsToAndFroOnItsIntervalAndStopsEmpty) {
    VirtualScheduler clock;
    ActivityBar bar(65);
    EXPECT_EQ(bar.width(), 65);
    EXPECT_FALSE(bar.running());
    bar.start(50);
    clock.advance(49);
    EXPECT_EQ(bar.value(), 0);
    clock.advance(1);
    EXPECT_EQ(bar.value(), 1);
    clock.advance(50 * (bar.maximum() - 1));
    EXPECT_EQ(bar.value(), bar.maximum());
    clock.advance(50);
    EXPECT_EQ(bar.value(), bar.maximum() - 1) << "back from the end";
    // a restart starts over with one pending step
    bar.start(50);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(100);
    EXPECT_EQ(bar.value(), 2);
    bar.stop();
    EXPECT_FALSE(bar.running());
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(clock.pending(), 0);
}
