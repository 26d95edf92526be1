// The older generator window: fields and their defaults, the scenario row hiding and showing the
// text tabs, the ZEV-1 page synchronisation, the book pick list, the DGR batch conversion and the
// natural order of its file lists.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/generator/legacy/scenarios.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator::legacy;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Looks the button up by its exact caption and gives null if there is none. The tests click the
// result directly, so the caption they pass must match the window's.
QPushButton *button_of(QWidget *window, const QString &text) {
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Creates a small database with a Books table. Each row is pasted into the INSERT as SQL, so it
// brings its own quotes and follows the column order: id, title, author, publisher. The path is
// returned so that a call can be set straight into the window's field.
QString make_shelf(const QString &path, const QStringList &rows) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    {
        Transaction tx(c);
        // The inner scope ends the transaction before the connection is closed; the window then
        // opens the file by its path.
        c->execute("CREATE TABLE Books (Book_ID INTEGER PRIMARY KEY, title TEXT, author TEXT, publisher TEXT)");
        for (const QString &row : rows) c->execute("INSERT INTO Books VALUES (" + row + ")");
    }
    c->close();
    return path;
}

} // namespace

TEST(LegacyGenerator, OpensWithItsDefaultsAndTheSimpleScenarioHidesTheTextTabs) {
    // Declared first so that it is destroyed last, after the windows that were opened under it.
    eklo::book::testing::TemporaryDataHome home;
    QWidget main;
    auto *window = create_book_generator_window(&main, {{"unused", 1}});
    EXPECT_EQ(window->windowTitle(), "Служебная программа eklo_book_generator");
    EXPECT_EQ(window->size(), QSize(800, 700));
    EXPECT_EQ(window->book_label, nullptr) << "no book, no label";
    EXPECT_EQ(window->book_id_var.get(), "1");
    EXPECT_EQ(window->status_var.get(), "Готов к работе");
    EXPECT_EQ(window->db_path_var.get(), QDir::fromNativeSeparators(get_bookshelf_db_path()));
    EXPECT_EQ(window->zev1_question_page_var.get(), "1");
    EXPECT_EQ(window->zev1_answer_page_var.get(), "11");
    EXPECT_EQ(window->data_source_var.get(), "memory");
    ASSERT_EQ(window->notebook->count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window->notebook->tabText(i), EkloBookGeneratorGUI::TAB_TITLES[i]);

    // The shared scenario table's names; ZEV-1 is chosen first.
    EXPECT_EQ(window->scenario_combo->count(), scenario_manager().get_scenario_names().size());
    // ZEV-1 is the second row of the table, so this shows a choice by name and not simply the
    // first entry.
    EXPECT_EQ(window->scenario_var.get(), ZEV1_SCENARIO);
    EXPECT_TRUE(window->text_tabs_shown());
    // Set before the tabs are hidden, so that the check after they return proves the text survived
    // the round trip.
    window->text_file_var.set("/books/tesuji.txt");
    window->scenario_combo->setCurrentText(SIMPLE_SCENARIO);
    EXPECT_FALSE(window->text_tabs_shown());
    window->scenario_combo->setCurrentText(PROBLEMS_200_SCENARIO);
    EXPECT_TRUE(window->text_tabs_shown());
    // The tabs must return to their old places 1 and 2, between the conversion and database tabs,
    // not at the end.
    EXPECT_EQ(window->notebook->indexOf(window->text_tab_frame), 1);
    EXPECT_EQ(window->notebook->indexOf(window->merge_tab_frame), 2);
    EXPECT_EQ(window->notebook->tabText(1), EkloBookGeneratorGUI::TAB_TITLES[1]);
    EXPECT_EQ(window->text_file_var.get(), "/books/tesuji.txt") << "hidden tabs keep their content";
    // Keeps a picture of the window for viewing; the result of the save is not checked.
    window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/legacy_generator.png"));
    // The earlier switches went through the combo box; this one sets the variable, and the tabs
    // must follow that route too.
    window->scenario_var.set(SIMPLE_SCENARIO);
    EXPECT_FALSE(window->text_tabs_shown());

    // Closing destroys the window.
    QPointer<EkloBookGeneratorGUI> alive(window);
    window->on_closing();
    // No event loop runs in the test, so a deferred deletion has to be delivered by hand before
    // the pointer can be seen to go null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST(LegacyGenerator, TheScenarioTableChoosesZev1AndAFailingOneFallsBack) {
    eklo::book::testing::TemporaryDataHome home;
    // The names come from a function passed in, which lets the test replace the shared table and,
    // further down, make it fail.
    EkloBookGeneratorGUI with_table(nullptr, {}, 12, [] {
        return QStringList{SIMPLE_SCENARIO, ZEV1_SCENARIO, PROBLEMS_200_SCENARIO};
    });
    EXPECT_EQ(with_table.scenario_var.get(), ZEV1_SCENARIO);
    EXPECT_TRUE(with_table.text_tabs_shown());
    // The label exists because a book id was given; with none, as in the test above, it is null.
    // ASSERT stops the test before the null would be used.
    ASSERT_NE(with_table.book_label, nullptr);
    EXPECT_EQ(with_table.book_label->text(), "Выбрана книга ID: 12");
    EXPECT_EQ(with_table.book_id_var.get(), "12");

    // A table that fails, or gives nothing, leaves the two fallbacks with the simple one chosen.
    for (const std::function<QStringList()> &names :
         {std::function<QStringList()>([]() -> QStringList { throw std::runtime_error("no table"); }),
          std::function<QStringList()>([] { return QStringList(); })}) {
        // Neither a thrown exception nor an empty list may escape the constructor. ZEV-1 is not
        // chosen here, so the window opens with the text tabs hidden.
        EkloBookGeneratorGUI fallback(nullptr, {}, std::nullopt, names);
        EXPECT_EQ(fallback.scenario_combo->count(), 2);
        EXPECT_EQ(fallback.scenario_combo->itemText(1), PROBLEMS_200_SCENARIO);
        EXPECT_EQ(fallback.scenario_var.get(), SIMPLE_SCENARIO);
        EXPECT_FALSE(fallback.text_tabs_shown());
    }
}

TEST(LegacyGenerator, TheRefreshButtonSetsTheZev1PagesFromTheStartPage) {
    eklo::book::testing::TemporaryDataHome home;
    EkloBookGeneratorGUI window(nullptr, {});
    // Start page, then the expected question and answer pages. The answer page is the question
    // page plus 10, so 7 gives 17. Text that is no number, or empty, counts as 1, and spaces
    // around a number are ignored.
    const QList<std::tuple<QString, QString, QString>> cases{
        {"7", "7", "17"}, {"x", "1", "11"}, {"", "1", "11"}, {" 40 ", "40", "50"}};
    for (const auto &[start, question, answer] : cases) {
        // One window serves all the cases, so "x" after "7" also shows that bad input resets the
        // pages and does not leave the old ones standing.
        window.start_page_var.set(start);
        button_of(&window, "↻")->click();
        EXPECT_EQ(window.zev1_question_page_var.get(), question) << start.toStdString();
        EXPECT_EQ(window.zev1_answer_page_var.get(), answer) << start.toStdString();
    }
}

TEST(LegacyGenerator, TheBookListSetsOnlyTheTargetBookId) {
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    // Opened for book 5, so that the end of the test can tell the window's own book from the one
    // picked in the list.
    EkloBookGeneratorGUI window(nullptr, {}, 5);
    {
        // A fresh set of scripted dialogs for each block keeps calls()[0] the message of that
        // block.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Ошибка");
        window.db_path_var.set(dir.filePath("missing.sqlite"));
        EXPECT_EQ(window.show_books_list(), nullptr);
        EXPECT_EQ(boxes.calls()[0].message, "Файл базы данных не найден");
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Информация");
        window.db_path_var.set(make_shelf(dir.filePath("empty.sqlite"), {}));
        EXPECT_EQ(window.show_books_list(), nullptr);
        EXPECT_EQ(boxes.calls()[0].message, "В базе данных нет книг");
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Ошибка");
        // The file exists, so the check for a missing file passes and the failure comes from
        // reading it. The test compares just the start of the message, because the rest is the
        // reason reported for the failure.
        window.db_path_var.set(dir.filePath("not_a_db.sqlite"));
        QFile junk(window.db_path_var.get());
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("this is no database file, only text that fills more than one header of one");
        junk.close();
        EXPECT_EQ(window.show_books_list(), nullptr);
        EXPECT_TRUE(boxes.calls()[0].message.startsWith("Ошибка при загрузке списка книг: "))
            << boxes.calls()[0].message.toStdString();
    }

    // Book 9 is inserted before book 2, and its publisher is NULL; the list is still expected to
    // start with 2.
    window.db_path_var.set(
        make_shelf(dir.filePath("shelf.sqlite"), {"9, 'Второй', 'Б', NULL", "2, 'Первый', 'А', 'Изд'"}));
    eklo::toolkit::TopWindow *list = window.show_books_list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "Книги в базе данных");
    EXPECT_EQ(list->size(), QSize(600, 400));
    auto *table = list->findChild<eklo::toolkit::TreeTable *>();
    ASSERT_NE(table, nullptr);
    const QStringList rows = table->children();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(table->values(rows[0]), (QStringList{"2", "Первый", "А", "Изд"})) << "in id order";
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Предупреждение");
        // Nothing is selected yet: the click must warn and leave the list open, since the same
        // list is used again below.
        button_of(list, "Выбрать")->click();
        EXPECT_EQ(boxes.calls()[0].message, "Выберите книгу из списка");
    }
    // The second row is book 9, as the first was checked to be book 2.
    table->selection_set({rows[1]});
    QPointer<eklo::toolkit::TopWindow> open(list);
    button_of(list, "Выбрать")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull()) << "the list closes";
    EXPECT_EQ(window.book_id_var.get(), "9");
    // Picking a book changes the target id field alone; the window's current book and its label
    // stay at 5.
    EXPECT_EQ(window.current_book_id, 5);
    EXPECT_EQ(window.book_label->text(), "Выбрана книга ID: 5");
}

TEST(LegacyGenerator, TheBatchConversionChecksItsFoldersAndReportsTheConverter) {
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    EkloBookGeneratorGUI window(nullptr, {});
    struct Case {
        QString dgr, sgf, message;
    };
    // Two cases leave one folder empty. The third fills in both, so it gets past that check and
    // fails on the DGR folder that does not exist.
    const QList<Case> refused{{dir.path(), "", "Выберите папки для DGR и SGF файлов"},
                              {"", dir.path(), "Выберите папки для DGR и SGF файлов"},
                              {dir.filePath("none"), dir.filePath("out"), "Папка с DGR файлами не существует"}};
    for (const Case &c : refused) {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Ошибка");
        window.dgr_folder_var.set(c.dgr);
        window.sgf_folder_var.set(c.sgf);
        button_of(&window, "Конвертировать все DGR файлы")->click();
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        // Refusal must come before the work begins, so the status still has its opening text.
        EXPECT_EQ(window.status_var.get(), "Готов к работе") << "nothing started";
    }
    // The folder exists but is empty, so the checks pass and the converter runs with nothing to
    // do.
    QDir(dir.path()).mkpath("empty");
    window.dgr_folder_var.set(dir.filePath("empty"));
    window.sgf_folder_var.set(dir.filePath("out"));
    window.convert_dgr_batch();
    // Finding no files is told in the report, as an error line beside a count of 0, and the step
    // still ends with the finished status.
    EXPECT_EQ(
        window.dgr_result_text->toPlainText(),
        "Конвертация DGR деревьев завершена!\nОбработано деревьев: 0\n\nОшибки:\n- В папке не найдено DGR файлов");
    EXPECT_EQ(window.status_var.get(), "Конвертация DGR завершена");
}

TEST(LegacyGenerator, AStepCancelledAtItsChooserLeavesTheWindowUsable) {
    eklo::book::testing::TemporaryDataHome home;
    EkloBookGeneratorGUI window(nullptr, {});
    ScriptedDialogs boxes;
    // The chooser is expected but given no folder to return, which plays the user cancelling it.
    boxes.expect(DialogCall::Directory, "Шаг 1: Выберите папку с DGR файлами задач ZEV-1");
    button_of(&window, "ZEV-1: Шаг 1")->click();
    // Exactly one dialog: after the cancel, no further question and no error box may follow.
    EXPECT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(window.dgr_folder_var.get(), "");
    EXPECT_EQ(window.status_var.get(), "Готов к работе");
    EXPECT_EQ(window.zev1_step_colour(1), "grey");
}

TEST(NaturalOrder, DigitRunsByValueCaseIgnoredComponentByComponent) {
    // The equal pair keeps its input order. Folder 9 comes before folder 10 whatever the file
    // names, and "a/bc" precedes "ab/c" because the first component decides.
    const QList<std::pair<QStringList, QStringList>> cases{
        {{"a2.sgf", "A10.sgf", "a1.sgf"}, {"a1.sgf", "a2.sgf", "A10.sgf"}},
        {{"10.sgf", "2.sgf"}, {"2.sgf", "10.sgf"}},
        {{"Problem3.sgf", "problem3.sgf"}, {"Problem3.sgf", "problem3.sgf"}},
        {{"/b/10/x.sgf", "/b/9/z.sgf", "/b/9/y.sgf"}, {"/b/9/y.sgf", "/b/9/z.sgf", "/b/10/x.sgf"}},
        {{"ab/c", "a/bc"}, {"a/bc", "ab/c"}},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(natsorted_paths(input), expected) << input.join(' ').toStdString();
    // False in both directions means the two names are equal; the sorted list alone could not tell
    // that from one being smaller.
    EXPECT_FALSE(natural_path_less("Problem3.sgf", "problem3.sgf"));
    EXPECT_FALSE(natural_path_less("problem3.sgf", "Problem3.sgf"));
}
