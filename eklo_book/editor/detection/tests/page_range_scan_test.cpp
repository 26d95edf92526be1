/*
 * Checks the loop that runs diagram detection over a range of pages, with recording callbacks in
 * place of the editor. Scan fills the host with lambdas that consult its sets and append page
 * numbers to its lists, and run_page_range_scan drives them. The tests then compare those lists,
 * and the counts and Russian texts of the result, with what the chosen sets should give.
 */
#include "eklo_book/editor/detection/page_range_scan.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// Pages with two boxes, except those in `empty`; `press_during` is the page during whose handling
// Cancel is pressed (seen when the next page begins).
struct Scan {
    QSet<int> empty, marked, failing_saves;
    std::optional<int> press_during;
    QList<int> handled, saved, cleared;
    bool pressed = false;
    PageRangeScanHost host;
    // The lambdas hold this, so a Scan must stay where it was built: the host of a copy would
    // still write into the first object.
    Scan() {
        host.progress = [this](int, int) { return pressed; };
        host.show_page = [this](int page) {
            handled.append(page);
            if (press_during == page) pressed = true;
        };
        host.detect = [this](int page) {
            return empty.contains(page) ? Boxes{} : Boxes{QRectF(0, 0, 50, 50), QRectF(60, 0, 50, 50)};
        };
        host.has_markup = [this](int page) { return marked.contains(page); };
        // An empty optional reports a failed save. Such a page is missing from saved but still
        // counts among the pages with diagrams.
        host.save = [this](int page, const Boxes &) -> std::optional<bool> {
            if (failing_saves.contains(page)) return std::nullopt;
            saved.append(page);
            return true;
        };
        host.clear = [this](int page) {
            cleared.append(page);
            return true;
        };
    }
};

} // namespace

TEST(PageRangeScan, CancelIsSeenWhenTheNextPageBegins) {
    // A press on page 7 is seen as page 8 begins, and page 8 is still handled: 5 to 8 makes 4. A
    // press on the last page, 20, finds no next page to stop at, so the scan counts as complete.
    const struct {
        std::optional<int> press;
        int handled;
        bool stopped;
    } cases[] = {{7, 4, true}, {19, 16, true}, {20, 16, false}, {std::nullopt, 16, false}};
    for (const auto &c : cases) {
        Scan scan;
        scan.press_during = c.press;
        const PageRangeScanResult r = run_page_range_scan(scan.host, 5, 20, true);
        EXPECT_EQ(r.handled, c.handled) << c.press.value_or(0);
        EXPECT_EQ(r.stopped, c.stopped) << c.press.value_or(0);
        EXPECT_EQ(r.title(), c.stopped ? "Сканирование отменено" : "Сканирование завершено");
    }
    Scan scan;
    scan.press_during = 7;
    const PageRangeScanResult r = run_page_range_scan(scan.host, 5, 20, true);
    EXPECT_EQ(scan.handled, (QList<int>{5, 6, 7, 8}));
    EXPECT_EQ(r.message(), "Сканирование было отменено пользователем.\n\nОбработано страниц: 4\nНайдено диаграмм: 8");
}

TEST(PageRangeScan, PreservedEmptiedAndUnsavedPages) {
    Scan scan;
    scan.empty = {3};
    scan.marked = {2};
    scan.failing_saves = {4};
    // Pages 1 and 4 give two boxes each, which makes 4 diagrams on 2 pages; the false keeps the
    // markup of page 2.
    const PageRangeScanResult r = run_page_range_scan(scan.host, 1, 4, false);
    EXPECT_EQ(scan.handled, (QList<int>{1, 2, 3, 4})); // detection runs on the preserved page too
    EXPECT_EQ(scan.saved, (QList<int>{1}));
    EXPECT_EQ(scan.cleared, (QList<int>{3}));
    EXPECT_EQ(r.pages_with_diagrams, 2); // the preserved page does not count
    EXPECT_EQ(r.message(), "Сканирование диаграмм завершено!\n\nДиапазон: страницы 1-4\nОбработано страниц: 4\n"
                           "Найдено диаграмм: 4\nСтраниц с диаграммами: 2\nНе сохранено страниц: 1");
}
