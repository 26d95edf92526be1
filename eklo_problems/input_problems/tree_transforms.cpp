/*
 * Applies geometric maps and colour reversal to a whole problem tree, and picks the turn or mirror
 * that brings a position to the lower left. map_tree and shift_tree both end in map_tree_impl,
 * which rewrites a node's move, markup points, setup values and stored position in one visit, so
 * these stay in step without a replay. reverse_tree_colors differs: it recolours the stones of the
 * root only, and the positions below have to be rebuilt afterwards. normalizing_transform changes
 * nothing; it returns a kind whose points transform_coords can then compute.
 */
#include "eklo_problems/input_problems/tree_transforms.h"

#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_shared/go/sgf_codec.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace eklo::problems::input {

namespace {

// Visits parents before children and siblings in order. The children are read after `f` has run on
// their parent.
template <typename F>
void for_each_node(ProblemNode &root, F &&f) {
    std::vector<ProblemNode *> stack{&root};
    while (!stack.empty()) {
        ProblemNode *node = stack.back();
        stack.pop_back();
        f(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
}

ProblemPosition mapped_position(const ProblemPosition &from, const PointMap &map, int w, int h) {
    // A fresh board is filled instead of changing the old one in place, where a moved stone could
    // overwrite a point not yet read. Only stones and marks are carried over.
    ProblemPosition out(w, h);
    const go::BoardSize size(w, h);
    for (int x = 1; x <= from.width(); ++x)
        for (int y = 1; y <= from.height(); ++y) {
            const go::Color c = from.stones.color_at({x, y});
            if (c == go::Color::Empty) continue;
            if (const auto p = map({x, y}); p && size.contains(*p)) out.stones.set(*p, c);
        }
    for (const auto &[point, mark] : from.marks)
        if (const auto p = map(point); p && size.contains(*p)) out.marks[*p] = mark;
    return out;
}

// Returns the new text of one setup value, or none when the value has to be dropped. Text that
// does not parse is handed back unchanged.
std::optional<QString> mapped_value(const QString &value, const PointMap &map, const go::BoardSize &old_size,
                                    const go::BoardSize &new_size, const std::optional<go::Point> &shift) {
    const QStringList corners = value.split(':');
    if (corners.size() == 1) {
        const auto p = go::sgf::parse_point(value, old_size);
        if (!p) return value;
        const auto q = map(*p);
        if (!q || !new_size.contains(*q)) return std::nullopt;
        return go::sgf::point_text(*q);
    }
    const auto a = go::sgf::parse_point(corners[0], old_size), b = go::sgf::parse_point(corners[1], old_size);
    if (!a || !b) return value;
    std::optional<go::Point> ma, mb;
    if (shift) {
        // Both corners move by the shift; what leaves the board is cut off below.
        ma = go::Point{a->x + shift->x, a->y + shift->y};
        mb = go::Point{b->x + shift->x, b->y + shift->y};
    } else {
        ma = map(*a), mb = map(*b);
        // Without a shift the rectangle is known only through its mapped corners, so losing one
        // drops the whole value.
        if (!ma || !mb) return std::nullopt;
    }
    // Sorting the corners keeps the result top-left first: flip_h on 19x19 turns "aa:cc" into
    // corners (19,1) and (17,3), written "qa:sc". Clipping matters for shifts: by (-1,0) "aa:cc"
    // spans x 0..2, is cut to 1..2 and becomes "aa:bc".
    const int x1 = std::max(std::min(ma->x, mb->x), 1), x2 = std::min(std::max(ma->x, mb->x), new_size.width());
    const int y1 = std::max(std::min(ma->y, mb->y), 1), y2 = std::min(std::max(ma->y, mb->y), new_size.height());
    // An empty range means that nothing is left on the board: "aa:cc" shifted by (-3,0) spans x
    // -2..0, which clips to 1..0.
    if (x1 > x2 || y1 > y2) return std::nullopt;
    if (x1 == x2 && y1 == y2) return go::sgf::point_text({x1, y1});
    return go::sgf::point_text({x1, y1}) + ':' + go::sgf::point_text({x2, y2});
}

} // namespace

// Maps the tree; `shift` set: rectangles are shifted and clipped rather than mapped corner by corner.
void map_tree_impl(ProblemNode &root, const PointMap &map, int new_w, int new_h, const std::optional<go::Point> &shift);

// w and h are the sides before the transform. On a 19x13 board rot_cw takes (1,1) to (13,1), which
// is the top right of the resulting 13x19 board. rot_ccw undoes rot_cw when it is given the
// exchanged sides.
go::Point transform_coords(const QString &kind, int x, int y, int w, int h) {
    if (kind == "rot_cw") return {h - y + 1, x};
    if (kind == "rot_ccw") return {y, w - x + 1};
    if (kind == "rot_180") return {w - x + 1, h - y + 1};
    if (kind == "flip_h") return {w - x + 1, y};
    if (kind == "flip_v") return {x, h - y + 1};
    if (kind == "diag_main") return {y, x};
    if (kind == "diag_anti") return {h - y + 1, w - x + 1};
    return {x, y};
}

bool transform_swaps_sides(const QString &kind) {
    return kind == "rot_cw" || kind == "rot_ccw" || kind == "diag_main" || kind == "diag_anti";
}

QString transformed_corner(const QString &kind, const QString &part) {
    static const QStringList corners{"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
    const qsizetype i = corners.indexOf(part);
    if (i < 0) return part;
    // The arguments name the destinations of Top Left, Top Right, Bottom Left and Bottom Right, in
    // the order of `corners`, so index i picks the destination of `part`.
    const auto table = [&](const char *tl, const char *tr, const char *bl, const char *br) {
        const char *row[] = {tl, tr, bl, br};
        return QString::fromUtf8(row[i]);
    };
    if (kind == "rot_cw") return table("Top Right", "Bottom Right", "Top Left", "Bottom Left");
    if (kind == "rot_ccw") return table("Bottom Left", "Top Left", "Bottom Right", "Top Right");
    if (kind == "rot_180") return table("Bottom Right", "Bottom Left", "Top Right", "Top Left");
    if (kind == "flip_h") return table("Top Right", "Top Left", "Bottom Right", "Bottom Left");
    if (kind == "flip_v") return table("Bottom Left", "Bottom Right", "Top Left", "Top Right");
    if (kind == "diag_main") return table("Top Left", "Bottom Left", "Top Right", "Bottom Right");
    if (kind == "diag_anti") return table("Bottom Right", "Top Right", "Bottom Left", "Top Left");
    return part;
}

// The caller supplies the new sides already exchanged where transform_swaps_sides is true, for
// example 13 and 19 for rot_cw on a 19x13 board; points outside the given sides are dropped.
void map_tree(ProblemNode &root, const PointMap &map, int new_w, int new_h) {
    map_tree_impl(root, map, new_w, new_h, std::nullopt);
}

void shift_tree(ProblemNode &root, int dx, int dy) {
    const int w = root.board_state.width(), h = root.board_state.height();
    const go::BoardSize size(w, h);
    // The map refers to the local variables by reference, which is fine as map_tree_impl uses it
    // only during the call below.
    const PointMap map = [&](const go::Point &p) -> std::optional<go::Point> {
        const go::Point q{p.x + dx, p.y + dy};
        return size.contains(q) ? std::optional<go::Point>(q) : std::nullopt;
    };
    // The shift is passed beside the map because the map returns none for a corner that leaves the
    // board, which would lose a rectangle that is still partly on it.
    map_tree_impl(root, map, w, h, go::Point{dx, dy});
}

void map_tree_impl(ProblemNode &root, const PointMap &map, int new_w, int new_h,
                   const std::optional<go::Point> &shift) {
    const go::BoardSize new_size(new_w, new_h);
    for_each_node(root, [&](ProblemNode &node) {
        // Read before the position is replaced at the end of the visit, because the node's texts
        // are in the coordinates of the old board.
        const go::BoardSize old_size = node.board_state.stones.size();
        if (has_board_move(node)) {
            const auto p = go::sgf::parse_point(*node.move_pt, old_size);
            const auto q = p ? map(*p) : std::nullopt;
            // A move that leaves the board gets an empty point while move_color stays, so the node
            // remains in the tree as a pass of that colour.
            node.move_pt = q && new_size.contains(*q) ? go::sgf::point_text(*q) : QString();
        }
        std::set<go::Point> marks;
        for (const go::Point &p : node.markup_points)
            if (const auto q = map(p); q && new_size.contains(*q)) marks.insert(*q);
        node.markup_points = std::move(marks);
        for (const char *ident : {"AB", "AW", "AE"}) {
            const QStringList *values = node_property(node, ident);
            if (!values) continue;
            // The new values are collected in a separate list, since `values` points at the
            // property that is about to be replaced or removed.
            QStringList mapped;
            for (const QString &value : *values)
                if (auto v = mapped_value(value, map, old_size, new_size, shift)) mapped << *v;
            if (mapped.isEmpty()) remove_node_property(node, ident);
            else set_node_property(node, ident, mapped);
        }
        node.board_state = mapped_position(node.board_state, map, new_w, new_h);
    });
}

void reverse_tree_colors(ProblemNode &root) {
    ProblemPosition &position = root.board_state;
    for (int x = 1; x <= position.width(); ++x)
        for (int y = 1; y <= position.height(); ++y) {
            const go::Color c = position.stones.color_at({x, y});
            if (c != go::Color::Empty) position.stones.set({x, y}, go::opponent(c));
        }
    const auto swap_setup = [](ProblemNode &node) {
        const QStringList *ab = node_property(node, "AB");
        const QStringList *aw = node_property(node, "AW");
        // Both lists are copied before either is written, because the first write could change
        // what `ab` and `aw` point to. A node with only AB[dd] ends with only AW[dd]; AE has no
        // colour and stays.
        const std::optional<QStringList> black = ab ? std::optional<QStringList>(*ab) : std::nullopt;
        const std::optional<QStringList> white = aw ? std::optional<QStringList>(*aw) : std::nullopt;
        if (white) set_node_property(node, "AB", *white);
        else remove_node_property(node, "AB");
        if (black) set_node_property(node, "AW", *black);
        else remove_node_property(node, "AW");
    };
    // The root's kept setup values follow its stones.
    swap_setup(root);
    // The walk begins at the children, so a move colour on the root is left alone.
    for (auto &child : root.children)
        for_each_node(*child, [&](ProblemNode &node) {
            if (node.move_color) node.move_color = *node.move_color == "B" ? QStringLiteral("W") : QStringLiteral("B");
            // Setup values change places only in nodes that have neither a board move nor a move
            // colour; moves and coloured passes keep theirs.
            if (!has_board_move(node) && !node.move_color) swap_setup(node);
        });
}

QString normalizing_transform(const ProblemPosition &root_position) {
    const int w = root_position.width(), h = root_position.height();
    std::vector<go::Point> stones;
    for (int x = 1; x <= w; ++x)
        for (int y = 1; y <= h; ++y)
            if (root_position.stones.color_at({x, y}) != go::Color::Empty) stones.push_back({x, y});
    if (stones.empty()) return {};
    // In the order of the turns, each unmirrored before mirrored: 0, 0 + mirror, 90, 90 + mirror, ...
    // A turn by 90 degrees takes (x, y) to (y, n + 1 - x): the editor's "rot_ccw".
    QStringList kinds{"", "diag_main", "rot_ccw", "flip_h", "rot_180", "diag_anti", "rot_cw", "flip_v"};
    // Quarter turns and diagonal mirrors exchange the sides, so a board that is not square is left
    // with the maps that keep w and h.
    if (w != h) kinds = {"", "flip_h", "rot_180", "flip_v"};
    using Key = std::tuple<int, int, std::vector<go::Point>>;
    std::optional<Key> best;
    QString chosen;
    for (const QString &kind : kinds) {
        std::vector<go::Point> mapped;
        for (const go::Point &p : stones) mapped.push_back(transform_coords(kind, p.x, p.y, w, h));
        // Sorting makes the key depend on the set of points and not on the order in which they
        // were mapped.
        std::sort(mapped.begin(), mapped.end());
        int min_x = mapped.front().x, max_y = mapped.front().y;
        for (const go::Point &p : mapped) min_x = std::min(min_x, p.x), max_y = std::max(max_y, p.y);
        // Keys compare from left to right: smallest leftmost column, then lowest bottom row
        // (negated, since rows grow downwards), then the sorted points. One stone at (16,4) on
        // 19x19 reaches (4,16) under diag_main and rot_180; both keys are equal, and the strict
        // comparison below keeps diag_main, which comes first.
        Key key{min_x, -max_y, mapped};
        if (!best || key < *best) {
            best = std::move(key);
            chosen = kind;
        }
    }
    return chosen;
}

} // namespace eklo::problems::input
