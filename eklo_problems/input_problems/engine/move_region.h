#pragma once
// The part of the board where a problem lies (the task region) and the points at which the engine
// may put a generated move (the move region, handed out as an allowed-move predicate), for any
// position. Pure: functions of a position copy and the engine settings; nothing is cached, and a
// predicate answers from what it was built with.
#include "eklo_problems/input_problems/engine/auto_points_geometry.h"

#include <QVariantMap>

#include <functional>
#include <optional>
#include <set>

namespace eklo::problems::input {

using MovePredicate = std::function<bool(int, int)>;

// By "region_mode": "full" the board, "manual" the manual bounds (a bound that is no whole number:
// the board), otherwise the stones' box grown by one line (the board without stones).
TaskRect task_region_bounds(const BoardStones &position, const QVariantMap &engine_settings);

// "task", "manual", "auto_points" or anything else for the inset mode; trimmed, lower case, and
// "task" when empty.
QString move_region_mode(const QVariantMap &engine_settings);

struct AutoPoints {
    std::set<go::Point> points;
    // The chosen candidate's boundary; empty when none.
    std::vector<Segment> boundary;
    int gap = 0;
    double score = 0;
};

// The automatic move points of the position: the best of the candidates for gap limits
// 0..min(8, r + 3), the empty points of the task region when none allows anything.
AutoPoints compute_move_region_auto_points(const BoardStones &position, const QVariantMap &engine_settings);

// The score of a candidate (lower is better) against `empty_count` empty points of `task`.
double auto_points_score(const AutoPointsCandidate &candidate, int empty_count, const TaskRect &task);
bool touches_task_border(const std::vector<Segment> &boundary, const TaskRect &task);

// The rectangle the inset mode keeps of `task`: shrunk by n lines (n = the inset setting), or by
// fewer while that leaves nothing.
TaskRect inset_rect(const TaskRect &task, const QVariantMap &engine_settings);

// The allowed-move predicate of a base position. `override_points` stands for the user's edited
// set in the "auto_points" mode (empty: the task rectangle). Raises core::ValueError when a manual
// move bound is no whole number.
MovePredicate make_move_region_predicate(const BoardStones &base, const QVariantMap &engine_settings,
                                         const std::optional<std::set<go::Point>> &override_points = std::nullopt);

// The predicate of the current position, or none when the region filter is off or building fails.
MovePredicate move_region_predicate_or_none(const BoardStones &position, const QVariantMap &engine_settings,
                                            const std::optional<std::set<go::Point>> &override_points);

} // namespace eklo::problems::input
