/*
 * Builds the wording of the spaced-repetition dialogs from plain values, without touching a window
 * or a database. Figures that depend on the schedule come from SpacedRepetitionSchedule, so the
 * preview, the information line and the confirmation agree for the same M and N. Unknown mode keys
 * are shown as they are.
 */
#include "eklo_study/ui/sr_dialog_texts.h"

#include "eklo_study/core/spaced_repetition.h"

#include <QStringList>

#include <algorithm>

namespace eklo::study {

QString sr_study_mode_text(const QString &study_mode) {
    if (study_mode == QLatin1String("full_study")) return QStringLiteral("Full Study");
    if (study_mode == QLatin1String("sequential_memorization")) return QStringLiteral("Sequential");
    return study_mode;
}

QString sr_selection_text(const QString &selection_mode) {
    if (selection_mode == QLatin1String("sequential")) return QStringLiteral("Sequential order (1, 2, 3...)");
    if (selection_mode == QLatin1String("random")) return QStringLiteral("Random order (shuffled)");
    if (selection_mode == QLatin1String("choose")) return QStringLiteral("Choose manually each time");
    return selection_mode;
}

QString sr_preview_text(int games_per_session, int repetitions_per_game, const QList<qint64> &game_ids,
                        const StudyDatabase::SrOverallStats &stats) {
    // Returns before the schedule is built, so the code below can rely on at least one game.
    if (game_ids.isEmpty()) return QStringLiteral("⚠ No games in database!\n\nPlease import games first.");
    const SpacedRepetitionSchedule schedule(games_per_session, repetitions_per_game);
    const int studied = schedule.repetitions_studied();
    // With 4 games and 3 repetitions studied the preview covers 7 sessions; with 30 games it stops
    // at 10, which keeps the text short for large collections.
    const int sessions = std::min(10, static_cast<int>(game_ids.size()) + studied);
    QString text = schedule.format_session_preview(schedule.generate_preview(sessions, game_ids));
    // The %1 in the repetition line occurs twice and is filled by the first arg call in both
    // places, leaving %2 for the configured number. With 3 games per session and 5 repetitions it
    // reads 3 times total, at most 3 games, fewer than the 5 repetitions.
    const QStringList lines = {
        QString(51, QChar(0x2550)),
        QString(),
        QStringLiteral("📊 Your SR Progress:"),
        QStringLiteral("• Completed sessions: %1").arg(stats.total_sessions),
        QStringLiteral("• Unique games studied: %1").arg(stats.total_games_studied),
        QStringLiteral("• Total game views: %1").arg(stats.total_slots_completed),
        QStringLiteral("• Games not yet studied: %1").arg(stats.games_remaining),
        QString(),
        QStringLiteral("How it works:"),
        QStringLiteral("• Each session: study up to %1 games").arg(games_per_session),
        studied < repetitions_per_game
            ? QStringLiteral("• Each game: reviewed %1 times total (a session holds at most %1 games, fewer than "
                             "the %2 repetitions)")
                  .arg(studied)
                  .arg(repetitions_per_game)
            : QStringLiteral("• Each game: reviewed %1 times total").arg(studied),
        QStringLiteral("• New game added each session"),
        QStringLiteral("• Completed games rotate out"),
        QString(),
        QStringLiteral("Example Session Flow:"),
        QStringLiteral("Session 1: Game 1 (1st time)"),
        QStringLiteral("Session 2: Game 1 (2nd time) + Game 2 (1st time)"),
        QStringLiteral("Session 3: Game 1 (3rd time) + Game 2 (2nd time) + Game 3 (1st time)"),
        QStringLiteral("...and so on"),
        QString(),
        QStringLiteral("You can pause at any move and resume later!"),
    };
    return text + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString sr_preview_info(int games_per_session, int repetitions_per_game, int game_count, const QString &study_mode) {
    if (game_count == 0) return {};
    const SpacedRepetitionSchedule schedule(games_per_session, repetitions_per_game);
    return QStringLiteral("📊 Total: %1 games in database → %2 sessions needed | Mode: %3")
        .arg(game_count)
        .arg(schedule.calculate_total_sessions_needed(game_count))
        .arg(sr_study_mode_text(study_mode));
}

// Names both the wanted and the reachable number of repetitions when they differ. With M=3 and N=5
// the scheme line still says 3×5, but the repetition line explains that each game is reviewed 3
// times.
QString sr_confirm_text(int games_per_session, int repetitions_per_game, const QString &selection_mode,
                        const QString &study_mode, int game_count) {
    const int studied = SpacedRepetitionSchedule(games_per_session, repetitions_per_game).repetitions_studied();
    const QString repetitions =
        studied < repetitions_per_game
            ? QStringLiteral("• %1 repetitions per game: each game is reviewed %2 times, as a session holds at most "
                             "%2 games")
                  .arg(repetitions_per_game)
                  .arg(studied)
            : QStringLiteral("• %1 repetitions per game").arg(repetitions_per_game);
    // The numbers for %1 and %2 go in first, then three texts together as %3 to %5, then the game
    // count as %6. The repetitions text must already be complete, since arg fills the lowest
    // marker left and would put the count into an open %1 or %2.
    return QStringLiteral("Start Spaced Repetition Study?\n\nScheme: %1×%2\n• %1 games per session\n"
                          "%3\n• Game selection: %4\n\n• Study mode: %5\n"
                          "Available games: %6\n\nReady to begin?")
        .arg(games_per_session)
        .arg(repetitions_per_game)
        .arg(repetitions, sr_selection_text(selection_mode), sr_study_mode_text(study_mode))
        .arg(game_count);
}

// The figures are written out here and not read from a plan, so a change to the default hints has
// to be repeated in this text.
QString sr_hints_reset_question() {
    return QStringLiteral("Reset all hint settings to default values?\n\nRep 1: region=5, hide numbers\n"
                          "Rep 2: region=7, hide numbers\nRep 3: region=8, hide numbers\n"
                          "Rep 4: region=10, show numbers\nRep 5: region=0, hide numbers");
}

} // namespace eklo::study
