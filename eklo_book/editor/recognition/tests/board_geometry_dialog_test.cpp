/*
 * Tests the board geometry window from loading a page range to saving visible ranges, board sizes
 * and book profiles. Each test fills a Bench, whose host callbacks stand for the page renderer and
 * the database, and reads the result from the window's cells, fields and status or from what the
 * Bench recorded. The usual path is to load a range, select a row, preview a proposal and save it;
 * saving hands the changes back to the host in one batch. Analysis runs as timer steps, so those
 * tests create a virtual clock before the window and move it by hand. Error boxes are announced to
 * ScriptedDialogs before the call that raises them. Rows of a range count from the bottom of the
 * board.
 */
#include "eklo_book/editor/recognition/board_geometry_dialog.h"

#include "eklo_book/data/board_sizes.h"
#include "eklo_book/editor/recognition/tests/board_view_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_recognition/geometry_calibration.h"
#include "eklo_recognition/testing/page_generator.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace eklo::book;
using eklo::book::testing::view_text;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace pages = eklo::recognition::test_pages;

namespace eklo::book {
// Reaches the dialog's handlers as its buttons and keys do.
struct BoardGeometryDialogTestPeer {
    static void accept_all(BoardGeometryDialog &w) { w._accept_all(); }
    static void begin_grid_marks(BoardGeometryDialog &w) { w._begin_grid_marks(); }
    static void crop_to_position(BoardGeometryDialog &w) { w._crop_to_position(); }
    static void fill_selected(BoardGeometryDialog &w) { w._fill_selected(); }
    static void grid_click(BoardGeometryDialog &w, const QPointF &at) { w._grid_click(at); }
    static void open_lab(BoardGeometryDialog &w) { w._open_lab(); }
    // Without corners the preview rests on the typed counts and the anchor alone; with them it
    // also gets a measured grid.
    static bool quick_preview(BoardGeometryDialog &w, const std::optional<GridCorners> &corners = std::nullopt) {
        return w._quick_preview(corners);
    }
    static void remember_anchor(BoardGeometryDialog &w) { w._remember_anchor(); }
    static void save_and_next(BoardGeometryDialog &w) { w._save_and_next(); }
    static void save_board_size(BoardGeometryDialog &w) { w._save_board_size(); }
    static void save_profile(BoardGeometryDialog &w) { w._save_profile(); }
    static void start(BoardGeometryDialog &w, bool calibrate = false, bool selected_only = false) {
        w._start(calibrate, selected_only);
    }
    static void stop(BoardGeometryDialog &w) { w._stop(); }
};
} // namespace eklo::book

using Peer = eklo::book::BoardGeometryDialogTestPeer;

namespace {

const QString SGF19 = QStringLiteral("(;GM[1]FF[4]SZ[19])");
const QString SGF13 = QStringLiteral("(;GM[1]FF[4]SZ[13])");
// Black stones in the lower left corner of a 19 × 19 board.
const QString CORNER_SGF = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[cp][dq][eo]AW[cq][dr])");

// The diagram id defaults to ten times the link id, so two placements share a diagram only when a
// test passes the same id for both. The box is 98 × 78 points, which makes a crop of 294 × 234
// pixels at 3×.
Placement placement(qint64 link_id, int page, int position, const QString &sgf = SGF19, const BoardView &stored = {},
                    std::optional<qint64> diagram_id = std::nullopt) {
    Placement p;
    p.link_id = link_id;
    p.page = page;
    p.position = position;
    p.diagram_id = diagram_id ? diagram_id : std::optional<qint64>(link_id * 10);
    p.sgf = sgf;
    p.box = {20, 20, 118, 98};
    p.stored = stored;
    return p;
}

// A page at 3×: white, with a 10 × 8 line fragment of the lower left corner drawn where the
// placements' box (20, 20)-(118, 98) points lies.
cv::Mat page_with_board() {
    // Columns 1 to 10 and rows 12 to 19 from the top: the last eight rows, so the fragment touches
    // the left and bottom edges. The lines are 30 pixels apart, which the corner clicks and the
    // Lab test below rely on.
    pages::DrawnDiagram spec;
    spec.board_size = 19;
    spec.start_x = 1;
    spec.start_y = 12;
    spec.columns = 10;
    spec.rows = 8;
    const cv::Mat crop = pages::render_diagram(spec, 30, 12).image;
    cv::Mat page(600, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    // The drawing is cut to the size of the placements' box at 3× (98 × 3 = 294, 78 × 3 = 234), so
    // nothing is painted outside the crop the window takes. Its corner lands at 20 × 3 = 60.
    const int w = std::min(crop.cols, 294), h = std::min(crop.rows, 234);
    crop(cv::Rect(0, 0, w, h)).copyTo(page(cv::Rect(60, 60, w, h)));
    return page;
}

// A window over a fake store that keeps the placements in memory and records what is asked.
struct Bench {
    QList<Placement> stored;
    QList<std::pair<int, int>> loads;
    QList<QList<qint64>> saved_batches;
    QList<int> rendered_pages;
    std::optional<QString> fail_saves;
    QList<std::pair<QList<qint64>, int>> size_saves;
    BoardGeometryHost host;
    QTemporaryDir dir;

    // The callbacks capture this, so a Bench must stay where it is and outlive the windows that
    // use its host. The tests therefore declare it first.
    Bench() {
        host.book_id = 4;
        host.page_count = [] { return 20; };
        host.current_page = [] { return 5; };
        host.render_page_bgr = [this](int page) {
            rendered_pages.append(page);
            return page_with_board();
        };
        host.profile_path = dir.filePath("book_4_sample.json");
        host.load_placements = [this](int first, int last) {
            loads.append({first, last});
            QList<Placement> out;
            // Rows keep the order of the stored list and are not sorted by page, so item numbers
            // in the tests are positions in that list.
            for (const Placement &p : stored)
                if (p.page >= first && p.page <= last) out.append(p);
            return out;
        };
        host.save_placements = [this](const QList<PlacementChange> &changes) {
            // Throwing before the first write makes a refused batch leave the store as it was,
            // which is what the all-or-nothing test needs.
            if (fail_saves) throw eklo::core::ValueError(*fail_saves);
            QList<qint64> ids;
            // The first loop updates the stored copies by link id, the second the window's own
            // records through the pointers it passed. Both must change, or a later comparison of
            // proposed and stored ranges would see a difference that is no longer there.
            for (const auto &[record, view] : changes) {
                ids.append(record->link_id);
                for (Placement &p : stored)
                    if (p.link_id == record->link_id) p.stored = view;
            }
            for (const auto &[record, view] : changes) record->stored = view;
            saved_batches.append(ids);
            return int(changes.size());
        };
        // Records the request without touching the stored placements, so new sizes and ranges seen
        // in the cells afterwards come from the window itself and not from a reload.
        host.save_board_sizes = [this](const QList<Placement> &records, int size) {
            QList<qint64> ids;
            for (const Placement &p : records) ids.append(p.link_id);
            size_saves.append({ids, size});
            return int(records.size());
        };
    }
};

// The seven cells are page, position, board size, stored range, line counts, proposed range and
// message. Columns 3 and 5 agree until a proposal differs from what is saved.
QString cells(const BoardGeometryDialog &w, int item) {
    QStringList out;
    for (int c = 0; c < 7; ++c) out << w.row_cell(item, c);
    return out.join(u'|');
}

// The counts, the anchor and the four range ends in one text, so that a single comparison catches
// a field left over from the row shown before.
QString fields(const BoardGeometryDialog &w) {
    return QStringList{w.columns_edit->text(),      w.rows_edit->text(),
                       w.anchor_box->currentText(), w.col_from_edit->text(),
                       w.col_to_edit->text(),       w.row_from_edit->text(),
                       w.row_to_edit->text(),       w.arbitrary_check->isChecked() ? "arbitrary" : "-"}
        .join(u' ');
}

// Takes a point in crop pixels and clicks where the canvas shows it. The assertion leaves just
// this helper when there is no crop to click on; the calling test then goes on with its own
// checks.
void click_crop_point(BoardGeometryDialog &w, QPointF crop_point) {
    const std::optional<QPointF> at = w.canvas_point(crop_point);
    ASSERT_TRUE(at.has_value());
    Peer::grid_click(w, *at);
}

} // namespace

TEST(BoardGeometryDialog, LoadsPagesInEitherOrderAndShowsTheirCells) {
    Bench bench;
    bench.stored = {placement(1, 7, 1, SGF19, BoardView(1, 10, 1, 10)), placement(2, 12, 2, "(;SZ[19:13])"),
                    placement(3, 13, 1), placement(4, 9, 1, QString())};
    BoardGeometryDialog w(bench.host);
    EXPECT_EQ(w.windowTitle(), "Board geometry — sizes and visible ranges");
    EXPECT_EQ(w.start->value(), 5);
    EXPECT_TRUE(w.items().isEmpty()); // nothing before Go

    // The pages are entered backwards. The host must still be asked for 7 to 12, which leaves out
    // the placement on page 13.
    w.start->setValue(12);
    w.end->setValue(7);
    ASSERT_TRUE(w._load_range());
    EXPECT_EQ(bench.loads, (QList<std::pair<int, int>>{{7, 12}}));
    EXPECT_EQ(w.status(), "Pages 7–12: 3 diagrams loaded.");
    EXPECT_EQ(cells(w, 0), "7|1|19|1–10 × 1–10|10×10|1–10 × 1–10|");
    // A rectangular size is shown as written in the SGF, while the placement without any SGF falls
    // back to 19. Unknown ranges show question marks and not a full board.
    EXPECT_EQ(cells(w, 1), "12|2|19:13|?–? × ?–?|?×?|?–? × ?–?|");
    EXPECT_EQ(cells(w, 2), "9|1|19|?–? × ?–?|?×?|?–? × ?–?|");

    // A failing read shows its text in a box and keeps what was loaded.
    bench.host.load_placements = nullptr;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Board geometry");
    BoardGeometryHost failing = bench.host;
    failing.load_placements = [](int, int) -> QList<Placement> {
        throw eklo::core::DatabaseError(QStringLiteral("no such table: page_diagram_links"));
    };
    BoardGeometryDialog broken(failing);
    EXPECT_FALSE(broken._load_range());
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "no such table: page_diagram_links");
}

// The arguments of BoardView are column from, column to, row from and row to, then the arbitrary
// flag. The anchor follows from the edges the range touches: columns 12–19 with rows 5–14 reach
// the right edge alone and give Right with 8 × 10 lines, while rows 12–19 over the full width give
// Top Side.
TEST(BoardGeometryDialog, ShowingARowFillsTheFieldsWithItsRangeAndAnchor) {
    Bench bench;
    Placement no_box = placement(5, 1, 5);
    // One missing corner of the box is enough to make a crop impossible; the row can still be
    // selected, but the canvas stays empty.
    no_box.box[2].reset();
    bench.stored = {placement(1, 1, 1, SGF19, BoardView(1, 19, 1, 19)),
                    placement(2, 1, 2, SGF19, BoardView(12, 19, 5, 14)),
                    placement(3, 1, 3, SGF19, BoardView(5, 14, 5, 14, true)),
                    placement(4, 1, 4, SGF19, BoardView(1, 19, 12, 19)), no_box};
    BoardGeometryDialog w(bench.host);
    w.start->setValue(1);
    w.end->setValue(1);
    ASSERT_TRUE(w._load_range());
    const struct {
        int item;
        const char *fields;
    } cases[] = {{0, "19 19 Full board 1 19 1 19 -"},
                 {1, "8 10 Right 12 19 5 14 -"},
                 {2, "10 10 Arbitrary 5 14 5 14 arbitrary"},
                 {3, "19 8 Top Side 1 19 12 19 -"}};
    for (const auto &c : cases) {
        w.select_items({c.item});
        EXPECT_EQ(fields(w), c.fields) << c.item;
    }
    // Extending the selection keeps the first row's fields; both rows count as selected.
    w.select_items({3, 0});
    EXPECT_EQ(fields(w), "19 8 Top Side 1 19 12 19 -");
    EXPECT_EQ(w.selected_items(), (QList<int>{0, 3}));

    w.select_items({4});
    EXPECT_EQ(w.status(), "No saved diagram rectangle");
    EXPECT_TRUE(w.canvas()->picture().isNull());
}

TEST(BoardGeometryDialog, ManualCountsAndTwoMarkedCornersMakeAnEvenGrid) {
    Bench bench;
    bench.stored = {placement(1, 3, 1)};
    BoardGeometryDialog w(bench.host);
    w.resize(1150, 780);
    w.show();
    w.start->setValue(3);
    w.end->setValue(3);
    ASSERT_TRUE(w._load_range());
    w.select_items({0});
    // Selecting the row renders its page once; loading the range alone needs no picture.
    EXPECT_EQ(bench.rendered_pages, QList<int>{3});

    // Ten columns and eight rows anchored at the bottom left give 1–10 × 1–8. The anchor is
    // remembered before the preview because the counts alone do not say where on the board the
    // fragment lies.
    w.columns_edit->setText("10");
    w.rows_edit->setText("8");
    w.anchor_box->setCurrentText("Bottom left");
    Peer::remember_anchor(w);
    ASSERT_TRUE(Peer::quick_preview(w));
    EXPECT_EQ(view_text(*w.items()[0].proposed), "1..10 1..8");
    EXPECT_EQ(w.status(), "Range ready. Optionally mark grid corners to check the overlay, then Save and next.");
    EXPECT_EQ(w.row_cell(0, 5), "1–10 × 1–8");

    Peer::begin_grid_marks(w);
    EXPECT_EQ(w.status(), "Click the top-left visible grid intersection, then the bottom-right. Count lines, not "
                          "cells. Esc cancels.");
    // The two clicks are the outer line crossings of the drawn fragment. Between them lie 285 − 15
    // = 270 pixels for 9 column gaps and 222 − 12 = 210 for 7 row gaps, so an even grid has steps
    // of 30 both ways. Dividing by 10 and 8 lines would give the wrong spacing.
    click_crop_point(w, {15, 12});
    EXPECT_EQ(w.status(), "Now click the bottom-right visible grid intersection. Esc cancels.");
    click_crop_point(w, {285, 222});
    EXPECT_EQ(w.status(), "Preview only. Save and next (Ctrl+Enter) confirms this diagram.");
    const auto &result = *w.items()[0].result;
    ASSERT_EQ(result.columns.size(), 10u);
    ASSERT_EQ(result.rows.size(), 8u);
    EXPECT_NEAR(result.columns[1] - result.columns[0], 30, 0.6); // canvas pixels are whole
    EXPECT_NEAR(result.rows.back() - result.rows.front(), 210, 1.2);
    EXPECT_EQ(w.status(), "Preview only. Save and next (Ctrl+Enter) confirms this diagram.");
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        w.grab().save(QDir(shots).filePath("board_geometry_grid.png"));

    // Marking ended: further clicks change nothing; Escape in a new marking drops the first corner.
    click_crop_point(w, {100, 100});
    EXPECT_EQ(w.status(), "Preview only. Save and next (Ctrl+Enter) confirms this diagram.");
    // A new marking gets its first corner and is then cancelled. If Escape kept that corner, the
    // next click would complete a grid and replace the result.
    Peer::begin_grid_marks(w);
    click_crop_point(w, {15, 12});
    QTest::keyClick(&w, Qt::Key_Escape);
    // Read after the Escape, so the comparison at the end shows that neither the ignored click nor
    // the new first corner touched the grid.
    const GridCorners before{result.columns.front(), result.rows.front(), result.columns.back(), result.rows.back()};
    click_crop_point(w, {150, 150}); // not marking: ignored
    Peer::begin_grid_marks(w);
    click_crop_point(w, {285, 222}); // a first corner again, not the second
    EXPECT_EQ(w.status(), "Now click the bottom-right visible grid intersection. Esc cancels.");
    const auto &kept = *w.items()[0].result;
    EXPECT_EQ((GridCorners{kept.columns.front(), kept.rows.front(), kept.columns.back(), kept.rows.back()}), before);
}

// Each refusal has to name its own cause and leave no trace: no proposal after bad counts, no
// saved batch after an incomplete range, and no run after bad diameters or margins.
TEST(BoardGeometryDialog, FieldChecksRefuseWithTheirMessages) {
    Bench bench;
    bench.stored = {placement(1, 1, 1), placement(2, 1, 2, SGF13), placement(3, 1, 3, QString())};
    BoardGeometryDialog w(bench.host);
    w.start->setValue(1);
    w.end->setValue(1);
    ASSERT_TRUE(w._load_range());

    // The cases go from missing to unreadable to out of range: one count blank, one written as a
    // word, and 25 columns on a board of 19.
    const struct {
        const char *columns, *rows, *status;
    } counts[] = {
        {"10", "", "Enter both visible line counts (columns and rows), or analyse the selected diagram first."},
        {"10", "eight", "Visible line counts must be whole numbers, for example 10 and 8."},
        {"25", "8", "Check visible line counts and ranges: Visible line counts must fit the 19×19 SGF board."},
    };
    w.select_items({0});
    for (const auto &c : counts) {
        w.columns_edit->setText(c.columns);
        w.rows_edit->setText(c.rows);
        EXPECT_FALSE(Peer::quick_preview(w)) << c.status;
        EXPECT_EQ(w.status(), c.status);
    }
    EXPECT_FALSE(w.items()[0].proposed.has_value());

    // "Save and next" with a blank "Row from" field.
    w.columns_edit->setText("10");
    w.rows_edit->setText("8");
    w.anchor_box->setCurrentText("Bottom left");
    ASSERT_TRUE(Peer::quick_preview(w));
    // The preview has filled the four range fields, so blanking one of them leaves valid counts
    // with an incomplete range. Saving has to refuse this and not fall back on the proposal.
    w.row_from_edit->clear();
    Peer::save_and_next(w);
    EXPECT_EQ(w.status(), "Complete both absolute ranges before saving and moving on.");
    EXPECT_TRUE(bench.saved_batches.isEmpty());

    // The Arbitrary preset exists for 19 × 19 only.
    w.select_items({1});
    // The click has ticked the box before the handler sees the 13 × 13 board, so the refusal must
    // also take the tick away again.
    w.arbitrary_check->click();
    EXPECT_FALSE(w.arbitrary_check->isChecked());
    EXPECT_EQ(w.status(), "The Arbitrary preset 5–14 is defined only for a 19×19 board");
    w.select_items({0});
    w.arbitrary_check->click();
    EXPECT_EQ(fields(w), "10 10 Arbitrary 5 14 5 14 arbitrary");

    // An anchor for a placement without SGF.
    w.select_items({2});
    // The board size comes from the SGF, so an anchor cannot be turned into a range here even
    // though the size cell falls back to 19.
    w.anchor_box->setCurrentText("Top Side");
    Peer::remember_anchor(w);
    EXPECT_EQ(w.status(), "This placement has no SGF.");

    // Diameters and margins are read before a run starts.
    ScriptedDialogs boxes;
    // Four diameters are one too many and 3 lies below the smallest allowed. In the last case the
    // empty diameter field is accepted, so the message is about the negative margin.
    const struct {
        const char *diameters, *v_margin, *message;
    } runs[] = {{"12, 14, 16, 18", "1", "Enter up to three diameters, 4–300 pixels at 3×, separated by commas"},
                {"3", "1", "Enter up to three diameters, 4–300 pixels at 3×, separated by commas"},
                {"", "-1", "V margin and H margin must be non-negative whole numbers."}};
    for (const auto &r : runs) {
        boxes.expect(DialogCall::Error, "Board geometry");
        w.diameters_edit->setText(r.diameters);
        w.v_margin_edit->setText(r.v_margin);
        Peer::start(w);
        EXPECT_EQ(boxes.calls().back().message, r.message);
        EXPECT_FALSE(w.running());
    }
}

// The three ways to save share one host call per action, so the list of saved batches shows which
// placements went together. Later steps build on the ranges saved by earlier ones.
TEST(BoardGeometryDialog, SavesOneAtATimeOrInBatchesAllOrNothing) {
    Bench bench;
    bench.stored = {placement(1, 2, 1), placement(2, 2, 2, SGF19, BoardView(1, 10, 1, 10)), placement(3, 2, 3)};
    BoardGeometryDialog w(bench.host);
    w.start->setValue(2);
    w.end->setValue(2);
    ASSERT_TRUE(w._load_range());

    w.select_items({0});
    w.columns_edit->setText("10");
    w.rows_edit->setText("8");
    w.anchor_box->setCurrentText("Bottom left");
    // Edited counts: "Save and next" previews first, saves, then shows the next row still to review.
    Peer::save_and_next(w);
    EXPECT_EQ(bench.saved_batches, (QList<QList<qint64>>{{1}}));
    EXPECT_EQ(view_text(bench.stored[0].stored), "1..10 1..8");
    EXPECT_EQ(w.row_cell(0, 6), "Saved");
    EXPECT_EQ(w.selected_items(), QList<int>{2}); // row 2 is stored complete and unchanged

    // "Apply same values to selected": one view for all selected rows, in one batch.
    w.select_items({1, 2});
    // Rows 1 and 2 get the same view, although row 1 already had a complete range: applying to the
    // selection overwrites saved values as well.
    w.col_from_edit->setText("1");
    w.col_to_edit->setText("12");
    w.row_from_edit->setText("1");
    w.row_to_edit->setText("9");
    Peer::fill_selected(w);
    EXPECT_EQ(bench.saved_batches.back(), (QList<qint64>{2, 3}));
    EXPECT_EQ(w.status(), "Saved 2 placement(s).");
    EXPECT_EQ(w.row_cell(2, 3), "1–12 × 1–9");

    // A failing batch: the box, and no row changes.
    bench.fail_saves = "Page 2, diagram 3: placement or SGF changed after analysis; run analysis again";
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Board geometry");
    // The new end of 11 stays in the field, but neither the stored nor the proposed cell may take
    // it over when the batch fails. Both still show the 12 saved before.
    w.col_to_edit->setText("11");
    Peer::fill_selected(w);
    EXPECT_EQ(boxes.calls().back().message,
              "No rows were saved.\nPage 2, diagram 3: placement or SGF changed after analysis; run analysis again");
    EXPECT_EQ(w.row_cell(2, 3), "1–12 × 1–9");
    EXPECT_EQ(w.row_cell(2, 5), "1–12 × 1–9");
    bench.fail_saves.reset();

    // "Accept All": the results whose proposals differ from the stored ranges, in one batch.
    ASSERT_TRUE(w._load_range());
    Peer::accept_all(w);
    EXPECT_EQ(w.status(), "No new ranges to save.");
    w.select_items({0});
    // Six lines at the top right of a 19-line board begin at 19 − 6 + 1 = 14, which gives 14–19 in
    // both directions.
    w.columns_edit->setText("6");
    w.rows_edit->setText("6");
    w.anchor_box->setCurrentText("Top right");
    ASSERT_TRUE(Peer::quick_preview(w));
    w.select_items({2});
    w.columns_edit->setText("6");
    w.rows_edit->setText("6");
    w.anchor_box->setCurrentText("Internal");
    // With the range fields blank, an internal fragment has no edge to place it by and is centred.
    // Of the 19 − 6 = 13 lines left over, 6 go before it and 7 after, so it covers 7–12.
    for (QLineEdit *e : {w.col_from_edit, w.col_to_edit, w.row_from_edit, w.row_to_edit}) e->clear();
    ASSERT_TRUE(Peer::quick_preview(w));
    Peer::accept_all(w);
    EXPECT_EQ(w.status(), "Saved 2 placement(s).");
    // The middle placement is absent because its proposal equals its stored range.
    EXPECT_EQ(bench.saved_batches.back(), (QList<qint64>{1, 3}));
    EXPECT_EQ(view_text(bench.stored[0].stored), "14..19 14..19");
    EXPECT_EQ(view_text(bench.stored[2].stored), "7..12 7..12 arbitrary"); // centred by convention
    // Accepting made the stored ranges equal to the proposals, so a second call finds no
    // difference and sends no batch.
    Peer::accept_all(w);
    EXPECT_EQ(w.status(), "No new ranges to save.");
}

// The board size belongs to the diagram's SGF and the range to the placement. Changing the size
// through one placement therefore has to refresh the other rows that show the same diagram.
TEST(BoardGeometryDialog, BoardSizeOfASharedDiagramMovesTheOtherRowToo) {
    Bench bench;
    bench.stored = {placement(1, 4, 1, SGF19, BoardView(1, 10, 10, 19), 77),
                    placement(2, 4, 2, SGF19, BoardView(1, 8, 12, 19), 77), placement(3, 4, 3)};
    BoardGeometryDialog w(bench.host);
    w.start->setValue(4);
    w.end->setValue(4);
    ASSERT_TRUE(w._load_range());
    Peer::save_board_size(w);
    EXPECT_EQ(w.status(), "Select one or more diagrams first.");

    w.select_items({0});
    w.board_size_spin->setValue(13);
    Peer::save_board_size(w);
    ASSERT_EQ(bench.size_saves.size(), 1);
    // Only the selected placement is passed to the host, although two rows change on screen.
    EXPECT_EQ(bench.size_saves[0].first, QList<qint64>{1});
    EXPECT_EQ(bench.size_saves[0].second, 13);
    EXPECT_EQ(w.status(), "Saved board size to 1 SGF diagrams and updated all linked ranges. Out-of-bounds crops "
                          "show the full board.");
    // Both rows of diagram 77 show the new size and ranges moved down by six rows; row 3 is untouched.
    EXPECT_EQ(cells(w, 0), "4|1|13|1–10 × 4–13|10×10|1–10 × 4–13|Board size saved to SGF");
    EXPECT_EQ(cells(w, 1), "4|2|13|1–8 × 6–13|8×8|1–8 × 6–13|Board size saved to SGF");
    EXPECT_EQ(cells(w, 2), "4|3|19|?–? × ?–?|?×?|?–? × ?–?|");
    // The edit fields of the selected row must follow the move too; with the old numbers left in
    // them, the next save would write a range beyond the 13-line board.
    EXPECT_EQ(
        QStringList({w.col_from_edit->text(), w.col_to_edit->text(), w.row_from_edit->text(), w.row_to_edit->text()}),
        QStringList({"1", "10", "4", "13"}));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Board size");
    bench.host.save_board_sizes = nullptr;
    BoardGeometryHost failing = bench.host;
    failing.save_board_sizes = [](const QList<Placement> &, int) -> int {
        throw eklo::core::ValueError(QStringLiteral("SGF changed; reload the list before saving."));
    };
    BoardGeometryDialog other(failing);
    other.start->setValue(4);
    other.end->setValue(4);
    ASSERT_TRUE(other._load_range());
    other.select_items({2});
    Peer::save_board_size(other);
    EXPECT_EQ(boxes.calls().back().message, "SGF changed; reload the list before saving.");
    // After a failed save the size cell keeps the old value, so the list does not show a size that
    // was not stored.
    EXPECT_EQ(other.row_cell(2, 2), "19");
}

// The stones of the corner SGF lie on columns 3–5 and, counted from the bottom, rows 2–5. The
// proposal extends to the two near edges, so both ranges start at 1.
TEST(BoardGeometryDialog, CropToPositionProposesTheStonesRange) {
    Bench bench;
    bench.stored = {placement(1, 6, 1, CORNER_SGF), placement(2, 6, 2, QString())};
    BoardGeometryDialog w(bench.host);
    w.resize(1150, 780);
    w.show();
    w.start->setValue(6);
    w.end->setValue(6);
    ASSERT_TRUE(w._load_range());
    w.select_items({1});
    EXPECT_FALSE(w.crop_button->isEnabled());
    // The button is disabled for a row without SGF, but the handler is called directly here and
    // has to refuse by itself.
    Peer::crop_to_position(w);
    EXPECT_EQ(w.status(), "Stop analysis and select a frame with SGF first.");

    w.select_items({0});
    EXPECT_TRUE(w.crop_button->isEnabled());
    Peer::crop_to_position(w);
    const GeometryRow &row = w.items()[0];
    ASSERT_TRUE(row.proposed.has_value());
    EXPECT_EQ(row.result->method, "position");
    EXPECT_TRUE(row.message.startsWith("Crop preview: Bottom, Left. Final position of frame 0."))
        << row.message.toStdString();
    EXPECT_EQ(row.proposed->col_from(), 1);
    EXPECT_EQ(row.proposed->row_from(), 1);
    // The schematic preview is no crop: corner marking has nothing to click on.
    EXPECT_FALSE(w.canvas()->picture().isNull());
    EXPECT_FALSE(w.canvas_point({1, 1}).has_value());
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        w.grab().save(QDir(shots).filePath("board_geometry_position.png"));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Crop to position");
    // An unreadable margin ends in a box, whereas a missing SGF is reported in the status line.
    w.h_margin_edit->setText("x");
    Peer::crop_to_position(w);
    EXPECT_EQ(boxes.calls().back().message, "V margin and H margin must be non-negative whole numbers.");
}

TEST(BoardGeometryDialog, CalibrationSamplesAtMost36SpreadOverTheList) {
    EXPECT_EQ(BoardGeometryDialog::calibration_samples(10), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const QList<int> hundred = BoardGeometryDialog::calibration_samples(100);
    EXPECT_EQ(hundred.size(), 36);
    EXPECT_EQ(hundred.front(), 0);
    EXPECT_EQ(hundred.back(), 99);
    EXPECT_EQ(hundred[1], 2); // 99 / 35 = 2.83, cut to 2
    // The smallest list that has to be thinned: one of the 37 entries is left out.
    EXPECT_EQ(BoardGeometryDialog::calibration_samples(37).size(), 36);
    EXPECT_TRUE(BoardGeometryDialog::calibration_samples(0).isEmpty());
}

// Nothing is measured until the clock moves, so each state of a run can be checked between two
// steps. The window is created on the heap because closing it deletes it.
TEST(BoardGeometryDialog, AnalysisRunsAsTimerStepsThatStopAndClosingEnd) {
    Bench bench;
    bench.stored = {placement(1, 8, 1, SGF19, BoardView(1, 10, 1, 8)), placement(2, 8, 2, QString()),
                    placement(3, 9, 1, QString())};
    Placement no_box = placement(4, 9, 2, QString());
    no_box.box[0].reset();
    bench.stored.append(no_box);
    eklo::toolkit::VirtualScheduler clock;
    auto *w = new BoardGeometryDialog(bench.host);
    QPointer<BoardGeometryDialog> alive(w);
    w->start->setValue(8);
    w->end->setValue(9);
    w->diameters_edit->setText("14");
    w->auto_save_check->setChecked(true);

    // Everything protected: nothing to analyse.
    bench.stored[1].stored = bench.stored[2].stored = bench.stored[3].stored = BoardView(1, 19, 1, 19);
    Peer::start(*w);
    EXPECT_EQ(w->status(), "No diagrams to analyse. Saved geometry is protected; use Analyse selected to redefine it.");
    EXPECT_FALSE(w->running());
    bench.stored[1].stored = bench.stored[2].stored = bench.stored[3].stored = BoardView();

    Peer::start(*w);
    ASSERT_TRUE(w->running());
    // The first row has a complete range, so it is marked at once and the run begins with the
    // second row.
    EXPECT_EQ(w->row_cell(0, 6), "Saved geometry protected");
    // While running, editing refuses.
    Peer::accept_all(*w);
    EXPECT_EQ(w->status(), "Stop analysis before accepting results.");
    EXPECT_FALSE(w->_load_range());
    EXPECT_EQ(w->status(), "Stop analysis before changing the range.");
    Peer::start(*w); // ignored

    // The first step is due at once, the following ones ten milliseconds apart; each measures one
    // placement.
    clock.advance(0);
    EXPECT_EQ(w->status(), "Page 8, diagram 2 — measuring…");
    EXPECT_FALSE(w->row_cell(1, 6).isEmpty());
    clock.advance(10);
    EXPECT_EQ(w->status(), "Page 9, diagram 1 — measuring…");
    Peer::stop(*w);
    EXPECT_EQ(w->status(), "Stopped. Analysed placements remain available for review.");
    // A step that was still waiting when the run was stopped must not measure another row or
    // overwrite the status.
    clock.advance(100);
    EXPECT_EQ(w->status(), "Stopped. Analysed placements remain available for review.");
    EXPECT_TRUE(w->row_cell(3, 6).isEmpty()); // never reached

    // The whole run; the placement without a box says so.
    Peer::start(*w);
    clock.advance(0);
    // The limit on the steps turns a run that does not end into a failed check instead of a
    // hanging test.
    for (int i = 0; i < 5 && w->running(); ++i) clock.advance(10);
    EXPECT_FALSE(w->running());
    // Three of the four rows count as checked: the protected first row is left out, while the row
    // without a box is included although nothing could be measured for it.
    EXPECT_EQ(w->status(), "Complete: 3 placements checked. Click a row to review or edit its range.");
    EXPECT_EQ(w->row_cell(3, 6), "No saved diagram rectangle");
    EXPECT_EQ(w->row_cell(3, 5), "?–? × ?–?");
    // A measured placement without SGF and without a candidate may be saved when the result is safe.
    const GeometryRow &measured = w->items()[1];
    ASSERT_TRUE(measured.result.has_value());
    // Whether the result is safe depends on the measurement. The test therefore ties the message
    // to the flag in both directions and does not fix the outcome.
    EXPECT_EQ(measured.message == "Saved automatically", measured.result->auto_safe);
    EXPECT_EQ(bench.rendered_pages, (QList<int>{8, 9, 8, 9})); // one render a page and run

    // "Analyse selected" measures the selected rows, saved or not; closing ends the run.
    w->select_items({0});
    // The selected row has saved geometry, which a full run protects; asking for it by selection
    // measures it all the same.
    Peer::start(*w, false, true);
    ASSERT_TRUE(w->running());
    EXPECT_EQ(w->selected_items(), QList<int>{0});
    EXPECT_EQ(w->row_cell(1, 6), "Not selected");
    // The window is closed in the middle of a run. The clock moves on afterwards so that a step
    // left behind would show itself, and the deferred deletion is sent by hand because no event
    // loop is running.
    w->close();
    clock.advance(0);
    clock.advance(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(BoardGeometryDialog, EmptyDiametersCalibrateFirstAndSaveTheProfile) {
    Bench bench;
    for (int i = 0; i < 10; ++i) bench.stored.append(placement(i + 1, 10 + i, 1, QString()));
    // A sample without a top edge still counts in the total of ten, so the progress text says
    // 1/10, yet it costs no page rendering.
    bench.stored[3].box[1].reset(); // skipped by calibration
    eklo::toolkit::VirtualScheduler clock;
    BoardGeometryDialog w(bench.host);
    w.start->setValue(10);
    w.end->setValue(19);
    Peer::start(w, true);
    ASSERT_TRUE(w.running());
    clock.advance(0);
    EXPECT_EQ(w.status(), "Calibrating book profile: sample 1/10; page 10");
    for (int i = 0; i < 12 && w.running(); ++i) clock.advance(10);
    EXPECT_FALSE(w.running());
    const QString found = "Profile calibrated. Click Analyse to measure geometry.";
    const QString none = "No reliable stone sizes found. Enter diameters manually or inspect a crop in Grid Lab.";
    // The drawn pages hold no promise of measurable stones, so either ending is accepted. When
    // sizes are found, they must be in the field and in the profile file as well.
    ASSERT_TRUE(w.status() == found || w.status() == none) << w.status().toStdString();
    if (w.status() == found) {
        EXPECT_FALSE(w.diameters_edit->text().isEmpty());
        EXPECT_FALSE(eklo::recognition::load_profile(bench.host.profile_path).empty());
    }
    // Nine pages rendered: the sample without a box was skipped before rendering.
    EXPECT_EQ(bench.rendered_pages.size(), 9);
}

TEST(BoardGeometryDialog, ProfileIsReadAtOpeningAndSaved) {
    Bench bench;
    // The file has to exist before the window is created, because the diameters and grid steps are
    // read in its constructor.
    eklo::recognition::save_profile(bench.host.profile_path, {14, 12.5}, {{30, 28.5}});
    BoardGeometryDialog w(bench.host);
    EXPECT_EQ(w.diameters_edit->text(), "14, 12.5");
    EXPECT_EQ(w.grid_scale_label->text(), "Calibrated grid spacing (px at 3×): 30.00 × 28.50");
    w.diameters_edit->setText("16");
    Peer::save_profile(w);
    EXPECT_EQ(w.status(), "Saved book geometry profile: book_4_sample.json");
    // Saving replaces the list of diameters: 16 alone remains of 14 and 12.5.
    EXPECT_EQ(eklo::recognition::load_profile(bench.host.profile_path), std::vector<double>{16});

    // A damaged profile gives neither diameters nor grid steps.
    QFile damaged(bench.host.profile_path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The text is cut off in the middle of a JSON array, so reading fails as a whole. The window
    // must still open, with blank fields.
    damaged.write("[1, 2");
    damaged.close();
    BoardGeometryDialog fresh(bench.host);
    EXPECT_EQ(fresh.diameters_edit->text(), "");
    EXPECT_EQ(fresh.grid_scale_label->text(), "Calibrated grid spacing (px at 3×): not set");
}

TEST(BoardGeometryDialog, GridLabReturnsItsGridOnlyForTheSameImageAndSelection) {
    Bench bench;
    bench.stored = {placement(1, 2, 1)};
    QTemporaryDir data;
    QPointer<eklo::recognition::RecognitionLab> lab;
    bench.host.open_lab = [&](const QList<RecognitionItem> &items) {
        // The Lab is created once and reused by the later calls, as in a program that keeps one
        // Lab window. The QPointer turns null if the window is deleted, so a deleted Lab would not
        // be used again.
        if (!lab) lab = new eklo::recognition::RecognitionLab(nullptr, std::nullopt, data.path());
        // The clone gives the Lab its own pixels. Without it, the pixel painted further down could
        // also change the picture held by the caller.
        eklo::recognition::LabDiagram d{items[0].image.clone(), items[0].name,
                                        QVariantMap{{"page", items[0].page}, {"index", items[0].index}}};
        lab->load_book_diagram_batch({d});
        return lab.data();
    };
    auto *w = new BoardGeometryDialog(bench.host);
    ScriptedDialogs boxes;
    // Before any load, the page fields' placements are read and shown.
    w->start->setValue(2);
    w->end->setValue(2);
    Peer::open_lab(*w);
    ASSERT_FALSE(lab.isNull());
    EXPECT_EQ(w->table()->rowCount(), 1);
    EXPECT_EQ(w->status(), "Detect Grid in Lab, then click Apply to Board Geometry to review the result here.");
    EXPECT_EQ(lab->current_profile_settings.value("_profile_name").toString(), "book_4_sample — geometry");
    EXPECT_EQ(lab->current_profile_settings.value("stone_diameter_mode").toString(), "auto");
    // The button is searched for at each use because every opening puts a new return bar into the
    // Lab. A pointer kept from an earlier opening could belong to a bar that has been replaced.
    const auto apply_button = [&] {
        for (QPushButton *b : lab->findChildren<QPushButton *>())
            if (b->text() == "Apply to Board Geometry") return b;
        return static_cast<QPushButton *>(nullptr);
    };
    ASSERT_NE(apply_button(), nullptr);

    ASSERT_TRUE(lab->detect_grid());
    apply_button()->click();
    const GeometryRow &row = w->items()[0];
    ASSERT_TRUE(row.result.has_value());
    EXPECT_EQ(row.result->method, "recognition_lab");
    EXPECT_TRUE(
        row.message.startsWith("Grid and book scale received from Lab. Save profile to keep the calibration. "));
    ASSERT_EQ(w->grid_steps().size(), 1u);
    // The drawn lines are 30 pixels apart, and the step measured in the Lab has to come back as
    // the book's scale. The tolerance allows for detection that is not exact to the pixel.
    EXPECT_NEAR(w->grid_steps()[0].first, 30, 1.5);
    EXPECT_FALSE(lab->isVisible());

    // A changed Lab image, a reloaded list, a closed window: each refused with its text.
    Peer::open_lab(*w);
    // One changed pixel is enough for the result to be refused, since the grid may no longer
    // describe the picture that was sent.
    lab->current_image.at<cv::Vec3b>(5, 5) = cv::Vec3b(0, 0, 0);
    boxes.expect(DialogCall::Error, "Board geometry");
    apply_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "The Lab image has changed. Open Grid Lab from Board geometry again.");

    Peer::open_lab(*w);
    // The reload brings back the same placement, but the row the Lab was opened for belongs to the
    // old list, so the result must not be written to it.
    ASSERT_TRUE(w->_load_range());
    boxes.expect(DialogCall::Error, "Board geometry");
    apply_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "The geometry selection has changed. Open Grid Lab again.");

    w->select_items({0});
    Peer::open_lab(*w);
    // Opening again replaces the earlier return bar.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(lab->findChildren<QWidget *>("board_geometry_return").size(), 1);
    // The Lab has no parent and outlives the geometry window. Its button still exists, so clicking
    // it has to end in a message and not in a call on the deleted window.
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    boxes.expect(DialogCall::Error, "Board geometry");
    apply_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "The Board geometry window was closed. Open Grid Lab from it again.");
    // Nothing owns the Lab, so the test deletes it, and does so before the temporary folder it was
    // given goes away.
    delete lab.data();
}

// The window is opened through the same list of openers as other windows. Its parent is the root
// widget, which is declared before it and owns it, and no box is announced because opening and
// closing should raise none.
TEST(BoardGeometryDialog, OpensAtItsSizeShowsSomethingAndCloses) {
    Bench bench;
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    QWidget root;
    eklo::toolkit::WindowOpeners openers;
    openers.add("BoardGeometryDialog", [&] { (new BoardGeometryDialog(bench.host, &root))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
}
