/*
 * Checks where blocks land on a page, in millimetres, and which issues are raised for finished
 * pages. The layout cases build a definition from JSON and a hand-made page plan, run both through
 * the geometry engine with a one-unit book, and compare the resulting rectangles. With the default
 * margins, A4 leaves a content area of 184 x 271 mm at (12, 12), from which the computed positions
 * follow. The validation cases bypass the engine and build their pages directly, so they can hold
 * rectangles placed exactly on either side of a limit.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

// Compares with a tolerance because the expected values are fractions such as 184 / 3, which
// floating point cannot hold exactly.
void expect_rect(const RectMM &actual, const RectMM &expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.width, expected.width, 1e-6);
    EXPECT_NEAR(actual.height, expected.height, 1e-6);
}

// A definition of one template (its JSON form), the given margins and format.
LayoutDefinition definition(const char *page_template, std::array<double, 4> margins = DEFAULT_PAGE_MARGINS_MM,
                            const QString &format = "A4") {
    LayoutDefinition d;
    // The book and plan helpers use the same id, so all three inputs name one layout.
    d.id = "L";
    // The third margin is the right one and the fourth the bottom one: {12, 12, 14, 223} on A4
    // leaves 210 - 12 - 14 = 184 mm of width and 297 - 12 - 223 = 62 mm of height.
    d.page = PageSpec{.format = format, .margins_mm = margins};
    d.page_templates = {PageTemplate::from_mapping(json(page_template))};
    return d;
}

// The options go on the unit, not on the template, so a test can set the two against each other.
BookPlan book_with(QJsonObject unit_options) {
    BookPlan book = one_unit_book(ContentKind::TEXT);
    book.chapters[0].sections[0].units[0].options = std::move(unit_options);
    return book;
}

// Pages of unit "u" on template "t", one slice each.
LayoutPlan plan_of(std::vector<std::pair<int, int>> slices) {
    LayoutPlan plan{.book_id = "book", .layout_id = "L"};
    for (const auto &[start, end] : slices) {
        // The count is read before the page is appended, so numbers run from 1. Slices are
        // half-open: {0, 5} holds the five items 0 to 4.
        plan.pages.push_back(
            PlannedPage{.number = plan.page_count() + 1, .template_id = "t", .slices = {PageSlice{"u", start, end}}});
    }
    return plan;
}

// Errors from the engine are not caught here, which lets the failure cases wrap this call in
// failure().
GeometryDocument lay_out(const LayoutDefinition &d, const LayoutPlan &plan, QJsonObject unit_options = {}) {
    return PageGeometryEngine().layout(book_with(std::move(unit_options)), d, plan);
}

// Finds a placement by key: the bare block id, or "cell:4" for item 4 of a repeated block. The
// result refers into the page, so the document must outlive it. A missing key throws, which ends
// the test instead of comparing against a made-up rectangle.
const BlockPlacement &block(const GeometryPage &page, const QString &key) {
    for (const BlockPlacement &b : page.blocks)
        if (PageGeometryEngine::placement_key(b) == key) return b;
    throw std::runtime_error("no placement " + key.toStdString());
}

} // namespace

TEST(PageGeometry, RectInsetNeverGoesNegative) {
    expect_rect(RectMM{0, 0, 10, 4}.inset(1), {1, 1, 8, 2});
    // The inset is capped at half the shorter side: 5 becomes 4 / 2 = 2, so the height ends at 0
    // and the width at 10 - 4 = 6. A negative inset counts as 0, and a rectangle with a negative
    // side comes back unchanged.
    expect_rect(RectMM{0, 0, 10, 4}.inset(5), {2, 2, 6, 0});
    expect_rect(RectMM{0, 0, 10, 4}.inset(-3), {0, 0, 10, 4});
    expect_rect(RectMM{5, 5, -4, 10}.inset(2), {5, 5, -4, 10});
    EXPECT_EQ((RectMM{1, 2, 3, 4}.right()), 4);
    EXPECT_EQ((RectMM{1, 2, 3, 4}.bottom()), 6);
}

TEST(PageGeometry, HeaderBandAndGridCells) {
    const LayoutDefinition d = definition(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "grid",
        "blocks": [{"id": "head", "type": "heading", "area": "header"}, {"id": "cell", "type": "go_diagram"}]})");
    // Five items in a 2 x 3 grid leave the last cell empty. With the heading, which is placed once
    // for the page, that makes the six blocks expected below.
    const GeometryDocument doc = lay_out(d, plan_of({{0, 5}}), json(R"({"rows": 2, "columns": 3})"));
    EXPECT_EQ(doc.book_id, "book");
    EXPECT_EQ(doc.layout_id, "L");
    ASSERT_EQ(doc.pages.size(), 1u);
    const GeometryPage &page = doc.pages[0];
    EXPECT_EQ(page.width_mm, 210);
    EXPECT_EQ(page.height_mm, 297);
    ASSERT_EQ(page.blocks.size(), 6u);
    const BlockPlacement &head = page.blocks[0];
    // The header band is 12 mm of the 14 mm band; its one block is that less the 2 mm stack gap.
    expect_rect(head.rect, {12, 12, 184, 10});
    EXPECT_EQ(head.style, "h2");
    EXPECT_EQ(head.unit_id, "u");
    // A header block belongs to the page and not to an item, so it carries no index.
    EXPECT_FALSE(head.item_index);
    // Body 184 x 257 from y 26: cells 59.33 x 127, item 4 in row 1, column 1, inset by 1.
    const double cell_width = (184.0 - 6) / 3;
    const BlockPlacement &fifth = block(page, "cell:4");
    // The 3 is the default gap between cells and the 1 the inset. The height follows from (257 -
    // 3) / 2 = 127 less 1 mm at both ends, giving 124.
    expect_rect(fifth.rect, {12 + cell_width + 3 + 1, 26 + 127 + 3 + 1, cell_width - 2, 124});
    EXPECT_EQ(fifth.block_type, "go_diagram");
    EXPECT_EQ(fifth.style, "body");
    expect_rect(block(page, "cell:0").rect, {13, 27, cell_width - 2, 124});
}

// Shows which source decides the grid: the template's fixed grid first, then the unit's options,
// then the template's default for the page format, and last the computed 2 x 3 grid. A lone "rows"
// or "columns" counts only if a format default supplies the other one; with rows 3 and a default
// of [9, 2] the grid is 3 x 2, and item 4 falls in row 2.
TEST(PageGeometry, GridSizeSources) {
    struct Case {
        const char *name;
        const char *rules;
        const char *options;
        // Columns of the grid expected to be used, which may differ from those in the options.
        int columns;
        // Counted from 0. In a one-column grid item 4 is in row 4, even when the grid has just one
        // row, because surplus items continue downwards.
        int item_four_row;
    };
    // Five items; the row of item 4 and the column width tell the grid used.
    const std::vector<Case> cases = {
        {"nothing set: 3 columns, 2 rows", "{}", "{}", 3, 1},
        {"rows alone are replaced by the computed grid", "{}", R"({"rows": 4})", 3, 1},
        {"fixed grid wins over the unit", R"({"fixed_grid": [5, 1]})", R"({"rows": 1, "columns": 5})", 1, 4},
        {"format default fills the missing columns", R"({"grid": {"defaults_by_format": {"A4": [9, 2]}}})",
         R"({"rows": 3})", 2, 2},
        {"format default of another format is not used", R"({"grid": {"defaults_by_format": {"A5": [9, 2]}}})",
         R"({"columns": 5})", 3, 1},
        {"sizes below one count as one", "{}", R"({"rows": 0, "columns": -2})", 1, 4},
        {"sizes given as text", "{}", R"({"rows": "1", "columns": "5"})", 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "grid",
            "blocks": [{"id": "cell", "type": "go_diagram"}], "rules": )") +
                                c.rules + "}";
        const GeometryDocument doc = lay_out(definition(text.constData()), plan_of({{0, 5}}), json(c.options));
        // Columns share the width left after the 3 mm gaps: 5 columns give (184 - 12) / 5 = 34.4
        // mm.
        const double cell_width = (184.0 - 3 * (c.columns - 1)) / c.columns;
        const RectMM &fifth = block(doc.pages[0], "cell:4").rect;
        EXPECT_NEAR(fifth.width, cell_width - 2, 1e-6);
        EXPECT_NEAR(fifth.x, 12 + (4 % c.columns) * (cell_width + 3) + 1, 1e-6);
        // Recovers the row from the position. The divisor is 2 mm short of the true row pitch
        // because the height is already inset, but the cut to an integer absorbs that: with five
        // rows, row 4 gives 220.2 / 52.8 = 4.17, hence 4.
        EXPECT_EQ(static_cast<int>((fifth.y - 12) / (fifth.height + 3)), c.item_four_row);
    }
}

TEST(PageGeometry, CellBlocksShareTheCellHeight) {
    // A one-cell grid whose inset cell is 60 mm high; the slice starts at item 7 of the unit.
    const LayoutDefinition d = definition(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "grid",
        "rules": {"fixed_grid": [1, 1]}, "blocks": [{"id": "h", "type": "heading"},
        {"id": "board", "type": "go_diagram", "source": "problem.sgf"}, {"id": "txt", "type": "text"}]})",
                                          {12, 12, 14, 223});
    // The wider gap has no effect here, since a single cell has no neighbour to be kept apart
    // from.
    const GeometryDocument doc = lay_out(d, plan_of({{7, 8}}), json(R"({"gap_mm": 5})"));
    const GeometryPage &page = doc.pages[0];
    ASSERT_EQ(page.blocks.size(), 3u);
    // The 60 mm are split into 7.2 for the heading, 39 for the board and 13.8 for the text, and
    // each block gives up 1 mm of its share as spacing. The next block starts after the full
    // share: 13 + 7.2 = 20.2, then 20.2 + 39 = 59.2.
    expect_rect(page.blocks[0].rect, {13, 13, 182, 6.2});
    expect_rect(page.blocks[1].rect, {13, 20.2, 182, 38.0});
    expect_rect(page.blocks[2].rect, {13, 59.2, 182, 12.8});
    EXPECT_EQ(page.blocks[0].style, "h3");
    EXPECT_EQ(page.blocks[1].source, "problem.sgf");
    EXPECT_EQ(page.blocks[2].style, "body");
    // The index is the item's position in the unit, not on the page: item 7 sits in the first cell
    // and still reports 7.
    for (const BlockPlacement &b : page.blocks) EXPECT_EQ(b.item_index, 7);
    // Items beyond the grid continue in rows below the body.
    const GeometryDocument over = lay_out(d, plan_of({{0, 2}}));
    // Without the option the default gap of 3 mm applies, so the second row is one 62 mm cell plus
    // 3 mm further down.
    EXPECT_NEAR(block(over.pages[0], "board:1").rect.y, 20.2 + 62 + 3, 1e-6);
}

TEST(PageGeometry, FlowAndStoryboardColumnsAndBands) {
    struct Case {
        const char *name;
        const char *mode;
        const char *blocks;
        // Listed in the order header, "a", "b", whatever order the engine places them in.
        std::vector<RectMM> rects;
    };
    // Text beside diagrams takes 62 % of the width and the diagrams 35 %, with 3 % between them.
    // Storyboard frames take the top 70 % of the height and text starts at 72 %, even if the
    // template names the text first. Blocks of one sort share the height equally: 271 / 2 = 135.5,
    // less the 2 mm stack gap, is 133.5. A header band removes 14 mm before any of this.
    const std::vector<Case> cases = {
        {"flow text beside a diagram",
         "flow",
         R"([{"id": "a", "type": "text"}, {"id": "b", "type": "go_diagram"}])",
         {{12, 12, 184 * 0.62, 269}, {12 + 184 * 0.65, 12, 184 * 0.35, 269}}},
        {"flow of two texts stacked",
         "flow",
         R"([{"id": "a", "type": "text"}, {"id": "b", "type": "text"}])",
         {{12, 12, 184, 133.5}, {12, 147.5, 184, 133.5}}},
        {"storyboard frames above the text",
         "storyboard",
         R"([{"id": "a", "type": "text"}, {"id": "b", "type": "go_storyboard"}])",
         {{12, 12 + 271 * 0.72, 184, 271 * 0.28 - 2}, {12, 12, 184, 271 * 0.70 - 2}}},
        {"storyboard of frames only",
         "storyboard",
         R"([{"id": "a", "type": "go_diagram"}, {"id": "b", "type": "go_variant_group"}])",
         {{12, 12, 184, 133.5}, {12, 147.5, 184, 133.5}}},
        {"flow header above the columns",
         "flow",
         R"([{"id": "h", "type": "heading", "area": "header"}, {"id": "a", "type": "text"},
             {"id": "b", "type": "anchored_diagrams"}])",
         {{12, 12, 184, 10}, {12, 26, 184 * 0.62, 255}, {12 + 184 * 0.65, 26, 184 * 0.35, 255}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": ")") + c.mode +
                                R"(", "blocks": )" + c.blocks + "}";
        const GeometryDocument doc = lay_out(definition(text.constData()), plan_of({{0, 1}}));
        const GeometryPage &page = doc.pages[0];
        ASSERT_EQ(page.blocks.size(), c.rects.size());
        for (size_t i = 0; i < c.rects.size(); ++i) {
            const BlockPlacement &b = page.blocks[i];
            // Picks the rectangle by block id, counting from the end so that a leading header
            // entry does not shift the others: "a" is entry 0 of two but entry 1 of three.
            const RectMM &expected = c.rects[b.block_id == "h"   ? 0
                                             : b.block_id == "a" ? c.rects.size() - 2
                                                                 : c.rects.size() - 1];
            expect_rect(b.rect, expected);
        }
    }
}

TEST(PageGeometry, FreeBlocksTheirRectanglesOrSteppedInsets) {
    const LayoutDefinition d = definition(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "free",
        "blocks": [{"id": "a", "type": "text", "area": "header"}, {"id": "b", "type": "text"},
                   {"id": "c", "type": "text"}, {"id": "d", "type": "text", "options": {"rect_mm": [1, "2", 3, 4]}},
                   {"id": "e", "type": "text", "options": {"rect_mm": [1, 2, 3]}}]})");
    // Free blocks overlap by design of this mode: each one without its own rectangle is inset 4 mm
    // more per position in the template. "d" has a rectangle but still uses up a step, so "e" at
    // position 4 gets 16 mm.
    const GeometryPage page = lay_out(d, plan_of({{0, 1}})).pages[0];
    ASSERT_EQ(page.blocks.size(), 5u);
    // The header area has no effect in free mode; the block gets the whole content area and the
    // body style.
    expect_rect(page.blocks[0].rect, {12, 12, 184, 271});
    expect_rect(page.blocks[1].rect, {16, 16, 176, 263});
    expect_rect(page.blocks[2].rect, {20, 20, 168, 255});
    // Numbers given as text are converted. The three-number list of "e" is not a rectangle and
    // falls back to the stepped inset.
    expect_rect(page.blocks[3].rect, {1, 2, 3, 4});
    // The inset step stops at 15 % of the content width (27.6 mm).
    expect_rect(page.blocks[4].rect, {12 + 16, 12 + 16, 184 - 32, 271 - 32});
    EXPECT_EQ(page.blocks[0].style, "body");

    // Four entries make it a rectangle, so text that is no number is an error here and not a
    // reason to fall back.
    const LayoutDefinition bad = definition(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "free",
        "blocks": [{"id": "a", "type": "text", "options": {"rect_mm": [1, "left", 3, 4]}}]})");
    EXPECT_EQ(failure([&] {
                  lay_out(bad, plan_of({{0, 1}}));
              }),
              "ValueError: could not convert string to float: 'left'");
}

TEST(PageGeometry, UnitOverridesByPageIndexUnitAndTemplate) {
    const LayoutDefinition d = definition(R"({"id": "t", "name": "T", "accepts": ["text"],
        "blocks": [{"id": "b", "type": "text"}, {"id": "o", "type": "text"}],
        "rules": {"block_rects_mm": {"b": [9, 9, 9, 9], "o": [8, 8, 8, 8]}}})");
    const LayoutPlan three = plan_of({{0, 1}, {1, 2}, {2, 3}});
    const GeometryDocument by_page = lay_out(
        d, three,
        json(R"({"page_block_rects_mm": {"1": {"b": [1, 2, 3, 4]}}, "block_rects_mm": {"b": [5, 6, 7, 8]}})"));
    expect_rect(block(by_page.pages[0], "b").rect, {5, 6, 7, 8});
    // Page keys count from 0, so "1" means the second page, whose number is 2.
    expect_rect(block(by_page.pages[1], "b").rect, {1, 2, 3, 4});
    expect_rect(block(by_page.pages[2], "b").rect, {5, 6, 7, 8});
    // One level only: the page entry hides the unit-wide rectangles also for blocks it does not name.
    expect_rect(block(by_page.pages[1], "o").rect, {12, 147.5, 184, 133.5});
    // The unit's mapping names only "b", yet it also hides the template's [8, 8, 8, 8] for "o",
    // which therefore keeps its computed place.
    expect_rect(block(by_page.pages[0], "o").rect, {12, 147.5, 184, 133.5});

    // Without unit rectangles the template's apply; an empty page entry falls through to them;
    // a value that is not a rectangle, or unit rectangles that are no mapping, change nothing.
    const GeometryDocument by_template = lay_out(d, three,
                                                 json(R"({"page_block_rects_mm": {"0": {}}, "block_rects_mm": {}})"));
    expect_rect(block(by_template.pages[0], "b").rect, {9, 9, 9, 9});
    const GeometryDocument odd = lay_out(d, three, json(R"({"block_rects_mm": {"b": "here", "o": [1, 2]}})"));
    // The mapping is not empty, so the template's rectangles stay hidden although neither value is
    // usable. Both blocks return to the computed stack.
    expect_rect(block(odd.pages[0], "b").rect, {12, 12, 184, 133.5});
    expect_rect(block(odd.pages[0], "o").rect, {12, 147.5, 184, 133.5});
    // A non-empty list hides the template's rectangles as well: "b" lands at (12, 12), not at (9,
    // 9).
    const GeometryDocument listed = lay_out(d, three, json(R"({"block_rects_mm": [1, 2, 3, 4]})"));
    expect_rect(block(listed.pages[0], "b").rect, {12, 12, 184, 133.5});

    // For grid cells the placement key of the item wins over the bare block id.
    const LayoutDefinition grid = definition(R"({"id": "t", "name": "T", "accepts": ["text"], "mode": "grid",
        "rules": {"fixed_grid": [2, 2]}, "blocks": [{"id": "cell", "type": "go_diagram"}]})");
    const GeometryDocument cells = lay_out(
        grid, plan_of({{0, 4}}), json(R"({"block_rects_mm": {"cell": [1, 1, 5, 5], "cell:3": [2, 2, 6, 6]}})"));
    // The bare id applies to every cell of the block without a key of its own, so such cells share
    // one rectangle.
    expect_rect(block(cells.pages[0], "cell:0").rect, {1, 1, 5, 5});
    expect_rect(block(cells.pages[0], "cell:3").rect, {2, 2, 6, 6});
    EXPECT_EQ(block(cells.pages[0], "cell:3").item_index, 3);
}

TEST(PageGeometry, BlankPagesAndLookupFailures) {
    const LayoutDefinition d = definition(R"({"id": "t", "name": "T", "accepts": ["text"],
        "blocks": [{"id": "b", "type": "text"}]})",
                                          DEFAULT_PAGE_MARGINS_MM, "A5");
    LayoutPlan plan = plan_of({{0, 1}});
    // The definition has only template "t", so this page also shows that a blank page needs no
    // template lookup. It still takes the A5 page size.
    plan.pages.push_back(PlannedPage{.number = 2, .template_id = BLANK_TEMPLATE_ID, .blank = true});
    plan.pages.push_back(PlannedPage{.number = 3, .template_id = "t"});
    const GeometryDocument doc = lay_out(d, plan);
    ASSERT_EQ(doc.pages.size(), 3u);
    EXPECT_TRUE(doc.pages[1].blank);
    EXPECT_TRUE(doc.pages[1].blocks.empty());
    EXPECT_EQ(doc.pages[1].template_id, BLANK_TEMPLATE_ID);
    EXPECT_EQ(doc.pages[1].width_mm, 148);
    // A page without slices places its blocks for no unit.
    ASSERT_EQ(doc.pages[2].blocks.size(), 1u);
    EXPECT_EQ(doc.pages[2].blocks[0].unit_id, "");
    EXPECT_EQ(doc.pages[2].blocks[0].page_number, 3);

    LayoutPlan unknown_template = plan_of({{0, 1}});
    unknown_template.pages[0].template_id = "gone";
    EXPECT_EQ(failure([&] { lay_out(d, unknown_template); }), "KeyError: Unknown page template: gone");
    LayoutPlan unknown_unit = plan_of({{0, 1}});
    unknown_unit.pages[0].slices[0].unit_id = "missing";
    EXPECT_EQ(failure([&] { lay_out(d, unknown_unit); }), "KeyError: Unknown content unit: missing");
}

TEST(PageGeometry, ValidationOfBlocks) {
    // Wraps the blocks in a one-page document without running the engine. Page number 4 differs
    // from the page's index 0, so an issue reporting the index would be noticed.
    const auto page_of = [](std::vector<std::pair<QString, RectMM>> blocks, bool blank = false) {
        GeometryPage page{.number = 4, .width_mm = 210, .height_mm = 297, .template_id = "t", .blank = blank};
        for (const auto &[id, rect] : blocks)
            page.blocks.push_back(BlockPlacement{.page_number = 4, .block_id = id, .rect = rect});
        return GeometryDocument{.book_id = "b", .layout_id = "L", .pages = {page}};
    };
    struct Case {
        const char *name;
        std::vector<std::pair<QString, RectMM>> blocks;
        std::vector<GeometryIssue> issues;
    };
    // The issues are compared in full, including the page number and the ids of the blocks
    // concerned.
    const GeometryIssue outside{"error", "block_outside_page", "Block 'a' extends outside the page", 4, {"a"}};
    const GeometryIssue small{"warning", "block_too_small", "Block 'a' is smaller than 3 mm", 4, {"a"}};
    const GeometryIssue overlap{"warning", "blocks_overlap", "Blocks 'a' and 'b' overlap", 4, {"a", "b"}};
    // The page is 210 x 297 mm and its edges belong to it: 287 + 10 = 297 passes, 205 + 10 = 215
    // does not. Overlap is judged by ratio: 3 of 10 mm shared over the full width gives 0.3 and is
    // reported, 2 of 10 gives 0.2 and is not. A block of zero height is too small but has no area
    // to overlap with.
    const std::vector<Case> cases = {
        {"inside and apart", {{"a", {10, 10, 10, 10}}, {"b", {30, 10, 10, 10}}}, {}},
        {"beyond the right edge", {{"a", {205, 10, 10, 10}}}, {outside}},
        {"above the top", {{"a", {10, -1, 10, 10}}}, {outside}},
        {"touching the bottom edge", {{"a", {10, 287, 10, 10}}}, {}},
        {"outside and too small, outside first", {{"a", {-1, 10, 2, 10}}}, {outside, small}},
        {"overlap ratio 0.3", {{"a", {10, 10, 10, 10}}, {"b", {10, 17, 10, 10}}}, {overlap}},
        {"overlap ratio 0.2", {{"a", {10, 10, 10, 10}}, {"b", {10, 18, 10, 10}}}, {}},
        {"a block of no area overlaps nothing", {{"a", {10, 10, 10, 0}}, {"b", {10, 10, 10, 10}}}, {small}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate_geometry(page_of(c.blocks)), c.issues);
    }
    // This block is both outside the page and too small; the blank flag alone suppresses the
    // issues.
    EXPECT_TRUE(validate_geometry(page_of({{"a", {-5, -5, 1, 1}}}, true)).empty());
}
