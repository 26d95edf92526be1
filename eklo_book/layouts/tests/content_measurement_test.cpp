/*
 * Checks the heuristic measurer, which turns a batch into page ranges with fill ratios, and the
 * page sizes it works from. The tests go from the printable area and single item heights to the
 * pages of flow, storyboard and free templates, then to conversion errors and a plan made by the
 * measured engine. Flow fills are fractions of 271 mm, the printable height of the page that
 * definition builds by default.
 */
#include "layout_test_support.h"

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::testing;

namespace {

LayoutDefinition definition(const QString &format = "A4", std::array<double, 4> margins = DEFAULT_PAGE_MARGINS_MM,
                            const QString &orientation = "portrait") {
    LayoutDefinition d;
    d.id = "L";
    d.page = PageSpec{.format = format, .orientation = orientation, .margins_mm = margins};
    return d;
}

PageTemplate template_of(LayoutMode mode, QJsonObject rules = {}) {
    return PageTemplate{.id = "t", .name = "T", .mode = mode, .rules = std::move(rules)};
}

// The range is zero-based and half-open: 0 to 3 covers items 0, 1 and 2. Fragment 1 of 1 means the
// items are not split.
struct Range {
    int start, end;
    double fill;
    QString note;
    int fragment = 1, fragments = 1;
};

// On a size mismatch ASSERT_EQ leaves this helper, which keeps the loop from reading past the end
// of actual, but the calling test goes on.
void expect_pages(const std::vector<PageMeasurement> &actual, const std::vector<Range> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].item_start, expected[i].start);
        EXPECT_EQ(actual[i].item_end, expected[i].end);
        EXPECT_NEAR(actual[i].fill_ratio, expected[i].fill, 1e-9);
        EXPECT_EQ(actual[i].note, expected[i].note);
        EXPECT_EQ(actual[i].fragment_index, expected[i].fragment);
        EXPECT_EQ(actual[i].fragment_count, expected[i].fragments);
    }
}

std::vector<PageMeasurement> measure(const LayoutDefinition &d, const PageTemplate &t, const ContentUnit &unit,
                                     const ContentBatch &batch) {
    HeuristicContentMeasurer measurer;
    return measurer.measure(d, t, unit, batch);
}

const QString FLOW_NOTE = "Estimated text and diagram flow";

} // namespace

// A name outside the known set, lower-case "a5" included, gives the A4 size. Landscape swaps the
// sides, so A6 becomes 148 by 105.
TEST(PageSizes, FormatsOrientationAndUnknownNames) {
    struct Case {
        QString format, orientation;
        PageSizeMM size;
    };
    for (const Case &c : std::vector<Case>{{"A4", "portrait", {210, 297}},
                                           {"A5", "portrait", {148, 210}},
                                           {"A6", "landscape", {148, 105}},
                                           {"A7", "portrait", {74, 105}},
                                           {"Letter", "portrait", {210, 297}},
                                           {"a5", "portrait", {210, 297}}}) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(page_size_mm(c.format, c.orientation), c.size);
    }
}

// Margins of 12 and 14 mm take 26 mm off each dimension, so A4 leaves 184 by 271. On A7, margins
// of 40 and 50 mm leave less than 20 mm, and the minimum takes over. B5 is not a known name and is
// measured as A4.
TEST(ContentMeasurement, PrintableAreaIsAtLeastTwentyMillimetres) {
    struct Case {
        QString format;
        std::array<double, 4> margins;
        QString orientation;
        PageSizeMM printable;
    };
    for (const Case &c : std::vector<Case>{{"A4", {12, 12, 14, 14}, "portrait", {184, 271}},
                                           {"A7", {12, 12, 14, 14}, "portrait", {48, 79}},
                                           {"A7", {40, 50, 40, 50}, "portrait", {20, 20}},
                                           {"A5", {12, 12, 14, 14}, "landscape", {184, 122}},
                                           {"B5", {0, 0, 0, 0}, "portrait", {210, 297}}}) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(HeuristicContentMeasurer::printable_area(definition(c.format, c.margins, c.orientation)),
                  c.printable);
    }
}

// The expected heights follow 8 mm an item, about 3.245 mm a line and 58 mm a diagram. A title and
// 300 characters are four lines: 8 + 4 * 3.245 = 20.98. One diagram makes that 78.98, and because
// the list and diagram_count are added together, having both gives 136.98.
TEST(ContentMeasurement, ItemHeightsFromTextAndDiagrams) {
    const LayoutDefinition d = definition();
    const ContentUnit unit{.id = "u"};
    struct Case {
        const char *name;
        QVariant item;
        double height;
    };
    const QString text300(300, 'x');
    // Each field an item has starts a line: a title of one letter is one line, 300 letters three.
    const std::vector<Case> cases = {
        {"title and 300 characters", QVariantMap{{"title", "T"}, {"text", text300}}, 20.98},
        {"the same text as a string", text300, 17.74},
        {"one listed diagram", QVariantMap{{"title", "T"}, {"text", text300}, {"diagrams", QVariantList{"d"}}}, 78.98},
        {"listed and counted diagrams",
         QVariantMap{{"title", "T"}, {"text", text300}, {"diagrams", QVariantList{"d"}}, {"diagram_count", 1}}, 136.98},
        {"diagrams given as text count none", QVariantMap{{"title", "T"}, {"text", text300}, {"diagrams", "d1,d2"}},
         20.98},
        {"a question and its explanation", QVariantMap{{"question", "Q"}, {"explanation", "E"}}, 14.49},
        {"null fields are empty", QVariantMap{{"title", QVariant()}, {"diagram_count", QVariant()}}, 11.25},
        {"no text at all", QVariantMap{}, 11.25},
        {"plain text item", QString(500, 'y'), 20.98},
        {"null item", QVariant(), 11.25},
        {"line breaks add lines", QString("a\nb\nc"), 17.74},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(HeuristicContentMeasurer::estimated_item_height(d, unit, c.item, 184), c.height, 0.005);
    }
}

// The 12-character minimum shows on the 20 mm width: 2.201 mm a character would allow just nine,
// and 24 characters would need three lines instead of two.
TEST(ContentMeasurement, BodyStyleAndUnitOptionsChangeHeights) {
    LayoutDefinition d = definition();
    d.styles = json(R"({"body": {"size_pt": 12, "line_spacing": 1.5}})");
    const ContentUnit unit{.id = "u", .options = json(R"({"fixed_height_mm": 2, "diagram_height_mm": 40})")};
    // 12 pt is 4.233 mm, 0.52 of it 2.201 mm: 83 characters a line on 184 mm, lines of 6.35 mm.
    const QVariantMap item{{"text", QString(100, 'x')}, {"diagram_count", "2"}};
    // 100 characters need two lines of 83, and the count given as the text "2" is read as two
    // diagrams of 40 mm: 2 + 12.7 + 80 = 94.7 mm.
    EXPECT_NEAR(HeuristicContentMeasurer::estimated_item_height(d, unit, item, 184), 2 + 2 * 6.35 + 80, 1e-9);
    // A narrow page still sets at least 12 characters a line.
    EXPECT_NEAR(HeuristicContentMeasurer::estimated_item_height(d, unit, QString(24, 'x'), 20), 2 + 2 * 6.35, 1e-9);
}

TEST(ContentMeasurement, FlowPagesCloseAndSplit) {
    const LayoutDefinition d = definition();
    const PageTemplate flow = template_of(LayoutMode::FLOW);
    const ContentUnit unit{.id = "u"};
    // A batch given only a count is estimated at 70 mm an item. Three make 210 mm; a fourth would
    // reach 280, over the 271 available, so it opens a new page.
    expect_pages(measure(d, flow, unit, ContentBatch(3)), {{0, 3, 210.0 / 271, FLOW_NOTE}});
    expect_pages(measure(d, flow, unit, ContentBatch(4)),
                 {{0, 3, 210.0 / 271, FLOW_NOTE}, {3, 4, 70.0 / 271, FLOW_NOTE}});

    // 600 mm of one item: three fragments; the item before it closes its own page first.
    const ContentUnit tall{.id = "u", .options = json(R"({"estimated_item_height_mm": 600})")};
    // The fragments take 271, 271 and the remaining 58 mm. They repeat the same item range, so the
    // fragment index and count are needed to tell them apart.
    expect_pages(measure(d, flow, tall, ContentBatch(2)), {{0, 1, 1.0, "Continued content (1/3)", 1, 3},
                                                           {0, 1, 1.0, "Continued content (2/3)", 2, 3},
                                                           {0, 1, 58.0 / 271, "Continued content (3/3)", 3, 3},
                                                           {1, 2, 1.0, "Continued content (1/3)", 1, 3},
                                                           {1, 2, 1.0, "Continued content (2/3)", 2, 3},
                                                           {1, 2, 58.0 / 271, "Continued content (3/3)", 3, 3}});
}

TEST(ContentMeasurement, FlowBoundariesOfThePrintableHeight) {
    const LayoutDefinition d = definition();
    const PageTemplate flow = template_of(LayoutMode::FLOW);
    // A 271 mm item (the whole printable height) is not split; an item filling the rest stays.
    const ContentUnit exact{.id = "u", .options = json(R"({"estimated_item_height_mm": 271})")};
    expect_pages(measure(d, flow, exact, ContentBatch(2)), {{0, 1, 1.0, FLOW_NOTE}, {1, 2, 1.0, FLOW_NOTE}});
    const ContentUnit halves{.id = "u", .options = json(R"({"estimated_item_height_mm": 135.5})")};
    // Two halves add up to exactly 271 mm and share a page; the third opens another, filled to
    // 0.5.
    expect_pages(measure(d, flow, halves, ContentBatch(3)), {{0, 2, 1.0, FLOW_NOTE}, {2, 3, 0.5, FLOW_NOTE}});
    // Tiny items count at least 4 mm; an empty batch gives no page.
    const ContentUnit tiny{.id = "u", .options = json(R"({"estimated_item_height_mm": 0})")};
    expect_pages(measure(d, flow, tiny, ContentBatch(2)), {{0, 2, 8.0 / 271, FLOW_NOTE}});
    EXPECT_TRUE(measure(d, flow, tiny, ContentBatch(0)).empty());
    // Grid templates measured directly are measured as flow.
    expect_pages(measure(d, template_of(LayoutMode::GRID), ContentUnit{.id = "u"}, ContentBatch(1)),
                 {{0, 1, 70.0 / 271, FLOW_NOTE}});
}

TEST(ContentMeasurement, StoryboardFrames) {
    const LayoutDefinition d = definition();
    const PageTemplate story = template_of(LayoutMode::STORYBOARD);
    const auto note = [](int first, int last) {
        return QString("Estimated storyboard frames %1-%2").arg(first).arg(last);
    };
    // Three frames fill a page by default, so seven give 3, 3 and 1. Notes number frames from 1
    // while ranges start at 0: frames 4-6 are the range 3 to 6.
    expect_pages(measure(d, story, ContentUnit{.id = "u"}, ContentBatch(7)),
                 {{0, 3, 1.0, note(1, 3)}, {3, 6, 1.0, note(4, 6)}, {6, 7, 1.0 / 3, note(7, 7)}});

    // Unit options win over the unit source and the batch metadata; the item range is the frame
    // range whatever the batch count.
    const ContentUnit sourced{.id = "u", .source = json(R"({"frame_count": 4})")};
    // The source's 4 frames win over the metadata's 9.
    expect_pages(measure(d, story, sourced, ContentBatch(1, std::nullopt, {{"frame_count", 9}})),
                 {{0, 3, 1.0, note(1, 3)}, {3, 4, 1.0 / 3, note(4, 4)}});
    const ContentUnit optioned{.id = "u", .options = json(R"({"frame_count": 2, "frame_height_mm": 50})")};
    // A frames_per_page of 0 is raised to one frame a page, and with a frame height given the fill
    // is that height over the printable one, 50 / 271.
    expect_pages(measure(d, template_of(LayoutMode::STORYBOARD, json(R"({"frames_per_page": 0})")), optioned,
                         ContentBatch(5, std::nullopt, {{"frame_count", 9}})),
                 {{0, 1, 50.0 / 271, note(1, 1)}, {1, 2, 50.0 / 271, note(2, 2)}});
    // With no option or source, the metadata's 2 replaces the batch count of 1, and two of three
    // possible frames fill 2 / 3.
    expect_pages(measure(d, story, ContentUnit{.id = "u"}, ContentBatch(1, std::nullopt, {{"frame_count", 2}})),
                 {{0, 2, 2.0 / 3, note(1, 2)}});
    EXPECT_TRUE(measure(d, story, ContentUnit{.id = "u"}, ContentBatch(0)).empty());
}

// Free pages take their fill from estimated_fill, or 0.75 without it, not from the content.
TEST(ContentMeasurement, FreePages) {
    const LayoutDefinition d = definition();
    const PageTemplate free = template_of(LayoutMode::FREE);
    const QString note = "Manual page geometry";
    const ContentBatch two = ContentBatch::of_items({"a", "b"});
    // With more pages than items, each item gets a page and the last item's range is repeated on
    // the pages left over.
    expect_pages(measure(d, free, ContentUnit{.id = "u", .options = json(R"({"page_count": 4})")}, two),
                 {{0, 1, 0.75, note}, {1, 2, 0.75, note}, {1, 2, 0.75, note}, {1, 2, 0.75, note}});
    // Without page_count the two items give two pages. A fill below 0.05 is raised to 0.05.
    expect_pages(measure(d, free, ContentUnit{.id = "u", .options = json(R"({"estimated_fill": 0.01})")}, two),
                 {{0, 1, 0.05, note}, {1, 2, 0.05, note}});
    // The text "7" is read as a number and limited to 1.0. Unlike flow and storyboard, an empty
    // batch still gives one page, with the empty range 0 to 0.
    expect_pages(
        measure(d, free, ContentUnit{.id = "u", .options = json(R"({"estimated_fill": "7"})")}, ContentBatch(0)),
        {{0, 0, 1.0, note}});
}

// Heights are converted as decimals and counts as whole numbers, hence the two messages. A
// page_count that is present but null is not treated as absent: it converts like empty text and
// throws.
TEST(ContentMeasurement, NonNumericKeysFailWithTheConversionMessage) {
    const LayoutDefinition d = definition();
    struct Case {
        LayoutMode mode;
        const char *options;
        const char *message;
    };
    for (const Case &c : std::vector<Case>{
             {LayoutMode::FLOW, R"({"estimated_item_height_mm": "tall"})",
              "ValueError: could not convert string to float: 'tall'"},
             {LayoutMode::STORYBOARD, R"({"frame_count": "many"})",
              "ValueError: invalid literal for int() with base 10: 'many'"},
             {LayoutMode::FREE, R"({"page_count": null})", "ValueError: invalid literal for int() with base 10: ''"},
         }) {
        SCOPED_TRACE(c.options);
        const ContentUnit unit{.id = "u", .options = json(c.options)};
        EXPECT_EQ(failure([&] { measure(d, template_of(c.mode), unit, ContentBatch(2)); }), c.message);
    }
}

// The template names no mode and is laid out as flow. Four items of 70 mm put 210 mm on the first
// page and leave the last item for the second.
TEST(ContentMeasurement, MeasuredEnginePlansFlowUnitsByEstimate) {
    const LayoutDefinition d = LayoutDefinition::from_mapping(json(R"({"id": "L", "name": "L",
        "page_templates": [{"id": "flow", "name": "F", "accepts": ["text"]}], "defaults": {"text": "flow"}})"));
    BookPlan book = one_unit_book(ContentKind::TEXT);
    MappingContentProvider provider({{"u", 4}});
    const LayoutPlan plan = measured_layout_engine().plan(book, d, provider);
    // Has to be an assertion that stops the test, because the lines after it index two pages.
    ASSERT_EQ(plan.page_count(), 2);
    EXPECT_EQ(plan.pages[0].slices.at(0), (PageSlice{"u", 0, 3}));
    EXPECT_EQ(plan.pages[1].slices.at(0), (PageSlice{"u", 3, 4}));
    EXPECT_EQ(plan.pages[1].measurement_note, FLOW_NOTE);
}
