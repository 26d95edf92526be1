/*
 * Checks how a book becomes numbered pages: grid pages, blank pages before chapters, rules that
 * pick a template for each page, and pages sized by a measurer. The tests take a book with one
 * unit, adjust it, and plan it against a small layout with a provider that maps unit ids to counts
 * or items. Faults in the content are collected as issues in the plan, while a bad configuration
 * throws. The engine at the end of the chain renders only a plan without errors, which a counting
 * backend makes visible.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

// extra_templates is pasted into the JSON array right after the last template, so it has to begin
// with a comma. The default grid of 4 by 3 gives 12 problems to a page, the number behind most of
// the ranges below.
LayoutDefinition layout(const char *extra_templates = "") {
    const QByteArray text = QByteArray(R"({"id": "L", "name": "L", "page_templates": [
        {"id": "g43", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [4, 3]}},
        {"id": "flow", "name": "F", "accepts": ["text", "game_storyboard"]},
        {"id": "story", "name": "S", "accepts": ["game_storyboard"], "mode": "storyboard"})") +
                            extra_templates + R"(],
      "defaults": {"problems": "g43", "text": "flow", "game_storyboard": "story"}})";
    return LayoutDefinition::from_mapping(json(text.constData()));
}

// Reads the first slice of each page as a range whose end is excluded, so {0, 12} and {12, 20}
// meet without overlap. Not usable on a plan with blank pages, since those have no slices.
std::vector<std::pair<int, int>> slices(const LayoutPlan &plan) {
    std::vector<std::pair<int, int>> out;
    for (const PlannedPage &p : plan.pages) out.emplace_back(p.slices.at(0).item_start, p.slices.at(0).item_end);
    return out;
}

// Returns the prepared pages whatever it is given, so a test decides the page ranges itself.
class FixedMeasurer : public ContentMeasurer {
public:
    std::vector<PageMeasurement> pages;
    int seen_items = -1;
    std::vector<PageMeasurement> measure(const LayoutDefinition &, const PageTemplate &, const ContentUnit &,
                                         const ContentBatch &batch) override {
        seen_items = batch.count();
        return pages;
    }
};

// Returns the page count as its result, which lets a test see which plan arrived, and counts calls
// to show when rendering was refused.
class RecordingBackend : public RenderBackend {
public:
    int calls = 0;
    QVariant render(const BookPlan &, const LayoutDefinition &, const LayoutPlan &plan, const QString &,
                    const QVariantMap &) override {
        ++calls;
        return plan.page_count();
    }
};

} // namespace

TEST(LayoutPlanner, GridPagesAndChapterStarts) {
    BookPlan book = one_unit_book(ContentKind::PROBLEMS);
    book.chapters[0].start_on = "recto";
    // The copies keep the section and unit "u", so each of the three chapters has 20 problems and
    // fills two pages.
    Chapter second = book.chapters[0];
    second.id = "c2";
    second.start_on = "odd_page";
    book.chapters.push_back(second);
    Chapter third = second;
    third.id = "c3";
    third.start_on = "continuous";
    book.chapters.push_back(third);
    MappingContentProvider provider({{"u", 20}});
    const LayoutPlan plan = LayoutPlanner().plan(book, layout(), provider);
    // c1: pages 1-2; c2 would begin on 3 (odd): no blank; c3 continues at 5
    ASSERT_EQ(plan.page_count(), 6);
    EXPECT_EQ(slices(plan),
              (std::vector<std::pair<int, int>>{{0, 12}, {12, 20}, {0, 12}, {12, 20}, {0, 12}, {12, 20}}));
    // The second page holds items 12 to 19, which is 8 of its 12 cells.
    EXPECT_DOUBLE_EQ(plan.pages[1].estimated_fill, 8.0 / 12);
    EXPECT_FALSE(plan.has_errors());

    // Only the first chapter changes, because the others hold copies that still refer to "u". The
    // total stays 6: one page, one blank, then two and two.
    book.chapters[0].sections[0].units[0].id = "three";
    provider.set("three", 3);
    const LayoutPlan shifted = LayoutPlanner().plan(book, layout(), provider);
    // c1 takes page 1, so the odd-page chapter c2 gets a blank page 2
    ASSERT_EQ(shifted.page_count(), 6);
    EXPECT_TRUE(shifted.pages[1].blank);
    EXPECT_EQ(shifted.pages[1].template_id, "__blank__");
    // The blank page belongs to the chapter it makes room for, not to the one before it.
    EXPECT_EQ(shifted.pages[1].chapter_id, "c2");
    EXPECT_TRUE(shifted.pages[1].slices.empty());
    EXPECT_EQ(shifted.pages[2].number, 3);
}

// The grids hold 9, 12 and 15 items, and the section picks the 15. Each page is first tried with
// up to 15 of the items left. Page 1 sees 15 and page 2 sees 11, both at least 7, so the rule
// switches them to 9 cells. Page 3 sees only 2, the rule does not match, and the section's
// template stays.
TEST(LayoutPlanner, PageRulesProbeWithTheLargestGrid) {
    const LayoutDefinition d = layout(R"(,
        {"id": "g33", "name": "3", "accepts": ["problems"], "mode": "grid", "rules": {"fixed_grid": [3, 3]}},
        {"id": "g53", "name": "5", "accepts": ["problems"], "mode": "grid",
         "rules": {"grid": {"defaults_by_format": {"A4": [5, 3]}}}})");
    BookPlan book = one_unit_book(ContentKind::PROBLEMS);
    book.chapters[0].sections[0].template_id = "g53";
    book.metadata = json(R"({"template_selection_rules": [{"id": "small", "template_id": "g33", "min_items": 7}]})");
    MappingContentProvider provider({{"u", 20}});
    const LayoutPlan plan = LayoutPlanner().plan(book, d, provider);
    EXPECT_EQ(slices(plan), (std::vector<std::pair<int, int>>{{0, 9}, {9, 18}, {18, 20}}));
    EXPECT_EQ(plan.pages[0].template_id, "g33");
    EXPECT_EQ(plan.pages[1].selection_rule_id, "small");
    EXPECT_EQ(plan.pages[2].template_id, "g53");
    EXPECT_DOUBLE_EQ(plan.pages[2].estimated_fill, 2.0 / 15);
    // Page 3 has no entry, since no rule changed its template.
    std::vector<std::pair<QString, std::optional<int>>> codes;
    for (const LayoutIssue &i : plan.issues) codes.emplace_back(i.code, i.page_number);
    EXPECT_EQ(codes,
              (std::vector<std::pair<QString, std::optional<int>>>{
                  {"automatic_template_selected", 1}, {"page_template_selected", 1}, {"page_template_selected", 2}}));
    // items=15 is the number the page was tried with, not the 9 it holds in the end.
    EXPECT_EQ(plan.issues[1].message, "Rule small: items=15, text=0, diagrams=0, side=recto");
}

TEST(LayoutPlanner, ContentProblemsBecomeIssues) {
    BookPlan book = one_unit_book(ContentKind::PROBLEMS);
    Section &s = book.chapters[0].sections[0];
    // With no items this unit satisfies max_items 0, so the rule selects a template for it before
    // it is reported as empty.
    s.units.push_back(ContentUnit{.id = "empty", .kind = ContentKind::PROBLEMS, .template_id = "auto"});
    s.units.push_back(ContentUnit{.id = "flow", .kind = ContentKind::TEXT});
    book.metadata = json(R"({"template_selection_rules": [{"id": "r", "template_id": "g43", "max_items": 0}]})");
    // Unit "u" is left out on purpose: its source fails, and the planner records that and carries
    // on with the other units.
    MappingContentProvider provider({{"empty", 0}, {"flow", QVariantList{QVariantMap{}, QVariantMap{}}}});
    const LayoutPlan plan = LayoutPlanner().plan(book, layout(), provider);
    ASSERT_EQ(plan.issues.size(), 4u);
    EXPECT_EQ(plan.issues[0].code, "content_source_unavailable");
    EXPECT_EQ(plan.issues[0].message, "No content source is registered for unit 'u'");
    EXPECT_EQ(plan.issues[0].level, IssueLevel::Error);
    EXPECT_EQ(plan.issues[1].code, "automatic_template_selected");
    EXPECT_EQ(plan.issues[2].code, "empty_content_unit");
    EXPECT_EQ(plan.issues[2].message, "Content unit 'empty' is empty");
    EXPECT_EQ(plan.issues[3].code, "measurement_required");
    EXPECT_EQ(plan.issues[3].message, "Template 'flow' needs backend measurement before its final page count is known");
    // The single page is that of the flow unit. The failed unit and the empty one produce none.
    ASSERT_EQ(plan.page_count(), 1);
    EXPECT_TRUE(plan.pages[0].requires_measurement);
    EXPECT_EQ(plan.pages[0].slices[0].count(), 2);
    EXPECT_TRUE(plan.has_errors());

    RecordingBackend backend;
    // The plan is checked for errors before the backend is called, so the call count stays 0.
    EXPECT_EQ(failure([&] { BookLayoutEngine().render(book, layout(), provider, backend, "/nowhere.pdf"); }),
              "ValueError: Book layout contains errors: No content source is registered for unit 'u'");
    EXPECT_EQ(backend.calls, 0);
    // Five problems fit one grid page, and the flow unit adds the second. An empty unit and a page
    // that still needs measuring do not stop the rendering.
    provider.set("u", 5);
    EXPECT_EQ(BookLayoutEngine().render(book, layout(), provider, backend, "/out.pdf").toInt(), 2);
    EXPECT_EQ(backend.calls, 1);
}

TEST(LayoutPlanner, MeasuredPagesKeepTheirRangesAndModes) {
    BookPlan book = one_unit_book(ContentKind::GAME_STORYBOARD);
    // Shared ownership lets the test change the prepared pages between plans while the planner
    // holds the same object.
    auto measurer = std::make_shared<FixedMeasurer>();
    // The range counts frames, not items: 0 to 3 is kept although the provider reports 2 items.
    // The fill of 1.4 is cut to 1.0, and the last value is the fragment count.
    measurer->pages = {PageMeasurement{0, 3, 1.4, "frames 1-3", 1, 2}};
    MappingContentProvider provider({{"u", 2}});
    const LayoutPlan plan = LayoutPlanner(measurer).plan(book, layout(), provider);
    ASSERT_EQ(plan.page_count(), 1);
    EXPECT_EQ(slices(plan), (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_DOUBLE_EQ(plan.pages[0].estimated_fill, 1.0);
    EXPECT_EQ(plan.pages[0].measurement_note, "frames 1-3");
    EXPECT_EQ(plan.pages[0].fragment_count, 2);

    // The unit's 2 items exceed max_items 1, so the rule can match only page by page, where each
    // page has one item. A rule at that level may not switch from one layout mode to another.
    book.metadata = json(R"({"template_selection_rules": [{"id": "f", "template_id": "flow", "max_items": 1}]})");
    measurer->pages = {PageMeasurement{0, 1, 0.5}, PageMeasurement{1, 2, 0.5}};
    EXPECT_EQ(failure([&] { LayoutPlanner(measurer).plan(book, layout(), provider); }),
              "ValueError: Page-level rule 'f' changes layout mode from storyboard to flow");
    // A measurer that returns no pages leads to an issue in the plan, not to an exception.
    measurer->pages.clear();
    book.metadata = {};
    const LayoutPlan none = LayoutPlanner(measurer).plan(book, layout(), provider);
    EXPECT_EQ(none.issues.at(0).code, "measurement_failed");
    EXPECT_EQ(none.issues.at(0).message, "Template 'story' produced no pages");
}

TEST(LayoutPlanner, GridSizesAndBatches) {
    const LayoutDefinition d = LayoutDefinition::from_mapping(json(R"({"id": "L", "name": "L", "page_templates": [
        {"id": "g", "name": "G", "accepts": ["problems"], "mode": "grid", "rules": {"grid": {"defaults_by_format": {"A5": [2, 2]}}}},
        {"id": "bad", "name": "B", "accepts": ["problems"], "mode": "grid", "rules": {"grid": [1, 2]}}]})"));
    ContentUnit unit{.id = "u", .kind = ContentKind::PROBLEMS};
    // The template has a default only for A5, and this layout names no format, so there is no size
    // to use.
    EXPECT_EQ(failure([&] { LayoutPlanner::grid_capacity(d, d.page_templates[0], unit); }),
              "ValueError: Grid size is not configured for template 'g'");
    // The unit's own rows and columns are taken but still checked: 21 rows by 3 is refused.
    unit.options = json(R"({"rows": 21, "columns": 3})");
    EXPECT_EQ(failure([&] { LayoutPlanner::grid_capacity(d, d.page_templates[0], unit); }),
              "ValueError: Invalid 21x3 grid for template 'g'");
    // Numbers given as text are accepted: "4" times 5 is 20.
    unit.options = json(R"({"rows": "4", "columns": 5})");
    EXPECT_EQ(LayoutPlanner::grid_capacity(d, d.page_templates[0], unit), 20);
    // The unit still has a valid size of its own, yet the template's malformed rule is reported
    // all the same.
    EXPECT_EQ(failure([&] { LayoutPlanner::grid_capacity(d, d.page_templates[1], unit); }),
              "ValueError: Template 'bad' has an invalid grid rule");

    // When items are given, their number has to equal the count; here 2 is claimed for one item.
    EXPECT_EQ(failure([] { ContentBatch(2, QVariantList{1}); }),
              "ValueError: Content batch count does not match its materialized items");
    EXPECT_EQ(failure([] { ContentBatch(-1); }), "ValueError: Content batch count cannot be negative");
    const ContentBatch b = ContentBatch::of_items({1, 2, 3, 4}, {{"frame_count", 4}});
    // A start below zero becomes 0 and the end is excluded, which leaves the first two items. The
    // metadata is passed on unchanged, so frame_count stays 4.
    const ContentBatch s = LayoutPlanner::batch_slice(b, -3, 2);
    EXPECT_EQ(s.items(), (QVariantList{1, 2}));
    EXPECT_EQ(s.metadata().value("frame_count").toInt(), 4);
    // An end before the start gives an empty batch.
    EXPECT_EQ(LayoutPlanner::batch_slice(b, 3, 1).count(), 0);
    // The end 9 is cut to the count of 3, so 1 to 3 leaves two. This works for a batch that has
    // only a count and no items.
    EXPECT_EQ(LayoutPlanner::batch_slice(ContentBatch(3), 1, 9).count(), 2);
}
