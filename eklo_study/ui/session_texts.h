#pragma once
// The texts of a study run that do not need the window: the clock, the statistics line, the
// result box, a session's description in the continue choice and the statistics summary.
#include "eklo_study/db/study_records.h"

#include <QString>
#include <QVariantMap>

namespace eklo::study {

// "Time: MM:SS" below one hour, "Time: HH:MM:SS" from one hour on (whole seconds).
QString session_time_text(double total_seconds);

struct AttemptStats {
    int clicks = 0;
    int completed = 0;
    int correct = 0;
    int first = 0;
    int second = 0;
    int later = 0;
    int wrong_clicks = 0;
};
QString attempt_stats_text(const AttemptStats &stats);

// The result box's text from a session's attempt breakdown.
QString session_result_text(const AttemptBreakdown &breakdown);

// "Game #{id}, {mode}, move {current}/{total}, {started to the minute}".
QString session_description(const StudySessionRecord &session);

// The games panel's summary from the overall statistics (texts in the interface language).
QString statistics_summary_text(const StudyOverallStats &overall);

// A number with one decimal, exact ties to the even digit.
QString one_decimal(double value);

} // namespace eklo::study
