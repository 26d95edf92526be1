/*
 * Checks how the diagram frames of a book are tied to task numbers: through per-book switches,
 * through roles and heading numbers, through plans saved in the settings, and through task
 * headings in saved page text. record() builds frames that carry the facts under test in their
 * extra map. relation() folds the resulting task, link and variant into one short string, so a
 * whole run can be compared as a list. Settings live in a JSON file inside a temporary directory,
 * so no test sees another's values.
 */
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stl = eklo::book::editor::structured_task_links;
using eklo::book::BookEditorSettings;
using eklo::book::editor::BookTarget;

namespace {

// The box is derived from the position, so two frames on one page never share one: position 2
// spans 20 to 25 across and 20 to 25 down. The plan test relies on this box to tell an unchanged
// frame from a moved one.
BookTarget record(qint64 link, int page, int position, QVariantMap extra = {}) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    t.box = {10.0 * position, 20, 10.0 * position + 5, 25};
    t.extra = extra;
    return t;
}

// Gives "task:link/variant", with "-" for a missing link or variant, so a variant of 0 stays
// distinct from none. The task has no such mark: a missing one reads as 0. "5:1/2" is variant 2 of
// task 5, whose task frame is link 1.
QString relation(const BookTarget &r) {
    const QVariant link = r.extra.value("task_link_id"), n_var = r.extra.value("n_var");
    return QStringLiteral("%1:%2/%3")
        .arg(r.extra.value("task").toInt())
        .arg(link.isNull() ? QStringLiteral("-") : QString::number(link.toLongLong()))
        .arg(n_var.isNull() ? QStringLiteral("-") : QString::number(n_var.toInt()));
}

TEST(StructuredTaskLinks, OptionsComeFromTheBooksSettingsWithADefaultList) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("editor.json"));
    EXPECT_FALSE(stl::numbered_answers_enabled(&settings, 5)); // no book is on by default
    EXPECT_FALSE(stl::numbered_answers_enabled(nullptr, 5));
    settings.set(stl::NUMBERED_ANSWERS_BOOKS_KEY, QJsonArray{5, "6"});
    EXPECT_TRUE(stl::numbered_answers_enabled(&settings, 5));
    EXPECT_FALSE(stl::numbered_answers_enabled(&settings, 6)); // a text is no book id
    settings.set("wud_numbered_answers_5", false);
    EXPECT_FALSE(stl::numbered_answers_enabled(&settings, 5)); // the book's own choice wins
    settings.set("wud_answers_by_heading_5", 1);               // a number is no boolean
    EXPECT_FALSE(stl::answers_by_heading_enabled(&settings, 5));
    settings.set("wud_pdf_task_headings_5", true);
    settings.set("wud_descriptive_diagrams_5", true);
    EXPECT_TRUE(stl::pdf_task_headings_enabled(&settings, 5));
    EXPECT_TRUE(stl::descriptive_diagrams_enabled(&settings, 5));
    // Book 4 has no key of its own and is not in a list, so the switch set for book 5 must not
    // reach it.
    EXPECT_FALSE(stl::descriptive_diagrams_enabled(&settings, 4));
}

TEST(StructuredTaskLinks, NumberedAnswersLinkToTheLatestEarlierTaskOfTheirNumber) {
    QList<BookTarget> records = {
        record(1, 10, 1, {{"role", "task"}, {"profile_number", "5"}}),
        record(2, 11, 1, {{"role", "answer"}, {"profile_number", "5а"}}),
        record(3, 11, 2, {{"role", "answer"}, {"profile_number", "5б"}}),
        record(4, 11, 3, {{"role", "answer"}, {"profile_number", "б"}}),                      // no number
        record(5, 11, 4, {{"role", "answer"}, {"profile_number", "9"}}),                      // no task 9
        record(6, 12, 1, {{"role", "task"}, {"profile_number", "5"}}),                        // a later task 5
        record(7, 12, 2, {{"role", "answer"}, {"heading_task", 5}, {"profile_number", "1"}}), // heading wins
        record(8, 12, 3, {{"role", "answer"}, {"profile_number", "7"}, {"profile_source", "manual"}, {"task", 5}}),
        record(9, 12, 4, {{"role", "diagram"}, {"profile_number", "3"}}),
    };
    // The relations are written into the records in place; only the complaints come back as the
    // return value.
    const QStringList issues = stl::assign_relations(records);
    QStringList got;
    for (const BookTarget &r : records) got << relation(r);
    // Records 2 and 3 take 5 from "5а" and "5б" and become variants 1 and 2 of link 1. Record 6
    // opens task 5 again, so the count restarts at 1 for records 7 and 8. Record 8 keeps its
    // manually set task 5 although its heading number is 7. Record 5 keeps task 9 without a link,
    // and the plain diagram gets a task number but neither link nor variant.
    EXPECT_EQ(got, QStringList({"5:1/0", "5:1/1", "5:1/2", "0:-/-", "9:-/-", "5:6/0", "5:6/1", "5:6/2", "3:-/-"}));
    // One complaint each for records 4 and 5, in record order; the unlinked diagram raises none.
    EXPECT_EQ(issues,
              QStringList({QString::fromUtf8("PDF 11: номер задачи в заголовке решения не распознан."),
                           QString::fromUtf8("PDF 11: задача 9 для решения не найдена в сохранённой структуре.")}));
}

TEST(StructuredTaskLinks, PreviousRecordsGiveTasksAndCountAnswersButRaiseNoIssues) {
    const QList<BookTarget> previous = {record(1, 3, 1, {{"role", "task"}, {"profile_number", "2"}}),
                                        record(2, 4, 1, {{"role", "answer"}, {"profile_number", "2"}}),
                                        record(3, 4, 2, {{"role", "answer"}, {"profile_number", "x"}}),
                                        record(9, 1, 1, {{"role", "task"}, {"profile_number", "2"}})};
    // Record 9 is given again: the given copy (an answer now) wins over the previous task.
    QList<BookTarget> records = {record(9, 1, 1, {{"role", "answer"}, {"profile_number", "4"}}),
                                 record(5, 6, 1, {{"role", "answer"}, {"profile_number", "2"}})};
    const QStringList issues = stl::assign_relations(records, previous);
    // The task on page 3 is link 1, and the previous answer on page 4 already counts as variant 1,
    // so the new answer on page 6 becomes variant 2.
    EXPECT_EQ(relation(records[1]), "2:1/2");
    // The previous answer numbered "x" cannot be read either, yet it stays silent: complaints are
    // raised for the given records alone.
    EXPECT_EQ(issues,
              QStringList({QString::fromUtf8("PDF 1: задача 4 для решения не найдена в сохранённой структуре.")}));
}

TEST(StructuredTaskLinks, SavedPlansAreRestoredOnlyOntoUnchangedFrames) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("editor.json"));
    // A saved row is the frame's full map plus role and task, so its box is stored too and can
    // later be compared with the frame as it stands.
    const auto row = [](const BookTarget &t, const char *role, int task) {
        QVariantMap m = t.to_map();
        m["role"] = role;
        m["task"] = task;
        return QJsonObject::fromVariantMap(m);
    };
    const BookTarget a = record(1, 2, 1), b = record(2, 2, 2), c = record(3, 3, 1);
    BookTarget moved = record(4, 3, 2);
    // The first number in the key is the book id. The records end with a bare 3, which is no
    // object and has to be passed over without spoiling the rest.
    settings.set("wud_structured_plan_7_1_2",
                 QJsonObject{{"version", 1},
                             {"mode", QString::fromUtf8("Задачи — Ответы по очереди")},
                             {"link_by_number", false},
                             {"records", QJsonArray{row(a, "task", 1), row(b, "answer", 1), row(moved, "answer", 1),
                                                    row(c, "diagram", 0), 3}}});
    // A later plan (in key order) overrides record 1; an unnumbered answer run adds no answers.
    settings.set("wud_structured_plan_7_3_4",
                 QJsonObject{{"records", QJsonArray{row(a, "task", 8), row(c, "answer", 1)}}});
    // The key list names just the first plan and also holds a stray number. The second plan must
    // still be found, since task 8 for record 1 comes from there.
    settings.set("wud_structured_plan_keys_7", QJsonArray{"wud_structured_plan_7_1_2", 17});
    // Belongs to book 8: if its row were picked up, record 3 would turn up as a task in the
    // results for book 7.
    settings.set("wud_structured_plan_8_1_2", QJsonObject{{"records", QJsonArray{row(c, "task", 1)}}});

    // The row above was built before this shift, so the saved right edge is 25 while the frame now
    // has 25.01. That small a difference already counts as a changed frame.
    moved.box[2] = *moved.box[2] + 0.01;
    QStringList got;
    for (const BookTarget &r : stl::saved_records(&settings, 7, QList<BookTarget>{a, b, c, moved}))
        got << QStringLiteral("%1 %2 %3")
                   .arg(r.link_id)
                   .arg(r.extra.value("role").toString())
                   .arg(r.extra.value("task").toInt());
    // Record 3 is absent: its diagram row in the first plan is not restored, and its answer row in
    // the second is not taken. Record 4 is dropped because its box changed.
    EXPECT_EQ(got, QStringList({"1 task 8", "2 answer 1"}));
    EXPECT_EQ(stl::saved_records(&settings, 7).size(), 3); // without targets the moved frame is taken as saved
    EXPECT_TRUE(stl::saved_records(&settings, 9).isEmpty());
}

TEST(StructuredTaskLinks, TasksFromSavedTextAndDescriptiveDiagrams) {
    const QList<BookTarget> frames = {record(11, 4, 1), record(12, 4, 2), record(21, 5, 1)};
    // The number in a DIAGRAM tag is matched to the frame's position on that page. Bold marks and
    // a no-break space do not hide "Задача № 12". "Ответ 3" is no task heading, no frame stands at
    // position 7 on page 4, and "123a" is not accepted as a number, so the second tag for the same
    // frame supplies 9.
    const QMap<int, QString> texts = {
        {4, QString::fromUtf8("[D1] @DIAGRAM1:**Задача №\u00A012**@\n@DIAGRAM2:Ответ 3@\n@DIAGRAM7:Task 4@")},
        {5, QString::fromUtf8("@DIAGRAM1:Задача 123a@ @DIAGRAM1:Problem 9@")}};
    QStringList got;
    for (const BookTarget &t : stl::tasks_from_book_text(texts, frames))
        got << QStringLiteral("%1 %2 %3 %4")
                   .arg(t.link_id)
                   .arg(relation(t))
                   .arg(t.extra.value("profile_number").toString(), t.extra.value("profile_source").toString());
    // A frame found this way becomes its own task link with variant 0: link 11 gives "12:11/0".
    EXPECT_EQ(got, QStringList({"11 12:11/0 12 book_text", "21 9:21/0 9 book_text"}));

    QList<BookTarget> records = {
        record(1, 1, 1, {{"role", "task"}, {"n_var", 0}}), record(2, 1, 2, {{"role", "task"}, {"n_var", 0}}),
        record(3, 1, 3, {{"role", "task"}, {"structure_source", "manual"}}), record(4, 1, 4, {{"role", "diagram"}})};
    const QMap<qint64, QString> kinds = {{1, "diagram"}, {3, "figure"}, {4, "diagram"}};
    // An empty answer means the kind is unknown, as for record 2, and leaves that record's role
    // alone.
    const int changed = stl::mark_descriptive_diagrams(records, [&](const BookTarget &r) -> std::optional<QString> {
        if (!kinds.contains(r.link_id)) return std::nullopt;
        return kinds.value(r.link_id);
    });
    // Record 1 is the one change: record 2 has no known kind, record 3 is marked manual and is a
    // figure, and record 4 is a diagram already.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(records[0].extra.value("role").toString(), "diagram");
    // The variant is cleared along with the role, since a leftover 0 would still look like a
    // task's main position.
    EXPECT_TRUE(records[0].extra.value("n_var").isNull());
    EXPECT_EQ(records[1].extra.value("role").toString(), "task");
    EXPECT_EQ(records[2].extra.value("role").toString(), "task");
}

} // namespace
