// The contents update from the generator window, offscreen, over a small SQLite bookshelf.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/generator/book_toc_sync_dialog.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;

namespace {

// The order of the members matters, as the initialisers use earlier ones: path needs home,
// settings needs dir, and viewer takes the addresses of main and settings.
struct Shelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 4, &settings, "/books/book.pdf", 0, "ru", {}};

    Shelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c, {});
        // Each page covers one case. Page 1 has an outdated name for pg5 and a pg9 that the TOC
        // lacks, page 2 already agrees with the TOC entry for page 40, and page 3 is prose without
        // a list. There is no page 4.
        for (const char *sql :
             {"INSERT INTO books (book_id, book_name, pdf_path) VALUES (4, 'T', 't.pdf')",
              "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (41, 4, 1), (42, 4, 2), (43, 4, 3)",
              "INSERT INTO page_translations (page_id, language, content) VALUES "
              "(41, 'ru', 'Оглавление\n- Старое pg5\n- Ещё pg9\n'), (42, 'ru', 'Текст\n- Вторая pg40\n'), "
              "(43, 'ru', 'Проза')",
              "INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (1, 4, 5, 1), (2, 4, 40, 1)",
              "INSERT INTO content_translations (content_id, language, name) VALUES (1, 'ru', 'Начало'), "
              "(2, 'ru', 'Вторая')"})
            c->execute(QString::fromUtf8(sql));
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
    // Reads over a connection of its own, so it sees committed text only. A missing row and an
    // empty text both give an empty string.
    QString page_text(qint64 page_id) const {
        ConnectionPtr c = Connection::open_sqlite(path);
        auto row = c->execute("SELECT content FROM page_translations WHERE page_id = ?", {page_id}).fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    }
    // Changes the bookshelf over a separate connection, as another window would; without the
    // commit the dialog would not see the change.
    void run(const QString &sql) const {
        ConnectionPtr c = Connection::open_sqlite(path);
        c->execute(sql);
        c->commit();
        c->close();
    }
};

QPushButton *button(QWidget *root, const QString &label) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == label) return b;
    return nullptr;
}

} // namespace

TEST(ContentsUpdateDialog, PreviewsAndWritesThroughTheGenerator) {
    Shelf shelf;
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow *generator = get_wud_book_generator(shelf.viewer, false);
    // The range is written with an en dash, which has to be accepted like a hyphen.
    generator->toc_pages_var->setText(QString::fromUtf8("1–2"));
    ContentsUpdateDialog *dialog = open_contents_update(*generator);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("TOC → Contents text — preview"));
    // Two pages were chosen but one needs an update, because page 2 already reads "Вторая pg40";
    // page_var therefore lists page 1 alone.
    EXPECT_EQ(dialog->summary_var->text(), QString::fromUtf8("Book 4 · RU · 2 TOC entries · 1 pages to update"));
    ASSERT_EQ(dialog->page_var->count(), 1);
    EXPECT_EQ(dialog->page_var->currentText(), "1");
    EXPECT_EQ(dialog->before_text->source_text(), QString::fromUtf8("Оглавление\n- Старое pg5\n- Ещё pg9\n"));
    // The heading line stays, the pg5 line takes the name from the TOC, and the pg9 line goes
    // because the TOC has entries for 5 and 40 only.
    EXPECT_EQ(dialog->after_text->source_text(), QString::fromUtf8("Оглавление\n- Начало pg5\n"));
    dialog->grab().save(QDir(EKLO_TEST_OUTPUT_DIR).filePath("contents_update_preview.png"));

    dialog->apply_button->click();
    // The window stays open after the write to show the result, and the disabled button prevents a
    // second write from the same preview.
    EXPECT_FALSE(dialog->apply_button->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(dialog->last_backup));
    EXPECT_TRUE(dialog->last_backup.startsWith(contents_backup_folder()));
    EXPECT_EQ(dialog->status_var->text(),
              QStringLiteral("Updated 1 pages. Backup: %1. Reopen the text page to load the updated contents.")
                  .arg(QDir::toNativeSeparators(dialog->last_backup)));
    EXPECT_EQ(shelf.page_text(41), QString::fromUtf8("Оглавление\n- Начало pg5\n"));
    dialog->close();

    boxes.expect(DialogCall::Info, "Update contents text");
    // Both pages now match the TOC, so there is nothing to preview: the call reports this and
    // returns null instead of a window.
    EXPECT_EQ(open_contents_update(*generator), nullptr);
    EXPECT_EQ(boxes.calls().back().message, "The contents text already matches the TOC.");
    // The test owns the generator window and deletes it before shelf, whose viewer it was made
    // from, goes out of scope.
    delete generator;
}

TEST(ContentsUpdateDialog, AChangeAfterThePreviewKeepsTheWindowAndTheBackup) {
    Shelf shelf;
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow *generator = get_wud_book_generator(shelf.viewer, false);
    generator->toc_pages_var->setText("1,2");
    ContentsUpdateDialog *dialog = open_contents_update(*generator);
    ASSERT_NE(dialog, nullptr);
    // The preview was computed with the name "Начало". Renaming the entry makes it outdated, so
    // the write has to compare with the database again instead of trusting what the dialog shows.
    shelf.run(QString::fromUtf8("UPDATE content_translations SET name = 'Другое' WHERE content_id = 1"));
    boxes.expect(DialogCall::Error, "Contents not updated");
    dialog->apply_button->click();
    EXPECT_EQ(boxes.calls().back().message,
              "TOC or page text changed since preview. Reopen the task; nothing was saved.");
    EXPECT_TRUE(dialog->apply_button->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    // The backup is made before the comparison, so its file remains even though the page text was
    // not touched.
    EXPECT_TRUE(QFileInfo::exists(dialog->last_backup));
    EXPECT_EQ(shelf.page_text(41), QString::fromUtf8("Оглавление\n- Старое pg5\n- Ещё pg9\n"));
    dialog->close();
    delete generator;
}

TEST(ContentsUpdateDialog, RefusalsBeforeTheWindowOpens) {
    Shelf shelf;
    ScriptedDialogs boxes;
    WUDBookGeneratorWindow *generator = get_wud_book_generator(shelf.viewer, false);
    // The cases follow the order of the checks: number limit, syntax, existence of the pages, then
    // their content. "1-4" shows it, since page 3 has no list and page 4 does not exist, and the
    // missing page is what gets reported.
    const struct {
        const char *pages;
        const char *message;
    } cases[] = {
        {"1-999999999", "Номера страниц PDF не могут быть больше 100000."},
        {"1;2", "Укажите страницы PDF с содержанием, например: 5-8, 12."},
        {"1-4", "Some selected contents pages are missing from Book_Pages."},
        {"1-3", "Page 3: no existing contents list with pg links. Select only contents pages."},
    };
    for (const auto &c : cases) {
        generator->toc_pages_var->setText(QString::fromUtf8(c.pages));
        // One error is scripted for each pass; the recorded calls pile up over the loop, so the
        // check below reads the last one.
        boxes.expect(DialogCall::Error, "Update contents text");
        EXPECT_EQ(open_contents_update(*generator), nullptr) << c.pages;
        EXPECT_EQ(boxes.calls().back().message.toStdString(), c.message) << c.pages;
    }
    delete generator;
}
