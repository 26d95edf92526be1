/*
 * Chooses entries of the book editor's menu bar by their labels and checks the windows, boxes,
 * settings and database rows that follow. The fixture gives each test its own copy of a sample
 * SQLite bookshelf and an active profile that points to it. A test opens a viewer with or without
 * a book, queues the boxes it expects and then triggers the entry. Modal dialogs block that
 * trigger, so their user is a zero-delay timer set beforehand. Work that finishes later is waited
 * for by pumping the event loop.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/manual_diagram_dialog.h"
#include "eklo_book/editor/detection/markup_refinement_dialog.h"
#include "eklo_book/editor/detection/scan_settings_dialog.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/recognition/board_geometry_dialog.h"
#include "eklo_book/editor/viewer/book_language_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"
#include "eklo_book/generator/legacy/eklo_book_generator.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/problem_book/widgets/create_booklet_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::MenuBuilder;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Makes the window pointers, state flags and methods behind the menu entries visible to the tests.
// Nothing is overridden, so the entries run the viewer's own code.
class MenuViewer : public BookViewer {
public:
    using BookViewer::_board_geometry_window;
    using BookViewer::_book_language_dialog;
    using BookViewer::_check_menu_attached;
    using BookViewer::_confirm_answer_variation_change_enabled;
    using BookViewer::_database_info_window;
    using BookViewer::_dgr_visual_match_dialog;
    using BookViewer::_doc_page_count;
    using BookViewer::_get_page_diagrams_from_db;
    using BookViewer::_last_print_pdf_path;
    using BookViewer::_live_input_problems_window;
    using BookViewer::_manual_mode_active;
    using BookViewer::_markup_refinement_window;
    using BookViewer::_non_generated_problem_book_id;
    using BookViewer::_open_diagram_markup_refinement_dialog;
    using BookViewer::_perform_book_scan;
    using BookViewer::_problem_book_rebuild;
    using BookViewer::_record_created_booklet;
    using BookViewer::_scan_entire_book_legacy;
    using BookViewer::_statistics_window;
    using BookViewer::_update_pdf_after_diagram_save_enabled;
    using BookViewer::BookViewer;
};

// Finds a menu of the bar by its exact title, and returns null when there is none.
QMenu *top_menu(QMainWindow &window, const QString &title) {
    for (QAction *top : window.menuBar()->actions())
        if (top->menu() && MenuBuilder(top->menu()).menu()->title() == title) return top->menu();
    return nullptr;
}

// Triggers an entry as a click would, and returns once its handler has finished. The assertions
// end only this helper, so after a missing label the calling test goes on to its own checks.
void choose(QMainWindow &window, const QString &menu, const QString &label) {
    QMenu *m = top_menu(window, menu);
    ASSERT_NE(m, nullptr) << menu.toStdString();
    QAction *entry = MenuBuilder(m).entry(label);
    ASSERT_NE(entry, nullptr) << label.toStdString();
    entry->trigger();
}

// Each test gets a fresh data home, folder and shelf copy, so changes such as a new language or a
// dropped table do not reach the next one.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelf_ = dir_.filePath("shelf.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf_));
        // QFile::copy takes over the permissions of its source, so a copy of a read-only sample
        // could not be written without this.
        QFile::setPermissions(shelf_, QFile::ReadOwner | QFile::WriteOwner);
        // The PDF is used where it lies beside the sample shelf, and only the database is copied.
        pdf_ = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).dir().filePath("first_steps_in_go.pdf");
        fx::activate_profile(home_, DatabaseConfig::create_sqlite(shelf_));
    }
    // Opens a viewer on the sample PDF. An empty id gives a viewer without a book, which the
    // refusal tests need. The check is non-fatal because a function that returns a value cannot
    // use ASSERT.
    std::unique_ptr<MenuViewer> open(std::optional<qint64> book) {
        auto viewer = std::make_unique<MenuViewer>(nullptr, pdf_, std::nullopt, book,
                                                   dir_.filePath("book_editor_config.json"));
        EXPECT_TRUE(viewer->opened());
        return viewer;
    }
    // Reads through a connection of its own, so it sees what was committed and not what a viewer
    // still holds. A book that is not found gives an empty string.
    QString stored_language(qint64 book) const {
        ConnectionPtr c = Connection::open_sqlite(shelf_);
        const auto row = c->execute("SELECT primary_language FROM books WHERE book_id = ?", {book}).fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
    // The viewer's settings as they are on disk now. When the file is missing or empty the result
    // is an empty object, so a lookup with contains() simply says no.
    QJsonObject stored() const {
        QFile f(dir_.filePath("book_editor_config.json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Members are destroyed from the bottom up, and the viewers, being local to the tests, are
    // gone before the folders are removed.
    fx::TemporaryDataHome home_;
    QTemporaryDir dir_;
    QString shelf_, pdf_;
};

} // namespace

TEST_F(MenuTest, TheBarHoldsEveryEntryInOrderWithItsSeparators) {
    auto viewer = open(1);
    QStringList titles;
    for (QAction *top : viewer->menuBar()->actions()) titles << top->menu()->title();
    EXPECT_EQ(titles, QStringList({"File", "Database", "View", "Contents", "Diagrams", "Text", "Tools", "Help"}));
    // The expected labels in menu order, with an empty string for a separator. An entry that is
    // added, moved or renamed has to be changed here as well.
    const std::pair<const char *, QStringList> table[] = {
        {"Text", {"Show Text Window", "Review Move Symbols (Current Page)...", "", "Replace Text in Current Book..."}},
        {"File",
         {"Open Book...", "Book Language...", "Six-Language Thesaurus...", "Translation Corrections (RU–UK)...",
          "Translator (RU → UK)...", "", "Generate Print PDF...", "Print...", "", "Book Statistics...", "", "Settings",
          "", "Close"}},
        {"Database", {"Select Database...", "", "Database Info"}},
        {"View",
         {"Fit Page", "Fit Width", "Show dia on Full Board", "Update PDF after diagram save",
          "Confirm answer variation changes", "Update Problem Book PDF now", "", "Zoom In", "Zoom Out", "Reset Zoom"}},
        {"Contents", {"Show Table of Contents"}},
        {"Diagrams",
         {"Add Diagram...",
          "Insert Dia after Current Answer...",
          "",
          "Find Diagrams on Page",
          "Gemini Markup Current Page...",
          "Show/Hide Diagram Markup",
          "Find Missing / Refine Markup...",
          "Scan Entire Book",
          "Board geometry / Visible ranges...",
          "Recognition links: positions / variants, tasks / answers...",
          "",
          "Send Diagrams to Recognition...",
          "Build Task / Answer Links JSON from TOC...",
          "Link Answer Slots to Recognized Tasks from JSON...",
          "Audit Static Diagrams vs DB SGF...",
          "Merge Book SGF Diagrams...",
          "Batch Merge Book SGF Diagrams...",
          "Import Merged SGF Links from JSON...",
          "Batch Import SGF Folder into Book...",
          "Prepare DGR SGF Files / JSON...",
          "Directly Convert DGR and Replace Book Links...",
          "",
          "Show Diagram Viewer",
          "",
          "Clear Detected Diagrams"}},
        {"Tools",
         {"DGR Quick Viewer…",
          "DGR Visual Match…",
          "",
          "Book Generator...",
          "Generate WUD Book...",
          "Create Booklet...",
          "Problem Book Layout...",
          "Answer / Board Area...",
          "",
          "Extract Text from PDF...",
          "Clean Text...",
          "Clean Text - 1 kyu...",
          "Clean Text - Zuvuri...",
          "Clean Text - Mav Life & Death...",
          "Generate Text Markups",
          "Update Book_Pages...",
          "Insert Contents Headings",
          "Diagrams Audit",
          "Mav L&D Diagram Import Preview...",
          "",
          "Replace Trash Symbols..."}},
        {"Help", {"Build", "About Book Editor"}},
    };
    for (const auto &[menu, labels] : table) {
        QMenu *m = top_menu(*viewer, menu);
        ASSERT_NE(m, nullptr) << menu;
        EXPECT_EQ(MenuBuilder(m).labels(), labels) << menu;
        EXPECT_FALSE(m->isTearOffEnabled()) << menu;
    }
    // Shown verbatim: the ampersand is no mnemonic.
    EXPECT_EQ(MenuBuilder(top_menu(*viewer, "Tools")).entry("Mav L&D Diagram Import Preview...")->text(),
              "Mav L&&D Diagram Import Preview...");
    // The starting value is read first, so the check holds whichever way the setting begins.
    const bool markup = viewer->show_diagram_markup;
    choose(*viewer, "Diagrams", "Show/Hide Diagram Markup");
    EXPECT_NE(viewer->show_diagram_markup, markup) << "the toolbar's toggle";
    QMenu *view = top_menu(*viewer, "View");
    for (const char *check :
         {"Show dia on Full Board", "Update PDF after diagram save", "Confirm answer variation changes"})
        EXPECT_TRUE(MenuBuilder(view).entry(check)->isCheckable()) << check;
    viewer->menuBar()->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_editor_menu_bar.png"));
    QMenu *diagrams = top_menu(*viewer, "Diagrams");
    diagrams->adjustSize();
    diagrams->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_editor_menu_diagrams.png"));
}

TEST_F(MenuTest, BothBookletEntriesOpenTheBookletDialog) {
    auto viewer = open(1);
    // No box is expected here, so the script is empty while both dialogs open.
    ScriptedDialogs boxes;
    // Both entries open the booklet dialog over the open PDF.
    choose(*viewer, "File", "Generate Print PDF...");
    choose(*viewer, "Tools", "Create Booklet...");
    int dialogs = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<eklo::book::problem_book::CreateBookletDialog *>(window)) {
            ++dialogs;
            EXPECT_EQ(dialog->output_field()->text().endsWith(".pdf"), true);
            // Each dialog is closed as it is counted, so none is left open when the viewer goes.
            dialog->cancel();
        }
    EXPECT_EQ(dialogs, 2);
    // Deletions asked for with deleteLater wait as posted events. Sending them here removes the
    // dialogs while the viewer and the temporary folder still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MenuTest, TheDgrQuickViewerOpensOncePerEditorWindow) {
    auto viewer = open(1);
    auto other = open(1);
    choose(*viewer, "Tools", "DGR Quick Viewer…");
    choose(*viewer, "Tools", "DGR Quick Viewer…");
    choose(*other, "Tools", "DGR Quick Viewer…");
    // Two choices in the first window and one in the second must leave one quick viewer in each,
    // so the limit is per editor window and not for the whole program.
    const auto quick = viewer->findChildren<eklo::problems::dgr_viewer::DgrViewer *>();
    ASSERT_EQ(quick.size(), 1);
    EXPECT_TRUE(quick.front()->isVisible());
    EXPECT_EQ(quick.front()->windowTitle(), "DGR Quick Viewer");
    EXPECT_EQ(quick.front()->assign_button(), nullptr) << "opened from the menu it assigns nothing";
    EXPECT_EQ(other->findChildren<eklo::problems::dgr_viewer::DgrViewer *>().size(), 1);
    quick.front()->close();
    // The settings file is looked for after close(), in the temporary data home of the fixture.
    EXPECT_TRUE(QFile::exists(home_.path("eklo_problems/dgr_viewer_settings.json")));
}

TEST_F(MenuTest, TheProblemBookLayoutIsRefusedWithoutABookAndOutsidePostgresql) {
    struct Case {
        std::optional<qint64> book;
        DialogCall kind;
        QString message;
    };
    // With no book the entry stops at a warning. With book 1 it gets as far as the database type,
    // and the SQLite shelf is refused with an error.
    const std::vector<Case> cases = {
        {std::nullopt, DialogCall::Warning, "Open a saved book first."},
        {1, DialogCall::Error, "Problem Book rebuilding is currently available for PostgreSQL books."},
    };
    for (const Case &c : cases) {
        // A new viewer for each case, because the book is fixed when the viewer is opened.
        auto viewer = open(c.book);
        ScriptedDialogs boxes;
        boxes.expect(c.kind, "Problem Book Layout");
        choose(*viewer, "Tools", "Problem Book Layout...");
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        EXPECT_TRUE(viewer->findChildren<ProblemBookLayoutDialog *>().isEmpty()) << "no dialog is shown";
    }
}

TEST_F(MenuTest, ARebuildOutsidePostgresqlReachesItsCallbackAsAnErrorOnce) {
    auto viewer = open(1);
    QStringList seen;
    // Turns either outcome into one string. An error arrives as an exception_ptr, which has to be
    // rethrown before its message can be read.
    const auto callback = [&seen](const std::optional<problem_pages::RebuiltPdf> &pdf, std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
            seen << "pdf " + (pdf ? pdf->path : QString());
        } catch (const std::exception &e) {
            seen << QString::fromUtf8(e.what());
        }
    };
    ASSERT_TRUE(viewer->rebuild_problem_book_from_saved_edits(callback));
    // The callback is delivered through the event loop, so the loop is pumped until the rebuild
    // stops running. A thousand rounds of 5 ms sleep and up to 10 ms of events end the wait after
    // roughly 5 to 15 seconds at worst.
    for (int i = 0; i < 1000 && viewer->_problem_book_rebuild.running(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Comparing the whole list shows both the text and that the callback ran once.
    EXPECT_EQ(seen, QStringList{"Automatic PDF rebuilding is available for PostgreSQL problem books."});
    EXPECT_EQ(viewer->pdf_path, pdf_); // the old PDF stays

    // With the current book marked as not generated, the rebuild refuses at once and returns
    // false. The callback is not run, so the list still has one entry at the end.
    viewer->_non_generated_problem_book_id = 1;
    EXPECT_FALSE(viewer->rebuild_problem_book_from_saved_edits(callback));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Update PDF");
    choose(*viewer, "View", "Update Problem Book PDF now");
    EXPECT_EQ(boxes.calls()[0].message, "The PDF update could not be started.");
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(MenuTest, AddDiagramRefusesABookOutsidePostgresqlInItsBox) {
    auto viewer = open(1);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Add Diagram");
    choose(*viewer, "Diagrams", "Add Diagram...");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Add Diagram is currently available for PostgreSQL Problem Books.");
    // Checks that the refusal came before any problem input window was created.
    EXPECT_FALSE(viewer->_live_input_problems_window());
}

// A fake lpr that records its arguments and ends with `exit_code` (1: no print server).
QString fake_lpr(const QTemporaryDir &dir, int exit_code) {
    // The exit code is part of the name, so the failing and the succeeding script can lie in the
    // same folder.
    const QString path = dir.filePath(QStringLiteral("lpr%1").arg(exit_code));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Writes one argument per line and appends, so the two runs of the print test can be read back
    // from one file.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(dir.filePath("argv.txt")).toUtf8());
    if (exit_code != 0) f.write("echo 'lpr: Error - No default destination.' >&2\nexit 1\n");
    f.close();
    // The script is started as a program, so the owner needs the execute permission.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Pumps the event loop until the given number of boxes has been shown. It also returns when its
// thousand rounds are used up, so the caller has to check the count afterwards.
void wait_for_boxes(const ScriptedDialogs &boxes, size_t count) {
    for (int i = 0; i < 1000 && boxes.calls().size() < count; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST_F(MenuTest, PrintSendsTheRememberedPrintPdfAndShowsSentOnlyWhenLprAcceptedIt) {
    auto viewer = open(1);
    QTemporaryDir dir;
    const QString print = dir.filePath("book_A4_duplex.pdf");
    {
        // A real one-page PDF, saved in full and closed by the end of the scope, so the viewer has
        // an existing file to print.
        auto made = MuPdfDocument::create();
        made->insert_blank_page(0, QSizeF(595, 842));
        made->save_full(print);
    }
    viewer->_record_created_booklet(print, QJsonObject{{"imposition", "duplex"}}); // SQLite: remembered only
    EXPECT_EQ(viewer->_last_print_pdf_path, print);

    const struct {
        int exit_code;
        DialogCall kind;
        const char *message;
    } cases[] = {
        {1, DialogCall::Error,
         "Could not start printing. The system PDF application must support printing.\n\nlpr: Error - No default "
         "destination."},
        {0, DialogCall::Info, "The print job was sent to the default printer."},
    };
    // The failing run comes first, and the second run shows that the remembered PDF is still
    // offered after it.
    for (const auto &c : cases) {
        viewer->print_program = fake_lpr(dir, c.exit_code);
        // A new script for each run starts the call list again, so the question is call 0 and the
        // outcome is call 1 both times.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Print Book").answer_with(true);
        boxes.expect(c.kind, "Print Book");
        choose(*viewer, "File", "Print...");
        // The outcome is shown after the print program has ended, which can be later than the
        // return of the menu entry.
        wait_for_boxes(boxes, 2);
        ASSERT_EQ(boxes.calls().size(), 2u) << c.exit_code;
        EXPECT_EQ(boxes.calls()[0].message, "Send this PDF to the default printer?\n\n" + print);
        EXPECT_EQ(boxes.calls()[1].message, c.message);
    }
    QFile argv(dir.filePath("argv.txt"));
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    // Two lines for two runs: the path of the PDF is the only argument the print program was
    // given.
    EXPECT_EQ(QString::fromUtf8(argv.readAll()), print + "\n" + print + "\n");
}

TEST_F(MenuTest, CommandsThatNeedABookWarnAndStartNothingWithoutOne) {
    auto viewer = open(std::nullopt);
    ScriptedDialogs boxes;
    // The boxes are queued in the order in which the entries are chosen below.
    boxes.expect(DialogCall::Warning, "Book Language");
    boxes.expect(DialogCall::Warning, "Update PDF");
    choose(*viewer, "File", "Book Language...");
    choose(*viewer, "View", "Update Problem Book PDF now");
    EXPECT_EQ(boxes.calls()[0].message, "Open a book first.");
    EXPECT_EQ(boxes.calls()[1].message, "Open a saved book first.");
    EXPECT_TRUE(viewer->_book_language_dialog.isNull());
}

TEST_F(MenuTest, DgrVisualMatchOpensOneWindowPerMainWindowAndNeedsABook) {
    {
        // The viewer without a book is closed at the end of this scope, before the one with a book
        // is opened.
        auto viewer = open(std::nullopt);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "DGR Visual Match");
        choose(*viewer, "Tools", "DGR Visual Match…");
        EXPECT_EQ(boxes.calls()[0].message, "Open a book first.");
        EXPECT_TRUE(viewer->_dgr_visual_match_dialog.isNull());
    }
    auto viewer = open(1);
    ScriptedDialogs boxes;
    // The content of any message is not under test here, so none needs to be listed.
    boxes.allow_messages();
    choose(*viewer, "Tools", "DGR Visual Match…");
    QPointer<QWidget> first = viewer->_dgr_visual_match_dialog;
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->windowTitle(), "DGR Visual Match — Book 1");
    choose(*viewer, "Tools", "DGR Visual Match…");
    EXPECT_EQ(viewer->_dgr_visual_match_dialog, first) << "the second choice raises the first window";
    first->close();
    QApplication::processEvents();
    // Closing only schedules the deletion. The posted event is sent explicitly so that the
    // QPointer has become null before the next line looks at it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // After the first window is gone the entry has to make a new one instead of raising a deleted
    // widget.
    choose(*viewer, "Tools", "DGR Visual Match…");
    EXPECT_FALSE(viewer->_dgr_visual_match_dialog.isNull());
}

TEST_F(MenuTest, TheOlderGeneratorOpensForTheBookFromTheMenuAndFromTheWudWindow) {
    using eklo::book::generator::legacy::EkloBookGeneratorGUI;
    auto viewer = open(1);
    // Searches again on each call, so the counts 1, 2 and 3 below reflect the windows open at that
    // moment.
    const auto generators = [&] { return viewer->findChildren<EkloBookGeneratorGUI *>(); };
    choose(*viewer, "Tools", "Book Generator...");
    ASSERT_EQ(generators().size(), 1);
    EXPECT_EQ(generators()[0]->current_book_id, 1);
    EXPECT_EQ(generators()[0]->book_id_var.get(), "1");
    EXPECT_TRUE(generators()[0]->settings.isEmpty());
    choose(*viewer, "Tools", "Book Generator...");
    EXPECT_EQ(generators().size(), 2) << "every choice makes a new window";
    // The WUD window is opened over the same viewer, so the generator started from its button is
    // counted among that viewer's children.
    eklo::book::generator::WUDBookGeneratorWindow *wud = eklo::book::generator::get_wud_book_generator(
        viewer->generator_viewer(), false);
    ScriptedDialogs boxes; // a failing step would show a box nobody expects
    for (QPushButton *b : wud->findChildren<QPushButton *>())
        if (b->text() == "Open General Book Generator") {
            b->click();
            // The search stops after the click, because one more generator is expected and no
            // other button is of interest.
            break;
        }
    EXPECT_EQ(generators().size(), 3);
    // Each generator is closed through its own closing handler while the viewer that owns it still
    // exists.
    for (EkloBookGeneratorGUI *g : generators()) g->on_closing();
    wud->destroy_window();
}

TEST_F(MenuTest, BoardGeometryOpensOneWindowOverTheBooksPlacements) {
    auto viewer = open(1);
    ScriptedDialogs boxes;
    choose(*viewer, "Diagrams", "Board geometry / Visible ranges...");
    QPointer<QWidget> first = viewer->_board_geometry_window;
    ASSERT_FALSE(first.isNull());
    choose(*viewer, "Diagrams", "Board geometry / Visible ranges...");
    EXPECT_EQ(viewer->_board_geometry_window, first) << "the second choice raises the first window";
    auto *dialog = qobject_cast<BoardGeometryDialog *>(first.data());
    ASSERT_NE(dialog, nullptr);
    // The page field counts from one and the viewer's index from zero, hence the added 1.
    EXPECT_EQ(dialog->start->value(), viewer->current_page_index + 1);
    EXPECT_EQ(dialog->end->maximum(), viewer->_doc_page_count());
    // The books database of the window is the store.
    dialog->start->setValue(1);
    // The range is widened to the whole book, so the status line can be compared with the page
    // count.
    dialog->end->setValue(dialog->end->maximum());
    dialog->_load_range();
    EXPECT_TRUE(dialog->status().startsWith(QStringLiteral("Pages 1–%1: ").arg(viewer->_doc_page_count())))
        << dialog->status().toStdString();
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(MenuTest, FindDiagramsOpensTheManualSelectionAndStoresItsFramesAfterTheQuestion) {
    auto viewer = open(1);
    const int page = viewer->current_page_index + 1;
    // Frames already stored for the page. The expected counts below are all built on this number,
    // so the test does not depend on how many the sample has.
    const int stored = int(viewer->_get_page_diagrams_from_db().size());
    // The dialog is modal: its user acts once the window's event loop runs.
    const auto act = [&](bool add) {
        // The timer has to be set before the entry is chosen, because choose() does not return
        // until the dialog is closed. It then fires inside the dialog's own event loop.
        QTimer::singleShot(0, viewer.get(), [&viewer, add] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<ManualDiagramDialog *>(w); dialog && !dialog->is_destroyed()) {
                    EXPECT_TRUE(viewer->_manual_mode_active);
                    // Leaves after the first live dialog, as cancelling or saving ends it.
                    if (!add) return dialog->cancel();
                    dialog->diagrams.append(QRectF(40, 50, 120, 110));
                    return dialog->save();
                }
        });
    };
    ScriptedDialogs boxes;
    act(false);
    choose(*viewer, "Diagrams", "Find Diagrams on Page");
    EXPECT_EQ(boxes.calls().size(), 0u); // cancelled: no question, nothing stored
    EXPECT_FALSE(viewer->_manual_mode_active);

    boxes.expect(DialogCall::YesNo, "Save Diagrams").answer_with(true);
    boxes.expect(DialogCall::AutoClose, "Success");
    act(true);
    choose(*viewer, "Diagrams", "Find Diagrams on Page");
    // The question counts the frames already stored together with the new one, so with 2 stored it
    // would speak of 3.
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Сохранить %1 для страницы %2?")
                                            .arg(russian_count(stored + 1, "диаграмму", "диаграммы", "диаграмм"))
                                            .arg(page));
    EXPECT_EQ(boxes.calls()[1].message,
              QStringLiteral("Сохранено %1 для страницы %2").arg(diagram_count_text(stored + 1)).arg(page));
    // Read back from the database, where the stored rows must agree in number with the frames the
    // viewer holds.
    const QList<PageBoxRow> rows = viewer->_get_page_diagrams_from_db();
    ASSERT_EQ(rows.size(), stored + 1);
    EXPECT_EQ(viewer->detected_diagrams.size(), stored + 1);
    EXPECT_FALSE(viewer->_manual_mode_active);
}

TEST_F(MenuTest, TheMarkupReviewIsOneWindowThatTakesANewRange) {
    {
        auto viewer = open(std::nullopt);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Markup refinement");
        choose(*viewer, "Diagrams", "Find Missing / Refine Markup...");
        EXPECT_EQ(boxes.calls()[0].message, "Open a database book before reviewing diagram markup.");
        EXPECT_TRUE(viewer->_markup_refinement_window.isNull());
    }
    auto viewer = open(1);
    ScriptedDialogs boxes;
    choose(*viewer, "Diagrams", "Find Missing / Refine Markup...");
    QPointer<QWidget> first = viewer->_markup_refinement_window;
    auto *review = qobject_cast<DiagramMarkupRefinementDialog *>(first.data());
    ASSERT_NE(review, nullptr);
    const QString page = QString::number(viewer->current_page_index + 1);
    EXPECT_EQ(review->start_edit->text(), page);
    EXPECT_EQ(review->page_line(), "Set a range and click Start review.");
    // This entry uses the same review window. It only fills in the range from 1 to the last page
    // and leaves the start to the user.
    choose(*viewer, "Diagrams", "Scan Entire Book"); // the whole book, not started
    EXPECT_EQ(review->start_edit->text(), "1");
    EXPECT_EQ(review->end_edit->text(), QString::number(viewer->_doc_page_count()));
    EXPECT_EQ(review->page_line(), "Set a range and click Start review.");
    viewer->_open_diagram_markup_refinement_dialog(2, 3);
    // The same window is kept, and only its range changes to the one passed in.
    EXPECT_EQ(viewer->_markup_refinement_window, first);
    EXPECT_EQ(review->start_edit->text(), "2");
    EXPECT_EQ(review->end_edit->text(), "3");
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(MenuTest, ThePageRangeScanStoresEachPageAndGivesThePageBack) {
    {
        auto viewer = open(std::nullopt);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Предупреждение");
        // Called directly, since the menu entry for scanning the whole book opens the markup
        // review instead.
        viewer->_scan_entire_book_legacy();
    }
    auto viewer = open(1);
    const int shown = viewer->current_page_index;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::AutoClose, "Сканирование завершено");
    // Two pages starting at page 2 make the range 2 to 3, because the last page is start plus
    // count minus one.
    viewer->_perform_book_scan({{"start_page", 2}, {"page_count", 2}, {"replace_existing_markup", true}});
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Сканирование диаграмм завершено!\n\nДиапазон: страницы 2-3\n"
                                                    "Обработано страниц: 2\n"))
        << boxes.calls()[0].message.toStdString();
    EXPECT_FALSE(boxes.calls()[0].message.contains("Не сохранено"));
    // The scan moves through pages 2 and 3, so the page shown before has to be put back.
    EXPECT_EQ(viewer->current_page_index, shown);

    boxes.expect(DialogCall::Error, "Ошибка");
    // The start page lies far outside the range this book allows, so the scan ends in an error box
    // instead of being cut to fit.
    viewer->_perform_book_scan({{"start_page", 900}, {"page_count", 2}});
    EXPECT_EQ(boxes.calls().back().message, "Некорректный диапазон страниц для сканирования");
}

TEST_F(MenuTest, TheOlderWholeBookScanAsksInTheScanSettingsWindowAndStoresItsSettings) {
    auto viewer = open(1);
    const int pages = viewer->_doc_page_count();
    // The window is modal: its user acts once its event loop runs.
    const auto act = [&](bool start) {
        // pages is captured by value, so the callback carries its own copy into the modal loop.
        QTimer::singleShot(0, viewer.get(), [start, pages] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<ScanSettingsDialog *>(w); dialog && !dialog->is_destroyed()) {
                    EXPECT_EQ(dialog->count_field->text(), QString::number(pages));
                    if (!start) return dialog->cancel();
                    dialog->start_field->setText("2");
                    dialog->count_field->setText("1");
                    return dialog->start_scan();
                }
            // Reached only if no live settings window was found, so a missing window is reported
            // as such.
            ADD_FAILURE() << "no scan settings window";
        });
    };
    ScriptedDialogs boxes;
    act(false);
    viewer->_scan_entire_book_legacy();
    EXPECT_EQ(boxes.calls().size(), 0u);
    // Cancelling must leave the configuration file without scan settings.
    EXPECT_FALSE(stored().contains("scan_book_start_page"));

    // The scan itself is declined. The settings are still expected in the file below, so they are
    // stored whatever the answer to this question is.
    boxes.expect(DialogCall::YesNo, "Сканирование книги").answer_with(false);
    act(true);
    viewer->_scan_entire_book_legacy();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.contains("Диапазон: страницы 2-2 (1 стр.)"))
        << boxes.calls()[0].message.toStdString();
    EXPECT_EQ(stored().value("scan_book_start_page").toInt(), 2);
    EXPECT_EQ(stored().value("scan_book_page_count").toInt(), 1);
    // The threshold was not touched in the window, so this is the value it offered by itself.
    EXPECT_DOUBLE_EQ(stored().value("scan_book_overlap_threshold").toDouble(), 0.2);
}

TEST_F(MenuTest, TheBookLanguageIsSavedAndAFailedSaveKeepsTheDialogAndTheStoredValue) {
    auto viewer = open(1);
    ASSERT_EQ(stored_language(1), "en");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Book Language");
    QString preset, still_chosen;
    bool still_open = false;
    const QString missing = dir_.filePath("gone/shelf.db");
    // Runs inside the modal language dialog, first with a save that fails and then with one that
    // works. Its findings go into locals that are checked once the menu entry has returned.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<BookLanguageDialog *>(viewer->_book_language_dialog.data());
        ASSERT_NE(dialog, nullptr);
        preset = dialog->language_combo->currentText();
        dialog->language_combo->setCurrentText("ja");
        // The folder "gone" was not created, and SQLite does not make missing folders, so the
        // connection fails at the moment of saving.
        fx::activate_profile(home_, DatabaseConfig::create_sqlite(missing)); // the save cannot connect
        dialog->save_button->click();
        still_open = !dialog->is_destroyed();
        still_chosen = dialog->language_combo->currentText();
        // The working profile has to be back before the second save, which otherwise would fail in
        // the same way.
        fx::activate_profile(home_, DatabaseConfig::create_sqlite(shelf_));
        EXPECT_EQ(stored_language(1), "en") << "nothing written by the failed save";
        dialog->language_combo->setCurrentText("uk");
        dialog->save_button->click();
    });
    choose(*viewer, "File", "Book Language...");
    EXPECT_EQ(preset, "en");
    EXPECT_TRUE(still_open);
    // The failed save must leave the user's choice in the field, not reset it to the stored "en".
    EXPECT_EQ(still_chosen, "ja");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Could not save language:\n"));
    EXPECT_EQ(stored_language(1), "uk");
}

TEST_F(MenuTest, TheViewPreferencesAreStoredAndReachTheOpenProblemEditor) {
    auto viewer = open(1);
    // A plain widget is enough, because the viewer passes the preferences on as Qt properties,
    // which any QObject can hold and give back by name.
    QWidget problem_editor; // records what the window hands it
    viewer->current_input_problems_window = &problem_editor;
    const bool was = viewer->update_pdf_after_diagram_save_var.get();
    choose(*viewer, "View", "Update PDF after diagram save");
    // Each preference is checked where it is read, in the settings file and on the problem editor.
    // It is compared with the opposite of its old value, so the defaults do not matter.
    EXPECT_EQ(viewer->_update_pdf_after_diagram_save_enabled(), !was);
    EXPECT_EQ(stored().value("update_pdf_after_diagram_save").toBool(), !was);
    EXPECT_EQ(problem_editor.property("_update_book_pdf_immediately").toBool(), !was);
    const bool full = viewer->show_full_board_var.get();
    choose(*viewer, "View", "Show dia on Full Board");
    EXPECT_EQ(stored().value("show_diagram_on_full_board").toBool(), !full);
    EXPECT_EQ(problem_editor.property("show_diagram_on_full_board").toBool(), !full);
    const bool confirm = viewer->confirm_answer_variation_change_var.get();
    choose(*viewer, "View", "Confirm answer variation changes");
    EXPECT_EQ(viewer->_confirm_answer_variation_change_enabled(), !confirm);
    EXPECT_EQ(stored().value("confirm_answer_variation_change").toBool(), !confirm);
    viewer->current_input_problems_window = nullptr;
}

TEST_F(MenuTest, DatabaseInfoShowsTheShelfAndAFailedConnectionSaysSo) {
    auto viewer = open(1);
    choose(*viewer, "Database", "Database Info");
    ASSERT_FALSE(viewer->_database_info_window.isNull());
    EXPECT_EQ(viewer->_database_info_window->windowTitle(), "Database Information");
    EXPECT_EQ(viewer->_database_info_window->size(), QSize(600, 500));
    const QString text = viewer->_database_info_window->findChild<QPlainTextEdit *>()->toPlainText();
    // The text is compared up to the size, as the number itself depends on the sample file.
    EXPECT_TRUE(text.startsWith("Database Information\n" + QString(50, '=') + "\n\nType: sqlite\nPath: " + shelf_ +
                                "\nSize: "));
    EXPECT_TRUE(text.contains("\n  Books: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n  - book_pages")) << text.toStdString();
    viewer->_database_info_window->destroy_window();

    // The profile is switched while the viewer stays open, so the command has to look the
    // connection up anew and meets the missing folder.
    fx::activate_profile(home_, DatabaseConfig::create_sqlite(dir_.filePath("gone/shelf.db")));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    choose(*viewer, "Database", "Database Info");
    EXPECT_EQ(boxes.calls()[0].message, "Failed to connect to database");
}

TEST_F(MenuTest, TheAboutAndBuildBoxes) {
    auto viewer = open(1);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "About Book Editor");
    boxes.expect(DialogCall::Info, "Book Editor Build");
    choose(*viewer, "Help", "About Book Editor");
    choose(*viewer, "Help", "Build");
    const QString build = QString::fromLatin1(BOOK_EDITOR_BUILD_NUMBER);
    // A fixed value on purpose: raising the build number has to be repeated here.
    EXPECT_EQ(build, "2026.10.20.1") << "the build number the reader shows too";
    EXPECT_EQ(boxes.calls()[0].message,
              "Book Editor\nBuild #" + build +
                  "\n\nA PDF viewer and diagram detection tool for Go books.\n\nFeatures:\n- PDF viewing with zoom "
                  "controls\n- Diagram detection and highlighting\n- Book database integration\n- Configurable "
                  "settings\n\nPart of the Eklo suite");
    // The source line shows the running program's path with symbolic links resolved, so under test
    // it is the test program itself.
    EXPECT_EQ(boxes.calls()[1].message, "Book Editor\nBuild #" + build + "\n\nSource:\n" +
                                            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

TEST_F(MenuTest, AFailingBookSelectionIsShownAndLeavesTheWindowOpen) {
    auto viewer = open(1);
    // The handler is shared by all viewers of the process, so the old one is kept and put back
    // below, ahead of the checks.
    auto saved = BookViewer::open_book_handler();
    // An exception thrown by the handler must end in an error box and not leave the menu action.
    BookViewer::open_book_handler() = [](BookViewer *) { throw eklo::core::RuntimeError("selector broke"); };
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    choose(*viewer, "File", "Open Book...");
    BookViewer::open_book_handler() = saved;
    EXPECT_EQ(boxes.calls()[0].message, "Failed to open book dialog: selector broke");
    EXPECT_TRUE(viewer->opened());
}

TEST_F(MenuTest, TheDiagramsAuditShowsItsFindingsOrWhyNot) {
    {
        auto viewer = open(std::nullopt);
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Diagrams Audit");
        choose(*viewer, "Tools", "Diagrams Audit");
        EXPECT_EQ(boxes.calls()[0].message, "Open a book first.");
        EXPECT_TRUE(viewer->_statistics_window.isNull());
    }
    auto viewer = open(1);
    choose(*viewer, "Tools", "Diagrams Audit");
    ASSERT_FALSE(viewer->_statistics_window.isNull()) << "the findings open in the Book Statistics window";
    EXPECT_EQ(viewer->_statistics_window->windowTitle(), "Book Statistics");
    // Found by object name, so renaming the table in the statistics window breaks this lookup.
    auto *table = viewer->_statistics_window->findChild<QTreeWidget *>("audit_rows");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->headerItem()->text(1), "Check");
    viewer->_statistics_window->destroy_window();

    // The table is removed through a second connection and committed, so the open viewer meets a
    // real query failure on its next audit.
    ConnectionPtr c = Connection::open_sqlite(shelf_);
    c->execute("DROP TABLE page_diagram_links", {});
    c->commit();
    c->close();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Diagrams Audit");
    choose(*viewer, "Tools", "Diagrams Audit");
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Audit failed:\n")) << boxes.calls()[0].message.toStdString();
}

TEST_F(MenuTest, AFinishedBarThatIsNotAttachedIsLogged) {
    const QString log_path = dir_.filePath("editor.log");
    eklo::core::LogConfig config;
    config.file_path = log_path;
    config.console = false;
    // Logging goes to the file before the viewer is opened, so messages from building its menu are
    // caught too.
    eklo::core::configure_logging(config);
    auto viewer = open(1);
    QMenuBar *attached = viewer->menuBar();
    viewer->_check_menu_attached(attached);
    // A bar of its own with one menu in it, which was not set on the window. It differs from the
    // attached one in just the point under test.
    QMenuBar detached;
    detached.addMenu(QStringLiteral("File"));
    viewer->_check_menu_attached(&detached);
    // Puts the default logging back before the file is read, so the temporary file is not the
    // target for later tests.
    eklo::core::configure_logging({});
    QFile log(log_path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Exactly one line: the detached bar is reported, while opening the viewer and checking its
    // own bar add none.
    EXPECT_EQ(logged.count("[MENU] Menu was not set!"), 1) << logged.constData();
    EXPECT_FALSE(logged.contains("[MENU] Error creating menu")) << logged.constData();
}
