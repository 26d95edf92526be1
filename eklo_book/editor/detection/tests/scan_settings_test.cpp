/*
 * Checks the scan settings apart from the dialog: reading them leniently from a key lookup,
 * writing them back, computing page ranges and applying presets. Reading and writing go through
 * callbacks, so lambdas and a map can stand in for the settings store. read_scan_settings also
 * takes the book's page count, because the stored range is cut to it. Presets and quick settings
 * change a ScanSettings in place, and the tests look at fields they must leave alone as well as
 * those they set.
 */
#include "eklo_book/editor/detection/scan_settings.h"

#include <gtest/gtest.h>

using namespace eklo::book;

TEST(ScanSettings, StoredValuesAreReadLenientlyAndHeldInRange) {
    const struct {
        const char *key;
        QVariant stored;
        std::function<QVariant(const ScanSettings &)> field;
        QVariant expected;
    } cases[] = {
        {"max_diagrams", 40, [](const ScanSettings &s) { return s.max_diagrams; }, 25},
        {"max_diagrams", QStringLiteral("abc"), [](const ScanSettings &s) { return s.max_diagrams; }, 20},
        {"max_diagrams", 7.9, [](const ScanSettings &s) { return s.max_diagrams; }, 7},
        {"min_score", QStringLiteral(" 2.5 "), [](const ScanSettings &s) { return s.min_score; }, 2.5},
        {"min_score", 0.1, [](const ScanSettings &s) { return s.min_score; }, 0.5},
        {"overlap_threshold", 3, [](const ScanSettings &s) { return s.overlap_threshold; }, 1.0},
        {"replace_existing_markup", QStringLiteral("No"),
         [](const ScanSettings &s) { return s.replace_existing_markup; }, false},
        {"replace_existing_markup", QStringLiteral("TRUE "),
         [](const ScanSettings &s) { return s.replace_existing_markup; }, true},
        {"exact_count_enabled", 1, [](const ScanSettings &s) { return s.exact_count_enabled; }, true},
        {"vertical_split_enabled", false, [](const ScanSettings &s) { return s.vertical_split_enabled; }, false},
        {"layout_mode", QString(), [](const ScanSettings &s) { return s.layout_mode; }, QStringLiteral("auto")},
        {"max_width", 5000, [](const ScanSettings &s) { return s.max_width; }, 800},
        {"expand_boxes_px", -3, [](const ScanSettings &s) { return s.expand_boxes_px; }, 0},
    };
    // Only the key under test has a value; the others read as an invalid QVariant, which means not
    // stored and gives the default. So abc for max_diagrams ends at the default 20, while 40 ends
    // at the upper bound, 25.
    for (const auto &c : cases) {
        const ScanSettings s = read_scan_settings(
            [&](const QString &key) { return key == QStringLiteral("scan_book_") + c.key ? c.stored : QVariant(); },
            200);
        EXPECT_EQ(c.field(s), c.expected) << c.key << " " << c.stored.toString().toStdString();
    }
    // The count is cut to the pages from the start to the end.
    const ScanSettings range = read_scan_settings(
        [](const QString &key) {
            if (key == "scan_book_start_page") return QVariant(190);
            if (key == "scan_book_page_count") return QVariant(50);
            return QVariant();
        },
        200);
    EXPECT_EQ(range.start_page, 190);
    EXPECT_EQ(range.page_count, 11);

    // Stored back under the prefix, the overlap as the fraction.
    QVariantMap written;
    // An empty reader acts as a store with nothing in it: the settings come out as defaults, and
    // the count covers the book's 10 pages.
    save_scan_settings(read_scan_settings({}, 10).record(),
                       [&](const QString &k, const QVariant &v) { written[k] = v; });
    EXPECT_EQ(written.size(), 19);
    EXPECT_EQ(written.value("scan_book_overlap_threshold").toDouble(), 0.2);
    EXPECT_EQ(written.value("scan_book_page_count").toInt(), 10);
    // record(false) gives the form without a page range.
    EXPECT_FALSE(read_scan_settings({}, 10).record(false).contains("start_page"));
}

TEST(ScanSettings, PageRangesAndQuickRanges) {
    // Both ends are counted: from 190 to 200 there are 200 - 190 + 1 = 11 pages, so the 50 asked
    // for are cut.
    const ScanRange counted = scan_range_from_count(190, 50, 200);
    EXPECT_EQ(counted.count, 11);
    EXPECT_EQ(counted.end, 200);
    EXPECT_EQ(counted.line, "Сканирование страниц 190-200 (всего: 11 стр.)");
    const ScanRange ended = scan_range_from_end(30, 12, 200); // an end below the start moves up to it
    EXPECT_EQ(ended.end, 30);
    EXPECT_EQ(ended.count, 1);
    const struct {
        const char *button;
        int start, count;
    } quick[] = {{"Вся книга", 1, 200},
                 {"Первые 50", 1, 50},
                 {"Следующие 25", 190, 11},
                 {"Текущая", 190, 1},
                 {"До конца", 190, 11}};
    for (const auto &q : quick) {
        const std::optional<ScanRange> r = quick_scan_range(QString::fromUtf8(q.button), 190, 200);
        ASSERT_TRUE(r.has_value()) << q.button;
        EXPECT_EQ(std::make_pair(r->start, r->count), std::make_pair(q.start, q.count)) << q.button;
    }
    // A book shorter than the button's number gives all its pages: 20, not 50.
    EXPECT_EQ(quick_scan_range("Первые 50", 1, 20)->count, 20);
}

TEST(ScanSettings, PresetsAndQuickSettingsSetOnlyTheirFields) {
    ScanSettings s;
    // 33 is not the default, so a preset that reset this field would be noticed.
    s.min_distance = 33;
    apply_size_preset(s, "Medium");
    EXPECT_EQ(std::make_tuple(s.min_width, s.min_height, s.max_width, s.max_height),
              std::make_tuple(100, 65, 360, 260));
    apply_size_preset(s, "Custom");
    EXPECT_EQ(s.max_width, 360);
    apply_quick_setting(s, "Сканы: 3x3 (9 диаграмм)");
    EXPECT_TRUE(s.review_after_detection);
    EXPECT_EQ(s.layout_mode, "scanned_3x3");
    EXPECT_EQ(s.size_preset, "Custom");
    EXPECT_EQ(std::make_tuple(s.max_diagrams, s.exact_count, s.min_distance, s.min_width, s.max_height),
              std::make_tuple(9, 9, 6, 70, 220));
    // This quick setting has no min_distance of its own and keeps 33, where the 3x3 one above put
    // 6.
    ScanSettings t;
    t.min_distance = 33;
    apply_quick_setting(t, "Тэсудзи (2-4 диаграммы)");
    EXPECT_EQ(std::make_tuple(t.max_diagrams, t.min_distance, t.max_width), std::make_tuple(4, 33, 500));

    ScanSettings q;
    // Start 5 and 16 pages give 5 + 16 - 1 = 20 as the last page named in the question.
    q.start_page = 5;
    q.page_count = 16;
    q.replace_existing_markup = false;
    EXPECT_EQ(legacy_scan_question(3, q, 200),
              "Сканировать диаграммы в книге?\nЭто может занять некоторое время.\n\nКнига ID: 3\nДиапазон: страницы "
              "5-20 (16 стр.)\n\nНастройки:\n• Макс. диаграмм на страницу: 20\n• Мин. score: 1.5\n• Порог "
              "перекрытия: 20%\n• Расширение рамок: 0 px\n• Перезапись markup: Нет");
}
