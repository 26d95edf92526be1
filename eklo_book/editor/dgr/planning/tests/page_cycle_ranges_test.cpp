/*
 * Checks how page ranges and their schemes are kept in the book editor settings, with a separate
 * list and a separate last scheme for each id. Storing a range either joins it with ranges of the
 * same scheme, replaces a range with exactly the same bounds, or is refused when it cuts into
 * another scheme. Damaged stored entries are skipped, while bad arguments raise a ValueError.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
using eklo::book::BookEditorSettings;

namespace {

// Writes a range as first-last:pages. The number of pages in the scheme is what tells the two
// presets apart below, 4 for "26" and 2 for "1".
QString bounds(const QJsonArray &ranges) {
    QStringList out;
    for (const QJsonValue &r : ranges)
        out << QStringLiteral("%1-%2:%3")
                   .arg(r["first"].toInt())
                   .arg(r["last"].toInt())
                   .arg(r["scheme"]["pages"].toArray().size());
    return out.join(' ');
}

TEST(PageCycleRanges, MergesSameSchemesAndRefusesOverlapsOfAnother) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("editor.json"));
    const QJsonObject a = pcs::preset("26"), b = pcs::preset("1");
    pcs::remember(settings, 7, a, 10, 20);
    // Overlaps 10-20 with the same scheme, so the two become 10-30 and not two entries.
    pcs::remember(settings, 7, a, 15, 30);
    EXPECT_EQ(bounds(settings.get("wud_structured_scheme_7_ranges").toArray()), "10-30:4");
    pcs::remember(settings, 7, b, 31, 35); // touching is no overlap
    EXPECT_EQ(bounds(settings.get("wud_structured_scheme_7_ranges").toArray()), "10-30:4 31-35:2");
    try {
        pcs::remember(settings, 7, b, 25, 40);
        ADD_FAILURE();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Диапазон пересекается с диапазоном другой схемы. Исправьте границы "
                                                 "или выберите сохранённую схему."));
    }
    // The refused call must leave the stored list as it was.
    EXPECT_EQ(bounds(settings.get("wud_structured_scheme_7_ranges").toArray()), "10-30:4 31-35:2");
    EXPECT_EQ(settings.get("wud_structured_scheme_7"), QJsonValue(b));
    // Exactly the bounds of a stored range: the new scheme replaces it, and then meets 31-35 of the same.
    pcs::remember(settings, 7, b, 10, 30);
    EXPECT_EQ(bounds(settings.get("wud_structured_scheme_7_ranges").toArray()), "10-30:2 31-35:2");
    // The two ranges of one scheme stayed apart above although 30 and 31 are neighbours. The range
    // 30-31 overlaps both, so it joins them into 10-35.
    EXPECT_EQ(bounds(pcs::remembered_ranges(settings, 7, b, 30, 31)), "10-35:2");
    EXPECT_EQ(bounds(settings.get("wud_structured_scheme_8_ranges").toArray()), "");
}

TEST(PageCycleRanges, DropsDamagedStoredEntriesAndRefusesBadInput) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("editor.json"));
    const QJsonObject a = pcs::preset();
    // Bounds given as a string, a fraction or a boolean, a scheme that is no object, and a bare
    // number are all dropped; only 40-50 survives next to the new 1-5.
    settings.set("wud_structured_scheme_3_ranges",
                 QJsonArray{QJsonObject{{"first", "1"}, {"last", 5}, {"scheme", a}},
                            QJsonObject{{"first", 2.5}, {"last", 5}, {"scheme", a}},
                            QJsonObject{{"first", true}, {"last", 5}, {"scheme", a}},
                            QJsonObject{{"first", 1}, {"last", 5}, {"scheme", "x"}}, 17,
                            QJsonObject{{"first", 40}, {"last", 50}, {"scheme", a}}});
    EXPECT_EQ(bounds(pcs::remembered_ranges(settings, 3, a, 1, 5)), "1-5:4 40-50:4");
    // A stored value that is not a list counts as an empty one.
    settings.set("wud_structured_scheme_4_ranges", QString("not a list"));
    EXPECT_EQ(bounds(pcs::remembered_ranges(settings, 4, a, 1, 5)), "1-5:4");
    // Page 0 and an empty scheme are errors of the caller, so they throw where stored damage is
    // skipped.
    EXPECT_THROW(pcs::remembered_ranges(settings, 3, a, 0, 5), eklo::core::ValueError);
    EXPECT_THROW(pcs::remembered_ranges(settings, 3, QJsonObject{}, 1, 5), eklo::core::ValueError);
}

} // namespace
