/*
 * Compares the statistics texts and table rows with exact strings; no window or database is
 * opened. Most inputs are maps turned into records by from_json, often with keys left out, so the
 * tests also fix what a missing figure looks like: zero for counts and rates, a dash for times
 * that cannot be shown. The numbers are chosen to expose rounding, cutting and division by zero.
 */
#include "eklo_study/ui/statistics_texts.h"

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

TEST(StatisticsTexts, TimesAndDurations) {
    struct Case {
        const char *text, *shown;
    };
    // Seconds are cut, not rounded: 14:03:59.999999 stays 14:03. Text that is not a valid time
    // with a T separator comes back unchanged, including the one with month 13, and empty text
    // becomes a dash.
    for (const Case &c : std::initializer_list<Case>{{"", "-"},
                                                     {"2025-10-21T14:03:07", "2025-10-21 14:03"},
                                                     {"2025-10-21T14:03:59.999999", "2025-10-21 14:03"},
                                                     {"2025-10-21 14:03:07", "2025-10-21 14:03:07"},
                                                     {"yesterday", "yesterday"},
                                                     {"2025-13-40T14:03:07", "2025-13-40T14:03:07"}})
        EXPECT_EQ(sr_format_datetime(c.text), c.shown) << c.text;

    struct Span {
        const char *started, *completed, *shown;
    };
    // Whole minutes are cut, too: 59.9 seconds give 0m. Fractions count, as 10:00:00.5 to 11:00:00
    // is 3599.5 seconds and so 59m. Hours run on past a day (25h 1m), and a missing or unreadable
    // end gives a dash.
    for (const Span &c : std::initializer_list<Span>{
             {"2025-10-21T10:00:00", "2025-10-21T12:15:40", "2h 15m"},
             {"2025-10-21T10:00:00", "2025-10-21T10:00:59.9", "0m"},
             {"2025-10-21T10:00:00.5", "2025-10-21T11:00:00", "59m"},
             {"2025-10-21T10:00:00", "2025-10-22T11:01:00", "25h 1m"},
             {"2025-10-21T10:00:00", "", "-"},
             {"", "2025-10-21T10:00:00", "-"},
             {"2025-10-21T10:00:00", "not a time", "-"},
         })
        EXPECT_EQ(sr_calculate_duration(c.started, c.completed), c.shown) << c.started << " / " << c.completed;
}

TEST(StatisticsTexts, SeriesRows) {
    // Without Completed_At both the end and the duration show a dash. The second argument of
    // sr_session_row fills the fifth column.
    const QVariantMap active{{"Session_Number", 3}, {"Started_At", "2025-10-21T10:00:00"}, {"Is_Completed", 0}};
    EXPECT_EQ(sr_session_row(SrSessionRecord::from_json(active), 2),
              QStringList({"3", "2025-10-21 10:00", "-", "-", "2", "⏸ Paused"}));
    const QVariantMap done{{"Session_Number", 1},
                           {"Started_At", "2025-10-20T10:00:00"},
                           {"Completed_At", "2025-10-20T11:30:00.250000"},
                           {"Is_Completed", 1}};
    // From 10:00:00 to 11:30:00.25 is 90 full minutes, so the quarter second does not show.
    EXPECT_EQ(sr_session_row(SrSessionRecord::from_json(done), 5),
              QStringList({"1", "2025-10-20 10:00", "2025-10-20 11:30", "1h 30m", "5", "✅ Complete"}));

    struct Case {
        QVariantMap slot;
        QStringList shown;
    };
    // Accuracy is correct over attempted: 3/8 = 37.5%. The first slot has neither count; both read
    // as 0, and the percentage becomes a dash since there is nothing to divide by.
    const QList<Case> cases = {
        {{{"Game_ID", 7}, {"Repetition_Number", 2}, {"Is_Completed", 0}},
         {"  Game #7", "Rep 2", "0 moves", "-", "0/0", "⏸"}},
        {{{"Game_ID", 7}, {"Repetition_Number", 1}, {"Moves_Attempted", 8}, {"Moves_Correct", 3}, {"Is_Completed", 1}},
         {"  Game #7", "Rep 1", "8 moves", "37.5%", "3/8", "✓"}},
        // 2/3 = 66.666...: one decimal.
        {{{"Game_ID", 9}, {"Repetition_Number", 4}, {"Moves_Attempted", 3}, {"Moves_Correct", 2}, {"Is_Completed", 1}},
         {"  Game #9", "Rep 4", "3 moves", "66.7%", "2/3", "✓"}},
    };
    for (const Case &c : cases) EXPECT_EQ(sr_slot_row(SrSlotRecord::from_json(c.slot)), c.shown);
}

TEST(StatisticsTexts, SeriesOverallWithoutSessions) {
    const QString expected = "\n📊 OVERALL SPACED REPETITION STATISTICS\n\nSession Summary:\n"
                             "  • Total Sessions: 0\n  • Unique Games Studied: 0\n  • Total Game Views: 0\n"
                             "  • Games Not Yet Studied: 0\n\nProgress:\n  • Completion Rate: 0.0%\n"
                             "  • Average Repetitions per Game: 0.0\n\n📝 Notes:\n"
                             "  - Each game should be studied 5 times (5 repetitions)\n"
                             "  - Games progress through increasing difficulty\n"
                             "  - Hint regions shrink with each repetition\n"
                             "  - Final repetition (Rep 5) has no hints\n\n"
                             "Keep studying to master all 0 games in the database!\n";
    // No sessions and no games: both rates must come out as 0.0 although their divisors are zero.
    EXPECT_EQ(sr_overall_text({}, 0), expected);
    StudyDatabase::SrOverallStats stats;
    // 3 of 8 games studied is 37.5%, and 10 completed slots over 3 games is 3.33, shown as 3.3.
    stats.total_sessions = 4;
    stats.total_games_studied = 3;
    stats.total_slots_completed = 10;
    stats.games_remaining = 5;
    const QString text = sr_overall_text(stats, 8);
    EXPECT_TRUE(text.contains("  • Completion Rate: 37.5%\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("  • Average Repetitions per Game: 3.3\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("master all 8 games")) << text.toStdString();
}

TEST(StatisticsTexts, OverallStudyFigures) {
    const QString line = QString(39, QChar(0x2550));
    // 5400 seconds are 90 minutes or 1.50 hours, and 90 / 8 = 11.25 minutes per session. The dates
    // are 28 days apart, so 8 sessions over 4 weeks give 2.0. The halves 62.25, 4.75 and 11.25 are
    // exact in binary and go to the even digit: 62.2, 4.8 and 11.2.
    const QVariantMap overall{{"total_sessions", 8},
                              {"total_time_seconds", 5400.0},
                              {"avg_completion", 62.25},
                              {"avg_first_try", 4.75},
                              {"unique_games", 3},
                              {"first_completed_at", "2025-10-01T10:00:00"},
                              {"last_completed_at", "2025-10-29T10:00:00"}};
    // The whole text is compared, so the leading line break and the trailing blanks are part of
    // what must stay the same.
    const QString expected = "\n" + line + "\n      OVERALL STUDY STATISTICS\n" + line +
                             "\n\nTotal Sessions Completed: 8\n\nTotal Study Time: 1.50 hours\n"
                             "                  (90.0 minutes)\n\nUnique Games Studied: 3\n\n"
                             "Performance Metrics:\n  • Average Completion: 62.2%\n"
                             "  • Average First-Try Success: 4.8\n\nStudy Consistency:\n"
                             "  • Sessions per week: 2.0\n  • Time per session: 11.2 min\n\n"
                             "Keep up the great work! 🎯\n        ";
    EXPECT_EQ(study_overall_text(StudyOverallStats::from_json(overall)), expected);

    // Sessions per week follows the span the sessions cover, one week at least.
    struct Case {
        const char *first, *last, *per_week;
    };
    // Eight sessions in each row. Eight hours and seven days both count as one week, giving 8.0;
    // 56 days are 8 weeks, giving 1.0. Missing or unreadable dates also fall back to one week.
    for (const Case &c : std::initializer_list<Case>{{"2025-10-01T10:00:00", "2025-10-01T18:00:00", "8.0"},
                                                     {"2025-10-01T10:00:00", "2025-10-08T10:00:00", "8.0"},
                                                     {"2025-10-01T10:00:00", "2025-11-26T10:00:00", "1.0"},
                                                     {"", "", "8.0"},
                                                     {"garbage", "2025-10-08T10:00:00", "8.0"}}) {
        // A copy for each case, so only the two dates change and the other figures stay as above.
        QVariantMap figures = overall;
        figures["first_completed_at"] = c.first;
        figures["last_completed_at"] = c.last;
        EXPECT_TRUE(study_overall_text(StudyOverallStats::from_json(figures))
                        .contains(QString("Sessions per week: %1\n").arg(c.per_week)))
            << c.first << " .. " << c.last;
    }
    // Zero sessions must give 0.0 minutes per session, not the result of a division by zero.
    const QString empty = study_overall_text(StudyOverallStats::from_json({{"total_sessions", 0}}));
    EXPECT_TRUE(empty.contains("  • Sessions per week: 0.0\n  • Time per session: 0.0 min\n")) << empty.toStdString();
}

TEST(StatisticsTexts, DailyFigures) {
    const QString line = QString(39, QChar(0x2550));
    // Only the date is supplied, so each figure in this text is the value used for a missing key.
    const QString empty_day = "\n" + line + "\n    DAILY STATISTICS - 2025-10-21\n" + line +
                              "\n\nSessions Completed: 0\n\nTotal Time: 0.0 minutes\n            (0.00 hours)\n\n"
                              "Performance:\n  • Average Completion: 0.0%\n  • First-Try Successes: 0\n\n"
                              "Efficiency:\n  • Time per session: 0.0 min\n            ";
    EXPECT_EQ(study_daily_text(StudyDailyStats::from_json({{"date", "2025-10-21"}})), empty_day);

    // 1000 seconds are 16.67 minutes or 0.278 hours, and 16.67 / 3 = 5.56 minutes per session; the
    // texts show 16.7, 0.28 and 5.6.
    const QVariantMap day{{"date", "2025-10-21"},
                          {"sessions_completed", 3},
                          {"total_time_seconds", 1000.0},
                          {"avg_completion", 50.05},
                          {"first_try_total", 17}};
    const QString text = study_daily_text(StudyDailyStats::from_json(day));
    for (const char *part : {"Sessions Completed: 3\n", "Total Time: 16.7 minutes\n", "(0.28 hours)\n",
                             "First-Try Successes: 17\n", "Time per session: 5.6 min\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();

    // 50.05 is shown as 50.0 because the nearest double lies just below 50.05. The short text has
    // its own layout and is compared in full.
    EXPECT_EQ(daily_info_text(StudyDailyStats::from_json(day)),
              "\nDaily Statistics (2025-10-21):\n\nSessions Completed: 3\n"
              "Total Time: 16.7 minutes\nAverage Completion: 50.0%\n"
              "First-Try Successes: 17\n        ");
}

TEST(StatisticsTexts, HistoryRow) {
    struct Case {
        QVariantMap session;
        QStringList shown;
    };
    // The start is cut at the minute but keeps its T, unlike in the series rows. 95 seconds are
    // 1.58 minutes, shown as 1.6, and 87.55 gives 87.5 because its double lies just below the
    // half. The second session has only an id and a start, and its other columns show zeros, not
    // dashes.
    const QList<Case> cases = {
        {{{"Session_ID", 12},
          {"Started_At", "2025-10-21T14:03:07.123456"},
          {"Moves_Attempted", 40},
          {"Completion_Percent", 87.55},
          {"First_Try_Success", 30},
          {"Duration_Seconds", 95.0}},
         {"12", "2025-10-21T14:03", "40", "87.5", "30", "1.6"}},
        {{{"Session_ID", 13}, {"Started_At", "2025-10-21T15:00:00"}},
         {"13", "2025-10-21T15:00", "0", "0.0", "0", "0.0"}},
    };
    for (const Case &c : cases) EXPECT_EQ(study_history_row(StudySessionRecord::from_json(c.session)), c.shown);
}

} // namespace
