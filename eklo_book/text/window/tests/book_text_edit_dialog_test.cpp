/*
 * Drives the multilingual page editor of the book text window against a real SQLite shelf in a
 * temporary data home, and checks how tool windows keep their geometry. A fixture test loads a
 * page into the window, opens the dialog on it, works on the per-language editors directly and
 * then reads the outcome from the dialog, the window or the database. The profile and database
 * manager are global, so the fixture sets them up and resets them around its tests. Closing marks
 * a dialog destroyed at once while Qt deletes it later, so tests deliver the DeferredDelete events
 * themselves.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/markup_tools.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Book 3 with pages 1 and 2, page 1 in English and Russian.
class EditDialog : public ::testing::Test {
protected:
    // Declared before the window, so it is destroyed after it: the shelf file lies in this
    // directory.
    fx::TemporaryDataHome home;
    std::unique_ptr<BookTextWindow> window;

    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        // Page ids 10 and 20 differ from page numbers 1 and 2, so code that mixes up the two finds
        // no row.
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'en', 'One'), "
                   "(10, 'ru', 'Один')");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        // Runs after the profile is activated, so that a manager left from an earlier test is not
        // used for this shelf.
        _reset_db_manager();
        BookTextHost host;
        host.total_pages = [] { return std::optional<int>(2); };
        host._get_book_primary_language = [] { return QStringLiteral("ru"); };
        window = std::make_unique<BookTextWindow>(host);
    }
    void TearDown() override {
        // The window goes first, while its shelf is still reachable. Then the pending deletions
        // are delivered by hand, because no event loop runs here to do it.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        _reset_db_manager();
    }
    // Null when the window has no dialog child. A closed dialog can still be found here until its
    // deferred deletion has been delivered.
    BookTextEditDialog *open_dialog() { return window->findChild<BookTextEditDialog *>(); }
};

} // namespace

TEST_F(EditDialog, NeedsALoadedPage) {
    ScriptedDialogs boxes;
    boxes.allow_messages();
    EXPECT_EQ(open_edit_dialog(window.get()), nullptr);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, "Edit Page");
    EXPECT_EQ(boxes.calls()[0].message, "No page is currently loaded.");
}

TEST_F(EditDialog, SavesEveryChangedLanguageAndCloses) {
    window->update_for_page(3, 1);
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(open_edit_dialog(window.get()), dialog) << "one dialog, raised";
    EXPECT_EQ(dialog->windowTitle(), "Edit Page 1 - Multilingual");
    EXPECT_EQ(dialog->size(), QSize(900, 700));
    EXPECT_EQ(dialog->active_language(), "ru");
    EXPECT_EQ(dialog->editors.value("ru")->toPlainText(), "Один");
    EXPECT_TRUE(dialog->close_after_save->isChecked());

    // The palette goes into the active editor, at its cursor, while the dialog is open.
    dialog->editors.value("ru")->moveCursor(QTextCursor::End);
    // The value starts with a space and goes in at the end of "Один", which gives "Один ●1".
    EXPECT_TRUE(BookTextWindowTestPeer(*window).insert_book_text_palette_value(" ●1"));
    EXPECT_EQ(dialog->editors.value("ru")->toPlainText(), "Один ●1");
    EXPECT_EQ(dialog->shortcut_status->text(), "Palette text inserted");
    // Ukrainian had no row before. The trailing spaces and line breaks do not reach the database,
    // where the text is "Один".
    dialog->editors.value("uk")->setPlainText("Один  \n\n");
    EXPECT_TRUE(dialog->save_dialog());
    EXPECT_EQ(fetch_all_page_translations(3, 1),
              (QMap<QString, QString>{{"en", "One"}, {"ru", "Один ●1"}, {"uk", "Один"}}));
    // The pointer may still be read here: the object lives until its deferred deletion is
    // delivered.
    EXPECT_TRUE(dialog->is_destroyed());
    // Two editors changed, but the number matches the three texts the page now has, the untouched
    // English one included.
    EXPECT_EQ(window->status_var.get(), "Page text saved (3 languages)");
    EXPECT_EQ(window->texts_by_lang.value("uk"), "Один") << "the window shows the saved page";
    EXPECT_FALSE(BookTextWindowTestPeer(*window).insert_book_text_palette_value("x"))
        << "nothing registered after closing";
}

// A failed save keeps the dialog, its edits and its baseline; the next save stores them.
TEST_F(EditDialog, FailedSaveKeepsTheEdits) {
    window->update_for_page(3, 1);
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    dialog->editors.value("en")->setPlainText("Changed");
    // A copy, so the comparison after the failed save is with the old state and not with the
    // dialog's own map.
    const QMap<QString, QString> baseline = dialog->baseline;
    {
        // The block gives the connection back before the dialog saves through the same manager.
        ConnectionPtr c = get_db_manager().get_connection();
        // With its table renamed, the save meets a real SQL error instead of a simulated one.
        c->execute("ALTER TABLE book_pages RENAME TO moved_pages");
        c->commit();
    }
    ScriptedDialogs boxes;
    boxes.allow_messages();
    EXPECT_FALSE(dialog->save_dialog());
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, "Save Error");
    // Only the prefix is compared, as the rest of the message is the error's own text.
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Не удалось сохранить страницу: Failed to save translations: "));
    EXPECT_FALSE(dialog->is_destroyed());
    EXPECT_EQ(dialog->editors.value("en")->toPlainText(), "Changed");
    // Had the baseline moved on to "Changed", the second save would find no difference and store
    // nothing.
    EXPECT_EQ(dialog->baseline, baseline);
    {
        ConnectionPtr c = get_db_manager().get_connection();
        c->execute("ALTER TABLE moved_pages RENAME TO book_pages");
        c->commit();
    }
    EXPECT_TRUE(dialog->save_dialog());
    EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "Changed");
}

TEST_F(EditDialog, NextPageSavesAndOpensThere) {
    window->update_for_page(3, 1);
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    dialog->close_after_save->setChecked(false);
    // The argument is a page step: 1 saves and goes from page 1 to page 2. The old dialog is
    // replaced by a new one, even though closing after saving is switched off.
    EXPECT_TRUE(dialog->save_dialog(1));
    EXPECT_TRUE(dialog->is_destroyed());
    // Removes the old dialog from the window's children, so the lookup below can find only its
    // successor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->current_page, 2);
    BookTextEditDialog *next = open_dialog();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->windowTitle(), "Edit Page 2 - Multilingual");
    // The host reports two pages, so there is no page to step to. The call still returns true,
    // because having nothing to save is not a failure, and the status line tells the user why the
    // page stayed.
    EXPECT_TRUE(next->save_dialog(1, true));
    EXPECT_EQ(window->status_var.get(), "Text unchanged; already on last page");
    next->grab().save(QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR)).filePath("book_text_edit_dialog.png"));
}

// The tools that need the dialog: the style choice following the cursor's line, the diagram token
// from the caption chooser with the next number, the page link, and the chooser's failures.
TEST_F(EditDialog, StyleChoiceDiagramTokenAndPageLink) {
    window->update_for_page(3, 1);
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    QPlainTextEdit *ru = dialog->editors.value("ru");
    // The peer returns a callable; the second pair of parentheses asks it for the editor of the
    // moment.
    EXPECT_EQ(BookTextWindowTestPeer(*window).active_book_text_editor()(), ru);
    EXPECT_EQ(dialog->style_choice->currentText(), "Body");
    ru->setPlainText("@DIAGRAM2:Диаграмма 2@\n## Итог");
    ru->moveCursor(QTextCursor::End);
    // The cursor stands in the second line, whose "## " prefix reads as H2. The first line has no
    // part in the choice.
    dialog->show_current_style();
    EXPECT_EQ(dialog->style_choice->currentText(), "H2");
    dialog->style_choice->setCurrentText("D1");
    // Swaps the prefix of the cursor's line, "## " for "[D1] ", and leaves the diagram line above
    // alone.
    dialog->assign_style();
    EXPECT_EQ(ru->toPlainText(), "@DIAGRAM2:Диаграмма 2@\n[D1] Итог");
    EXPECT_EQ(dialog->selected_range(ru), std::nullopt);

    int asked_page = 0, asked_number = 0;
    // The chooser is installed globally and holds references to locals of this test, so it has to
    // be replaced before the test ends.
    install_caption_chooser([&](QWidget *, int page, int number) -> std::optional<QString> {
        asked_page = page;
        asked_number = number;
        return QStringLiteral("@DIAGRAM%1:Диаграмма %1@").arg(number);
    });
    dialog->insert_diagram_token();
    EXPECT_EQ(asked_page, 1);
    // The text holds one token, numbered 2. The next number is therefore the highest one plus one,
    // 3, and not the count plus one, which would repeat 2.
    EXPECT_EQ(asked_number, 3);
    EXPECT_TRUE(ru->toPlainText().endsWith("[D1] Итог@DIAGRAM3:Диаграмма 3@"));
    dialog->insert_page_link();
    EXPECT_TRUE(ru->toPlainText().endsWith("@DIAGRAM3:Диаграмма 3@pg1"));

    const QString before = ru->toPlainText();
    ScriptedDialogs boxes;
    boxes.allow_messages();
    install_caption_chooser([](QWidget *, int, int) -> std::optional<QString> { return std::nullopt; });
    dialog->insert_diagram_token();
    EXPECT_TRUE(boxes.calls().empty()) << "a cancelled choice inserts nothing";
    install_caption_chooser(
        [](QWidget *, int, int) -> std::optional<QString> { throw eklo::core::RuntimeError("no profile"); });
    dialog->insert_diagram_token();
    // An empty function takes the chooser away, which gives the second message below and also
    // leaves none installed for later tests.
    install_caption_chooser({});
    dialog->insert_diagram_token();
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].title, "Diagram link");
    EXPECT_EQ(boxes.calls()[0].message, "no profile");
    EXPECT_EQ(boxes.calls()[1].title, "Diagram link");
    EXPECT_EQ(ru->toPlainText(), before);
}

// A tool window's geometry: restored from its key (the fallback when none), stored once 350 ms
// after the last change, and stored at once by the close action, which destroys the window.
TEST(ToolWindowGeometry, RestoredStoredAfterTheLastChangeAndOnClose) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("book_editor_config.json"));
    // The delayed store runs on this clock, so time passes only through advance().
    eklo::toolkit::VirtualScheduler clock;
    {
        eklo::toolkit::TopWindow window;
        restore_window_geometry(&window, &settings, "tool_geometry", "650x400");
        EXPECT_EQ(window.size(), QSize(650, 400));
    }
    settings.set("tool_geometry", "500x300");
    // On the heap, because the close action destroys the window itself; the last line of the test
    // lets Qt free it.
    auto *window = new eklo::toolkit::TopWindow;
    const std::function<void()> close = restore_window_geometry(window, &settings, "tool_geometry", "650x400");
    EXPECT_EQ(window->size(), QSize(500, 300));
    window->show();
    window->resize(510, 310);
    clock.advance(200);
    window->resize(520, 320);
    // The second resize restarted the delay: 549 ms have passed since the first change but only
    // 349 since the last, so the old value stands. One more millisecond reaches 350.
    clock.advance(349);
    EXPECT_EQ(settings.get("tool_geometry").toString(), "500x300") << "a drag stores once, after it ends";
    clock.advance(1);
    EXPECT_TRUE(settings.get("tool_geometry").toString().startsWith("520x320"));
    window->resize(530, 330);
    // The resize just before has its store still waiting; closing writes 530x330 without that
    // wait.
    close();
    EXPECT_TRUE(window->is_destroyed());
    EXPECT_TRUE(settings.get("tool_geometry").toString().startsWith("530x330"));
    // A marker value: a store left pending after the close would overwrite it within the next 1000
    // ms.
    settings.set("tool_geometry", "1x1");
    clock.advance(1000);
    EXPECT_EQ(settings.get("tool_geometry").toString(), "1x1") << "nothing stored after closing";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What the book's replacement dialog reads in its "Selected text" scope.
TEST_F(EditDialog, OffersItsActiveEditorUntilItCloses) {
    window->update_for_page(3, 1);
    EXPECT_EQ(window->edit_dialog_editor(), nullptr);
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(window->edit_dialog_editor(), dialog->editors.value("ru"));
    dialog->close_dialog();
    // Null straight after closing, while the dialog object still exists, and again below once it
    // is deleted, so no caller gets an editor that is going away.
    EXPECT_EQ(window->edit_dialog_editor(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->edit_dialog_editor(), nullptr);
}
