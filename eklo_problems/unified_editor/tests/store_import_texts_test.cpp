/*
 * Checks the progress lines built from named import counters, and the display names of the
 * external sources.
 */
#include "eklo_problems/unified_editor/store_import_texts.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

TEST(StoreImportTexts, ProgressLinesNameTheirCountersAndMissingOnesReadZero) {
    const ImportCounters counters{{"scanned", 1200}, {"processed", 50}, {"created", 7},
                                  {"skipped", 40},   {"rejected", 3},   {"ignored", 11}};
    // Scanned and rejected are set too, but the books line leaves them out.
    EXPECT_EQ(books_progress_text(counters), "Books: 50 processed, 7 new, 40 skipped, 11 non-problem diagrams ignored");
    // The processed counter is the one shown as "with answers".
    EXPECT_EQ(external_progress_text("101weiqi", counters),
              "101weiqi: 1200 scanned, 50 with answers, 7 new, 40 skipped, 3 rejected");
    // An empty map still gives a full line, with zeros.
    EXPECT_EQ(external_progress_text("GoProblems", {}),
              "GoProblems: 0 scanned, 0 with answers, 0 new, 0 skipped, 0 rejected");
    EXPECT_EQ(external_display_name("goproblems"), "GoProblems");
    EXPECT_EQ(external_display_name("101weiqi"), "101weiqi");
}
