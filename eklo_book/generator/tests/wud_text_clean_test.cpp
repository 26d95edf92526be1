// "Clean Text" of both text modes over saved text files and the book's working text.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/material_clean_queue.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_book/text/ocr_dictionary_file.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace fx = eklo::book::testing;
namespace wt = eklo::book::editor::wud_text;

namespace {

using eklo::testing::read_file;

// A window over book 7 with the settings file in a folder of its own; the range is first..last.
struct CleanBench {
    // The members are declared in order of dependence: settings needs the path of dir, and viewer
    // keeps bare pointers to main and settings. They are destroyed in reverse, after the
    // destructor body has closed the windows that use them.
    fx::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    QWidget main;
    GeneratorViewer viewer;
    WUDBookGeneratorWindow *window = nullptr;

    // The bounds are passed on as given, so a test may hand them over reversed. They go in last
    // because the fields belong to the window. The PDF path names a file the bench never creates;
    // cleaning works on text files and the tests here do not need the book's pages.
    explicit CleanBench(int first, int last) {
        const QString shelf = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(shelf, {.create = true});
        fx::make_current_bookshelf(c);
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf));
        viewer.window = &main;
        viewer.book_id = 7;
        viewer.settings_manager = &settings;
        viewer.pdf_path = "/books/x.pdf";
        window = get_wud_book_generator(viewer, false);
        window->extra_text_start_page_var->setValue(first);
        window->extra_text_end_page_var->setValue(last);
    }
    // Editors opened by cleaning are top-level widgets, so they are found through the application
    // and closed before the window. topLevelWidgets returns a list by value, so closing an editor
    // does not disturb the loop. An editor left open could be picked up by editor() in the next
    // test.
    ~CleanBench() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<wt::TextFileEditor *>(w)) editor->destroy_window();
        window->destroy_window();
    }
    // Writes the bytes unchanged, so a test can also store text that is not valid UTF-8. Using a
    // name again replaces the earlier content.
    QString file(const QString &name, const QByteArray &text) const {
        const QString path = dir.filePath(name);
        eklo::core::write_file_atomic(path, text);
        return path;
    }
    // Builds the path with the same naming function the tests expect the window to follow. The
    // pages must be given in ascending order: for a bench opened as 12 and 8 the caller asks for 8
    // and 12.
    QString output(bool structured, int first, int last) const {
        return wt::text_work_file_path(WUDBookGeneratorWindow::text_work_folder(), structured, 7, first, last, "clean");
    }
    // Stores a rule for book 7 in the dictionary file beside the settings, which is where cleaning
    // finds it. The language counts as well: a rule saved for "en" leaves Russian text alone.
    void add_rule(const QString &find, const QString &replacement, const QString &language) const {
        ocr_dictionary::save_rule(
            dir.filePath("book_text_autoreplace.json"),
            ocr_dictionary::new_rule("7", language,
                                     {{"find", find}, {"replacement", replacement}, {"action", "auto"}}));
    }
    // Returns an open editor, or null when there is none, which the tests use to show that a
    // refused or cancelled cleaning opened nothing. With several open, the order of the widget
    // list decides which one comes back.
    wt::TextFileEditor *editor() const {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *editor = qobject_cast<wt::TextFileEditor *>(w)) return editor;
        return nullptr;
    }
};

} // namespace

TEST(CleanText, WorkingTextIsNarrowedToTheSwappedRangeAndTheDictionaryJournalsItsEdits) {
    CleanBench bench(12, 8);
    bench.add_rule("тсрп", "терпение", "ru");
    QStringList pages;
    // Pages 6 to 14 carry the same misspelling once each. Narrowing to 8–12 leaves five pages,
    // hence the five journal edits and the five blocks handed back at the end.
    for (int page = 6; page <= 14; ++page) pages << QStringLiteral("@%1\nСтраница %1 учит тсрп.").arg(page);
    const QString working = bench.file("book_text.txt", pages.join("\n\n").toUtf8());
    // Marks this one path as the book's working text. That is what makes the cleaning cut the file
    // to the range; a file without this mark is cleaned whole.
    bench.viewer.is_working_source = [working](const QString &path) { return path == working; };
    QList<std::pair<int, QString>> handed_back;
    bench.viewer.update_working = [&](const QList<std::pair<int, QString>> &entries) { handed_back = entries; };
    bench.window->extra_text_file_var = working;

    WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();

    const QString output = bench.output(false, 8, 12);
    // The name is spelled out once here because output() uses the product's own naming function
    // and would follow any change to it. Pages are padded to three digits, with the lower one
    // first.
    EXPECT_TRUE(output.endsWith("wud_extra_text_book7_p008_012_clean.txt")) << output.toStdString();
    const QString text = QString::fromUtf8(read_file(output));
    EXPECT_TRUE(text.startsWith("@8\nСтраница 8 учит терпение.")) << text.toStdString();
    EXPECT_TRUE(text.contains("@12\n")) << text.toStdString();
    // Pages 7 and 13 are the nearest neighbours of the range, so an error of one page at either
    // end would show up here.
    EXPECT_FALSE(text.contains("@7") || text.contains("@13")) << text.toStdString();
    EXPECT_EQ(bench.window->extra_text_file_var, output);
    // The result is recorded as derived from the working text, which goes with the hand-back on
    // saving checked at the end. The copy cleaned in the next test gets no such record.
    EXPECT_TRUE(WUDBookGeneratorWindowTestPeer(*bench.window).source_derivatives().contains(output));

    const QJsonObject journal = QJsonDocument::fromJson(read_file(output + ".ocr-history.json")).object();
    EXPECT_EQ(journal.value("version").toInt(), 1);
    const QJsonArray edits = journal.value("edits").toArray();
    ASSERT_EQ(edits.size(), 5);
    EXPECT_EQ(edits[0].toObject().value("page").toInt(), 8) << "each edit carries the page of its block";
    EXPECT_EQ(edits[4].toObject().value("page").toInt(), 12);
    EXPECT_TRUE(journal.value("undone").toArray().isEmpty());
    // The journal also keeps the complete text after the edits, and it has to equal the file
    // exactly.
    EXPECT_EQ(journal.value("after").toString(), text);

    wt::TextFileEditor *editor = bench.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->windowTitle().startsWith("Clean Text")) << editor->windowTitle().toStdString();
    EXPECT_EQ(editor->next_button->text(), "Next: Insert");
    // Saving the derived file hands its page blocks back to the working text.
    editor->save(false);
    EXPECT_EQ(handed_back.size(), 5u);
}

TEST(CleanText, AnyOtherFileIsCleanedWholeAndASecondRunOverwrites) {
    CleanBench bench(3, 4);
    bench.add_rule("тсрп", "терпение", "en"); // another language: never applied to Russian text
    // The range 3–4 covers neither page 1 nor page 9, yet both must survive. For a file that is
    // not the working text the range serves to name the output and does not select pages.
    const QString saved = bench.file("my_copy.txt", "@1\nПервая тсрп\nстрока.\n\n@9\nДевятая.\n");
    bench.window->extra_text_file_var = saved;

    WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
    const QString output = bench.output(false, 3, 4);
    // The broken line is joined with a space, while "тсрп" stays because its rule is for English.
    // Joining lines leaves no journal behind, as the next check shows: that file is for dictionary
    // edits.
    EXPECT_EQ(QString::fromUtf8(read_file(output)), "@1\nПервая тсрп строка.\n\n@9\nДевятая.\n");
    EXPECT_FALSE(QFile::exists(output + ".ocr-history.json")) << "nothing changed, no journal";
    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(*bench.window).source_derivatives().contains(output));

    // The field has to be set again, because the first run pointed it at the cleaned file. The
    // unchanged range gives the same output path, so the second result replaces the first
    // completely.
    bench.window->extra_text_file_var = bench.file("my_copy.txt", "@2\nДругой текст.\n");
    WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
    EXPECT_EQ(QString::fromUtf8(read_file(output)), "@2\nДругой текст.\n");
}

TEST(CleanText, TheCleanedFilesEditorTurnsASelectionIntoARuleOfTheBooksOcrDictionary) {
    CleanBench bench(1, 1);
    // The language is chosen before cleaning, since the rule made later from the editor is stored
    // for the language of the text.
    bench.window->extra_text_language_var->setCurrentText("en");
    bench.window->extra_text_file_var = bench.file("text.txt", "@1\nThe stone is in atan.\n");
    WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
    wt::TextFileEditor *editor = bench.editor();
    ASSERT_NE(editor, nullptr);
    const QList<QMenu *> menus = editor->text->findChildren<QMenu *>();
    ASSERT_EQ(menus.size(), 1) << "the editor's text has the OCR dictionary's right-click menu";
    QMenu *menu = menus.first();
    EXPECT_EQ(editor->text->contextMenuPolicy(), Qt::CustomContextMenu);
    QStringList labels;
    for (QAction *a : menu->actions()) labels << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(labels, (QStringList{"Копировать", "—", "Добавить в словарь OCR…"}));

    // The position is searched for and not fixed, as the text may start with its page header.
    // Moving the cursor four characters on with the anchor kept selects exactly "atan".
    const int at = int(editor->text->toPlainText().indexOf("atan"));
    QTextCursor cursor = editor->text->textCursor();
    cursor.setPosition(at);
    cursor.setPosition(at + 4, QTextCursor::KeepAnchor);
    editor->text->setTextCursor(cursor);
    // Opens the menu for the current selection, then hides it. What matters is the state it was
    // left in: with a word selected, the dictionary entry is enabled.
    open_selection_menu(menu, {});
    menu->hide();
    EXPECT_TRUE(menu->actions().last()->isEnabled());
    const RuleDialogRunner previous = rule_dialog_runner();
    // Stands in for the user at the rule dialog: it types only the replacement and saves. The
    // "find" text checked below must therefore have been filled in from the selection.
    rule_dialog_runner() = [](RuleDialog *dialog) -> std::optional<ocr_dictionary::Rule> {
        dialog->replacement_field->setText("atari");
        return dialog->save() ? dialog->result() : std::nullopt;
    };
    menu->actions().last()->trigger();
    // The runner is shared by the whole process, so the previous one is put back at once. No
    // ASSERT stands between the swap and this line, since a failing one would leave the function
    // with the replacement still in place.
    rule_dialog_runner() = previous;
    // The rule goes into the dictionary beside the settings, for the book and the text's language.
    const auto rules = ocr_dictionary::load_rules(bench.dir.filePath("book_text_autoreplace.json"));
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0].value("find").toString(), "atan");
    EXPECT_EQ(rules[0].value("book_id").toString(), "7");
    EXPECT_EQ(rules[0].value("language").toString(), "en");
}

TEST(CleanText, OnlyTheStructuredModeEmptiesTaskPagesOfDiagramNumbersOnly) {
    struct Case {
        bool structured;
        QString expected_page_5;
        QString title;
    };
    // Page 5 holds nothing but the numbers 1, 2 and 3. Plain cleaning drops the blank lines and
    // keeps the numbers on lines of their own; structured cleaning leaves the bare header "@5".
    // The header of page 6 marks where the page ends in both cases.
    const QList<Case> cases{{false, "@5\n1\n2\n3", "Clean Text"}, {true, "@5", "Structured Text - Clean"}};
    for (const Case &c : cases) {
        // Each case gets a bench of its own, so the first editor is closed before the second case
        // looks at a window title.
        CleanBench bench(5, 6);
        const QString raw = bench.file("tasks.txt", "@5\n1\n\n2\n\n3\n\n@6\nОтвет: чёрные живут.\n");
        // A reference to the field of the mode under test, so the check after cleaning sees the
        // path the window has written into it.
        QString &field = c.structured ? bench.window->main_text_file_var : bench.window->extra_text_file_var;
        field = raw;
        if (c.structured) WUDBookGeneratorWindowTestPeer(*bench.window).clean_main_text_file();
        else WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
        // The range was entered only in the plain mode's fields, yet the structured output is
        // named after it too: both modes work with the same pages here.
        const QString output = bench.output(c.structured, 5, 6);
        const QString text = QString::fromUtf8(read_file(output));
        EXPECT_TRUE(text.startsWith(c.expected_page_5 + "\n\n@6")) << c.structured << text.toStdString();
        EXPECT_EQ(field, output);
        ASSERT_NE(bench.editor(), nullptr);
        EXPECT_TRUE(bench.editor()->windowTitle().startsWith(c.title));
    }
}

TEST(CleanText, WithoutAFileTheChooserAsksAndRefusalsWriteNothing) {
    CleanBench bench(1, 2);
    const QString output = bench.output(false, 1, 2);
    {
        ScriptedDialogs boxes;
        // No answer is given, so the chooser counts as cancelled. The cleaning then stops quietly:
        // the field stays empty, no file is written and no editor opens.
        boxes.expect(DialogCall::OpenFile, "Select text file to clean");
        WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
        ASSERT_EQ(boxes.calls().size(), 1u);
        const auto &request = boxes.calls()[0].file;
        EXPECT_EQ(request.initial_dir, WUDBookGeneratorWindow::text_work_folder());
        ASSERT_EQ(request.types.size(), 2);
        EXPECT_EQ(request.types[0].first, "Text files");
        EXPECT_EQ(request.types[0].second, "*.txt");
        EXPECT_EQ(request.types[1].second, "*.*");
    }
    EXPECT_TRUE(bench.window->extra_text_file_var.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(bench.editor(), nullptr);

    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::OpenFile, "Select main text file to clean")
            .answer_with(bench.file("chosen.txt", "@1\nВыбранный.\n"));
        // This run writes the structured file, which has another name, so the final check that the
        // plain output does not exist still holds.
        WUDBookGeneratorWindowTestPeer(*bench.window).clean_main_text_file();
    }
    EXPECT_EQ(QString::fromUtf8(read_file(bench.output(true, 1, 2))), "@1\nВыбранный.\n");

    // A file that is not UTF-8 and a negative range are raised before anything is written.
    bench.window->extra_text_file_var = bench.file("latin.txt", "@1\n\xE9t\xE9\n");
    EXPECT_THROW(WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file(), eklo::core::ValueError);
    bench.window->extra_text_file_var = bench.file("fine.txt", "@1\nТекст.\n");
    // A spin box clamps values to its minimum, so the limit is lowered first; otherwise -1 might
    // never reach the range check.
    bench.window->extra_text_start_page_var->setMinimum(-5);
    bench.window->extra_text_start_page_var->setValue(-1);
    EXPECT_THROW(WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file(), eklo::core::ValueError);
    EXPECT_FALSE(QFile::exists(output));
}

TEST(CleanText, TheWindowsButtonsRunTheCleaningOfTheirMode) {
    CleanBench bench(2, 2);
    bench.window->extra_text_file_var = bench.file("a.txt", "@2\nОбычный.\n");
    bench.window->main_text_file_var = bench.file("b.txt", "@2\nСтруктурный.\n");
    QList<QPushButton *> buttons;
    for (QPushButton *b : bench.window->findChildren<QPushButton *>())
        if (b->text() == "Clean Text") buttons << b;
    // One button for each mode. The order in which they are found does not matter, because the two
    // sources hold different text and each output is compared with its own.
    ASSERT_EQ(buttons.size(), 2);
    ScriptedDialogs boxes; // a failing step would show a box nobody expects
    for (QPushButton *b : buttons) b->click();
    EXPECT_EQ(QString::fromUtf8(read_file(bench.output(false, 2, 2))), "@2\nОбычный.\n");
    EXPECT_EQ(QString::fromUtf8(read_file(bench.output(true, 2, 2))), "@2\nСтруктурный.\n");
}

// A tasks page of the book's material structure: its game information fields start lines of their
// own and stay apart from the prose when lines are joined; a page of no layout is cleaned as it was.
TEST(CleanText, GameInformationLinesOfATasksPageStayApart) {
    CleanBench bench(3, 4);
    QJsonObject profile = default_material_profile();
    // Only page 3 is given the tasks layout. Page 4 repeats the same game line without a layout,
    // so any difference between the two comes from the layout alone.
    profile["pages"] = QJsonObject{{"3", QJsonObject{{"layout", "tasks"}}}};
    save_material_profile(bench.settings, 7, profile);
    const QString saved = bench.file("games.txt", "@3\nЗадача 5\nПартия Белые: Петров Черные: Иванов\nи далее.\n\n"
                                                  "@4\nПартия Белые: Петров Черные: Иванов\nи далее.\n");
    bench.window->extra_text_file_var = saved;
    WUDBookGeneratorWindowTestPeer(*bench.window).clean_extra_text_file();
    const QString text = QString::fromUtf8(read_file(bench.output(false, 3, 4)));
    // On page 3 "Белые:" and "Черные:" each start a line, and "и далее." is not joined to the name
    // before it. Without the layout page 4 must not be split after "Партия".
    EXPECT_TRUE(text.startsWith("@3\nЗадача 5\nПартия\nБелые: Петров\nЧерные: Иванов\nи далее.\n\n@4\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("@4\nПартия\n")) << text.toStdString();
}

// The material pages read the stored profile as the structure window does: completed, and a damaged
// one refused with its fault rather than used as it is.
TEST(CleanText, TheMaterialPagesReadTheValidatedProfile) {
    CleanBench bench(3, 4);
    QJsonObject profile = default_material_profile();
    QJsonObject templates = profile.value("templates").toObject();
    templates.remove("tasks");
    profile["templates"] = templates;
    profile["pages"] = QJsonObject{{"3", QJsonObject{{"layout", "tasks"}}}};
    // Stores the profile directly under its key, without save_material_profile, so that the
    // incomplete version really is what the reader finds. The missing "tasks" template then has to
    // be filled in on reading.
    bench.settings.set(material_profile_key(7), profile);
    const auto owner = WUDBookGeneratorWindowTestPeer(*bench.window).material_owner();
    EXPECT_TRUE(owner.material_profile().value("templates").toObject().value("tasks").isObject());

    profile["pages"] = QJsonObject{{"3", QJsonObject{{"layout", "no such layout"}}}};
    bench.settings.set(material_profile_key(7), profile);
    // The same owner object now meets the changed profile and throws, so it reads the settings on
    // each call and does not keep the profile it returned before.
    EXPECT_THROW(owner.material_profile(), eklo::core::ValueError);
}

// What the Clean Text queue drives: the configured block, the page's template and the book's review
// setting.
TEST(CleanText, TheQueueOwnerConfiguresTheBlockAndReadsTheReviewSetting) {
    CleanBench bench(3, 4);
    QJsonObject profile = default_material_profile();
    // Page 5 has the layout "examples" of its own, which conflicts on purpose with the "tasks"
    // block configured for pages 5–6 below.
    profile["pages"] = QJsonObject{{"5", QJsonObject{{"layout", "examples"}}}};
    save_material_profile(bench.settings, 7, profile);
    auto owner = bench.window->clean_queue_owner();
    EXPECT_FALSE(owner.review_styles()) << "off by default";
    bench.settings.set("wud_material_review_styles_7", true);
    // The owner was created before the setting was changed and still reports the new value, so it
    // looks the setting up when asked.
    EXPECT_TRUE(owner.review_styles());
    // Configuring stores the block as an override in the window, and later page lookups consult
    // it. It starts no cleaning by itself, which is why busy() is still false at the end.
    owner.configure({"tasks", 5, 6});
    ASSERT_TRUE(WUDBookGeneratorWindowTestPeer(*bench.window).material_override().has_value());
    EXPECT_EQ(WUDBookGeneratorWindowTestPeer(*bench.window).material_override()->layout, "tasks");
    EXPECT_EQ(owner.page_template(5).value("relations").toString(), "task_answers")
        << "the configured block's layout wins over the page's own";
    EXPECT_FALSE(owner.busy());
}
