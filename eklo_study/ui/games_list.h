#pragma once
// The games window's list without the window: where the games file lives, and the filter and the
// stable sort of the game rows.
#include "eklo_games_db/data/local_game.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace eklo::study {

// The games file: the one the installation ships as ".eklo/games.db" in its resource folder, else
// "games.db" of the study folder, which is created.
QString choose_games_file(const QString &resource_dir);

// Sort columns of the list: id, black, white, result, date, event, moves.
inline const QStringList GAME_LIST_COLUMNS = {"id", "black", "white", "result", "date", "event", "moves"};

// The rows to show: those whose black or white player or event (lower-cased) or decimal Game_ID
// holds the lower-cased text, stably sorted by the column (descending when asked).
QList<games::LocalGame> filter_and_sort_games(const QList<games::LocalGame> &games, const QString &filter_text,
                                              const QString &sort_column, bool descending);

// The cells of one list row: a missing player name shows "Unknown", another missing field empty.
QStringList game_row_values(const games::LocalGame &game);

} // namespace eklo::study
