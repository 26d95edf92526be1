// The workflow window's review side offscreen: analysis rules that fill only what is open, the
// review list (statuses, check results, heading sort, Assign, Move Up/Down) and the previews
// (rendered off the window thread, cached, debounced, stale results dropped, the PDF crop).
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_previews.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_window.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The link id is distinct as long as positions stay below ten: page 2, position 1 gives 21.
BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    t.link_id = page * 10 + position;
    return t;
}

// The form in which the window's mapping stores a file's frame.
QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

using ReviewWindow = testing::FramedWindow;

// A one-page PDF of 200 x 300 points with a black square at (50, 60)-(110, 120).
QString write_pdf(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(200, 300), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, and with zero margins the origin is the
    // page corner, so the rectangle below can be given in page points.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(50, 60, 60, 60), Qt::black);
    // Finishes the document, so the file is complete before a caller opens it.
    painter.end();
    return path;
}

// Gives each test a temporary folder with four one-stone files and, through open(), a window with
// four frames on two pages, so files and frames pair off exactly. SetUp opens no window, which
// leaves a test free to add files, open a PDF or replace the settings first.
class Review : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json"));
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        const QStringList points{"cc", "dd", "ee", "ff"};
        for (int i = 0; i < 4; ++i) write_dgr(QStringLiteral("%1.dgr").arg(i + 1), points[i]);
    }
    void write_dgr(const QString &name, const QString &point) {
        problems::dgr::testing::DgrBuilder board(19, 19);
        board.corners(19, 19).stone(point, 'B');
        problems::dgr::testing::write_bytes(folder, name, board.bytes());
    }
    ReviewWindow *open(const QString &workflow = QStringLiteral("Independent diagrams")) {
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.settings_manager = settings.get();
        viewer.pdf_path = dir.filePath("book.pdf");
        // Looked up at each call, so it gives a null pointer until a test opens a document.
        viewer.document = [this] { return document.get(); };
        // Records the pages the window asks the editor to turn to, in order, for the tests of the
        // PDF link.
        viewer.show_page = [this](int page) { turned << page; };
        window = std::make_unique<ReviewWindow>(viewer);
        // The frames are handed over directly instead of being read from a database; tests may
        // change or extend them before analyze().
        window->book.targets = {frame(1, 1, "Diagram 1"), frame(1, 2, "Diagram 2"), frame(2, 1, "Diagram 3"),
                                frame(2, 2, "Diagram 4")};
        window->switch_workflow(workflow);
        window->vars.at("folder").set(folder);
        window->vars.at("scope").set("pages");
        window->vars.at("first").set("1");
        window->vars.at("last").set("2");
        return window.get();
    }
    // Maps the file name in column 0 to the frame in column 2. Frame rows without a file share the
    // name "—", so just one of them survives in the map.
    std::map<QString, QString> frames_of() const {
        std::map<QString, QString> out;
        for (const QString &iid : window->list().children())
            out[window->list().values(iid).value(0)] = window->list().values(iid).value(2);
        return out;
    }
    // Reads one column in display order, which is what the sorting tests need and frames_of()
    // loses.
    QStringList column(int index) const {
        QStringList out;
        for (const QString &iid : window->list().children()) out << window->list().values(iid).value(index);
        return out;
    }
    // Waits for the source picture drawn off the window thread.
    bool wait_for_previews() const {
        // A picture that never arrives fails the test after 20 seconds instead of hanging it.
        // Events are processed while waiting, as the result comes from another thread.
        QDeadlineTimer deadline(20000);
        while (window->previews_pending() && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        QApplication::processEvents();
        return !window->previews_pending();
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<BookEditorSettings> settings;
    std::unique_ptr<PdfDocument> document;
    QList<int> turned;
    // Declared last and so destroyed first: the window holds a raw pointer to the settings and a
    // callback that reads the document.
    std::unique_ptr<ReviewWindow> window;
};

TEST_F(Review, ListRowsShowStatusesCheckResultsAndTheNeedsReviewFilter) {
    ReviewWindow *w = open();
    w->analyze();
    ASSERT_EQ(frames_of(),
              (std::map<QString, QString>{
                  {"1.dgr", "p1 / #1"}, {"2.dgr", "p1 / #2"}, {"3.dgr", "p2 / #1"}, {"4.dgr", "p2 / #2"}}));
    // Keys with a leading underscore share the mapping with the file names but hold lists of their
    // own. Each file here loses its plain entry and is described by such a key instead, which
    // decides the state its row shows.
    w->mapping()["_excluded"] = QStringList{"3.dgr"};
    w->mapping().remove("3.dgr");
    w->mapping()["_pending_positions"] = QVariantMap{{"4.dgr", 7}};
    w->mapping().remove("4.dgr");
    // The name is written as "2.DGR" but must still be matched to 2.dgr, so case does not count
    // here.
    w->mapping()["_initial_positions"] = QVariantList{
        QVariantMap{{"source_file", "2.DGR"}, {"page", 1}, {"position", 2}}};
    w->mapping().remove("2.dgr");
    // A check result carries the frame it was made for; it is shown only while the file still sits
    // there. The score is rounded to one decimal, 62.24 to "62.2".
    w->visual_results["1.dgr"] = {{"score", 62.24}, {"page", 1}, {"position", 1}};
    w->refresh();
    const auto row_of = [&](const QString &name) {
        for (const QString &iid : w->list().children())
            if (w->list().values(iid).value(0) == name) return iid;
        return QString();
    };
    struct Case {
        QString name, frame, state, score, tag;
    } cases[] = {
        {"1.dgr", "p1 / #1", "Assigned", "62.2", "visual_review"},
        {"2.dgr", "p1 / #2", "Initial position / Var 0", "\u2014", "mapped"},
        {"3.dgr", "", "Excluded \u2014 restore in Visual Mapping", "\u2014", "unmapped"},
        {"4.dgr", "", "Outside frame range \u2014 needs mapping", "\u2014", "unmapped"},
        {"\u2014", "p2 / #1", "No DGR file", "\u2014", "unmapped"},
        {"\u2014", "p2 / #2", "No DGR file", "\u2014", "unmapped"},
    };
    // Four file rows and two frame rows. Excluding 3.dgr and putting 4.dgr out of range frees both
    // frames of page 2, while 2.dgr still holds its frame through its initial position.
    EXPECT_EQ(w->list().children().size(), 6);
    for (const Case &c : cases) {
        // Rows without a file are found by their frame: "p2 / #1" loses its first letter, " / #"
        // becomes ":", and the id is "frame:2:1".
        const QString iid = c.name == QString::fromUtf8("\u2014") ? "frame:" + c.frame.mid(1).replace(" / #", ":")
                                                                  : row_of(c.name);
        ASSERT_TRUE(w->list().exists(iid)) << c.name.toStdString() << " " << c.frame.toStdString();
        const QStringList v = w->list().values(iid);
        EXPECT_EQ(v.value(2), c.frame) << c.name.toStdString();
        EXPECT_EQ(v.value(3), c.state) << c.name.toStdString();
        EXPECT_EQ(v.value(4), c.score) << c.name.toStdString();
        EXPECT_EQ(w->list().row_tags(iid), QStringList{c.tag}) << c.name.toStdString();
    }
    // A result made for another frame is not this assignment's; a failed check says why.
    w->visual_results["1.dgr"] = {{"error", "unreadable"}, {"page", 1}, {"position", 1}};
    w->refresh();
    EXPECT_EQ(w->list().values(row_of("1.dgr")).value(3), QStringLiteral("Check: unreadable"));
    EXPECT_EQ(w->list().values(row_of("1.dgr")).value(4), QStringLiteral("Error"));
    w->visual_results["1.dgr"] = {{"score", 10.0}, {"page", 2}, {"position", 2}};
    // The score belongs to p2 / #2 but the file is on p1 / #1, so the column falls back to the
    // dash.
    w->refresh();
    EXPECT_EQ(w->list().values(row_of("1.dgr")).value(4), QString::fromUtf8("\u2014"));

    // "Needs review only" keeps what is unassigned or doubtful.
    w->visual_results["1.dgr"] = {{"score", 84.9}, {"page", 1}, {"position", 1}};
    // A score of 84.9 still counts as doubtful and keeps 1.dgr in the list, while 2.dgr, settled
    // by its initial position, disappears.
    w->unresolved_only.set(true);
    w->refresh();
    EXPECT_FALSE(row_of("1.dgr").isEmpty());
    EXPECT_TRUE(row_of("2.dgr").isEmpty());
    EXPECT_FALSE(row_of("3.dgr").isEmpty());
}

TEST_F(Review, HeadingsSortAndASecondClickReverses) {
    ReviewWindow *w = open();
    // As text "10.dgr" would come before "9.dgr", so these names show that the sort compares the
    // numbers.
    for (const QString &name : {"10.dgr", "9.dgr"}) write_dgr(name, "gg");
    w->book.targets << frame(3, 1, "Diagram 9") << frame(3, 2, "Diagram 10");
    w->vars.at("last").set("3");
    w->analyze();
    // Leaves a file without a frame and a frame without a file, so both kinds of incomplete row
    // take part in the sorting.
    w->mapping().remove("2.dgr");
    w->visual_results["1.dgr"] = {{"score", 90.0}, {"page", 1}, {"position", 1}};
    w->visual_results["3.dgr"] = {{"score", 40.0}, {"page", 2}, {"position", 1}};
    w->refresh();
    const QString dash = QString::fromUtf8("\u2014");
    w->sort_visual_rows("source");
    EXPECT_EQ(column(0), (QStringList{"1.dgr", "2.dgr", "3.dgr", "4.dgr", "9.dgr", "10.dgr", dash}));
    EXPECT_EQ(w->list().headerItem()->text(0), QString::fromUtf8("Source DGR / SGF \u25b2"));
    // The same heading again reverses the files, but the row without a file stays at the end in
    // both directions.
    w->sort_visual_rows("source");
    EXPECT_EQ(column(0), (QStringList{"10.dgr", "9.dgr", "4.dgr", "3.dgr", "2.dgr", "1.dgr", dash}));
    EXPECT_EQ(w->list().headerItem()->text(0), QString::fromUtf8("Source DGR / SGF \u25bc"));
    // Another heading starts in ascending order and takes the arrow away from the earlier one.
    w->sort_visual_rows("similarity");
    EXPECT_EQ(column(4).mid(0, 2), (QStringList{"40.0", "90.0"}));
    EXPECT_EQ(w->list().headerItem()->text(0), QStringLiteral("Source DGR / SGF"));
    // The sort holds over a refresh, with unscored rows last either way.
    w->sort_visual_rows("similarity");
    w->refresh();
    EXPECT_EQ(column(4).mid(0, 3), (QStringList{"90.0", "40.0", dash}));
    w->sort_visual_rows("target");
    // The free frame p1 / #2 sorts among the assigned ones; 2.dgr, which has no frame, comes last.
    EXPECT_EQ(column(2), (QStringList{"p1 / #1", "p1 / #2", "p2 / #1", "p2 / #2", "p3 / #1", "p3 / #2", ""}));
    // Dragging drops the sort.
    w->reorder_dgr("0", "frame:1:2");
    EXPECT_FALSE(w->visual_sort);
    EXPECT_EQ(w->list().headerItem()->text(2), QStringLiteral("PDF frame"));
}

TEST_F(Review, AssignAsksBeforeReplacingAndMarksBothFilesManual) {
    ReviewWindow *w = open();
    w->analyze();
    // Frees the last file and its frame, giving the test one row of each kind to assign from.
    w->mapping().remove("4.dgr");
    w->refresh();
    // Returns the message of a refused assignment. An empty text means that no error was raised,
    // which covers a declined question as well as a completed assignment.
    const auto assign = [&] {
        try {
            w->assign();
        } catch (const core::ValueError &error) {
            return error.message();
        }
        return QString();
    };
    // File rows are identified by their index in the file list, so "3" is 4.dgr.
    w->list().selection_set({"3"}, toolkit::Notify::No);
    w->choose_frame(std::nullopt);
    EXPECT_EQ(assign(), QStringLiteral("Choose a PDF frame."));
    w->list().selection_set({"frame:2:2"}, toolkit::Notify::No);
    w->choose_frame(Frame{2, 2});
    EXPECT_EQ(assign(), QStringLiteral("This frame has no DGR file in the selected folder."));

    w->list().selection_set({"3"}, toolkit::Notify::No);
    w->choose_frame(Frame{1, 1});
    ScriptedDialogs boxes;
    // Frame p1 / #1 belongs to 1.dgr, so a question comes before any change; answering no must
    // leave 4.dgr without a frame.
    boxes.expect(DialogCall::YesNo, "Replace mapping").answer_with(false);
    EXPECT_EQ(assign(), QString());
    EXPECT_EQ(boxes.calls().at(0).message,
              QStringLiteral("This frame is assigned to 1.dgr.\nReplace with 4.dgr?\nThe previous DGR will become "
                             "Unmapped."));
    EXPECT_EQ(frames_of()["4.dgr"], QString());
    boxes.expect(DialogCall::YesNo, "Replace mapping").answer_with(true);
    EXPECT_EQ(assign(), QString());
    EXPECT_EQ(frames_of()["4.dgr"], QStringLiteral("p1 / #1"));
    // The displaced file gets no substitute frame and waits for mapping.
    EXPECT_EQ(w->list().values("0").value(3), QStringLiteral("Needs mapping"));
    const WorkflowSettings record = w->active_settings();
    EXPECT_TRUE(record.value("authoritative_map").toBool());
    EXPECT_FALSE(record.value("saved_sequence").toBool()); // only chapters workflows keep a sequence
    // The file that lost its frame is recorded as well as the one placed, since both now stand
    // where the user's decision put them.
    EXPECT_EQ(record.value("manual_sources").toArray(), (QJsonArray{"1.dgr", "4.dgr"}));
    EXPECT_EQ(w->saved().value(w->active()).toObject().value("mapping").toObject().value("4.dgr").toObject(),
              QJsonObject::fromVariantMap(at(1, 1))); // remembered at once
}

TEST_F(Review, MoveDownShiftsTheFileOneFrameThroughTheRowDrag) {
    ReviewWindow *w = open("Sequential DGR to page frames");
    w->vars.at("folder").set(folder);
    w->vars.at("last").set("2");
    w->analyze();
    ASSERT_EQ(column(0), (QStringList{"1.dgr", "2.dgr", "3.dgr", "4.dgr"}));
    QPushButton *move_down = nullptr;
    // The button is found by its caption, so a changed label fails the assertion below before
    // anything is clicked.
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Move Down")) move_down = b;
    ASSERT_NE(move_down, nullptr);
    // Here the selection does notify, and the button must be enabled after it.
    w->list().selection_set({"0"});
    EXPECT_TRUE(move_down->isEnabled());
    move_down->click();
    // 1.dgr and 2.dgr exchange frames; the files of page 2 are not touched.
    EXPECT_EQ(frames_of(),
              (std::map<QString, QString>{
                  {"1.dgr", "p1 / #2"}, {"2.dgr", "p1 / #1"}, {"3.dgr", "p2 / #1"}, {"4.dgr", "p2 / #2"}}));
    // The row id follows the file, so the moved file stays selected and could be moved again.
    // Unlike Assign in the independent workflow, the move also marks the sequence as saved.
    EXPECT_EQ(w->list().selection(), QStringList{"0"});
    EXPECT_TRUE(w->active_settings().value("saved_sequence").toBool());
}

TEST_F(Review, ChapterRulesRefillOnceTakePageTemplatesAndRenewPlacements) {
    // Filename order: a refill after Clear fills the freed frames once.
    ReviewWindow *w = open(DEFAULT_WORKFLOW);
    w->vars.at("template").set("{*}.dgr");
    w->vars.at("scope").set("pages");
    w->analyze();
    ASSERT_EQ(frames_of()["4.dgr"], QStringLiteral("p2 / #2"));
    // Sets up by hand the state in which a saved sequence has been cleared and one refill is still
    // owed.
    WorkflowSettings record = w->active_settings();
    record.insert("saved_sequence", true);
    record.insert("authoritative_map", true);
    record.insert("refill_after_clear", true);
    w->set_active_settings(record);
    // Now 1.dgr holds p1 / #1 and 4.dgr holds p1 / #2, which leaves both frames of page 2 free.
    // 2.dgr and 3.dgr must take them in filename order without moving the other two.
    w->mapping().remove("2.dgr");
    w->mapping().remove("3.dgr");
    w->mapping()["4.dgr"] = at(1, 2);
    w->analyze();
    EXPECT_EQ(frames_of(),
              (std::map<QString, QString>{
                  {"1.dgr", "p1 / #1"}, {"2.dgr", "p2 / #1"}, {"3.dgr", "p2 / #2"}, {"4.dgr", "p1 / #2"}}));
    // The request is used up by the analysis; if the flag remained, each later analysis would fill
    // gaps the user had left on purpose.
    EXPECT_FALSE(w->active_settings().contains("refill_after_clear"));
    w->mapping().remove("3.dgr");
    w->analyze(); // the request has ended: a saved sequence keeps its gap
    EXPECT_EQ(frames_of()["3.dgr"], QString());

    // The old window must go before the settings it points to are replaced. The new settings file
    // keeps the first part's remembered mapping out of this one.
    window.reset();
    settings = std::make_unique<BookEditorSettings>(dir.filePath("related.json"));
    // The initial-position workflow renews its automatic placements but keeps manual ones.
    ReviewWindow *related = open(STRUCTURED_POSITION);
    related->vars.at("template").set("{*}.dgr");
    related->vars.at("scope").set("pages");
    record = related->active_settings();
    // Only 3.dgr is marked as placed by hand, so the frame given to 1.dgr below counts as
    // automatic and may be renewed.
    record.insert("manual_sources", QJsonArray{"3.dgr"});
    related->set_active_settings(record);
    related->mapping() = {{"1.dgr", at(2, 2)}, {"3.dgr", at(1, 1)}};
    related->analyze();
    // 1.dgr's filename-order frame is 3.dgr's now, so it waits for review instead of taking another.
    EXPECT_EQ(
        frames_of(),
        (std::map<QString, QString>{
            {"1.dgr", ""}, {"2.dgr", "p1 / #2"}, {"3.dgr", "p1 / #1"}, {"4.dgr", "p2 / #2"}, {"\u2014", "p2 / #1"}}));

    // Again the window goes first, and a fresh settings file keeps the parts independent.
    window.reset();
    settings = std::make_unique<BookEditorSettings>(dir.filePath("pages.json"));
    // Page templates: each file goes to its page's frame by number, only where both are free.
    for (const auto &[name, point] :
         {std::pair{"12-1-1.dgr", "aa"}, std::pair{"12-2-2.dgr", "bb"}, std::pair{"12-2-1.dgr", "cc"}})
        write_dgr(name, point);
    ReviewWindow *pages = open(DEFAULT_WORKFLOW);
    pages->vars.at("template").set("{prefix}-{page}-{number}.dgr");
    pages->vars.at("scope").set("pages");
    // 12-2-1.dgr is put on page 1 although its name says page 2, and it keeps that place. This
    // blocks 12-1-1.dgr, whose name asks for the same frame, while 12-2-2.dgr finds p2 / #2 free.
    pages->mapping() = {{"12-2-1.dgr", at(1, 1)}};
    pages->analyze();
    EXPECT_EQ(frames_of(),
              (std::map<QString, QString>{
                  {"12-1-1.dgr", ""}, {"12-2-1.dgr", "p1 / #1"}, {"12-2-2.dgr", "p2 / #2"}, {"\u2014", "p2 / #1"}}));
}

TEST_F(Review, FilenameOrderRebuildsEveryAnalyzeUntilTheUserDrags) {
    ReviewWindow *w = open(DEFAULT_WORKFLOW);
    w->vars.at("template").set("{*}.dgr");
    w->vars.at("scope").set("pages");
    const std::map<QString, QString> in_order{
        {"1.dgr", "p1 / #1"}, {"2.dgr", "p1 / #2"}, {"3.dgr", "p2 / #1"}, {"4.dgr", "p2 / #2"}};
    // A wrong and incomplete mapping with no saved sequence behind it: the analysis must replace
    // it altogether and not fill in around it.
    w->mapping() = {{"1.dgr", at(2, 2)}, {"4.dgr", at(1, 1)}};
    w->analyze();
    EXPECT_EQ(frames_of(), in_order);
    w->mapping() = {{"2.dgr", at(2, 1)}};
    w->analyze();
    EXPECT_EQ(frames_of(), in_order);
    // A drag makes the sequence the user's: Analyze keeps it.
    w->reorder_dgr("3", "0"); // 4.dgr onto 1.dgr's frame, the others shift by one
    // 4.dgr moves from the end to p1 / #1, and 1.dgr, 2.dgr and 3.dgr each step to the next frame,
    // so no frame is left empty or used twice.
    const std::map<QString, QString> dragged{
        {"1.dgr", "p1 / #2"}, {"2.dgr", "p2 / #1"}, {"3.dgr", "p2 / #2"}, {"4.dgr", "p1 / #1"}};
    EXPECT_EQ(frames_of(), dragged);
    w->analyze();
    EXPECT_EQ(frames_of(), dragged);
}

// Each case uses a new window and a new dialog script. The test's book has no contents entries, so
// an H1 range has no boundaries; the game range is once reversed, from 4 to 3, and once not a
// number.
TEST_F(Review, ChapterScopeWithoutChapterStartsAndGameRangesAreRefused) {
    struct Case {
        QString workflow, scope, template_text, game_first, message;
    } cases[] = {
        {DEFAULT_WORKFLOW, "H1", "{*}.dgr", "", "Chapter boundaries are missing from Contents. Use PDF pages."},
        {"Link to existing games", "pages", "", "4", "Enter a valid page range for existing games."},
        {"Link to existing games", "pages", "", "x", "Enter a valid page range for existing games."},
    };
    for (const Case &c : cases) {
        ReviewWindow *w = open(c.workflow);
        w->vars.at("scope").set(c.scope);
        if (!c.template_text.isEmpty()) w->vars.at("template").set(c.template_text);
        w->vars.at("pattern").set(R"((?P<number>\d+)\.dgr)");
        w->vars.at("game_first").set(c.game_first);
        w->vars.at("game_last").set("3");
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "DGR workflow");
        // guard catches the error from analyze() and shows its text in the box, where the message
        // can be compared.
        w->guard([w] { w->analyze(); });
        ASSERT_EQ(boxes.calls().size(), 1u) << c.workflow.toStdString();
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        // A refused analysis must leave no half-filled list behind.
        EXPECT_TRUE(w->list().children().isEmpty());
    }
}

TEST_F(Review, SelectionPreviewRunsOnceWhenIdleIsCachedAndDropsStaleResults) {
    ReviewWindow *w = open();
    w->analyze();
    // Scheduled work runs only when this clock is advanced, but pictures are still drawn on a real
    // thread. Each step therefore advances the clock to start the preview and then waits for the
    // drawing.
    toolkit::VirtualScheduler clock;
    w->list().selection_set({"0"});
    w->list().selection_set({"1"});
    EXPECT_TRUE(w->previews_pending());
    clock.advance(0); // one preview, of the last selection
    ASSERT_TRUE(wait_for_previews());
    EXPECT_EQ(w->source_preview_text(), QString::fromUtf8("2.dgr \u2014 full variation"));
    // Kept for two later comparisons: it must equal the cached picture and differ from the one
    // drawn after the file changes.
    const QImage second = w->source_picture();
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.size(), QSize(SOURCE_PREVIEW_SIZE, SOURCE_PREVIEW_SIZE));
    // The window's picture must match a direct rendering of the file pixel for pixel.
    EXPECT_EQ(second, render_source_preview(QDir(folder).filePath("2.dgr")));

    // A selection that changes while a picture is drawn shows the newer file only.
    w->list().selection_set({"2"});
    clock.advance(0);
    // The preview of 3.dgr has been started and not waited for. Whichever drawing ends first, the
    // picture of 1.dgr must be the one that stays.
    w->list().selection_set({"0"});
    clock.advance(0);
    ASSERT_TRUE(wait_for_previews());
    EXPECT_EQ(w->source_preview_text(), QString::fromUtf8("1.dgr \u2014 full variation"));
    EXPECT_EQ(w->source_picture(), render_source_preview(QDir(folder).filePath("1.dgr")));

    // Back to a drawn file: the cache answers without a worker, until the file changes.
    w->list().selection_set({"1"});
    clock.advance(0);
    // Nothing is pending straight after the clock advance, so no drawing was started for this
    // file.
    EXPECT_FALSE(w->previews_pending());
    EXPECT_EQ(w->source_picture(), second);
    write_dgr("2.dgr", "qq");
    {
        // The time is pushed five seconds ahead, so the change is visible even where the file
        // system records times too coarsely to separate two quick writes.
        QFile changed(QDir(folder).filePath("2.dgr"));
        ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
        changed.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    // Another file is selected in between, so that going back to 2.dgr is a real change of
    // selection and asks for a new preview.
    w->list().selection_set({"0"});
    clock.advance(0);
    ASSERT_TRUE(wait_for_previews());
    w->list().selection_set({"1"});
    clock.advance(0);
    ASSERT_TRUE(wait_for_previews());
    EXPECT_NE(w->source_picture(), second);

    // Resizes are merged into one preview 120 ms after the last.
    w->schedule_previews();
    clock.advance(100);
    w->schedule_previews();
    clock.advance(100);
    EXPECT_TRUE(w->previews_pending());
    clock.advance(20);
    EXPECT_FALSE(w->previews_pending());
    // Closing cancels what is pending.
    w->list().selection_set({"2"});
    w->schedule_previews();
    // Both the preview of the new selection and the resize preview are waiting here, and the
    // cancel must remove the two of them.
    w->cancel_previews();
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(Review, AnUnreadableSourceSaysSoInItsPreview) {
    ReviewWindow *w = open();
    w->analyze();
    // The file is spoiled after the analysis, so its row is already in the list and the failure
    // appears in the preview alone.
    QFile broken(QDir(folder).filePath("3.dgr"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a diagram");
    broken.close();
    w->list().selection_set({"2"}, toolkit::Notify::No);
    w->show_source();
    ASSERT_TRUE(wait_for_previews());
    EXPECT_TRUE(w->source_picture().isNull());
    // Only the file name in front is fixed; the reason after it comes from the reader.
    EXPECT_TRUE(w->source_preview_text().startsWith(QStringLiteral("3.dgr: ")))
        << w->source_preview_text().toStdString();
}

TEST_F(Review, TheFramePreviewCropsThePdfAndTurnsTheEditorWhenLinked) {
    document = MuPdfDocument::open(write_pdf(dir.filePath("book.pdf")));
    ReviewWindow *w = open();
    // Boxes are left, top, right and bottom in page points, shown at three times their size. This
    // one is 80 by 80 points, so its picture is 240 by 240.
    w->book.targets[0].box = {40.0, 50.0, 120.0, 130.0};
    w->book.targets[1].box = {150.0, 280.0, 260.0, 400.0}; // runs off the page
    w->book.targets[2].box = {250.0, 400.0, 300.0, 500.0}; // wholly off it
    w->analyze();
    w->list().selection_set({"0"}, toolkit::Notify::No);
    w->show_source(true);
    const QImage crop = w->frame_picture();
    ASSERT_EQ(crop.size(), QSize(240, 240));
    // Pixel 5 lies at about (42, 52) on the page, outside the black square that begins at (50,
    // 60); pixel 120 lies at (80, 90), inside it.
    EXPECT_EQ(QColor(crop.pixel(5, 5)), QColor(Qt::white));
    EXPECT_EQ(QColor(crop.pixel(120, 120)), QColor(Qt::black)); // the square, at three times its size
    EXPECT_EQ(w->frame_preview_text(), QStringLiteral("PDF page 1 / frame 1"));
    EXPECT_EQ(w->chosen_frame(), (Frame{1, 1}));
    EXPECT_EQ(turned, QList<int>{1});

    w->list().selection_set({"1"}, toolkit::Notify::No);
    w->show_source(false); // a resize preview never turns the editor
    // The box is cut at the page edges, 200 and 300: 50 by 20 points remain, which gives 150 by 60
    // pixels.
    EXPECT_EQ(w->frame_picture().size(), QSize(150, 60));
    EXPECT_EQ(turned, QList<int>{1});
    // With the link off, even a preview that may turn the editor leaves it alone, so the recorded
    // pages stay as they were.
    w->link_pdf.set(false);
    w->list().selection_set({"2"}, toolkit::Notify::No);
    w->show_source(true);
    // Nothing of this box lies on the page, so there is no picture and the label gives the reason.
    EXPECT_TRUE(w->frame_picture().isNull());
    EXPECT_EQ(w->frame_preview_text(), QStringLiteral("Invalid PDF frame coordinates"));
    EXPECT_EQ(turned, QList<int>{1});

    // A frame row shows its frame; no selection clears both.
    w->mapping().remove("4.dgr");
    // The refresh builds the row for the freed frame, which has to exist before it can be
    // selected.
    w->refresh();
    w->list().selection_set({"frame:2:2"}, toolkit::Notify::No);
    w->show_source();
    EXPECT_EQ(w->source_preview_text(), QStringLiteral("No DGR file"));
    EXPECT_EQ(w->frame_preview_text(), QStringLiteral("PDF page 2 / frame 2"));
    w->list().selection_set({}, toolkit::Notify::No);
    w->show_source();
    EXPECT_EQ(w->source_preview_text(), QStringLiteral("Select a DGR"));
    EXPECT_EQ(w->frame_preview_text(), QStringLiteral("No PDF frame assigned"));
    // Clearing the selection also clears the chosen frame, so a later Assign cannot use the
    // earlier one.
    EXPECT_FALSE(w->chosen_frame());
}

TEST(PreviewFit, ShrinksToTheLabelButNeverBelowAHundredNorAbove) {
    // Only the size is compared, so the pixels are left unset. The image is twice as wide as it is
    // high, and each expected size keeps that ratio.
    const QImage image(1100, 550, QImage::Format_RGB32);
    struct Case {
        QSize area, expected;
    } cases[] = {
        {{566, 326}, {550, 275}},    // less 16 by 26
        {{2000, 2000}, {1100, 550}}, // never enlarged
        {{50, 50}, {100, 50}},       // at least 100 by 100 of room
    };
    // An area of 566 by 326 leaves 550 by 300, where the width decides and gives 550 by 275. An
    // area of 50 by 50 would leave 34 by 24, is raised to 100 by 100 and gives 100 by 50.
    for (const Case &c : cases) EXPECT_EQ(fit_preview(image, c.area).size(), c.expected) << c.area.width();
}

// An SGF source is previewed as the importer reads it: in the charset its root declares.
TEST(SourcePreview, AnSgfSourceIsReadInItsDeclaredCharset) {
    QTemporaryDir dir;
    const QString path = dir.filePath("1.sgf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The three bytes spell a Russian word in windows-1251 and are not valid UTF-8, so the check
    // below passes only if the CA property was obeyed.
    file.write("(;GM[1]FF[4]CA[windows-1251]SZ[9]AB[cc]C[\xd5\xee\xe4])");
    file.close();
    EXPECT_TRUE(source_preview_sgf(path).contains(QString::fromUtf8("C[Ход]")))
        << source_preview_sgf(path).toStdString();
}

TEST_F(Review, TaskBlockIssuesOfTheAnalysisReachThePlansWarnings) {
    document = MuPdfDocument::open(write_pdf(dir.filePath("book.pdf")));
    // 0.dgr is the task and 0-1.dgr its single answer, while the frames below provide for two
    // answers; that difference is the issue the test follows.
    write_dgr("0.dgr", "gg");
    write_dgr("0-1.dgr", "hh");
    ReviewWindow *w = open("Tasks and answers");
    // One task frame and two answer frames of task 0 (as the related task links give them); one answer file.
    const auto related = [](BookTarget t, int n_var) {
        t.extra = {{"structured_relation", true},
                   {"task", 0},
                   {"n_var", n_var},
                   {"role", n_var ? QStringLiteral("answer") : QStringLiteral("task")}};
        return t;
    };
    w->book.targets = {related(frame(1, 1, "Task 1"), 0), related(frame(2, 1, "Answer 1"), 1),
                       related(frame(2, 2, "Answer 1"), 2)};
    w->vars.at("task_layout").set("Tasks first, then answers");
    w->vars.at("task_first").set("1");
    w->vars.at("task_last").set("1");
    w->vars.at("answer_first").set("2");
    w->vars.at("answer_last").set("2");
    // The second number is optional: "0-1.dgr" gives group 0 and number 1, while "0.dgr" gives
    // group 0 alone.
    w->vars.at("pattern").set(QStringLiteral(R"((?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)"));
    w->analyze();
    // The expected text says that task 0 has one answer file for two answer frames.
    const QString issue = QString::fromUtf8("Задача 0: файлов "
                                            "ответов 1, рамок 2.");
    EXPECT_TRUE(w->status().get().contains(issue)) << w->status().get().toStdString();
    const ImportPlan plan = w->make_plan();
    bool carried = false;
    // Compared by its beginning, since a warning in the plan may go on after the issue text.
    for (const QString &warning : plan.warnings) carried = carried || warning.startsWith(issue);
    EXPECT_TRUE(carried) << plan.warnings.join(" | ").toStdString();
    // An analysis issue must not bring a blank line into the warnings.
    EXPECT_FALSE(plan.warnings.contains(QString()));
}

TEST_F(Review, PictureOfAnAnalysedWorkflowWithPreviews) {
    document = MuPdfDocument::open(write_pdf(dir.filePath("book.pdf")));
    ReviewWindow *w = open();
    w->book.targets[0].box = {40.0, 50.0, 120.0, 130.0};
    w->analyze();
    // Leaves a free frame and an unassigned file, so the picture shows them beside assigned and
    // scored rows.
    w->mapping().remove("4.dgr");
    w->visual_results["2.dgr"] = {{"score", 71.5}, {"page", 1}, {"position", 2}};
    w->refresh();
    w->show();
    w->list().selection_set({"0"});
    // No virtual clock is used here, so the event loop has to run for the scheduled preview to
    // start before it is waited for.
    QApplication::processEvents();
    ASSERT_TRUE(wait_for_previews());
    EXPECT_FALSE(w->source_picture().isNull());
    EXPECT_FALSE(w->frame_picture().isNull());
    // The image is saved only if the variable names a folder; without it the test still checks
    // that both previews were drawn.
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) w->grab().save(QDir(out).filePath("dgr_workflow_review.png"));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
