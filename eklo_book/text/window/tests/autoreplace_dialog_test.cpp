/*
 * Tests the abbreviation dictionary in its own window, in its entry form and through the page
 * editor's F2 and F5. Buttons, rows and keys are driven as a user would, while message boxes and
 * the entry form get scripted answers, and results are checked in the widgets and in the file read
 * back. Window deletion can wait in the event queue, so the fixtures empty that queue before the
 * objects the callbacks refer to go away. The edit dialog's fixture adds a small SQLite bookshelf
 * with one page.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/autoreplace.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// processEvents() does not by itself deliver deletions deferred outside a running event loop, so
// they are sent explicitly; without the second call a window passed to deleteLater() could outlive
// its test.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QPushButton *button(QWidget *in, const QString &caption) {
    for (QPushButton *b : in->findChildren<QPushButton *>())
        if (b->text() == caption) return b;
    ADD_FAILURE() << "no button " << caption.toStdString();
    return nullptr;
}

// Answers the entry form in its place, one answer per call.
struct ScriptedEntries {
    QList<std::optional<AutoReplaceEntry>> answers;
    QStringList titles;
    // Read before the constructor body installs the scripted asker, so the destructor can put the
    // earlier one back and no call reaches the lambda's `this` after the object is gone.
    AutoReplaceDictionaryDialog::EntryAsker previous = AutoReplaceDictionaryDialog::entry_asker();
    ScriptedEntries() {
        AutoReplaceDictionaryDialog::entry_asker() = [this](QWidget *, const QString &title,
                                                            const std::optional<AutoReplaceEntry> &) {
            titles << title;
            return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
    ~ScriptedEntries() { AutoReplaceDictionaryDialog::entry_asker() = previous; }
};

struct BellCounter {
    int rings = 0;
    // set_bell_handler() returns the handler it replaces, so one initializer both installs the
    // counter and saves what the destructor restores.
    std::function<void()> previous = eklo::toolkit::set_bell_handler([this] { ++rings; });
    ~BellCounter() { eklo::toolkit::set_bell_handler(previous); }
};

class AutoReplaceWindow : public ::testing::Test {
protected:
    fx::TemporaryDataHome home;
    QString path = home.path("book_text_autoreplace.json");
    QStringList inserted;
    QStringList geometries;

    // The dialog has no parent, so each test closes or destroys it itself. Its two callbacks write
    // into the fixture's lists.
    AutoReplaceDictionaryDialog *open(const QString &geometry = {}) {
        return new AutoReplaceDictionaryDialog(
            nullptr, path, [this](const QString &t) { inserted << t; }, geometry,
            [this](const QString &g) { geometries << g; });
    }
    void TearDown() override { settle(); }
};

} // namespace

TEST_F(AutoReplaceWindow, ListsInsertsAndCloses) {
    // Saved as кн, гк but listed with гк as row "0" and кн as row "1": the ids used below are
    // positions in the shown order, not in the saved one.
    save_autoreplace_dictionary(path, {{"кн", "книга"}, {"гк", "го-камень\nвторая строка"}});
    QPointer<AutoReplaceDictionaryDialog> dialog = open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Auto Replace Dictionary"));
    EXPECT_EQ(dialog->size(), QSize(760, 560));
    EXPECT_EQ(dialog->tabs->tab_label(0), QStringLiteral("Insert"));
    EXPECT_EQ(dialog->tabs->tab_label(1), QStringLiteral("Manage"));
    EXPECT_EQ(dialog->status->text(), QStringLiteral("2 entries — ") + path);
    // The list shows a line break as " ↵ " to keep the entry on one row; the insertion further
    // down must still give the real newline.
    EXPECT_EQ(dialog->insert_list->values("0"), (QStringList{"гк", "го-камень ↵ вторая строка"}));
    EXPECT_EQ(dialog->manage_list->values("1"), (QStringList{"кн", "книга"}));

    dialog->show();
    const QRect row = dialog->insert_list->row_rect("1");
    QTest::mouseClick(dialog->insert_list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(inserted, QStringList{"книга"});
    EXPECT_EQ(dialog->status->text(), QStringLiteral("Inserted: кн"));
    dialog->insert_list->selection_set({"0"});
    QTest::keyClick(dialog->insert_list, Qt::Key_Return);
    EXPECT_EQ(inserted.last(), QStringLiteral("го-камень\nвторая строка"));

    button(dialog, "Close")->click();
    settle();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_EQ(geometries.size(), 1);
    EXPECT_TRUE(geometries[0].startsWith("760x560"));
}

TEST_F(AutoReplaceWindow, AddEditAndDeleteEntries) {
    save_autoreplace_dictionary(path, {{"гк", "го-камень"}});
    ScriptedDialogs boxes;
    ScriptedEntries form;
    AutoReplaceDictionaryDialog *dialog = open();

    // ГК collides with the stored гк because case is ignored, so the first answer ends in the
    // warning and leaves the file alone, while the second is saved. Two titles for two clicks show
    // that the form does not come up again after the refusal.
    form.answers = {AutoReplaceEntry{"ГК", "x"}, AutoReplaceEntry{"кн", "книга"}};
    boxes.expect(DialogCall::Warning, "Auto Replace");
    button(dialog, "Add...")->click();
    button(dialog, "Add...")->click();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("This abbreviation already exists."));
    EXPECT_EQ(load_autoreplace_dictionary(path), (QList<AutoReplaceEntry>{{"гк", "го-камень"}, {"кн", "книга"}}));
    EXPECT_EQ(form.titles, (QStringList{"Add Auto Replace Entry", "Add Auto Replace Entry"}));

    boxes.expect(DialogCall::Info, "Auto Replace");
    button(dialog, "Edit...")->click();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Select an entry first."));

    // The Manage tab's selection counts when the Insert list has none.
    dialog->tabs->select(1);
    dialog->manage_list->selection_set({"1"});
    // Кн differs from the edited кн by case alone: the duplicate check has to leave out the entry
    // being edited, or this would be refused like ГК above.
    form.answers = {AutoReplaceEntry{"Кн", "книги"}};
    button(dialog, "Edit...")->click();
    EXPECT_EQ(form.titles.last(), QStringLiteral("Edit Auto Replace Entry"));
    EXPECT_EQ(load_autoreplace_dictionary(path), (QList<AutoReplaceEntry>{{"гк", "го-камень"}, {"Кн", "книги"}}));

    dialog->manage_list->selection_set({"0"});
    boxes.expect(DialogCall::YesNo, "Auto Replace").answer_with(true);
    button(dialog, "Delete")->click();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Delete abbreviation 'гк'?"));
    EXPECT_EQ(load_autoreplace_dictionary(path), (QList<AutoReplaceEntry>{{"Кн", "книги"}}));
    EXPECT_EQ(dialog->status->text(), QStringLiteral("1 entries — ") + path);
    dialog->destroy_window();
}

TEST_F(AutoReplaceWindow, DamagedFileAndFailedSave) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"entries": {"a": 1}})");
    f.close();
    ScriptedDialogs boxes;
    // Queued before open(), since the constructor already reads the file and reports the error.
    boxes.expect(DialogCall::Error, "Auto Replace");
    AutoReplaceDictionaryDialog *dialog = open();
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("Could not read the dictionary:\nAuto-replace JSON must contain an 'entries' list."));
    EXPECT_TRUE(dialog->entries.isEmpty());

    // A file that is not JSON cannot be saved over; the window keeps its list.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    ScriptedEntries form;
    form.answers = {AutoReplaceEntry{"гк", "x"}};
    boxes.expect(DialogCall::Error, "Auto Replace");
    button(dialog, "Add...")->click();
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Could not save the dictionary:\nНеверный формат словаря"));
    // The refused гк is not kept in memory either, so the window does not list an entry that the
    // file lacks.
    EXPECT_TRUE(dialog->entries.isEmpty());
    dialog->destroy_window();
}

TEST(AutoReplaceEntryForm, SavesTrimmedAndRefusesAnEmptyAbbreviation) {
    ScriptedDialogs boxes;
    auto *form = new _EntryDialog(nullptr, QStringLiteral("Add Auto Replace Entry"), AutoReplaceEntry{"a", "b"});
    EXPECT_EQ(form->abbreviation_field->text(), QStringLiteral("a"));
    // Three spaces trim down to nothing, so the check works on the trimmed text, and the form
    // stays open for another try.
    form->abbreviation_field->setText(QStringLiteral("   "));
    boxes.expect(DialogCall::Warning, "Auto Replace");
    form->save();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Enter an abbreviation."));
    EXPECT_FALSE(form->is_destroyed());
    form->abbreviation_field->setText(QStringLiteral(" гк "));
    // Trailing line breaks are dropped and the inner one is kept: "строка\nвторая\n\n" gives
    // "строка\nвторая".
    form->replacement_field->setPlainText(QStringLiteral("строка\nвторая\n\n"));
    form->save();
    EXPECT_TRUE(form->is_destroyed());
    EXPECT_EQ(form->result(), (AutoReplaceEntry{"гк", "строка\nвторая"}));
    // Comes last because the result is still read from the form after it has closed.
    settle();
}

// The edit dialog's F2 and F5 over book 3, page 1.
class AutoReplaceInEditDialog : public ::testing::Test {
protected:
    fx::TemporaryDataHome home;
    // The window's host gets a raw pointer to these settings, so they must outlive the window;
    // TearDown() destroys the window first.
    std::unique_ptr<BookEditorSettings> settings = std::make_unique<BookEditorSettings>(
        home.path("book_editor_config.json"));
    std::unique_ptr<BookTextWindow> window;
    void SetUp() override {
        const QString db = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(db, {.create = true});
        create_bookshelf_schema(c);
        // The ids chain the three rows: the translation belongs to page 10, which is page 1 of
        // book 3, the pair passed to update_for_page().
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (3, 'b', 'b.pdf')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (10, 3, 1)");
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (10, 'ru', 'x')");
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(db));
        // Reset after the profile switch so that no manager set up for an earlier profile is used
        // here; TearDown() resets again to keep this one from reaching the next test.
        _reset_db_manager();
        BookTextHost host;
        host.settings_manager = settings.get();
        host.total_pages = [] { return std::optional<int>(1); };
        host._get_book_primary_language = [] { return QStringLiteral("ru"); };
        window = std::make_unique<BookTextWindow>(host);
        window->update_for_page(3, 1);
    }
    void TearDown() override {
        window.reset();
        settle();
        _reset_db_manager();
    }
};

TEST_F(AutoReplaceInEditDialog, F2ExpandsAndTellsWhenNothingMatches) {
    // The dictionary lies in the same directory as the settings file, which is where the window
    // looks for it.
    save_autoreplace_dictionary(home.path("book_text_autoreplace.json"), {{"гк", "го-камень\nдва"}});
    BookTextEditDialog *dialog = open_edit_dialog(window.get());
    ASSERT_TRUE(dialog);
    QPlainTextEdit *editor = dialog->editors.value("ru");
    editor->setPlainText(QStringLiteral("Это ГК"));
    // F2 looks at the text before the cursor, so the caret has to stand after ГК. The match
    // ignores case, and the status names the stored гк.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Это го-камень\nдва"));
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
    EXPECT_EQ(dialog->shortcut_status->text(), QStringLiteral("F2: гк expanded"));

    // Installed after the first F2 so that the count covers the failed press alone. The cursor now
    // follows два, which is no abbreviation.
    BellCounter bell;
    QTest::keyClick(editor, Qt::Key_F2);
    EXPECT_EQ(bell.rings, 1);
    EXPECT_EQ(dialog->shortcut_status->text(), QStringLiteral("F2: no matching abbreviation before the cursor"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Это го-камень\nдва")) << "F2 goes no further";

    // F5's window inserts through the palette into the active editor, and is one per text window.
    button(dialog, "Auto Replace (F5)")->click();
    auto *dictionary = window->findChild<AutoReplaceDictionaryDialog *>();
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(open_autoreplace_dictionary(window.get()), dictionary);
    dictionary->insert_list->selection_set({"0"});
    dictionary->insert_selected();
    // The caret still stands at the end, so the insertion joins on without a space: "два" followed
    // by "го-камень\nдва".
    EXPECT_TRUE(editor->toPlainText().endsWith(QStringLiteral("дваго-камень\nдва")));
    // A size other than the 760x560 the window opens with shows that closing stores the current
    // geometry in the settings.
    dictionary->resize(1100, 760);
    dictionary->close_window();
    EXPECT_TRUE(settings->get("book_text_autoreplace_geometry").toString().startsWith("1100x760"));
}
