#pragma once
// A tree of SGF nodes with the position after each node: what the DGR family conversion and the
// sequence grouping build, written by the board core's writer.
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QHash>
#include <QString>

#include <memory>

namespace eklo::problems::dgr {

using eklo::shared::SGFNode;

struct PositionTree {
    std::unique_ptr<SGFNode> root;
    QHash<const SGFNode *, Board> boards; // the position after each node

    // The root from its property text ("FF[4]GM[1]...AB[..]"), replacing any earlier tree.
    SGFNode *set_root(QStringView properties, Board board);
    // A child from its property text ("B[pd]", "LB[]TR[]SQ[]MA[]CR[]EKST[5]").
    SGFNode *add_child(SGFNode *parent, QStringView properties, Board board);
    const Board &board(const SGFNode *node) const { return *boards.constFind(node); }

    // "(;root...)" with a trailing line feed; an empty text without a root.
    QString sgf() const;
};

} // namespace eklo::problems::dgr
