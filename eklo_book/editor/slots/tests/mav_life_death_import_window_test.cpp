/*
 * Runs the import preview window against a small book in SQLite and a folder of two DGR files.
 * SmallBook makes both, hands out windows joined to them and reads the page text back, which shows
 * whether an import has written anything. Message boxes and folder questions are answered by a
 * script, so each expected dialog must be queued before the call that opens it.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"
#include "eklo_book/editor/slots/mav_life_death_import_window.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ml = eklo::book::editor::mav_life_death;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

// A book of one form with its condition and one answer, both headings on page 20.
struct SmallBook {
    // Windows made by window() reach back into this object for their connections, so it has to
    // outlive them. The tests declare the book before the window for that reason.
    fx::SqliteTestShelf file;
    QTemporaryDir folder;
    qint64 book = 0;
    SmallBook() {
        eklo::book::ConnectionPtr c = file.shelf.connect();
        eklo::book::create_bookshelf_schema(c);
        book = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('Mav')", {}, "book_id");
        // Page 20 lies within the regular pages, which start at 16 by default, so the form scan
        // finds the text.
        const qint64 page = fx::insert_returning_key(c, "INSERT INTO book_pages (book_id, page_number) VALUES (?, 20)",
                                                     {book}, "page_id");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                   {page, u8("## Форма 1\n### Белые живут\n### Решение")});
        // The window opens connections of its own later, so the rows have to be committed before
        // this one is closed.
        c->commit();
        c->close();
        const QByteArray bytes = eklo::problems::dgr::testing::DgrBuilder(3, 3).stone("aa", 'B').bytes();
        // The name without a final number is the condition, "-1" the first answer. That gives two
        // files for the two ### headings of the page.
        for (const char *name : {"MavAllL&Dv1-1-p1.dgr", "MavAllL&Dv1-1-p1-1.dgr"})
            eklo::problems::dgr::testing::write_bytes(folder.path(), name, bytes);
    }
    ml::MavLifeDeathDiagramImportPreviewDialog *window() {
        // The window has no parent, so the caller must take ownership.
        auto *w = new ml::MavLifeDeathDiagramImportPreviewDialog(nullptr, book);
        // A new connection is opened on each call, in place of the one the window would make for
        // itself.
        w->open_connection = [this] {
            return eklo::book::BooksConnection{file.shelf.connect(), nullptr, file.shelf.config};
        };
        w->folder_field->setText(folder.path());
        return w;
    }
    QString page_text() const {
        // Reads through a connection of its own and not the window's, so the tests see what has
        // reached the database. The book has a single translation, so the query needs no
        // condition.
        eklo::book::ConnectionPtr c = file.shelf.connect();
        const QString text = c->execute("SELECT content FROM page_translations").fetchone().value()[0].toString();
        c->close();
        return text;
    }
};

TEST(MavLifeDeathWindow, FormDefaultsAndItsPreview) {
    SmallBook book;
    std::unique_ptr<ml::MavLifeDeathDiagramImportPreviewDialog> window(book.window());
    EXPECT_EQ(window->windowTitle(), "Mav L&D Diagram Import Preview");
    // Blanks alone count as an empty language.
    window->language_field->setText("  ");
    const ml::ImportRequest request = window->request();
    EXPECT_EQ(request.book_id, book.book);
    EXPECT_EQ(request.language, "ru"); // an empty language means Russian
    EXPECT_EQ(std::tie(request.regular_start_page, request.index_start_page, request.index_end_page),
              std::make_tuple(16, 6, 13));
    window->run_preview();
    // Two files, the condition and one answer, stand against two headings, so the form is reported
    // as OK.
    EXPECT_TRUE(window->report_text().contains("P01 F01: OK | page 20 | DGR=2 (answers=1) | H3=2"))
        << window->report_text().toStdString();
    // A picture is saved only when the variable names a folder; an ordinary run leaves no file
    // behind.
    if (const QString dir = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !dir.isEmpty())
        window->grab().save(QDir(dir).filePath("mav_life_death_import_preview.png"));
    // A window made without a book falls back to the default one. No connection is set here, as
    // reading the form needs none.
    EXPECT_EQ(ml::MavLifeDeathDiagramImportPreviewDialog(nullptr).request().book_id, ml::DEFAULT_BOOK_ID);
}

TEST(MavLifeDeathWindow, FieldsThatAreNoNumbersStopPreviewAndImport) {
    SmallBook book;
    std::unique_ptr<ml::MavLifeDeathDiagramImportPreviewDialog> window(book.window());
    const QString before = book.page_text();
    window->start_field->setText("sixteen");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Mav L&D Preview");
    window->run_preview();
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Failed to build preview:\n"));
    EXPECT_TRUE(window->report_text().startsWith("ERROR: ")) << window->report_text().toStdString();
    // The import asks for its yes first and reads the fields afterwards, so two dialogs are queued
    // in that order: the question, then the error.
    boxes.expect(DialogCall::YesNo, "Mav L&D Diagram Import").answer_with(true);
    boxes.expect(DialogCall::Error, "Mav L&D Diagram Import");
    window->run_import();
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Import failed:\n"));
    // The failed import must leave the stored text as it was.
    EXPECT_EQ(book.page_text(), before);
}

TEST(MavLifeDeathWindow, ImportRunsOnlyAfterYesAndAgainWithClearing) {
    SmallBook book;
    std::unique_ptr<ml::MavLifeDeathDiagramImportPreviewDialog> window(book.window());
    const QString before = book.page_text();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::YesNo, "Mav L&D Diagram Import").answer_with(false);
    window->run_import();
    EXPECT_EQ(book.page_text(), before);
    // The second pass meets the tokens of the first. It clears them and inserts them again, so the
    // text is the same after both passes and the numbering starts at 1 each time.
    for (int run = 0; run < 2; ++run) {
        boxes.expect(DialogCall::YesNo, "Mav L&D Diagram Import").answer_with(true);
        boxes.expect(DialogCall::Info, "Mav L&D Diagram Import");
        window->run_import();
        EXPECT_TRUE(boxes.calls().back().message.startsWith("Mav L&D diagram import completed.")) << run;
        // After an import the report holds the summary, a blank line and then a fresh preview.
        EXPECT_TRUE(window->report_text().contains("\n\nMav Life & Death Vol.1 Diagram Import Preview\n")) << run;
        // Headings and files are paired in order: the first heading gets the condition (D00), the
        // second gets answer 1 (D01).
        EXPECT_EQ(book.page_text(),
                  u8("## Форма 1\n### Белые живут @DIAGRAM1:MavAllL&Dv1-P01-F01-D00-MavAllL&Dv1-1-p1@\n"
                     "### Решение @DIAGRAM2:MavAllL&Dv1-P01-F01-D01-MavAllL&Dv1-1-p1-1@"))
            << run;
    }
    // This is the message of the second pass, which removed the two diagrams inserted by the
    // first.
    EXPECT_TRUE(boxes.calls().back().message.contains("Deleted old generated diagrams: 2"));
}

// Opened without a folder (none chosen before), the window asks for it rather than reporting an
// empty path as a missing folder.
TEST(MavLifeDeathWindow, WithoutAFolderTheFirstPreviewAsksForIt) {
    SmallBook book;
    // A remembered folder would fill the field and no question would come, so the test stops here
    // if there is one.
    ASSERT_TRUE(ml::default_dgr_folder().isEmpty());
    // The first preview is run by a timer. With the virtual clock it starts when the test advances
    // the time, without any real waiting.
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<ml::MavLifeDeathDiagramImportPreviewDialog> cancelled(book.window());
    // window() has filled in the folder, so the field is emptied before the clock moves and the
    // delayed preview finds it blank.
    cancelled->folder_field->clear();
    // An empty path is what a cancelled folder dialog returns.
    boxes.expect(DialogCall::Directory, "Select Mav L&D DGR folder").answer_with(QString());
    clock.advance(100);
    EXPECT_EQ(cancelled->report_text(),
              "Choose the folder of the volume's DGR files (Browse...), then Refresh Preview.");

    std::unique_ptr<ml::MavLifeDeathDiagramImportPreviewDialog> chosen(book.window());
    chosen->folder_field->clear();
    // The cancelled window is still alive when the clock moves again, yet only one question is
    // queued: the one for the new window.
    boxes.expect(DialogCall::Directory, "Select Mav L&D DGR folder").answer_with(book.folder.path());
    clock.advance(100);
    EXPECT_TRUE(chosen->report_text().contains("P01 F01: OK")) << chosen->report_text().toStdString();
}

TEST(MavLifeDeathWindow, Smoke) {
    SmallBook book;
    eklo::toolkit::WindowOpeners openers;
    openers.add("MavLifeDeathDiagramImportPreviewDialog", [&] { book.window()->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // The list must stay empty, so a window class added under that folder needs an opener above.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
