/*
 * Builds a Position from SGF text: stones come from the board at the node where the problem
 * starts, moves from the nodes below it. The side to play is settled after the moves, because a
 * last move outranks PL.
 */
#include "eklo_solver/core/position.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/problem_start.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

namespace eklo::solver {

Position Position::from_sgf(const QString &sgf_text) {
    const shared::SgfParseResult parsed = shared::SGFParser().parse(sgf_text);
    if (!parsed.root) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    Position position;
    position.size = parsed.size;
    // The stones are those where the problem starts (setup after moves, or below an empty root),
    // and the moves those that follow there.
    const shared::ProblemStart start = shared::find_problem_start(*parsed.root,
                                                                  go::BoardSize(parsed.size, parsed.size));
    // The fixed scan order gives equal boards equal lists, which the order-sensitive operator==
    // needs.
    for (const go::Color color : {go::Color::Black, go::Color::White}) {
        for (int x = 1; x <= parsed.size; ++x) {
            for (int y = 1; y <= parsed.size; ++y) {
                if (start.position.color_at(go::Point{x, y}) != color) continue;
                // Board points count from 1, stored ones from 0: (4, 16) becomes (3, 15).
                position.stones.append(
                    {color == go::Color::Black ? QStringLiteral("B") : QStringLiteral("W"), QPoint(x - 1, y - 1)});
            }
        }
    }
    const shared::SgfNodeView *node = start.node;
    while (node->child_count() > 0) {
        // Following child 0 drops variations; the start node's own B or W is not added.
        node = &node->child_view(0);
        for (const char16_t *color : {u"B", u"W"}) {
            const QStringList *values = node->node_properties().find(color);
            if (!values) continue;
            // value(0) yields an empty string for an empty list; without a point the move is
            // stored as (-1, -1).
            const auto point = shared::sgf::point(values->value(0), parsed.size, parsed.size);
            position.moves.append({QString::fromUtf16(color), point.value_or(QPoint(-1, -1))});
        }
    }
    if (!position.moves.isEmpty()) position.to_play = position.moves.last().color == u"B" ? "W" : "B";
    const QStringList *pl = start.node->node_properties().find(u"PL");
    // The root's PL counts only when the start node has none at all.
    if (!pl) pl = parsed.root->get_property(u"PL");
    if (position.moves.isEmpty() && pl && !pl->isEmpty()) {
        const QString side = pl->first().trimmed().toUpper();
        if (side == u"B" || side == u"W") position.to_play = side;
    }
    if (const QStringList *km = parsed.root->get_property(u"KM"); km && !km->isEmpty()) {
        bool ok = false;
        const double komi = km->first().trimmed().toDouble(&ok);
        // Text that is no number leaves komi unset, which differs from 0.
        if (ok) position.komi = komi;
    }
    return position;
}

} // namespace eklo::solver
