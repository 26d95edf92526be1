#include "eklo_solver/core/position.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

namespace eklo::solver {

Position Position::from_sgf(const QString &sgf_text) {
    const shared::SgfParseResult parsed = shared::SGFParser().parse(sgf_text);
    if (!parsed.root) throw core::ValueError(QStringLiteral("SGF contains no game tree"));
    Position position;
    position.size = parsed.size;
    for (const QPoint &p : shared::sgf::expand_points(parsed.black_stones, parsed.size, parsed.size))
        position.stones.append({QStringLiteral("B"), p});
    for (const QPoint &p : shared::sgf::expand_points(parsed.white_stones, parsed.size, parsed.size))
        position.stones.append({QStringLiteral("W"), p});
    for (const shared::SgfMove &move : parsed.moves) {
        const auto point = shared::sgf::point(move.point, parsed.size, parsed.size);
        position.moves.append({move.color, point.value_or(QPoint(-1, -1))});
    }
    if (!position.moves.isEmpty()) position.to_play = position.moves.last().color == u"B" ? "W" : "B";
    const QStringList *pl = parsed.root->get_property(u"PL");
    if (position.moves.isEmpty() && pl && !pl->isEmpty()) {
        const QString side = pl->first().trimmed().toUpper();
        if (side == u"B" || side == u"W") position.to_play = side;
    }
    if (const QStringList *km = parsed.root->get_property(u"KM"); km && !km->isEmpty()) {
        bool ok = false;
        const double komi = km->first().trimmed().toDouble(&ok);
        if (ok) position.komi = komi;
    }
    return position;
}

} // namespace eklo::solver
