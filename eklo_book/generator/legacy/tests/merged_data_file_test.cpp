/*
 * Checks the JSON file that carries merged tasks from one session to the next. Tasks are written
 * and compared byte for byte, then loaded again and compared as values. Files of the wrong shape
 * must raise an error that names the task at fault, and the last test covers the file name offered
 * for a book text.
 */
#include "eklo_book/generator/legacy/merged_data_file.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

TEST(MergedDataFile, WrittenInMemberOrderAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book_merged_data.json");
    // Task 10 is put in before task 2, yet 2 comes first in the file: the order is by number,
    // while sorting the keys as text would put "10" first. Cyrillic stays readable and line breaks
    // are escaped.
    MergedTasks tasks;
    tasks[10] = MergedTask{"(;C[а])", "@Q\nвопрос", "@C1\nт", "", "", "", "3.sgf", 10};
    tasks[2] = MergedTask{"(;)", "", "", "", "@C2\n2. Неудача", "@TV2\nплохо", "1.sgf", 2};
    write_merged_data_file(path, tasks);
    EXPECT_EQ(
        QString::fromUtf8(core::read_file_bytes(path)),
        "{\n  \"2\": {\n    \"sgf_content\": \"(;)\",\n    \"question\": \"\",\n    \"success_title\": \"\",\n"
        "    \"success_comment\": \"\",\n    \"failure_title\": \"@C2\\n2. Неудача\",\n"
        "    \"failure_comment\": \"@TV2\\nплохо\",\n    \"sgf_file\": \"1.sgf\",\n    \"original_task_number\": 2\n"
        "  },\n  \"10\": {\n    \"sgf_content\": \"(;C[а])\",\n    \"question\": \"@Q\\nвопрос\",\n"
        "    \"success_title\": \"@C1\\nт\",\n    \"success_comment\": \"\",\n    \"failure_title\": \"\",\n"
        "    \"failure_comment\": \"\",\n    \"sgf_file\": \"3.sgf\",\n    \"original_task_number\": 10\n  }\n}");
    EXPECT_EQ(load_merged_data_file(path), tasks);
}

TEST(MergedDataFile, WrongShapes) {
    QTemporaryDir dir;
    const struct {
        const char *what, *json, *error;
    } cases[] = {
        {"a list", "[1, 2]", "Неверный формат файла: ожидается словарь"},
        {"a member that is no object", "{\"1\": {\"sgf_content\": \"x\"}, \"2\": 5}", "Неверные данные для задачи 2"},
        {"a member without SGF", "{\"7\": {\"question\": \"q\"}}", "Отсутствует SGF содержимое для задачи 7"},
    };
    for (const auto &c : cases) {
        core::write_file_atomic(dir.filePath("m.json"), QByteArray(c.json));
        try {
            load_merged_data_file(dir.filePath("m.json"));
            // Does not end the loop, so the remaining cases are still tried.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error)) << c.what;
        }
    }
    // The member "x" is dropped without an error, and "5" has no task number inside.
    core::write_file_atomic(dir.filePath("m.json"),
                            QByteArray("{\"5\": {\"sgf_content\": \"(;)\"}, \"x\": {\"sgf_content\": \"\"}}"));
    const MergedTasks read = load_merged_data_file(dir.filePath("m.json"));
    ASSERT_EQ(read.size(), 1u) << "members named otherwise than by digits are dropped";
    // The number missing from the member is taken from its key.
    EXPECT_EQ(read.at(5).original_task_number, 5);
    EXPECT_THROW(load_merged_data_file(dir.filePath("absent.json")), core::FileNotFoundError);
}

TEST(MergedDataFile, DefaultName) {
    EXPECT_EQ(merged_data_default_name("/books/tesuji.txt"), "tesuji_merged_data.json");
    // Without a text file there is no base name, so the underscore goes too.
    EXPECT_EQ(merged_data_default_name(""), "merged_data.json");
}

} // namespace
} // namespace eklo::book
