// The visual match window offscreen over a drawn book: a frame compared with hand-picked DGR
// files, the entries' refusals, corners clicked on the image, the reserve of a working copy, and
// confirming or skipping a frame through the callbacks.
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_pages.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The using declarations make the members public, so a test can call one step directly and read or
// edit the entry widgets without going through mouse and keyboard events. The inherited
// constructors let it be built like the window itself.
class MatchPeer : public DgrVisualMatchDialog {
public:
    using DgrVisualMatchDialog::add_reserve;
    using DgrVisualMatchDialog::begin_corners;
    using DgrVisualMatchDialog::choose;
    using DgrVisualMatchDialog::confirm;
    using DgrVisualMatchDialog::corner_click;
    using DgrVisualMatchDialog::corner_entries_;
    using DgrVisualMatchDialog::DgrVisualMatchDialog;
    using DgrVisualMatchDialog::display_offset_;
    using DgrVisualMatchDialog::display_scale_;
    using DgrVisualMatchDialog::range_entries_;
    using DgrVisualMatchDialog::ratio_entry_;
    using DgrVisualMatchDialog::scope_box_;
    using DgrVisualMatchDialog::skip;
    using DgrVisualMatchDialog::start;
    using DgrVisualMatchDialog::update_db_box_;
};

// The viewer callbacks capture the fixture and record page jumps and saved line ranges in its
// fields. Windows are locals of the test bodies, so they are gone before the book, the folder and
// these lists are destroyed.
class VisualMatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Page 2 carries two diagrams, 701 and 702. The frame on page 3 has no saved rectangle and
        // page 4 has no frame at all, which the refusal test relies on.
        book.draw({{{2, 1}, 701}, {{2, 2}, 702}, {{3, 1}, 0}});
        viewer.book_id = 5;
        viewer.page_count = 4;
        // A window opened without a page in its arguments starts here.
        viewer.current_page = 2;
        viewer.render_page_bgr = [this](int page) { return book.page(page); };
        viewer.placements = [this](int page) { return book.placements_of(page); };
        viewer.goto_page = [this](int page) { jumps << page; };
        viewer.save_placement = [this](Placement &record, const BoardView &view) { saved.push_back({record, view}); };
        a = dgr::testing::write_dgr(dir.filePath("a.dgr"), book.diagrams.at(701));
        b = dgr::testing::write_dgr(dir.filePath("b.dgr"), book.diagrams.at(702));
        // the first diagram with one more stone: one cell to review
        recognition::test_pages::DrawnDiagram changed = book.diagrams.at(701);
        // The break leaves only the inner loop. The size comparison in the outer condition ends
        // the search, so exactly one stone is added, on the first point that has neither a stone
        // nor a label.
        for (int x = 1; x <= 9 && changed.stones.size() == book.diagrams.at(701).stones.size(); ++x)
            for (int y = 1; y <= 8; ++y)
                if (!changed.stones.count({x, y}) && !changed.labels.count({x, y})) {
                    changed.stones[{x, y}] = "Black Stone";
                    break;
                }
        near = dgr::testing::write_dgr(dir.filePath("near.dgr"), changed);
        broken = dir.filePath("broken.dgr");
        // The file exists and can be opened but does not parse, so it takes part in a comparison
        // as a candidate without a score.
        core::write_file_atomic(broken, "not a diagram");
    }

    // The arguments are taken by value, so a test can keep its own copy, change a field and open a
    // second window with it. The window is returned with its page loaded and its grid detection
    // done.
    std::unique_ptr<MatchPeer> open(VisualMatchArgs args = {}) {
        auto w = std::make_unique<MatchPeer>(viewer, std::move(args));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QApplication::processEvents(); // the first idle moment loads the page
        return w;
    }
    static bool compared(MatchPeer &w) {
        // Waiting this way keeps the event loop turning, so the comparison can deliver its
        // results. After 30 seconds it gives up and returns false, so callers must check the
        // result before they read any scores.
        return QTest::qWaitFor([&] { return !w.running(); }, 30000);
    }
    static QStringList entries(const std::array<QLineEdit *, 4> &boxes) {
        QStringList out;
        for (QLineEdit *e : boxes) out << e->text();
        return out;
    }

    QTemporaryDir dir;
    dgr::testing::DrawnBook book;
    VisualMatchViewer viewer;
    QList<int> jumps;
    std::vector<std::pair<Placement, BoardView>> saved;
    QString a, b, near, broken;
};

TEST_F(VisualMatch, ComparesTheFrameWithEachCandidateAndRanksThem) {
    ScriptedDialogs boxes;
    VisualMatchArgs args;
    // The repeated b is dropped and the first one keeps its place, so the candidate order is b,
    // near, broken, a. The list is deliberately not in the order of the expected ranking.
    args.candidate_paths = {b, near, broken, a, b};
    auto w = open(args);
    EXPECT_EQ(w->windowTitle(), "DGR Visual Match — Book 5");
    EXPECT_EQ(w->candidates(), (QStringList{b, near, broken, a}));
    EXPECT_EQ(jumps, QList<int>{2});
    // The order is column from, column to, row from, row to: 9 columns by 8 rows, the area in
    // which SetUp looks for a free point.
    EXPECT_EQ(entries(w->range_entries_), (QStringList{"1", "9", "12", "19"}));
    EXPECT_FALSE(w->corner_entries_[0]->text().isEmpty()) << "the grid was detected";
    EXPECT_EQ(w->table().value("0", "result"), "Not compared");
    w->button("Compare selected")->click();
    // The button is disabled as soon as the comparison starts, before any event is processed.
    EXPECT_FALSE(w->button("Compare selected")->isEnabled());
    ASSERT_TRUE(compared(*w));
    // The unreadable file gets a result entry as well, so the results match the four candidates
    // one to one.
    ASSERT_EQ(w->results().size(), 4u);
    // the best row first and selected; the unreadable file last
    const QStringList order = w->table().children();
    EXPECT_EQ(w->table().value(order[0], "file"), "a.dgr");
    EXPECT_EQ(w->table().value(order[1], "file"), "near.dgr");
    EXPECT_EQ(w->table().value(order[3], "file"), "broken.dgr");
    EXPECT_EQ(w->table().value(order[3], "score"), "—");
    EXPECT_EQ(w->table().selection(), QStringList{order[0]});
    // results() keeps the order of the candidates and not that of the table: index 3 is a.dgr
    // here, although it stands in the first row.
    EXPECT_GE(w->results()[3].result->score, 90.0);
    EXPECT_EQ(w->table().value(order[0], "result"), "0 cells to review (shape / contour / labels)");
    EXPECT_NE(w->table().value(order[1], "result"), "0 cells to review (shape / contour / labels)");
    EXPECT_FALSE(w->candidate_picture().isNull());
    ASSERT_TRUE(w->active_grid);
    EXPECT_EQ(w->active_grid->ranges, (recognition::BoardRanges{1, 9, 12, 19}));
    // The switch for updating the book is off, so comparing must not reach save_placement.
    EXPECT_TRUE(saved.empty()) << "line ranges are saved only when asked";

    // the near miss shows its differing cells on both panes
    w->table().selection_set({order[1]});
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) w->grab().toImage().save(QDir(out).filePath("dgr_visual_match.png"));

    // an edited entry makes the results stale
    w->ratio_entry_->setText("0.85");
    // setText does not emit textEdited, which Qt sends only for edits by the user. Without this
    // line the window would not learn of the change and the old scores would stay.
    emit w->ratio_entry_->textEdited("0.85");
    EXPECT_TRUE(w->results().empty());
    EXPECT_EQ(w->status().get(), "Comparison settings changed. Compare again to update the scores.");
    EXPECT_EQ(w->table().value("0", "result"), "Not compared");
}

TEST_F(VisualMatch, EntriesThatCannotStartAComparisonAreRefused) {
    VisualMatchArgs args;
    args.candidate_paths = {a};
    auto w = open(args);
    struct Case {
        int entry; // 0-3 a range entry, 4 the ratio
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {4, "1.15", "Stone diameter / grid step must be between 0.65 and 1.10"},
        {4, "abc", "Stone diameter / grid step: enter a number."},
        {0, "", "Column from is empty. Use Detect grid or enter the value manually."},
        {0, "7.5", "Column from: enter a finite whole number."},
        {1, "1", "Enter valid visible line ranges (at least 2 x 2)"},
        {3, "20", "Enter valid visible line ranges (at least 2 x 2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit *entry = c.entry == 4 ? w->ratio_entry_ : w->range_entries_[std::size_t(c.entry)];
        // The old text is put back after each case, so a refusal can come only from the entry
        // under test.
        const QString kept = entry->text();
        entry->setText(c.text);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "DGR Visual Match");
        w->start();
        // One box per attempt: the check stops at the first bad entry and no comparison is
        // started.
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.error);
        EXPECT_FALSE(w->running());
        entry->setText(kept);
    }
    // a ratio with a decimal comma is read
    w->ratio_entry_->setText("0,9");
    ScriptedDialogs boxes;
    w->start();
    EXPECT_TRUE(compared(*w));
    // The value read from the entry reaches the grid used for comparing, so the comma was not
    // merely tolerated.
    EXPECT_DOUBLE_EQ(w->active_grid->diameter, 0.9);

    // This window has valid entries for its frame but no candidates, which is refused before
    // anything runs.
    auto empty = open();
    boxes.expect(DialogCall::Error, "DGR Visual Match");
    empty->start();
    EXPECT_EQ(boxes.calls().back().message, "Choose a book diagram and candidate DGR files first");
}

TEST_F(VisualMatch, APageWithoutPlacementsOrRectangleSaysSo) {
    ScriptedDialogs boxes;
    VisualMatchArgs args;
    // An explicit page wins over the viewer's current page 2.
    args.page = 4;
    auto w = open(args);
    EXPECT_EQ(w->status().get(), "No marked diagrams on this page.");
    args.page = 3;
    auto bare = open(args);
    EXPECT_EQ(bare->status().get(), "The diagram has no saved rectangle");
}

TEST_F(VisualMatch, CornersClickedOnTheImageBecomeTheGridAndStrayClicksAreIgnored) {
    ScriptedDialogs boxes;
    auto w = open();
    w->begin_corners();
    ASSERT_GT(w->display_scale_, 0);
    // Image points are scaled first and then moved by the offset, the reverse of what corner_click
    // has to undo. The lambda reads both fields at each call, so the scale must be valid again
    // before the next point is computed.
    const auto on_canvas = [&](double x, double y) { return QPointF(x, y) * w->display_scale_ + w->display_offset_; };
    w->corner_click(on_canvas(-5, 10)); // outside the crop
    // The prompt still asks for the first corner, which shows that the stray click was not counted
    // as one.
    EXPECT_TRUE(w->status().get().startsWith("Click the top-left"));
    w->corner_click(on_canvas(30.25, 40));
    EXPECT_EQ(w->status().get(), "Now click the bottom-right grid intersection.");
    // a canvas too small to show the image has no transform: its clicks are ignored
    const double scale = w->display_scale_;
    w->display_scale_ = 0;
    w->corner_click(QPointF(50, 50));
    EXPECT_EQ(w->status().get(), "Now click the bottom-right grid intersection.");
    w->display_scale_ = scale;
    w->corner_click(on_canvas(250, 200));
    // Corners are in image pixels, not canvas pixels, and are written with one decimal: 30.25
    // becomes 30.3.
    EXPECT_EQ(entries(w->corner_entries_), (QStringList{"30.3", "40.0", "250.0", "200.0"}));
    EXPECT_EQ(w->status().get(), "Manual grid corners set. Check the overlay and compare.");
}

TEST_F(VisualMatch, TheReserveBesideAWorkingFolderAndChosenFilesChangeTheScope) {
    const QString run = dir.filePath("run");
    QDir().mkpath(run + "/working");
    QDir().mkpath(run + "/reserve");
    const QString working = dgr::testing::write_dgr(run + "/working/w.dgr", book.diagrams.at(702));
    dgr::testing::write_dgr(run + "/reserve/r1.dgr", book.diagrams.at(701));
    // The upper case suffix counts as a DGR file, and the content is not examined when files are
    // listed, so even this text raises the count on the button to 2.
    core::write_file_atomic(run + "/reserve/r2.DGR", "x");
    VisualMatchArgs args;
    args.candidate_paths = {working};
    // Giving a range list makes the window start with the scope box checked.
    args.range_candidate_paths = QStringList{working};
    auto w = open(args);
    EXPECT_TRUE(w->scope_box_->isChecked());
    ASSERT_TRUE(w->button("Add reserve DGR (2)"));
    ScriptedDialogs boxes;
    w->add_reserve();
    EXPECT_EQ(w->candidates(), (QStringList{working, run + "/reserve/r1.dgr", run + "/reserve/r2.DGR"}));
    // The reserve lies outside the range, so the box has to be cleared for the added files to stay
    // among the candidates.
    EXPECT_FALSE(w->scope_box_->isChecked());
    EXPECT_EQ(w->status().get(), "Reserve included: 3 candidates. Click Compare selected.");
    // Checking the box again brings back the range list and drops the two reserve files.
    w->scope_box_->setChecked(true);
    EXPECT_EQ(w->candidates(), QStringList{working});
    EXPECT_EQ(w->status().get(), "current range: 1 files. Click Compare selected to update the scores.");

    // files chosen by hand; without a range scope they become it
    auto plain = open();
    boxes.expect(DialogCall::Info, "Reserve");
    plain->add_reserve();
    EXPECT_EQ(boxes.calls().back().message, "No reserve files found for this working copy.");
    // The file picked twice is kept once, at its first place.
    boxes.expect(DialogCall::OpenFiles, "Select candidate DGR files (Ctrl/Shift)").answer_with(QStringList{a, b, a});
    plain->choose();
    EXPECT_EQ(plain->candidates(), (QStringList{a, b}));
    EXPECT_EQ(plain->status().get(), "2 DGR files selected. Verify the grid, then Compare selected.");
    plain->scope_box_->setChecked(true);
    EXPECT_EQ(plain->candidates(), (QStringList{a, b}));
}

TEST_F(VisualMatch, ConfirmingNeedsACompletedComparedRowAndSkippingNamesTheFrame) {
    std::vector<std::tuple<QString, int, int, double>> confirmed;
    std::vector<std::pair<int, int>> skipped;
    VisualMatchArgs args;
    args.candidate_paths = {broken, b};
    // Frame 2/2 holds diagram 702, the one written to b.dgr, so b must reach the 90 checked below.
    args.position = 2;
    args.on_confirm = [&](const QString &path, int page, int position, double score) {
        confirmed.emplace_back(path, page, position, score);
    };
    args.on_skip = [&](int page, int position) { skipped.emplace_back(page, position); };
    ScriptedDialogs boxes;
    auto w = open(args);
    ASSERT_TRUE(w->button("Confirm and continue"));
    ASSERT_TRUE(w->button("No match — skip frame and continue"));
    boxes.expect(DialogCall::Error, "Confirm DGR match");
    w->confirm();
    EXPECT_EQ(boxes.calls().back().message, "Compare and select a DGR result first.");
    // No events are processed between start and confirm, so the comparison still counts as running
    // when the second refusal is tested.
    w->start();
    boxes.expect(DialogCall::Error, "Confirm DGR match");
    w->confirm();
    EXPECT_EQ(boxes.calls().back().message, "Wait for comparison to finish or stop it first.");
    ASSERT_TRUE(compared(*w));
    const QStringList order = w->table().children();
    w->table().selection_set({order.last()}); // the unreadable file
    boxes.expect(DialogCall::Error, "Confirm DGR match");
    w->confirm();
    EXPECT_EQ(boxes.calls().back().message, "This candidate could not be compared. Check its geometry first.");
    EXPECT_TRUE(confirmed.empty());
    // Confirming passes the path, the page, the position and the score to the callback and then
    // closes the window; none of the three refusals before it reached the callback.
    w->table().selection_set({order.first()});
    w->confirm();
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(std::get<0>(confirmed[0]), b);
    EXPECT_EQ(std::get<1>(confirmed[0]), 2);
    EXPECT_EQ(std::get<2>(confirmed[0]), 2);
    EXPECT_GE(std::get<3>(confirmed[0]), 90.0);
    EXPECT_TRUE(w->is_destroyed());
    // The window has scheduled its own deletion, so the unique_ptr must give it up or it would be
    // deleted twice.
    w.release(); // deleted by the event loop

    auto other = open(args);
    other->skip();
    EXPECT_EQ(skipped, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_TRUE(other->is_destroyed());
    other.release();
    // Runs the pending deletions now, while the lists captured by the callbacks still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(VisualMatch, DetectingWithTheSwitchOnSavesChangedLineRanges) {
    ScriptedDialogs boxes;
    VisualMatchArgs args;
    args.candidate_paths = {a};
    auto w = open(args);
    // With this switch on, starting a comparison also saves the line ranges when they differ from
    // the stored ones.
    w->update_db_box_->setChecked(true);
    // Both column ends move by one, so the view stays 9 columns wide: 1 to 9 becomes 2 to 10.
    w->range_entries_[0]->setText("2");
    w->range_entries_[1]->setText("10");
    w->start();
    ASSERT_TRUE(compared(*w));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].second, BoardView(2, 10, 12, 19));
    EXPECT_EQ(saved[0].first.link_id, 201);
    // a view the board cannot hold is refused and nothing is saved
    w->range_entries_[3]->setText("25");
    boxes.expect(DialogCall::Error, "DGR Visual Match");
    w->start();
    // The count is still 1, the save from the first run.
    EXPECT_EQ(saved.size(), 1u);
}

} // namespace
} // namespace eklo::book::editor
