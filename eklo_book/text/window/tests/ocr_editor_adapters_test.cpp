/*
 * Checks how the book text window and its edit dialog connect to the OCR dictionary: file
 * locations, the selection menu, the review started from the editor and the dictionary window. The
 * fixture builds a small SQLite bookshelf, makes it the active profile and opens the window on
 * book 3, page 2. Rules are stored beside the settings file, where the window's own lookup finds
 * them, so what a test saves is what the dialogs load.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/ocr_dictionary_scan.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPushButton *button(QWidget *in, const QString &caption) {
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == caption) return b;
    return nullptr;
}

// Book 3, page 2 in Russian, with the dictionary beside the test's settings file.
class OcrAdapters : public ::testing::Test {
protected:
    // Comes first because settings and path are built from it. The window is declared after
    // settings, to which its host keeps a raw pointer, so it is also destroyed before them.
    fx::TemporaryDataHome home;
    std::unique_ptr<BookEditorSettings> settings = std::make_unique<BookEditorSettings>(
        home.path("book_editor_config.json"));
    std::unique_ptr<BookTextWindow> window;
    QString path = home.path("book_text_autoreplace.json");

    void SetUp() override {
        const QString db = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(db, {.create = true});
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1), (20, 3, 2)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (20, 'ru', 'Ход 6.5 и кот')");
        c->commit();
        c->close();
        // The manager is reset once the profile points at the new database and before the window
        // first reads from it.
        fx::activate_profile(home, DatabaseConfig::create_sqlite(db));
        _reset_db_manager();
        BookTextHost host;
        host.settings_manager = settings.get();
        host.total_pages = [] { return std::optional<int>(2); };
        host._get_book_primary_language = [] { return QStringLiteral("ru"); };
        window = std::make_unique<BookTextWindow>(host);
        window->update_for_page(3, 2);
    }
    // The window goes first and its deferred deletions are delivered before the database manager
    // is reset, so nothing of the window is left to use it.
    void TearDown() override {
        window.reset();
        settle();
        _reset_db_manager();
    }
    // One automatic template and one literal rule that waits for confirmation. On "Ход 6.5 и кот"
    // the first turns "6.5" into "б.5" and the second offers "кит" for "кот".
    void rules() {
        using namespace ocr_dictionary;
        save_rule(
            path,
            new_rule("3", "ru",
                     {{"find", "6.{число}"}, {"mode", "template"}, {"replacement", "б.{число}"}, {"action", "auto"}}));
        save_rule(path, new_rule("3", "ru", {{"find", "кот"}, {"replacement", "кит"}}));
    }
};

} // namespace

TEST_F(OcrAdapters, PathsOfTheViewer) {
    EXPECT_EQ(dictionary_path(window.get()), path);
    // The page comes from the argument, 12, although the window shows page 2; the book number is
    // the window's own.
    EXPECT_EQ(journal_path(window.get(), 12, "ru"), home.path("book_text_ocr_history/book3-page12-ru.json"));
}

TEST_F(OcrAdapters, ReplaceEditorIsOneUndoStep) {
    QPlainTextEdit editor;
    editor.setPlainText("a");
    editor.document()->clearUndoRedoStacks();
    // setPlainText leaves the cursor at the start, so this gives "ba". One undo after
    // replace_editor must return exactly there; removing the old text and inserting the new as
    // separate steps would stop at an empty editor.
    editor.insertPlainText("b");
    replace_editor(&editor, "новый\nтекст");
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("новый\nтекст"));
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("ba"));
}

TEST_F(OcrAdapters, SelectionMenuOncePerWidgetWithTheCapturedSelection) {
    QPlainTextEdit editor;
    editor.setPlainText("Ход кот");
    QMenu *menu = selection_menu(&editor, window.get(), [] { return QStringLiteral("ru"); });
    EXPECT_EQ(selection_menu(&editor, window.get(), [] { return QStringLiteral("ru"); }), menu);
    EXPECT_EQ(editor.findChildren<QMenu *>().size(), 1);
    QStringList labels;
    for (QAction *a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(labels, (QStringList{"Копировать", "—", "Добавить в словарь OCR…"}));

    // With nothing selected, both actions are disabled; the loop passes over the separator.
    open_selection_menu(menu, {});
    for (QAction *a : menu->actions()) EXPECT_FALSE(!a->isSeparator() && a->isEnabled());
    menu->hide();

    QTextCursor c = editor.textCursor();
    // Positions 4 to 7 of "Ход кот" cover "кот". The selection is captured when the menu opens and
    // is still there after it is hidden.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    editor.setTextCursor(c);
    open_selection_menu(menu, {});
    menu->hide();
    EXPECT_EQ(captured_selection(menu), QStringLiteral("кот"));
    menu->actions().front()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("кот"));

    std::optional<QString> opened;
    const RuleDialogRunner previous = rule_dialog_runner();
    // Takes the place of the modal wait and captures locals by reference, so the previous runner
    // is put back right after the trigger, before an assertion can leave the test early.
    rule_dialog_runner() = [&](RuleDialog *d) -> std::optional<ocr_dictionary::Rule> {
        opened = d->find_field->text();
        d->replacement_field->setText("кит");
        return d->save() ? d->result() : std::nullopt;
    };
    menu->actions().last()->trigger();
    rule_dialog_runner() = previous;
    EXPECT_EQ(opened, QStringLiteral("кот"));
    const auto stored = ocr_dictionary::load_rules(path);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("book_id").toString(), QStringLiteral("3"));
}

TEST_F(OcrAdapters, OcrReviewOfTheEditDialogAppliesTheAutomaticRulesFirst) {
    rules();
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    QPlainTextEdit *editor = dialog->editors.value("ru");
    button(dialog, "OCR Review…")->click();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Ход б.5 и кот"));
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Ход 6.5 и кот")) << "one undo step";
    // The review holds the text with the automatic change applied. Redo brings the editor back to
    // it; otherwise the next replacement would meet a text changed outside the review.
    editor->redo();
    const auto journal = ocr_dictionary::read_journal(journal_path(window.get(), 2, "ru"));
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(journal->after, QStringLiteral("Ход б.5 и кот"));

    // The review may be a child of either window, so both are searched.
    auto *review = window->findChild<ReviewDialog *>() ? window->findChild<ReviewDialog *>()
                                                       : dialog->findChild<ReviewDialog *>();
    ASSERT_TRUE(review);
    EXPECT_EQ(review->places->children().size(), 1);
    review->replace_selected();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Ход б.5 и кит"));
    review->destroy_window();

    // A stored rule that no longer validates: the box, and the editor is left alone.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "regex" is not one of the known modes exact, word and template, so loading the rules fails.
    // Opening the file for writing has already dropped the two earlier rules.
    f.write(R"({"ocr_rules": [{"id": "1", "find": "x", "mode": "regex"}]})");
    f.close();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    button(dialog, "OCR Review…")->click();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Неверное поле mode"));
}

TEST_F(OcrAdapters, DictionaryWindowOfTheEditDialogShowsTheRulesTabFirst) {
    rules();
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    AutoReplaceDictionaryDialog *dictionary = open_autoreplace_dictionary(window.get());
    EXPECT_EQ(dictionary->tabs->tab_label(0), QStringLiteral("OCR — правила и Review"));
    EXPECT_EQ(dictionary->tabs->current_index(), 0);
    EXPECT_EQ(dictionary->size(), QSize(1050, 720));
    EXPECT_EQ(dictionary->minimumSize(), QSize(940, 620));
    // The entry buttons serve the other tab, so they are hidden while the rules tab is in front
    // and return when tab 1 is selected.
    EXPECT_TRUE(dictionary->entry_buttons->isHidden());
    dictionary->tabs->select(1);
    EXPECT_FALSE(dictionary->entry_buttons->isHidden());
    auto *frame = dictionary->findChild<RulesFrame *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->table->children().size(), 2);
    ASSERT_TRUE(button(frame, "Проверить всю книгу"));
    dictionary->tabs->select(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dictionary->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/ocr_dictionary_window.png")));
    ReviewDialog *whole = frame->check_whole_book();
    QCoreApplication::processEvents();
    EXPECT_TRUE(whole->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/ocr_review_whole_book.png")));
    // Page 1 has no translation, so both hits, "6.5" and "кот", come from page 2. The automatic
    // rule is listed here too, since this check does not apply it.
    ASSERT_EQ(whole->hits.size(), 2);
    EXPECT_EQ(whole->hits[0].page, 2);
    whole->destroy_window();
    dictionary->destroy_window();
}
