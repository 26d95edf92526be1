/*
 * Turns a problem's SGF text into a board, a side to play, answers and labels, and measures how
 * tightly each chain is held in. `read_problem` moves the answer called right to the front of the
 * child order, then derives the right line, the first moves and the first colour from that order,
 * so the reordering has to come before all three. SGF points count from 0 and board points from 1;
 * the helpers add the 1 as they read. `chain_reaches` works separately, from a board and chains
 * already gathered, flooding outwards from each chain in turn.
 */
#include "eklo_solver/engine/problem_reading.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/problem_start.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace eklo::solver {

namespace {

struct AnswerMove {
    go::Point point;
    go::Color colour;
};

// Black's property is tried before White's. A value that yields no point does not end the search,
// and nullopt means neither colour gave one. "bn" is x 1, y 13 in SGF and comes back as (2, 14).
std::optional<AnswerMove> move_point(const shared::SgfNodeView &node, int size) {
    for (const char16_t *colour : {u"B", u"W"}) {
        const QStringList *values = node.node_properties().find(colour);
        if (!values || values->isEmpty()) continue;
        const auto p = shared::sgf::point(values->front(), size, size);
        if (p) return AnswerMove{{p->x() + 1, p->y() + 1}, colour[0] == u'B' ? go::Color::Black : go::Color::White};
    }
    return std::nullopt;
}

void add_labels(const shared::SgfNodeView &node, int size, std::vector<std::pair<go::Point, QString>> &out) {
    const QStringList *values = node.node_properties().find(u"LB");
    if (!values) return;
    for (const QString &value : *values) {
        // Only the first colon splits the point from the text, so "cd:a:b" gives the text "a:b". A
        // value without a colon is skipped.
        const qsizetype colon = value.indexOf(u':');
        if (colon < 0) continue;
        const auto p = shared::sgf::point(QStringView(value).first(colon), size, size);
        const QString text = value.sliced(colon + 1).trimmed();
        if (!p || text.isEmpty()) continue;
        const go::Point point{p->x() + 1, p->y() + 1};
        // The start node and the root may carry the same label. Equal pairs are kept once, while
        // one point may still hold two different texts.
        if (std::none_of(out.begin(), out.end(), [&](const auto &l) { return l.first == point && l.second == text; }))
            out.emplace_back(point, text);
    }
}

// A line below `node` ends in a comment that calls it right.
bool says_right(const shared::SgfNodeView &node) {
    static const QRegularExpression right(QStringLiteral(R"(RIGHT|\bcorrect\b|правильн|вірн)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // The explicit stack covers the whole subtree, `node` itself included, so a long line of moves
    // does not deepen the call stack.
    std::vector<const shared::SgfNodeView *> stack{&node};
    while (!stack.empty()) {
        const shared::SgfNodeView *n = stack.back();
        stack.pop_back();
        if (const QStringList *c = n->node_properties().find(u"C");
            c && !c->isEmpty() && right.match(c->front()).hasMatch())
            return true;
        for (qsizetype k = 0; k < n->child_count(); ++k) stack.push_back(&n->child_view(k));
    }
    return false;
}

// Fills `out` from the front and returns how many entries count: 4 inside the board, 2 in a
// corner. Entries past that count may be left over from an earlier call, so callers loop only up
// to the result.
int neighbours(const go::BoardSize &size, const go::Point &p, std::array<go::Point, 4> &out) {
    int n = 0;
    for (const go::Point &q :
         {go::Point{p.x - 1, p.y}, go::Point{p.x + 1, p.y}, go::Point{p.x, p.y - 1}, go::Point{p.x, p.y + 1}}) {
        if (size.contains(q)) out[size_t(n++)] = q;
    }
    return n;
}

go::Color other(go::Color c) { return c == go::Color::Black ? go::Color::White : go::Color::Black; }

} // namespace

ProblemReading read_problem(const QString &sgf_text) {
    const shared::SgfParseResult parsed = shared::SGFParser().parse(sgf_text);
    if (!parsed.root) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    const go::BoardSize size(parsed.size, parsed.size);
    shared::ProblemStart start = shared::find_problem_start(*parsed.root, size);
    // Only the position is moved out of `start`. `start.node` still points into the tree that
    // `parsed` owns, so `parsed` has to stay alive to the end.
    ProblemReading out{std::move(start.position), start.to_play, {}, {}, {}, std::nullopt};
    if (!out.to_play) {
        // The root's PL only fills a gap left by the start search. Any value but B or W, after
        // trimming and upper-casing, leaves the side unset.
        if (const QStringList *pl = parsed.root->get_property(u"PL"); pl && !pl->isEmpty()) {
            const QString side = pl->front().trimmed().toUpper();
            if (side == u"B") out.to_play = go::Color::Black;
            else if (side == u"W") out.to_play = go::Color::White;
        }
    }
    // The answer a comment calls right ("RIGHT", "Correct") comes first; else the main line's.
    std::vector<qsizetype> order;
    for (qsizetype k = 0; k < start.node->child_count(); ++k) order.push_back(k);
    const auto right = std::find_if(order.begin(), order.end(),
                                    [&](qsizetype k) { return says_right(start.node->child_view(k)); });
    // Moves the one answer to the front and keeps the others in file order: with 0 1 2 3 and
    // answer 2 called right, the order becomes 2 0 1 3.
    if (right != order.end()) std::rotate(order.begin(), right, right + 1);
    if (!order.empty()) {
        // Down the line: at each fork the variation a comment calls right, else the first.
        const shared::SgfNodeView *node = &start.node->child_view(order.front());
        // The limit counts recorded points, not nodes: a node without a move point is walked
        // through and adds nothing.
        while (node && int(out.right_line.size()) < RIGHT_LINE_MOVES) {
            if (const auto m = move_point(*node, parsed.size)) out.right_line.push_back(m->point);
            const shared::SgfNodeView *next = nullptr;
            // Below the node that carries the comment no child need qualify, and the walk then
            // goes on down the first variations.
            for (qsizetype k = 0; k < node->child_count() && !next; ++k)
                if (says_right(node->child_view(k))) next = &node->child_view(k);
            if (!next && node->child_count() > 0) next = &node->child_view(0);
            node = next;
        }
    }
    for (qsizetype k : order) {
        const auto m = move_point(start.node->child_view(k), parsed.size);
        if (!m) continue;
        // Since `order` starts with the right answer, its colour is the one kept whenever it has a
        // point. Answers that share a first move are listed once, at the earliest place.
        if (!out.first_colour) out.first_colour = m->colour;
        if (std::find(out.first_moves.begin(), out.first_moves.end(), m->point) == out.first_moves.end())
            out.first_moves.push_back(m->point);
    }
    add_labels(*start.node, parsed.size, out.labels);
    if (start.node != parsed.root.get()) add_labels(*parsed.root, parsed.size, out.labels);
    return out;
}

std::vector<ChainReach> chain_reaches(const go::Position &board, const std::vector<ChainInfo> &chains) {
    const go::BoardSize &size = board.size();
    const StonesFrame frame = stones_frame(board);
    std::vector<ChainReach> out(chains.size());
    // Holds the index of the last chain that visited each point. Comparing with `mark` lets all
    // chains share the array without clearing it; -1 matches no chain.
    std::vector<int> seen(static_cast<size_t>(size.cell_count()), -1);
    std::array<go::Point, 4> around{}, around2{};
    for (size_t i = 0; i < chains.size(); ++i) {
        const ChainInfo &chain = chains[i];
        ChainReach &reach = out[i];
        const go::Color own = chain.color, enemy = other(own);
        const int mark = int(i);
        std::vector<go::Point> queue(chain.stones.begin(), chain.stones.end());
        for (const go::Point &s : chain.stones) seen[size_t(size.index(s))] = mark;
        // Two enemy stones and one own stone close a point; two of each leave it passable, and a
        // single enemy stone never closes it.
        const auto closed = [&](const go::Point &p) {
            int owns = 0, enemies = 0;
            const int n = neighbours(size, p, around2);
            for (int k = 0; k < n; ++k) {
                const go::Color c = board.color_at(around2[size_t(k)]);
                owns += c == own;
                enemies += c == enemy;
            }
            return enemies >= 2 && owns < enemies;
        };
        // Walks by index because `queue` grows inside the loop. The chain's own stones fill its
        // front, so their empty neighbours are all recorded before any point further out is
        // expanded.
        for (size_t head = 0; head < queue.size() && !reach.open; ++head) {
            const go::Point p = queue[head];
            const go::Color here = board.color_at(p);
            // A closed point has already been counted as reached, and perhaps as a liberty; the
            // flood just goes no further through it.
            if (here == go::Color::Empty && closed(p)) continue;
            const int n = neighbours(size, p, around);
            for (int k = 0; k < n; ++k) {
                const go::Point q = around[size_t(k)];
                const size_t qi = size_t(size.index(q));
                if (seen[qi] == mark) continue;
                const go::Color c = board.color_at(q);
                if (c == enemy) continue;
                seen[qi] = mark;
                if (c == go::Color::Empty) {
                    // With 30 points recorded, the next empty one marks the reach open and is not
                    // stored itself. The search stops there, so the lists and `private_points` of
                    // an open reach are partial.
                    if (!frame.contains(q) || int(reach.reached.size()) >= OPEN_REGION_POINTS) {
                        reach.open = true;
                        break;
                    }
                    reach.reached.push_back(q);
                    // The flood also passes through other chains of the same colour. Their stones
                    // match `own` too, so membership in this chain is checked before a point
                    // counts as its liberty.
                    if (here == own && std::find(chain.stones.begin(), chain.stones.end(), p) != chain.stones.end())
                        reach.liberties.push_back(q);
                    bool touched = false;
                    // `around2` is used here because the outer loop is still reading `around`.
                    const int m = neighbours(size, q, around2);
                    for (int j = 0; j < m; ++j) touched = touched || board.color_at(around2[size_t(j)]) == enemy;
                    reach.private_points += !touched;
                }
                queue.push_back(q);
            }
        }
    }
    return out;
}

} // namespace eklo::solver
