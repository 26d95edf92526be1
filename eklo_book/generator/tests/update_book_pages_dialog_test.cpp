// The update-book-pages dialog offscreen on a SQLite bookshelf: its refusals before anything is
// opened, the contents question, the report, the text window refresh and a file in Windows-1251.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/update_book_pages_dialog.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// Opens the dialog over a SQLite shelf with scripted message boxes and a clock moved by hand. A
// test announces each box with boxes.expect before the action that opens it, then compares the
// message, the stored rows and the refresh calls.
class UpdatePagesDialogTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    eklo::book::testing::SqliteTestShelf sqlite;
    // Languages passed to the text window refresh, in call order; it stays empty when the shown
    // page was not written.
    QStringList refreshed;

    // Stores the book without any pages, so every page a test writes counts as new.
    void SetUp() override {
        ConnectionPtr c = sqlite.shelf.connect();
        create_bookshelf_schema(c);
        c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')");
        c->commit();
        c->close();
    }
    // The index counts from 0, so the default means that page 1 is shown. The callbacks capture
    // the fixture, which outlives the dialog held by the test body.
    std::unique_ptr<UpdateBookPagesDialog> dialog(int current_page_index = 0) {
        UpdateBookPagesContext context;
        context.book_id = 5;
        context.current_page_index = current_page_index;
        // An empty language is passed over and the next one is trimmed and lowered, so the dialog
        // starts with "uk".
        context.languages = {"", "  UK "};
        context.refresh_text_window = [this](const QString &language) { refreshed << language; };
        context.open_connection = [this] {
            return BooksConnection{sqlite.shelf.connect(), nullptr, sqlite.shelf.config};
        };
        return std::make_unique<UpdateBookPagesDialog>(nullptr, context);
    }
    // Lists the whole outcome as text: "page|language|content" for the page texts, then "contents
    // page|level|name" for the contents entries. Sorting in the queries keeps the result
    // independent of the order of writing.
    QStringList stored() const {
        ConnectionPtr c = sqlite.shelf.connect();
        QStringList out;
        for (const Row &row : c->execute("SELECT p.page_number, t.language, t.content FROM page_translations t JOIN "
                                         "book_pages p USING (page_id) ORDER BY 1, 2")
                                  .fetchall())
            out << row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
        for (const Row &row : c->execute("SELECT c.num_page, c.level, t.name FROM book_contents c JOIN "
                                         "content_translations t USING (content_id) ORDER BY 1, 2")
                                  .fetchall())
            out << "contents " + row[0].toString() + "|" + row[1].toString() + "|" + row[2].toString();
        c->close();
        return out;
    }
};

} // namespace

TEST_F(UpdatePagesDialogTest, RefusalsComeBeforeAnythingIsWritten) {
    auto d = dialog();
    EXPECT_EQ(d->language->currentText(), "uk");
    struct Case {
        QString markup;
        DialogCall kind;
        QString title, message;
    };
    // In the last case the markers are valid but out of order: block 2 is page 3 after page 5.
    const std::vector<Case> cases = {
        {"   ", DialogCall::Warning, "Empty text", u("Введите текст или загрузите файл.")},
        {"no markers", DialogCall::Error, "Parse error", u("Не найдены маркеры страниц вида @NN.")},
        {"@5 five @3 three", DialogCall::Error, "Page order error",
         u("Номера страниц должны возрастать.\n\nОшибка в блоке #2: @ 3 идет после @ 5.")},
    };
    // The same dialog is used for all cases, so a refusal must leave it open and usable.
    for (const Case &c : cases) {
        d->editor->setPlainText(c.markup);
        boxes.expect(c.kind, c.title);
        d->apply_button->click();
        EXPECT_EQ(boxes.calls().back().message, c.message);
    }
    EXPECT_TRUE(stored().isEmpty());

    // Without a context there is no book. The warning does not appear in the constructor but when
    // the scheduler runs, so it is announced first and then released by advancing the clock by 0.
    UpdateBookPagesDialog bookless(nullptr);
    boxes.expect(DialogCall::Warning, "No Book");
    clock.advance(0);
    EXPECT_TRUE(bookless.editor->isReadOnly());
    // Applying is refused with a box of its own, even though the editor is already read-only.
    boxes.expect(DialogCall::Error, "No Book");
    bookless.apply_button->click();
    EXPECT_EQ(boxes.calls().back().message, u("Нет активной книги для обновления."));
}

TEST_F(UpdatePagesDialogTest, WritesThePagesReportsAndRefreshesTheShownPage) {
    auto d = dialog(3); // page 4 is shown
    QPointer<UpdateBookPagesDialog> watched(d.get());
    d->language->setCurrentText(" RU ");
    d->generate_contents->setChecked(true);
    // Page 4 has a heading and both caption forms, the bare one and the one in braces. The marker
    // for page 5 has a space after the sign and its text on the same line.
    d->editor->setPlainText(u("@4\n## Глава 1\n#Диа.1 и #{Диа. 2: вариант}\n@ 5 пять"));
    boxes.expect(DialogCall::Info, "Book Pages Updated");
    d->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message,
              u("Язык: ru\nОбновлено страниц: 0\nДобавлено новых записей: 2\nСоздано пунктов Contents: 1"));
    // The captions become numbered diagram markers. A colon inside a caption is replaced by a
    // space, which explains the two spaces in "Диа. 2  вариант". The H2 on page 4 becomes a level
    // 2 contents entry.
    EXPECT_EQ(stored(), QStringList({u("4|ru|## Глава 1\n@DIAGRAM1:Диа.1@ и @DIAGRAM2:Диа. 2  вариант@"),
                                     u("5|ru|пять"), u("contents 4|2|Глава 1")}));
    // Page 4 is shown and was among the written pages, so the window is refreshed once, with the
    // normalized language.
    EXPECT_EQ(refreshed, QStringList{"ru"});
    // The dialog has closed itself, but the unique_ptr still owns the object, so it can be asked.
    EXPECT_TRUE(d->is_destroyed());
}

TEST_F(UpdatePagesDialogTest, NoHeadingsAsksBeforeWritingAndLeavesTheContents) {
    // The refusal runs first and must leave the shelf empty, since both rounds share one database;
    // the single row after the second round is then known to come from it.
    for (const bool go_on : {false, true}) {
        auto d = dialog();
        d->generate_contents->setChecked(true);
        d->editor->setPlainText("@7 plain text");
        boxes.expect(DialogCall::YesNo, "Generate Contents").answer_with(go_on);
        if (go_on) boxes.expect(DialogCall::Info, "Book Pages Updated");
        d->apply_button->click();
        // The list includes contents entries, so a size of 1 also shows that none was created.
        EXPECT_EQ(stored().size(), go_on ? 1 : 0);
        EXPECT_EQ(d->is_destroyed(), go_on);
    }
    EXPECT_TRUE(refreshed.isEmpty()) << "page 1 is shown and was not written";
}

TEST_F(UpdatePagesDialogTest, AFileThatIsNotUtf8IsReadAsWindows1251) {
    const QString path = sqlite.home.path("pages.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder cp1251("windows-1251");
    ASSERT_TRUE(cp1251.isValid());
    // In Windows-1251 these Cyrillic letters are bytes that do not form valid UTF-8, so reading
    // the file as UTF-8 has to fail before the fallback is used.
    file.write(cp1251.encode(u("@2 Задача")));
    // Closing flushes the bytes to disk before the dialog reads the file.
    file.close();
    auto d = dialog();
    boxes.expect(DialogCall::OpenFile, u("Выберите текстовый файл")).answer_with(path);
    d->load_button->click();
    EXPECT_EQ(d->editor->toPlainText(), u("@2 Задача"));
    EXPECT_EQ(d->file_label->text(), "pages.txt");
}
