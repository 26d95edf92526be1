// Box geometry, scoring and selection, two-column layouts and the layout lattices: the window-free
// steps of detection on boxes made by hand.
#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/candidate_selection.h"
#include "eklo_book/editor/detection/grid_layouts.h"
#include "eklo_book/editor/detection/text_layout_hints.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

Boxes grid(int columns, int rows, double w, double h, double pitch_x, double pitch_y, double x0 = 100,
           double y0 = 100) {
    Boxes boxes;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) boxes.emplace_back(x0 + c * pitch_x, y0 + r * pitch_y, w, h);
    return boxes;
}

ScoredCandidate scored(double x, double y, double w, double h, double score,
                       const QString &source = source_tag::ADAPTIVE) {
    return {x, y, w, h, score, source};
}

} // namespace

TEST(BoxGeometry, OverlapDistanceAndDeduplication) {
    EXPECT_DOUBLE_EQ(_calculate_overlap({0, 0, 10, 10}, {10, 0, 10, 10}), 0.0); // touching
    EXPECT_DOUBLE_EQ(_calculate_overlap({0, 0, 10, 10}, {5, 0, 10, 10}), 50.0 / 150.0);
    EXPECT_DOUBLE_EQ(_calculate_overlap({0, 0, 0, 10}, {0, 0, 0, 10}), 0.0);
    EXPECT_DOUBLE_EQ(_calculate_distance({0, 0, 10, 10}, {30, 40, 10, 10}), 50.0);

    // A copy shifted by 5 pixels is one board; the larger survives; touching boxes both stay.
    const Boxes deduped = _dedupe_diagram_boxes(
        {{100, 100, 200, 200}, {105, 105, 204, 204}, {304, 105, 100, 100}, {0, 0, 0, 5}});
    ASSERT_EQ(deduped.size(), 2u);
    EXPECT_EQ(deduped[0], QRectF(105, 105, 204, 204));
    EXPECT_EQ(_dedupe_diagram_boxes({{0, 0, 100, 100}, {100, 0, 100, 100}}).size(), 2u);
}

TEST(BoxGeometry, ReadingOrderGroupsRowsByCentreOrSpan) {
    // Centres 10 pixels apart in height: one row, left to right.
    EXPECT_EQ(_sort_diagram_boxes_reading_order({{300, 110, 100, 100}, {100, 100, 100, 100}}),
              (Boxes{{100, 100, 100, 100}, {300, 110, 100, 100}}));
    // A 150-pixel box 60 below the row centre (tolerance 45) joins through its overlap with the row's span.
    const Boxes row = _sort_diagram_boxes_reading_order({{500, 85, 100, 150}, {100, 0, 100, 100}, {300, 0, 100, 100}});
    EXPECT_EQ(row, (Boxes{{100, 0, 100, 100}, {300, 0, 100, 100}, {500, 85, 100, 150}}));
    // Rows top to bottom; the values are untouched.
    const Boxes two_rows = _sort_diagram_boxes_reading_order(
        {{300.25, 400, 100, 100}, {100, 400, 100, 100}, {300, 0, 100, 100}});
    EXPECT_EQ(two_rows, (Boxes{{300, 0, 100, 100}, {100, 400, 100, 100}, {300.25, 400, 100, 100}}));
    EXPECT_TRUE(_sort_diagram_boxes_reading_order({}).empty());
}

TEST(BoxGeometry, MarginRoundsHalvesToEvenAndClipsToThePage) {
    const Boxes boxes{{10, 10, 100, 100}};
    EXPECT_EQ(_expand_diagram_boxes(boxes, 2.5), (Boxes{{8, 8, 104, 104}}));
    EXPECT_EQ(_expand_diagram_boxes(boxes, 3.5), (Boxes{{6, 6, 108, 108}}));
    EXPECT_EQ(_expand_diagram_boxes(boxes, 0), boxes);
    EXPECT_EQ(_expand_diagram_boxes(boxes, std::nan("")), boxes);
    EXPECT_EQ(_expand_diagram_boxes(boxes, 20, QSize(115, 500)), (Boxes{{0, 0, 115, 130}}));
}

TEST(BoxGeometry, OverlapsAreSeparatedWhereTheLayoutSuffersLeast) {
    // Two side by side overlapping by 10: the wider one gives way, ending `gap` before the other.
    const Boxes separated = _resolve_final_box_overlaps({{0, 0, 110, 100}, {100, 0, 100, 100}, {0, 300, 100, 100}}, 40,
                                                        40);
    ASSERT_EQ(separated.size(), 3u);
    EXPECT_EQ(separated[0], QRectF(0, 0, 99, 100)); // gap max(1, min(3, 0.02 * 40)) = 1
    EXPECT_EQ(separated[1], QRectF(100, 0, 100, 100));
    for (size_t i = 0; i < separated.size(); ++i)
        for (size_t j = i + 1; j < separated.size(); ++j)
            EXPECT_EQ(_calculate_overlap(separated[i], separated[j]), 0.0);
    // No cut leaves both big enough: the box that fits the layout worse goes, the other stays as it was.
    const Boxes dropped = _resolve_final_box_overlaps({{0, 0, 100, 100}, {20, 20, 150, 100}, {0, 300, 100, 100}}, 90,
                                                      90);
    EXPECT_EQ(dropped, (Boxes{{0, 0, 100, 100}, {0, 300, 100, 100}}));
}

TEST(CandidateScore, ProportionAndSizeTerms) {
    // Proportion terms read off a score difference against an aspect-1 box of the same height.
    const auto score = [](double w, double h) {
        return _calculate_go_diagram_score(100, 100, w, h, source_tag::GRID_LINES, 2000, 2000, 40, 40);
    };
    const double square = score(400, 400);
    EXPECT_NEAR(score(0, 0) - 0, score(0, 0), 1e-9);
    EXPECT_LT(score(400, 0), 0.0 + score(400, 400));
    // Height 0: aspect 0 costs 0.6 and 1.5 and fails plausibility.
    const ScoredCandidate flat = scored(0, 0, 100, 0, 10);
    EXPECT_FALSE(_is_reasonable_candidate(&flat, 1.5));
    EXPECT_FALSE(_is_reasonable_candidate(nullptr, 0));
    struct Case {
        double aspect, proportion;
    };
    for (const Case c : {Case{1.6, 1.0}, Case{4.5, 0.2}, Case{4.6, -0.6}, Case{5.6, -2.1}}) {
        const double h = 100, w = c.aspect * h;
        const double base = _calculate_go_diagram_score(0, 0, w, h, source_tag::GRID_LINES, 10000, 10000, 40, 40);
        const double ref = _calculate_go_diagram_score(0, 0, h, h, source_tag::GRID_LINES, 10000, 10000, 40, 40);
        // Both have the same size band (short side 100 < ideal min 1500) and no position bonus; the
        // square one has +2 proportion and +0 square bonus (too small).
        EXPECT_NEAR(base - ref, c.proportion - 2.0, 1e-9) << c.aspect;
    }
    // The centre exactly on the margin line earns the position bonus.
    const double on_margin = _calculate_go_diagram_score(0, 0, 100, 100, source_tag::GRID_LINES, 1000, 1000, 40, 40);
    const double off_margin = _calculate_go_diagram_score(-1, 0, 100, 100, source_tag::GRID_LINES, 1000, 1000, 40, 40);
    EXPECT_NEAR(on_margin - off_margin, 1.0, 1e-9);
    EXPECT_GT(square, 0);
}

TEST(CandidateSelection, GreedyPicks) {
    // An outline holding two separate smaller boards is never selected; the boards are.
    const ScoredCandidates outline{scored(0, 0, 400, 200, 12), scored(10, 10, 180, 180, 8, source_tag::GRID_LINES),
                                   scored(210, 10, 180, 180, 8, source_tag::GRID_LINES)};
    EXPECT_EQ(_smart_selection_strategy(outline, 4, 1.5, 0.25, false, 8, 10),
              (Boxes{{10, 10, 180, 180}, {210, 10, 180, 180}}));
    // With one such child it can be.
    EXPECT_EQ(_smart_selection_strategy({outline[0], outline[1]}, 4, 1.5, 0.25, false, 8, 10).front(),
              QRectF(0, 0, 400, 200));
    // The first pick needs 1.5 even at min_score 0.8; lower scores can only follow it.
    const ScoredCandidates low{scored(0, 0, 100, 100, 1.2), scored(500, 0, 100, 100, 1.6)};
    EXPECT_EQ(_smart_selection_strategy(low, 4, 0.8, 0.25, false, 8, 10),
              (Boxes{{500, 0, 100, 100}, {0, 0, 100, 100}}));
    // Overlap threshold 0: touching boxes both go; sharing any area does not.
    const ScoredCandidates touching{scored(0, 0, 100, 100, 5), scored(100, 0, 100, 100, 4),
                                    scored(150, 50, 100, 100, 3)};
    EXPECT_EQ(_smart_selection_strategy(touching, 4, 1.5, 0.0, false, 8, 0).size(), 2u);
    // min_distance 0 switches the centre test off; max_diagrams cuts the walk.
    const ScoredCandidates close{scored(0, 0, 6, 6, 5), scored(6, 0, 6, 6, 4)};
    EXPECT_EQ(_smart_selection_strategy(close, 4, 1.5, 1.0, false, 8, 0).size(), 2u);
    EXPECT_EQ(_smart_selection_strategy(close, 4, 1.5, 1.0, false, 8, 10).size(), 1u);
    EXPECT_EQ(_smart_selection_strategy(close, 1, 1.5, 1.0, false, 8, 0).size(), 1u);
    EXPECT_TRUE(_smart_selection_strategy({}, 4).empty());
}

TEST(CandidateSelection, ExactCountRelaxesInStages) {
    // Six strict picks, then the relaxed stage: a box overlapping a chosen one by up to twice the
    // threshold joins, one whose corner lies within 5 pixels of a chosen one does not.
    ScoredCandidates list;
    for (int i = 0; i < 6; ++i) list.push_back(scored(i * 200.0, 0, 100, 100, 5));
    list.push_back(scored(2, 3, 100, 100, 1.0));    // corner near the first: passed over
    list.push_back(scored(1040, 0, 100, 100, 1.0)); // overlaps the sixth by 0.43 of... IoU 0.43 < 0.5
    list.push_back(scored(0, 400, 100, 100, 0.5));  // only the aggressive stage takes it
    const Boxes chosen = _smart_selection_strategy(list, 4, 1.5, 0.25, true, 8, 10);
    EXPECT_EQ(chosen.size(), 8u);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), QRectF(2, 3, 100, 100)), 0);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), QRectF(1040, 0, 100, 100)), 1);
    EXPECT_EQ(std::count(chosen.begin(), chosen.end(), QRectF(0, 400, 100, 100)), 1);
    // More acceptable boxes than the count: the first ones in score order.
    const Boxes three = _smart_selection_strategy({list[0], list[1], list[2], list[3]}, 4, 1.5, 0.25, true, 3, 10);
    EXPECT_EQ(three, (Boxes{{0, 0, 100, 100}, {200, 0, 100, 100}, {400, 0, 100, 100}}));
}

TEST(TwoColumnLayouts, MissingRowIsRecoveredOnlyForEvenLimitsOfSixOrMore) {
    Boxes page = grid(2, 4, 200, 200, 400, 300);
    page.erase(page.begin() + 4, page.begin() + 6); // row 3 missing
    const Boxes recovered = _recover_regular_two_column_grid_rows(page, 8);
    ASSERT_EQ(recovered.size(), 8u);
    EXPECT_EQ(recovered[4], QRectF(100, 700, 200, 200));
    EXPECT_EQ(recovered[5], QRectF(500, 700, 200, 200));
    EXPECT_EQ(_recover_regular_two_column_grid_rows(page, 4), page);
    EXPECT_EQ(_recover_regular_two_column_grid_rows(page, 7), page);
    // A gap of 2.5 pitches is two rows missing: left alone.
    Boxes wide_gap = grid(2, 2, 200, 200, 400, 300);
    for (const QRectF &b : grid(2, 1, 200, 200, 400, 300, 100, 100 + 300 + 750)) wide_gap.push_back(b);
    EXPECT_EQ(_recover_regular_two_column_grid_rows(wide_gap, 8).size(), 6u);
}

TEST(TwoColumnLayouts, RowsPrunedWideBoxesNarrowedOrSplitCellsFilled) {
    // Two boxes in the left column and one in the right: the larger left one stays.
    Boxes rows = grid(2, 2, 200, 200, 400, 300);
    rows.emplace_back(110, 110, 150, 150);
    EXPECT_EQ(_normalize_exact_two_column_rows(rows, 8).size(), 4u);
    EXPECT_EQ(_normalize_exact_two_column_rows(rows, 8)[0], QRectF(100, 100, 200, 200));
    // A merged box 1.3 times the median width is narrowed in the nearer column; its height stays.
    Boxes merged = grid(2, 3, 200, 200, 400, 300);
    merged[4] = QRectF(90, 700, 260, 230);
    const Boxes narrowed = _normalize_exact_grid_outliers(merged, 6);
    EXPECT_EQ(narrowed[4], QRectF(100, 700, 200, 230));
    // A double-width row alone is split; beside a regular box of its row it stays whole, and so
    // does one 1.4 times as tall.
    Boxes wide = grid(2, 2, 200, 200, 400, 300);
    wide.emplace_back(100, 700, 600, 200);
    const Boxes split = _split_wide_two_column_grid_boxes(wide);
    EXPECT_EQ(split.size(), 6u);
    EXPECT_EQ(split[4], QRectF(100, 700, 200, 200));
    EXPECT_EQ(split[5], QRectF(500, 700, 200, 200));
    Boxes beside = wide;
    beside.emplace_back(100, 1000, 200, 200);
    beside.emplace_back(100, 1000, 600, 200);
    EXPECT_EQ(_split_wide_two_column_grid_boxes(beside).size(), 8u); // only the lone wide row splits
    Boxes tall = grid(2, 2, 200, 200, 400, 300);
    tall.emplace_back(100, 700, 600, 280);
    EXPECT_EQ(_split_wide_two_column_grid_boxes(tall).size(), 5u);
    // Completion fills the empty cells of the rows found, never a new row, and respects the threshold.
    Boxes three_rows = grid(2, 3, 200, 200, 400, 300);
    three_rows.erase(three_rows.begin() + 3);
    three_rows.erase(three_rows.begin() + 1);
    const Boxes completed = _complete_exact_grid_layout(three_rows, 8, 0.25);
    EXPECT_EQ(completed.size(), 6u);
    Boxes blocked = three_rows;
    blocked.emplace_back(480, 95, 200, 200); // covers the missing right cell of row 1
    const Boxes filled = _complete_exact_grid_layout(blocked, 8, 0.25);
    EXPECT_EQ(filled.size(), 6u);
    EXPECT_EQ(std::count(filled.begin(), filled.end(), QRectF(500, 100, 200, 200)), 0);
}

TEST(LayoutLattices, TwoColumnAndThreeByThree) {
    const Boxes eight = grid(2, 4, 200, 200, 400, 300);
    EXPECT_EQ(_regular_two_column_aggressive_lattice(eight, 8), eight);
    EXPECT_TRUE(_regular_two_column_aggressive_lattice(Boxes(eight.begin(), eight.end() - 1), 8).empty());
    EXPECT_TRUE(_regular_two_column_aggressive_lattice(eight, 6).empty());
    Boxes one_wide = eight;
    one_wide[2].setWidth(260);
    EXPECT_TRUE(_regular_two_column_aggressive_lattice(one_wide, 8).empty());

    Boxes nine = grid(3, 3, 200, 200, 300, 300);
    const QRectF missing = nine[4];
    nine.erase(nine.begin() + 4);
    const Boxes cells = _regular_three_by_three_lattice(nine);
    ASSERT_EQ(cells.size(), 9u);
    EXPECT_EQ(cells[4], missing);
    EXPECT_EQ(cells[0], QRectF(100, 100, 200, 200));
    EXPECT_TRUE(_regular_three_by_three_lattice(grid(2, 4, 200, 200, 300, 300)).empty());
}

TEST(TextLayoutFilter, TextInsideCandidatesAndTaskNumbersAboveBoards) {
    const Candidates candidates{{100, 100, 400, 400, source_tag::ADAPTIVE},
                                {100, 100, 400, 400, source_tag::AGGRESSIVE},
                                {600, 100, 400, 400, source_tag::GRID_LINES}};
    const TextHints paragraph{{150, 250, 450, 350, QStringLiteral("text")},
                              {700, 290, 720, 300, QStringLiteral("text")}};
    const Candidates kept = _filter_diagram_candidates_by_text_layout(candidates, paragraph);
    ASSERT_EQ(kept.size(), 2u); // the paragraph's candidate goes unless aggressive; a small hint rejects nothing
    EXPECT_EQ(kept[0].source, source_tag::AGGRESSIVE);
    EXPECT_EQ(_filter_diagram_candidates_by_text_layout(candidates, {}), candidates);

    // A board whose top took in its task number starts below the number.
    const Boxes boxes{{100, 60, 200, 240}, {400, 100, 200, 200}, {700, 100, 200, 200}, {1000, 100, 200, 200}};
    const TextHints number{{100, 60, 130, 90, QStringLiteral("task_number")}};
    const Boxes trimmed = _trim_grid_candidates_below_task_numbers(boxes, number, 40, 2.0);
    EXPECT_EQ(trimmed[0], QRectF(100, 99, 200, 201)); // cut = 90 + max(4, 9)
    EXPECT_EQ(trimmed[1], boxes[1]);
    // A box no taller than 1.14 times the reference is never trimmed.
    EXPECT_EQ(_trim_grid_candidates_below_task_numbers({{100, 60, 200, 210}, {400, 100, 200, 200}}, number, 40, 2.0)[0],
              QRectF(100, 60, 200, 210));
}

namespace {

eklo::recognition::PageLine line_of(const QString &text, double size, const QString &font = QStringLiteral("Serif"),
                                    double x = 50, double y = 50) {
    eklo::recognition::PageLine line;
    for (int i = 0; i < text.size(); ++i) {
        eklo::recognition::PageChar c;
        c.code = text[i].unicode();
        c.box = QRectF(x + i * size * 0.6, y, size * 0.6, size);
        c.font = font;
        c.size = size;
        line.chars.push_back(c);
    }
    return line;
}

} // namespace

TEST(TextLayoutHints, LinesClassifiedByTextAndSize) {
    struct Case {
        const char *text;
        double size;
        const char *kind; // nullptr: no hint
    };
    for (const Case c :
         {Case{"12", 14, "task_number"}, Case{"12", 10, nullptr}, Case{"a", 14, nullptr}, Case{"ab", 14, nullptr},
          Case{"1234", 14, nullptr}, Case{"Diagram 3", 9, "text"}, Case{"  ", 14, nullptr}}) {
        eklo::recognition::PageContent content;
        content.lines.push_back(line_of(QString::fromLatin1(c.text), c.size));
        const TextHints hints = text_layout_hints(content, {}, 2.0);
        if (!c.kind) {
            EXPECT_TRUE(hints.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(hints.size(), 1u) << c.text;
        EXPECT_EQ(hints[0].kind, QString::fromLatin1(c.kind)) << c.text;
        EXPECT_DOUBLE_EQ(hints[0].x0, 50 * 2 - 3.0); // margin max(1, 1.5 * scale)
        EXPECT_DOUBLE_EQ(hints[0].y0, 50 * 2 - 2.0);
    }
    // Spans in a diagram font are left out of their line.
    eklo::recognition::PageContent glyphs;
    glyphs.lines.push_back(line_of(QStringLiteral("Diagram 3"), 9, QStringLiteral("GoFont")));
    EXPECT_TRUE(text_layout_hints(glyphs, {QStringLiteral("GoFont")}, 2.0).empty());
    // Near the page's corner the hint starts at 0.
    eklo::recognition::PageContent corner;
    corner.lines.push_back(line_of(QStringLiteral("Chapter one"), 10, QStringLiteral("Serif"), 0, 0));
    EXPECT_DOUBLE_EQ(text_layout_hints(corner, {}, 2.0)[0].x0, 0.0);
}
