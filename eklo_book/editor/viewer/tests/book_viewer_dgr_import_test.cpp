// The named-DGR dialogs of the main window over the slot shelf's lesson 2 (a SQLite file as the
// active profile): the preparation and the direct import, their folders kept, their failures shown
// with the dialog left open.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/slots/tests/book_slots_checks.h"
#include "eklo_book/editor/viewer/book_language_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/contents_headings_dialog.h"
#include "eklo_book/editor/viewer/dgr_import_dialogs.h"
#include "eklo_book/editor/viewer/diagram_viewer.h"
#include "eklo_book/editor/viewer/markup_dialogs.h"
#include "eklo_book/editor/viewer/page_markup_window.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/editor/viewer/stand_in_window.h"
#include "eklo_book/editor/viewer/static_audit_windows.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Opens the two dialog methods to the tests. The window smoke test also registers this class in
// place of BookViewer, which it exempts by name.
class DgrViewer : public BookViewer {
public:
    using BookViewer::_import_dgr_diagrams_dialog;
    using BookViewer::_prepare_dgr_sgf_dialog;
    using BookViewer::BookViewer;
};

// Everything one test needs: a shelf on a SQLite file, a folder with two small DGR files, a PDF
// and a viewer opened on them. Members are destroyed in reverse order, so the viewer goes before
// the folder and database it works on.
struct DgrBook {
    fx::SqliteTestShelf file;
    fx::SlotShelf shelf;
    QTemporaryDir dir;
    // The initializer reads dir, so dir must stay declared above this member.
    QString lesson = dir.filePath("Glava2");
    std::unique_ptr<DgrViewer> viewer;
    DgrBook() {
        // The slot shelf borrows the connection and configuration of the SQLite shelf. What
        // fill_slot_shelf writes is therefore in the database that the active profile names.
        shelf.connect = file.shelf.connect;
        shelf.config = file.shelf.config;
        fx::fill_slot_shelf(shelf);
        fx::activate_profile(file.home, *file.shelf.config);
        fx::write_pdf(dir.filePath("book.pdf"), QList<QSizeF>(5, QSizeF(600, 800)));
        QDir().mkpath(lesson);
        write_bytes(lesson, "drl2-gl2-p5.dgr", DgrBuilder(19, 19).stone("cc", 'B').bytes());
        write_bytes(lesson, "drl2-gl2-p5-1.dgr", DgrBuilder(19, 19).stone("dd", 'W', 1).bytes());
        // Built last, once the profile, the PDF and the DGR files are in place.
        viewer = std::make_unique<DgrViewer>(nullptr, dir.filePath("book.pdf"), std::nullopt, shelf.book_id,
                                             dir.filePath("book_editor_config.json"));
        // A non-fatal check, because gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(viewer->opened());
    }
};

} // namespace

TEST(BookViewerDgrImport, PrepareDialogRunsAndKeepsItsFolders) {
    DgrBook b;
    ScriptedDialogs boxes;
    // Called with false, the method hands back the open dialog, so the test can fill it in and
    // press its buttons itself.
    auto *dialog = qobject_cast<DgrPrepareDialog *>(b.viewer->_prepare_dgr_sgf_dialog(false));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->mode(), "merged");
    // The answer has to be queued before the click, since the folder dialog is asked for while
    // click() is still running.
    boxes.expect(DialogCall::Directory, "Select DGR chapter folder").answer_with(b.lesson);
    // Takes the first button in child order, so a button created ahead of the folder button would
    // break this step.
    dialog->findChildren<QPushButton *>()[0]->click();
    EXPECT_EQ(dialog->output_entry->text(), QDir(b.lesson).filePath("SGF_Prepared"));
    dialog->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/dgr_prepare_dialog.png"));

    boxes.expect(DialogCall::Error, "Prepare DGR SGF Files");
    // The lesson number is the only input changed for the failing run. Setting it back to 2 below
    // is enough for the same dialog to succeed.
    dialog->lesson_field->setValue(9);
    dialog->prepare();
    EXPECT_EQ(boxes.calls().back().message, "Preparation failed:\nLesson 9 was not found in uk book text.");
    // QDialog keeps its result at 0 until it is accepted, so a failed run must not have accepted
    // it.
    EXPECT_EQ(dialog->result(), 0) << "the dialog stays open";

    boxes.expect(DialogCall::Info, "Prepare DGR SGF Files");
    dialog->lesson_field->setValue(2);
    dialog->prepare();
    const QStringList lines = boxes.calls().back().message.split('\n');
    EXPECT_EQ(lines.mid(0, 4),
              QStringList({"DGR preparation finished.", "", "Separate SGF files: 0", "Merged SGF trees: 1"}));
    EXPECT_EQ(lines[4], "JSON links: " + QDir(b.lesson).filePath("SGF_Prepared/book_diagram_merge_links.json"));
    EXPECT_EQ(b.viewer->settings_manager->get("dgr_prepare_last_folder").toString(), b.lesson);
    EXPECT_EQ(b.viewer->settings_manager->get("dgr_prepare_last_output_folder").toString(),
              QDir(b.lesson).filePath("SGF_Prepared"));
}

TEST(BookViewerDgrImport, ImportDialogTakesTheChapterFromTheFolderAndReplacesTheSlots) {
    DgrBook b;
    ScriptedDialogs boxes;
    auto *dialog = qobject_cast<DgrImportDialog *>(b.viewer->_import_dgr_diagrams_dialog(false));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->scope(), "chapter");
    // The chapter number is read from the folder name, where "Glava2" gives 2, and the output
    // folder is filled in as SGF below it.
    dialog->folder_chosen(b.dir.path() + "/Glava2");
    EXPECT_EQ(dialog->chapter_field->value(), 2);
    EXPECT_EQ(dialog->output_entry->text(), b.lesson + "/SGF");
    // Choosing a single file puts its parent folder in the folder field.
    dialog->file_chosen(b.lesson + "/drl2-gl2-p5-1.dgr");
    EXPECT_EQ(dialog->folder_entry->text(), b.lesson);
    dialog->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/dgr_import_dialog.png"));

    boxes.expect(DialogCall::Error, "Import DGR Diagrams");
    // Button 1 limits the import to a page and button 0 is the whole chapter. The chapter has no
    // diagram linked to page 5, so the narrow import fails and the wide one below succeeds in the
    // same dialog.
    dialog->scope_group->button(1)->setChecked(true);
    dialog->page_field->setValue(5);
    dialog->convert_and_replace();
    EXPECT_EQ(boxes.calls().back().message, "Import failed:\nNo DGR diagrams from chapter 2 are linked to PDF page 5.");

    boxes.expect(DialogCall::Info, "Import DGR Diagrams");
    dialog->scope_group->button(0)->setChecked(true);
    dialog->convert_and_replace();
    const QStringList lines = boxes.calls().back().message.split('\n');
    // The two DGR files from DgrBook end up in one SGF tree. It replaces one existing diagram,
    // whose two page links are updated with it.
    EXPECT_EQ(lines.mid(0, 8),
              QStringList({"DGR import finished.", "", "SGF trees written: 1", "Existing diagrams updated: 1",
                           "Existing page links updated: 2", "Orphan markup placeholders removed: 0",
                           "Missing tasks: 0", "Skipped: 0"}));
    EXPECT_EQ(b.viewer->settings_manager->get("dgr_import_last_folder").toString(), b.lesson);
}

// Every window of the viewer room, opened as the main window opens it (the small ones on their
// own), shown offscreen at its size and closed (see "Window smoke tests" in the toolkit's README).
TEST(BookViewerWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    ScriptedDialogs boxes;
    // Parent of the small windows that need no book. It is declared before the openers, so it
    // outlives them.
    QWidget root;
    const QList<AuditEntry> audit{{3, 1, 31, "Diagram 1", "MISMATCH", 72.5, "two stones differ"}};
    eklo::toolkit::WindowOpeners openers;
    // The main window deletes itself once closed, so a book whose window is gone lets go of it.
    std::unique_ptr<DgrBook> book;
    // A QPointer turns null when its widget is destroyed, which is how the code below learns that
    // the viewer has deleted itself.
    QPointer<QWidget> viewer;
    const auto open_book = [&] {
        // With the window already gone, the unique_ptr in the old book still holds its address.
        // Releasing it keeps the book's destructor from deleting the viewer a second time. On the
        // first call there is no book and nothing is released.
        if (book && !viewer) (void)book->viewer.release();
        book = std::make_unique<DgrBook>();
        viewer = book->viewer.get();
    };
    openers.add("DgrViewer", [&] {
        open_book();
        book->viewer->show();
    });
    // The dialog needs a viewer behind it, so each opener of this kind starts with a fresh book.
    openers.add("DgrPrepareDialog", [&] {
        open_book();
        book->viewer->_prepare_dgr_sgf_dialog(false);
    });
    openers.add("DgrImportDialog", [&] {
        open_book();
        book->viewer->_import_dgr_diagrams_dialog(false);
    });
    openers.exempt("BookViewer", "opened as its test peer DgrViewer");
    openers.add("DiagramViewer", [&] {
        open_book();
        auto *window = new DiagramViewer(*book->viewer);
        // The window is given a page and one frame before it is shown, so that it has something to
        // draw.
        window->sync_with_page(1, QList<QRectF>{QRectF(40, 40, 200, 200)});
        window->show();
    });
    openers.add("StaticAuditRangeDialog", [&] { (new StaticAuditRangeDialog(&root, 5, 40))->show(); });
    // The callback does nothing, because this test looks only at opening, painting and closing.
    openers.add("StaticAuditResultsWindow",
                [&] { (new StaticAuditResultsWindow(&root, audit, "/tmp/audit.txt", [](int) {}))->show(); });
    openers.add("ContentsHeadingsDialog", [&] {
        (new ContentsHeadingsDialog(&root, {{"ru", 4}, {"en", 2}}, "ru", {}, "uk"))->show();
    });
    openers.add("BookLanguageDialog", [&] { (new BookLanguageDialog(&root, "ru", [](const QString &) {}))->show(); });
    // The layout editor's database steps are the generated-book tests'; here it opens on plain options.
    openers.add("ProblemBookLayoutDialog", [&] {
        eklo::book::problem_book::ProblemBookOptions options;
        options.title = "Ko";
        options.book_info_text = "# Ko";
        (new ProblemBookLayoutDialog(&root, 7, options, "/tmp", [](ProblemBookLayoutDialog &) {}))->show();
    });
    openers.add("PageMarkupWindow",
                [&] { (new PageMarkupWindow(&root, "Page 3: 2 diagrams", "python page_markup.py 3"))->show(); });
    openers.add("StandInToolWindow", [&] { (new StandInToolWindow(&root, "Merge Answers"))->show(); });
    openers.add("GenerateTextMarkupsDialog", [&] { (new GenerateTextMarkupsDialog(&root))->show(); });
    openers.add("AnswerMergeDialog",
                [&] { (new AnswerMergeDialog(&root, 6, QStringLiteral(R"(^\s*\d+\.\s*)")))->show(); });
    openers.add("TextMarkupEditorWindow", [&] {
        (new TextMarkupEditorWindow(&root, QStringLiteral("@1\n#Problem 1"),
                                    {{"start_page", 1}, {"start_diagram", 1}, {"markup_type", "Problem"}}))
            ->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The last book has no following open_book call to release its viewer, so the same step is
    // repeated before the book goes out of scope.
    if (book && !viewer) (void)book->viewer.release();
    // This test lies in the tests folder, so ".." leads to the viewer's own sources.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // A window class found in those sources but neither added nor exempted above appears in the
    // list and fails the test. A new window therefore needs an opener here.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
