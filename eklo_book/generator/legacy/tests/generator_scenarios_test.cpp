// The older generator's scenarios run through the window's buttons, offscreen, with scripted boxes:
// the simple scenario onto a scanned book, the 200 problems workflow from a book text to the block
// pages, the four ZEV-1 steps, and the life-and-death run answered No.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/legacy/scenarios.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator::legacy;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace eklo::book::generator::legacy {

// The window's record of the files its last conversion wrote, as the tests read and set it.
class EkloBookGeneratorGUITestPeer {
public:
    explicit EkloBookGeneratorGUITestPeer(EkloBookGeneratorGUI &window) : w_(window) {}
    // A reference is returned, so a test can assign a list of its own or reset the record to the
    // state before a conversion, as well as read it.
    std::optional<QStringList> &last_converted_sgfs() { return w_._last_converted_sgfs; }

private:
    EkloBookGeneratorGUI &w_;
};

} // namespace eklo::book::generator::legacy

namespace {

// A test gets a fresh folder with a shelf of one book, opens the window on it and works through
// the button labels. The same database is then read through conn, so what the window wrote is
// checked in the tables as well as in its texts.
class GeneratorScenarios : public ::testing::Test {
protected:
    void SetUp() override {
        shelf = dir.filePath("shelf.sqlite");
        conn = Connection::open_sqlite(shelf, {.create = true});
        create_legacy_bookshelf_schema(conn, true);
        conn->run("INSERT INTO Books (Book_ID, title) VALUES (1, 'Задачник')");
        // The window is given the path of the shelf and not this connection, so rows have to be
        // committed here before another connection can see them. scan() commits for the same
        // reason.
        conn->commit();
        // The SGF folder lies inside this one and is not made here; a test that skips the
        // conversion has to make it itself.
        QDir().mkpath(dgr);
    }
    // The book given here is the window's own book. It is separate from book_id_var, which a test
    // can set later, and the two kinds of save differ in which one they use.
    EkloBookGeneratorGUI *open(std::optional<qint64> book, const QString &scenario) {
        auto *w = create_book_generator_window(&main, {}, book);
        w->db_path_var.set(shelf);
        w->scenario_combo->setCurrentText(scenario);
        return w;
    }
    // Finds the button by its exact label, on whatever tab it sits, and takes the first match. The
    // slots run before click() returns, so the boxes they raise must be expected beforehand. A
    // disabled button ignores the click without an error here, and FAIL() leaves this helper but
    // not the test that called it.
    static void click(EkloBookGeneratorGUI *w, const QString &text) {
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->text() == text) {
                b->click();
                return;
            }
        }
        FAIL() << "no button " << text.toStdString();
    }
    // Slots numbered 1..count on a page of book 1, as the editor's page scan leaves them.
    void scan(int page, int count) {
        // OR IGNORE lets a page be scanned again while its row is still there, as page 22 is in
        // the ZEV-1 test after its slots were deleted. Num_Dias starts at 0, so a later 1 shows
        // that a save has counted.
        conn->run("INSERT OR IGNORE INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (1, ?, 0)", {page});
        for (int p = 1; p <= count; ++p)
            conn->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, N_Var) VALUES (1, ?, ?, 0)",
                      {page, p});
        conn->commit();
    }
    // "page/position=diagram name.variant" of the linked slots.
    QStringList links() {
        // The inner join leaves out slots that have no diagram yet, so a test sees what was linked
        // and not what was merely scanned.
        QStringList out;
        for (const auto &r : conn->run("SELECT s.N_Page, s.N_Position, d.Dia_Name, s.N_Var FROM Book_Pages_Dias s JOIN "
                                       "Book_Dias d ON d.Dia_ID = s.Dia_ID ORDER BY s.N_Page, s.N_Position")
                                 .rows)
            out << QString("%1/%2=%3.%4").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    }
    // The text of the three tables a save can touch, compared before and after an action that must
    // leave the book alone. Changes in Books would not show here.
    QString snapshot() {
        QStringList out;
        for (const char *t : {"Book_Dias", "Book_Pages", "Book_Pages_Dias"})
            for (const auto &r : conn->run(QString("SELECT * FROM %1 ORDER BY 1").arg(t)).rows) {
                QStringList cells;
                // NULL is spelled out because toString() would turn it into an empty text, and a
                // slot that went from NULL to "" would look unchanged.
                for (const QVariant &v : r) cells << (v.isNull() ? "null" : v.toString());
                out << QString(t) + ":" + cells.join(",");
            }
        return out.join("\n");
    }
    // A 9×9 position with two stones. The two further stones carry the numbers 1 and 2 and make
    // the line of play; the first of them is the B[ee] that the annotated ZEV-1 file is searched
    // for.
    void dgr_file(const QString &name, bool with_move) {
        DgrBuilder b(9, 9);
        b.stone("cc", 'B').stone("dc", 'W');
        if (with_move) b.stone("ee", 'B', 1).stone("ef", 'W', 2);
        write_bytes(dgr, name, b.bytes());
    }
    void screenshot(EkloBookGeneratorGUI *w, const QString &name) {
        // The result of save() is not looked at, so a picture that can't be written does not fail
        // a test. The folder macro must be a string literal, since it is joined to "/" at compile
        // time.
        w->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/") + name);
    }

    ScriptedDialogs boxes;
    eklo::book::testing::TemporaryDataHome home;
    // Must stay above the path members, whose initialisers use it, and above conn: members are
    // destroyed in reverse order, so the connection is let go before the folder is deleted.
    QTemporaryDir dir;
    QString dgr = dir.filePath("dgr");
    QString sgf = dir.filePath("dgr/SGF");
    QString shelf;
    ConnectionPtr conn;
    QWidget main;
};

// Five diagrams go two to a page from page 10, which needs pages 10 to 12. Page 12 is left
// unscanned at first, so the first save places four and reports the fifth.
TEST_F(GeneratorScenarios, SimpleScenarioConvertsThenSavesTwoPerPageOntoTheScannedPages) {
    for (const char *name : {"1.dgr", "1a.dgr", "2.dgr", "3.dgr", "10.dgr", "11.dgr"}) dgr_file(name, true);
    scan(10, 2);
    scan(11, 2);
    auto *w = open(1, SIMPLE_SCENARIO);
    w->auto_advance_var.set(true);
    w->dgr_folder_var.set(dgr);
    w->sgf_folder_var.set(sgf);
    w->start_page_var.set("10");
    click(w, "Запустить сценарий");
    // Index 3 is the fourth tab: with auto-advance on, this scenario goes from step 1 straight to
    // step 4.
    EXPECT_EQ(w->notebook->current_index(), 3) << "the database tab follows the conversion";
    // ASSERT and not EXPECT, because the loop below dereferences the optional.
    ASSERT_TRUE(EkloBookGeneratorGUITestPeer(*w).last_converted_sgfs());
    QStringList names;
    for (const QString &p : *EkloBookGeneratorGUITestPeer(*w).last_converted_sgfs()) names << QFileInfo(p).fileName();
    // The order is by number, so 10 follows 3 and not 1, and 1a.dgr is not in the list although it
    // was in the folder.
    EXPECT_EQ(names, QStringList({"1.sgf", "2.sgf", "3.sgf", "10.sgf", "11.sgf"}));
    screenshot(w, "legacy_generator_tab4.png");

    boxes.expect(DialogCall::Error, "Отсутствующие страницы");
    click(w, "Сохранить в базу данных");
    EXPECT_EQ(links(), QStringList({"10/1=1.0", "10/2=2.0", "11/1=3.0", "11/2=10.0"}));
    EXPECT_TRUE(w->db_result_text->toPlainText().contains("- 11.sgf: страница 12 не найдена"));
    EXPECT_TRUE(w->db_result_text->toPlainText().contains("РЕШЕНИЕ: Используйте \"Scan Book\" в редакторе"));

    // With page 12 scanned the same save is repeated over the four slots already linked. The
    // report counts all five diagrams again, not just the one that was missing.
    scan(12, 2);
    boxes.expect(DialogCall::Info, "Готово!");
    click(w, "Сохранить в базу данных");
    EXPECT_EQ(links().last(), "12/1=11.0");
    EXPECT_TRUE(w->db_result_text->toPlainText().endsWith(
        "Успешно добавлено 5 диаграмм для книги ID 1\nСтраницы: 10-12 (3 стр.), диаграмм на странице: 2"));
}

TEST_F(GeneratorScenarios, SimpleSaveNeedsTheWindowsOwnBook) {
    auto *w = open(std::nullopt, SIMPLE_SCENARIO);
    // Set by hand to get past the conversion. No 1.sgf exists in this test; the refusal comes
    // before the file matters.
    EkloBookGeneratorGUITestPeer(*w).last_converted_sgfs() = QStringList{"1.sgf"};
    // An ID typed into the field does not help the simple save, which wants the book the window
    // was opened with.
    w->book_id_var.set("1");
    boxes.expect(DialogCall::Error, "Ошибка");
    click(w, "Сохранить в базу данных");
    EXPECT_EQ(boxes.calls().back().message, "Не выбрана книга. Пожалуйста, выберите книгу из списка.");
    // With the record empty the same button asks for merged data instead, so this record decides
    // which of the two saves is run.
    EkloBookGeneratorGUITestPeer(*w).last_converted_sgfs().reset();
    boxes.expect(DialogCall::Error, "Ошибка");
    click(w, "Сохранить в базу данных");
    EXPECT_EQ(boxes.calls().back().message,
              "Нет данных слияния в памяти.\nВыполните слияние на шаге 3 или выберите 'Загрузить из файла слияния'");
}

TEST_F(GeneratorScenarios, TextTabRefusesMissingAndUndecodableFiles) {
    auto *w = open(std::nullopt, PROBLEMS_200_SCENARIO);
    boxes.expect(DialogCall::Error, "Ошибка");
    click(w, "Проверить структуру");
    EXPECT_EQ(boxes.calls().back().message, "Выберите существующий файл с текстом");
    const QString latin1 = dir.filePath("latin1.txt");
    // Not valid UTF-8: the byte 0xd3 opens a two-byte sequence and needs a byte from 0x80 to 0xbf
    // after it, but 0xf1 follows.
    eklo::core::write_file_atomic(latin1, QByteArray("1. \xd3\xf1\xef\xe5\xf5:"));
    w->text_file_var.set(latin1);
    boxes.expect(DialogCall::Error, "Ошибка");
    click(w, "Разметить текст");
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Ошибка разметки: "));
    EXPECT_EQ(w->status_var.get(), "Ошибка разметки");
    // The failed markup leaves no tasks behind, and that is what makes the merge below refuse.
    EXPECT_TRUE(w->parsed_problems.empty());
    boxes.expect(DialogCall::Error, "Ошибка");
    click(w, "Объединить SGF диаграммы с комментариями");
    EXPECT_EQ(boxes.calls().back().message, "Сначала разметьте текст книги на вкладке 2 или создайте файл разметки");
}

TEST_F(GeneratorScenarios, TwoHundredProblemsFromTheBookTextToTheBlockPages) {
    const QString text_file = dir.filePath("tesuji.txt");
    // Three tasks, each with a success and a failure part. The run of empty lines belongs to the
    // case, as it sets the distance between the second header and the third question; closing it
    // up would change what the third task gets.
    eklo::core::write_file_atomic(text_file,
                                  QString("Белые ч1.\nЧёрные.\n1. Успех: да\nверно\n1. Неудача\nнет\n\n"
                                          "2. Успех: ход\nверно\n2. Неудача\nплохо\n\n\n\n\n\n\n\n\nТретья бкт.\n"
                                          "3. Успех: так\nда\n3. Неудача\nнет\n")
                                      .toUtf8());
    // No conversion runs in this test, so the folder and its files are written directly. The first
    // branch of each file is to take the success text and the second the failure text; 10.sgf has
    // no task in the book.
    QDir().mkpath(sgf);
    for (const char *name : {"1.sgf", "2.sgf", "3.sgf", "10.sgf"})
        eklo::core::write_file_atomic(QDir(sgf).filePath(name), QByteArray("(;CA[UTF-8]SZ[9](;B[aa])(;B[bb]))\n"));
    // Pages go in pairs: a question page with two slots, then an answer page with four, two for
    // each of the two tasks.
    for (const int page : {20, 22}) scan(page, 2);
    for (const int page : {21, 23}) scan(page, 4);
    // The single third task takes its question only from lines more than ten below the second header.
    auto *w = open(std::nullopt, PROBLEMS_200_SCENARIO);
    w->text_file_var.set(text_file);
    w->sgf_folder_var.set(sgf);
    click(w, "Разметить текст");
    ASSERT_EQ(w->parsed_problems.size(), 3u) << w->text_result_text->toPlainText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("tesuji_parsed_text.txt")));

    // The markup file written by the step before is what raises this question.
    boxes.expect(DialogCall::YesNo, "Файл разметки найден").answer_with(true);
    click(w, "Объединить SGF диаграммы с комментариями");
    std::vector<std::pair<int, QString>> pairs;
    for (const auto &[n, m] : w->merged_data) pairs.emplace_back(n, m.sgf_file);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, QString>>{{1, "1.sgf"}, {2, "2.sgf"}, {3, "3.sgf"}}));
    // The merge rewrites the file in the SGF folder itself. The question goes to the root and the
    // two answers to the first node of their branches, and "бкт" in the book text has become △.
    EXPECT_EQ(QString::fromUtf8(eklo::core::read_file_bytes(QDir(sgf).filePath("3.sgf"))),
              "(;CA[UTF-8]SZ[9]C[Третья △.](;B[aa]C[3. Успех: так\nда])(;B[bb]C[3. Неудача\nнет]))\n");
    EXPECT_EQ(QString::fromUtf8(eklo::core::read_file_bytes(QDir(sgf).filePath("10.sgf"))),
              "(;CA[UTF-8]SZ[9](;B[aa])(;B[bb]))\n");

    const QString merged_file = dir.filePath("tesuji_merged_data.json");
    boxes.expect(DialogCall::SaveFile, "Сохранить результат слияния").answer_with(merged_file);
    boxes.expect(DialogCall::Info, "Успех");
    click(w, "Сохранить результат слияния");
    // The last call is the success box, so the save box is the one before it. The name it offers
    // is built from that of the text file.
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].file.initial_file, "tesuji_merged_data.json");

    // Emptied so that the three tasks saved below can have come from the file alone.
    w->merged_data.clear();
    w->data_source_var.set("file");
    w->merge_file_var.set(merged_file);
    boxes.expect(DialogCall::Info, "Успех");
    click(w, "Загрузить файл слияния");
    EXPECT_TRUE(w->db_result_text->toPlainText().contains("Загружено задач: 3"));

    // The window has no book of its own here; unlike the simple save, the save of merged tasks
    // accepts the ID from the field.
    w->book_id_var.set("1");
    w->start_page_var.set("20");
    boxes.expect(DialogCall::Info, "Готово!");
    click(w, "Сохранить в базу данных");
    // Task 1 takes 20/1 and 21/1-2, task 2 takes 20/2 and 21/3-4. Task 3 opens the next pair with
    // 22/1 and 23/1-2. Variant 0 is the question, 1 and 2 are the answers.
    EXPECT_EQ(links(), QStringList({"20/1=Задача 1.0", "20/2=Задача 2.0", "21/1=Задача 1.1", "21/2=Задача 1.2",
                                    "21/3=Задача 2.1", "21/4=Задача 2.2", "22/1=Задача 3.0", "23/1=Задача 3.1",
                                    "23/2=Задача 3.2"}));
    EXPECT_TRUE(w->db_result_text->toPlainText().contains("Количество задач: 3, Страницы: 20-21 (2 стр.)"));
}

TEST_F(GeneratorScenarios, Zev1FourStepsOnTheSampleLesson) {
    // Tasks 1 and 2 have an answer file marked "a"; task 3 has none, which stops step 3 until the
    // task is removed.
    dgr_file("1.dgr", false);
    dgr_file("1a.dgr", true);
    dgr_file("2.dgr", false);
    dgr_file("2a.dgr", true);
    dgr_file("3.dgr", false);
    const QString comments = dir.filePath("lesson.txt");
    // The first line becomes the title, @21 and @31 the question and answer pages, %9,9 the board
    // size. The range #1-#6 may reach past the tasks that exist, and an answer runs on over the
    // following lines.
    eklo::core::write_file_atomic(comments, QString("Урок 4\n@21\n@31\n%9,9\n#1-#6 Чёрные начинают\n#Answer 1. Живут.\n"
                                                    "#Answer 2-a. Ко.\nЗатем ...\n")
                                                .toUtf8());
    for (const int page : {21, 22, 23, 31, 32}) scan(page, 1);
    auto *w = open(1, ZEV1_SCENARIO);
    w->dgr_folder_var.set(dgr);
    w->sgf_folder_var.set(sgf);
    // A value for step 2 to replace: the file's @21 has to win over it.
    w->zev1_question_page_var.set("5");

    boxes.expect(DialogCall::Info, "Шаг 1");
    click(w, "ZEV-1: Шаг 1");
    EXPECT_EQ(w->zev1_records.size(), 3);
    EXPECT_EQ(w->zev1_step_colour(1), "green");

    boxes.expect(DialogCall::OpenFile, "Шаг 2: Выберите файл с комментариями к SGF").answer_with(comments);
    boxes.expect(DialogCall::Info, "Шаг 2");
    click(w, "ZEV-1: Шаг 2");
    EXPECT_EQ(w->zev1_question_page_var.get(), "21");
    EXPECT_EQ(w->zev1_answer_page_var.get(), "31");
    EXPECT_TRUE(w->text_result_text->toPlainText().contains("Размер доски: 9×9"));

    boxes.expect(DialogCall::Warning, "Шаг 3");
    click(w, "ZEV-1: Шаг 3");
    EXPECT_EQ(boxes.calls().back().message, "Не найдены варианты для задач: 3\nАннотация остановлена.");
    EXPECT_EQ(w->zev1_step_colour(3), "red");
    // One task without a variant stops the whole step before its output folder is made, so tasks 1
    // and 2 are not annotated either.
    EXPECT_FALSE(QFileInfo::exists(QDir(sgf).filePath("Commented_SGF")));
    screenshot(w, "legacy_generator_step_error.png");

    QFile::remove(QDir(dgr).filePath("3.dgr"));
    QFile::remove(QDir(sgf).filePath("3.sgf"));
    boxes.expect(DialogCall::Info, "Шаг 1");
    // Step 1 rebuilds the records without task 3. Step 2 is not repeated: the comments read before
    // still serve, as the text found in 2.sgf shows.
    click(w, "ZEV-1: Шаг 1");
    boxes.expect(DialogCall::Info, "Шаг 3");
    click(w, "ZEV-1: Шаг 3");
    EXPECT_EQ(w->zev1_step_colour(3), "green");
    const QString annotated = QDir(sgf).filePath("Commented_SGF/2.sgf");
    EXPECT_EQ(w->zev1_sgf_folder_var.get(), QDir(sgf).filePath("Commented_SGF"));
    // The name joins the title and a two-digit task number, the root takes the question of the
    // range, and the answer "2-a" lands on the first move as "a)".
    EXPECT_TRUE(QString::fromUtf8(eklo::core::read_file_bytes(annotated))
                    .contains("GN[Урок 4. Задача №02.]C[Чёрные начинают];B[ee]C[a) Ко.\nЗатем ...]"));

    // A question page without slots leaves the book as it was.
    conn->run("DELETE FROM Book_Pages_Dias WHERE N_Page = 22");
    conn->commit();
    const QString before = snapshot();
    boxes.expect(DialogCall::Error, "Шаг 4");
    click(w, "ZEV-1: Шаг 4 (Запись в БД)");
    // Task 1 had its slots on pages 21 and 31, so equal snapshots show that nothing of it was kept
    // when task 2 failed: the step writes all or nothing.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(w->zev1_step_colour(4), "grey");

    scan(22, 1);
    w->zev1_question_page_var.set("7"); // the comment file's pages win
    boxes.expect(DialogCall::Info, "Шаг 4");
    click(w, "ZEV-1: Шаг 4 (Запись в БД)");
    // One task to a page: task n goes to 20+n with its question and to 30+n with its answer. The
    // double dot is the one that ends the diagram's name followed by the separator of links().
    EXPECT_EQ(links(), QStringList({"21/1=Урок 4. Задача №01..0", "22/1=Урок 4. Задача №02..0",
                                    "31/1=Урок 4. Задача №01..1", "32/1=Урок 4. Задача №02..1"}));
    EXPECT_EQ(
        conn->run("SELECT group_concat(N_Page || ':' || Num_Dias) FROM Book_Pages WHERE N_Page IN (21, 22, 31, 32)")
            .rows[0][0]
            .toString(),
        "21:1,22:1,31:1,32:1");
    EXPECT_EQ(w->zev1_step_colour(4), "green");
    EXPECT_EQ(w->start_page_var.get(), "21");
    for (int tab = 0; tab < 4; ++tab) {
        w->notebook->select(tab);
        screenshot(w, QString("legacy_generator_tab%1_zev1.png").arg(tab + 1));
    }
}

TEST_F(GeneratorScenarios, LifeAndDeathRunAnsweredNoChangesNothing) {
    auto *w = open(1, eklo::book::MAV_LD_SCENARIO);
    const QString before = snapshot();
    // The answer is No, so neither the tables nor the status line may change.
    boxes.expect(DialogCall::YesNo, "Mav L&D Vol.1").answer_with(false);
    click(w, "Запустить сценарий");
    EXPECT_TRUE(boxes.calls().back().message.contains("Book_ID: 1\nDGR: "));
    EXPECT_EQ(w->status_var.get(), "Готов к работе");
    EXPECT_EQ(snapshot(), before);

    boxes.expect(DialogCall::YesNo, "Mav L&D Vol.1").answer_with(true);
    boxes.expect(DialogCall::Error, "Mav L&D");
    click(w, "Запустить сценарий");
    // The editor's import runs on the folder the question named; without it nothing changes.
    const QString asked = boxes.calls()[boxes.calls().size() - 2].message;
    const QString folder = asked.section("DGR: ", 1).section('\n', 0, 0);
    EXPECT_EQ(boxes.calls().back().message, "Сценарий не выполнен:\nDGR folder not found: " + folder);
    EXPECT_EQ(w->status_var.get(), "Mav L&D: ошибка");
    EXPECT_EQ(snapshot(), before);

    // No YesNo box is expected here: an ID that is no number is refused before the question,
    // although the window has a book of its own.
    w->book_id_var.set("x");
    boxes.expect(DialogCall::Error, "Mav L&D");
    click(w, "Запустить сценарий");
    EXPECT_EQ(boxes.calls().back().message, "Не удалось определить Book_ID.");
}

TEST_F(GeneratorScenarios, DescriptionWindowShowsTheScenarioWithoutMarks) {
    auto *w = open(1, PROBLEMS_200_SCENARIO);
    eklo::toolkit::TopWindow *shown = w->show_scenario_description();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "Описание сценария: 200 problems");
    const QString text = shown->findChild<QPlainTextEdit *>()->toPlainText();
    EXPECT_TRUE(text.startsWith("200 problems\nПолный цикл")) << text.toStdString();
    EXPECT_FALSE(text.contains("**"));
    // Running this scenario raises an information box and shows the text tabs; the steps
    // themselves are left to the user.
    boxes.expect(DialogCall::Info, "Сценарий 200 problems");
    click(w, "Запустить сценарий");
    EXPECT_TRUE(w->text_tabs_shown());
}

} // namespace
