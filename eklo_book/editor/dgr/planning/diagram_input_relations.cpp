/*
 * Finds, for a frame being edited, the base diagram it is related to and the variant number to
 * propose. load_editor_groups reads the relation records and the frames of the book, has the
 * connection map built from them and keeps the groups fit for a proposal. proposal then looks up
 * one page and position in those groups without touching the database.
 */
#include "eklo_book/editor/dgr/planning/diagram_input_relations.h"

#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_book/shell/book_editor_settings.h"

#include <memory>

namespace eklo::book::editor::diagram_input_relations {

namespace rs = diagram_relation_store;

QList<ConnectionGroup> load_editor_groups(const InputEditor &editor) {
    if (!editor.book_id || !editor.open_connection) return {};
    const qint64 book_id = *editor.book_id;
    QList<rs::RelationRecord> persisted;
    QList<diagram_connections::FrameRow> rows;
    // The lists are filled inside the callback and used after it. False means no connection or no
    // diagram table, and the caller then gets no groups.
    const bool current = on_books_connection(editor.open_connection, [&](BooksConnection &books) {
        if (!books.connection) return false;
        const ConnectionPtr &c = books.connection;
        const QString schema = c->is_postgresql() ? _viewer_pg_schema(books.config) : QString();
        Cursor cursor = c->cursor();
        // Older book files name their diagram table in another case; the check reads any case.
        if (!_viewer_table_exists(cursor, QStringLiteral("book_diagrams"), books.config)) {
            c->rollback();
            return false;
        }
        persisted = rs::read_records(cursor, rs::table_name(books), rs::placeholder(books), book_id);
        rows = diagram_connections::read_frames(*c, schema, book_id);
        c->rollback();
        return true;
    });
    if (!current) return {};
    // Declared outside the branch so that settings read from file outlive it and last through
    // build_connections.
    std::unique_ptr<BookEditorSettings> from_file;
    const BookEditorSettings *settings = editor.host_settings;
    if (!settings) {
        from_file = std::make_unique<BookEditorSettings>();
        settings = from_file.get();
    }
    QList<ConnectionGroup> groups;
    for (ConnectionGroup &g : diagram_connections::build_connections(rows, settings, book_id, persisted).groups)
        if (g.mode != QString::fromUtf8(diagram_connections::BOOK_LINKS) &&
            g.state != QString::fromUtf8(diagram_connections::STALE))
            groups << std::move(g);
    return groups;
}

// The first group containing the frame wins, and its first member serves as the base.
std::optional<RelationProposal> proposal(const QList<ConnectionGroup> &groups, int page, int position,
                                         std::optional<qint64> source_diagram_id) {
    for (const ConnectionGroup &g : groups) {
        if (g.members.isEmpty()) continue;
        for (const GroupMember &m : g.members) {
            if (m.frame.page != page || m.frame.position != position) continue;
            RelationProposal p{g.members.first(), m, g.mode};
            const std::optional<qint64> base_diagram = p.base.frame.diagram_id;
            // The id is tested first because two missing ids would compare equal.
            if (base_diagram && m.frame.diagram_id == base_diagram) {
                p.variant = m.frame.n_var;
            } else {
                // An absent and a null relation variant both count as 0. Relation variant 3 on a
                // base showing frame 2 gives 5.
                const int own = m.relation_variant && *m.relation_variant ? **m.relation_variant : 0;
                p.variant = own + p.base.frame.n_var;
            }
            p.can_share = source_diagram_id && base_diagram && *source_diagram_id == *base_diagram;
            return p;
        }
    }
    return std::nullopt;
}

} // namespace eklo::book::editor::diagram_input_relations
