/*
 * Turns the engine settings and a board position into a task rectangle, and that into a test of
 * which points a generated move may use. The rectangle is worked out first and the later steps
 * build on it, so a change to its bounds shifts the move region too. In the "auto_points" mode
 * candidate shapes are scored against the rectangle's empty points and the lowest score wins.
 * Settings are read as loose text, and callers differ in how they treat zero, missing and
 * unreadable values. Coordinates start at 1 and rectangles include both ends.
 */
#include "eklo_problems/input_problems/engine/move_region.h"

#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eklo::problems::input {

namespace {

using go::Point;

enum class Whole { Missing, Number, NotANumber };

// A setting as a whole number: missing (absent, none, empty text), a number, or no whole number
// (a truth value, a fraction, other text).
std::pair<Whole, int> whole_number(const QVariantMap &settings, const QString &key) {
    const QVariant value = settings.value(key);
    if (!value.isValid() || value.isNull()) return {Whole::Missing, 0};
    if (value.typeId() == QMetaType::Bool) return {Whole::NotANumber, 0};
    const QString text = value.toString().trimmed();
    // Text of blanks only counts as missing, so the caller's default applies instead of its
    // handling of bad input.
    if (text.isEmpty()) return {Whole::Missing, 0};
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return {Whole::Number, static_cast<int>(n)};
    // Second try for whole numbers written as decimals: "7.0" gives 7 and "1e2" gives 100, while
    // "2.5" is refused. The 1e9 limit keeps the cast within int, so "3000000000" fails both tries
    // and is no number.
    const double d = text.toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e9) return {Whole::Number, static_cast<int>(d)};
    return {Whole::NotANumber, 0};
}

// A whole-number setting with its default for missing, 0 or no number.
int whole_or(const QVariantMap &settings, const QString &key, int fallback, bool zero_is_missing) {
    const auto [kind, n] = whole_number(settings, key);
    if (kind != Whole::Number || (zero_is_missing && n == 0)) return fallback;
    return n;
}

std::vector<Point> stones_of(const BoardStones &position, const TaskRect &t) {
    std::vector<Point> out;
    for (int x = t.x1; x <= t.x2; ++x)
        for (int y = t.y1; y <= t.y2; ++y)
            if (position.at(x, y) != go::Color::Empty) out.push_back({x, y});
    return out;
}

std::set<Point> empties_of(const BoardStones &position, const TaskRect &t) {
    std::set<Point> out;
    for (int x = t.x1; x <= t.x2; ++x)
        for (int y = t.y1; y <= t.y2; ++y)
            if (position.at(x, y) == go::Color::Empty) out.insert({x, y});
    return out;
}

MovePredicate rect_predicate(const TaskRect &r) {
    return [r](int x, int y) { return r.contains(x, y); };
}

} // namespace

TaskRect task_region_bounds(const BoardStones &position, const QVariantMap &engine_settings) {
    // At least 1, because std::clamp below needs a lower bound that does not exceed the upper one,
    // even for a board of size 0.
    const int w = std::max(1, position.width), h = std::max(1, position.height);
    const TaskRect board{1, 1, w, h};
    const QString mode = engine_text(engine_settings, "region_mode", "auto").trimmed().toLower();
    if (mode == "full") return board;
    if (mode == "manual") {
        const struct {
            const char *key;
            int fallback;
        } keys[] = {{"manual_from_x", 1}, {"manual_from_y", 1}, {"manual_to_x", w}, {"manual_to_y", h}};
        int v[4];
        for (int i = 0; i < 4; ++i) {
            const auto [kind, n] = whole_number(engine_settings, keys[i].key);
            // One unreadable bound discards the other three as well.
            if (kind == Whole::NotANumber) return board;
            v[i] = kind == Whole::Missing || n == 0 ? keys[i].fallback : n;
        }
        TaskRect r{std::clamp(v[0], 1, w), std::clamp(v[1], 1, h), std::clamp(v[2], 1, w), std::clamp(v[3], 1, h)};
        // The corners may be given in either order: from 15 to 4 is kept as 4 to 15.
        if (r.x2 < r.x1) std::swap(r.x1, r.x2);
        if (r.y2 < r.y1) std::swap(r.y1, r.y2);
        return r;
    }
    std::optional<TaskRect> box;
    for (int x = 1; x <= position.width; ++x)
        for (int y = 1; y <= position.height; ++y) {
            if (position.at(x, y) == go::Color::Empty) continue;
            if (!box) box = TaskRect{x, y, x, y};
            box->x1 = std::min(box->x1, x), box->x2 = std::max(box->x2, x);
            box->y1 = std::min(box->y1, y), box->y2 = std::max(box->y2, y);
        }
    if (!box) return board;
    // The extra line stops at the board's edge: stones at (3, 3) and (4, 4) give (2, 2) to (5, 5),
    // a single stone at (1, 1) gives (1, 1) to (2, 2).
    return {std::max(1, box->x1 - 1), std::max(1, box->y1 - 1), std::min(w, box->x2 + 1), std::min(h, box->y2 + 1)};
}

QString move_region_mode(const QVariantMap &engine_settings) {
    const QString mode = engine_text(engine_settings, "katago_tree_move_region_mode", "task").trimmed().toLower();
    // Checked after trimming, since a mode of blanks would otherwise match no name and end up as
    // the inset mode.
    return mode.isEmpty() ? QStringLiteral("task") : mode;
}

// Tests whether a segment end lies at least a quarter line outside the rectangle. For columns 2 to
// 5 that means x at 1.75 or less, or at 5.25 or more; an end exactly on column 2 or 5 does not
// count.
bool touches_task_border(const std::vector<Segment> &boundary, const TaskRect &t) {
    constexpr double Q = 0.25;
    for (const Segment &s : boundary)
        for (const BoardPos &p : {s.first, s.second})
            if (p.x <= t.x1 - Q || p.x >= t.x2 + Q || p.y <= t.y1 - Q || p.y >= t.y2 + Q) return true;
    return false;
}

// Sums penalties around an ideal of a quarter of the empty points. Of 100 empty points, 25 allowed
// costs nothing, 1 allowed costs 20 + 2 + 0.24 = 22.24, and 96 allowed costs 0.71 + 1.1 + 100 =
// 101.81, each before the boundary terms. The boundary length weighs so little that it mainly
// separates candidates of similar size.
double auto_points_score(const AutoPointsCandidate &candidate, int empty_count, const TaskRect &task) {
    const double n = std::max(1, empty_count);
    const double a = static_cast<double>(candidate.allowed.size());
    const double ratio = a / n;
    double score = 0;
    if (a <= 1) score += 20;
    else if (a <= 3) score += 8;
    if (ratio < 0.02) score += (0.02 - ratio) * 200;
    score += std::abs(ratio - 0.25);
    if (ratio > 0.85) {
        score += (ratio - 0.85) * 10;
        if (ratio > 0.95) score += 100;
    }
    score += 0.002 * static_cast<double>(candidate.boundary.size());
    if (touches_task_border(candidate.boundary, task)) {
        score += 2;
        if (ratio > 0.75) score += 50;
    }
    return score;
}

AutoPoints compute_move_region_auto_points(const BoardStones &position, const QVariantMap &engine_settings) {
    const TaskRect task = task_region_bounds(position, engine_settings);
    // A radius of 0 reads as the default 1, while a negative one becomes 0. The default tries gaps
    // 0 to 4, and from radius 5 on the cap of 8 holds.
    int radius = whole_or(engine_settings, "katago_tree_move_auto_radius", 1, true);
    if (radius < 0) radius = 0;
    const std::vector<Point> stones = stones_of(position, task);
    const std::set<Point> empties = empties_of(position, task);
    AutoPoints out;
    if (empties.empty()) return out;
    if (stones.empty()) {
        out.points = empties;
        return out;
    }
    const int last_gap = std::min(8, radius + 3);
    const int empty_count = static_cast<int>(empties.size());
    struct Scored {
        AutoPointsCandidate candidate;
        double score;
        int gap;
    };
    std::optional<Scored> overall, non_empty;
    const auto offer = [&](AutoPointsCandidate candidate, int gap) {
        const double score = auto_points_score(candidate, empty_count, task);
        // The strict comparison keeps the earlier candidate on a tie, so the smallest gap wins.
        // This line must copy the candidate, because the next one may move it away.
        if (!overall || score < overall->score) overall = Scored{candidate, score, gap};
        if (!candidate.allowed.empty() && (!non_empty || score < non_empty->score))
            non_empty = Scored{std::move(candidate), score, gap};
    };
    // The corner, side and hull methods do not depend on the gap limit: every limit would give
    // the same candidate, and the first one wins the tie.
    if (std::optional<AutoPointsCandidate> geometric = geometric_candidate(position, task)) {
        offer(std::move(*geometric), 0);
    } else {
        for (int gap = 0; gap <= last_gap; ++gap) offer(raster_candidate(position, task, gap), gap);
    }
    // One of the two is set by now: either the geometric candidate was offered or the loop ran at
    // least for gap 0.
    const Scored &chosen = non_empty ? *non_empty : *overall;
    out.points = chosen.candidate.allowed.empty() ? empties : chosen.candidate.allowed;
    out.boundary = chosen.candidate.boundary;
    out.gap = chosen.gap;
    out.score = chosen.score;
    return out;
}

TaskRect inset_rect(const TaskRect &task, const QVariantMap &engine_settings) {
    int n = whole_or(engine_settings, "katago_tree_move_region_inset", 2, false);
    if (n < 0) n = 0;
    // Backs off one line at a time: columns and rows 2 to 5 with an inset of 2 would give 4 to 3,
    // so an inset of 1 is used and 3 to 4 remains.
    for (; n > 0; --n) {
        const TaskRect r{task.x1 + n, task.y1 + n, task.x2 - n, task.y2 - n};
        if (r.x1 <= r.x2 && r.y1 <= r.y2) return r;
    }
    return task;
}

MovePredicate make_move_region_predicate(const BoardStones &base, const QVariantMap &engine_settings,
                                         const std::optional<std::set<go::Point>> &override_points) {
    const TaskRect t = task_region_bounds(base, engine_settings);
    const QString mode = move_region_mode(engine_settings);
    if (mode == "task") return rect_predicate(t);
    if (mode == "manual") {
        const struct {
            const char *key;
            int fallback;
        } keys[] = {{"katago_tree_move_manual_from_x", t.x1},
                    {"katago_tree_move_manual_from_y", t.y1},
                    {"katago_tree_move_manual_to_x", t.x2},
                    {"katago_tree_move_manual_to_y", t.y2}};
        int v[4];
        for (int i = 0; i < 4; ++i) {
            const auto [kind, n] = whole_number(engine_settings, keys[i].key);
            if (kind == Whole::NotANumber)
                throw core::ValueError(QStringLiteral("%1 is not a whole number: %2")
                                           .arg(keys[i].key, engine_settings.value(keys[i].key).toString()));
            // Unlike the task bounds, 0 is taken as a number here and clamped into the task
            // rectangle, so a far bound of 0 lands on its near edge.
            v[i] = kind == Whole::Missing ? keys[i].fallback : n;
        }
        TaskRect r{std::clamp(v[0], t.x1, t.x2), std::clamp(v[1], t.y1, t.y2), std::clamp(v[2], t.x1, t.x2),
                   std::clamp(v[3], t.y1, t.y2)};
        if (r.x2 < r.x1) std::swap(r.x1, r.x2);
        if (r.y2 < r.y1) std::swap(r.y1, r.y2);
        return rect_predicate(r);
    }
    if (mode == "auto_points") {
        if (override_points) {
            if (override_points->empty()) return rect_predicate(t);
            // The edited points are used as they are, without cutting them to the task rectangle.
            return [points = *override_points](int x, int y) { return points.contains({x, y}); };
        }
        // The points are computed once, while the predicate is built; each call is then only a set
        // lookup.
        return [points = compute_move_region_auto_points(base, engine_settings).points](int x, int y) {
            return points.contains({x, y});
        };
    }
    // Reached by any other mode name, a misspelt one included.
    return rect_predicate(inset_rect(t, engine_settings));
}

MovePredicate move_region_predicate_or_none(const BoardStones &position, const QVariantMap &engine_settings,
                                            const std::optional<std::set<go::Point>> &override_points) {
    // A filter that is off and a failed build both give an empty function. Calling an empty
    // std::function throws, so the caller has to test it first.
    if (!engine_bool(engine_settings, "katago_tree_use_region_filter", true)) return {};
    try {
        return make_move_region_predicate(position, engine_settings, override_points);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace eklo::problems::input
