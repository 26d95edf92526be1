#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor::diagram_connections;
namespace rs = eklo::book::editor::diagram_relation_store;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

const QString REAL_A = "(;GM[1]FF[4]SZ[19];B[dd])";
const QString REAL_B = "(;GM[1]FF[4]SZ[19];B[pp])";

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
        c->execute(
            QStringLiteral("UPDATE %1 SET diagram_id = 10 WHERE link_id IN (51, 52)").arg(t("page_diagram_links")));
        c->execute(QStringLiteral("UPDATE %1 SET diagram_id = 11 WHERE link_id = 53").arg(t("page_diagram_links")));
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
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(stored[1].structure_source, QStringLiteral("manual"));
    EXPECT_EQ(stored[1].n_var, std::optional<std::optional<int>>(1));
    EXPECT_EQ(stored[2].scope_key, tasks + ":5-7");
}

} // namespace eklo::book::testing
