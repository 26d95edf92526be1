/*
 * Tests the box geometry, the blank gap test and the preview builder of markup refinement on drawn
 * pages, then runs the shared shelf checks on SQLite. The preview tests fill a FakeRefinementPage
 * with stored rows, vector boards, words and detector boxes, and compare the resulting items with
 * boxes worked out by hand. Stored boxes are in points and the page image has 2 pixels per point,
 * so drawing and detector input are doubled while expected boxes are not. The shelf tests each
 * start from a new database file in a temporary folder.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_refinement_engine.h"
#include "eklo_book/editor/detection/tests/markup_refinement_checks.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Members are built in order: the folder, the path inside it, then the shelf. The connect lambda
// reads path through this, so the object must not be copied or moved.
struct SqliteRefinement {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::RefinementShelf shelf;
    SqliteRefinement() {
        // The file is created once here and closed; connections opened later through the shelf do
        // not ask for creation.
        Connection::open_sqlite(path, {.create = true})->close();
        shelf.connect = [this] { return Connection::open_sqlite(path); };
        shelf.config = DatabaseConfig::create_sqlite(path);
        fx::fill_refinement_shelf(shelf);
    }
};

// A board of 9 by 9 lines drawn on the page image (2 pixels per point), box in points.
void draw_board(cv::Mat &page, const PointBox &b) {
    // Nine lines make eight steps, hence the division by 8. For a box from 50 to 250 points the
    // lines fall at pixels 100, 150 and so on up to 500.
    for (int i = 0; i < 9; ++i) {
        const int x = int(2 * (b[0] + i * (b[2] - b[0]) / 8)), y = int(2 * (b[1] + i * (b[3] - b[1]) / 8));
        cv::line(page, {int(2 * b[0]), y}, {int(2 * b[2]), y}, cv::Scalar(0, 0, 0), 2);
        cv::line(page, {x, int(2 * b[1])}, {x, int(2 * b[3])}, cv::Scalar(0, 0, 0), 2);
    }
}

// Stands in for a real page: a test sets the fields and the overrides hand them back. The engine's
// calls are checked too, since rendering and detection must both use scale 2 and the detector must
// get an image as wide as the page.
struct FakeRefinementPage : RefinementPageSource {
    cv::Mat page = cv::Mat(2400, 1200, CV_8UC3, cv::Scalar(255, 255, 255)); // 600 x 1200 points
    QList<StoredRow> rows;
    std::vector<eklo::recognition::VectorBoard> boards;
    std::vector<eklo::recognition::PageWord> words;
    std::vector<QRectF> detected_px;
    int detector_calls = 0;

    cv::Mat render_bgr(int, double scale) override {
        EXPECT_EQ(scale, 2.0);
        // A clone, because copying a cv::Mat shares its pixels and a caller that draws on the
        // result would alter the page for the next preview.
        return page.clone();
    }
    QList<StoredRow> stored_rows(int) override { return rows; }
    std::vector<QRectF> caption_lines(int) override { return {}; }
    std::vector<eklo::recognition::VectorBoard> vector_boards(int) override { return boards; }
    std::vector<eklo::recognition::PageWord> ordinary_words(int) override { return words; }
    std::vector<QRectF> detect_permissive(int, const cv::Mat &rgb, double scale) override {
        ++detector_calls;
        EXPECT_EQ(rgb.cols, page.cols);
        EXPECT_EQ(scale, 2.0);
        return detected_px;
    }
    std::optional<std::vector<eklo::recognition::GridRegion>>
    measured_regions(int, const cv::Mat &, const std::vector<eklo::recognition::VectorBoard> &) override {
        return std::nullopt;
    }
};

QRectF px(const PointBox &b) { return QRectF(2 * b[0], 2 * b[1], 2 * (b[2] - b[0]), 2 * (b[3] - b[1])); }

// Gives the first item of that kind, or nullptr. The pointer leads into p.items, so the preview
// must outlive it.
const PreviewItem *find(const RefinementPreview &p, const QString &kind) {
    for (const PreviewItem &item : p.items)
        if (item.kind == kind) return &item;
    return nullptr;
}

} // namespace

TEST(MarkupRefinement, BoxGeometry) {
    using Pair = std::pair<double, double>;
    EXPECT_EQ(_markup_box_overlap({0, 0, 10, 10}, {0, 0, 10, 10}), Pair(1.0, 1.0));
    EXPECT_EQ(_markup_box_overlap({0, 0, 10, 10}, {20, 0, 30, 10}), Pair(0.0, 0.0));
    // The pair is the shared area as a part of the first box and then of the second: 25 of 100 is
    // 0.25, and 25 of 25 is 1.
    EXPECT_EQ(_markup_box_overlap({0, 0, 10, 10}, {0, 0, 5, 5}), Pair(0.25, 1.0));
    // A box with no width has no area to divide by; the answer is 0 even for two equal boxes.
    EXPECT_EQ(_markup_box_overlap({0, 0, 0, 10}, {0, 0, 0, 10}), Pair(0.0, 0.0));

    const PointBox stored{0, 0, 220, 100};
    const PointBox left{5, 5, 105, 95}, right{115, 5, 215, 95};
    // The far box at 400 lies outside the stored one and is passed over, which leaves the two
    // halves from left to right.
    EXPECT_EQ(_markup_split_candidates(stored, {left, {400, 0, 500, 100}, right}), QList<PointBox>({left, right}));
    EXPECT_TRUE(_markup_split_candidates(stored, {left, right, {60, 5, 160, 95}}).isEmpty()); // three, and overlapping
    EXPECT_TRUE(_markup_split_candidates(stored, {left, {60, 5, 160, 95}}).isEmpty());        // overlap score >= 0.25
    EXPECT_TRUE(_markup_split_candidates(stored, {left}).isEmpty());
    const QList<PointBox> small{{5, 5, 70, 95}, {75, 5, 140, 95}, {150, 5, 215, 95}};
    EXPECT_TRUE(_markup_split_candidates(stored, small).isEmpty()); // three need allow_multiple
    EXPECT_EQ(_markup_split_candidates(stored, small, true), small);
    // The two boxes of 25 by 25 cover 1250 of the stored 22000 square points, about 6 percent.
    EXPECT_TRUE(_markup_split_candidates(stored, {{5, 5, 30, 30}, {40, 5, 65, 30}}, true).isEmpty()); // too little

    const QList<PointBox> known{{0, 0, 100, 100}, {110, 0, 210, 100}};
    // The candidate covers 11000 square points and shares 5000 with each board, so the sum is
    // about 0.91.
    EXPECT_TRUE(_markup_candidate_covered_by_boxes({50, 0, 160, 100}, known)); // halves of two boards
    // Lying wholly within a single known box does not count as covered here.
    EXPECT_FALSE(_markup_candidate_covered_by_boxes({10, 10, 90, 90}, known));
    // Two slivers of 500 out of 2000 make 0.5.
    EXPECT_FALSE(_markup_candidate_covered_by_boxes({95, 0, 115, 100}, known)); // slivers sum below 0.7

    for (const auto &[line, caption] : QList<std::pair<QString, bool>>{{"Диаграмма 12", true},
                                                                       {" диа.3 ", true},
                                                                       {"Diagram 4: ko", true},
                                                                       {"Ход чёрных", true},
                                                                       {"ход  белых", true},
                                                                       {"White to move", true},
                                                                       {"black to play.", true},
                                                                       {"Diagrams are", false},
                                                                       {"Диаграмма", false},
                                                                       {"The Black to play", false}})
        EXPECT_EQ(is_markup_caption_line(line), caption) << line.toStdString();

    const std::vector<eklo::recognition::PageWord> words{
        {QRectF(0, 0, 50, 10), "a", "F"}, {QRectF(90, 0, 20, 10), "b", "F"}, {QRectF(300, 0, 20, 10), "c", "F"}};
    // Word "a" adds 500 square points, "b" adds only the 100 that lie inside the box, and "c" lies
    // outside: 600 of 10000 is 0.06, from two words.
    const auto [coverage, count] = markup_text_coverage(words, {0, 0, 100, 100});
    EXPECT_DOUBLE_EQ(coverage, 0.06);
    EXPECT_EQ(count, 2);
}

TEST(MarkupRefinement, SplitGapNeedsABlankStrip) {
    cv::Mat page(600, 1200, CV_8UC3, cv::Scalar(255, 255, 255));
    const PointBox left{20, 20, 220, 220}, right{260, 20, 460, 220};
    draw_board(page, left);
    draw_board(page, right);
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    // The boards end at 220 and begin again at 260 points, so pixel columns 440 to 520 lie between
    // them, blank but for the edge lines.
    EXPECT_TRUE(_markup_has_clear_split_gap(grey, {left, right}, 2.0));
    EXPECT_FALSE(_markup_has_clear_split_gap(grey, {left}, 2.0));
    EXPECT_FALSE(_markup_has_clear_split_gap(cv::Mat(), {left, right}, 2.0));
    EXPECT_FALSE(_markup_has_clear_split_gap(grey, {left, {500, 300, 560, 360}}, 2.0)); // neither beside nor above
    const PointBox below{20, 240, 220, 290};
    // The boxes right and below lie diagonally to each other, yet the three pass: left has a blank
    // strip towards both, so a gap between every pair is not required.
    EXPECT_TRUE(_markup_has_clear_split_gap(grey, {left, right, below}, 2.0));
    // Dark text running across the gap leaves no blank column.
    for (int y = 60; y < 420; y += 6) cv::line(page, {440, y}, {520, y}, cv::Scalar(0, 0, 0), 3);
    cv::cvtColor(page, grey, cv::COLOR_BGR2GRAY);
    EXPECT_FALSE(_markup_has_clear_split_gap(grey, {left, right}, 2.0));
    // The strip between left and below is still blank, but one crossed gap is enough to refuse the
    // whole set.
    EXPECT_FALSE(_markup_has_clear_split_gap(grey, {left, right, below}, 2.0));
}

TEST(MarkupRefinement, PreviewOfVectorBoardsAndDuplicates) {
    FakeRefinementPage page;
    eklo::recognition::VectorBoard board;
    board.x0 = 50, board.y0 = 50, board.x1 = 250, board.y1 = 250, board.rows = 9, board.columns = 9, board.step = 25;
    page.boards = {board};
    draw_board(page.page, {50, 50, 250, 250});
    // Row 11 contains the board and is larger: 40000 of 48400, about 0.83 of its own area. Row 12
    // covers about 0.56 of the board. Row 13 covers about 0.99 of it, so it wins although it comes
    // last.
    page.rows = {{11, 1, {40, 40, 260, 260}}, {12, 2, {45, 45, 200, 200}}, {13, 3, {51, 50.6, 250, 251}}};
    const RefinementPreview p = build_markup_refinement_preview(page, 4);
    // The detector stays idle because the third argument was not given.
    EXPECT_EQ(page.detector_calls, 0);
    EXPECT_EQ(p.page, 4);
    EXPECT_EQ(p.image.width(), 1200);
    ASSERT_EQ(p.items.size(), 3);
    // Row 13 overlaps the board best: it owns it; its proposal moves no coordinate by 2 points.
    EXPECT_EQ(p.items[2].kind, "existing");
    EXPECT_FALSE(p.items[2].changed);
    // The proposal is the stored box in whole points, 50.6 becoming 51, and not the board's own
    // 50; the board is reported apart in vector_board.
    EXPECT_EQ(p.items[2].proposed, (WholeBox{51, 51, 250, 251}));
    EXPECT_EQ(p.items[2].vector_board, (PointBox{50, 50, 250, 250}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.items[i].kind, "duplicate");
        EXPECT_EQ(p.items[i].duplicate_of, 13);
        EXPECT_FALSE(p.items[i].changed);
        // A duplicate keeps its stored box as the proposal, so it is reported without being moved.
        EXPECT_EQ(p.items[i].proposed, *p.items[i].stored);
    }
    EXPECT_EQ(p.items[0].original_position, 1);
}

TEST(MarkupRefinement, PreviewFindsBoundsSplitsAndMissingBoards) {
    FakeRefinementPage page;
    const PointBox stored_board{300, 300, 500, 500}, missing{320, 50, 520, 250};
    const PointBox split_left{50, 800, 250, 1000}, split_right{300, 800, 500, 1000};
    for (const PointBox &b : {stored_board, missing, split_left, split_right}) draw_board(page.page, b);
    // Row 21 is loose by 20 points on each side of its board, and row 22 spans two boards that
    // should be separate rows.
    page.rows = {{21, 1, {280, 280, 520, 520}}, {22, 2, {40, 790, 510, 1010}}};
    const PointBox text_box{50, 1100, 300, 1180};
    // The words fill 8800 of the box's 20000 square points, or 0.44. The detector reports this box
    // as well, and it must not become an item.
    for (int i = 0; i < 4; ++i) page.words.push_back({QRectF(55 + 60 * i, 1110, 55, 40), "word", "Times"});
    page.detected_px = {px(stored_board), px(missing), px(split_left), px(split_right), px(text_box)};
    // Without the detector there are just the two stored rows; the call count of 1 checked further
    // down covers this preview too.
    const RefinementPreview plain = build_markup_refinement_preview(page, 1);
    ASSERT_EQ(plain.items.size(), 2);
    // The grid refinement alone tightens the loose box to the board and its margin.
    const WholeBox grid = plain.items[0].proposed;
    EXPECT_TRUE(plain.items[0].changed);
    EXPECT_TRUE(grid[0] > 280 && grid[0] <= 300 && grid[2] >= 500 && grid[2] < 520) << grid[0] << " " << grid[2];
    const RefinementPreview p = build_markup_refinement_preview(page, 1, true);
    EXPECT_EQ(page.detector_calls, 1);
    // Five detected boxes and two rows give four items: the tightened row, the two halves of the
    // split row and the missing board. The text box adds none.
    ASSERT_EQ(p.items.size(), 4) << p.items.size();
    const PreviewItem &bounds = p.items[0];
    EXPECT_EQ(bounds.kind, "existing");
    EXPECT_TRUE(bounds.changed);
    EXPECT_EQ(bounds.proposed, (WholeBox{300, 300, 500, 500}));
    const PreviewItem &split = p.items[1];
    EXPECT_EQ(split.kind, "split_existing");
    // The group name holds the page number and the id of the row being split; the second half's
    // link id is the same name with its part number 2.
    EXPECT_EQ(split.split_group, "split:1:22");
    EXPECT_EQ(split.proposed, (WholeBox{50, 800, 250, 1000}));
    const PreviewItem *second = find(p, "split_missing");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->link_id.toString(), "split:1:22:2");
    EXPECT_EQ(second->split_from, 22);
    EXPECT_EQ(second->proposed, (WholeBox{300, 800, 500, 1000}));
    // The first half takes over row 22, so the second has no stored box and points back through
    // split_from.
    EXPECT_FALSE(second->stored.has_value());
    const PreviewItem *found = find(p, "missing");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->link_id.toString(), "missing:1:2");
    EXPECT_EQ(found->proposed, (WholeBox{320, 50, 520, 250}));
    // Reading order: the missing board on top, then the stored one, then the split pair.
    EXPECT_EQ(found->position, 1);
    EXPECT_EQ(bounds.position, 2);
    EXPECT_EQ(split.position, 3);
    EXPECT_EQ(second->position, 4);
}

// The temporary lives until the end of the full expression, so its database and folder last
// through the whole check.
TEST(MarkupRefinement, PagesAndRows) { fx::check_pages_and_rows(SqliteRefinement().shelf); }
TEST(MarkupRefinement, ApplyIsOptimisticAndUndone) {
    fx::check_apply_is_optimistic_and_undone(SqliteRefinement().shelf);
}
TEST(MarkupRefinement, NewBoxesSplitsAndUndo) { fx::check_new_boxes_splits_and_undo(SqliteRefinement().shelf); }
TEST(MarkupRefinement, DeleteAndUndo) { fx::check_delete_and_undo(SqliteRefinement().shelf); }
