/*
 * Checks how sampled pages become template candidates, from the two geometry helpers up to whole
 * groups of pages. Samples are built in memory, passed to extract_template_candidates with a
 * target layout, and the ids, confidences, notes and rectangles that come back are compared with
 * figures worked out by hand. Boxes are judged as fractions of their source page and come back in
 * millimetres of the target page, so the expected rectangles are fractions times the target's
 * width and height. The tests share no state.
 */
#include "eklo_book/layouts/template_extraction.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

// A page of 1000 x 1000 units, so a box's fractions read directly.
PageMarkupSample page(int number, std::vector<MarkupDiagram> diagrams, int text = 0) {
    // The fields are positional: page number, width, height, amount of text, diagrams. Page 9 in
    // the last test needs unequal sides and is therefore built directly.
    return PageMarkupSample{number, 1000, 1000, text, std::move(diagrams)};
}

// Sets no page, so the millimetre figures below rest on the default page being 210 x 297 upright.
LayoutDefinition a4() { return LayoutDefinition{.id = "L", .name = "L"}; }

// A missing key or block gives an empty vector, because a QJsonValue of the wrong type turns into
// an empty object or array; expect_rect then fails on the size.
std::vector<double> rect_of(const ExtractedTemplateCandidate &c, const QString &block) {
    std::vector<double> out;
    for (const QJsonValue &v : c.page_template.rules.value("block_rects_mm").toObject().value(block).toArray())
        out.push_back(v.toDouble());
    return out;
}

// The size is asserted first so that the loop can't read past the end. ASSERT_EQ leaves only this
// helper, and the calling test carries on.
void expect_rect(const std::vector<double> &actual, const std::vector<double> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

} // namespace

TEST(TemplateExtraction, ValueGroupsAndFreeTextPlaces) {
    // Neighbouring values join one group when the gap is small enough: 0.25 and 0.37 are 0.12
    // apart and stay together, 0.3 and 0.43 are 0.13 apart and split. The input need not be
    // sorted, as {0.3, 0.1, 0.2} shows.
    const std::vector<std::pair<std::vector<double>, int>> groups = {
        {{}, 0},           {{0.5}, 1},          {{0.3, 0.4}, 1}, {{0.3, 0.43}, 2}, {{0.3, 0.1, 0.2}, 1},
        {{0.25, 0.37}, 1}, {{0.9, 0.1, 0.5}, 3}};
    for (const auto &[values, count] : groups) EXPECT_EQ(value_group_count(values), count) << values.size();

    // Without boxes the whole page inside a margin of 0.04 is free: 1 - 2 * 0.04 = 0.92 on both
    // sides.
    EXPECT_EQ(free_text_rect({}), (UnitRect{0.04, 0.04, 0.92, 0.92}));
    const auto above = free_text_rect({{0.1, 0.5, 0.8, 0.3}});
    ASSERT_TRUE(above);
    // The box starts at 0.5; less the margin of 0.04 and a gap of 0.02 to the box, 0.44 of the
    // height is left above it.
    EXPECT_NEAR((*above)[3], 0.44, 1e-12);
    const auto right = free_text_rect({{0.04, 0.1, 0.3, 0.8}}); // beside, to the right
    ASSERT_TRUE(right);
    // The box ends at 0.04 + 0.3 = 0.34, so the text starts 0.02 further on and runs to the margin
    // at 0.96, which gives the width of 0.6.
    EXPECT_NEAR((*right)[0], 0.36, 1e-12);
    EXPECT_NEAR((*right)[2], 0.6, 1e-12);
    EXPECT_FALSE(free_text_rect({{0, 0, 1, 1}}));
    // Equal areas: the first place in the order above, below, left, right wins.
    const auto tie = free_text_rect({{0.3, 0.3, 0.4, 0.4}});
    ASSERT_TRUE(tie);
    // The place below would start at 0.7 + 0.02 = 0.72 instead.
    EXPECT_NEAR((*tie)[1], 0.04, 1e-12);
}

TEST(TemplateExtraction, CandidatesOfGroupedPages) {
    EXPECT_TRUE(extract_template_candidates({}, a4()).empty());
    EXPECT_TRUE(extract_template_candidates({page(1, {})}, a4()).empty()); // neither boxes nor text

    struct Case {
        const char *name;
        std::vector<PageMarkupSample> samples;
        QString id;
        double confidence;
        QStringList notes;
    };
    // The numbers are corners, not a size: left 0.1, top 0.5, right 0.9 and bottom 0.8 of the
    // page, so 0.8 wide and 0.3 high.
    const MarkupDiagram box{100, 500, 900, 800};
    // The score grows with the number of pages n as 0.55 + 0.45 * sqrt(n / 4): 0.775 for one page,
    // 0.868198 for two, 1.0 for four. Inferred text multiplies it by 0.85, and finding no free
    // rectangle by a further 0.8. The id holds the diagram count, then rows x columns, then a
    // running number.
    const std::vector<Case> cases = {
        {"text only",
         {page(3, {}, 40)},
         "extracted_0d_0x0_1",
         (0.55 + 0.45 * 0.5) * 0.85,
         {"Measured from 1 page(s).", "Text coordinates are inferred from the free page area."}},
        {"two identical pages",
         {page(1, {box}), page(2, {box})},
         "extracted_1d_1x1_1",
         0.868198,
         {"Measured from 2 page(s)."}},
        {"two identical pages with text",
         {page(1, {box}, 800), page(2, {box}, 600)},
         "extracted_1d_1x1_1",
         0.737968,
         {"Measured from 2 page(s).", "Text coordinates are inferred from the free page area."}},
        {"stacked",
         {page(1, {{400, 200, 600, 400}, {400, 600, 600, 800}})},
         "extracted_2d_2x1_1",
         0.775,
         {"Measured from 1 page(s)."}},
        {"no room for text",
         {page(1, {{0, 0, 1000, 1000}}, 10)},
         "extracted_1d_1x1_1",
         0.775 * 0.85 * 0.8,
         {"Measured from 1 page(s).", "Text coordinates are inferred from the free page area.",
          "No reliable free text rectangle was found."}},
        {"four pages",
         {page(1, {box}), page(2, {box}), page(3, {box}), page(4, {box})},
         "extracted_1d_1x1_1",
         1.0,
         {"Measured from 4 page(s)."}},
    };
    for (const Case &c : cases) {
        const auto candidates = extract_template_candidates(c.samples, a4());
        // Asserted, since the checks below index the first candidate.
        ASSERT_EQ(candidates.size(), 1u) << c.name;
        EXPECT_EQ(candidates[0].page_template.id, c.id) << c.name;
        EXPECT_NEAR(candidates[0].confidence, c.confidence, 1e-6) << c.name;
        EXPECT_EQ(candidates[0].notes, c.notes) << c.name;
    }

    const auto text_only = extract_template_candidates({page(3, {}, 40)}, a4())[0];
    EXPECT_EQ(text_only.page_template.name, "Extracted 0 diagrams, 0x0");
    ASSERT_EQ(text_only.page_template.blocks.size(), 1u);
    EXPECT_EQ(text_only.page_template.blocks[0], (BlockTemplate{"text", "text_flow", "page.text"}));
    // The free fractions on A4: 0.04 * 210 = 8.4, 0.04 * 297 = 11.88, 0.92 * 210 = 193.2 and 0.92
    // * 297 = 273.24.
    expect_rect(rect_of(text_only, "text"), {8.4, 11.88, 193.2, 273.24});

    const auto with_text = extract_template_candidates({page(1, {box}, 800), page(2, {box}, 600)}, a4())[0];
    EXPECT_EQ(with_text.page_template.mode, LayoutMode::FREE);
    EXPECT_EQ(with_text.page_template.accepts,
              (std::vector<ContentKind>{ContentKind::ARTICLE, ContentKind::DIAGRAM_GROUP, ContentKind::MIXED}));
    EXPECT_EQ(with_text.page_template.blocks[0], (BlockTemplate{"diagram_1", "go_diagram", "page.diagram_1"}));
    expect_rect(rect_of(with_text, "diagram_1"), {21, 148.5, 168, 89.1});
    // The text takes the place above the box, 0.44 * 297 = 130.68 high.
    expect_rect(rect_of(with_text, "text"), {8.4, 11.88, 193.2, 130.68});
    const QJsonObject extraction = with_text.page_template.rules.value("extraction").toObject();
    EXPECT_EQ(extraction.value("source_pages").toArray(), (QJsonArray{1, 2}));
    // The stored rule is rounded to three places, from 0.737968; the candidate's own confidence
    // keeps its full precision.
    EXPECT_EQ(extraction.value("confidence").toDouble(), 0.738);
    EXPECT_EQ(extraction.value("text_geometry").toString(), "inferred");
    EXPECT_EQ(with_text.page_numbers, (std::vector<int>{1, 2}));
}

TEST(TemplateExtraction, GroupsBySizeThenSignatureAndAveragesTheBoxes) {
    // A5 turned on its side is 210 wide and 148 high, the factors used in the expected rectangle
    // below.
    LayoutDefinition landscape_a5 = a4();
    landscape_a5.page.format = "A5";
    landscape_a5.page.orientation = "landscape";
    const std::vector<PageMarkupSample> samples = {
        page(1, {{100, 100, 300, 300}, {600, 100, 800, 300}}), // two side by side
        page(2, {{100, 100, 300, 300}}),
        page(5, {{120, 100, 320, 300}, {600, 100, 800, 300}}),
        page(7, {{0, 0, 100, 100}}, 900),
        PageMarkupSample{9, 1200, 800, 0, {{100, 100, 300, 300}}}, // landscape source page
    };
    const auto candidates = extract_template_candidates(samples, landscape_a5);
    // The number at the end of each id counts through the whole result and does not restart per
    // grid shape, so the three 1x1 candidates stay distinct.
    QStringList ids;
    for (const auto &c : candidates) ids << c.page_template.id;
    // The pair first (two pages); then the single pages by signature, landscape before portrait.
    EXPECT_EQ(ids,
              (QStringList{"extracted_2d_1x2_1", "extracted_1d_1x1_2", "extracted_1d_1x1_3", "extracted_1d_1x1_4"}));
    EXPECT_EQ(candidates[1].page_numbers, (std::vector<int>{9}));
    EXPECT_EQ(candidates[2].page_numbers, (std::vector<int>{2}));
    EXPECT_EQ(candidates[3].page_numbers, (std::vector<int>{7}));
    // Page 1 and 5 differ by 0.02 in the first box's x: averaged, and the spread lowers the score.
    expect_rect(rect_of(candidates[0], "diagram_1"), {0.11 * 210, 0.1 * 148, 0.2 * 210, 0.2 * 148});
    // Only one of the eight numbers of the two boxes varies: 0.10 and 0.12 lie 0.01 from their
    // mean 0.11. That averages to 0.00125, and eight times this takes the factor down to 0.99.
    const double coordinate = 1 - 8 * (0.01 / 8);
    EXPECT_NEAR(candidates[0].confidence, coordinate * (0.55 + 0.45 * std::sqrt(0.5)), 1e-9);
}
