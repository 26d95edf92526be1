/*
 * Feeds small lesson texts to the comment file parser and checks the title, pages, board, ranges,
 * description and answers it returns. One full sample covers the usual layout and is later written
 * to disk to test the file variant, two tables cover unusual headers and texts that must be
 * refused. A refused text gives an empty optional, so the tests assert a result before reading its
 * fields.
 */
#include "eklo_book/generator/legacy/zev1_comment_file.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// Joins the parts with line breaks and adds none at the end, so the last part is also the last
// line parsed.
QString lines(std::initializer_list<const char *> parts) {
    QStringList out;
    for (const char *p : parts) out << QString::fromUtf8(p);
    return out.join(u'\n');
}

// The lesson of the examples: title, two page markers, a 9x9 board, one range and two answers.
const QString SAMPLE = lines({"\uFEFF(@ служебная строка", "", "Урок 4", "@21", "@31", "%9,9",
                              "#1-#6 Чёрные начинают ч1", "#Answer 1. Живут.", "#Answer 2-a. Ко.", "Затем ...", "",
                              "(@ пропуск", "@99", "#Answer 2-Б. Белые живут.", "%13,13"});

TEST(Zev1CommentFile, SampleLesson) {
    const auto f = parse_zev1_comment_text(SAMPLE);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->lesson_title, "Урок 4");
    EXPECT_EQ(f->lesson_number, 4);
    EXPECT_EQ(f->question_start_page, 21);
    EXPECT_EQ(f->answer_start_page, 31);
    EXPECT_EQ(f->board_width, 9);
    EXPECT_EQ(f->board_height, 9);
    EXPECT_EQ(f->ranges, (QList<Zev1Range>{{1, 6, "Чёрные начинают ❶"}}));
    EXPECT_EQ(f->description, "Чёрные начинают ❶") << "no general line: the first range's caption";
    // Number 2 has two answer lines, 2-a and 2-Б, yet appears once here and counts as one task.
    EXPECT_EQ(f->answer_numbers, (QList<int>{1, 2}));
    EXPECT_EQ(f->answers_list.at(1), QStringList({"Живут."}));
    // The marker @99 and the "(@" line vanish from the answer, but "%13,13" stays as text because
    // a board size is recognised only before the first #Answer line.
    EXPECT_EQ(f->answers_list.at(2), QStringList({"a) Ко.\nЗатем ...", "б) Белые живут.\n%13,13"}));
    EXPECT_EQ(f->answers.at(2), "a) Ко.\nЗатем ...\nб) Белые живут.\n%13,13");
    EXPECT_EQ(f->total_tasks, 2);
}

// In the second case a bare "#Answer" ends the header without opening an answer. It joins the
// general lines, and ranges are still collected until "#Answer 7-Q." matches in full.
TEST(Zev1CommentFile, HeaderForms) {
    const struct {
        const char *what;
        QString text;
        QString description;
        QList<Zev1Range> ranges;
        std::optional<int> lesson;
        QStringList answers_of_7;
    } cases[] = {
        {"an en dash range and general lines joined by blanks",
         lines({"Lesson seven", "Общее замечание", "#7 – #12 Белые бкт", "второе", "#Answer 7. ч3"}),
         "Общее замечание второе",
         {{7, 12, "Белые △"}},
         std::nullopt,
         {"❸"}},
        {"ranges and general lines between the header and the first answer",
         lines({"урок 12.", "#Answer", "#1-#2 Поздно", "поздняя строка", "#Answer 7-Q.", "#Answer 7."}),
         "#Answer поздняя строка",
         {{1, 2, "Поздно"}},
         12,
         {"q)", "Ответ 7"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = parse_zev1_comment_text(c.text);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->description, c.description);
        EXPECT_EQ(f->ranges, c.ranges);
        EXPECT_EQ(f->lesson_number, c.lesson);
        EXPECT_EQ(f->answers_list.at(7), c.answers_of_7);
    }
}

// The lower-case "#answer 1." never ends the header, since that test is case-sensitive, so it is
// taken as a header line and no answer is found.
TEST(Zev1CommentFile, UnusableFiles) {
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"no title", lines({"", "(@ только служебное", "  "})},
        {"no answer", lines({"Урок 1", "#1-#3 Чёрные"})},
        {"answers in lower case only", lines({"Урок 1", "#answer 1. Живут."})},
        {"an #Answer line that never matches", lines({"Урок 1", "#Answer без номера"})},
    };
    for (const auto &c : cases) EXPECT_FALSE(parse_zev1_comment_text(c.text)) << c.what;
    EXPECT_FALSE(parse_zev1_comment_file("/nonexistent/comments.txt"));
    QTemporaryDir dir;
    core::write_file_atomic(dir.filePath("c.txt"), SAMPLE.toUtf8());
    EXPECT_EQ(parse_zev1_comment_file(dir.filePath("c.txt"))->answer_start_page, 31);
}

} // namespace
} // namespace eklo::book
