/*
 * Checks how frames of a book get their task and answer relations, first from headings in the page
 * text and then from relations saved earlier. Heading assignment pairs the captions of a page with
 * its frames in order. Restoring draws on a plan in the editor settings and on a relation store,
 * which the fixture tests fill with lambdas and the last test builds on a database it has written
 * first. Results land in the extra map of the frames passed in.
 */
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"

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

QString u(const char *text) { return QString::fromUtf8(text); }

// Boards one below the other on a page, in position order.
BookTarget board(qint64 link, int page, int position, QVariantMap extra = {}) {
    BookTarget t;
    t.link_id = link;
    t.page = page;
    t.position = position;
    // Frames are 100 high with a gap of 50: position 1 covers 150 to 250 and position 2 covers 300
    // to 400.
    t.box = {0.0, 150.0 * position, 100.0, 150.0 * position + 100};
    t.extra = std::move(extra);
    return t;
}

QList<BookTarget> boards(int page, int count, qint64 first_link) {
    QList<BookTarget> out;
    for (int i = 0; i < count; ++i) out << board(first_link + i, page, i + 1);
    return out;
}

// A dash stands for a frame without the entry, which toInt alone would show as 0.
QStringList heading_tasks(const QList<BookTarget> &records) {
    QStringList out;
    for (const BookTarget &r : records) {
        const QVariant task = r.extra.value("heading_task");
        out << (task.isValid() ? QString::number(task.toInt()) : QStringLiteral("-"));
    }
    return out;
}

// Page 1 has five captions for five frames, three under task 3 and two under task 4. Page 3 has
// one caption for two frames, so neither is assigned and a message asks for the task to be set by
// hand.
TEST(AnswersByHeading, SolutionCaptionsTakeTheLastTaskHeadingBeforeThem) {
    QList<BookTarget> records = boards(1, 5, 10) + boards(2, 1, 20) + boards(3, 2, 30);
    const QMap<int, QString> texts = {
        {1, u("## Задача 3\nДиа. 1\nДиа. 2\nДиа. 3\n**Решение задачи 4**\nДиа. 1\nДиа. 2")},
        {2, u("Диа. 1")},
        {3, u("Задача 7\nДиа. 1")}, // one caption for two boards
    };
    EXPECT_EQ(stl::assign_answers_by_heading(records, texts),
              QStringList({u("Страница 3: подписей решений 1, рамок 2; задачу по заголовку назначьте вручную.")}));
    EXPECT_EQ(heading_tasks(records), QStringList({"3", "3", "3", "4", "4", "4", "-", "-"}))
        << "a page without headings continues with task 4";
}

TEST(AnswersByHeading, ACaptionRepeatedUnderATaskCountsOnceAndHandSetProfilesStay) {
    QList<BookTarget> records = boards(1, 5, 10);
    // The frame set by hand gets no heading_task but still uses up a caption; otherwise five
    // captions would face four frames.
    records[1].extra = {{"profile_source", "manual"}};
    // The last caption repeats the first one of task 4 and is not counted again, which leaves five
    // for five frames. Its carriage return must not make it look new.
    const QMap<int, QString> texts = {{1, u("Задача 3\nДиа. 1\nДиа. 2\nДиа. 3\nЗадача 4\nДиа. 1\nДиа. 2\nДиа. 1\r\n")}};
    EXPECT_TRUE(stl::assign_answers_by_heading(records, texts).isEmpty());
    EXPECT_EQ(heading_tasks(records), QStringList({"3", "-", "3", "4", "4"}));
    QList<BookTarget> blank = boards(4, 1, 40);
    EXPECT_EQ(stl::assign_answers_by_heading(blank, {}).size(), 1) << "a page without text pairs nothing";
}

// A saved plan and persisted relation rows of book 7, restored on import targets.
class SavedRelations : public ::testing::Test {
protected:
    // Starts from the frame's own map, so the saved row also carries the box that a later restore
    // compares with the target.
    static QJsonObject row(const BookTarget &t, QVariantMap fields) {
        QVariantMap m = t.to_map();
        for (auto it = fields.begin(); it != fields.end(); ++it) m.insert(it.key(), it.value());
        return QJsonObject::fromVariantMap(m);
    }
    // dir has to stay declared before settings: members are initialised in this order, and the
    // settings path is built from dir.
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
};

// Link 2 is the one frame to be restored: its box is unchanged, its task, link 1, is not a target,
// and no persisted row speaks for it. Links 3, 4 and 5 each fail one of these conditions.
TEST_F(SavedRelations, TasksOutsideTheTargetsAreCopiedOntoUnchangedFrames) {
    const BookTarget task = board(1, 10, 1), answer = board(2, 11, 1), moved = board(3, 11, 2),
                     inside = board(4, 11, 3), unnumbered = board(5, 11, 4);
    settings.set(
        "wud_structured_plan_7_10_11",
        QJsonObject{
            {"mode", u("Задачи — Ответы по очереди")},
            {"link_by_number", true},
            {"records",
             QJsonArray{
                 row(task, {{"role", "task"}, {"task", 6}, {"task_link_id", 1}}),
                 row(answer,
                     {{"role", "answer"}, {"task", 6}, {"n_var", 1}, {"task_link_id", 1}, {"profile_number", "6"}}),
                 row(moved, {{"role", "answer"}, {"task", 6}, {"n_var", 2}, {"task_link_id", 1}}),
                 row(inside, {{"role", "answer"}, {"task", 6}, {"n_var", 3}, {"task_link_id", 2}}),
                 row(unnumbered, {{"role", "answer"}, {"task", 6}, {"n_var", 4}, {"task_link_id", 1}})}}});
    BookTarget shifted = moved;
    shifted.box[0] = *shifted.box[0] + 0.5;
    QList<BookTarget> targets = {answer, shifted, inside, unnumbered};
    stl::RelationStore store;
    BookTarget persisted = unnumbered;
    // Without this row link 5 would qualify just as link 2 does, so a persisted row takes
    // precedence over the plan saved in the settings.
    persisted.extra = {{"role", "answer"}, {"mode", u("Ответы подряд")}, {"link_by_number", false}};
    store.rows = [&](qint64 book) { return book == 7 ? QList<BookTarget>{persisted} : QList<BookTarget>(); };
    stl::apply_saved_relations(&settings, 7, targets, store);
    // Absent values read as empty text or 0, so an untouched frame shows as 0/0; simplified
    // removes the blanks that empty texts leave.
    const auto shown = [](const BookTarget &t) {
        return QStringLiteral("%1 %2 %3/%4 %5")
            .arg(t.link_id)
            .arg(t.extra.value("role").toString())
            .arg(t.extra.value("task").toInt())
            .arg(t.extra.value("n_var").toInt())
            .arg(t.extra.value("style").toString())
            .simplified();
    };
    QStringList got;
    for (const BookTarget &t : targets) got << shown(t);
    EXPECT_EQ(got, QStringList({"2 answer 6/1 D2", "3 0/0", "4 0/0", "5 0/0"}))
        << "a moved frame, a task inside the targets and an unnumbered run's persisted answer stay";
    EXPECT_TRUE(targets[0].extra.value("structured_relation").toBool());
    EXPECT_EQ(targets[0].extra.value("task_link_id").toLongLong(), 1);
    EXPECT_EQ(targets[0].extra.value("profile_number").toString(), "6");
}

TEST_F(SavedRelations, ConnectionGroupsGiveRelationsInsideTheTargets) {
    QList<BookTarget> targets = {board(1, 3, 1), board(2, 3, 2), board(3, 3, 3), board(4, 4, 1)};
    stl::RelationStore store;
    store.build_connections = [](qint64, const QList<BookTarget> &, const QList<BookTarget> &) {
        stl::ConnectionGroup group{u("Задачи — Ответы по очереди"), QString(), 9, 1, {}};
        // Member 2 gives no task and shows the group's 9 with its own number 5. Member 3 has its
        // own task 11 and, without a number, gets 2 from its place in the group.
        group.members = {
            {1, std::nullopt, std::nullopt, "task"}, {2, std::nullopt, 5, "answer"}, {3, 11, std::nullopt, "answer"}};
        // This group and the next both name link 4 as a task, yet link 4 must end up untouched.
        stl::ConnectionGroup book_links{u("Связи в книге"), QString(), 1, 4, {{4, 1, 0, "task"}}};
        stl::ConnectionGroup stale{QString(), u("Структура устарела"), 1, 4, {{4, 1, 0, "task"}}};
        return QList<stl::ConnectionGroup>{group, book_links, stale};
    };
    stl::apply_saved_relations(&settings, 7, targets, store);
    QStringList got;
    for (const BookTarget &t : targets)
        got << QStringLiteral("%1:%2/%3 %4 %5")
                   .arg(t.link_id)
                   .arg(t.extra.value("task").toInt())
                   .arg(t.extra.value("n_var").toInt())
                   .arg(t.extra.value("role").toString(), t.extra.value("style").toString())
                   .trimmed();
    EXPECT_EQ(got, QStringList({"1:9/0 task D1", "2:9/5 answer D2", "3:11/2 answer D2", "4:0/0"}));
    QList<BookTarget> none = targets;
    stl::apply_saved_relations(nullptr, 7, none); // no store, no settings: nothing changes
    EXPECT_EQ(none.size(), 4);
}

} // namespace

// The rows written into the book's relation table restore an answer whose task lies outside the
// targets; with the task among them the book's connection map relates them.
TEST(SavedRelationsStore, PersistedRowsComeFromTheBookTable) {
    namespace rs = eklo::book::editor::diagram_relation_store;
    eklo::book::testing::SqliteTestShelf shelf;
    {
        eklo::book::ConnectionPtr c = shelf.shelf.connect();
        eklo::book::testing::fill_relation_shelf(c, QString());
        c->close();
    }
    const auto open = [&] { return eklo::book::BooksConnection{shelf.shelf.connect(), nullptr, shelf.shelf.config}; };
    // The box equals the one target builds for x0 = 10; a frame whose box differs would count as
    // moved and get nothing from its row.
    const auto relation = [](qint64 link, int page, int n_var, const char *role) {
        rs::RelationRecord r;
        r.link_id = link;
        r.page = page;
        r.position = 1;
        r.box = rs::Box{10, 20, 110, 120};
        r.task = 12;
        r.n_var = std::optional<int>(n_var);
        r.role = QString::fromLatin1(role);
        r.task_link_id = 51;
        return r;
    };
    // Saves task 51 with its answers 53 and 54 for book 5. This must come first, since the
    // restores below read what it wrote.
    rs::save_for_viewer({5, open}, rs::MODES()[2],
                        {relation(51, 5, 0, "task"), relation(53, 7, 1, "answer"), relation(54, 8, 2, "answer")});
    const auto target = [](qint64 link, int page, double x0) {
        BookTarget t;
        t.link_id = link;
        t.page = page;
        t.position = 1;
        t.box = {x0, 20, 110, 120};
        return t;
    };
    QList<BookTarget> targets = {target(53, 7, 10)};
    // With null settings no saved plan can take part, so the store is the sole source. Task 51 is
    // not among the targets, and the answer takes its values from the persisted row.
    stl::apply_saved_relations(nullptr, 5, targets, stl::book_relation_store(open));
    EXPECT_EQ(targets[0].extra.value("role").toString(), "answer");
    EXPECT_EQ(targets[0].extra.value("task").toInt(), 12);
    EXPECT_EQ(targets[0].extra.value("n_var").toInt(), 1);
    EXPECT_EQ(targets[0].extra.value("task_link_id").toLongLong(), 51);
    EXPECT_EQ(targets[0].extra.value("style").toString(), "D2");
    // Both frames among the targets: the book's connection map relates them.
    QList<BookTarget> both = {target(51, 5, 10), target(53, 7, 10), target(54, 8, 10)};
    stl::apply_saved_relations(nullptr, 5, both, stl::book_relation_store(open));
    QStringList got;
    for (const BookTarget &t : both)
        got << QStringLiteral("%1 %2 %3/%4 %5")
                   .arg(t.link_id)
                   .arg(t.extra.value("role").toString())
                   .arg(t.extra.value("task").toInt())
                   .arg(t.extra.value("n_var").toInt())
                   .arg(t.extra.value("style").toString());
    EXPECT_EQ(got, QStringList({"51 task 12/0 D1", "53 answer 12/1 D2", "54 answer 12/2 D2"}));
    // The frame is the same as before, but the restore asks for book 6, so the rows of book 5 must
    // not reach it.
    QList<BookTarget> other_book = {target(53, 7, 10)};
    stl::apply_saved_relations(nullptr, 6, other_book, stl::book_relation_store(open));
    EXPECT_TRUE(other_book[0].extra.isEmpty());
}
