/*
 * Drives the text actions of the book generator window from end to end: a drawn PDF is extracted
 * into a raw file, cleaned through the editor's button, and a text file is then inserted into the
 * book's pages. The steps share one window, one shelf and one working file, so each step in the
 * long test relies on the tab, page range and file path left by the one before. Message boxes are
 * answered by ScriptedDialogs, and results are read from the files, the database and the window's
 * fields. A separate short test covers the window that lists profile issues.
 */
#include "eklo_book/editor/wud_text/text_actions.h"

#include "eklo_book/generator/structure_review_window.h"

#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::wud_text;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// Draws a PDF of two pages, each with one sentence and a page number near the bottom, and returns
// the path it was given.
QString make_book(const QString &path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit equals one point, and with zero margins the origin is
    // the page corner. The coordinates below are thus PDF points on a page of 400 by 500.
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(10);
    painter.setFont(body);
    for (int page = 1; page <= 2; ++page) {
        // The writer starts with a page already open, so calling newPage for page 1 too would
        // leave a blank sheet in front.
        if (page > 1) writer.newPage();
        // Page 1 of the shelf has boards from y 20 to 210 and from 300 on.
        painter.drawText(QPointF(40, 250), QStringLiteral("Белые играют на странице %1.").arg(page));
        painter.drawText(QPointF(195, 480), QString::number(page));
    }
    // Ending the painter completes the document, so the caller can open the file as soon as it has
    // the path.
    painter.end();
    return path;
}

// A file that cannot be opened fails the test but does not stop it; the comparison then sees an
// empty string.
QString read(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(TextActions, ProfileIssuesWindow) {
    QWidget owner;
    // The issues are joined with line ends into one read-only text, one issue to a line and in the
    // order given.
    auto *window = show_diagram_profile_issues(&owner, {"PDF 3: Диа. 7: no unique frame; review mapping", "PDF 4: x"});
    EXPECT_EQ(window->windowTitle(), "Diagram profile — review links");
    EXPECT_EQ(window->size(), QSize(850, 450));
    const auto *text = window->findChild<QPlainTextEdit *>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), "PDF 3: Диа. 7: no unique frame; review mapping\nPDF 4: x");
    window->destroy_window();
}

TEST(TextActions, ExtractThenInsertThroughTheWindow) {
    fx::TemporaryDataHome home;
    const QString shelf = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
    const fx::FixtureIds ids = fx::make_current_bookshelf(c);
    c->close();
    // The viewer below is given no database, so the shelf has to be the active profile before an
    // action runs.
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));

    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    // The viewer holds plain pointers to main and settings. Both are declared before it and are
    // therefore destroyed after it.
    generator::GeneratorViewer viewer;
    viewer.window = &main;
    viewer.book_id = ids.book_en;
    viewer.settings_manager = &settings;
    viewer.pdf_path = make_book(dir.filePath("book.pdf"));
    install_text_actions(viewer, [] { return QString(); });
    generator::WUDBookGeneratorWindow *window = generator::get_wud_book_generator(viewer, false);
    window->extra_text_start_page_var->setValue(1);
    window->extra_text_end_page_var->setValue(2);

    // The page index counts from zero, so 1 reads the second page. This call keeps the printed
    // number 2, which the extraction action leaves out of the raw file.
    EXPECT_EQ(viewer.extract_page_text(viewer.pdf_path, 1), "Белые играют на странице 2.\n2");
    viewer.operations.at("Extract Text from PDF")();
    const QString raw = text_work_file_path(work_folder(), false, ids.book_en, 1, 2, "raw");
    EXPECT_EQ(window->extra_text_file_var, raw);
    // Both the raw and the cleaned file must be recorded among the files derived from the source,
    // not just set as the current file.
    EXPECT_TRUE(eklo::book::generator::WUDBookGeneratorWindowTestPeer(*window).source_derivatives().contains(raw));
    EXPECT_EQ(read(raw), "@1\nБелые играют на странице 1.\n\n@2\nБелые играют на странице 2.\n");
    const auto editors = QApplication::topLevelWidgets();
    // The editor is a top-level window of its own, so it is looked up by type and title in the
    // application's list and not among the window's children.
    const bool opened = std::any_of(editors.begin(), editors.end(), [](QWidget *w) {
        return qobject_cast<TextFileEditor *>(w) && w->windowTitle().startsWith("Текст из сохранённого источника");
    });
    EXPECT_TRUE(opened);
    // "Next: Clean" saves the raw file and cleans it into the range's clean file, a derived file too.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // The list was taken before the click, so an editor that the click opens is not visited in
        // this loop.
        auto *editor = qobject_cast<TextFileEditor *>(w);
        if (!editor || !w->windowTitle().startsWith("Текст из сохранённого источника")) continue;
        ASSERT_EQ(editor->next_button->text(), "Next: Clean");
        editor->next_button->click();
    }
    const QString clean = text_work_file_path(work_folder(), false, ids.book_en, 1, 2, "clean");
    EXPECT_EQ(window->extra_text_file_var, clean);
    EXPECT_TRUE(eklo::book::generator::WUDBookGeneratorWindowTestPeer(*window).source_derivatives().contains(clean));
    EXPECT_EQ(read(clean), "@1\nБелые играют на странице 1.\n\n@2\nБелые играют на странице 2.\n");

    // From here on a file written by the test replaces the cleaned one, with a second page that
    // the checks can tell from the PDF's text.
    const QString cleaned = dir.filePath("clean.txt");
    eklo::core::write_file_atomic(cleaned, "@1\nБелые играют, ход б.5.\n\n@2\nВторая страница.\n");
    window->extra_text_file_var = cleaned;
    window->extra_text_language_var->setCurrentText("ru");
    {
        // The expected box is scripted before the action runs. The block ends the script's life
        // before the structured import below sets up its own.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Insert Text");
        viewer.operations.at("Insert Text into Book Pages")();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "Written pages: 2\nLanguage: ru");
    }
    c = Connection::open_sqlite(shelf);
    Cursor cursor(c);
    cursor.execute("SELECT t.content FROM page_translations t JOIN book_pages p ON p.page_id = t.page_id "
                   "WHERE p.book_id = ? AND p.page_number = 2 AND t.language = 'ru'",
                   {ids.book_en});
    const auto row = cursor.fetchone();
    ASSERT_TRUE(row.has_value());
    // Just the start is compared, because the import may finish the stored text with a line end.
    EXPECT_TRUE((*row)[0].toString().startsWith("Вторая страница.")) << (*row)[0].toString().toStdString();
    c->close();
    // The whole-book working text follows the saved Russian texts.
    EXPECT_TRUE(window->book_text_source().source_pages().value(2).startsWith("Вторая страница."));

    // The structured tab: the older import rules write with labels and report five counts; with a
    // structured mode selected the structure review of the range opens instead, writing nothing.
    window->text_modes->setCurrentIndex(1);
    // The structured tab reads its path from a field of its own, so the file has to be set again
    // here.
    window->main_text_file_var = cleaned;
    window->structured_mode_var = "Задачи подряд";
    // Page 2 of the shelf holds a frame without coordinates: that range cannot be reviewed.
    try {
        // The error leaves the action as an exception. Reaching the next line means that nothing
        // was thrown, which is a failure as well.
        viewer.operations.at("Insert Text into Book Pages")();
        ADD_FAILURE() << "a frame without coordinates was reviewed";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_STREQ(error.what(), "Страница 2: у рамки 1 нет координат.");
    }
    // Page 1 alone has the coordinates the review needs. The end page goes back to 2 afterwards,
    // because the import below must write both pages.
    window->extra_text_end_page_var->setValue(1);
    viewer.operations.at("Insert Text into Book Pages")();
    window->extra_text_end_page_var->setValue(2);
    auto *review = window->findChild<generator::StructureReviewWindow *>();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->review().mode, editor::structure_review::Mode::TasksInARow);
    EXPECT_EQ(review->review().first, 1);
    EXPECT_EQ(review->table->rowCount(), 2);
    // The review was found as a child of the window. Deleting it also takes it off its parent's
    // list, so the window will not delete it a second time.
    delete review;
    // With no mode selected, the same action on the same tab imports directly instead of opening a
    // review.
    window->structured_mode_var.clear();
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Insert Structured Text");
        viewer.operations.at("Insert Text into Book Pages")();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "Written pages: 2\nLanguage: ru\nDiagram links added: 3\n"
                                            "Task labels generated: 0\nAnswer labels generated: 0");
    }
    // Back on the first tab the action reads extra_text_file_var again, which still names the file
    // that is overwritten next.
    window->text_modes->setCurrentIndex(0);

    // A file without page blocks writes nothing.
    eklo::core::write_file_atomic(cleaned, "no blocks\n");
    // The warning has the title of the plain import, which shows that the tab chosen above decides
    // the path taken.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Insert Text");
    viewer.operations.at("Insert Text into Book Pages")();
    EXPECT_EQ(boxes.calls().back().message, "No @page blocks found.");
    window->destroy_window();
}
