// The problem editor's view of the connection map, over the relation shelf of the store's checks.
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/dgr/planning/diagram_input_relations.h"
#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"
#include "eklo_book/editor/profiles/tests/relation_store_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

using namespace eklo::book::editor::diagram_input_relations;
namespace dc = eklo::book::editor::diagram_connections;

namespace {

// Gives one line per group, the state and then the link ids in member order, so a single
// comparison covers state, membership and order.
QStringList shown(const QList<ConnectionGroup> &groups) {
    QStringList out;
    for (const ConnectionGroup &g : groups) {
        QStringList members;
        for (const GroupMember &m : g.members) members << QString::number(m.frame.link_id);
        out << QStringLiteral("%1 | %2").arg(g.state, members.join(' '));
    }
    return out;
}

} // namespace

// Runs in stages over one database: fill it, save a manual group, ask for proposals, then move a
// frame so that the group goes stale. The order matters, because the move is never undone and the
// group is gone for whatever follows it.
void check_editor_groups(const ShelfAccess &access, const QString &schema) {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    {
        // The rows are written on a connection of their own and committed before the editor opens
        // another, which could not see them otherwise.
        ConnectionPtr c = access.connect();
        fill_relation_shelf(c, schema);
        // Two different diagrams of book 5. The updates below put links 51 and 52 on diagram 10 as
        // variants 3 and 1, and link 53 on diagram 11 as variant 0; the expected proposals follow
        // from these numbers.
        c->execute(QStringLiteral("INSERT INTO %1 (diagram_id, book_id, dia_name, sgf) VALUES (10, 5, 'a', ?), "
                                  "(11, 5, 'b', ?)")
                       .arg(t("book_diagrams")),
                   {QStringLiteral("(;SZ[19];B[dd])"), QStringLiteral("(;SZ[19];B[pp])")});
        c->execute(
            QStringLiteral("UPDATE %1 SET diagram_id = 10, n_var = 3 WHERE link_id = 51").arg(t("page_diagram_links")));
        c->execute(
            QStringLiteral("UPDATE %1 SET diagram_id = 10, n_var = 1 WHERE link_id = 52").arg(t("page_diagram_links")));
        c->execute(
            QStringLiteral("UPDATE %1 SET diagram_id = 11, n_var = 0 WHERE link_id = 53").arg(t("page_diagram_links")));
        // A task and its answer in the page texts: the editor's map never reads them.
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (57, 'ru', ?), (58, 'ru', ?)")
                .arg(t("page_translations")),
            {QString::fromUtf8("@DIAGRAM1:Задача 3@"), QString::fromUtf8("Ответ на задачу 3\n@DIAGRAM1:Диа 1@")});
        c->commit();
        c->close();
    }
    // Keeps a handle to every connection given out through the callback, so the count can be
    // compared and the last loop can test that they were closed.
    QList<ConnectionPtr> opened;
    const auto open = [&] {
        opened << access.connect();
        return BooksConnection{opened.last(), nullptr, access.config};
    };
    const InputEditor editor{5, open, &settings};
    EXPECT_EQ(shown(load_editor_groups(editor)), QStringList()) << "plain book links and page-text relations";

    const dc::ConnectionsViewer viewer{5, &settings, open};
    const dc::Connections map = dc::load_connections(viewer);
    QList<GroupMember> chosen;
    // The map may hold more frames than the three wanted, so they are picked by link id; the size
    // check stops the test before a wrong group is saved.
    for (const ConnectionGroup &g : map.groups)
        for (const GroupMember &m : g.members)
            if (m.frame.link_id <= 53) chosen << m;
    ASSERT_EQ(chosen.size(), 3);
    // Link 51 becomes the base that the proposals below are measured against.
    dc::save_manual_group(viewer, chosen, 51);

    const QList<ConnectionGroup> groups = load_editor_groups(editor);
    ASSERT_EQ(shown(groups), QStringList({QString::fromUtf8("Можно объединить | 51 52 53")}));
    {
        SCOPED_TRACE("proposals of the stored group");
        // A frame is looked up by its page, its position and the diagram it now shows, which may
        // be absent as for page 6. The variant depends on that diagram: link 53 comes from another
        // one, so its relation variant 2 is added to the base's variant 3 and gives 5, while link
        // 52 already sits on diagram 10 and keeps its stored 1.
        const struct {
            int page;
            std::optional<qint64> source;
            qint64 target;
            int variant;
            bool can_share;
        } cases[] = {
            {5, 10, 51, 3, true},            // the base itself keeps its variant
            {6, std::nullopt, 52, 1, false}, // already on the base's diagram: its own variant
            {7, 11, 53, 5, false},           // relation variant 2 under a base shown as variant 3
        };
        for (const auto &c : cases) {
            const auto p = proposal(groups, c.page, 1, c.source);
            ASSERT_TRUE(p.has_value()) << c.page;
            EXPECT_EQ(p->base.frame.link_id, 51);
            EXPECT_EQ(p->target.frame.link_id, c.target);
            EXPECT_EQ(p->mode, groups[0].mode);
            EXPECT_EQ(p->variant, c.variant) << c.page;
            EXPECT_EQ(p->can_share, c.can_share) << c.page;
        }
        EXPECT_FALSE(proposal(groups, 8, 1, 10).has_value()) << "a frame outside every group";
        EXPECT_FALSE(proposal(groups, 5, 2, 10).has_value()) << "another position on the page";
    }
    {
        SCOPED_TRACE("without host settings the settings file is read");
        // The path is shared state behind a reference, so it is put back afterwards; otherwise
        // later code would look for its settings in this temporary directory.
        const QString saved = book_editor_config_path();
        book_editor_config_path() = dir.filePath("from_file.json");
        // Nothing here has written the file now named, yet the groups must match those loaded with
        // the host's settings.
        EXPECT_EQ(shown(load_editor_groups({5, open, nullptr})), shown(groups));
        book_editor_config_path() = saved;
    }
    {
        SCOPED_TRACE("a frame moved since the group was saved makes it stale");
        ConnectionPtr c = access.connect();
        // Moving one member is enough to drop the whole group, not just that frame.
        c->execute(QStringLiteral("UPDATE %1 SET x0 = 11 WHERE link_id = 51").arg(t("page_diagram_links")));
        c->commit();
        c->close();
        EXPECT_EQ(shown(load_editor_groups(editor)), QStringList());
    }
    {
        SCOPED_TRACE("nothing without a book or a connection");
        // Compared with the count after the call, this tells an early return from a load that
        // opened a connection and found nothing.
        const qsizetype before = opened.size();
        EXPECT_TRUE(load_editor_groups({std::nullopt, open, &settings}).isEmpty());
        EXPECT_EQ(opened.size(), before) << "no connection is opened without a book";
        // The callback may also hand back an empty connection, which must give an empty list and
        // not a crash.
        EXPECT_TRUE(load_editor_groups({5, [] { return BooksConnection{}; }, &settings}).isEmpty());
        EXPECT_TRUE(load_editor_groups({6, open, &settings}).isEmpty()) << "a book without relations";
    }
    // Stands last so that it also covers the connections opened by the map load and the group
    // save, which went through the same callback.
    for (const ConnectionPtr &c : opened) EXPECT_TRUE(c->closed()) << "every connection is closed";
}

void check_editor_groups_need_the_current_schema(const ShelfAccess &access) {
    // A database without the book tables gives no groups, and no error.
    ConnectionPtr kept;
    // The connection is stored outside the callback so that it can still be examined after the
    // load has returned.
    const InputEditor editor{5, [&] {
                                 kept = access.connect();
                                 return BooksConnection{kept, nullptr, access.config};
                             }};
    EXPECT_TRUE(load_editor_groups(editor).isEmpty());
    // Shows that the callback really ran, so the empty result came from the database, and protects
    // the dereference on the next line.
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->closed());
}

} // namespace eklo::book::testing
