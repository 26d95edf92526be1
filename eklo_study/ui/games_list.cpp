/*
 * Prepares the game rows for display: the filter copies the matching games into a new list, which
 * is then sorted, and each game is turned into its cell texts separately. The caller's list is
 * left unchanged.
 */
#include "eklo_study/ui/games_list.h"

#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace eklo::study {

QString choose_games_file(const QString &resource_dir) {
    return study_data_file(QStringLiteral("games.db"), resource_dir);
}

QList<games::LocalGame> filter_and_sort_games(const QList<games::LocalGame> &games, const QString &filter_text,
                                              const QString &sort_column, bool descending) {
    using games::LocalGame;
    const QString needle = filter_text.toLower();
    QList<LocalGame> rows;
    rows.reserve(games.size());
    for (const auto &game : games) {
        // An empty needle keeps every game. The id matches on any part of its digits, so "12"
        // finds games 12, 112 and 1203. Result and date are not searched.
        if (!needle.isEmpty() && !game.black_player.toLower().contains(needle) &&
            !game.white_player.toLower().contains(needle) && !game.event.toLower().contains(needle) &&
            !QString::number(game.game_id).contains(needle))
            continue;
        rows.append(game);
    }
    // The returned comparison holds its own copies of field and lower, so it stays valid after
    // by_text has returned. Dates are compared as plain text, which is chronological only for
    // year-first forms such as 2024-01-05.
    const auto by_text = [](QString LocalGame::*field, bool lower) {
        return [field, lower](const LocalGame &a, const LocalGame &b) {
            const QString &x = a.*field, &y = b.*field;
            return lower ? x.toLower() < y.toLower() : x < y;
        };
    };
    std::function<bool(const LocalGame &, const LocalGame &)> less;
    if (sort_column == QLatin1String("black")) less = by_text(&LocalGame::black_player, true);
    else if (sort_column == QLatin1String("white")) less = by_text(&LocalGame::white_player, true);
    else if (sort_column == QLatin1String("result")) less = by_text(&LocalGame::result, true);
    else if (sort_column == QLatin1String("event")) less = by_text(&LocalGame::event, true);
    else if (sort_column == QLatin1String("date")) less = by_text(&LocalGame::game_date, false);
    else if (sort_column == QLatin1String("moves"))
        less = [](const LocalGame &a, const LocalGame &b) { return a.num_plays.value_or(0) < b.num_plays.value_or(0); };
    else less = [](const LocalGame &a, const LocalGame &b) { return a.game_id < b.game_id; };
    // Descending swaps the arguments instead of reversing the result, so equal rows keep their
    // incoming order. Example: A 200, B 150 and C 200 moves become A, C, B; reversing the
    // ascending order would give C, A, B.
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](const LocalGame &a, const LocalGame &b) { return less(b, a); });
    else std::stable_sort(rows.begin(), rows.end(), less);
    return rows;
}

// The cells follow the order of GAME_LIST_COLUMNS, so a change to one needs the same change to the
// other. A missing move count is an empty cell here but sorts as 0.
QStringList game_row_values(const games::LocalGame &game) {
    const auto player = [](const QString &name) { return name.isEmpty() ? QStringLiteral("Unknown") : name; };
    return {QString::number(game.game_id),
            player(game.black_player),
            player(game.white_player),
            game.result,
            game.game_date,
            game.event,
            game.num_plays ? QString::number(*game.num_plays) : QString()};
}

} // namespace eklo::study
