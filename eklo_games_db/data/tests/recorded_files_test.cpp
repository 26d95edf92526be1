// Records written the way servers and other editors write them (line breaks after "(", blanks
// after ";", comments holding brackets and parentheses, passes as [] and [tt], FF[3] with Latin-1
// names, a commentary whose main line goes on in its first variations, a collection), imported into
// the local games file: the stored main line is the file's, and it replays on the Go kernel with
// the colours the file gives.
#include "eklo_games_db/data/games_database.h"

#include "eklo_shared/go/position.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_main_line.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::GamesDatabase;

namespace {

QString record_path(const char *name) { return QDir(EKLO_TEST_DATA_DIR "/records").filePath(name); }

// Plays the ";B[pd];W[]" moves; the colours must alternate as the file's did, and every stone
// must be a legal play.
void expect_replays(const QString &main_line, const QString &file) {
    eklo::go::Position position;
    const QStringList moves = main_line.split(u';', Qt::SkipEmptyParts);
    const auto file_moves = eklo::shared::read_sgf_main_line(eklo::shared::read_sgf_file(file)).moves;
    ASSERT_EQ(moves.size(), file_moves.size()) << file.toStdString();
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const QString color = moves[i].left(1);
        EXPECT_EQ(color, file_moves[i].color) << "move " << i + 1;
        const auto point = eklo::shared::sgf::point(moves[i].mid(2, moves[i].size() - 3), 19, 19);
        if (!point) continue; // a pass
        const auto c = color == u"B" ? eklo::go::Color::Black : eklo::go::Color::White;
        EXPECT_TRUE(position.play({point->x() + 1, point->y() + 1}, c).played()) << "move " << i + 1;
    }
}

TEST(RecordedFiles, StoredMainLinesAreTheFilesMainLines) {
    struct Case {
        const char *file;
        const char *main_line;
        const char *black;
        const char *white;
    };
    const Case cases[] = {
        {"server_game.sgf", ";B[pd];W[dp];B[pq];W[dd];B[fc];W[];B[cf];W[tt];B[qj];W[nc]", "alpha", "beta"},
        {"ff3_latin1.sgf", ";B[qd];W[dc];B[pq];W[oc];B[dp];W[po]", "Ren\u00e9 Dupont", "J\u00fcrgen"},
        {"commentary.sgf", ";B[qd];W[dc];B[pq];W[oc];B[dq];W[qo];B[qp];W[po];B[np]", "Cho Chikun", "Kobayashi Koichi"},
        {"collection.sgf", ";B[pd];W[dd];B[pp];W[dp];B[pj]", "Black A", "White A"},
    };
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto game = db.get_game(db.import_sgf_file(record_path(c.file)));
        ASSERT_TRUE(game);
        EXPECT_EQ(game->game_record, QString::fromLatin1(c.main_line));
        EXPECT_EQ(game->num_plays, QString::fromLatin1(c.main_line).count(u';'));
        EXPECT_EQ(game->black_player, QString::fromUtf8(c.black));
        EXPECT_EQ(game->white_player, QString::fromUtf8(c.white));
        expect_replays(game->game_record, record_path(c.file));
    }
}

} // namespace
