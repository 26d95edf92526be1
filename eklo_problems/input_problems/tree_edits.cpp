/*
 * Rebuilds, compares, cleans and copies problem trees whose nodes store a full board position
 * beside their move or setup values. Data runs from parent to child: rebuild_subtree_states
 * derives a child's position from its parent's, through play_on_copy for a move or a copy plus
 * apply_node_setup otherwise, so a parent must be right before its children. store_node_setup goes
 * the other way and writes position differences back as AB/AW/AE. The clean-up and stray-stone
 * functions read stored positions as they stand and start no rebuild, so a caller that changes a
 * position must rebuild the nodes below it.
 */
#include "eklo_problems/input_problems/tree_edits.h"

#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/empty_nodes.h"

namespace eklo::problems::input {

namespace {

// The logger may be empty (the default argument in the header), and calling an empty std::function
// throws, hence the test.
void log_line(const TreeLogger &log, const QString &line) {
    if (log) log(line);
}

// Reads the mark text at the node's own markup points. A rebuild overwrites board_state, so this
// has to run first; put_back_marks then restores the result on the new position.
std::vector<std::pair<go::Point, QString>> own_marks(const ProblemNode &node) {
    std::vector<std::pair<go::Point, QString>> marks;
    for (const go::Point &p : node.markup_points) marks.emplace_back(p, node.board_state.mark_at(p));
    return marks;
}

void put_back_marks(ProblemPosition &position, const std::vector<std::pair<go::Point, QString>> &marks) {
    for (const auto &[p, mark] : marks) {
        // An empty text records that the point showed no mark. The rebuilt position is a copy of
        // the parent's and may carry a mark there, which is erased so that the parent's mark does
        // not show through.
        if (mark.isEmpty()) position.marks.erase(p);
        else position.marks[p] = mark;
    }
}

// Each point of a value ("aa" or "aa:cc", corners in any order) on the board.
template <class Each>
void for_each_setup_point(const QString &value, const go::BoardSize &size, Each each) {
    // Shorter text cannot name a point, so it is skipped without an error, as are values that do
    // not parse.
    if (value.size() < 2) return;
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        if (const auto p = go::sgf::parse_point(value, size)) each(*p);
        return;
    }
    const auto a = go::sgf::parse_point(QStringView(value).first(colon), size);
    const auto b = go::sgf::parse_point(QStringView(value).sliced(colon + 1), size);
    if (!a || !b) return;
    // Taking min and max accepts corners in either order: "cc:aa" gives x 1..3 and y 1..3, the
    // same nine points as "aa:cc".
    for (int x = std::min(a->x, b->x); x <= std::max(a->x, b->x); ++x) {
        for (int y = std::min(a->y, b->y); y <= std::max(a->y, b->y); ++y) each(go::Point{x, y});
    }
}

} // namespace

std::optional<ProblemPosition> play_on_copy(const ProblemPosition &parent, const QString &sgf_point,
                                            const QString &color) {
    const auto p = go::sgf::parse_point(sgf_point, parent.stones.size());
    // Both tests are needed: the text must be exactly two characters long and also parse to a
    // point for this board size.
    if (sgf_point.size() != 2 || !p) return std::nullopt;
    ProblemPosition result = parent;
    // Any colour text other than "W" plays as Black.
    const go::Color c = color == QLatin1String("W") ? go::Color::White : go::Color::Black;
    const go::PlayResult played = result.stones.play(*p, c, shared::GoBoard::PLAY_RULES);
    if (!played.played()) return std::nullopt;
    return result;
}

bool rebuild_move_node_state(ProblemNode *node) {
    if (!node || !node->parent || !has_board_move(*node)) return false;
    // The marks are taken before board_state is replaced, and board_state is replaced only after
    // the play succeeded, so a refused move leaves the node as it was.
    const auto marks = own_marks(*node);
    auto result = play_on_copy(node->parent->board_state, *node->move_pt, node->move_color.value_or("B"));
    if (!result) return false;
    put_back_marks(*result, marks);
    node->board_state = std::move(*result);
    return true;
}

void rebuild_subtree_states(ProblemNode *start, const TreeLogger &log) {
    if (!start) return;
    // `start` itself is not recomputed; its stored position is the base for everything below. A
    // node is pushed only after its own position was rebuilt, so its children always start from a
    // finished parent.
    std::vector<ProblemNode *> stack{start};
    while (!stack.empty()) {
        ProblemNode *parent = stack.back();
        stack.pop_back();
        for (auto &owned : parent->children) {
            ProblemNode *child = owned.get();
            const auto marks = own_marks(*child);
            if (has_board_move(*child)) {
                const QString color = child->move_color.value_or("B");
                auto result = play_on_copy(parent->board_state, *child->move_pt, color);
                if (result) {
                    child->board_state = std::move(*result);
                } else {
                    // %1 stands twice in the text, so a black move at pd logs "child pd: illegal
                    // move B pd".
                    log_line(log, QStringLiteral("[REBUILD] Failed to rebuild state for child %1: illegal move %2 %1")
                                      .arg(*child->move_pt, color));
                    // The walk goes on below a refused move: its children are then built on the
                    // grandparent's position, without the refused stone.
                    child->board_state = parent->board_state;
                }
            } else {
                child->board_state = parent->board_state;
                // A pass has no board move either and comes through here; without AB/AW/AE values
                // it simply keeps the parent's stones.
                apply_node_setup(child->board_state, *child);
            }
            put_back_marks(child->board_state, marks);
        }
        // Pushed in reverse so that the first child is popped first and refused moves are logged
        // in tree order.
        for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) stack.push_back(it->get());
    }
}

// Compares the node's stones with its parent's point by point and replaces all three lists. A root
// has no parent to compare with and keeps its values.
void store_node_setup(ProblemNode &node) {
    if (!node.parent) return;
    const ProblemPosition &before = node.parent->board_state;
    const ProblemPosition &after = node.board_state;
    QStringList ab, aw, ae;
    for (int x = 1; x <= after.width(); ++x) {
        for (int y = 1; y <= after.height(); ++y) {
            const go::Point p{x, y};
            const go::Color now = after.stones.color_at(p);
            // Only changed points are written. If the parent has Black on dd and the node has
            // White there, the result is AW[dd] alone; if the node has nothing there, it is
            // AE[dd].
            if (before.stones.color_at(p) == now) continue;
            const QString text = go::sgf::point_text(p);
            if (now == go::Color::Black) ab << text;
            else if (now == go::Color::White) aw << text;
            else ae << text;
        }
    }
    const std::pair<QString, QStringList *> lists[] = {{"AB", &ab}, {"AW", &aw}, {"AE", &ae}};
    for (const auto &[name, list] : lists) {
        // An empty list removes the property, so a value from an earlier edit cannot outlive the
        // stone it described.
        if (list->isEmpty()) remove_node_property(node, name);
        else set_node_property(node, name, *list);
    }
}

void apply_node_setup(ProblemPosition &position, const ProblemNode &node) {
    const std::pair<QString, go::Color> kinds[] = {
        {"AB", go::Color::Black}, {"AW", go::Color::White}, {"AE", go::Color::Empty}};
    // The order decides when a point stands in several lists: one in both AB and AW ends White,
    // and one that is also in AE ends empty.
    for (const auto &kind : kinds) {
        const QStringList *values = node_property(node, kind.first);
        if (!values) continue;
        const go::Color color = kind.second;
        for (const QString &value : *values) {
            for_each_setup_point(value, position.stones.size(),
                                 [&](const go::Point &p) { position.stones.set(p, color); });
        }
    }
}

bool is_empty_tree_node(const ProblemNode &child, const ProblemNode &parent) {
    // A coloured pass has move_color set and therefore counts as content. The position is compared
    // last, after the cheaper field tests have had their chance to fail.
    return !child.move_color && !child.move_pt && (!child.title || child.title->isEmpty()) && child.comment.isEmpty() &&
           child.titles_by_lang.empty() && child.comments_by_lang.empty() && child.markup_points.empty() &&
           child.sgf_properties.empty() && !child.is_correct && !child.is_wrong &&
           same_position(child.board_state, parent.board_state);
}

SplicedNodes splice_empty_nodes(ProblemNode &root, const ProblemNode *keep) {
    auto removed = shared::remove_empty_tree_nodes(root, [&](const ProblemNode &child, const ProblemNode &parent) {
        // `keep` is matched by address, not by content, so another node that is just as empty is
        // still removed.
        return &child != keep && is_empty_tree_node(child, parent);
    });
    SplicedNodes out;
    out.count = static_cast<int>(removed.removed.size());
    // Explicit iterators are used because a range-for over a Qt associative container yields the
    // values without their keys.
    for (auto it = removed.replacements.begin(); it != removed.replacements.end(); ++it) {
        out.replacements.emplace(it.key(), it.value());
    }
    return out;
}

std::vector<go::Point> illegal_root_setup_move_points(ProblemNode *root) {
    std::vector<go::Point> points;
    if (!root) return points;
    std::vector<ProblemNode *> stack;
    // The walk starts at the root's children, so a move stored on the root itself is not tested.
    for (auto &c : root->children) stack.push_back(c.get());
    while (!stack.empty()) {
        ProblemNode *node = stack.back();
        stack.pop_back();
        if (has_board_move(*node) && node->parent) {
            // The move is tested against its direct parent's stored position, not the root's. The
            // same point can be listed more than once when several branches play it.
            const auto p = go::sgf::parse_point(*node->move_pt, node->parent->board_state.stones.size());
            if (p && node->parent->board_state.stones.color_at(*p) != go::Color::Empty) points.push_back(*p);
        }
        for (auto &c : node->children) stack.push_back(c.get());
    }
    return points;
}

int prune_tree_moves_from_root_state(ProblemNode *root, ProblemPosition &baseline, const TreeLogger &log) {
    if (!root) return 0;
    int count = 0;
    // The list is complete before the first stone is removed, so the edits below do not change
    // which points are visited. A repeated point finds its stone already gone and is not counted
    // again.
    for (const go::Point &p : illegal_root_setup_move_points(root)) {
        if (root->board_state.stones.color_at(p) != go::Color::Empty) {
            root->board_state.stones.set(p, go::Color::Empty);
            ++count;
        }
        // The baseline may have another board size than the root, so the point is checked against
        // it before its colour is read.
        if (baseline.stones.size().contains(p) && baseline.stones.color_at(p) != go::Color::Empty) {
            baseline.stones.set(p, go::Color::Empty);
            ++count;
        }
    }
    if (count) {
        // The whole root position replaces the baseline, not just the emptied points. A stone
        // removed from both gives a count of 2. Positions below the root are not touched here.
        baseline = root->board_state;
        log_line(log, QStringLiteral("[MOVE] Removed %1 leaked move stones from root setup").arg(count));
    }
    return count;
}

namespace {

// Copies what a node holds apart from its position and its links: clone_tree passes the position
// when it creates the node and builds the parent and child links itself.
void copy_fields(const ProblemNode &from, ProblemNode &to) {
    to.move_pt = from.move_pt;
    to.move_color = from.move_color;
    to.title = from.title;
    to.comment = from.comment;
    to.is_correct = from.is_correct;
    to.is_wrong = from.is_wrong;
    to.markup_points = from.markup_points;
    to.comments_by_lang = from.comments_by_lang;
    to.titles_by_lang = from.titles_by_lang;
    to.packed_comment = from.packed_comment;
    to.packed_title = from.packed_title;
    to.sgf_properties = from.sgf_properties;
    to.collection_root = from.collection_root;
}

} // namespace

std::unique_ptr<ProblemNode> clone_tree(const ProblemNode &root,
                                        std::unordered_map<const ProblemNode *, ProblemNode *> *map) {
    auto copy = std::make_unique<ProblemNode>(root.board_state);
    copy_fields(root, *copy);
    // Entries are added to the map without clearing it. The copies it points to belong to the
    // returned tree and are valid only while that tree lives.
    if (map) (*map)[&root] = copy.get();
    // Each entry pairs a source node with its finished copy, whose children are still to be made.
    // Siblings are added in one pass over the source, so the stack order does not affect their
    // order.
    std::vector<std::pair<const ProblemNode *, ProblemNode *>> stack{{&root, copy.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (const auto &child : from->children) {
            ProblemNode *made = to->add_child(child->board_state);
            copy_fields(*child, *made);
            if (map) (*map)[child.get()] = made;
            stack.emplace_back(child.get(), made);
        }
    }
    return copy;
}

int count_nodes(const ProblemNode &node) {
    // The starting node is counted too, so a leaf gives 1.
    int count = 0;
    std::vector<const ProblemNode *> stack{&node};
    while (!stack.empty()) {
        const ProblemNode *n = stack.back();
        stack.pop_back();
        ++count;
        for (const auto &c : n->children) stack.push_back(c.get());
    }
    return count;
}

} // namespace eklo::problems::input
