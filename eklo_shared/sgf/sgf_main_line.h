#pragma once
// The main line of a game: the first child at every branching from the root to a leaf, read by the
// reading core, with the setup stones placed on that line before its first move.
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QList>
#include <QStringList>
#include <QStringView>

namespace eklo::shared {

struct SgfMainLine {
    QList<SgfMove> moves;    // point as written; "" for a pass
    QStringList black_setup; // AB values of the line's nodes up to and including the first move's
    QStringList white_setup; // AW values of the same nodes
    bool has_game = false;   // a game tree was read
};

SgfMainLine sgf_main_line(const SgfNodeView &root);
// The main line of the first game tree of the text.
SgfMainLine read_sgf_main_line(QStringView sgf_text);

} // namespace eklo::shared
