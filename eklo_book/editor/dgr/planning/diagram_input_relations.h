#pragma once
// The connection map as the problem editor sees it when it saves a board into a book slot: which
// base diagram the slot belongs to and which variant number it should take.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/planning/diagram_connections.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::diagram_input_relations {

using diagram_connections::ConnectionGroup;
using diagram_connections::GroupMember;

struct RelationProposal {
    GroupMember base;   // the group's first member
    GroupMember target; // the member at the asked page and position
    QString mode;
    int variant = 0;
    bool can_share = false; // the SGF open in the editor is the base's diagram
};

// The problem editor with its open book.
struct InputEditor {
    std::optional<qint64> book_id;
    // The editor's book connection; a null connection when it could not be opened (the editor has
    // said why). The connection is closed after use.
    std::function<BooksConnection()> open_connection;
    // The settings of the book editor hosting the problem editor; none: the settings file is read.
    const BookEditorSettings *host_settings = nullptr;
};

// The groups of the map built from the stored relation records and the structure plans of the
// settings (no relations read from page texts), without plain book links and stale groups. Empty
// without a book, a connection or the current book schema; database errors rise.
QList<ConnectionGroup> load_editor_groups(const InputEditor &editor);

// The first group with a member at (page, position), or none.
std::optional<RelationProposal> proposal(const QList<ConnectionGroup> &groups, int page, int position,
                                         std::optional<qint64> source_diagram_id);

} // namespace eklo::book::editor::diagram_input_relations
