#pragma once
// Reading "kata-analyze" output: each "info move" line holds one segment per candidate, from a
// word "info" followed by "move" to the next such pair, e.g.
//   info move D4 visits 120 winrate 0.61 scoreMean 2.5 pv D4 C3 info move C3 visits 40 ...
// and the command line itself with its allowed-move object.
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace eklo::problems::katago {

// The candidates of one line, in the line's order; segments of fewer than four words, for a pass
// or a resignation, or whose vertex does not read are left out.
std::vector<CandidateRecord> parse_analysis_line(const QString &line, int board_width, int board_height);

// The best record per point over many lines: the one with the most visits, the earlier of equal
// ones; points keep the order in which they were first seen.
class AnalysisCollector {
public:
    void add(const CandidateRecord &record);
    void add_line(const QString &line, int board_width, int board_height);
    int highest_visits() const { return highest_visits_; }
    int point_count() const { return static_cast<int>(records_.size()); }
    // Most visits first (equal counts in first-seen order), at most `limit`.
    std::vector<CandidateRecord> best(int limit) const;

private:
    std::vector<CandidateRecord> records_;
    std::map<go::Point, size_t> index_;
    int highest_visits_ = 0;
};

// Whether a detailed analysis has what it waits for: the most-visited move at `visits` and at least
// `max_moves` (at least 1) moves seen. An allowed list shorter than that is waited for whole instead,
// since no engine reports more moves than it may play.
bool detailed_analysis_done(const AnalysisCollector &collector, int visits, int max_moves,
                            const QStringList &allow_moves);

// "kata-analyze B 1", or with a non-empty allowed list
// "kata-analyze B 1 {"allowMoves": ["A1", "B2"], "maxMoves": 8}".
QString kata_analyze_command(const QString &color, const QStringList &allow_moves, int max_moves);

} // namespace eklo::problems::katago
