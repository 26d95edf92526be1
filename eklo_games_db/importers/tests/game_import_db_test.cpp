/*
 * Runs SGF games through the PostgreSQL importer and compares the tables with expected rows, each
 * row written as its columns joined by '|'. The fixture supplies import() and the connection in
 * base, and sgf_game() builds a game from the given properties, with a number that varies the
 * moves so that games don't count as duplicates. Expected player ids start at 1, so the order of
 * the imports within a test matters. Later tests cover duplicates, scopes, batches and a lost
 * session; splitting a file and finding handicap games are tested on plain text without the
 * database.
 */
#include "eklo_games_db/importers/tests/importer_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/importers/handicap_archive.h"
#include "eklo_games_db/importers/tests/importer_test_peer.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <chrono>
#include <thread>

using eklo::testing::error_message;
using namespace eklo::games;
using eklo::games::testing::ImporterTest;
using eklo::games::testing::sgf_game;

namespace {

using ImportGame = ImporterTest;

TEST_F(ImportGame, StoresTheGameWithItsReferencesInOneRow) {
    // One game that fills every descriptive column, so that the three queries below can follow
    // each property to its table.
    const auto id = import(sgf_game("PB[Lee Sedol]PW[Gu Li]BR[9p]WR[9p]DT[2014-01-26]RE[W+2.5]KM[650]RU[Chinese]"
                                    "EV[8th Mingren]PC[Seoul]RO[Final 2]GN[g]TM[3h]"),
                           "cwa");
    ASSERT_TRUE(id);
    // The rank 9p is stored as code 19 and KM[650] as 6.5. The record is 48 characters long
    // because each of the 24 moves takes two.
    EXPECT_EQ(
        base.rows("SELECT p.Player_Name, q.Player_Name, Black_Rank, White_Rank, Num_Moves, Komi, Result, Game_Date, "
                  "Board_Size, Handicap, Rules, length(Game_Record) FROM gogames g JOIN players p ON "
                  "p.Player_ID = g.Black_Player_ID JOIN players q ON q.Player_ID = g.White_Player_ID"),
        QStringList{"Lee Sedol|Gu Li|19|19|24|6.5|W+2.5|2014-01-26|19|0|Chinese|48"});
    // "8th Mingren" is split into the tournament "Mingren" and the season "8th" with edition 8,
    // while Event_Raw keeps the full text. "Final 2" gives the round number 100 and the game
    // number 2. The part's year is that of the game's date.
    EXPECT_EQ(
        base.rows("SELECT t.Tournament_Name_EN, tp.Year, tp.Season, tp.Edition_Number, r.Round_Number, "
                  "r.Round_Name, pl.place_name_en, s.Source_Name, i.Game_Name, i.Time_Control, i.Event_Raw, "
                  "i.Round_Raw, i.Game_Number FROM gamesinfo i JOIN tournaments t USING (Tournament_ID) JOIN "
                  "tournamentparts tp ON tp.Part_ID = i.TournamentPart_ID JOIN rounds r ON r.Round_ID = i.Round_ID "
                  "JOIN places pl ON pl.place_id = i.Place_ID JOIN sources s ON s.Source_ID = i.Source_ID"),
        QStringList{"Mingren|2014|8th|8|100|Final 2|Seoul|cwa|g|3h|8th Mingren|Final 2|2"});
    // Each player's rank is recorded as valid from the date of the game.
    EXPECT_EQ(
        base.rows(
            "SELECT Player_ID, Rank_Code, Valid_From, Date_Precision, Year FROM PlayerRankings ORDER BY Player_ID"),
        (QStringList{"1|19|2014-01-26|day|2014", "2|19|2014-01-26|day|2014"}));
    EXPECT_EQ(base.rows("SELECT Current_Rank_Code FROM players ORDER BY Player_ID"), (QStringList{"19", "19"}));
    EXPECT_EQ(base.rows("SELECT Name, Language_Code FROM tournamentnames"), QStringList{"Mingren|en"});
}

// Komi as servers write it: Chinese komi in stones times 100 (KM[375], 7.5 points) and a komi written
// in HA without KM; neither game is a handicap game.
TEST_F(ImportGame, KomiInStonesAndKomiInHandicapAreTheGamesKomi) {
    // 375 is read as 3.75, an odd number of quarters, and doubled to 7.5.
    ASSERT_TRUE(import(sgf_game("PB[A]PW[B]KM[375]", 0)));
    // The fallback komi is 6.5, so the 7.5 expected here can only come from HA. The fraction also
    // makes the handicap 0.
    ASSERT_TRUE(import(sgf_game("PB[C]PW[D]HA[7.5]", 1)));
    EXPECT_EQ(base.rows("SELECT Komi, Handicap FROM gogames ORDER BY Game_ID"), (QStringList{"7.5|0", "7.5|0"}));
}

TEST_F(ImportGame, RefusedGamesWithTheirMessagesLeaveNothingBehind) {
    const QString edge_second = "(;SZ[19];B[cc];W[bp];B[pd];W[dd];B[pp])";
    // Each game is paired with the error it must raise; an empty message means that the game is
    // stored. The order counts: "Same" is reported with Player_ID 3 because P1 and P2, stored one
    // case earlier, hold 1 and 2. Points in the messages are written in record digits, so W[bp]
    // appears as 2G and W[dr] as 4I.
    const std::pair<QString, QString> cases[] = {
        {"(;SZ[19]HA[2];B[pd])", "Game with handicap HA[2] - skipping"},
        {"(;SZ[19]AB[dd][pp];W[pd])", "Game has AB[] or AW[] tags (handicap stones) - skipping"},
        {"(;SZ[13];B[dd];W[jj];B[dj];W[jd])", "Board size validation failed: SZ tag: '13'"},
        {"(;B[dd];W[cc];B[dp])", "Board size validation failed: no moves in quadrants ['NE', 'SE']. SZ tag: ''"},
        {"(;SZ[19]C[only a comment])", "No moves found in SGF"},
        {edge_second, "Second move on edge lines 1/2/18/19 (2G) - skipping experimental game"},
        {"(;SZ[19];B[pd];W[dd];B[pp];W[dr])", "Fourth move on edge lines 1/2/18/19 (4I) - skipping experimental game"},
        {"(;SZ[19];B[pb];W[dd])", "First move on edge lines 1/2/18/19 (G2) - skipping experimental game"},
        {"(;SZ[19]PB[P1]PW[P2];B[pd];W[dd];B[pb])", ""}, // three moves: only the first two are tested
        {"(;SZ[19]PB[Same]PW[Same];B[pd];W[dd];B[pp])",
         "Same player name requires manual disambiguation: 'Same' (Player_ID 3)"},
        {"(;SZ[19:19];B[pc];W[cd];B[pq];W[dq])", ""}, // "n:n" is the square board n
        {"(;SZ[19];B[qd];W[dc];B[qp])", ""},          // two unknown players are two players
        {"no game tree at all", "Board size validation failed: no moves in quadrants"},
    };
    for (const auto &c : cases) {
        const QString &sgf = c.first, &message = c.second;
        // error_message returns the text of the exception, or "stored" when the import raises
        // none.
        const QString got = error_message([&] { import(sgf); }, "stored");
        if (message.isEmpty()) EXPECT_EQ(got, "stored") << sgf.toStdString();
        else if (message.endsWith("quadrants"))
            EXPECT_TRUE(got.startsWith("No moves found for board size validation")) << got.toStdString();
        else EXPECT_EQ(got, message) << sgf.toStdString();
    }
    // Only the three-move game, the game on SZ[19:19] and the game without names are stored; the
    // refused ones left no player, rank or game.
    EXPECT_EQ(base.count("gogames"), 3);
    // Two of the three stored games have no names and share the same two unknown players, which
    // makes four players and not six.
    EXPECT_EQ(base.rows("SELECT Player_Name FROM players ORDER BY Player_ID"),
              (QStringList{"P1", "P2", "Unknown Black", "Unknown White"}));
    // None of the stored games gives a rank or a date, so a row here could only come from a
    // refused game.
    EXPECT_EQ(base.count("PlayerRankings"), 0);
}

TEST_F(ImportGame, ASameNameGameLeavesNoPlayerBehindSeenFromAnotherConnection) {
    // Both sides have the same name, so the game is refused. Its rank and date would have given a
    // ranking row, which must vanish together with the player.
    EXPECT_THROW(import(sgf_game("PB[Twin]PW[Twin]BR[3d]DT[2020-01-01]")), eklo::core::ValueError);
    EXPECT_EQ(base.count("players"), 0);
    EXPECT_EQ(base.count("PlayerRankings"), 0);
    // The cache was emptied with the rollback: the next game does not reuse a vanished id.
    EXPECT_TRUE(import(sgf_game("PB[Twin]PW[Other]")));
    // The join finds the game only if its black player id exists in the table, so an id left over
    // from the rolled-back import would give 0.
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames g JOIN players p ON p.Player_ID = g.Black_Player_ID"),
              QStringList{"1"});
}

TEST_F(ImportGame, AMirroredCopyIsADuplicateThatFillsWhatIsMissing) {
    // Stored without result, event, place or round, so that the copy below has something to fill
    // in.
    const auto first = import(sgf_game("PB[A]PW[B]DT[2015-03-04]", 0));
    ASSERT_TRUE(first);
    // Added after the first import, so the stored game has no rating yet. Its date lies before
    // that of the game, and it belongs to player 1, Black. White has none and stays null below.
    exec("INSERT INTO player_ratings (player_id, rating_date, rating, source) VALUES (1, '2015-01-01', 3500, "
         "'goratings')");
    // The same moves mirrored, with another spelling of Black and the properties the first game
    // lacked.
    const auto second = import(sgf_game("PB[A alias]PW[B]RE[B+R]EV[Cup 2015]PC[Tokyo]RO[Round 3]", 0, true),
                               "kifumaster");
    // A duplicate returns nullopt even though it has added data to the stored game.
    EXPECT_EQ(second, std::nullopt);
    EXPECT_EQ(base.count("gogames"), 1);
    EXPECT_EQ(base.rows("SELECT Result, Black_Rating, White_Rating FROM gogames"), QStringList{"B+R|3500|null"});
    // "Cup 2015" ends in a number, which becomes the season. The source is that of the copy, since
    // the first import named none.
    EXPECT_EQ(
        base.rows("SELECT t.Tournament_Name_EN, tp.Year, tp.Season, r.Round_Number, p.place_name_en, s.Source_Name, "
                  "i.Event_Raw FROM gamesinfo i JOIN tournaments t USING (Tournament_ID) JOIN tournamentparts tp "
                  "ON tp.Part_ID = i.TournamentPart_ID JOIN rounds r ON r.Round_ID = i.Round_ID JOIN places p ON "
                  "p.place_id = i.Place_ID JOIN sources s ON s.Source_ID = i.Source_ID"),
        QStringList{"Cup|2015|2015|3|Tokyo|kifumaster|Cup 2015"});
    // The other spelling is kept as a synonym and doesn't become a new player.
    EXPECT_EQ(base.rows("SELECT name_variant, language_code, source FROM playernamesynonyms"),
              QStringList{"A alias|EN|kifumaster"});
    // The same spelling met again from another source keeps its first source.
    EXPECT_EQ(import(sgf_game("PB[A alias]PW[B]", 0), "cwa"), std::nullopt);
    EXPECT_EQ(base.rows("SELECT name_variant, language_code, source FROM playernamesynonyms"),
              QStringList{"A alias|EN|kifumaster"});
}

TEST_F(ImportGame, WithoutADateNoRatingsAndThePartYearFromTheSeasonOrThisYear) {
    exec("INSERT INTO players (Player_Name) VALUES ('A'), ('B')");
    // A rating that a dated game could use, so the null ratings below are due to the missing date
    // and not to a missing rating.
    exec("INSERT INTO player_ratings (player_id, rating_date, rating, source) VALUES (1, '2015-01-01', 3500, 'x')");
    // The season "1999" is itself a year and serves as the year of the part.
    ASSERT_TRUE(import(sgf_game("PB[A]PW[B]EV[1999 Meijin]", 1)));
    // With neither date nor season the current year is taken, and the season stays null, shown as
    // '-' by the query.
    ASSERT_TRUE(import(sgf_game("PB[A]PW[B]EV[Kisei]", 2)));
    EXPECT_EQ(base.rows("SELECT Black_Rating, Game_Date FROM gogames ORDER BY Game_ID"),
              (QStringList{"null|null", "null|null"}));
    EXPECT_EQ(
        base.rows(
            "SELECT t.Tournament_Name_EN, p.Year, coalesce(p.Season, '-') FROM tournamentparts p JOIN tournaments t "
            "USING (Tournament_ID) ORDER BY Part_ID"),
        (QStringList{"Meijin|1999|1999", QString("Kisei|%1|-").arg(QDate::currentDate().year())}));
}

// Imports the same moves twice, first with duplicates skipped and then with them kept. The peer
// takes the options directly, so each switch can be set for itself.
TEST_F(ImportGame, EngineGamesGetNoDescriptiveRowAndDuplicatesMayBeKept) {
    ImportOptions o;
    o.source_name = "KataGo";
    o.update_fuseki = false;
    // Turns off the row in gamesinfo; the game itself is still stored in gogames.
    o.create_game_info = false;
    o.skip_duplicates = true;
    ASSERT_TRUE(PostgreSQLGamesImporterTestPeer(*importer).import_single_game(sgf_game("PB[KataGo]PW[KataGo b]"), o));
    EXPECT_EQ(base.count("gamesinfo"), 0);
    // With the check off, the second copy gets an id of its own, so two rows are expected.
    o.skip_duplicates = false;
    EXPECT_TRUE(PostgreSQLGamesImporterTestPeer(*importer).import_single_game(sgf_game("PB[KataGo]PW[KataGo b]"), o));
    EXPECT_EQ(base.count("gogames"), 2);
}

// Sends several games in one text through import_game and expects one result for each game, in
// file order: a new one, a duplicate and a handicap game.
TEST_F(ImportGame, AFileOfThreeGamesWithADuplicateAndAHandicapGame) {
    const QString stored = sgf_game("PB[A]PW[B]", 1);
    // Stored beforehand, so that its copy in the text is a duplicate.
    ASSERT_TRUE(import(stored));
    const QString handicap = "(;SZ[19]HA[3]PB[C]PW[D];B[pd];W[dd])";
    // Junk stands before the first game, a stray closing bracket after it and loose words at the
    // end. None of these may count as a game or spoil the next one.
    const QString text = "junk (" + sgf_game("PB[E]PW[F]", 2).mid(1) + ")\n" + stored + " " + handicap + " trailing";
    ImportOptions o;
    o.source_name = "My Source!";
    o.update_fuseki = false;
    const ImportResult r = importer->import_game(text, o);
    ASSERT_TRUE(r.several);
    ASSERT_EQ(r.games.size(), 3);
    EXPECT_TRUE(r.games[0]);
    EXPECT_FALSE(r.games[1]);
    EXPECT_FALSE(r.games[2]);
    // The folder is named after the source in lower case with the other characters replaced: "My
    // Source!" becomes "my_source".
    const QDir folder(archive.filePath("my_source"));
    // The file is named by the SHA-256 of the game's text, so the same game always gets the same
    // name, and archiving it again adds no second file.
    const QString name = QString::fromLatin1(
                             QCryptographicHash::hash(handicap.toUtf8(), QCryptographicHash::Sha256).toHex()) +
                         ".sgf";
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList{name});
    // Archived again under the same words in lower case: one folder, one file.
    archive_handicap_sgf(handicap, "my source", archive.path());
    EXPECT_EQ(QDir(archive.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"my_source"});
    // Hidden files are listed too, so a leftover with a dot name would be counted as well.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SplitSgfGames, GamesValuesAndDamagedText) {
    using P = PostgreSQLGamesImporter;
    // Brackets inside a property value don't open or close a game, and a closing bracket too many
    // is ignored.
    EXPECT_EQ(PostgreSQLGamesImporterTestPeer::split_sgf_games("x(;A[)(])\n( ;B[c]) )"),
              (QStringList{"(;A[)(])", "( ;B[c])"}));
    // The escaped bracket doesn't end the comment, so the ')' after "b" still belongs to the
    // value. The variation stays inside its game.
    EXPECT_EQ(PostgreSQLGamesImporterTestPeer::split_sgf_games("(;C[a\\]b)](;B[aa]))"),
              QStringList{"(;C[a\\]b)](;B[aa]))"});
    // A last game that is cut off is still returned, as far as it goes.
    EXPECT_EQ(PostgreSQLGamesImporterTestPeer::split_sgf_games("(;B[aa])(;W[bb]"),
              (QStringList{"(;B[aa])", "(;W[bb]"}));
    // Text without a tree comes back whole as one entry, so the result is never an empty list.
    EXPECT_EQ(PostgreSQLGamesImporterTestPeer::split_sgf_games("no tree"), QStringList{"no tree"});
    EXPECT_EQ(PostgreSQLGamesImporterTestPeer::split_sgf_games(""), QStringList{""});
}

TEST(HandicapReason, SetupAndHandicapProperties) {
    // A null reason means that the game is not a handicap game. Letters count as AB or AW only as
    // a complete property name outside a value, so "XAB" and a comment that mentions AB[dd] are
    // passed over. AB[] sets no stone, and HA[two] holds no number, so there the reason comes from
    // AB.
    const std::pair<const char *, const char *> cases[] = {
        {"(;SZ[19]AB[dd][pp];W[pd])", "Game has AB[] or AW[] tags (handicap stones) - skipping"},
        {"(;AW [dd])", "Game has AB[] or AW[] tags (handicap stones) - skipping"},
        {"(;HA[ 2 ])", "Game with handicap HA[2] - skipping"},
        {"(;HA[two]AB[aa])", "Game has AB[] or AW[] tags (handicap stones) - skipping"},
        {"(;HA[0];B[aa])", nullptr},
        {"(;HA[7.5];B[aa])", nullptr}, // a komi written in HA
        {"(;C[AB[dd] in a comment \\] still])", nullptr},
        {"(;XAB[dd])", nullptr},
        {"(;AB[never closed", nullptr},
        // Only stones set up on the main line before its first move make a handicap game.
        {"(;SZ[19];AB[dd][pp];W[pd])", "Game has AB[] or AW[] tags (handicap stones) - skipping"},
        {"(;SZ[19];B[pd](;W[dd])(;W[dp]C[diagram]AB[qq]AW[qp]))", nullptr},
        {"(;SZ[19];B[pd];W[dd]C[the position now]AB[qq])", nullptr},
        {"(;SZ[19](;B[pd];W[dd])(;AB[qq];W[dd]))", nullptr},
        {"(;SZ[19]AB[];B[pd])", nullptr},
    };
    for (const auto &[sgf, reason] : cases) {
        const auto got = handicap_reason(QString::fromLatin1(sgf));
        if (reason) EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(reason))) << sgf;
        else EXPECT_EQ(got, std::nullopt) << sgf;
    }
    // A name with no usable character falls back to "unknown", and a run of other characters
    // becomes a single underscore.
    EXPECT_EQ(handicap_source_folder("!!"), "unknown");
    EXPECT_EQ(handicap_source_folder(""), "unknown");
    EXPECT_EQ(handicap_source_folder("Go4Go / Archive"), "go4go_archive");
}

// A missing password and an empty one are reported with different messages, and an importer that
// never connected refuses to import.
TEST_F(ImportGame, ConnectionParametersNeedAPassword) {
    auto params = base.conn_params();
    params.remove("password");
    // Built with false, so the constructor raises nothing and the error comes from the explicit
    // connect().
    PostgreSQLGamesImporter missing(params, false);
    EXPECT_FALSE(missing.connected());
    EXPECT_EQ(error_message<eklo::core::ValueError>([&] { missing.connect(); }),
              "Password key missing from connection parameters!");
    params.insert("password", "");
    PostgreSQLGamesImporter empty(params, false);
    EXPECT_EQ(error_message<eklo::core::ValueError>([&] { empty.connect(); }),
              "Password is empty in connection parameters!");
    EXPECT_EQ(error_message<eklo::core::RuntimeError>(
                  [&] { PostgreSQLGamesImporterTestPeer(empty).import_single_game(sgf_game("")); }),
              "Database connection not established. Check connection parameters and ensure PostgreSQL is running.");
}

TEST_F(ImportGame, TheFusekiStepAddsTheGameAndItsFailureOnlyWarns) {
    // The third argument turns on the fuseki step, which the other tests leave off.
    const auto id = import(sgf_game("PB[A]PW[B]RE[B+R]"), {}, true);
    ASSERT_TRUE(id);
    // One game that Black won gives the tree entry a count of one game and one win.
    EXPECT_EQ(base.rows("SELECT f.n_games, f.n_win FROM fusekiingames i JOIN fuseki f ON f.move_id = i.fuseki_id "
                        "WHERE i.game_id = ?",
                        {*id}),
              QStringList{"1|1"});
    EXPECT_EQ(base.rows("SELECT pattern_flags FROM gogames"), QStringList{"1"});
    // Without a tree the game is still stored, with its descriptive row, and flagged.
    exec("DROP TABLE fusekitranspositions, fusekiingames, fuseki");
    // The step must now fail, since its tables are gone, and yet the import has to return an id.
    const auto second = import(sgf_game("PB[A]PW[B]EV[Cup]", 3), {}, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(base.rows("SELECT Event_Raw FROM gamesinfo WHERE Game_ID = ?", {*second}), QStringList{"Cup"});
}

TEST_F(ImportGame, ScopedUseCommitsOrRollsBack) {
    PostgreSQLGamesImporter scoped(base.conn_params(), false);
    // Closed first, so that the scope has to open the connection itself.
    scoped.close();
    {
        // Leaving this block normally commits the player and closes the connection again.
        ImporterScope s(scoped);
        s->get_or_create_player("Kept");
    }
    EXPECT_FALSE(scoped.connected());
    try {
        ImporterScope s(scoped);
        s->get_or_create_player("Dropped");
        // The exception leaves through the second scope, whose end must then roll back instead of
        // committing.
        throw std::runtime_error("stop");
    } catch (const std::runtime_error &) {
    }
    // Read through another connection, which sees committed rows only.
    EXPECT_EQ(base.rows("SELECT Player_Name FROM players"), QStringList{"Kept"});
}

TEST_F(ImportGame, ABatchReadsDeclaredCharsetsAndCountsEveryOutcome) {
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QStringEncoder gb18030("GB18030");
    // The bytes are written in the charset that CA names. Read as UTF-8 they would not give the
    // names expected below.
    const QByteArray chinese = gb18030(sgf_game(QStringLiteral("CA[gb18030]PB[柯洁]PW[古力]"), 5));
    // One file for each outcome: a new game, the same game again, a handicap game and a path that
    // doesn't exist.
    const QStringList files{write("gb.sgf", chinese), write("again.sgf", chinese),
                            write("bad.sgf", "(;SZ[19]HA[2];B[pd])"), dir.filePath("absent.sgf")};
    QStringList seen;
    // The callback gets a position counted from 1, the number of files and the path, for files
    // that fail as well.
    const BatchResult r = importer->import_batch(files, "folder", [&](int i, int n, const QString &path) {
        seen << QString("%1/%2 %3").arg(i).arg(n).arg(QFileInfo(path).fileName());
    });
    EXPECT_EQ(seen, (QStringList{"1/4 gb.sgf", "2/4 again.sgf", "3/4 bad.sgf", "4/4 absent.sgf"}));
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.duplicates, 1);
    // The handicap game and the absent file; a duplicate is counted apart and is no error.
    ASSERT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.errors[0].second, "Game with handicap HA[2] - skipping");
    // A name in Chinese characters is stored in the Chinese column as well as the main one.
    EXPECT_EQ(base.rows("SELECT Player_Name, Player_Name_CN FROM players ORDER BY Player_ID"),
              (QStringList{QStringLiteral("柯洁|柯洁"), QStringLiteral("古力|古力")}));
}

} // namespace

namespace {

// The server ends the importer's session while a folder is imported (an administrator, a
// restart): the files after it are imported on a new session.
TEST_F(ImportGame, ABatchGoesOnAfterTheServerEndedItsSession) {
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        QFile f(dir.filePath(QStringLiteral("g%1.sgf").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file gets its own names and moves, so that none of the four is taken for a
        // duplicate.
        f.write(sgf_game(QStringLiteral("PB[Black %1]PW[White %1]").arg(i), 2 * i).toUtf8());
        files << f.fileName();
    }
    const auto end_session = [&] {
        // Asked through the importer's own connection, because the id needed is that of the
        // session to be ended.
        const QVariant pid = importer->connection()->run("SELECT pg_backend_pid()").rows.at(0).at(0);
        // Ends the transaction that the query opened, so the importer goes on from a clean state.
        importer->connection()->rollback();
        // A session can't be watched from inside once it has ended, so a second connection ends it
        // and checks that it is gone.
        auto admin = base.connect();
        // Every query then runs in its own transaction. Inside a single one PostgreSQL would go on
        // showing the same snapshot of pg_stat_activity, and the loop would never see the session
        // disappear.
        admin->set_autocommit(true);
        admin->run("SELECT pg_terminate_backend(?)", {pid});
        // The backend ends on its own time: wait until the server no longer lists it.
        for (int i = 0; i < 500; ++i) {
            if (admin->run("SELECT count(*) FROM pg_stat_activity WHERE pid = ?", {pid}).rows.at(0).at(0).toInt() == 0)
                break;
            // 500 rounds of 10 ms bound the wait to about five seconds plus the time of the
            // queries.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        admin->close();
    };
    const BatchResult r = importer->import_batch(files, "folder", [&](int i, int, const QString &) {
        // The session is ended twice, so the importer has to manage a second loss as well as the
        // first.
        if (i == 2 || i == 4) end_session();
    });
    EXPECT_EQ(r.imported, 4);
    // value(0) gives an empty pair when the list is empty, so building the message can't read past
    // its end.
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.value(0).second.toStdString();
    // Counted on another connection, so the games must have been committed and not just reported
    // as imported.
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames"), QStringList{"4"});
}

} // namespace
