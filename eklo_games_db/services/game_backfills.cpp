#include "eklo_games_db/services/game_backfills.h"

#include "eklo_book/db/transaction.h"

namespace eklo::games {

namespace {

struct Cells {
    const char *column;   // the games column filled
    const char *player;   // the player column it belongs to
    const char *function; // the history function
};

const Cells RANKS[] = {{"Black_Rank", "Black_Player_ID", "player_rank_at"},
                       {"White_Rank", "White_Player_ID", "player_rank_at"}};
const Cells RATINGS[] = {{"Black_Rating", "Black_Player_ID", "player_rating_at"},
                         {"White_Rating", "White_Player_ID", "player_rating_at"}};
const char *const SIDES[] = {"black", "white"};

QString fillable(const Cells &c) {
    return QStringLiteral("%1 IS NULL AND Game_Date IS NOT NULL AND %2(%3, Game_Date) IS NOT NULL")
        .arg(QLatin1String(c.column), QLatin1String(c.function), QLatin1String(c.player));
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
                                 QStringLiteral("SELECT count(*) FROM gogames WHERE %1").arg(fillable(cells[side])))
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
        for (int side = 0; side < 2; ++side) {
            const Cells &c = cells[side];
            const auto result = conn.c->run(
                QStringLiteral("UPDATE gogames SET %1 = %2(%3, Game_Date) WHERE %4")
                    .arg(QLatin1String(c.column), QLatin1String(c.function), QLatin1String(c.player), fillable(c)));
            out.insert(QLatin1String(SIDES[side]), std::max<qint64>(result.rows_affected, 0));
        }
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
