// Records written the way servers and other editors write them, imported into a games base made by
// create_games_base with the importer's default options: every stored record, replayed on the Go
// kernel, is the file's main line read by the SGF reading core, position by position up to a turn
// or reflection of the board (the normalisation), colours and passes included.
#include "eklo_games_db/core/game_normalizer.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"

#include "eklo_shared/go/position.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_main_line.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;
namespace go = eklo::go;

namespace {

QString record_path(const char *name) { return QDir(EKLO_GAME_RECORDS_DIR).filePath(name); }

struct Play {
    go::Color color;
    std::optional<go::Point> point; // 1-based; none for a pass
};

// The position after each move (index 0: the empty board).
std::vector<go::Position> positions(const std::vector<Play> &plays) {
    std::vector<go::Position> out(1);
    for (const Play &p : plays) {
        go::Position next = out.back();
        if (p.point) EXPECT_TRUE(next.play(*p.point, p.color).played());
        out.push_back(next);
    }
    return out;
}

// The compact record: colours alternate from Black, "00" is a pass.
std::vector<Play> record_plays(const QString &record) {
    static const QString DIGITS = QStringLiteral("123456789ABCDEFGHIJ");
    std::vector<Play> out;
    for (qsizetype i = 0; i + 1 < record.size(); i += 2) {
        const go::Color c = (i / 2) % 2 == 0 ? go::Color::Black : go::Color::White;
        const auto x = DIGITS.indexOf(record[i]), y = DIGITS.indexOf(record[i + 1]);
        out.push_back({c, x < 0 || y < 0 ? std::nullopt : std::optional(go::Point{int(x) + 1, int(y) + 1})});
    }
    return out;
}

std::vector<Play> file_plays(const eklo::shared::SgfMainLine &line) {
    std::vector<Play> out;
    for (const auto &m : line.moves) {
        const auto p = eklo::shared::sgf::point(m.point, 19, 19);
        out.push_back({m.color == u"B" ? go::Color::Black : go::Color::White,
                       p ? std::optional(go::Point{p->x() + 1, p->y() + 1}) : std::nullopt});
    }
    while (!out.empty() && !out.back().point) out.pop_back(); // passes at the end change no position
    return out;
}

bool same_up_to_symmetry(const go::Position &stored, const go::Position &file) {
    const GameNormalizer n;
    for (int t = 0; t < 8; ++t) {
        bool same = true;
        for (int x = 0; x < 19 && same; ++x) {
            for (int y = 0; y < 19 && same; ++y) {
                const BoardPoint q = n.transform_point(x, y, t);
                same = file.color_at({x + 1, y + 1}) == stored.color_at({q.x + 1, q.y + 1});
            }
        }
        if (same) return true;
    }
    return false;
}

void expect_same_game(const QString &record, const eklo::shared::SgfMainLine &line) {
    const auto stored = positions(record_plays(record));
    const auto file = positions(file_plays(line));
    ASSERT_EQ(stored.size(), file.size()) << record.toStdString();
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_TRUE(same_up_to_symmetry(stored[i], file[i])) << "after move " << i << " of " << record.toStdString();
}

class RecordedFiles : public ::testing::Test {
protected:
    TestGamesBase base; // create_games_base alone: no recreate_fuseki_tree
    QTemporaryDir archive;
};

TEST_F(RecordedFiles, StoredRecordsReplayAsTheFilesGamesAndJoinTheTree) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params());
    importer.handicap_archive_root = archive.path();
    const char *files[] = {"server_game.sgf", "ff3_latin1.sgf", "commentary.sgf", "collection.sgf"};
    QStringList paths;
    for (const char *f : files) paths << record_path(f);
    const BatchResult r = importer.import_batch(paths, "records");
    EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.front().second.toStdString());
    EXPECT_EQ(r.imported, 5);
    EXPECT_EQ(r.duplicates, 0);

    // The games of the files in import order, each read by the reading core on its own.
    std::vector<eklo::shared::SgfMainLine> lines;
    for (const QString &path : paths) {
        const QString text = eklo::shared::read_sgf_file(path);
        for (const auto &root : eklo::shared::read_sgf_trees(text)) lines.push_back(eklo::shared::sgf_main_line(*root));
    }
    const QStringList stored = base.rows("SELECT Game_Record, coalesce(Black_Rank::text, '-'), "
                                         "coalesce(White_Rank::text, '-'), Num_Moves FROM gogames ORDER BY Game_ID");
    ASSERT_EQ(stored.size(), 5);
    ASSERT_EQ(lines.size(), 5u);
    for (size_t g = 0; g < lines.size(); ++g) {
        SCOPED_TRACE(g);
        const QStringList cells = stored[static_cast<qsizetype>(g)].split(u'|');
        expect_same_game(cells[0], lines[g]);
        EXPECT_EQ(cells[3].toInt(), cells[0].size() / 2);
    }
    // Ranks as servers and editors write them: uncertain kyu ranks, ranks in words.
    QStringList ranks;
    for (const QString &row : stored) ranks << row.section(u'|', 1, 2);
    EXPECT_EQ(ranks, (QStringList{"-13|-14", "-1|9", "9|19", "-|-", "-|-"}));
    EXPECT_EQ(base.rows("SELECT Player_Name FROM players WHERE Player_ID = (SELECT Black_Player_ID FROM gogames "
                        "ORDER BY Game_ID LIMIT 1 OFFSET 1)"),
              QStringList{QStringLiteral("René Dupont")});
    EXPECT_TRUE(QDir(archive.path()).isEmpty()) << "no game was taken for a handicap game";
}

// Games GNU Go played against itself (captures, passes at the end), each stored as itself.
TEST_F(RecordedFiles, GnuGoGamesReplayAsTheFilesGames) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    const QDir folder(EKLO_GNUGO_GAMES_DIR);
    QStringList paths;
    for (const QString &name : folder.entryList({"*.sgf"}, QDir::Files, QDir::Name)) paths << folder.filePath(name);
    ASSERT_EQ(paths.size(), 10);
    for (const QString &path : paths) {
        // One program on both sides is one player, which the importer refuses: White is renamed.
        const QString text = eklo::shared::read_sgf_file(path).replace("PW[GNU Go 3.8 level 1]", "PW[GNU Go White]");
        ImportOptions options;
        options.source_name = "gnugo";
        EXPECT_TRUE(importer.import_game(text, options).game_id) << path.toStdString();
    }
    const QStringList stored = base.rows("SELECT Game_Record FROM gogames ORDER BY Game_ID");
    ASSERT_EQ(stored.size(), 10);
    for (qsizetype g = 0; g < paths.size(); ++g) {
        SCOPED_TRACE(paths[g].toStdString());
        expect_same_game(stored[g], eklo::shared::read_sgf_main_line(eklo::shared::read_sgf_file(paths[g])));
    }
}

// A base made by create_games_base takes an import with the default options: the fuseki step
// finds its tree and adds the game, a game with a pass included.
TEST_F(RecordedFiles, ANewBaseBuildsItsTreeOnImport) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    QString game = QStringLiteral("(;GM[1]FF[4]SZ[19]PB[A]PW[B]RE[B+R]");
    const char *points[] = {"pd", "dp", "pq", "dd", "fc", "",   "cf", "qj", "nc", "jd", "jp", "cj",
                            "qm", "fq", "nq", "oc", "kc", "qf", "mp", "ch", "ek", "lq", "hc", "jj"};
    for (int i = 0; i < 24; ++i) game += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", points[i]);
    game += u')';
    const ImportResult r = importer.import_game(game);
    ASSERT_TRUE(r.game_id);
    EXPECT_EQ(base.rows("SELECT count(*) FROM fusekiingames WHERE game_id = ?", {*r.game_id}), QStringList{"1"});
    EXPECT_EQ(base.rows("SELECT pattern_flags FROM gogames"), QStringList{"1"});
    EXPECT_EQ(base.rows("SELECT move_coord FROM fuseki ORDER BY move_id"), (QStringList{"00", "G4"}));
    EXPECT_EQ(base.rows("SELECT substr(Game_Record, 11, 2) FROM gogames"), QStringList{"00"}) << "the pass is kept";
}

// Each refused game of a collection is an error with its reason, not a duplicate.
TEST_F(RecordedFiles, RefusedGamesOfACollectionAreErrors) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString path = write("two.sgf",
                               "(;GM[1]SZ[19]HA[2]PB[a]PW[b];B[pd];W[dd])\n(;GM[1]SZ[9]PB[c]PW[d];B[ee];W[cc])\n");
    const BatchResult r = importer.import_batch({path});
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.duplicates, 0);
    ASSERT_EQ(r.errors.size(), 2);
    EXPECT_EQ(r.errors[0], qMakePair(path, QStringLiteral("Game 1/2: Game with handicap HA[2] - skipping")));
    EXPECT_EQ(r.errors[1], qMakePair(path, QStringLiteral("Game 2/2: Board size validation failed: SZ tag: '9'")));
    // A game given twice in one file is still counted as a duplicate.
    const QString mixed = write("mixed.sgf", "(;GM[1]SZ[19]PB[e]PW[f];B[pd];W[dd];B[pp];W[dp])"
                                             "(;GM[1]SZ[19]PB[e]PW[f];B[pd];W[dd];B[pp];W[dp])");
    const BatchResult again = importer.import_batch({mixed});
    EXPECT_EQ(again.imported, 1);
    EXPECT_EQ(again.duplicates, 1);
    EXPECT_TRUE(again.errors.isEmpty());
}

// GNU Go's games without the players' names are stored, each as itself, under the two unknown
// players; a copy with the names found later adds no name to either of them.
TEST_F(RecordedFiles, GamesWithoutPlayerNamesAreStored) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    const QDir folder(EKLO_GNUGO_GAMES_DIR);
    const QStringList names = folder.entryList({"*.sgf"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 10);
    for (const QString &name : names) {
        QString text = eklo::shared::read_sgf_file(folder.filePath(name)).remove("PB[GNU Go 3.8 level 1]");
        EXPECT_TRUE(importer.import_game(text.remove("PW[GNU Go 3.8 level 1]")).game_id) << name.toStdString();
    }
    EXPECT_EQ(base.rows("SELECT Player_Name FROM players ORDER BY Player_ID"),
              (QStringList{"Unknown Black", "Unknown White"}));
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames g JOIN players b ON b.Player_ID = g.Black_Player_ID JOIN "
                        "players w ON w.Player_ID = g.White_Player_ID WHERE b.Player_Name = 'Unknown Black' AND "
                        "w.Player_Name = 'Unknown White'"),
              QStringList{"10"});
    const QString named = eklo::shared::read_sgf_file(folder.filePath(names[0]))
                              .replace("PW[GNU Go 3.8 level 1]", "PW[GNU Go White]");
    EXPECT_FALSE(importer.import_game(named).game_id) << "a copy";
    EXPECT_EQ(base.count("playernamesynonyms"), 0);
    // One name missing: that side is the player "Unknown".
    const QString one = eklo::shared::read_sgf_file(folder.filePath(names[1])).remove("PB[GNU Go 3.8 level 1]");
    ImportOptions keep;
    keep.skip_duplicates = false;
    EXPECT_TRUE(importer.import_game(one, keep).game_id);
    EXPECT_EQ(base.rows("SELECT Player_Name FROM players ORDER BY Player_ID"),
              (QStringList{"Unknown Black", "Unknown White", "Unknown", "GNU Go 3.8 level 1"}));
}

// A move of the colour that played last is stored after a pass of the other colour, so every stone
// replays in its own colour.
TEST_F(RecordedFiles, TwoMovesOfOneColourKeepTheirColours) {
    ASSERT_TRUE(base.ok());
    PostgreSQLGamesImporter importer(base.conn_params(), false);
    importer.handicap_archive_root = archive.path();
    const QString text = QStringLiteral("(;GM[1]FF[4]SZ[19]PB[a]PW[b];B[dp];B[pd];B[dd];W[pp];B[jj];W[jd];B[dj])");
    ASSERT_TRUE(importer.import_game(text).game_id);
    const QStringList stored = base.rows("SELECT Game_Record FROM gogames");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].size(), 2 * 9) << stored[0].toStdString();
    const auto stored_positions = positions(record_plays(stored[0]));
    const auto file_positions = positions(file_plays(eklo::shared::read_sgf_main_line(text)));
    EXPECT_TRUE(same_up_to_symmetry(stored_positions.back(), file_positions.back()));
}

} // namespace
