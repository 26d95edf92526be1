/*
 * Holds the problem tree's nodes and the walks over the whole tree, together with conversion
 * between positions and display grids. Parents own their children through unique_ptr and children
 * point back with a plain pointer. A move is stored as text in move_pt, separately from the
 * board_state it leads to, so code that edits moves has to call rebuild_problem_tree_states
 * afterwards to bring the positions into line. The walks use explicit stacks, so a long line of
 * moves does not deepen the call stack.
 */
#include "eklo_problems/domain/problem_node.h"

#include "eklo_problems/domain/sgf_utils.h"

#include <atomic>
#include <exception>

namespace eklo::problems {

namespace {

// Accepts an empty logger and drops what a logger throws; inside the rebuild's try block a logging
// error would otherwise be taken for a failed move.
void log_line(const ProblemLogger &logger, const QString &level, const QString &line) {
    if (!logger) return;
    try {
        logger(level, line);
    } catch (...) {
    }
}

// The plain board behind setup_board_factory. It writes a move with stones.set and not with play,
// so no rules are passed and no move is reported as refused.
class SetupBoard : public GoBoardLike {
public:
    void set_board_state(const ProblemPosition &state) override { state_ = state; }
    ProblemPosition get_board_state() const override { return state_; }
    void set_stone(const Point &p, go::Color color) override { state_.stones.set(p, color); }

private:
    ProblemPosition state_;
};

} // namespace

QString ProblemPosition::mark_at(const Point &p) const {
    const auto it = marks.find(p);
    return it == marks.end() ? QString() : it->second;
}

// Builds the display grid from a position. Empty points keep what new_grid gave them, and marks
// that lie off the playing area are dropped.
shared::BoardGrid get_board_state(const ProblemPosition &position) {
    shared::BoardGrid grid = shared::GoBoard::new_grid(position.width(), position.height());
    for (int x = 1; x <= position.width(); ++x) {
        for (int y = 1; y <= position.height(); ++y) {
            const go::Color c = position.stones.color_at(Point{x, y});
            if (c == go::Color::Black) grid.at(x, y).stone = shared::BLACK_STONE;
            if (c == go::Color::White) grid.at(x, y).stone = shared::WHITE_STONE;
        }
    }
    for (const auto &[p, mark] : position.marks) {
        if (grid.is_playing_point(p.x, p.y)) grid.at(p.x, p.y).markup = mark;
    }
    return grid;
}

ProblemPosition position_from_grid(const shared::BoardGrid &grid) {
    ProblemPosition position(grid.num_x(), grid.num_y());
    for (int x = 1; x <= grid.num_x(); ++x) {
        for (int y = 1; y <= grid.num_y(); ++y) {
            const shared::BoardCell &cell = grid.at(x, y);
            if (cell.stone == shared::BLACK_STONE) position.stones.set(Point{x, y}, go::Color::Black);
            if (cell.stone == shared::WHITE_STONE) position.stones.set(Point{x, y}, go::Color::White);
            if (!cell.markup.isEmpty()) position.marks[Point{x, y}] = cell.markup;
        }
    }
    return position;
}

// Codes are compared in lower case, so setting "EN" after "en" replaces the text. A replaced entry
// keeps its place; a new one goes to the end.
void LanguageTexts::set(const QString &code, const QString &text) {
    const QString key = code.toLower();
    for (auto &entry : entries_) {
        if (entry.first == key) {
            entry.second = text;
            return;
        }
    }
    entries_.emplace_back(key, text);
}

void LanguageTexts::remove(const QString &code) {
    const QString key = code.toLower();
    std::erase_if(entries_, [&](const auto &entry) { return entry.first == key; });
}

QString LanguageTexts::get(const QString &code) const {
    const QString key = code.toLower();
    for (const auto &entry : entries_) {
        if (entry.first == key) return entry.second;
    }
    // An unknown code gives the same null string as a stored null text would.
    return {};
}

namespace {
// Shared by all trees, so serials differ between them too. The first node gets 1. Relaxed order is
// enough because only the uniqueness of the number matters, not the order of other memory
// accesses.
std::atomic<quint64> last_node_serial{0};
} // namespace

ProblemNode::ProblemNode(ProblemPosition board_state_)
    : serial(last_node_serial.fetch_add(1, std::memory_order_relaxed) + 1), board_state(std::move(board_state_)) {}

// Takes the subtree apart in a loop. The default destruction would recurse once per level and
// could exhaust the stack on a very long line; here each node has handed over its children before
// it is destroyed.
ProblemNode::~ProblemNode() {
    std::vector<std::unique_ptr<ProblemNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<ProblemNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

// Takes the position by value and returns a pointer the parent owns. It stays valid when more
// children are added, since the vector moves the owners and not the nodes.
ProblemNode *ProblemNode::add_child(ProblemPosition state) {
    auto child = std::make_unique<ProblemNode>(std::move(state));
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

BoardFactory setup_board_factory() {
    return [] { return std::make_unique<SetupBoard>(); };
}

// Recomputes each position from its parent's and the node's move, parents first. The stack holds
// pointers to positions inside the nodes, so the tree must not be changed while this runs.
void rebuild_problem_tree_states(ProblemNode *root, const BoardFactory &board_factory, ProblemPosition root_state,
                                 int board_width, int board_height, const ProblemLogger &logger) {
    if (!root) return;
    root->board_state = std::move(root_state);
    // (node, the position its move starts from)
    std::vector<std::pair<ProblemNode *, const ProblemPosition *>> stack;
    // Pushed in reverse so that the first child is popped first and the log follows the tree's
    // order.
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
        stack.emplace_back(it->get(), &root->board_state);
    while (!stack.empty()) {
        auto [node, base] = stack.back();
        stack.pop_back();
        const ProblemPosition *next_base = &node->board_state;
        const std::optional<Point> p = node->move_pt ? sgf_to_coords(*node->move_pt) : std::nullopt;
        // A node without a move, or with one off the board, takes over its base position
        // unchanged.
        if (p && p->x >= 1 && p->y >= 1 && p->x <= board_width && p->y <= board_height) {
            const QString color = node->move_color.value_or(QString());
            try {
                std::unique_ptr<GoBoardLike> board = board_factory();
                board->set_board_state(*base);
                // Any colour other than "B", a missing one included, places a white stone.
                board->set_stone(*p, color == QStringLiteral("B") ? go::Color::Black : go::Color::White);
                node->board_state = board->get_board_state();
                log_line(logger, QStringLiteral("info"),
                         QStringLiteral("[REBUILD] Rebuilt board state for %1[%2]").arg(color, *node->move_pt));
            } catch (const std::exception &e) {
                log_line(logger, QStringLiteral("error"),
                         QStringLiteral("[REBUILD] Failed to rebuild state for %1: %2")
                             .arg(*node->move_pt, QString::fromUtf8(e.what())));
                // The failed node keeps its old position, and its children build on the last good
                // one instead.
                next_base = base;
            }
        } else {
            node->board_state = *base;
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.emplace_back(it->get(), next_base);
    }
}

// Rewrites the move texts only; positions keep their old stones. Mirroring left to right on 19 x
// 19 turns cd, the point (3, 4), into (17, 4), written qd.
void transform_problem_tree_moves(ProblemNode *root, const std::function<Point(const Point &)> &transform, int width,
                                  int height, const ProblemLogger &logger) {
    if (!root) return;
    std::vector<ProblemNode *> stack{root};
    while (!stack.empty()) {
        ProblemNode *node = stack.back();
        stack.pop_back();
        // Children are queued before the checks, so a node that is skipped does not hide its
        // subtree.
        for (auto &child : node->children) stack.push_back(child.get());
        if (!node->move_pt || node->move_pt->size() != 2) continue;
        const Point from = *sgf_to_coords(*node->move_pt);
        const Point to = transform(from);
        // A point that lands off the board leaves that move as it was while the others are still
        // changed.
        if (to.x < 1 || to.y < 1 || to.x > width || to.y > height) continue;
        const QString text = coords_to_sgf(to.x, to.y);
        if (text != *node->move_pt) {
            log_line(logger, QStringLiteral("info"),
                     QStringLiteral("[TRANSFORM] Move %1 -> %2").arg(*node->move_pt, text));
            node->move_pt = text;
        }
    }
}

} // namespace eklo::problems
