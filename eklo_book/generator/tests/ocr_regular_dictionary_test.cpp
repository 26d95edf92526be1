// The dictionary window over the generator's regular text file.
#include "eklo_book/generator/ocr_regular_dictionary.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

TEST(RegularDictionary, ReviewsTheChosenFileAndRefusesASwitchedOne) {
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 7, &settings, "/books/x.pdf", 11, "ru", {}};
    const QString dictionary = dir.filePath("book_text_autoreplace.json");
    ocr_dictionary::save_rule(dictionary,
                              ocr_dictionary::new_rule("7", "en", {{"find", "teh"}, {"replacement", "the"}}));
    const QString file = dir.filePath("regular.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@1\nteh move");
    f.close();

    auto *window = new WUDBookGeneratorWindow(viewer);
    window->extra_text_file_var = file;
    window->extra_text_language_var->setCurrentText("en");
    AutoReplaceDictionaryDialog *opened = regular_dictionary(window);
    EXPECT_EQ(opened->tabs->tab_label(0), QStringLiteral("OCR — правила и Review"));
    auto *frame = opened->findChild<RulesFrame *>();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->table->children().size(), 1) << "the English rules of book 7";

    ReviewDialog *review = frame->review_current_text();
    ASSERT_EQ(review->hits.size(), 1);
    review->replace_selected();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("@1\nthe move"));
    f.close();
    EXPECT_TRUE(QFile::exists(file + ".ocr-history.json"));
    review->destroy_window();

    // Another file chosen while the window is open: the review reads it, but writing is refused.
    const QString other = dir.filePath("other.txt");
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.write("teh end");
    o.close();
    window->extra_text_file_var = other;
    QFile journal(file + ".ocr-history.json");
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray journal_before = journal.readAll();
    journal.close();
    ReviewDialog *stale = frame->review_current_text();
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Словарь OCR");
    for (QPushButton *b : stale->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Заменить")) b->click();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Выбран другой файл. Откройте словарь заново."));
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), QByteArray("teh end"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    EXPECT_EQ(journal.readAll(), journal_before) << "no journal for a text that was not written";
    stale->destroy_window();
    opened->destroy_window();
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
