#pragma once
// The analysis mode ("eklo_gtp_engine analysis -model M -config C"): KataGo's JSON analysis
// protocol, one query a line on standard input, one answer line on standard output. A script of
// replies (the "analysis_script" setting) answers first; past its end GNU Go answers:
//   answer <json>   printed with every "$ID" replaced by the query's id: the query's answer
//                   (recorded answers, zero visits)
//   noise <text>    printed the same way, then the next line is read for this query (garbage,
//                   answers of other ids, partial results, warnings)
//   stderr <text>   written to standard error, then the next line is read for this query
//   hang            no answer, and no more reading: the engine waits until it is stopped
//   crash           exits with status 3 at once
//   gnugo           this query is answered by GNU Go
// GNU Go's answer: the position set up by "play", "top_moves_<colour>" for the candidates,
// "estimate_score" for the score and "initial_influence <colour> territory_value" for the
// ownership. GNU Go knows no win rates: each is derived from a score (a logistic of score / 8),
// and the answer says so ("rootInfo": {"winrateFromScore": true}). Win rates and scores are seen
// from the side to play, ownership from black (+1) against white (-1), row by row from the top.
#include "apps/eklo_gtp_engine/stand_in_config.h"

namespace eklo::gtp_engine {

int run_analysis_mode(const StandInConfig &config);

} // namespace eklo::gtp_engine
