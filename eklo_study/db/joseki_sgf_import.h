#pragma once
// Adds a joseki read from SGF (a JosekiNode tree) to the joseki tree store in one transaction: a
// move the store already holds at the same point below the same parent is followed, every other
// move becomes the parent's last child, a pass becomes the tree's tenuki (0, 0), and a node's
// comment becomes the move's comment in the given language. A new move whose position the store
// already holds below another parent is recorded as a transposition of the first such move.
// A node without a move or a move of the wrong colour raises ValueError, and nothing is added.
#include "eklo_study/db/eklo_joseki_tree.h"
#include "eklo_study/db/joseki_sgf_parser.h"

#include <QString>

namespace eklo::study {

struct JosekiImportStats {
    int moves_added = 0;
    int moves_followed = 0;
    int tenuki_added = 0;
    int transpositions = 0;
    int comments = 0;
};

JosekiImportStats import_joseki_sgf(EkloJosekiTree &tree, const JosekiNode &root,
                                    const QString &language = QStringLiteral("EN"));

} // namespace eklo::study
