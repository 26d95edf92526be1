/*
 * Exercises GamesDatabase from plain text handling up to files shared by two connections. The
 * GamesDatabaseText tests call static functions that read SGF and need no file; the
 * GamesDatabaseTest ones each work in a temporary folder of their own. Many expectations name ids
 * directly, which relies on a new file numbering its games from 1 in the order they are added.
 */
#include "eklo_games_db/data/games_database.h"

#include "eklo_core/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::GamesDatabase;
using eklo::games::GameSearch;

namespace {

class GamesDatabaseTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The two folders do not exist beforehand, so opening a database here also checks that they
    // get created.
    QString path() const { return dir.filePath("nested/folder/games.db"); }
};

// Root properties join the GM[1] node and the moves follow: game(";B[pd]", "SZ[9]") is
// "(;GM[1]SZ[9];B[pd])".
QString game(const QString &moves, const QString &root = {}) { return QStringLiteral("(;GM[1]%1%2)").arg(root, moves); }

// Keeps the order of the rows, so comparing the result checks the sorting as well as the
// selection.
QStringList ids(const QList<eklo::games::LocalGame> &rows) {
    QStringList result;
    for (const auto &row : rows) result.append(QString::number(row.game_id));
    return result;
}

} // namespace

// The main line is the first variation at every branching, however the nodes are written.
TEST(GamesDatabaseText, MainLineIsTheFirstVariationAtEveryBranching) {
    struct Case {
        QString sgf;
        QString line;
    };
    // Beyond branching, the cases cover a move that is not the first property of its node, two
    // Black moves in a row, brackets and semicolons inside comments, passes written as B[] and
    // W[tt], and a second game in the same text, which is left out.
    const std::vector<Case> cases = {
        {"(;GM[1]SZ[19];B[pd];W[dd];B[pq])", ";B[pd];W[dd];B[pq]"},
        {"(\n;GM[1]SZ[19]\n;B[pd]\n;W[dd])", ";B[pd];W[dd]"},
        {"(;GM[1]; B[pd];C[note]B[dd];W[qq])", ";B[pd];B[dd];W[qq]"},
        {"(;GM[1];C[first]B[pd];W[dd])", ";B[pd];W[dd]"},
        {"(;GM[1]C[a smile :)];B[pd];W[dd])", ";B[pd];W[dd]"},
        {"(;GM[1]C[see (this) \\] and ;B[aa]];B[pd])", ";B[pd]"},
        {"(;GM[1];B[pd](;W[dd];B[pp])(;W[dp]))", ";B[pd];W[dd];B[pp]"},
        {"(;GM[1](;B[pd];W[dd])(;B[aa]))", ";B[pd];W[dd]"},
        {"(;GM[1];B[];W[tt];B[pd])", ";B[];W[tt];B[pd]"},
        {"(;GM[1];B[pd])(;GM[1];B[dd];W[pp])", ";B[pd]"},
        {"(;GM[1]C[only a comment])", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GamesDatabase::extract_main_line(c.sgf), c.line) << c.sgf.toStdString();
        // The expected line holds nothing but move nodes, each opened by one semicolon, so
        // counting semicolons gives the number of moves, and 0 for the empty line.
        EXPECT_EQ(GamesDatabase::count_moves_in_sgf(c.sgf), c.line.count(';'));
    }
}

TEST(GamesDatabaseText, MetadataReadsFirstOccurrences) {
    const auto fields = GamesDatabase::extract_sgf_metadata(
        "(;GM[1]PB[ Lee Sedol ]KM[6,5]HA[2]GC[a\\]b]EV[x];C[EV[later]])");
    // The text has no SZ, so the board size falls back to 19.
    EXPECT_EQ(fields["Board_Size"].toInt(), 19);
    EXPECT_EQ(fields["Black_Player"].toString(), "Lee Sedol");
    EXPECT_TRUE(fields.contains("Komi"));
    // A comma is no decimal point here: KM[6,5] leaves the key present with a null value. A
    // property that is absent, such as PW below, leaves no key at all.
    EXPECT_TRUE(fields["Komi"].isNull());
    EXPECT_EQ(fields["Handicap"].toInt(), 2);
    EXPECT_EQ(fields["Game_Comment"].toString(), "a]b");
    EXPECT_EQ(fields["Event"].toString(), "x");
    EXPECT_FALSE(fields.contains("White_Player"));

    const auto other = GamesDatabase::extract_sgf_metadata("(;SZ[13]KM[6.5]HA[2.0])");
    EXPECT_EQ(other["Board_Size"].toInt(), 13);
    EXPECT_DOUBLE_EQ(other["Komi"].toDouble(), 6.5);
    // The handicap has to be written as a whole number, so "2.0" gives null although its value is
    // whole.
    EXPECT_TRUE(other["Handicap"].isNull());
    // A rectangular size is stored by its first number, so 19:13 counts as 19.
    EXPECT_EQ(GamesDatabase::extract_sgf_metadata("(;SZ[19:13])")["Board_Size"].toInt(), 19);
    EXPECT_EQ(GamesDatabase::extract_sgf_metadata("(;SZ[9:9])")["Board_Size"].toInt(), 9);
}

// Values are read as SGF: escaped brackets and backslashes, soft line breaks, property names that
// only end in the letters, brackets inside comments.
TEST(GamesDatabaseText, MetadataValuesAreReadAsSgf) {
    // The comment ends at its first unescaped bracket, which leaves a stray one behind; reading
    // has to go on past it. XRE stands before RE so that a plain search for "RE[" would find the
    // wrong value, and the escaped line break in EV vanishes without leaving a space.
    const auto fields = GamesDatabase::extract_sgf_metadata(
        "(;GM[1]C[PW[not a name]]PB[Tanaka \\[amateur\\]]PW[Lee Sedol \\[9p\\]]EV[Kisei\\\nCup]"
        "XRE[none]RE[B+R]GN[a\\\\b])");
    EXPECT_EQ(fields["Black_Player"].toString(), "Tanaka [amateur]");
    EXPECT_EQ(fields["White_Player"].toString(), "Lee Sedol [9p]");
    EXPECT_EQ(fields["Event"].toString(), "KiseiCup");
    EXPECT_EQ(fields["Result"].toString(), "B+R");
    EXPECT_EQ(fields["Game_Name"].toString(), "a\\b");
}

TEST(GamesDatabaseText, HashCoversTheFirstHundredMoves) {
    // A game without moves gets an empty hash rather than the hash of an empty text.
    EXPECT_EQ(GamesDatabase::generate_move_hash(""), "");
    // SHA-256 of "B[pd];W[dd]", first 16 hexadecimal digits.
    const QString hash = GamesDatabase::generate_move_hash(";B[pd];W[dd]");
    EXPECT_EQ(hash, "3b7378a555c73d43");
    QString hundred;
    // Yields ";B[aa];W[ab];B[ac]" and so on, exactly 100 moves, so the move appended below is
    // number 101 and must not change the hash.
    for (int i = 0; i < 100; ++i) hundred += QStringLiteral(";%1[a%2]").arg(i % 2 ? "W" : "B").arg(QChar('a' + i % 19));
    EXPECT_EQ(GamesDatabase::generate_move_hash(hundred + ";B[qq]"),
              GamesDatabase::generate_move_hash(hundred + ";B[rr]"));
    EXPECT_NE(GamesDatabase::generate_move_hash(";B[pd]"), GamesDatabase::generate_move_hash(";B[pd];W[dd]"));
}

TEST_F(GamesDatabaseTest, AddRefusesDuplicatesAndKeepsFields) {
    GamesDatabase db(path());
    EXPECT_TRUE(QFile::exists(path()));
    const qint64 first = db.add_game(game(";B[pd];W[dd];B[pq]", "PB[Black]SO[book]KM[6.5]"));
    try {
        // Only the player's name differs, and that does not make it another game.
        db.add_game(game(";B[pd];W[dd];B[pq]", "PB[Other]"));
        FAIL() << "duplicate stored";
    } catch (const eklo::core::ValueError &e) {
        // The message carries the id of the stored game after the colon, so a caller can find it
        // from the error.
        EXPECT_EQ(e.message(), QStringLiteral("DUPLICATE_FOUND:%1").arg(first));
    }
    EXPECT_EQ(db.get_game_count(), 1);
    // The opening moves of a longer stored game are a game of their own. Adding them a second time
    // passes only because of the true argument.
    const qint64 prefix = db.add_game(game(";B[pd];W[dd]"));
    const qint64 forced = db.add_game(game(";B[pd];W[dd]"), true);
    EXPECT_NE(prefix, forced);
    // Records without moves are never duplicates.
    db.add_game("(;GM[1]C[empty])");
    db.add_game("(;GM[1]C[empty])");

    const auto stored = *db.get_game(first);
    EXPECT_EQ(stored.game_record, ";B[pd];W[dd];B[pq]");
    EXPECT_EQ(stored.num_plays, 3);
    EXPECT_EQ(stored.source, "book");
    EXPECT_DOUBLE_EQ(stored.komi.toDouble(), 6.5);
    EXPECT_TRUE(stored.white_player.isNull());
    EXPECT_EQ(stored.board_size.toInt(), 19);
    // Date and time to the second without a zone, as in 2020-05-01T12:00:00, take 19 characters.
    EXPECT_EQ(stored.date_added.size(), 19);
    EXPECT_FALSE(db.get_game(9999));
    // These moves are not stored yet, so the error comes from the field name, which is no column
    // of Games, and not from a duplicate.
    EXPECT_THROW(db.add_game(game(";B[aa]"), false, {{"Game_ID; DROP TABLE Games", 1}}), eklo::core::ValueError);
}

// The same first moves make a duplicate only on the same board with the same stones set up: a 9x9
// game, or a handicap game, is not refused as a copy of an even 19x19 game.
TEST_F(GamesDatabaseTest, DuplicatesNeedTheSameBoardAndSetup) {
    GamesDatabase db(path());
    const QString moves = ";B[cc];W[gg];B[cg]";
    const qint64 even = db.add_game(game(moves, "SZ[19]"));
    struct Case {
        QString root;
        bool duplicate;
    };
    const std::vector<Case> cases = {
        {"SZ[9]", false},
        {"SZ[19]AB[dd][pp]", false},
        {"SZ[19]AW[dd]", false},
        {"SZ[19]", true},
        {"", true},                // no SZ: 19x19
        {"SZ[19]C[AB[dd]]", true}, // stones in a comment are no setup
    };
    // The first three cases add games with the same moves; the last three must still be matched to
    // the even game and not to one of those.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        try {
            db.add_game(game(moves, c.root));
            EXPECT_FALSE(c.duplicate) << "stored as a new game";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_TRUE(c.duplicate) << e.message().toStdString();
            EXPECT_EQ(e.message(), QStringLiteral("DUPLICATE_FOUND:%1").arg(even));
        }
    }
    // Each stored setup is found again as itself; a rectangle and its points are one setup.
    const qint64 handicap = (*db.find_duplicate_game(game(moves, "SZ[19]AB[dd][pp]"))).game_id;
    EXPECT_NE(handicap, even);
    const qint64 block = db.add_game(game(moves, "SZ[19]AB[aa:ab]"));
    // aa:ab covers the points aa and ab; listing them singly and in the other order must give the
    // same setup.
    EXPECT_EQ((*db.find_duplicate_game(game(moves, "SZ[19]AB[ab][aa]"))).game_id, block);
    EXPECT_EQ((*db.find_duplicate_game(game(moves, "SZ[9]"))).board_size.toInt(), 9);
    // The moves are stored for boards of 19 and 9 only, so the same moves on 13 find nothing.
    EXPECT_FALSE(db.find_duplicate_game(game(moves, "SZ[13]")));
    EXPECT_FALSE(db.find_duplicate_game("(;GM[1]C[no moves])"));
    // The even game, the three new cases and the block make five; the refused games left no row.
    EXPECT_EQ(db.get_game_count(), 5);
}

TEST_F(GamesDatabaseTest, UpdateDeleteAndReopen) {
    qint64 id = 0;
    {
        GamesDatabase db(path());
        id = db.add_game(game(";B[pd]"));
        const QString added = (*db.get_game(id)).date_modified;
        // With no fields to change, the update reports false and must leave the modification date
        // alone, as the next check shows.
        EXPECT_FALSE(db.update_game(id, {}));
        EXPECT_EQ((*db.get_game(id)).date_modified, added);
        EXPECT_TRUE(db.update_game(id, {{"Tags", "joseki"}}));
        // Ids without a row are reported by false, not by an exception.
        EXPECT_FALSE(db.update_game(id + 100, {{"Tags", "x"}}));
        const QString modified = (*db.get_game(id)).date_modified;
        // Index 10 follows the ten characters of the date, so this tells the ISO form with a T
        // from SQLite's own form with a space.
        EXPECT_EQ(modified.at(10), QLatin1Char('T'));
        db.close();
        EXPECT_FALSE(db.conn);
        EXPECT_EQ((*db.get_game(id)).tags, "joseki"); // reopens on use
    }
    GamesDatabase again(path()); // the schema upgrade is harmless on an up-to-date file
    EXPECT_EQ(again.get_game_count(), 1);
    EXPECT_TRUE(again.delete_game(id));
    EXPECT_FALSE(again.delete_game(id));
    // Ids of deleted games are never given out again.
    EXPECT_GT(again.add_game(game(";B[qq]")), id);
}

TEST_F(GamesDatabaseTest, OlderFilesGetTheNewColumnsAtTheEnd) {
    {
        // Dropping the nested folders puts the file directly in the temporary folder, where the
        // GamesDatabase below opens it by the same path.
        auto conn = eklo::book::Connection::open_sqlite(path().replace("nested/folder/", ""), {5.0, false, true});
        conn->run("CREATE TABLE Games (Game_ID INTEGER PRIMARY KEY AUTOINCREMENT, SGF TEXT NOT NULL, "
                  "Board_Size INTEGER DEFAULT 19, Black_Player TEXT, White_Player TEXT, Result TEXT, Game_Date TEXT, "
                  "Event TEXT, Date_Added TIMESTAMP DEFAULT CURRENT_TIMESTAMP, Tags TEXT, Notes TEXT)");
        conn->run("INSERT INTO Games (SGF, Black_Player) VALUES ('(;B[aa])', 'Old')");
        conn->commit();
        conn->close();
    }
    GamesDatabase db(dir.filePath("games.db"));
    const auto row = *db.get_game(1);
    EXPECT_EQ(row.black_player, "Old");
    // The upgrade adds the column but does not work out a hash for rows that were already there.
    EXPECT_TRUE(row.hash.isNull());
    const QStringList columns = db.conn->execute("SELECT * FROM Games WHERE Game_ID = 1").fetchall().front().columns();
    // Added columns come last here, so a row of "SELECT *" differs in order from the table in
    // LocalGame; from_row then has to find fields by name.
    EXPECT_EQ(columns.mid(columns.size() - 3), (QStringList{"Game_Record", "Hash", "Num_plays"}));
    // The old row holds the same move, yet the game is accepted: that row has no hash.
    const qint64 added = db.add_game(game(";B[aa]"), false, {});
    EXPECT_EQ((*db.get_game(added)).num_plays, 1);
}

TEST_F(GamesDatabaseTest, SearchFiltersAndOrders) {
    GamesDatabase db(path());
    db.add_game(game(";B[aa]", "PB[Cho Chikun]PW[Kato]RE[B+R]DT[2020-05-01]EV[Meijin]"));
    db.add_game(game(";B[bb]", "PB[Kato]PW[Otake]RE[W+2.5]DT[2019]EV[Honinbo]"));
    db.add_game(game(";B[cc]", "PB[Otake]PW[Cho]RE[B+R]DT[2021]"));
    db.add_game(game(";B[dd]"));
    struct Case {
        const char *name;
        GameSearch search;
        QStringList expected;
    };
    // Applies a change to a default GameSearch, so each case spells out only the filters it is
    // about.
    auto with = [](auto set) {
        GameSearch s;
        set(s);
        return s;
    };
    // The four games are usually added within one second, so their dates tie and the default order
    // also shows that the higher id comes first. Dates compare as text: "2020-05-01" is longer
    // than "2020" and so sorts after it, which puts game 1 outside date_to "2020" but inside
    // date_from "2020". Game 4 has no date and passes neither filter.
    const std::vector<Case> cases = {
        {"newest added first, same second", {}, {"4", "3", "2", "1"}},
        {"any player wins over black",
         with([](GameSearch &s) {
             // "cho" is Black in game 1 and White in game 3. Were black_player applied as well,
             // game 2 would be the only candidate and nothing would match.
             s.any_player = "cho";
             s.black_player = "Kato";
         }),
         {"3", "1"}},
        {"black and white",
         with([](GameSearch &s) {
             // Both filters must hold; each matches part of a name without regard to case.
             s.black_player = "kat";
             s.white_player = "ota";
         }),
         {"2"}},
        {"event", with([](GameSearch &s) { s.event = "mei"; }), {"1"}},
        {"date_to compares text", with([](GameSearch &s) { s.date_to = "2020"; }), {"2"}},
        {"date_from compares text", with([](GameSearch &s) { s.date_from = "2020"; }), {"3", "1"}},
        {"exact result", with([](GameSearch &s) { s.result = "B+R"; }), {"3", "1"}},
        {"sort by game date asc, nulls first",
         with([](GameSearch &s) {
             s.sort_by = "Game_Date";
             s.sort_order = "asc";
         }),
         {"4", "2", "1", "3"}},
        {"unknown sort column and order",
         with([](GameSearch &s) {
             // Place is a column of Games but not one to sort by, so it and the unknown order fall
             // back to the default instead of failing.
             s.sort_by = "Place";
             s.sort_order = "up";
         }),
         {"4", "3", "2", "1"}},
        {"limit and offset",
         with([](GameSearch &s) {
             // The offset skips game 4, the newest, and the limit then takes two.
             s.limit = 2;
             s.offset = 1;
         }),
         {"3", "2"}},
    };
    for (const auto &c : cases) EXPECT_EQ(ids(db.search_games(c.search)), c.expected) << c.name;
    EXPECT_EQ(ids(db.get_all_games(2)), (QStringList{"4", "3"}));

    const auto stats = db.get_statistics();
    EXPECT_EQ(stats.total_games, 4);
    // The results are B+R and W+2.5; game 4 has none and forms no group. It has no Black player
    // either, which leaves three names below.
    ASSERT_EQ(stats.by_result.size(), 2);
    EXPECT_EQ(stats.top_black_players.size(), 3);
}

TEST_F(GamesDatabaseTest, ImportAndExportFiles) {
    GamesDatabase db(path());
    const QString sgf_path = dir.filePath("lee-vs-cho.sgf");
    {
        // The inner scope closes the file, so its bytes are written out before the import reads
        // them.
        QFile file(sgf_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(;GM[1]SO[magazine]\r\n;B[pd]\r;W[dd])");
    }
    const qint64 id = db.import_sgf_file(sgf_path);
    const auto row = *db.get_game(id);
    // The file's name replaces the source given by SO in the text, while the stored SGF keeps SO
    // and has its line breaks turned into \n.
    EXPECT_EQ(row.source, "lee-vs-cho.sgf");
    EXPECT_EQ(row.sgf, "(;GM[1]SO[magazine]\n;B[pd]\n;W[dd])");
    EXPECT_THROW(db.import_sgf_file(sgf_path), eklo::core::ValueError);

    const QString bad_path = dir.filePath("bad.sgf");
    {
        QFile file(bad_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The bytes ff and fe cannot occur in UTF-8. Since CA declares that encoding, the file is
        // refused instead of being read as Latin-1.
        file.write("(;GM[1]CA[UTF-8]PB[\xff\xfe];B[qq])");
    }
    EXPECT_THROW(db.import_sgf_file(bad_path), eklo::core::ValueError);
    EXPECT_EQ(db.get_game_count(), 1);
    // Without CA, bytes that are not UTF-8 are SGF's default Latin-1, as other programs write it.
    const QString latin_path = dir.filePath("latin.sgf");
    {
        QFile file(latin_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("(;FF[4]GM[1]SZ[19]PB[Ren\xe9];B[pd])");
    }
    const auto latin = *db.get_game(db.import_sgf_file(latin_path));
    // Byte e9 is é in Latin-1, which UTF-8 writes as c3 a9.
    EXPECT_EQ(latin.black_player, QString::fromUtf8("Ren\xc3\xa9"));
    EXPECT_EQ(latin.game_record, ";B[pd]");
    EXPECT_EQ(db.get_game_count(), 2);

    const QString out = dir.filePath("out.sgf");
    EXPECT_TRUE(db.export_sgf_file(id, out));
    QFile exported(out);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), QByteArray("(;GM[1]SO[magazine]\n;B[pd]\n;W[dd])"));
    // An unknown id gives false before a file is created, so no empty file stays behind.
    EXPECT_FALSE(db.export_sgf_file(id + 5, dir.filePath("none.sgf")));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.sgf")));
}

TEST_F(GamesDatabaseTest, TwoConnectionsOnOneFileReadAndWriteInTurn) {
    GamesDatabase lister(path());
    GamesDatabase writer(path());
    for (int i = 0; i < 3; ++i) writer.add_game(game(QStringLiteral(";B[%1a]").arg(QChar(u'a' + i))));
    // A finished read leaves no lock behind that would fail the other connection's commit.
    EXPECT_EQ(lister.get_all_games(2).size(), 2);
    EXPECT_TRUE(lister.get_game(1));
    EXPECT_NO_THROW(writer.add_game(game(";B[qq]")));
    EXPECT_NO_THROW(writer.update_game(1, {{"Notes", "seen"}}));
    // This goes past GamesDatabase straight to the connection, so it needs its own commit before
    // the writer can see the tag.
    lister.conn->run("UPDATE Games SET Tags = 'x' WHERE Game_ID = 2");
    lister.conn->commit();
    EXPECT_EQ(writer.get_game_count(), 4);
    EXPECT_EQ((*writer.get_game(2)).tags, "x");
}
