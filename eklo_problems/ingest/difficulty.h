#pragma once
// The one difficulty scale of the problem database: ratings 0..3900 (0 undefined, every 100 points
// one rank from 30 kyu up to 9 dan) and eight named groups over it.
#include <QString>

#include <array>
#include <optional>
#include <tuple>
#include <utility>

namespace eklo::problems {

inline constexpr int MIN_RATING = 0;
inline constexpr int MAX_RATING = 3900;

struct DifficultyGroup {
    const char *name;
    const char *from_rank;
    const char *to_rank;
    int nominal_rating;
};

inline constexpr std::array<DifficultyGroup, 8> DIFFICULTY_GROUPS{{
    {"Unknown", "Undefined", "Undefined", 0},
    {"Beginner", "30k", "21k", 550},
    {"Elementary", "20k", "13k", 1550},
    {"Intermediate", "12k", "8k", 2050},
    {"Upper Intermediate", "7k", "4k", 2550},
    {"Advanced", "3k", "1d", 2950},
    {"Expert", "2d", "5d", 3250},
    {"Professional", "6d", "9d", 3650},
}};

// The nominal rating of each group, in the groups' order (the order windows list them in).
inline constexpr auto DIFFICULTY_GROUP_RATINGS = [] {
    std::array<std::pair<const char *, int>, DIFFICULTY_GROUPS.size()> out{};
    for (size_t i = 0; i < DIFFICULTY_GROUPS.size(); ++i)
        out[i] = {DIFFICULTY_GROUPS[i].name, DIFFICULTY_GROUPS[i].nominal_rating};
    return out;
}();

// Throws core::ValueError outside 0..3900.
QString rating_to_rank(int rating);
// Throws core::ValueError "unrecognized rank: '...'", "kyu rank out of range: '...'",
// "dan rank out of range: '...'".
int rank_to_rating(const QString &rank, bool midpoint = true);
QString difficulty_group_for_rating(int rating);
// Throws core::ValueError "unknown difficulty group: '...'".
int rating_for_difficulty_group(const QString &name);

struct NormalizedRating {
    int rating = 0;
    QString rank;
    QString group;
};
NormalizedRating normalize_rating(std::optional<int> rating, const std::optional<QString> &rank = std::nullopt);

bool rating_is_uncertain(const QString &source_kind, const std::optional<QString> &difficulty_text);
bool external_record_has_answers(const QString &source_kind, const std::optional<QString> &sgf);

} // namespace eklo::problems
