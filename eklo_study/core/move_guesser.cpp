/*
 * Scores guesses against the correct point and derives statistics from the running counters.
 * check_guess() feeds all of them, and reset_attempts() has to run before each new move, because a
 * first-try success is recognised by current_attempts being 1.
 */
#include "eklo_study/core/move_guesser.h"

#include <cmath>
#include <cstdlib>

namespace eklo::study {

std::pair<bool, int> MoveGuesser::check_guess(int guess_x, int guess_y, int correct_x, int correct_y) {
    ++current_attempts;
    ++total_moves_attempted;
    const bool correct = guess_x == correct_x && guess_y == correct_y;
    if (correct) {
        ++success_count;
        if (current_attempts == 1) ++first_try_count;
    }
    // The distance counts steps along the lines: (3, 4) against (5, 3) gives 2 + 1 = 3.
    return {correct, std::abs(guess_x - correct_x) + std::abs(guess_y - correct_y)};
}

GuessStatistics MoveGuesser::get_statistics() const {
    GuessStatistics stats;
    stats.total_moves_attempted = total_moves_attempted;
    stats.success_count = success_count;
    stats.first_try_count = first_try_count;
    stats.current_attempts = current_attempts;
    // Without a success both ratios stay 0, which avoids dividing by zero. Ten guesses with 4
    // successes, 3 of them first tries, give 75 percent and 2.5 guesses.
    if (success_count > 0) {
        stats.first_try_rate = static_cast<double>(first_try_count) / success_count * 100.0;
        stats.avg_attempts = static_cast<double>(total_moves_attempted) / success_count;
    }
    return stats;
}

double MoveGuesser::calculate_distance(int x1, int y1, int x2, int y2, const QString &distance_type) {
    const int dx = x1 - x2;
    const int dy = y1 - y2;
    if (distance_type == QLatin1String("manhattan")) return std::abs(dx) + std::abs(dy);
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

QString MoveGuesser::get_feedback_message(int distance) {
    if (distance == 0) return QStringLiteral("Correct! \u2713");
    if (distance == 1) return QStringLiteral("Very close! (1 intersection away)");
    if (distance <= 3) return QStringLiteral("Close! (%1 intersections away)").arg(distance);
    if (distance <= 5) return QStringLiteral("Not quite... (%1 intersections away)").arg(distance);
    return QStringLiteral("Far off! (%1 intersections away)").arg(distance);
}

} // namespace eklo::study
