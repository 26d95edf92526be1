/*
 * Finds the node where a problem begins, the position there and the side to play. It lists the
 * main line, picks the last node with setup, replays everything up to and including it, and then
 * looks for the first player. The result's node points into the caller's tree, so that tree must
 * outlive it.
 */
#include "eklo_shared/sgf/problem_start.h"

#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <vector>

namespace eklo::shared {

namespace {

// Ko is not enforced, so a recorded retake is played; a move onto a stone is refused and leaves
// the position without it.
const go::PlayRules REPLAY_RULES{go::SuicideRule::RemoveChain, go::KoRule::Allow, go::OccupiedRule::Refuse};

bool has_setup(const SgfProperties &props) {
    return props.contains(u"AB") || props.contains(u"AW") || props.contains(u"AE");
}

void replay_node(go::Position &pos, const SgfProperties &props) {
    // Later entries win: a point listed in both AB and AW ends up white.
    for (const auto &[name, color] :
         {std::pair{u"AE", go::Color::Empty}, std::pair{u"AB", go::Color::Black}, std::pair{u"AW", go::Color::White}}) {
        if (const QStringList *values = props.find(name)) {
            for (const QPoint &p : sgf::expand_points(*values, pos.size().width(), pos.size().height()))
                pos.set(go::sgf::from_zero_based(p), color);
        }
    }
    // A node holding both B and W has both played, Black first, and only the first value of each
    // counts.
    for (const auto &[name, color] : {std::pair{u"B", go::Color::Black}, std::pair{u"W", go::Color::White}}) {
        const QStringList *values = props.find(name);
        if (!values || values->isEmpty()) continue;
        const QString value = values->front().trimmed();
        if (go::sgf::is_pass(value, pos.size())) pos.pass();
        else if (const auto p = go::sgf::parse_point(value, pos.size())) pos.play(*p, color, REPLAY_RULES);
    }
}

std::optional<go::Color> color_of(const QString &value) {
    const QString side = value.trimmed().toUpper();
    if (side == u"B") return go::Color::Black;
    if (side == u"W") return go::Color::White;
    return std::nullopt;
}

} // namespace

ProblemStart find_problem_start(const SgfNodeView &root, const go::BoardSize &size) {
    std::vector<const SgfNodeView *> line{&root};
    while (line.back()->child_count() > 0) line.push_back(&line.back()->child_view(0));
    // A game record may fork (its own variations) long before the setup that starts the problem,
    // so the whole main line is looked at; setup in a later variation starts nothing.
    size_t start = 0;
    // There is no early exit because the last match counts: setup at depths 0 and 40 gives 40.
    for (size_t k = 0; k < line.size(); ++k) {
        if (has_setup(line[k]->node_properties())) start = k;
    }
    ProblemStart out;
    out.position = go::Position(size);
    // The replay begins at the root even for late setup, since earlier moves and captures shape
    // the position.
    for (size_t k = 0; k <= start; ++k) replay_node(out.position, line[k]->node_properties());
    out.node = line[start];
    out.depth = static_cast<int>(start);
    if (const QStringList *pl = out.node->node_properties().find(u"PL"); pl && !pl->isEmpty()) {
        // An unreadable PL leaves to_play empty, so the search below still runs.
        out.to_play = color_of(pl->front());
    }
    // Starts one past the start node, whose own move is already on the board.
    for (size_t k = start + 1; !out.to_play && k < line.size(); ++k) {
        const SgfProperties &props = line[k]->node_properties();
        if (props.contains(u"B")) out.to_play = go::Color::Black;
        else if (props.contains(u"W")) out.to_play = go::Color::White;
    }
    return out;
}

} // namespace eklo::shared
