#include "eklo_games_db/services/game_backfills.h"

#include "eklo_book/db/transaction.h"

#include <QStringList>

namespace eklo::games {

namespace {

struct Cells {
    const char *column;   // the games column filled
    const char *player;   // the player column it belongs to
    const char *function; // the history function
    // Each player's first observation the function can use, and the condition that a game's date
    // reaches it: the function gives a value exactly when a usable observation is on or before the
    // date, that is when the first one is. One pass over the histories instead of one function
    // call per game; the function then runs only for the cells it fills. `reaches` names the
    // first observations' alias %1.
    const char *first_observations;
    const char *reaches;
};

const char *const FIRST_RANKS =
    "SELECT Player_ID AS player_id, min(Valid_From) AS first_from FROM PlayerRankings "
    "WHERE Valid_From IS NOT NULL AND Valid_From ~ '^[0-9]{4}(-[0-9]{2}(-[0-9]{2})?)?$' GROUP BY Player_ID";
const char *const RANK_REACHED = "to_char(g.Game_Date, 'YYYY-MM-DD') >= %1.first_from";
const char
    *const FIRST_RATINGS = "SELECT player_id, min(rating_date) AS first_from FROM player_ratings GROUP BY player_id";
const char *const RATING_REACHED = "g.Game_Date >= %1.first_from";

const Cells RANKS[] = {{"Black_Rank", "Black_Player_ID", "player_rank_at", FIRST_RANKS, RANK_REACHED},
                       {"White_Rank", "White_Player_ID", "player_rank_at", FIRST_RANKS, RANK_REACHED}};
const Cells RATINGS[] = {{"Black_Rating", "Black_Player_ID", "player_rating_at", FIRST_RATINGS, RATING_REACHED},
                         {"White_Rating", "White_Player_ID", "player_rating_at", FIRST_RATINGS, RATING_REACHED}};
const char *const SIDES[] = {"black", "white"};

// FROM and WHERE over games g joined to the first observations f.
QString fillable(const Cells &c, const char *verb_from) {
    return QStringLiteral("%1 (%2) f WHERE f.player_id = g.%3 AND g.%4 IS NULL AND g.Game_Date IS NOT NULL AND %5")
        .arg(QLatin1String(verb_from), QLatin1String(c.first_observations), QLatin1String(c.player),
             QLatin1String(c.column), QLatin1String(c.reaches).arg(QLatin1String("f")));
}

// One UPDATE over both colours: a game missing both cells gets one new row version instead of two,
// which halves the index entries written (the fill cannot be a heap-only update: a loaded table's
// pages have no room). `fills` flags, per game, the colours whose cell is empty and reachable; the
// SET re-tests the cell on the row it locks, so a value a concurrent writer committed meanwhile is
// kept, as the WHERE of a per-colour UPDATE would (such a cell is still counted).
QString fill_both(const Cells (&cells)[2]) {
    QStringList joins, flags, any, sets, rechecks;
    for (int side = 0; side < 2; ++side) {
        const Cells &c = cells[side];
        const QString f = QStringLiteral("f%1").arg(side);
        const QString column = QLatin1String(c.column), player = QLatin1String(c.player);
        joins << QStringLiteral("LEFT JOIN first_%1 %1 ON %1.player_id = g.%2 AND g.%3 IS NULL AND %4")
                     .arg(f, player, column, QLatin1String(c.reaches).arg(f));
        flags << QStringLiteral("%1.player_id IS NOT NULL AS fill_%2").arg(f).arg(side);
        any << QStringLiteral("%1.player_id IS NOT NULL").arg(f);
        sets << QStringLiteral("%1 = CASE WHEN s.fill_%2 AND g.%1 IS NULL THEN %3(g.%4, g.Game_Date) ELSE g.%1 END")
                    .arg(column)
                    .arg(side)
                    .arg(QLatin1String(c.function), player);
        rechecks << QStringLiteral("(s.fill_%1 AND g.%2 IS NULL)").arg(side).arg(column);
    }
    return QStringLiteral("WITH first_f0 AS MATERIALIZED (%1), first_f1 AS (SELECT * FROM first_f0), "
                          "fills AS (SELECT g.Game_ID, %2 FROM gogames g %3 WHERE g.Game_Date IS NOT NULL AND (%4)), "
                          "filled AS (UPDATE gogames g SET %5 FROM fills s WHERE g.Game_ID = s.Game_ID AND (%6) "
                          "RETURNING s.fill_0, s.fill_1) "
                          "SELECT count(*) FILTER (WHERE fill_0), count(*) FILTER (WHERE fill_1) FROM filled")
        .arg(QLatin1String(cells[0].first_observations), flags.join(", "), joins.join(' '), any.join(" OR "),
             sets.join(", "), rechecks.join(" OR "));
}

// Closes the connection however the scope is left; what was not committed is rolled back.
struct Closing {
    book::ConnectionPtr c;
    ~Closing() { c->close(); }
};

BackfillCounts preview_cells(const ConnParams &params, const Cells (&cells)[2]) {
    Closing conn{open_games_connection(params)};
    BackfillCounts out;
    for (int side = 0; side < 2; ++side) {
        const auto row = conn.c
                             ->execute(
                                 QStringLiteral("SELECT count(*) FROM gogames g %1").arg(fillable(cells[side], ",")))
                             .fetchone();
        out.insert(QLatin1String(SIDES[side]), (*row)[0].toLongLong());
    }
    conn.c->rollback();
    return out;
}

BackfillCounts apply_cells(const ConnParams &params, const Cells (&cells)[2]) {
    Closing conn{open_games_connection(params)};
    BackfillCounts out;
    {
        book::Transaction t(*conn.c);
        const auto row = conn.c->execute(fill_both(cells)).fetchone();
        for (int side = 0; side < 2; ++side) out.insert(QLatin1String(SIDES[side]), (*row)[side].toLongLong());
    }
    return out;
}

} // namespace

GameRankBackfill::GameRankBackfill(ConnParams p) : params_(std::move(p)) {}
BackfillCounts GameRankBackfill::preview() const { return preview_cells(params_, RANKS); }
BackfillCounts GameRankBackfill::apply() const { return apply_cells(params_, RANKS); }

GameRatingBackfill::GameRatingBackfill(ConnParams p) : params_(std::move(p)) {}
BackfillCounts GameRatingBackfill::preview() const { return preview_cells(params_, RATINGS); }
BackfillCounts GameRatingBackfill::apply() const { return apply_cells(params_, RATINGS); }

} // namespace eklo::games
