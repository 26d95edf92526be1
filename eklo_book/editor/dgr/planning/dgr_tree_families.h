#pragma once
// The frames of a book split into SGF tree families by the book's own structure: roles, stored
// task relations, manual parents and the D0–D3 levels of the frames of each section; plain DGR
// diagrams that start from the same position may join one family.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::dgr_tree_families {

// link id -> link id of the family's root frame (a root maps to itself).
using FamilyMap = QHash<qint64, qint64>;
using Slot = std::pair<int, int>; // page, position

// Rows read: link_id, page, position and in `extra` section, role (else the profile label's),
// style ("D0".."D3"), parent, parent_manual, structured_relation, task_link_id.
FamilyMap position_families(const QList<BookTarget> &rows);

struct FamilySource {
    QString path;
    QString role;
    std::optional<Slot> entry; // the frame the file is assigned to
};

// Without use_d_styles the D levels draw no boundaries, and consecutive plain DGR diagrams with the
// same owners, board size and setup stones share a family. owners: link id -> owning headings.
FamilyMap source_position_families(const QList<FamilySource> &sources, const QMap<Slot, BookTarget> &rows_by_slot,
                                   const std::optional<QHash<qint64, QStringList>> &owners = std::nullopt,
                                   bool use_d_styles = false);

} // namespace eklo::book::editor::dgr_tree_families
