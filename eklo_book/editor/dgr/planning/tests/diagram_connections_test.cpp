/*
 * Checks how the frames of a book are joined into connection groups and which of those groups can
 * be merged into one SGF tree. Relations reach build_connections from the store, from saved
 * settings plans and from the text, and the tests compare the resulting groups, states and issues
 * as short strings. Most cases work on frames made in memory. The last tests run the shared checks
 * on SQLite shelves, the same ones that also run on PostgreSQL.
 */
#include "eklo_book/editor/dgr/planning/diagram_connections.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_connections;
namespace rs = eklo::book::editor::diagram_relation_store;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// Both trees hold a move, which makes them real diagrams. A tree with only a header, as in the
// placeholder frame below, counts as no SGF.
const QString REAL_A = "(;GM[1]FF[4]SZ[19];B[dd])";
const QString REAL_B = "(;GM[1]FF[4]SZ[19];B[pp])";

// The box is derived from the position, so frames of a page lie below one another: position 2
// gives {0, 200, 90, 290}.
FrameRow frame(qint64 link, int page, int position, std::optional<qint64> diagram = std::nullopt,
               const QString &sgf = {}) {
    FrameRow f;
    f.link_id = link;
    f.page = page;
    f.position = position;
    f.diagram_id = diagram;
    f.sgf = sgf;
    f.box = {0, 100.0 * position, 90, 100.0 * position + 90};
    return f;
}

// Copies the page, position and box the frame has now. A test that moves the frame afterwards thus
// gets a stored relation that no longer fits. The root is given by link id, and a root frame names
// itself.
RelationRecord related(const FrameRow &f, qint64 root, int n_var, const char *role, const QString &mode) {
    RelationRecord r;
    r.link_id = f.link_id;
    r.page = f.page;
    r.position = f.position;
    r.box = f.box;
    r.task = root;
    r.task_link_id = root;
    r.n_var = std::optional<int>(n_var);
    r.role = QString::fromLatin1(role);
    r.mode = mode;
    r.scope_key = mode + ":1-9";
    return r;
}

// "mode | state | link:role ..." per group.
QStringList shown(const Connections &c) {
    QStringList out;
    for (const ConnectionGroup &g : c.groups) {
        QStringList members;
        for (const GroupMember &m : g.members) members << QStringLiteral("%1:%2").arg(m.frame.link_id).arg(m.role);
        out << QStringLiteral("%1 | %2 | %3").arg(g.mode, g.state, members.join(' '));
    }
    return out;
}

class ConnectionMap : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Has to be declared after dir: members are built in order of declaration, and this one needs
    // the directory's path.
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    const QString positions = rs::MODES()[0], tasks = rs::MODES()[2], answers = rs::MODES()[4];
};

} // namespace

TEST_F(ConnectionMap, StoredRelationsWinOverSettingsPlansAndTheText) {
    const QList<FrameRow> rows = {frame(1, 1, 1, 10, REAL_A), frame(2, 1, 2, 11, REAL_B), frame(3, 2, 1, 12, REAL_A)};
    // The text makes 2 an answer of task 1; a settings plan makes 3 an answer of 1; the store makes
    // 2 a variation of base 3, which climbs to 1: one group of two modes.
    const QList<RelationRecord> inferred = {related(rows[0], 1, 0, "task", tasks),
                                            related(rows[1], 1, 1, "answer", tasks)};
    RelationRecord settings_answer = related(rows[2], 1, 1, "answer", tasks);
    settings_answer.task_link_id.reset(); // the root of its task in the plan
    // The two entries that are not objects must be skipped without an issue, and the good records
    // beside them still count.
    QJsonObject plan{{"mode", tasks},
                     {"records", QJsonArray{related(rows[0], 1, 0, "task", tasks).to_json(), settings_answer.to_json(),
                                            "damaged", 3}}};
    // The 7 in the key is the book id passed to build_connections. The second key belongs to the
    // same book but holds no plan, and it is ignored.
    settings.set("wud_structured_plan_7_1_2", plan);
    settings.set("wud_structured_plan_7_9_9", "not a plan");
    const QList<RelationRecord> persisted = {related(rows[1], 3, 1, "diagram", positions)};
    // Link 2 follows the store to 3 and not the text to 1, and link 3 follows the settings plan to
    // 1. All three therefore end in one group with root 1, whose name joins both modes.
    const Connections map = build_connections(rows, &settings, 7, persisted, inferred);
    EXPECT_EQ(shown(map),
              QStringList({tasks + " + " + positions + u(" | Можно объединить | 1:task 2:diagram 3:answer")}));
    // Stops the test before groups[0] is read from an empty list.
    ASSERT_EQ(map.groups.size(), 1);
    EXPECT_EQ(map.groups[0].root, 1);
    EXPECT_EQ(map.groups[0].source, QStringLiteral("wud_structured_plan_7_1_2"));
    EXPECT_TRUE(map.issues.isEmpty());
    EXPECT_EQ(save_proposed_groups({7, nullptr, [] { return BooksConnection{}; }}, map.groups), 0)
        << "a group of joined modes is never saved";
}

TEST_F(ConnectionMap, GroupsAndStatesByCase) {
    struct Case {
        const char *name;
        QList<FrameRow> rows;
        QList<RelationRecord> persisted;
        QStringList groups, issues;
    };
    // a and c share diagram 10, which is enough to group them without any stored relation. bare
    // has no diagram at all.
    const FrameRow a = frame(1, 1, 1, 10, REAL_A), b = frame(2, 1, 2, 11, REAL_B), c = frame(3, 2, 1, 10, REAL_A),
                   bare = frame(4, 2, 2), placeholder = frame(5, 3, 1, 13, "(;GM[1]FF[4]SZ[19])");
    // The stored relation still says position 1 while the frame is now at 3, and this mismatch
    // makes the whole group stale.
    FrameRow moved_a = a;
    moved_a.position = 3;
    RelationRecord unnumbered_task = related(a, 1, 0, "task", answers);
    // With link_by_number false the answer does not hang under its task, so both frames fall back
    // to single plain links.
    unnumbered_task.link_by_number = std::optional<bool>(false);
    RelationRecord unnumbered = related(b, 1, 1, "answer", answers);
    unnumbered.link_by_number = std::optional<bool>(false);
    // Frame 99 is in none of the row lists, so its relation leads nowhere: it adds no member and
    // is reported as an issue.
    RelationRecord gone = related(frame(99, 1, 4), 1, 2, "diagram", positions);
    // Two real diagrams and a frame without one can be merged in part. One real diagram beside a
    // placeholder leaves nothing to combine, and the state is that of a missing SGF.
    const QList<Case> cases = {
        {"frames of one real diagram share it; a frame without one stands alone",
         {a, c, bare},
         {},
         {u("Связи в книге | Общий SGF | 1:diagram 3:diagram"), u("Связи в книге | Нет SGF | 4:diagram")},
         {}},
        {"two diagrams and a frame without one: partly mergeable",
         {a, b, bare},
         {related(a, 1, 0, "base", positions), related(b, 1, 1, "diagram", positions),
          related(bare, 1, 2, "diagram", positions)},
         {positions + u(" | Можно объединить (частично) | 1:base 2:diagram 4:diagram")},
         {}},
        {"a placeholder SGF counts as none",
         {a, placeholder},
         {related(a, 1, 0, "base", positions), related(placeholder, 1, 1, "diagram", positions)},
         {positions + u(" | Нет SGF | 1:base 5:diagram")},
         {}},
        {"a moved root makes its group stale; a vanished frame is reported",
         {moved_a, b},
         {related(a, 1, 0, "base", positions), related(b, 1, 1, "diagram", positions), gone},
         {positions + u(" | Структура устарела | 1:base 2:diagram")},
         {u("1-3: сохранённая структура устарела"), u("Карта книги: рамка 99 удалена")}},
        {"unnumbered answers hang under nothing",
         {a, b},
         {unnumbered_task, unnumbered},
         {u("Связи в книге | Одна диаграмма | 1:diagram"), u("Связи в книге | Одна диаграмма | 2:diagram")},
         {}},
        {"two frames naming each other are a cycle and fall back to plain links",
         {a, b},
         {related(a, 2, 1, "diagram", positions), related(b, 1, 1, "diagram", positions)},
         {u("Связи в книге | Одна диаграмма | 1:diagram"), u("Связи в книге | Одна диаграмма | 2:diagram")},
         {u("1-1: цикл связей"), u("1-2: цикл связей")}},
        {"a root without a relation of its own joins as the base",
         {a, b},
         {related(b, 1, 1, "answer", tasks)},
         {tasks + u(" | Можно объединить | 1:base 2:answer")},
         {}},
    };
    for (const Case &k : cases) {
        // No settings and no relations from the text are passed, so each result comes from the
        // rows and the stored relations alone.
        const Connections map = build_connections(k.rows, nullptr, 7, k.persisted);
        EXPECT_EQ(shown(map), k.groups) << k.name;
        EXPECT_EQ(map.issues, k.issues) << k.name;
    }
}

TEST_F(ConnectionMap, MergePreviewSkipsFramesWithoutSgfAndGroupsThatCannotMerge) {
    // small is a 13 x 13 board and d a 19 x 19 one, so the group of 6 and 7 cannot become one
    // tree.
    const FrameRow a = frame(1, 1, 1, 10, REAL_A), b = frame(2, 1, 2, 11, REAL_B), bare = frame(4, 2, 2),
                   small = frame(6, 3, 1, 14, "(;GM[1]FF[4]SZ[13];B[cc])"), d = frame(7, 3, 2, 15, REAL_B);
    const Connections map = build_connections(
        {a, b, bare, small, d}, nullptr, 7,
        {related(a, 1, 0, "base", positions), related(b, 1, 1, "diagram", positions),
         related(bare, 1, 2, "diagram", positions), related(small, 6, 0, "base", positions),
         related(d, 6, 1, "diagram", positions)});
    // The first group is merged from links 1 and 2, and only the bare frame at 2-2 is left out.
    // The second group is skipped as a whole, under the page and position of its root, 3-1.
    // Neither stops the other.
    const MergePlan plan = prepare_merge(map.groups);
    ASSERT_EQ(plan.records.size(), 1);
    EXPECT_EQ(plan.records[0].root, 1);
    EXPECT_EQ(plan.records[0].merge.links.size(), 2);
    EXPECT_EQ(plan.skipped,
              QStringList({u("2-2: нет SGF, рамка остаётся без изменений"), u("3-1: Разные размеры досок")}));
}

TEST(ConnectionMapBook, SavedGroupsReadBackOnSqlite) {
    eklo::book::testing::SqliteTestShelf shelf;
    // The empty string takes the place of the schema name that the PostgreSQL test passes.
    eklo::book::testing::check_connection_map(shelf.shelf, QString());
}

TEST(ConnectionMapBook, ProblemEditorGroupsAndProposalsOnSqlite) {
    eklo::book::testing::SqliteTestShelf shelf;
    eklo::book::testing::check_editor_groups(shelf.shelf, QString());
    // This check gets a shelf of its own, which the group check before it has not used.
    eklo::book::testing::SqliteTestShelf empty;
    eklo::book::testing::check_editor_groups_need_the_current_schema(empty.shelf);
}
