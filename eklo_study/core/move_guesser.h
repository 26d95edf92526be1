#pragma once
// Judges a guessed point against the real next move and keeps the attempt counts.
#include <QString>

#include <utility>

namespace eklo::study {

struct GuessStatistics {
    int total_moves_attempted = 0;
    int success_count = 0;
    int first_try_count = 0;
    double first_try_rate = 0.0; // percent of successes made at the first attempt
    double avg_attempts = 0.0;   // guesses per success
    int current_attempts = 0;
    bool operator==(const GuessStatistics &) const = default;
};

class MoveGuesser {
public:
    explicit MoveGuesser(int max_attempts_ = 3) : max_attempts(max_attempts_) {}

    int max_attempts;
    int current_attempts = 0;
    int success_count = 0;
    int first_try_count = 0;
    int total_moves_attempted = 0; // every guess, right or wrong

    // (is_correct, Manhattan distance). Never refuses a guess; the caller enforces max_attempts.
    std::pair<bool, int> check_guess(int guess_x, int guess_y, int correct_x, int correct_y);
    void reset_attempts() { current_attempts = 0; }
    bool has_attempts_left() const { return current_attempts < max_attempts; }
    GuessStatistics get_statistics() const;

    // "manhattan", or the straight-line distance for any other text.
    static double calculate_distance(int x1, int y1, int x2, int y2,
                                     const QString &distance_type = QStringLiteral("manhattan"));
    static QString get_feedback_message(int distance);
};

} // namespace eklo::study
