/*
 * Checks the report drawn up before a book is produced: planning failures, uncovered or repeated
 * items, thinly filled pages, geometry failures, and the order and wording of the issues. Two
 * tests run the whole path from book to plan to report. The others hand a ready plan to the
 * checking step, or call the sorting and text functions directly, because gaps, overlaps and exact
 * fill values are easier to write down than to provoke through the planner. Issues are compared as
 * text lines of level, code, location and message.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

// The fixed 4 x 3 grid holds 12 items a page, the number behind the page counts and fill values
// below.
LayoutDefinition layout() {
    return LayoutDefinition::from_mapping(json(R"({"id": "L", "name": "L", "page_templates": [
        {"id": "g43", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [4, 3]}},
        {"id": "flow", "name": "F", "accepts": ["text"]}],
      "defaults": {"problems": "g43", "text": "flow"}})"));
}

BookPlan problems_book() { return one_unit_book(ContentKind::PROBLEMS); }

// An empty location leaves two bars side by side, as in "error|geometry_failed||...".
QStringList lines(const std::vector<PreflightIssue> &issues) {
    QStringList out;
    for (const PreflightIssue &i : issues) out << i.level + "|" + i.code + "|" + i.location + "|" + i.message;
    return out;
}

// Narrows the report to the codes under test, keeping their order, so that issues from other
// checks do not disturb the comparison.
QStringList with_codes(const PreflightReport &report, const QStringList &codes) {
    std::vector<PreflightIssue> kept;
    for (const PreflightIssue &i : report.issues)
        if (codes.contains(i.code)) kept.push_back(i);
    return lines(kept);
}

// Grid pages of unit "u", one slice each, on consecutive page numbers from 1.
LayoutPlan plan_of(const std::vector<std::pair<int, int>> &slices) {
    // Slices go in exactly as given, gaps and overlaps included. The full estimated fill keeps the
    // underfilled check quiet unless a test lowers it.
    LayoutPlan plan{.book_id = "book", .layout_id = "L"};
    for (const auto &[start, end] : slices)
        plan.pages.push_back(PlannedPage{.number = plan.page_count() + 1,
                                         .chapter_id = "c",
                                         .section_id = "s",
                                         .template_id = "g43",
                                         .mode = LayoutMode::GRID,
                                         .slices = {PageSlice{"u", start, end}},
                                         .estimated_fill = 1.0});
    return plan;
}

const QStringList COVERAGE = {"content_range_missing", "content_range_repeated", "content_tail_missing"};

} // namespace

TEST(Preflight, APlanThatCannotBePaginatedIsOneErrorWithoutPages) {
    BookPlan book = problems_book();
    // The layout has no template of this id, so planning fails.
    book.chapters[0].sections[0].units[0].template_id = "nowhere";
    MappingContentProvider provider({{"u", 3}});
    // The expected message is taken from the planner itself, so the test holds when its wording
    // changes.
    QString planner_error;
    try {
        measured_layout_engine().plan(book, layout(), provider);
    } catch (const eklo::core::Error &e) {
        planner_error = e.message();
    }
    // Without this stop, a planner that raised nothing would leave an empty text to compare with.
    ASSERT_FALSE(planner_error.isEmpty());
    const PreflightReport report = run_preflight(book, layout(), provider);
    EXPECT_EQ(report.page_count, 0);
    EXPECT_FALSE(report.page_plan);
    // The planner's exception becomes an issue and does not escape from run_preflight.
    EXPECT_EQ(lines(report.issues), QStringList{"error|layout_plan_failed||" + planner_error});
    EXPECT_EQ(report.error_count(), 1);
    EXPECT_EQ(report.warning_count(), 0);
}

TEST(Preflight, APaginatedBookGetsThePlannersIssuesAndItsOwnChecks) {
    BookPlan book = problems_book();
    book.chapters[0].sections[0].units.push_back(ContentUnit{.id = "lost", .kind = ContentKind::PROBLEMS});
    // The 13 items need a second page with one item: 1 / 12 = 8.3 %, shown as 8 %.
    MappingContentProvider provider({{"u", 13}}); // "lost" has no content
    const PreflightReport report = run_preflight(book, layout(), provider);
    ASSERT_TRUE(report.page_plan);
    EXPECT_EQ(report.page_count, report.page_plan->page_count());
    EXPECT_EQ(report.page_count, 2); // 12 on the first grid page, 1 on the second
    // The unavailable unit is reported once, by the planner; the last page holds 1 of 12 cells.
    EXPECT_EQ(lines(report.issues),
              (QStringList{"error|content_source_unavailable|chapter c, section s, unit lost|No content source is "
                           "registered for unit 'lost'",
                           "warning|page_underfilled|page 2, chapter c, section s|Estimated page fill is only 8%"}));
    EXPECT_EQ(report.error_count(), 1);
    EXPECT_EQ(report.warning_count(), 1);
}

TEST(Preflight, CoverageOfEachUnitsItemsByItsSlices) {
    struct Case {
        // Zero-based with an exclusive end, while messages count from 1 with an inclusive end:
        // between {0, 5} and {6, 10} index 5 is missing, reported as "Items 6-6".
        std::vector<std::pair<int, int>> slices;
        // Number of items the provider states for the unit; coverage must reach it, and a
        // shortfall at the end is reported without a page.
        int count;
        QStringList issues;
    } cases[] = {
        {{{0, 5}, {5, 10}}, 10, {}},
        {{{0, 5}, {6, 10}},
         10,
         {"error|content_range_missing|page 2, chapter c, section s, unit u|Items 6-6 are not assigned to a page"}},
        {{{0, 10}},
         12,
         {"error|content_tail_missing|chapter c, section s, unit u|Items 11-12 are not assigned to a page"}},
        {{{0, 5}, {3, 8}},
         8,
         {"error|content_range_repeated|page 2, chapter c, section s, unit u|Content range starting at item 4 is "
          "repeated"}},
        // Slices are taken by first index whatever their page order.
        {{{5, 10}, {0, 5}}, 10, {}},
        // A slice inside an earlier, longer one is repeated, and the cursor stays at the longer end.
        {{{0, 8}, {2, 4}, {8, 9}},
         9,
         {"error|content_range_repeated|page 2, chapter c, section s, unit u|Content range starting at item 3 is "
          "repeated"}},
        {{}, 0, {}},
        {{}, 3, {"error|content_tail_missing|chapter c, section s, unit u|Items 1-3 are not assigned to a page"}},
    };
    // Coverage walks the slices with a cursor at the furthest end so far. For {0, 8}, {2, 4}, {8,
    // 9} it stays at 8 after the repeated slice; dropping back to 4 would wrongly report items 5-8
    // as missing.
    for (const Case &c : cases) {
        MappingContentProvider provider({{"u", c.count}});
        const PreflightReport report = preflight_report_of_plan(problems_book(), layout(), provider, plan_of(c.slices));
        EXPECT_EQ(with_codes(report, COVERAGE), c.issues) << c.slices.size() << " slices of " << c.count;
    }
}

TEST(Preflight, UnderfilledPagesAreNonBlankPagesBelowAFifth) {
    // The limit compares the unrounded fill: 0.199 is reported although its text says 20 %, and
    // 0.2 is not. A fill of exactly 0 is left out too. The half in 12.5 % goes down to 12.
    struct Case {
        double fill;
        bool blank;
        QStringList issues;
    } cases[] = {
        {0.15, false, {"warning|page_underfilled|page 1, chapter c, section s|Estimated page fill is only 15%"}},
        {0.125, false, {"warning|page_underfilled|page 1, chapter c, section s|Estimated page fill is only 12%"}},
        {0.199, false, {"warning|page_underfilled|page 1, chapter c, section s|Estimated page fill is only 20%"}},
        {0.2, false, {}},
        {0.0, false, {}},
        {0.1, true, {}},
    };
    for (const Case &c : cases) {
        LayoutPlan plan = plan_of({{0, 1}});
        plan.pages[0].estimated_fill = c.fill;
        plan.pages[0].blank = c.blank;
        MappingContentProvider provider({{"u", 1}});
        const PreflightReport report = preflight_report_of_plan(problems_book(), layout(), provider, plan);
        EXPECT_EQ(with_codes(report, {"page_underfilled"}), c.issues) << c.fill << (c.blank ? " blank" : "");
    }
}

TEST(Preflight, AGeometryFailureIsOneIssueAndTheReportKeepsThePlan) {
    LayoutPlan plan = plan_of({{0, 3}});
    // Slices and fill are in order, so the unknown template is the sole cause of an issue.
    plan.pages[0].template_id = "gone";
    MappingContentProvider provider({{"u", 3}});
    const PreflightReport report = preflight_report_of_plan(problems_book(), layout(), provider, plan);
    EXPECT_EQ(lines(report.issues), QStringList{"error|geometry_failed||Unknown page template: gone"});
    EXPECT_EQ(report.page_count, 1);
    EXPECT_TRUE(report.page_plan);
}

TEST(Preflight, IssuesSortByLevelThenLocationTextThenCodeAndKeepTiesInOrder) {
    // Each message is the entry's number in input order, which makes the sorted result readable as
    // a sequence.
    std::vector<PreflightIssue> issues = {
        {"info", "a", "1", "page 1"},     {"note", "a", "2", ""},        {"warning", "b", "3", "page 9"},
        {"warning", "b", "4", "page 10"}, {"error", "z", "5", "page 2"}, {"warning", "a", "6", "page 9"},
        {"error", "z", "7", "page 2"},    {"error", "y", "8", ""},       {"warning", "b", "9", "Page 1"},
    };
    sort_preflight_issues(issues);
    QStringList order;
    for (const PreflightIssue &i : issues) order << i.message;
    // Locations compare as plain text: "Page 1" precedes "page 10" because capitals sort first,
    // and "page 10" precedes "page 9". An empty location leads its level. Entries 5 and 7 are
    // equal in every key and keep their order, while "note" follows "info" despite its empty
    // location.
    EXPECT_EQ(order, (QStringList{"8", "5", "7", "9", "4", "6", "3", "1", "2"}));
}

TEST(Preflight, LocationTexts) {
    // Page 0 is still a page; only an absent number drops that part, whereas ids are dropped when
    // empty.
    EXPECT_EQ(preflight_location(0), "page 0");
    EXPECT_EQ(preflight_location(std::nullopt, "c", "", "u"), "chapter c, unit u");
    EXPECT_EQ(preflight_location(3, "c", "s", "u"), "page 3, chapter c, section s, unit u");
    EXPECT_EQ(preflight_location(std::nullopt), "");
}

TEST(Preflight, TextForm) {
    EXPECT_EQ(PreflightReport{.page_count = 4}.as_text(), "Pages: 4\nErrors: 0\nWarnings: 0\n\nNo issues found.");
    // The issue fields run level, code, message, location. Leaving out the location, as in the
    // first entry, also removes the brackets, and the info entry appears in the list but in
    // neither count.
    const PreflightReport report{.page_count = 2,
                                 .issues = {{"error", "geometry_failed", "Unknown page template: x"},
                                            {"warning", "page_underfilled", "Estimated page fill is only 8%", "page 2"},
                                            {"info", "automatic_template_selected", "Chosen", "unit u"}}};
    EXPECT_EQ(report.as_text(), "Pages: 2\nErrors: 1\nWarnings: 1\n\n"
                                "ERROR geometry_failed: Unknown page template: x\n"
                                "WARNING page_underfilled [page 2]: Estimated page fill is only 8%\n"
                                "INFO automatic_template_selected [unit u]: Chosen");
}
