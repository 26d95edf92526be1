/*
 * Turns the text of an SZ value into board sides, with one parser behind two policies. The strict
 * path throws on an unreadable or out-of-range size, while the lenient path falls back to 19 x 19
 * and pulls the sides into range. The functions that take text read one game tree and pass its
 * root on.
 */
#include "eklo_shared/sgf/sgf_dimensions.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <optional>

namespace eklo::shared {

std::optional<std::pair<int, int>> parse_sgf_size_value(const QString &value) {
    // `split` gives at least one part, so `parts[0]` exists. "19" gives (19, 19) and "19:13" gives
    // (19, 13); "9:9:9" or an empty value gives nullopt.
    const QStringList parts = value.split(u':');
    if (parts.size() > 2) return std::nullopt;
    bool ok_w = false;
    bool ok_h = false;
    const int w = parts[0].trimmed().toInt(&ok_w);
    const int h = parts.size() == 2 ? parts[1].trimmed().toInt(&ok_h) : w;
    if (parts.size() == 1) ok_h = ok_w;
    if (!ok_w || !ok_h) return std::nullopt;
    return std::make_pair(w, h);
}

std::optional<int> square_sgf_size(const QString &value) {
    const auto size = parse_sgf_size_value(value);
    if (!size || size->first != size->second) return std::nullopt;
    return size->first;
}

std::pair<int, int> sgf_root_dimensions(const SgfNodeView &root) {
    const QString sz = root.node_properties().first(u"SZ");
    // Null means no SZ at all; a value that is there but cannot be read goes on to the error.
    if (sz.isNull()) return {19, 19};
    const auto size = parse_sgf_size_value(sz);
    auto in_range = [](int side) { return side >= 2 && side <= sgf::MAX_BOARD_SIZE; };
    if (!size || !in_range(size->first) || !in_range(size->second))
        throw eklo::core::ValueError(QStringLiteral("Invalid SGF board size"));
    return *size;
}

std::pair<int, int> sgf_dimensions(const QString &sgf) {
    if (sgf.trimmed().isEmpty())
        throw eklo::core::ValueError(QStringLiteral("A readable SGF is required to determine the full board size"));
    const auto root = SGFParser().parse_tree(sgf);
    if (!root) throw eklo::core::ValueError(QStringLiteral("SGF contains no game tree"));
    return sgf_root_dimensions(*root);
}

std::pair<int, int> lenient_sgf_size(const SgfNodeView &root, bool clamp_sides) {
    // "0:70" becomes (1, 52) with `clamp_sides` and (1, 70) without it.
    auto clamp = [clamp_sides](int side) { return clamp_sides ? qBound(1, side, sgf::MAX_BOARD_SIZE) : qMax(1, side); };
    const QString sz = root.node_properties().first(u"SZ");
    if (!sz.isNull()) {
        if (const auto size = parse_sgf_size_value(sz)) return {clamp(size->first), clamp(size->second)};
    }
    return {19, 19};
}

QString first_root_size_value(QStringView text) {
    // The limit of 1 keeps later trees from being read.
    const auto trees = read_sgf_trees(text, {}, 1);
    return trees.empty() ? QString() : trees.front()->properties.first(u"SZ");
}

std::pair<int, int> first_tree_board_size(QStringView text, bool clamp) {
    const auto trees = read_sgf_trees(text, {}, 1);
    return trees.empty() ? std::pair{19, 19} : lenient_sgf_size(*trees.front(), clamp);
}

} // namespace eklo::shared
