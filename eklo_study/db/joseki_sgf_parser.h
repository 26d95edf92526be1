#pragma once
// A joseki given as SGF text, with nested variations, read into a tree of JosekiNode records
// through the suite's SGF reading core, and the two questions the joseki mode asks of it: which
// moves continue a sequence, and which moves stand at a depth. Nodes are mapped so: B is read
// before W, an empty or short value is a pass (colour, -1, -1), a point outside 1..19 gives a node
// without move, a node without properties is dropped, and the game-information node that opens a
// game tree is folded into the root; white space runs in comments become one blank.
#include "eklo_study/db/joseki_entry.h"

#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace eklo::study {

struct JosekiNode {
    JosekiNode() = default;
    // Frees the subtree without recursion: a joseki line may be very long.
    ~JosekiNode();
    JosekiNode(const JosekiNode &) = delete;
    JosekiNode &operator=(const JosekiNode &) = delete;

    std::optional<JosekiEntry> move;
    QString comment;
    std::vector<std::unique_ptr<JosekiNode>> children;

    JosekiNode *add_child(std::unique_ptr<JosekiNode> node);
    // The moves of the children that have one, in child order.
    QList<JosekiEntry> get_next_moves() const;
};

class JosekiSGFParser {
public:
    std::unique_ptr<JosekiNode> root;

    // Never fails: a text that is not SGF gives a root with whatever nodes could be read.
    JosekiNode *parse(const QString &sgf_content);
    QList<JosekiEntry> get_continuations(const QList<JosekiEntry> &move_sequence) const;
    std::set<JosekiEntry> get_all_moves_at_depth(int depth) const;
};

} // namespace eklo::study
