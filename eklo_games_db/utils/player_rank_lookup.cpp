/*
 * Finds a player's rank by running up to four queries in order of preference and returning the
 * first row found. Both exact-year queries come before the earlier-year ones, so a synonym's
 * ranking for the year asked wins over an older one under the main name.
 */
#include "eklo_games_db/utils/player_rank_lookup.h"

namespace eklo::games {

std::optional<std::pair<QString, int>> PlayerRankLookup::find_rank_by_name_and_year(const QString &name,
                                                                                    int year) const {
    // The LEFT JOIN keeps a ranking whose code has no row in Ranks; the rank name is then NULL and
    // is returned as an empty string.
    const QString select = QStringLiteral("SELECT k.Rank_Name_EN, r.Rank_Code FROM PlayerRankings r "
                                          "LEFT JOIN Ranks k ON k.Rank_Code = r.Rank_Code ");
    const QString by_name = QStringLiteral("JOIN players p ON p.Player_ID = r.Player_ID WHERE p.Player_Name = ? ");
    const QString by_synonym = QStringLiteral(
        "JOIN PlayerNameSynonyms s ON s.Player_ID = r.Player_ID WHERE s.Name_Variant = ? ");
    // Within one year the latest Valid_From wins, undated rows come last, and the higher
    // Ranking_ID settles a tie.
    const QString order = QStringLiteral("r.Valid_From DESC NULLS LAST, r.Ranking_ID DESC LIMIT 1");
    const QString queries[] = {
        select + by_name + QStringLiteral("AND r.Year = ? ORDER BY ") + order,
        select + by_synonym + QStringLiteral("AND r.Year = ? ORDER BY ") + order,
        select + by_name + QStringLiteral("AND r.Year <= ? ORDER BY r.Year DESC, ") + order,
        select + by_synonym + QStringLiteral("AND r.Year <= ? ORDER BY r.Year DESC, ") + order,
    };
    for (const QString &sql : queries) {
        const auto r = connection_.run(sql, {name, year});
        if (!r.rows.isEmpty())
            return std::pair<QString, int>{r.rows[0].value(0).toString(), r.rows[0].value(1).toInt()};
    }
    return std::nullopt;
}

std::optional<int> PlayerRankLookup::find_rank_code_only(const QString &name, int year) const {
    const auto found = find_rank_by_name_and_year(name, year);
    if (!found) return std::nullopt;
    return found->second;
}

} // namespace eklo::games
