#pragma once
// KataGo's analysis built from GNU Go's move values. GNU Go's "top_moves_<colour>" gives up to
// ten moves with their values (in points); each analysis report is one line of "info move"
// segments, best move first:
//   info move <vertex> visits <n> winrate <w> scoreMean <value> order <i> pv <vertex>
// - winrate = 1 / (1 + exp(-value / 25)) for the side to move: GNU Go's values are points, the
//   ordering of the moves is kept, and a move of value 0 stands at 0.5;
// - scoreMean is GNU Go's value itself;
// - visits: at report k the best move has min(k * visits_per_report, maxVisits) and the move of
//   rank i (from 0, of n) that times (n - i) / n, at least 1.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace eklo::gtp_engine {

struct MoveValue {
    QString vertex;
    double value = 0;
};

// The pairs of a "top_moves" reply's text ("D4 75.00 F7 74.01").
std::vector<MoveValue> parse_top_moves(const QString &text);
double winrate_of_value(double value);

struct AnalyzeRequest {
    QString color;           // "B" or "W"
    int interval_cs = 100;   // centiseconds between reports, at least 1
    QStringList allow_moves; // upper-cased vertices; empty: every move
    std::optional<int> max_moves;
};

// The arguments after "kata-analyze": "<colour> <interval> [{"allowMoves": [...], "maxMoves": n}]".
// core::ValueError when they do not read.
AnalyzeRequest parse_analyze_request(const QString &arguments);

// The moves of both lists, each once, by value (highest first; equal values in first-seen order).
std::vector<MoveValue> merge_move_values(const std::vector<MoveValue> &first, const std::vector<MoveValue> &second);

// The moves of the allowed list (all moves without one), best first.
std::vector<MoveValue> allowed_moves(const std::vector<MoveValue> &moves, const AnalyzeRequest &request);
// `moves` followed by the allowed points they lack that `legal` accepts, with value 0 (KataGo
// reports every allowed move it searched, GNU Go values only some), cut to maxMoves.
std::vector<MoveValue> pad_and_cut(std::vector<MoveValue> moves, const AnalyzeRequest &request,
                                   const std::function<bool(const QString &)> &legal);

// The report line for report `k` (from 1); empty without moves.
QString info_line(const std::vector<MoveValue> &moves, int k, int visits_per_report, std::optional<int> max_visits);

} // namespace eklo::gtp_engine
