/*
 * Checks the guard that compares a proposed Ukrainian text with its Russian source and a reference
 * translation, line by line. Where a proposal line is copied Russian, the reference line replaces
 * it and its number, counted from 1, is reported. The size and ending of the style text are
 * checked too.
 */
#include "eklo_book/editor/translator/translator_language.h"
#include "eklo_book/editor/translator/translator_style.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::translator;

TEST(LanguageGuard, CopiedRussianLinesAreRestored) {
    const QString source = QStringLiteral("Чёрные 3 играют быстро и точно.\nОни играют в угол сразу.\nЭто ход 5.");
    const QString reference = QStringLiteral("Чорні 3 грають швидко і точно.\nВони грають у кут одразу.\nЦе хід 5.");
    // Only the first case meets every condition for a restore; the others must come back unchanged
    // with an empty list.
    const struct {
        const char *proposal;
        QList<int> restored;
    } cases[] = {
        {"Чёрные 3 играют быстро и точно.\nВони грають у кут одразу.\nЦе хід 5.", {1}},
        {"Чорні 3 играют быстро и.\nВони грають у кут одразу.\nЦе хід 5.", {}},             // three words only
        {"Чорні 3 грають швидко і точно.\nОни играют в угол сразу.\nЦе хід 5.", {}},        // no Russian-only letter
        {"Чёрные 3 играют быстро и точно.\nВони грають у кут одразу.\nЦе хід 5.\nЩе.", {}}, // a line more
    };
    for (const auto &c : cases) {
        const auto [text, restored] = preserve_ukrainian(source, reference, QString::fromUtf8(c.proposal));
        EXPECT_EQ(restored, c.restored) << c.proposal;
        if (!c.restored.isEmpty()) EXPECT_EQ(text, reference);
        else EXPECT_EQ(text, QString::fromUtf8(c.proposal));
    }
    // a reference line that is Russian itself, or whose tokens differ, is never put back
    EXPECT_TRUE(
        preserve_ukrainian("Чёрные играют быстро и точно.", "Чёрные играют быстро.", "Чёрные играют быстро и точно.")
            .second.isEmpty());
    EXPECT_TRUE(
        preserve_ukrainian("Чёрные 3 играют быстро и точно.", "Чорні 4 грають.", "Чёрные 3 играют быстро и точно.")
            .second.isEmpty());
    // The Russian run is a quotation that the reference keeps as well, so it does not count as
    // copied.
    EXPECT_FALSE(copied_russian("Это «Чёрные играют быстро всегда» тут", "Це «Чёрные играют быстро всегда» тут",
                                "Це «Чёрные играют быстро всегда»"));
    // Any edit that alters the length of the style text must update this number.
    EXPECT_EQ(UKRAINIAN_STYLE().size(), 2045);
    EXPECT_TRUE(UKRAINIAN_STYLE().endsWith(". "));
}
