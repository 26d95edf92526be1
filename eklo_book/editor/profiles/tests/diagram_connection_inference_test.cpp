/*
 * Checks how relations between diagram frames are inferred from saved page texts. Each case
 * supplies frame rows, a text per page and, if needed, page layouts; the tokens in the texts lead
 * to the rows by page and position, and the wording around them decides role and group. The first
 * test compares a short summary of the records, the second the fields that the summary leaves out.
 */
#include "eklo_book/editor/profiles/diagram_connection_inference.h"

#include "eklo_core/testing/qt_printers.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace eklo::book::editor::diagram_connection_inference;

namespace {

FrameRow frame(qint64 link, int page, int position, const char *dia_name = "") {
    FrameRow f;
    f.link_id = link;
    f.page = page;
    f.position = position;
    // The left edge equals the position, so frames of one page have different boxes: position 2
    // gives 2, 0, 102, 100.
    f.box = {double(position), 0, double(position) + 100, 100};
    f.dia_name = QString::fromUtf8(dia_name);
    return f;
}

// "link role n_var task/root" per record.
QStringList summary(const QList<RelationRecord> &records) {
    QStringList out;
    for (const RelationRecord &r : records)
        out << QStringLiteral("%1 %2 %3 %4/%5")
                   .arg(r.link_id)
                   .arg(r.role.value_or("?"))
                   .arg(r.n_var && *r.n_var ? QString::number(**r.n_var) : QStringLiteral("null"))
                   .arg(r.task.value_or(-1))
                   .arg(r.task_link_id.value_or(-1));
    return out;
}

// Texts are keyed by page number, and the expected lines follow the order of the returned records.
struct Case {
    const char *name;
    QList<FrameRow> rows;
    QMap<int, QString> texts;
    QByteArray layouts; // JSON of the pages map, or empty
    QStringList expected;
};

QString u(const char *text) { return QString::fromUtf8(text); }

} // namespace

// A running answer heading or base caption carries over to later tokens, also on the next page. In
// the first case the heading for task 2 on page 2 turns links 3 and 4 into answers 1 and 2 under
// link 2, while task 1 has no answer and yields no record.
TEST(ConnectionInference, ReadsGroupsOutOfPageTexts) {
    // In the base case link 4 joins from page 2 as number 2, because n_var counts the joined
    // members and not the printed 3; link 3, captioned as a variation, gets no record. Variations
    // count once the page layout is "examples", as the next case shows for page 1 but not page 2.
    // In the last case two captions say 4, and the imported name "book-3_0123abcd" makes link 1
    // task 3, which the answer on page 2 then finds.
    const QList<Case> cases = {
        {"a task and its answers under the answer heading of a later page",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 2, 1), frame(4, 2, 2)},
         {{1, u("@DIAGRAM1:Задача 1@\n@DIAGRAM2:Задача 2@")},
          {2, u("## Ответ на задачу 2\n@DIAGRAM1:Диаграмма 1@\n@DIAGRAM2:Диаграмма 2@")}},
         {},
         {"2 task 0 2/2", "3 answer 1 2/2", "4 answer 2 2/2"}},
        {"a label of the answer word and a number is both heading and answer",
         {frame(1, 1, 1), frame(2, 1, 2)},
         {{1, u("@DIAGRAM1:Задача 4@\nТекст.\n@DIAGRAM2:Решение 4@")}},
         {},
         {"1 task 0 4/1", "2 answer 1 4/1"}},
        {"the answer word followed directly by a number is no heading",
         {frame(1, 1, 1), frame(2, 1, 2)},
         {{1, u("@DIAGRAM1:Задача 4@\nОтвет 4\n@DIAGRAM2:Диаграмма 2@")}},
         {},
         {}},
        {"an answer before its task and a chapter heading end the running answer",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 3)},
         {{1, u("Ответ на задачу 7\n@DIAGRAM1:Диа 1@\n@DIAGRAM2:Задача 7@\nОтветы на задачи 7\n# Глава\n"
                "@DIAGRAM3:Диа 3@")}},
         {},
         {}},
        {"a base caption opens a group that numbered captions and variations join",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 3), frame(4, 2, 1)},
         {{1, u("[D1] @DIAGRAM1:Позиция@\n**@DIAGRAM2:Диаграмма 2@**\n@DIAGRAM3:Вариант 1@")},
          {2, u("@DIAGRAM1:@ Диа. 3а: продолжение")}},
         {},
         {"1 base 0 1/1", "2 diagram 1 1/1", "4 diagram 2 1/1"}},
        {"variations and game records count on example pages only",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 2, 1), frame(4, 2, 2)},
         {{1, u("@DIAGRAM1:Запись партии@\n@DIAGRAM2:Вариант 1@")},
          {2, u("@DIAGRAM1:Запись партии@\n@DIAGRAM2:Вариант 2@")}},
         R"({"1": {"layout": "examples"}})",
         {"1 base 0 1/1", "2 diagram 1 1/1"}},
        {"number 1 alone starts a base, with a letter it only joins; number 2 joins",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 3), frame(4, 1, 4)},
         {{1, u("@DIAGRAM1:Диа 1а@\n@DIAGRAM2:Dia 1@\n@DIAGRAM3:Диаграмма 1б@\n@DIAGRAM4:Диа 2@")}},
         {},
         {"2 base 0 2/2", "3 diagram 1 2/2", "4 diagram 2 2/2"}},
        {"a token after other words is passed over; one after bold marks counts",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 3)},
         {{1, u("@DIAGRAM1:Модель@\nСм. @DIAGRAM2:Диа 2@\n* **@DIAGRAM3:Диа 3@")}},
         {},
         {"1 base 0 1/1", "3 diagram 1 1/1"}},
        {"a description page relates nothing and ends the running base",
         {frame(1, 1, 1), frame(2, 2, 1), frame(3, 3, 1)},
         {{1, u("@DIAGRAM1:Модель@")}, {2, u("@DIAGRAM1:Диа 2@")}, {3, u("@DIAGRAM1:Диа 3@")}},
         R"({"2": {"layout": "description"}})",
         {}},
        {"a token naming no frame, or two frames, is passed over; a single frame makes no group",
         {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 2)},
         {{1, u("@DIAGRAM1:Модель@\n@DIAGRAM2:Диа 2@\n@DIAGRAM5:Диа 5@")}},
         {},
         {}},
        {"a task caption misprinted as the next number is taken by its imported diagram name",
         {frame(1, 1, 1, "book-3_0123abcd"), frame(2, 1, 2), frame(3, 2, 1)},
         {{1, u("@DIAGRAM1:Задача 4@\n@DIAGRAM2:Задача 4@")}, {2, u("Ответ на задачу 3\n@DIAGRAM1:Диа@")}},
         {},
         {"1 task 0 3/1", "3 answer 1 3/1"}},
    };
    for (const Case &c : cases) {
        std::optional<QJsonObject> layouts;
        // Without JSON the layouts stay unset, which is different from passing an empty map.
        if (!c.layouts.isEmpty()) layouts = QJsonDocument::fromJson(c.layouts).object();
        EXPECT_EQ(summary(infer_records(c.rows, c.texts, layouts)), c.expected) << c.name;
    }
}

TEST(ConnectionInference, RecordsCarryTheStoreShape) {
    // The first answer line has no number, so the task is taken from the second one. The token's
    // own caption is empty; the running heading alone makes the frame an answer.
    const QList<RelationRecord> records = infer_records(
        {frame(10, 3, 1), frame(11, 3, 2)}, {{3, u("@DIAGRAM1:Задача 9@\nОтвет к задаче\nОтвет на задачу 9\n"
                                                   "@DIAGRAM2:@")}});
    // The test reads the second record, so a shorter list must stop it here.
    ASSERT_EQ(records.size(), 2);
    const RelationRecord &answer = records[1];
    EXPECT_EQ(answer.mode, u("Задачи — Ответы по очереди"));
    // The number in the key is the link id of the task that opens the group, not that of the
    // answer.
    EXPECT_EQ(answer.scope_key, u("text:10"));
    EXPECT_EQ(answer.structure_source, u("saved_text"));
    EXPECT_EQ(answer.stored_position, 2);
    EXPECT_EQ(answer.box, (Box{2, 0, 102, 100}));
}
