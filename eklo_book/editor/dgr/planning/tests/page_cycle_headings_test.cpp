/*
 * Finds captions such as "Задача 5" in page text and gives their type and number to the board
 * frames of the page. The text is first split so that a task or answer caption after a sentence
 * end gets its own line, then the headings are read with their line numbers, and notes that only
 * repeat a caption can be set aside. Frames are put in reading order and paired with the headings
 * of their page when the counts agree. The result lands in the profile fields of a frame's extra
 * data, where a source of "manual" protects earlier values.
 */
#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
namespace dp = eklo::book::editor::diagram_profiles;
using eklo::book::editor::BookTarget;

namespace {

QJsonObject scope() { return dp::effective(dp::defaults(), 1); }

// The link id is built from page and position, so board(2, 1) is 201 and the expected strings can
// be read without a lookup.
BookTarget board(int page, int position, double x, double y, QVariantMap extra = {}) {
    BookTarget f;
    f.page = page;
    f.position = position;
    f.link_id = page * 100 + position;
    f.box = {x, y, x + 100, y + 100};
    f.extra = std::move(extra);
    return f;
}

// "line:type number" of each heading.
QStringList shown(const QList<pcs::NamedHeading> &headings) {
    QStringList out;
    for (const auto &[line, hit] : headings)
        out << QStringLiteral("%1:%2 %3").arg(line).arg(hit.kind.value("id").toString(), hit.number);
    return out;
}

// "link type number source" of each record.
QStringList profiles(const QList<BookTarget> &records) {
    QStringList out;
    // The trim leaves a frame without profile fields as its bare link id, such as "201".
    for (const BookTarget &r : records)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(r.link_id)
                   .arg(r.extra.value("profile_type_id").toString(), r.extra.value("profile_number").toString(),
                        r.extra.value("profile_source").toString())
                   .trimmed();
    return out;
}

// A split needs both a sentence end, here a period, semicolon, exclamation mark or line end, and a
// capitalised task or answer caption after it. In the second case "Ход 5" also follows a period
// but stays on its line. The spaces at the split are swallowed, and CRLF comes out as LF.
TEST(TaskHeadingSeparation, CaptionsAfterASentenceEndStartTheirOwnLine) {
    const struct {
        const char *text, *separated;
    } cases[] = {
        {"Белые начинают.  Задача 5 Чёрные живут?", "Белые начинают.\nЗадача 5 Чёрные живут?"},
        {"Ход 3; Ответ 4. Ход 5! Ответ 6", "Ход 3;\nОтвет 4. Ход 5!\nОтвет 6"},
        {"Смотри Задача 5 выше", "Смотри Задача 5 выше"},                           // no sentence end before it
        {"Так решается задача 5.", "Так решается задача 5."},                       // not a capital letter
        {"Белые начинают. Диа. 5 показывает", "Белые начинают. Диа. 5 показывает"}, // not a task or answer
        {"Задача 1\r\nТекст. Ответ 1", "Задача 1\nТекст.\nОтвет 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pcs::separate_task_headings(QString::fromUtf8(c.text), scope()), QString::fromUtf8(c.separated))
            << c.text;
}

TEST(NamedHeadings, HeadingLinesThatBeginWithANamedCaption) {
    const QString text = QString::fromUtf8("[H2] Глава 1\n"
                                           "Диа. 1\n"
                                           "Диаграмма 2 показывает, что белые живут без всякого сомнения, и это "
                                           "видно сразу.\n"
                                           "**Задача 12**\n"
                                           "[D1] @DIAGRAM3:Фиг. 2@\n"
                                           "Белые начинают. Ответ 7\n"
                                           "Справочная диаграмма 4\r\n"
                                           "[D1] @DIAGRAM4:@Диа. 6\r\n"
                                           "@DIAGRAM5:@");
    EXPECT_EQ(shown(pcs::named_diagram_headings(text, scope())),
              QStringList({"1:diagram 1", "3:task 12", "4:figure 2", "6:answer 7", "8:diagram 6"}))
        << "line numbers count the separated lines; prose and reference diagrams are left out";
}

TEST(PrimaryCaptionHeadings, MovePlacementNotesThatRepeatACaptionAreSetAside) {
    const QString text = QString::fromUtf8("Диа. 1\nДиа. 2\nДиа. 1: ① на △.\n");
    const QList<pcs::NamedHeading> all = pcs::named_diagram_headings(text, scope());
    ASSERT_EQ(shown(all), QStringList({"0:diagram 1", "1:diagram 2", "2:diagram 1"}));
    // The last argument is the number of headings wanted. Three were found, so 2 is reached by
    // dropping the one note that repeats "Диа. 1". That cannot bring the count down to 1, so in
    // that case nothing is dropped.
    EXPECT_EQ(shown(pcs::primary_caption_headings(text, all, scope(), 2)), QStringList({"0:diagram 1", "1:diagram 2"}));
    EXPECT_EQ(shown(pcs::primary_caption_headings(text, all, scope(), 3)), shown(all)) << "counts already agree";
    EXPECT_EQ(shown(pcs::primary_caption_headings(text, all, scope(), 1)), shown(all)) << "not explained exactly";
    // Here the note names number 3, which no other heading has. Dropping it would lose a caption,
    // so all three stay even though two are wanted.
    const QString unrepeated = QString::fromUtf8("Диа. 1\nДиа. 2\nДиа. 3: ❶ at ●a\n");
    const QList<pcs::NamedHeading> three = pcs::named_diagram_headings(unrepeated, scope());
    EXPECT_EQ(pcs::primary_caption_headings(unrepeated, three, scope(), 2).size(), 3)
        << "a note whose caption no ordinary heading has stays";
}

TEST(FrameProfiles, FramesInReadingOrderTakeTheHeadingsOfTheirPage) {
    // Page 1: position 1 stands right of position 2 on one row, position 3 below them.
    QList<BookTarget> records = {
        board(1, 1, 200, 0),
        board(1, 2, 0, 10),
        board(1, 3, 0, 200),
        board(2, 1, 0, 0, {{"profile_type_id", "task"}, {"profile_number", "9"}, {"profile_source", "analyze"}}),
        board(2, 2, 0, 200, {{"profile_type_id", "task"}, {"profile_number", "3"}, {"profile_source", "manual"}}),
        board(3, 1, 0, 0, {{"profile_type_id", "diagram"}, {"profile_number", "1"}, {"profile_source", "manual"}}),
        board(3, 2, 200, 0)};
    // On page 1 the reading order is 102, 101, 103, since a 10 unit offset still counts as one
    // row, so 102 takes the first heading. Page 2 has one heading for two frames and is not
    // paired: the old "analyze" profile of 201 is cleared and the manual one of 202 stays. On page
    // 3 the manual frame keeps its own number but still uses up "Диа. 7", which leaves "Фиг. 8"
    // for 302.
    const QMap<int, QString> texts = {
        {1, QString::fromUtf8("Задача 1\nТекст.\nЗадача 2\r\nОтвет 1")},
        {2, QString::fromUtf8("Задача 4")},
        {3, QString::fromUtf8("Диа. 7\nФиг. 8")},
    };
    const QStringList warnings = pcs::analyze_frame_profiles(records, texts);
    EXPECT_EQ(warnings, QStringList({QString::fromUtf8("Страница 2: заголовков диаграмм/задач/ответов 1, рамок 2; "
                                                       "автоматически не сопоставлено.")}));
    EXPECT_EQ(profiles(records), QStringList({"101 task 2 analyze", "102 task 1 analyze", "103 answer 1 analyze", "201",
                                              "202 task 3 manual", "301 diagram 1 manual", "302 figure 8 analyze"}));
    // A page missing from the texts counts as zero headings against one frame, hence the warning.
    QList<BookTarget> blank = {board(4, 1, 0, 0)};
    EXPECT_EQ(pcs::analyze_frame_profiles(blank, {}).size(), 1) << "a page without text has no headings";
}

TEST(FrameProfiles, AMixedLayoutNumbersTasksByTheSchemeAndPairsAnswers) {
    // These frames already carry a role and a task number, unlike the ones in the test above.
    const auto walked = [](int position, double y, const char *role, int task) {
        return board(1, position, 0, y, {{"role", role}, {"task", task}});
    };
    QList<BookTarget> records = {walked(1, 0, "task", 5), walked(2, 200, "answer", 5), walked(3, 400, "answer", 5)};
    const QMap<int, QString> texts = {{1, QString::fromUtf8("Задача 5\nХод чёрных.\nОтвет 1\nОтвет 2")}};
    EXPECT_TRUE(pcs::analyze_inline_profiles(records, texts).isEmpty());
    // The task takes its number from its own task field, marked "scheme". The answers take theirs
    // from the answer headings, paired from top to bottom.
    EXPECT_EQ(profiles(records), QStringList({"101 task 5 scheme", "102 answer 1 analyze", "103 answer 2 analyze"}));
}

} // namespace
