#pragma once
// Fill the empty rank and rating cells of stored games from the players' rank and rating
// histories at the game date (`player_rank_at`, `player_rating_at`); a value that a game file
// supplied is never replaced, and a game without a date is never counted or filled.
#include "eklo_games_db/core/games_base.h"

#include <QMap>
#include <QString>

namespace eklo::games {

// "black" and "white" to counts of cells.
using BackfillCounts = QMap<QString, qint64>;

class GameRankBackfill {
public:
    explicit GameRankBackfill(ConnParams connection_parameters);
    // The cells that `apply` would fill, read on a connection of its own.
    BackfillCounts preview() const;
    // Fills black and white in one statement of one transaction (one failure rolls back both) and
    // returns the cells changed. The transaction holds every game it fills until it commits.
    BackfillCounts apply() const;

private:
    ConnParams params_;
};

class GameRatingBackfill {
public:
    explicit GameRatingBackfill(ConnParams connection_parameters);
    BackfillCounts preview() const;
    BackfillCounts apply() const;

private:
    ConnParams params_;
};

} // namespace eklo::games
