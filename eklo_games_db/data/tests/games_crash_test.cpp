#include "eklo_games_db/data/games_database.h"
#include "eklo_games_db/data/tests/write_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using eklo::games::GamesDatabase;
using eklo::games::testing::write_zip;

namespace {

// GNU Go's own games, each also with one first move of its own, so that none is a duplicate.
std::vector<std::pair<QString, QByteArray>> gnugo_games(int count) {
    std::vector<std::pair<QString, QByteArray>> entries;
    const QDir dir(QStringLiteral(EKLO_GNUGO_GAMES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.sgf")}, QDir::Files, QDir::Name);
    for (int i = 0; i < count; ++i) {
        QFile f(dir.filePath(names[i % names.size()]));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QByteArray sgf = f.readAll();
        const qsizetype first_move = sgf.indexOf(";B[");
        const QByteArray point = QStringLiteral("%1%2").arg(QChar(u'a' + i % 19), QChar(u'a' + i / 19 % 19)).toLatin1();
        sgf.insert(first_move, ";B[" + point + "];W[]");
        entries.emplace_back(QStringLiteral("games/%1.sgf").arg(i), sgf);
    }
    return entries;
}

} // namespace

// An import that has ended keeps its games when its process is killed before it closes the file:
// the child imports a ZIP (groups of games, each committed) and a game of its own, says so through a
// pipe and waits; it is killed there, and the file it leaves is read whole.
TEST(GamesFileCrash, GamesOfAFinishedImportSurviveAKillOfTheImporter) {
    QTemporaryDir dir;
    const QString zip = dir.filePath("games.zip");
    const auto entries = gnugo_games(250);
    ASSERT_EQ(entries.size(), 250u);
    write_zip(zip, entries);
    const QString path = dir.filePath("games.db");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        char done = 'n';
        try {
            GamesDatabase db(path);
            const auto stats = db.import_zip_file(zip);
            db.add_game(QStringLiteral("(;GM[1]SZ[19]PB[Last];B[pd];W[dd])"));
            if (stats.imported == 250) done = 'y';
            write(ready[1], &done, 1);
            pause(); // the database stays open until the kill
        } catch (...) {
        }
        write(ready[1], &done, 1);
        _exit(1);
    }
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(done, 'y');
    // The games were still in the write-ahead log, not yet copied into the file, when it died.
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    GamesDatabase db(path);
    EXPECT_EQ(db.get_game_count(), 251);
    EXPECT_EQ(db.conn->execute(QStringLiteral("PRAGMA integrity_check")).fetchall().front()[0].toString(),
              QStringLiteral("ok"));
    EXPECT_EQ(db.get_all_games(1, 0, QStringLiteral("Game_ID"), QStringLiteral("DESC")).front().black_player,
              QStringLiteral("Last"));
}
