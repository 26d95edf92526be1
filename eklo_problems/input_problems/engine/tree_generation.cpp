/*
 * Prepares, runs and stores the generation of an engine answer tree. Settings are read from a
 * loosely typed map into bounded values, the generator then fills a new root that is not linked to
 * the editor's tree, and a separate step moves the finished lines below the base node. Until that
 * last step the base node is not touched. Two small converters at the end serve the region
 * geometry and the debug payload.
 */
#include "eklo_problems/input_problems/engine/tree_generation.h"

#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <algorithm>
#include <cmath>

namespace eklo::problems::input {

namespace {

// A number of the settings, or none when missing, empty, a truth value or no number.
std::optional<double> number_of(const QVariantMap &settings, const QString &key) {
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    // Reading through text makes the number 20 and the text " 20 " equal.
    const double n = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n)) return std::nullopt;
    return n;
}

// Cuts the fraction off, so 2.9 becomes 2. The limit of 1e9 keeps the cast within the range of
// int. Zero is tested before the cut: 0.5 becomes 0, not the fallback, and the caller's lower
// bound then applies.
int whole(const QVariantMap &settings, const QString &key, int fallback, bool zero_is_default) {
    const std::optional<double> n = number_of(settings, key);
    if (!n || std::abs(*n) > 1e9 || (zero_is_default && *n == 0)) return fallback;
    return static_cast<int>(*n);
}

double decimal(const QVariantMap &settings, const QString &key, double fallback, bool zero_is_default) {
    const std::optional<double> n = number_of(settings, key);
    if (!n || (zero_is_default && *n == 0)) return fallback;
    return *n;
}

} // namespace

// The lower bounds are applied after the fallback: for the answers after move 1, a stored 0 gives
// 3 but a stored -4 gives 1. Any first color other than W, in either case, becomes B.
KataGoTreeSettings tree_settings_from(const QVariantMap &e) {
    KataGoTreeSettings s;
    s.first_color = engine_text(e, "katago_tree_first_color", "B").trimmed().toUpper() == "W" ? QStringLiteral("W")
                                                                                              : QStringLiteral("B");
    s.visits = std::max(50, whole(e, "katago_max_visits", 500, false));
    s.wrong_first_moves = std::max(0, whole(e, "katago_tree_wrong_first_moves", 2, false));
    s.white_responses_after_move1 = std::max(1, whole(e, "katago_tree_white_after_move1", 3, true));
    s.white_responses_after_move3 = std::max(1, whole(e, "katago_tree_white_after_move3", 2, true));
    s.max_plies = std::max(2, whole(e, "katago_tree_max_plies", 20, true));
    s.max_nodes = std::max(10, whole(e, "katago_tree_max_nodes", 250, true));
    s.stop_black_winrate_high = decimal(e, "katago_tree_stop_black_wr_high", 0.98, true);
    s.stop_black_winrate_low = decimal(e, "katago_tree_stop_black_wr_low", 0.02, false);
    s.use_region_filter = engine_bool(e, "katago_tree_use_region_filter", true);
    s.hard_timeout_min = decimal(e, "katago_hard_timeout_min", 2.0, true);
    s.hard_timeout_max = decimal(e, "katago_hard_timeout_max", 12.0, true);
    s.allow_moves_mask = engine_bool(e, "katago_tree_allow_moves_mask", false);
    s.use_region_board = engine_bool(e, "katago_tree_use_region_board", false);
    s.require_region_edge = engine_bool(e, "katago_tree_region_edge_only", true);
    return s;
}

std::unique_ptr<ProblemNode> generate_detached_tree(katago::EngineInterface &engine,
                                                    const ProblemPosition &base_position,
                                                    const TreeGenerationRequest &request) {
    // The root holds its own copy of the position, and if the generator throws, the root is freed
    // with all that was added to it.
    auto root = std::make_unique<ProblemNode>(base_position);
    std::function<bool(const Point &)> in_region;
    // Wrapped only when set: a lambda around an empty predicate would look like a region filter
    // and fail when called. The lambda keeps its own copy.
    if (request.predicate) in_region = [p = request.predicate](const Point &point) { return p(point.x, point.y); };
    KataGoVariantsTreeGenerator generator({.engine = engine,
                                           .board_w = request.board_w,
                                           .board_h = request.board_h,
                                           .settings = request.settings,
                                           .in_region = in_region,
                                           .position_bounds = request.position_bounds,
                                           .debug_log = request.debug_log,
                                           .progress_cb = request.progress,
                                           .debug_cb = request.debug,
                                           .log = request.log});
    generator.generate_into(*root, base_position);
    return root;
}

void attach_generated_tree(ProblemNode &base, std::unique_ptr<ProblemNode> generated, bool overwrite) {
    if (overwrite) {
        // This destroys the old lines, so pointers to nodes below `base` are invalid afterwards.
        base.children.clear();
        base.board_state = generated->board_state;
    }
    for (std::unique_ptr<ProblemNode> &child : generated->children) {
        // The parent is set before the move, which leaves `child` null. Deeper nodes stay where
        // they are in memory, so their parent pointers remain right.
        child->parent = &base;
        base.children.push_back(std::move(child));
    }
    // Only null pointers are left in the list at this point.
    generated->children.clear();
}

BoardStones stones_of(const ProblemPosition &position) {
    BoardStones out(position.width(), position.height());
    // Points count from 1, and empty ones are copied too.
    for (int x = 1; x <= position.width(); ++x)
        for (int y = 1; y <= position.height(); ++y) out.set(x, y, position.stones.color_at({x, y}));
    return out;
}

std::vector<katago::CandidateRecord> tree_candidate_records(const std::vector<TreeCandidate> &candidates) {
    std::vector<katago::CandidateRecord> out;
    // The fields are filled by position, so their order must match CandidateRecord. The order of
    // the candidates is kept.
    for (const TreeCandidate &c : candidates) out.push_back({{c.x, c.y}, c.visits, c.raw_wr, c.score_mean, c.pv});
    return out;
}

} // namespace eklo::problems::input
