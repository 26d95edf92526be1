/*
 * Takes a connection map from proposal to merge on the shelf that the caller's access and schema
 * name. The steps build on one another: seeded links and page texts give proposed groups, saving
 * turns them into relation records, and prepare_merge and apply_merge put a saved group on one
 * diagram. The viewer and the helpers open their own connections, so a change must be committed
 * before the next step can see it. The merge part provokes each refusal first, undoing the change
 * behind it, then merges twice and changes one variant.
 */
#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor::diagram_connections;
namespace rs = eklo::book::editor::diagram_relation_store;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

const QString REAL_A = "(;GM[1]FF[4]SZ[19];B[dd])";
const QString REAL_B = "(;GM[1]FF[4]SZ[19];B[pp])";

// Writes each group as one line, such as "mode | state | 51:task 53:answer", so that one
// comparison covers the order, mode, state and members of the whole map.
QStringList shown(const Connections &c) {
    QStringList out;
    for (const ConnectionGroup &g : c.groups) {
        QStringList members;
        for (const GroupMember &m : g.members) members << QStringLiteral("%1:%2").arg(m.frame.link_id).arg(m.role);
        out << QStringLiteral("%1 | %2 | %3").arg(g.mode, g.state, members.join(' '));
    }
    return out;
}

} // namespace

void check_connection_map(const ShelfAccess &access, const QString &schema) {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    const QString positions = rs::MODES()[0], tasks = rs::MODES()[2];
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    {
        ConnectionPtr c = access.connect();
        fill_relation_shelf(c, schema);
        c->execute(QStringLiteral(
                       "INSERT INTO %1 (diagram_id, book_id, dia_name, sgf) VALUES (10, 5, 'a', ?), (11, 5, 'b', ?)")
                       .arg(t("book_diagrams")),
                   {REAL_A, REAL_B});
        // Links 51 and 52 share diagram 10, yet 52 must not join the group of 51 below: a common
        // diagram alone does not relate two frames.
        c->execute(
            QStringLiteral("UPDATE %1 SET diagram_id = 10 WHERE link_id IN (51, 52)").arg(t("page_diagram_links")));
        c->execute(QStringLiteral("UPDATE %1 SET diagram_id = 11 WHERE link_id = 53").arg(t("page_diagram_links")));
        // Both texts name task 3, one as the task and one as its answer. This lets the map pair 51
        // with 53 although their diagrams differ, and gives the group the source saved_text.
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (55, 'ru', ?), (57, 'ru', ?)")
                       .arg(t("page_translations")),
                   {u("@DIAGRAM1:Задача 3@"), u("Ответ на задачу 3\n@DIAGRAM1:Диа 1@")});
        c->commit();
        c->close();
    }
    const ConnectionsViewer viewer{5, &settings, [&] {
                                       return BooksConnection{access.connect(), nullptr, access.config};
                                   }};
    Connections map = load_connections(viewer);
    EXPECT_EQ(shown(map), QStringList({tasks + u(" | Можно объединить | 51:task 53:answer"),
                                       u("Связи в книге | Одна диаграмма | 52:diagram"),
                                       u("Связи в книге | Нет SGF | 54:diagram")}));
    EXPECT_EQ(map.groups[0].source, QStringLiteral("saved_text"));

    EXPECT_EQ(save_proposed_groups(viewer, map.groups), 1) << "plain-link groups are never saved";
    try {
        save_manual_group(viewer, {map.groups[1].members[0]}, 52);
        ADD_FAILURE() << "one member saved";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), u("Выберите хотя бы две диаграммы."));
    }
    // The members come from two different groups, with 54 first. Root 51 is a real link but not
    // among them, so it is refused; with root 54 both are saved and 54 becomes the base.
    const QList<GroupMember> chosen = {map.groups[2].members[0], map.groups[1].members[0]};
    try {
        save_manual_group(viewer, chosen, 51);
        ADD_FAILURE() << "a root outside the members saved";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), u("Выберите базовую диаграмму группы."));
    }
    EXPECT_EQ(save_manual_group(viewer, chosen, 54), 2);
    map = load_connections(viewer);
    EXPECT_EQ(shown(map), QStringList({tasks + u(" | Можно объединить | 51:task 53:answer"),
                                       positions + u(" | Нет SGF | 54:base 52:diagram")}));
    const QList<RelationRecord> stored = rs::read_for_viewer({5, viewer.open_connection});
    // Two records come from the proposed pair 51 and 53, two from the manual group 54 and 52. The
    // check is fatal because the lines below index the list.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[1].structure_source, QStringLiteral("manual"));
    EXPECT_EQ(stored[1].n_var, std::optional<std::optional<int>>(1));
    EXPECT_EQ(stored[2].scope_key, tasks + ":5-7");

    {
        SCOPED_TRACE("a merge checks the preview, writes its backup first and relinks the group");
        map = load_connections(viewer);
        // Two groups go in and one record comes out: the manual group is in the "Нет SGF" state
        // and cannot be merged.
        const MergePlan plan = prepare_merge(map.groups);
        ASSERT_EQ(plan.records.size(), 1);
        const QString backups = merge_backup_folder(viewer);
        // QDir lists nothing for a folder that does not exist, so the count is also 0 before the
        // first backup creates it.
        const auto backup_count = [&] { return QDir(backups).entryList({"*.json"}, QDir::Files).size(); };
        // Returns the error's message, or a marker that equals no expected message, so a call that
        // wrongly succeeds shows up in the comparison.
        const auto message_of = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const eklo::core::Error &e) {
                return e.message();
            }
            return QStringLiteral("<no error>");
        };
        const auto links = [&] {
            ConnectionPtr c = access.connect();
            QStringList out;
            // The left join keeps links without a diagram, with an empty name. The order by link
            // id puts 51 at index 0 and 53 at index 2; before the merge the latter reads "53/0/b".
            for (const Row &row : c->execute(QStringLiteral("SELECT l.link_id, l.n_var, d.dia_name FROM %1 l LEFT JOIN "
                                                            "%2 d ON d.diagram_id = l.diagram_id ORDER BY l.link_id")
                                                 .arg(t("page_diagram_links"), t("book_diagrams")))
                                      .fetchall())
                out << QStringLiteral("%1/%2/%3").arg(row[0].toString(), row[1].toString(), row[2].toString());
            c->rollback();
            c->close();
            return out;
        };
        const auto run = [&](const QString &sql) {
            ConnectionPtr c = access.connect();
            c->execute(sql);
            c->commit();
            c->close();
        };
        EXPECT_EQ(message_of([&] { apply_merge(viewer, MergePlan{}); }),
                  u("Нет подготовленных групп для объединения."));
        const QStringList before = links();
        // Each refusal is provoked alone. The variant of 53 goes from 0 to 4 and back to 0 before
        // the SGF of diagram 11 is touched, so each message can come from just one change.
        run(QStringLiteral("UPDATE %1 SET n_var = 4 WHERE link_id = 53").arg(t("page_diagram_links")));
        EXPECT_EQ(message_of([&] { apply_merge(viewer, plan); }),
                  u("Связи изменились после просмотра. Повторите анализ."));
        run(QStringLiteral("UPDATE %1 SET n_var = 0 WHERE link_id = 53").arg(t("page_diagram_links")));
        run(QStringLiteral("UPDATE %1 SET sgf = '(;GM[1]FF[4]SZ[19];W[aa])' WHERE diagram_id = 11")
                .arg(t("book_diagrams")));
        EXPECT_EQ(message_of([&] { apply_merge(viewer, plan); }), u("SGF изменён после просмотра. Повторите анализ."));
        run(QStringLiteral("UPDATE %1 SET sgf = '%2' WHERE diagram_id = 11").arg(t("book_diagrams"), REAL_B));
        // With its record doubled, the plan holds frames 51 and 53 twice, which is refused even
        // though links and SGF match the preview again.
        MergePlan twice = plan;
        twice.records << plan.records;
        EXPECT_EQ(message_of([&] { apply_merge(viewer, twice); }), u("Рамка попала в несколько групп."));
        EXPECT_EQ(links(), before);
        EXPECT_EQ(backup_count(), 0) << "no backup before the checks pass";

        // A given time makes the backup name predictable: 05:06:07 and 89 ms become 050607_089000,
        // the fraction being written in microseconds.
        const AppliedMerge applied = apply_merge(viewer, plan, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
        EXPECT_EQ(applied.groups, 1);
        EXPECT_EQ(applied.frames, 2);
        EXPECT_EQ(QFileInfo(applied.backup_path).fileName(), "book5_20260304_050607_089000.json");
        EXPECT_EQ(QFileInfo(applied.backup_path).absolutePath(),
                  QFileInfo(settings.config_file()).absolutePath() + "/diagram_link_backups");
        QFile backup(applied.backup_path);
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(backup.readAll()).object();
        EXPECT_EQ(saved.value("book_id").toInt(), 5);
        EXPECT_EQ(saved.value("plan").toObject().value("records").toArray().size(), 1);
        const QStringList after = links();
        ASSERT_EQ(after.size(), 5);
        // From the third field on, the line is the diagram name: a prefix ending in the root link
        // 51, then 12 more characters. Frame 53 gets the same name with variant 1, so both frames
        // now point to one diagram and differ in n_var.
        EXPECT_TRUE(after[0].startsWith("51/0/chapter_tree_linked_text_51_")) << after[0].toStdString();
        EXPECT_EQ(after[0].section('/', 2).size(), QString("chapter_tree_linked_text_51_").size() + 12);
        EXPECT_EQ(after[2], "53/1/" + after[0].section('/', 2));

        // The same merge again, once the links are back as previewed, updates the same diagram row.
        run(QStringLiteral("UPDATE %1 SET diagram_id = 10, n_var = 0 WHERE link_id = 51").arg(t("page_diagram_links")));
        run(QStringLiteral("UPDATE %1 SET diagram_id = 11, n_var = 0 WHERE link_id = 53").arg(t("page_diagram_links")));
        // This run is a second later, yet the links must end up with the same name, so the name
        // cannot depend on the time. Otherwise a second diagram row would appear and the count
        // below would be 2.
        apply_merge(viewer, plan, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 8)));
        EXPECT_EQ(links(), after);
        ConnectionPtr c = access.connect();
        EXPECT_EQ(c->execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dia_name LIKE 'chapter_tree_linked_text_%%'")
                                 .arg(t("book_diagrams")))
                      .fetchone()
                      .value()[0]
                      .toInt(),
                  1);
        c->rollback();
        c->close();

        map = load_connections(viewer);
        // Taken from the map loaded after the merge, so its n_var is 1, as stored. The copy with
        // n_var 0 is refused for being out of date, although variant 0 itself exists.
        FrameRow answer = map.groups[0].members[1].frame;
        ASSERT_EQ(answer.link_id, 53);
        int reloads = 0;
        ConnectionsViewer reloading = viewer;
        reloading.reload_page_frames = [&] { ++reloads; };
        EXPECT_EQ(message_of([&] { change_variant(reloading, answer, 7); }), u("Нет однозначного кадра EKFR 7"));
        FrameRow shown_before = answer;
        shown_before.n_var = 0;
        EXPECT_EQ(message_of([&] { change_variant(reloading, shown_before, 0); }),
                  u("Рамка изменилась. Обновите карту."));
        change_variant(reloading, answer, 0);
        // Of the three calls only the successful one reloads the frames; a refused change must
        // leave the view alone.
        EXPECT_EQ(reloads, 1);
        EXPECT_TRUE(links()[2].startsWith("53/0/"));
    }
}

} // namespace eklo::book::testing
