/*
 * Checks the text and geometry behind the problem view without a window or a database. Record
 * fields become indented JSON, origins become headed blocks of SGF, and plain sizes and rectangles
 * go through the preview's layout rules. Expected values are complete texts and exact pixels, so a
 * changed space or margin fails a test.
 */
#include "eklo_problems/unified_editor/preview_layout.h"
#include "eklo_problems/unified_editor/problem_view_text.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

TEST(ProblemViewText, FieldsKeepTheRecordOrderAndWriteDatesAsText) {
    // The SGF and the origins are left out of the JSON. A time without milliseconds gets no
    // fraction, while 250 ms is written with six digits as .250000. The offset of -5400 seconds
    // becomes -01:30. Typed nulls become null, and the keys of a nested QVariantMap come out
    // sorted, so "a" precedes "z".
    const ProblemRecord record(ProblemRecord::Fields{
        {"problem_id", 7},
        {"canonical_sgf", "(;SZ[19])"},
        {"title", QString::fromUtf8("Задача 死活")},
        {"created_at", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC)},
        {"reviewed_at", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::OffsetFromUTC, -5400)},
        {"published_on", QDate(2023, 12, 31)},
        {"rating", QVariant(QMetaType::fromType<int>())},
        {"metadata", QVariantMap{{"z", 1}, {"a", QVariantList{true, 1.5}}}},
        {"initial_markup", QVariant::fromValue(QJsonObject{{"LB", QJsonArray{"aa:1"}}, {"empty", QJsonObject{}}})},
        {"no_markup", QVariant(QMetaType::fromType<QJsonObject>())},
        {"origins", QVariantList{QVariantMap{{"source", "x"}}}},
        {"alpha", "last"},
    });
    EXPECT_EQ(problem_fields_json(record), QString::fromUtf8(R"({
  "problem_id": 7,
  "title": "Задача 死活",
  "created_at": "2024-03-05 14:07:09+00:00",
  "reviewed_at": "2024-03-05 14:07:09.250000-01:30",
  "published_on": "2023-12-31",
  "rating": null,
  "metadata": {
    "a": [
      true,
      1.5
    ],
    "z": 1
  },
  "initial_markup": {
    "LB": [
      "aa:1"
    ],
    "empty": {}
  },
  "no_markup": null,
  "alpha": "last"
})"));
    // When only left-out fields exist, the result is "{}" on one line.
    EXPECT_EQ(
        problem_fields_json(ProblemRecord(ProblemRecord::Fields{{"origins", QVariantList{}}, {"canonical_sgf", ""}})),
        "{}");
}

TEST(ProblemViewText, OriginalSgfPerOrigin) {
    // A null that still has a type. It is written as empty text, which leaves two spaces in "---
    // Book /  ---".
    const QVariant null_text(QMetaType::fromType<QString>());
    // Blocks are separated by an empty line, and a block without SGF ends after its header's line
    // break. The "%1" and "%2" inside the data must come out unchanged, so filling one value must
    // not replace marks brought in by another.
    struct Case {
        const char *what;
        QVariant origins;
        QString text;
    } cases[] = {
        {"absent", QVariant(), ""},
        {"empty", QVariantList{}, ""},
        {"one without raw SGF",
         QVariantList{QVariantMap{{"source", "GoProblems"}, {"external_id", "17"}, {"raw_sgf", null_text}}},
         "--- GoProblems / 17 ---\n"},
        {"two, with a null external id",
         QVariantList{QVariantMap{{"source", "Book"}, {"external_id", null_text}, {"raw_sgf", "(;AB[aa])"}},
                      QVariantMap{{"source", "101weiqi"}, {"external_id", "%1"}, {"raw_sgf", "(;%2)"}}},
         "--- Book /  ---\n(;AB[aa])\n\n--- 101weiqi / %1 ---\n(;%2)"},
    };
    for (const Case &c : cases) EXPECT_EQ(original_sgf_text(c.origins), c.text) << c.what;
}

// The side is the smallest of 360, the width less 24 per image divided by the images, and the
// height less 60, but at least 130. Two images in 740 by 420 give (740 - 48) / 2 = 346. A window
// of 200 by 100 is used as it is, while 10 by 15 is replaced by the default.
TEST(PreviewLayout, ImageSide) {
    struct Case {
        int images;
        QSize window;
        int side;
    } cases[] = {
        {2, {800, 500}, 360},                 // min(360, 376, 440)
        {1, {390, 420}, 360},                 // min(360, 366, 360)
        {1, {300, 200}, 140},                 // max(130, min(360, 276, 140))
        {0, {800, 500}, 240},   {2, {}, 346}, // no window: 740 by 420
        {1, {}, 360},                         // no window: 390 by 420
        {2, {10, 15}, 346},                   // not laid out yet counts as the default size
        {2, {400, 300}, 176},                 // (400 - 48) / 2
        {2, {200, 100}, 130},                 // never below 130
        {1, {1000, 1000}, 360},
    };
    for (const Case &c : cases)
        EXPECT_EQ(preview_image_side(c.images, c.window), c.side)
            << c.images << " " << c.window.width() << "x" << c.window.height();
    EXPECT_EQ(preview_window_size(2), QSize(740, 420));
    EXPECT_EQ(preview_window_size(1), QSize(390, 420));
}

// A margin of 12 stays at the right and bottom: 1920 - 740 - 12 = 1168 and 1040 - 420 - 12 = 608.
// In the last case x would be 100 + 500 - 740 - 12 = -152, so the area's own left edge is used,
// and likewise its top.
TEST(PreviewLayout, BottomRightOfTheWorkAreaWithinItsTopLeft) {
    EXPECT_EQ(preview_origin(QRect(0, 0, 1920, 1040), QSize(740, 420)), QPoint(1168, 608));
    EXPECT_EQ(preview_origin(QRect(100, 50, 1000, 800), QSize(390, 420)), QPoint(698, 418));
    EXPECT_EQ(preview_origin(QRect(100, 50, 500, 300), QSize(740, 420)), QPoint(100, 50));
}

} // namespace
