// Every window of the book generator, opened as the book viewer opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/book_text_source_progress.h"
#include "eklo_book/generator/book_toc_sync_dialog.h"
#include "eklo_book/generator/material_template_editor.h"
#include "eklo_book/generator/replace_text_in_book_dialog.h"
#include "eklo_book/generator/scheme_dialog.h"
#include "eklo_book/generator/script_progress_window.h"
#include "eklo_book/generator/structure_review_window.h"
#include "eklo_book/generator/style_groups_dialog.h"
#include "eklo_book/generator/toc_json_preview_dialog.h"
#include "eklo_book/generator/update_book_pages_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;

// Each opener pairs a window class name with a lambda that shows one such window, and the checks
// at the end work from that list. The lambdas capture the locals by reference, so the locals are
// declared ahead of them and must live until smoke_test_windows returns.
TEST(GeneratorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    // No box is expected here, so an opener that reports a problem in a message box fails the
    // test.
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    // Book 7 is also the id of the row put into the shelf below. The page is 11, which the
    // contents field shows as 12.
    GeneratorViewer viewer{&main, 7, &settings, "/books/Тесуджи.pdf", 11, "uk", {}};
    eklo::toolkit::WindowOpeners openers;
    openers.add("WUDBookGeneratorWindow", [&] { get_wud_book_generator(viewer); });
    openers.exempt("EkloBookGeneratorGUI", "opened by the older generator's own smoke test in legacy/tests");
    // A bookshelf whose one contents page lists an entry under an old title.
    const QString shelf = home.path("shelf.sqlite");
    // The temporary home starts without this file, hence the create flag.
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    create_bookshelf_schema(c, {});
    // Parents go in before the rows that name them: book 7, then its page 71, then that page's
    // text, and the same for content 1. The page text and the contents entry share page 5 but
    // differ in title, "Old" against "New", which gives the update dialog a difference to work
    // with.
    for (const char *sql : {"INSERT INTO books (book_id, book_name, pdf_path) VALUES (7, 'T', 't.pdf')",
                            "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (71, 7, 1)",
                            "INSERT INTO page_translations (page_id, language, content) VALUES (71, 'uk', '- Old pg5')",
                            "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 7, 5, 1)",
                            "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'uk', 'New')"})
        c->execute(QString::fromLatin1(sql));
    // Committed and closed before the profile is activated, so that the connection the window
    // opens for itself finds the rows.
    c->commit();
    c->close();
    eklo::book::testing::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
    // Works on book 7 of the active profile, so the shelf must be filled and activated before this
    // opener runs.
    openers.add("ContentsUpdateDialog", [&] {
        // With false the generator is built but not shown, which leaves the contents dialog as the
        // window this opener brings up.
        WUDBookGeneratorWindow *generator = get_wud_book_generator(viewer, false);
        // The field would otherwise hold page 12, taken from the viewer, and the shelf has a row
        // for page 1 alone.
        generator->toc_pages_var->setText("1");
        open_contents_update(*generator);
    });
    // Created on the heap because the window has to stay open after the lambda returns.
    openers.add("BookTextSourceProgress", [&] { (new BookTextSourceProgress(&main))->show(); });
    openers.add("StyleGroupsDialog", [&] {
        // A page with one line of text, its file and no cached source: the records come from the PDF.
        const QString pdf = dir.filePath("style.pdf");
        {
            // The inner block ends the painter and then the writer, so the PDF is complete on disk
            // before the reader gets its path. At 72 dots per inch one painter unit is one PDF
            // point.
            QPdfWriter writer(pdf);
            writer.setResolution(72);
            QPainter painter(&writer);
            painter.drawText(QPointF(40, 60), QStringLiteral("Глава первая"));
        }
        const QString text = dir.filePath("style.txt");
        // The same line as in the PDF, under the marker of page 1, so that the text file and the
        // PDF records describe the same page.
        eklo::book::editor::wud_text::write_source_file(text, "@1\nГлава первая\n");
        eklo::book::editor::wud_text::SourceReader reader;
        reader.pdf_path = pdf;
        auto review = std::make_unique<eklo::book::editor::wud_text::StyleGroupsReview>(
            eklo::book::editor::wud_text::StyleGroupsInput{text, 1, 1, {}, false},
            eklo::book::editor::wud_text::BookTextSource(dir.filePath("sources"), 7), reader);
        (new StyleGroupsDialog(&main, "PDF — Style Groups", std::move(review), {}))->show();
    });
    openers.add("StructureReviewWindow", [&] {
        eklo::book::editor::structure_review::Review review;
        eklo::book::editor::structure_review::Frames frames;
        // One frame is enough to give the review something to number.
        frames[1] = {{1, 1, 1, {10, 20, 200, 210}, 5, 0}};
        review.records = eklo::book::editor::structure_review::numbered_records(
            eklo::book::editor::structure_review::Mode::TasksInARow, frames);
        (new StructureReviewWindow(&main, std::move(review), settings))->show();
    });
    openers.add("TextBeforeSavingWindow", [&] {
        (new TextBeforeSavingWindow(&main, "ru", "Review the text and links before saving.", "@1\nа", {}))->show();
    });
    openers.add("SchemeDialog", [&] { (new SchemeDialog(&main, std::nullopt, {}))->show(); });
    openers.add("MaterialTemplateEditor", [&] {
        (new MaterialTemplateEditor(&main, {7, &settings, {}, {}}, std::nullopt))->show();
    });
    openers.add("ScriptProgressWindow", [&] {
        (new ScriptProgressWindow(&main, "Local TOC Preview", {"tools/wud_dralen2_toc_preview", "--pdf", "a b.pdf"}))
            ->show();
    });
    openers.add("TocJsonPreviewDialog", [&] {
        const QString path = dir.filePath("toc.json");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // No candidates and one warning: the preview has to open and show something even when
        // there is nothing to import.
        file.write(R"({"candidates": [], "warnings": ["page 12 not found"]})");
        // Closing flushes the buffered text, and the dialog is given the path rather than this
        // QFile.
        file.close();
        (new TocJsonPreviewDialog(&main, path, {}))->show();
    });
    openers.add("ReplaceTextInBookDialog", [&] {
        ReplaceTextContext context;
        // The shelf holds book 7 alone, so the dialog has to open for an id with no row there.
        context.book_id = 5;
        (new ReplaceTextInBookDialog(&main, context))->show();
    });
    openers.add("UpdateBookPagesDialog", [&] {
        UpdateBookPagesContext context;
        context.book_id = 5;
        (new UpdateBookPagesDialog(&main, context))->show();
    });
    // Comes after the last add, since a window registered later would not be opened.
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The path is taken from this source file and goes one folder up, from tests to the
    // generator's own sources.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // Compares the window classes found in that folder with the names registered above. A new
    // window class there needs an opener or an exemption with a reason, or its name turns up in
    // this list and the test fails.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
