// The problem book layout dialog's book-plan tools on the test server: the structure preview with
// the draft options, the structure editor on the computed plan and then on the saved revision,
// the page-markup samples, and the revision history's restore, edit, publish and builds.
#include "eklo_book/editor/problem_pages/tests/problem_page_db_fixture.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/editor/viewer/problem_book_layout_plans.h"
#include "eklo_book/layouts/widgets/book_structure_editor.h"
#include "eklo_book/layouts/widgets/layout_history_windows.h"
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"
#include "eklo_book/problem_book/legacy_problem_book.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

using namespace eklo::book;
using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

// Makes the layout command and the close handler callable from the fixture, which opens the dialog
// and shuts the viewer down without menus or window events.
class ClosingViewer : public BookViewer {
public:
    using BookViewer::_edit_problem_book_layout;
    using BookViewer::_on_close;
    using BookViewer::BookViewer;
};

// The layout dialog of a viewer on the stored book, and its plan tools.
class LayoutPlans : public problem_pages::testing::ProblemPageDbTest {
protected:
    eklo::book::testing::TemporaryDataHome home;
    std::unique_ptr<ClosingViewer> viewer;
    // Not owned: the dialog is a child of the viewer and is gone once the viewer is reset.
    ProblemBookLayoutDialog *dialog = nullptr;
    // Stands in for the message, question and file boxes. A test queues each expected box, with
    // its answer, before the action that raises it, and reads the recorded text afterwards.
    ScriptedDialogs boxes;

    void SetUp() override {
        // A fatal assertion in the base SetUp returns from that function alone. The wrapper stops
        // here as well, before the database and the stored book are used.
        ASSERT_NO_FATAL_FAILURE(ProblemPageDbTest::SetUp());
        // Has to come before the viewer is built, so that the viewer opens the stored book under
        // the test server's profile.
        eklo::book::testing::activate_profile(home, pg.config());
        viewer = std::make_unique<ClosingViewer>(nullptr, book.pdf.path, std::nullopt, book.book_id,
                                                 out.filePath("book_editor_config.json"));
        ASSERT_TRUE(viewer->opened());
        viewer->_edit_problem_book_layout();
        // The command returns with the dialog still open, so it can be looked up among the
        // viewer's children.
        dialog = viewer->findChild<ProblemBookLayoutDialog *>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->layout_plans(), nullptr);
    }
    void TearDown() override {
        // Windows given to deleteLater are destroyed first, while the viewer and the database
        // still exist. The viewer then goes before the base fixture. It can be null here, because
        // gtest runs TearDown even after a fatal failure in SetUp.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (viewer) viewer->_on_close();
        viewer.reset();
        ProblemPageDbTest::TearDown();
    }
    ProblemBookLayoutPlans &plans() { return *dialog->layout_plans(); }
    // One text per stored revision, made of number, status and note. Sorting by number puts
    // revision 1 at index 0, and coalesce keeps a missing note from turning the whole text into
    // null.
    QStringList revisions() {
        return seen(sql("SELECT revision || ' ' || status || ' ' || coalesce(note, '') FROM {b}.book_layout_projects "
                        "WHERE book_id = {id} ORDER BY revision"));
    }
    template <class Window>
    Window *newest() {
        // Children are listed in the order they were added, so the last match is the window opened
        // most recently. An earlier window that still exists is also found, so a test that opens a
        // second one must compare it with the first.
        const QList<Window *> windows = dialog->findChildren<Window *>();
        return windows.isEmpty() ? nullptr : windows.back();
    }
};

TEST_F(LayoutPlans, ThePreviewPlansTheDraftOptionsAndChangesNoneOfTheDialogs) {
    EXPECT_TRUE(dialog->preview_structure->isEnabled());
    dialog->page_format->setCurrentText("A6");
    // One row and one column put a single problem on each page, which drives the page count well
    // away from that of the stored options.
    dialog->task_rows->setValue(1);
    dialog->task_columns->setValue(1);
    dialog->preview_structure->click();
    LayoutPlanPreview *preview = newest<LayoutPlanPreview>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), "Book Layout Preview - Ko & Life");
    // One problem a page on the draft: more pages than the stored options give.
    const auto pages_of = [&](const eklo::book::problem_book::ProblemBookOptions &o) {
        return eklo::book::problem_book::plan_legacy_problem_book(plans().problems(), o, book.book_id)
            .page_plan.page_count();
    };
    const int drafted = pages_of(dialog->layout_draft(true));
    // Guards the next check: with equal counts the summary could not tell whether the draft or the
    // stored options had been planned.
    EXPECT_GT(drafted, pages_of(dialog->options));
    EXPECT_TRUE(preview->summary_label()->text().endsWith(QStringLiteral("| %1 planned pages").arg(drafted)))
        << preview->summary_label()->text().toStdString();
    EXPECT_EQ(dialog->options.page_format, "A5");
    // Nothing was stored: the layout tables were not even made.
    EXPECT_EQ(seen(sql("SELECT to_regclass('{b}.book_layout_projects') IS NULL")), QStringList{"true"});
}

TEST_F(LayoutPlans, TheEditorOpensOnTheComputedPlanThenOnTheSavedRevisionAndEachSaveIsANewDraft) {
    dialog->edit_chapters->click();
    BookStructureEditor *editor = newest<BookStructureEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->accept_button()->text(), "Save to Book");
    // Flattens chapters, sections and units in reading order, so the comparison also fixes the
    // problems ahead of the answers.
    QStringList units;
    for (const Chapter &c : editor->book().chapters)
        for (const Section &s : c.sections)
            for (const ContentUnit &u : s.units) units << u.id;
    EXPECT_EQ(units, (QStringList{"problem-set", "answer-set"}));
    // The editor's planning tools read the book's problems through the source context.
    EXPECT_NE(editor->preview(), nullptr);
    const QString proof = out.filePath("proof.pdf");
    // Both boxes are queued up front because the export asks for the file and reports the result
    // within one call.
    boxes.expect(DialogCall::SaveFile, "Export Layout Proof").answer_with(proof);
    boxes.expect(DialogCall::Info, "Layout Proof");
    editor->export_pdf_proof();
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Created ")) << boxes.calls().back().message.toStdString();
    EXPECT_GT(QFileInfo(proof).size(), 0);
    // Its extraction reads the book's stored page markup through the dialog's loader.
    TemplateExtractionDialog *extraction = editor->extract_from_current_book();
    ASSERT_NE(extraction, nullptr);
    EXPECT_FALSE(extraction->candidates().empty());

    // The new title marks the saved revision, so that it can be told from a freshly computed plan
    // further down.
    editor->title_field()->setText("Edited structure");
    boxes.expect(DialogCall::Info, "Book Structure");
    editor->accept_button()->click();
    EXPECT_EQ(boxes.calls().back().message, "Saved layout revision 1 as draft.");
    // The message belongs to the layout dialog, not to the editor whose button was pressed.
    EXPECT_EQ(boxes.calls().back().parent, dialog);
    EXPECT_EQ(revisions(), QStringList{"1 draft Saved from Book Structure Editor"});

    // The saved revision wins over whatever the dialog shows now.
    dialog->page_format->setCurrentText("A4");
    dialog->edit_chapters->click();
    BookStructureEditor *again = newest<BookStructureEditor>();
    // Without this check the first editor, if it still exists, could be taken for the new one, and
    // its edited title would pass the next test.
    ASSERT_NE(again, editor);
    EXPECT_EQ(again->book().title, "Edited structure");
    boxes.expect(DialogCall::Info, "Book Structure");
    again->accept();
    EXPECT_EQ(boxes.calls().back().message, "Saved layout revision 2 as draft.");
    // Saving adds a row and leaves the earlier one as it was: revision 1 is still a draft with its
    // own note.
    EXPECT_EQ(revisions(),
              (QStringList{"1 draft Saved from Book Structure Editor", "2 draft Saved from Book Structure Editor"}));
}

TEST_F(LayoutPlans, SamplesTakeThePageSizesOfTheOpenPdfAndTheDefaultBeyondIt) {
    const int pages = viewer->doc->page_count();
    // Adds a page row five past the end of the PDF, so that one sample has no page to take its
    // size from.
    edit("INSERT INTO {b}.book_pages (book_id, page_number) VALUES ({id}, ?)", {pages + 5});
    const std::vector<PageMarkupSample> samples = plans().load_layout_template_samples();
    ASSERT_FALSE(samples.empty());
    // Stored page numbers start at one and the document's pages at zero, hence the subtraction.
    const QSizeF first = viewer->doc->page_size(samples.front().page_number - 1);
    EXPECT_DOUBLE_EQ(samples.front().width, first.width());
    EXPECT_DOUBLE_EQ(samples.front().height, first.height());
    EXPECT_NEAR(samples.front().width, 419.5, 1.0); // A5
    EXPECT_EQ(samples.back().page_number, pages + 5);
    // The fallback is A4 in whole points, so it can be compared exactly.
    EXPECT_EQ(std::pair(samples.back().width, samples.back().height), std::pair(595.0, 842.0));
}

TEST_F(LayoutPlans, TheHistoryRestoresEditsPublishesAndListsTheBuilds) {
    const qint64 id = book.book_id;
    const BookPlan computed =
        eklo::book::problem_book::plan_legacy_problem_book(plans().problems(), dialog->options, id).book;
    // The lambda stores revision 1 as published and revision 2 as a draft, and returns the second
    // save. The variable first therefore holds the record of revision 2.
    const LayoutProjectRecord first = plans().use_repository([&](BookLayoutProjectRepository &store) {
        store.save_revision(id, computed, "published", "first");
        return store.save_revision(id, computed, "draft", "second");
    });

    dialog->layout_revisions->click();
    LayoutRevisionHistory *history = newest<LayoutRevisionHistory>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->records().size(), 2u);
    // The history lists the newest revision on top, unlike revisions(), which starts with the
    // oldest.
    EXPECT_EQ(history->records().front().revision, 2);

    boxes.expect(DialogCall::YesNo, "Restore Layout Revision").answer_with(true);
    // Restoring copies revision 2 into a new draft, revision 3, and moves the selection to it.
    // Rows are identified by project id, not by revision number.
    history->restore_selected();
    EXPECT_EQ(history->records().front().note, "Restored from revision 2");
    EXPECT_EQ(history->table()->selection(), QStringList{QString::number(history->records().front().project_id)});

    history->open_selected();
    BookStructureEditor *editor = newest<BookStructureEditor>();
    ASSERT_NE(editor, nullptr);
    boxes.expect(DialogCall::Info, "Book Structure");
    // The window was opened on revision 3, and accepting it adds revision 4 rather than
    // overwriting the one that was opened.
    editor->accept();
    EXPECT_EQ(boxes.calls().back().message, "Saved layout revision 4 as draft.");
    EXPECT_EQ(revisions().back(), "4 draft Edited from layout revision history");

    // Cancelling the file question changes nothing.
    history->refresh(first.project_id);
    boxes.expect(DialogCall::YesNo, "Publish Layout Revision").answer_with(true);
    // No answer is given, which stands for a cancelled file box. The suggested name is that of the
    // book's PDF with _layout added, in the dialog's output folder.
    boxes.expect(DialogCall::SaveFile, "Publish Book Layout PDF");
    history->publish_selected();
    const auto &asked = boxes.calls().back().file;
    EXPECT_EQ(asked.initial_file, QFileInfo(book.pdf.path).completeBaseName() + "_layout.pdf");
    EXPECT_EQ(asked.initial_dir, dialog->options.output_dir);
    EXPECT_EQ(revisions()[0], "1 published first");

    // A page other than the first, to see that the viewer keeps its place when it changes over to
    // the published file.
    viewer->current_page_index = 3;
    const QString target = out.filePath("published.pdf");
    boxes.expect(DialogCall::YesNo, "Publish Layout Revision").answer_with(true);
    boxes.expect(DialogCall::SaveFile, "Publish Book Layout PDF").answer_with(target);
    boxes.expect(DialogCall::Info, "Publish Book Layout");
    history->publish_selected();
    const QStringList lines = boxes.calls().back().message.split('\n');
    // Stops the test before the lines are indexed; the later check then rules out anything beyond
    // the four expected lines.
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "Published revision 2.");
    EXPECT_TRUE(lines[1].startsWith("PDF pages: "));
    EXPECT_TRUE(lines[2].startsWith("Build ID: "));
    EXPECT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    // Publishing revision 2 archives the one published before it.
    EXPECT_EQ(revisions()[0], "1 archived first");
    EXPECT_EQ(revisions()[1], "2 published second");
    // Canonical paths compare the files themselves, so links or a different spelling of the folder
    // do not matter.
    EXPECT_EQ(QFileInfo(viewer->pdf_path).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    // The index is held at the last page of the new file: with three pages, index 3 would become
    // 2.
    EXPECT_EQ(viewer->current_page_index, std::min(3, viewer->doc->page_count() - 1));
    // The book's row now points to the published file, under the same path that the message gave
    // in its last line.
    EXPECT_EQ(seen(sql("SELECT pdf_path FROM {b}.books WHERE book_id = {id}")).value(0), lines[3]);

    history->button("PDF Builds...")->click();
    LayoutBuildHistory *builds = newest<LayoutBuildHistory>();
    ASSERT_NE(builds, nullptr);
    // One build is listed, so the cancelled attempt left none behind.
    EXPECT_EQ(builds->table()->children().size(), 1);
}

TEST_F(LayoutPlans, EveryStoreActionNeedsPostgreSQLAndSaysSoInItsWindowsBox) {
    const QString shelf = home.path("shelf.sqlite");
    QFile file(shelf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // an empty file is an empty SQLite database
    file.close();
    // The profile changes while the dialog is already open. The store actions must therefore go by
    // the profile active when they run, not by the one the dialog was opened under.
    eklo::book::testing::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    boxes.expect(DialogCall::Error, "Book Structure");
    dialog->edit_chapters->click();
    EXPECT_EQ(boxes.calls().back().message, "Book layout projects currently require PostgreSQL.");
    EXPECT_EQ(newest<BookStructureEditor>(), nullptr);
    boxes.expect(DialogCall::Error, "Layout Revisions"); // the history's own box, from its first load
    dialog->layout_revisions->click();
    EXPECT_EQ(boxes.calls().back().message, "Book layout projects currently require PostgreSQL.");
    // Returns the message of the error that was raised, or a text that matches neither expected
    // message. Exceptions of other types pass through and fail the test.
    const auto failure = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const eklo::core::Error &e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    };
    // Reading samples has a message of its own, different from the one for layout projects.
    EXPECT_EQ(failure([&] { plans().load_layout_template_samples(); }),
              "Template extraction currently requires PostgreSQL.");
    EXPECT_EQ(failure([&] { plans().save_book_structure(BookPlan{.id = "b", .layout_id = "classic_go_book"}); }),
              "Book layout projects currently require PostgreSQL.");
}

} // namespace
