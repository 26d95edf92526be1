/*
 * Imports ZIP archives of SGF games into a fresh games database and checks the returned counts and
 * errors, mostly beside the rows the database then holds. The tests write their input to a
 * temporary directory, with write_zip where a real archive is needed, and pass it to
 * import_zip_file. A failure in one entry is expected under that entry's name, a failure of the
 * archive or of a commit under "ZIP file".
 */
#include "eklo_games_db/data/games_database.h"
#include "eklo_games_db/data/tests/write_zip.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::GamesDatabase;
using eklo::games::testing::write_zip;

TEST(GamesZipImport, CountsImportsDuplicatesAndErrors) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const QString zip = dir.filePath("pro-games.zip");
    // A.SGF and b.sgf hold the same moves and differ only in SO, so the second is the duplicate.
    // readme.txt is left out of the total: 3 imported + 1 duplicate + 1 error = 5.
    write_zip(zip, {{"GAMES/A.SGF", "(;GM[1]SO[paper];B[pd];W[dd])"},
                    {"readme.txt", "not a game"},
                    {"b.sgf", "(;GM[1];B[pd];W[dd])"},
                    {"bad.sgf", "(;GM[1]CA[UTF-8]PB[\xff];B[qq])"},
                    {"c.sgf", "(;GM[1];B[aa])"},
                    {"latin.sgf", "(;GM[1]PB[Ren\xe9];B[cc])"}});
    std::vector<std::tuple<int, int, QString>> calls;
    const auto stats = db.import_zip_file(
        zip, [&calls](int current, int total, const QString &name) { calls.emplace_back(current, total, name); });
    EXPECT_EQ(stats.total, 5);
    EXPECT_EQ(stats.imported, 3);
    EXPECT_EQ(stats.duplicates, 1);
    ASSERT_EQ(stats.errors.size(), 1);
    EXPECT_EQ(stats.errors[0].first, "bad.sgf");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], std::make_tuple(1, 5, QString("GAMES/A.SGF")));
    // The position counts entries that fail or repeat but not readme.txt: A.SGF 1, b.sgf 2,
    // bad.sgf 3, c.sgf 4.
    EXPECT_EQ(calls[3], std::make_tuple(4, 5, QString("c.sgf")));
    const auto games = db.get_all_games();
    ASSERT_EQ(games.size(), 3);
    // The list runs from the last game stored to the first, so index 2 is A.SGF and index 0 is
    // latin.sgf.
    EXPECT_EQ(games[2].source, "ZIP: pro-games.zip / GAMES/A.SGF");
    // An entry without CA whose bytes are not UTF-8 is Latin-1.
    EXPECT_EQ(games[0].black_player, QString::fromUtf8("Ren\xc3\xa9"));
}

TEST(GamesZipImport, ProgressFailureIsAnEntryError) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const QString zip = dir.filePath("two.zip");
    write_zip(zip, {{"a.sgf", "(;GM[1];B[aa])"}, {"b.sgf", "(;GM[1];B[bb])"}});
    // The exception thrown for a.sgf costs only that entry: its text becomes the error and b.sgf
    // is still imported.
    const auto stats = db.import_zip_file(zip, [](int current, int, const QString &) {
        if (current == 1) throw std::runtime_error("cancelled");
    });
    EXPECT_EQ(stats.imported, 1);
    ASSERT_EQ(stats.errors.size(), 1);
    EXPECT_EQ(stats.errors[0], std::make_pair(QString("a.sgf"), QString("cancelled")));
}

TEST(GamesZipImport, ArchivesThatCannotBeReadGiveOneError) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const QString not_zip = dir.filePath("plain.zip");
    {
        // The inner scope closes the file, so its bytes are on disk before the import opens it.
        QFile file(not_zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(;GM[1];B[aa])");
    }
    const QString no_games = dir.filePath("empty.zip");
    write_zip(no_games, {{"notes.txt", "hello"}});
    for (const QString &path : {not_zip, dir.filePath("missing.zip")}) {
        const auto stats = db.import_zip_file(path);
        EXPECT_EQ(stats.total, 0);
        ASSERT_EQ(stats.errors.size(), 1) << path.toStdString();
        EXPECT_EQ(stats.errors[0].first, "ZIP file");
    }
    // A readable archive without any SGF entry is an empty import, not an error.
    const auto empty = db.import_zip_file(no_games);
    EXPECT_EQ(empty.total, 0);
    EXPECT_TRUE(empty.errors.isEmpty());
    EXPECT_EQ(db.get_game_count(), 0);
}

TEST(GamesZipImport, AGroupWhoseCommitFailedIsNotCounted) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    // The second group of 200 games cannot be committed: its 250th game leaves a deferred
    // reference that is checked, and refused, at the commit.
    db.conn->run("PRAGMA foreign_keys = ON");
    db.conn->run("CREATE TABLE refused (parent INTEGER REFERENCES Games (Game_ID) DEFERRABLE INITIALLY DEFERRED)");
    db.conn->run("CREATE TRIGGER refuse_second_group AFTER INSERT ON Games WHEN (SELECT count(*) FROM Games) = 250 "
                 "BEGIN INSERT INTO refused VALUES (-1); END");
    db.conn->commit();
    // Column letter first, then row: 0 gives "aa", 20 gives "bb", 360 gives "ss".
    const auto point = [](int i) { return QString(QChar(u'a' + i % 19)) + QChar(u'a' + i / 19); };
    std::vector<std::pair<QString, QByteArray>> entries;
    // All 450 games must differ, or duplicates would shift the groups. From i = 361 the black
    // points repeat, so White moves one point further: game 0 is B[aa] W[ba], game 361 is B[aa]
    // W[ca].
    for (int i = 0; i < 450; ++i)
        entries.emplace_back(
            QStringLiteral("g%1.sgf").arg(i),
            QStringLiteral("(;GM[1];B[%1];W[%2])").arg(point(i % 361), point((i % 361 + 1 + i / 361) % 361)).toUtf8());
    const QString zip = dir.filePath("many.zip");
    write_zip(zip, entries);
    const auto stats = db.import_zip_file(zip);
    // Games 201 to 249 go with the refused group. The last 50 entries could not raise the count
    // either, since 200 + 50 reaches 250 and fires the trigger again.
    EXPECT_EQ(db.get_game_count(), 200);
    EXPECT_EQ(stats.imported, 200);
    ASSERT_FALSE(stats.errors.isEmpty());
    EXPECT_EQ(stats.errors.back().first, "ZIP file");
}

namespace {

// A file that cannot be opened gives empty bytes, which shows up later as wrong counts.
QByteArray record(const char *name) {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/records/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A game recorded to its end after a copy cut at move 130 (GNU Go's record of one game, the copy
// written the way a cut-off server record is) updates the stored copy as the duplicate dialog's
// update does; the cut copy after the whole game is a duplicate and changes nothing.
TEST(GamesZipImport, ALongerRecordOfAStoredGameUpdatesIt) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const QString zip = dir.filePath("games.zip");
    write_zip(zip, {{"cut.sgf", record("game_cut_at_move_130.sgf")},
                    {"whole.sgf", record("game_to_its_end.sgf")},
                    {"cut-again.sgf", record("game_cut_at_move_130.sgf")}});
    const auto stats = db.import_zip_file(zip);
    EXPECT_EQ(stats.imported, 1);
    EXPECT_EQ(stats.updated, 1);
    EXPECT_EQ(stats.duplicates, 1);
    EXPECT_TRUE(stats.errors.isEmpty());
    const auto games = db.get_all_games();
    ASSERT_EQ(games.size(), 1);
    EXPECT_EQ(games[0].num_plays, 288);
    EXPECT_EQ(games[0].result, "W+27.5");
    // Counting moves in the stored SGF shows that the text itself was replaced, not just the
    // num_plays column.
    EXPECT_EQ(GamesDatabase::extract_main_line(games[0].sgf).count(u';'), 288);
    EXPECT_FALSE(db.update_with_longer_record(games[0].game_id, QString::fromUtf8(record("game_cut_at_move_130.sgf"))));
}
