/*
 * Checks that games added between begin_game and end_game are committed in groups of a given size,
 * that commit() stores a last partial group, and that an exception loses only the group still
 * open.
 */
#include "eklo_games_db/data/games_commit_groups.h"
#include "eklo_games_db/data/games_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using eklo::games::GamesCommitGroups;
using eklo::games::GamesDatabase;

namespace {

// Distinct first moves for distinct small i: game(20) is B[bb];W[aa].
QString game(int i) {
    return QStringLiteral("(;GM[1]SZ[19]PB[B]PW[W];B[%1%2];W[%3a])")
        .arg(QChar(u'a' + i % 19), QChar(u'a' + i / 19 % 19), QChar(u'a' + i / 361));
}

// Opens a connection of its own, so it counts only what has been committed, not what db still
// holds open.
qint64 stored(const QString &path) { return GamesDatabase(path).get_game_count(); }

TEST(GamesCommitGroups, FullGroupsAndTheLastAreCommittedAndAFailedGameKeepsItsGroup) {
    QTemporaryDir dir;
    const QString path = dir.filePath("games.db");
    GamesDatabase db(path);
    {
        GamesCommitGroups groups(db, 3);
        for (int i = 0; i < 7; ++i) {
            groups.begin_game();
            try {
                db.add_game(game(i % 5)); // the 6th and 7th are duplicates, refused inside their group
            } catch (const std::exception &) {
            }
            groups.end_game();
            // The group is open after its first and second game and closed after the third,
            // whether or not add_game threw.
            EXPECT_EQ(groups.open(), i % 3 != 2) << i;
            if (i == 2) EXPECT_EQ(stored(path), 3) << "a full group is committed";
        }
        groups.commit();
    }
    EXPECT_EQ(stored(path), 5);
}

TEST(GamesCommitGroups, AnErrorLeavingTheScopeUndoesOnlyTheOpenGroup) {
    QTemporaryDir dir;
    const QString path = dir.filePath("games.db");
    GamesDatabase db(path);
    EXPECT_THROW(
        {
            GamesCommitGroups groups(db, 2);
            for (int i = 0; i < 3; ++i) {
                // Games 0 and 1 fill a group; game 2 starts another, which the throw leaves
                // uncommitted.
                groups.begin_game();
                db.add_game(game(i));
                groups.end_game();
            }
            throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_EQ(stored(path), 2);
}

} // namespace
