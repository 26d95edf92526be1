/*
 * Chooses a route through an SGF tree and replays it into the successive pictures of a printed
 * diagram. frame_sequence picks the route and route_sequence walks it with two stone maps: the
 * real one, where ReplayBoard takes captures, and the shown one, where captured stones stay until
 * an EKST node copies the real map over it. ReplayBoard keeps its caller's map and a go::Position
 * in step, so once it is built the map must be changed through it alone.
 */
#include "eklo_shared/frames/frame_sequence.h"

#include "eklo_core/errors.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"

#include <array>

namespace eklo::shared {

namespace {

// Every letter pair names a point, whatever the board: stones may lie beyond it.
const go::BoardSize LETTER_RANGE(go::MAX_BOARD_SIZE, go::MAX_BOARD_SIZE);

// Every move of a printed diagram stands: captures are taken, nothing is refused.
constexpr go::PlayRules FRAME_RULES = go::PlayRules::replay();

go::Cell cell_of_color(const QString &color) {
    if (color == u"B") return go::CELL_BLACK;
    if (color == u"W") return go::CELL_WHITE;
    return color.isEmpty() ? go::CELL_EMPTY : go::FIRST_MARKER;
}

// This order is also the order of the records marks returns.
const std::array<QString, 5> &mark_kinds() {
    static const std::array<QString, 5> kinds{QStringLiteral("LB"), QStringLiteral("TR"), QStringLiteral("SQ"),
                                              QStringLiteral("CR"), QStringLiteral("MA")};
    return kinds;
}

// Surrounding blanks are accepted, so " 12 " gives 12; an empty text or "12a" throws.
int whole_number(const QString &value, const char *property) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok)
        throw core::ValueError(
            QStringLiteral("%1 value is not a whole number: %2").arg(QLatin1String(property), value));
    return n;
}

bool has_frames(const SgfNodeView &root) {
    // An explicit stack is used because each move of a game is one level deeper, and recursion
    // could exhaust the call stack.
    std::vector<const SgfNodeView *> stack{&root};
    while (!stack.empty()) {
        const SgfNodeView *node = stack.back();
        stack.pop_back();
        if (node->node_properties().contains(u"EKFR")) return true;
        for (qsizetype k = 0; k < node->child_count(); ++k) stack.push_back(&node->child_view(k));
    }
    return false;
}

// The route from the root to the first node (depth first, each node before its children) whose
// EKFR values hold the text; empty when there is none.
Route route_to_frame(const SgfNodeView &root, const QString &frame) {
    // The steps on the path are always the chain from the root to the current node, so a match can
    // be copied out as the route. next is the index of the child to visit next.
    struct Step {
        const SgfNodeView *node;
        qsizetype next;
    };
    std::vector<Step> path{{&root, 0}};
    auto named = [&](const SgfNodeView &node) {
        const QStringList *v = node.node_properties().find(u"EKFR");
        return v && v->contains(frame);
    };
    if (named(root)) return {&root};
    while (!path.empty()) {
        Step &top = path.back();
        if (top.next >= top.node->child_count()) {
            path.pop_back();
            continue;
        }
        // The index is advanced before push_back, which may reallocate the vector and leave top
        // dangling; top is not used after that.
        const SgfNodeView &child = top.node->child_view(top.next++);
        path.push_back({&child, 0});
        if (named(child)) {
            Route route;
            route.reserve(path.size());
            for (const Step &s : path) route.push_back(s.node);
            return route;
        }
    }
    return {};
}

} // namespace

struct ReplayBoard::Kernel {
    go::Position position;
};

// Holds a reference to the caller's map, which must outlive this object. Stones already in the map
// are copied to the kernel, so they count for later captures.
ReplayBoard::ReplayBoard(StoneMap &stones, const QSize &size) : stones_(stones) {
    if (size.width() < go::MIN_BOARD_SIZE || size.height() < go::MIN_BOARD_SIZE || size.width() > go::MAX_BOARD_SIZE ||
        size.height() > go::MAX_BOARD_SIZE) {
        return; // no board to play on: stones are only drawn
    }
    kernel_ = std::make_unique<Kernel>(Kernel{go::Position(go::BoardSize(size.width(), size.height()))});
    for (auto it = stones.cbegin(); it != stones.cend(); ++it) mirror(it.key(), it.value());
}

// Defined here because unique_ptr needs the complete Kernel type to delete it, and the header just
// declares it.
ReplayBoard::~ReplayBoard() = default;

void ReplayBoard::set(const QPoint &p, const QString &color) {
    stones_[p] = color;
    mirror(p, color);
}

void ReplayBoard::remove(const QPoint &p) {
    stones_.remove(p);
    mirror(p, QString());
}

void ReplayBoard::play(const QString &color, const QPoint &p) {
    stones_.insert(p, color);
    if (!kernel_) return;
    go::Position &pos = kernel_->position;
    const go::Point at{p.x(), p.y()};
    const go::Cell own = cell_of_color(color);
    const go::Cell enemy = own == go::CELL_BLACK   ? go::CELL_WHITE
                           : own == go::CELL_WHITE ? go::CELL_BLACK
                                                   : go::CELL_EMPTY;
    if (pos.size().contains(at)) {
        for (const go::Point &q : pos.play_cell(pos.size().index(at), own, enemy, FRAME_RULES).captured) {
            // The kernel has already taken these stones itself, so just the map is updated.
            stones_.remove(QPoint(q.x, q.y));
        }
        return;
    }
    // A stone just beyond the edge is only drawn, but still takes a neighbour on the board that
    // is left without liberty.
    for (const go::Point n : {go::Point{at.x - 1, at.y}, go::Point{at.x, at.y - 1}}) {
        // Coordinates start at 1, so a point read from SGF that is off the board lies to the right
        // or below, and its left or upper neighbour is the one that can be on it. On 19 columns, a
        // stone at (20, 5) tests (19, 5).
        if (!pos.size().contains(n) || pos.cell_at(n) != enemy || pos.liberties(n) > 0) continue;
        // Unlike the captures above, these are not known to the kernel, so remove clears both the
        // map and the position.
        for (const go::Point &q : pos.chain(n)) remove(QPoint(q.x, q.y));
    }
}

void ReplayBoard::mirror(const QPoint &p, const QString &color) {
    if (!kernel_) return;
    go::Position &pos = kernel_->position;
    const go::Point at{p.x(), p.y()};
    if (pos.size().contains(at)) pos.set_cell(pos.size().index(at), cell_of_color(color));
}

std::optional<QPoint> point(QStringView value) {
    // The real board size plays no part, so "tt" is column 20, row 20 even on a 19x19 board, not a
    // pass.
    const auto p = go::sgf::parse_point(value, LETTER_RANGE);
    if (!p) return std::nullopt;
    return QPoint(p->x, p->y);
}

QList<QPoint> points(const QStringList &values) {
    QList<QPoint> out;
    for (const QString &value : values) {
        const QStringList parts = value.split(u':');
        if (parts.size() == 2) {
            const auto a = point(parts[0]);
            const auto b = point(parts[1]);
            if (!a || !b) continue;
            // Goes column by column: "aa:bb" gives (1,1), (1,2), (2,1), (2,2). Reversed corners
            // such as "bb:aa" leave the loops empty and add nothing.
            for (int x = a->x(); x <= b->x(); ++x) {
                for (int y = a->y(); y <= b->y(); ++y) out.append(QPoint(x, y));
            }
        } else if (const auto p = point(value)) {
            out.append(*p);
        }
    }
    return out;
}

QString point_letters(const QPoint &p) { return go::sgf::point_text({p.x(), p.y()}); }

QList<SgfMark> marks(const SgfProperties &properties) {
    QList<SgfMark> out;
    for (const QString &kind : mark_kinds()) {
        const QStringList *values = properties.find(kind);
        if (!values) continue;
        for (const QString &value : *values) {
            if (value.isEmpty()) continue;
            if (kind == u"LB") {
                // Splits at the first colon, so "pd:A:B" is the point "pd" with the text "A:B".
                const qsizetype colon = value.indexOf(u':');
                out.append(
                    {kind, {colon < 0 ? value : value.left(colon)}, colon < 0 ? QString() : value.mid(colon + 1)});
                continue;
            }
            SgfMark mark{kind, {}, QString()};
            for (const QPoint &p : points({value})) mark.points.append(point_letters(p));
            out.append(std::move(mark));
        }
    }
    return out;
}

void play(StoneMap &board, const QString &color, const std::optional<QPoint> &p, const QSize &size) {
    if (!p) return;
    // Each call mirrors the whole map onto a new position; for a series of moves, one ReplayBoard
    // kept alive avoids that.
    ReplayBoard(board, size).play(color, *p);
}

Route question_route(const SgfNodeView &root) {
    Route route{&root};
    const SgfNodeView *node = &root;
    while (node->child_count() == 1) {
        const SgfNodeView &child = node->child_view(0);
        if (child.node_properties().contains(u"EKST")) {
            // The EKST node itself is left out. If it directly follows the root there are no
            // shared moves, and the root alone is returned, as it is when the line forks or ends
            // before an EKST.
            if (route.size() > 1) return route;
            break;
        }
        route.push_back(&child);
        node = &child;
    }
    return {&root};
}

std::optional<ReplayResult> frame_sequence(const SgfNodeView &root, int frame, const QSize &size) {
    const bool framed = has_frames(root);
    if (frame <= 0) return route_sequence(framed ? Route{&root} : question_route(root), size);
    const Route found = route_to_frame(root, QString::number(frame));
    if (!found.empty()) return route_sequence(found, size);
    if (framed) throw core::ValueError(QStringLiteral("Display frame %1 not found in SGF").arg(frame));
    Route route;
    try {
        route = legacy_route(root, frame);
    } catch (const core::ValueError &) {
        return std::nullopt;
    }
    bool reset = false;
    // Starts at 1 because an EKST on the root does not make the route a display route.
    for (size_t k = 1; k < route.size() && !reset; ++k) reset = route[k]->node_properties().contains(u"EKST");
    if (!reset) return std::nullopt;
    return route_sequence(route, size);
}

ReplayResult route_sequence(const Route &route, const QSize &size) {
    ReplayResult result;
    StoneMap real;
    ReplayBoard board(real, size);
    StoneMap shown;
    NumberMap numbers;
    SgfProperties current_marks;
    int running = 1;
    // Returns copies, so later nodes do not alter the states already stored.
    auto state = [&]() { return ReplayState{shown, numbers, marks(current_marks)}; };
    for (const SgfNodeView *node : route) {
        const SgfProperties &props = node->node_properties();
        const QStringList *mn = props.find(u"MN");
        if (mn && mn->isEmpty()) mn = nullptr;
        if (mn) running = whole_number(mn->first(), "MN");
        for (const QPoint &p : points(props.value(u"AE"))) {
            board.remove(p);
            shown.remove(p);
            numbers.remove(p);
        }
        for (const QPoint &p : points(props.value(u"AB"))) {
            board.set(p, QStringLiteral("B"));
            shown[p] = QStringLiteral("B");
        }
        for (const QPoint &p : points(props.value(u"AW"))) {
            board.set(p, QStringLiteral("W"));
            shown[p] = QStringLiteral("W");
        }
        if (const QStringList *reset = props.find(u"EKST"); reset && !reset->isEmpty()) {
            // Runs after this node's setup and before its move: the fresh picture includes the
            // setup, and start is the index of that move if there is one.
            shown = real;
            numbers.clear();
            result.start = static_cast<int>(result.moves.size());
            running = whole_number(reset->first(), "EKST");
        }
        for (const QString &kind : mark_kinds()) {
            // Marks carry over from node to node; a new value list replaces the earlier one of the
            // same kind and leaves the other kinds alone.
            if (const QStringList *v = props.find(kind)) current_marks.set(kind, *v);
        }
        const QStringList *move = props.find(u"B");
        QString color = QStringLiteral("B");
        if (!move) {
            move = props.find(u"W");
            color = QStringLiteral("W");
        }
        if (move) {
            // When the first node already holds a move, this stores the diagram before it, keeping
            // entry 0 for zero moves.
            if (result.states.isEmpty()) result.states.append(state());
            const QString raw = move->value(0);
            const std::optional<QPoint> coords = point(raw);
            // A node with both MN and EKST gives its own move the MN number.
            const int number = mn ? whole_number(mn->first(), "MN") : running;
            if (coords) board.play(color, *coords);
            if (coords) {
                shown[*coords] = color;
                numbers[*coords] = number;
            }
            // A pass is recorded and uses up a number too, though it draws nothing.
            result.moves.append({color, raw, coords, number});
            ++running;
        }
        // Keeps one state more than there are moves: after a move the counts are equal and a state
        // is appended; a node without a move redraws the last one instead.
        if (result.states.size() <= result.moves.size()) result.states.append(state());
        else result.states.last() = state();
        if (const QStringList *c = props.find(u"C"))
            result.comments[static_cast<int>(result.moves.size())] = c->value(0);
    }
    return result;
}

} // namespace eklo::shared
