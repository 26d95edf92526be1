/*
 * Checks the progress line of type detection against plain, empty and extreme counts.
 */
#include "eklo_problems/unified_editor/type_detection_run.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

TEST(DetectionProgressText, EveryCountInItsPlace) {
    // The fields run kill, live, semeai, tesuji, but the text prints Semeai first, so distinct
    // values expose a swap. The lowest int is written as a subtraction because 2147483648 does not
    // fit an int literal.
    const std::pair<DetectionCounts, const char *> cases[] = {
        {{}, "Analyzed 0/0; updated 0 (Semeai 0, Kill 0, Live 0, Tesuji 0); errors 0"},
        {{250, 1000000, 200, 50, 30, 60, 20, 1},
         "Analyzed 250/1000000; updated 200 (Semeai 60, Kill 50, Live 30, Tesuji 20); errors 1"},
        {{2147483647, 2147483647, 2147483647, -2147483647 - 1, 7, 8, 9, 2147483647},
         "Analyzed 2147483647/2147483647; updated 2147483647 (Semeai 8, Kill -2147483648, Live 7, Tesuji 9); "
         "errors 2147483647"},
    };
    for (const auto &[counts, text] : cases) EXPECT_EQ(detection_progress_text(counts), QLatin1String(text)) << text;
}
