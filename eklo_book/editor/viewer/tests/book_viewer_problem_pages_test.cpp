// The window's side of a generated problem book on the test server: a page redrawn into the open
// PDF, and a rebuild that reopens the new PDF at the shown page and calls its callback once.
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace eklo::book;

// Makes the two background rebuilds reachable, so that tests can wait for them, along with
// _on_close, which they call before the viewer is destroyed.
class ClosingViewer : public BookViewer {
public:
    using BookViewer::_edit_problem_book_layout;
    using BookViewer::_on_close;
    using BookViewer::_problem_book_layout_rebuild;
    using BookViewer::_problem_book_rebuild;
    using BookViewer::BookViewer;
};

class ProblemBookViewer : public problem_pages::testing::ProblemPageDbTest {
protected:
    // Held by the fixture so that the data folder given to activate_profile exists for the whole
    // test.
    eklo::book::testing::TemporaryDataHome home;
};

TEST_F(ProblemBookViewer, APageIsRedrawnAndARebuildReopensTheNewPdfAtTheShownPage) {
    eklo::book::testing::activate_profile(home, pg.config());
    auto viewer = std::make_unique<ClosingViewer>(nullptr, book.pdf.path, std::nullopt, book.book_id,
                                                  out.filePath("book_editor_config.json"));
    ASSERT_TRUE(viewer->opened());
    const int pages = viewer->doc->page_count();
    const qint64 size_before = QFileInfo(book.pdf.path).size();
    EXPECT_TRUE(viewer->redraw_problem_book_page_from_database(page_of("Problem 7 - solution 1")));
    // The redraw goes into the same file the viewer has open, so the path stays and the file
    // grows. The rebuild below writes a new file instead.
    EXPECT_GT(QFileInfo(book.pdf.path).size(), size_before);
    // One past the last page is refused with false, not with an exception.
    EXPECT_FALSE(viewer->redraw_problem_book_page_from_database(pages + 1));

    viewer->current_page_index = pages + 5; // past the end: the reopened PDF shows its last page
    QStringList seen;
    // The callback receives either an error or a PDF, so pdf is read only when error is empty. The
    // list is captured by reference and has to outlive the wait below.
    ASSERT_TRUE(viewer->rebuild_problem_book_from_saved_edits(
        [&seen](const std::optional<problem_pages::RebuiltPdf> &pdf, std::exception_ptr error) {
            seen << (error ? QStringLiteral("error") : pdf->path);
        }));
    // Pumps events by hand so that a result handed to this thread can arrive. The count bounds the
    // wait: 3000 rounds with 5 ms of sleep are at least 15 s, after which the size check fails
    // instead of the test hanging.
    for (int i = 0; i < 3000 && viewer->_problem_book_rebuild.running(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Exactly one entry proves that the callback ran once, and it has to be fatal because seen[0]
    // is read next.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_NE(seen[0], "error");
    EXPECT_NE(seen[0], book.pdf.path);
    EXPECT_EQ(viewer->pdf_path, seen[0]);
    EXPECT_EQ(QFileInfo(seen[0]).absolutePath(), QFileInfo(book.pdf.path).absolutePath());
    // The index counts from 0, so pages + 5 has been brought back to the last valid index of the
    // new document.
    EXPECT_EQ(viewer->current_page_index, viewer->doc->page_count() - 1);
    // this-> is needed because the local list named seen hides the fixture's method of the same
    // name.
    EXPECT_EQ(this->seen(sql("SELECT pdf_path FROM {b}.books WHERE book_id = {id}")), QStringList{seen[0]});
    viewer->_on_close();
}

} // namespace

namespace {

using namespace eklo::book::problem_book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

// The layout dialog of a viewer on the stored book, opened from the Tools menu.
class ProblemBookLayout : public ProblemBookViewer {
protected:
    std::unique_ptr<ClosingViewer> viewer;
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone. The wrapper stops
        // here too, before a viewer is built on a book that was not created.
        ASSERT_NO_FATAL_FAILURE(ProblemBookViewer::SetUp());
        eklo::book::testing::activate_profile(home, pg.config());
        viewer = std::make_unique<ClosingViewer>(nullptr, book.pdf.path, std::nullopt, book.book_id,
                                                 out.filePath("book_editor_config.json"));
        ASSERT_TRUE(viewer->opened());
    }
    // Runs even when SetUp failed, hence the null check. The viewer is closed and released before
    // the base tears down what it was using.
    void TearDown() override {
        if (viewer) viewer->_on_close();
        viewer.reset();
        ProblemBookViewer::TearDown();
    }
    // Returns null if no dialog opened. findChild takes the first match, so an earlier dialog must
    // really be deleted before this is called again.
    ProblemBookLayoutDialog *open_dialog() {
        viewer->_edit_problem_book_layout();
        return viewer->findChild<ProblemBookLayoutDialog *>();
    }
    // The worker's outcome delivered on this thread.
    void finish_rebuild() {
        // Waiting ends the work but delivers nothing: the outcome is queued for this thread and
        // arrives when events are processed. Expected message boxes must therefore be scripted
        // before this call.
        viewer->_problem_book_layout_rebuild.waitForFinished();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // Reads the options back from the database through a new connection, so they show what was
    // committed and not what the dialog or the viewer holds.
    ProblemBookOptions stored_options() {
        auto c = pg.connect();
        ProblemBookOptions o = load_problem_book_definition(*c, book.book_id, pg.schema()).second;
        c->close();
        return o;
    }
};

TEST_F(ProblemBookLayout, OptionsTheValidationRefusesStartNoRebuild) {
    struct Case {
        const char *what;
        std::function<void(ProblemBookLayoutDialog &)> edit;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a 6 x 6 grid",
         [](ProblemBookLayoutDialog &d) {
             // 6 x 6 makes 36 diagrams, above the limit of 30, although both numbers are accepted
             // by their spin boxes.
             d.task_rows->setValue(6);
             d.task_columns->setValue(6);
         },
         "A page grid may contain no more than 30 diagrams."},
        {"a style size of 3.5 typed", [](ProblemBookLayoutDialog &d) { d.styles[2].size->setValue(3.5); },
         "pdf_h2_size must be between 4 and 36 pt"},
    };
    const QStringList before = stored_rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProblemBookLayoutDialog *dialog = open_dialog();
        ASSERT_NE(dialog, nullptr);
        c.edit(*dialog);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Problem Book Layout");
        dialog->save_button->click();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        EXPECT_TRUE(dialog->save_button->isEnabled());
        // A future that was never given a run is not valid, so isRunning is asked only of a valid
        // one.
        EXPECT_FALSE(viewer->_problem_book_layout_rebuild.isValid() &&
                     viewer->_problem_book_layout_rebuild.isRunning());
        dialog->destroy_window();
        // Deletes the closed dialog now; otherwise the next round's findChild could return it
        // instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(stored_rows(), before);
}

TEST_F(ProblemBookLayout, ANewAnswerOrderIsRebuiltKeepingTheAnswersAndShowsPageOne) {
    const ProblemBookOptions old = stored_options();
    // A page other than the first, so that index 0 at the end shows a reset and not the starting
    // value.
    viewer->current_page_index = 3;
    ProblemBookLayoutDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Problem Book Layout - Book #%1").arg(book.book_id));
    EXPECT_EQ(dialog->task_rows->value(), old.grid_for("tasks").first);
    dialog->answer_order->setCurrentIndex(1);
    dialog->save_button->click();
    // The button stays disabled while the rebuild runs, which prevents a second one from being
    // started from this dialog.
    EXPECT_FALSE(dialog->save_button->isEnabled());
    // Becomes null when the dialog is deleted, so the check below does not touch a dangling
    // pointer.
    QPointer<ProblemBookLayoutDialog> watched(dialog);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Problem Book Layout");
    finish_rebuild();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith(QStringLiteral("Book #%1 rebuilt.\nPages: ").arg(book.book_id)))
        << boxes.calls()[0].message.toStdString();
    // The report belongs to the viewer because the dialog closes on success; a failure is reported
    // on the dialog, which stays open.
    EXPECT_EQ(boxes.calls()[0].parent, viewer.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the dialog closes";
    EXPECT_NE(viewer->pdf_path, book.pdf.path);
    EXPECT_EQ(viewer->current_page_index, 0);
    const ProblemBookOptions now = stored_options();
    EXPECT_EQ(now.answer_placement, "after_task_page");
    // Changing the answer placement must not drop the chosen variations or the edited solution
    // texts, which the rebuild has to carry over.
    EXPECT_EQ(now.selected_solution_variations, old.selected_solution_variations);
    EXPECT_EQ(now.solution_text_overrides, old.solution_text_overrides);
    EXPECT_EQ(this->seen(sql("SELECT pdf_path FROM {b}.books WHERE book_id = {id}")), QStringList{viewer->pdf_path});
}

TEST_F(ProblemBookLayout, AFailedRebuildKeepsTheBookAndTheDialogForAnotherTry) {
    const QStringList before = stored_rows();
    ProblemBookLayoutDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // A regular file where a folder is needed makes any path below it impossible to create,
    // whatever rights the test runs with.
    QFile blocker(out.filePath("not_a_folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialog->output_folder = out.filePath("not_a_folder/pdf"); // the new PDF cannot be written
    dialog->save_button->click();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Problem Book Layout");
    finish_rebuild();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Rebuild failed:\n")) << boxes.calls()[0].message.toStdString();
    EXPECT_EQ(boxes.calls()[0].parent, dialog);
    EXPECT_TRUE(dialog->save_button->isEnabled());
    EXPECT_EQ(dialog->status->text(), "Rebuild failed.");
    EXPECT_EQ(viewer->pdf_path, book.pdf.path);
    EXPECT_EQ(stored_rows(), before);
}

TEST_F(ProblemBookLayout, ADialogClosedDuringTheRebuildLeavesTheReportToTheMainWindow) {
    ProblemBookLayoutDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->save_button->click();
    // Closed while the rebuild is under way, and deleted by the next line, so the outcome arrives
    // when its dialog no longer exists.
    dialog->destroy_window();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Problem Book Layout");
    finish_rebuild();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].parent, viewer.get());
    EXPECT_NE(viewer->pdf_path, book.pdf.path);
}

TEST_F(ProblemBookLayout, ABookWithoutItsInformationTextOpensWithTheDefaultOne) {
    // The minus operator removes the key from the JSON, so the option loads as absent. An empty
    // text would be a value and would not bring up the default.
    edit("UPDATE {b}.book_problem_links SET layout_options = layout_options - 'book_info_text' WHERE book_id = {id}");
    auto c = pg.connect();
    auto [problems, options] = load_problem_book_definition(*c, book.book_id, pg.schema());
    c->close();
    ASSERT_FALSE(options.book_info_text.has_value());
    ProblemBookLayoutDialog *dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->book_info->toPlainText(), default_book_info_text(problems, options));
    dialog->show();
#ifdef EKLO_TEST_OUTPUT_DIR
    dialog->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/problem_book_layout.png"));
#endif
}

} // namespace
