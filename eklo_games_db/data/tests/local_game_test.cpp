#include "eklo_games_db/data/games_database.h"

#include "eklo_core/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::GamesDatabase;
using eklo::games::LocalGame;

namespace {

// Rows as the import, the edit dialog and an older file leave them: NULL beside the empty text, a
// komi and a handicap typed as text, a NULL board size, a Unicode name, a comment across lines.
const char *const STORED_ROWS[] = {
    "INSERT INTO Games (SGF, Game_Record, Hash, Board_Size, Black_Player, Black_Rank, White_Player, Result, "
    "Game_Date, Event, Komi, Handicap, Source, Game_Comment, Date_Added, Date_Modified, Num_plays, Tags) VALUES "
    "('(;GM[1]PB[Чо Хун Хён]KM[6.5];B[pd];W[dd])', ';B[pd];W[dd]', '0123456789abcdef', 19, 'Чо Хун Хён', '', "
    "'Lee', 'W+0.5', '2020-05-01', 'Cup', 6.5, 0, 'a.sgf', 'line one\nline two', '2027-01-01 10:00:00', "
    "'2027-01-02T11:12:13.123456', 2, 'joseki')",
    "INSERT INTO Games (SGF, Board_Size, Komi, Handicap, Notes, Date_Added, Date_Modified) VALUES "
    "('(;GM[1])', NULL, '6,5', 'two', '', '2027-01-01 10:00:01', '2027-01-01 10:00:01')",
    "INSERT INTO Games (SGF, Board_Size, Komi, Handicap, Round, Date_Added) VALUES "
    "('(;GM[1]SZ[13])', 'thirteen', 7, '3', '', '2027-01-01 10:00:02')",
};

// Every column of one row as SQLite holds it: its storage class and its literal.
QStringList stored_form(GamesDatabase &db, qint64 id) {
    QStringList out;
    for (const QString &column : LocalGame::columns()) {
        if (column == QLatin1String("Game_ID")) continue;
        const auto row =
            db.conn
                ->execute(QStringLiteral("SELECT typeof(%1), quote(%1) FROM Games WHERE Game_ID = ?").arg(column), {id})
                .fetchall()
                .front();
        out << column + u'=' + row[0].toString() + u':' + row[1].toString();
    }
    return out;
}

} // namespace

// A stored row read as a record and written back through add_game is the same row, column by
// column (NULL and the empty text apart, numbers and text where the edit dialog kept text).
TEST(LocalGame, AStoredRowReadAndWrittenBackIsTheSameRow) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    for (const char *sql : STORED_ROWS) db.conn->run(QString::fromUtf8(sql));
    db.conn->commit();
    for (const LocalGame &game : db.get_all_games()) {
        SCOPED_TRACE(game.game_id);
        QVariantMap fields = game.to_map();
        fields.remove(QStringLiteral("Game_ID"));
        fields.remove(QStringLiteral("SGF"));
        const qint64 copy = db.add_game(game.sgf, true, fields);
        EXPECT_EQ(stored_form(db, copy), stored_form(db, game.game_id));
        EXPECT_EQ(LocalGame::from_json(game.to_map()), game);
    }
    const LocalGame first = *db.get_game(1);
    EXPECT_EQ(first.black_player, QString::fromUtf8("Чо Хун Хён"));
    EXPECT_TRUE(first.white_rank.isNull());
    EXPECT_FALSE(first.black_rank.isNull());
    EXPECT_EQ(first.num_plays, 2);
    EXPECT_EQ(db.get_game(2)->komi, QVariant(QStringLiteral("6,5")));
    EXPECT_FALSE(db.get_game(2)->board_size.isValid());
}

TEST(LocalGame, ColumnsByNameAndRowsThatSelectAFew) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const qint64 id = db.add_game(QStringLiteral("(;GM[1]SZ[9]PB[Cho];B[ee])"));
    const auto few = db.conn->execute("SELECT Game_ID, board_size FROM Games").fetchall().front();
    const LocalGame partial = LocalGame::from_row(few);
    EXPECT_EQ(partial.game_id, id);
    EXPECT_EQ(partial.board_size.toInt(), 9);
    EXPECT_TRUE(partial.black_player.isNull());
    const LocalGame full = *db.get_game(id);
    EXPECT_EQ(full.value(QStringLiteral("black_player")).toString(), "Cho");
    EXPECT_TRUE(full.value(QStringLiteral("White_Player")).isNull());
    EXPECT_THROW(full.value(QStringLiteral("Player")), eklo::core::KeyError);
    EXPECT_EQ(LocalGame::columns().size(), 29);
}
