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

#include "eklo_core/errors.h"
#include "eklo_core/testing/sgf_readers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

// GNU Go over GTP, one command at a time.
class GnuGo {
public:
    GnuGo() {
        process.start(QStringLiteral("/usr/games/gnugo"),
                      {"--mode", "gtp", "--level", "1", "--seed", "7", "--komi", "6.5"});
        started = process.waitForStarted(10000);
    }
    ~GnuGo() {
        if (!started) return;
        process.write("quit\n");
        process.waitForFinished(10000);
    }
    // The reply's text without "= ", or "?" and the error.
    QString ask(const QString &command) {
        process.write((command + u'\n').toUtf8());
        QByteArray reply;
        while (!reply.contains("\n\n") && process.waitForReadyRead(60000)) reply += process.readAll();
        const QString text = QString::fromUtf8(reply).trimmed();
        return text.startsWith(u'=') ? text.mid(1).trimmed() : text;
    }
    bool started = false;

private:
    QProcess process;
};

// A GTP vertex ("D16", "PASS") as an SGF point of the 19x19 board.
QString sgf_point(const QString &vertex) {
    if (vertex.compare(u"pass", Qt::CaseInsensitive) == 0) return {};
    static const QString COLUMNS = QStringLiteral("ABCDEFGHJKLMNOPQRST");
    const int x = static_cast<int>(COLUMNS.indexOf(vertex.at(0).toUpper()));
    const int y = 19 - vertex.mid(1).toInt();
    return QString(QChar(u'a' + x)) + QChar(u'a' + y);
}

// GNU Go's game gnugo_selfplay_1.sgf, and the game GNU Go plays from the same first 120 moves with
// another 121st move, ten moves more and its own count of the result.
std::pair<QString, QString> games_apart_after_move_120(const QString &folder) {
    const QString first = QDir(EKLO_GNUGO_GAMES_DIR).filePath("gnugo_selfplay_1.sgf");
    const QString text = eklo::shared::read_sgf_file(first);
    const auto moves = eklo::shared::read_sgf_main_line(text).moves;
    GnuGo gnugo;
    if (!gnugo.started || moves.size() < 121) return {};
    const QString copy = QDir(folder).filePath("game.sgf");
    QFile::copy(first, copy);
    if (gnugo.ask(QStringLiteral("loadsgf %1 121").arg(copy)).startsWith(u'?')) return {};
    const QString color = moves[120].color == u"B" ? QStringLiteral("black") : QStringLiteral("white");
    QString vertex;
    for (const QString &legal : gnugo.ask(QStringLiteral("all_legal ") + color).split(u' ', Qt::SkipEmptyParts)) {
        if (sgf_point(legal) != moves[120].point) {
            vertex = legal;
            break;
        }
    }
    gnugo.ask(QStringLiteral("play %1 %2").arg(color, vertex));
    QString line;
    for (qsizetype i = 0; i < 120; ++i) line += QStringLiteral(";%1[%2]").arg(moves[i].color, moves[i].point);
    line += QStringLiteral(";%1[%2]").arg(moves[120].color, sgf_point(vertex));
    QString to_play = color == u"black" ? QStringLiteral("white") : QStringLiteral("black");
    for (int i = 0; i < 10; ++i) {
        line += QStringLiteral(";%1[%2]").arg(to_play.left(1).toUpper(), sgf_point(gnugo.ask("genmove " + to_play)));
        to_play = to_play == u"black" ? QStringLiteral("white") : QStringLiteral("black");
    }
    const QString result = gnugo.ask(QStringLiteral("final_score"));
    const QString other = QStringLiteral("(;GM[1]FF[4]SZ[19]KM[6.5]PB[GNU Go 3.8]PW[GNU Go 3.8]RE[%1]%2)")
                              .arg(result, line);
    return {text, other};
}

// Two games GNU Go played alike for 120 moves and apart after are two games; each is found again as
// itself.
TEST(GnuGoGames, GamesAlikeForTheirFirstHundredMovesAreTwoGames) {
    QTemporaryDir dir;
    const auto [first, second] = games_apart_after_move_120(dir.path());
    ASSERT_FALSE(second.isEmpty()) << "GNU Go did not play";
    GamesDatabase db(dir.filePath("games.db"));
    const qint64 a = db.add_game(first);
    const qint64 b = db.add_game(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(db.get_game(a)->hash, db.get_game(b)->hash) << "the hash keeps covering the first 100 moves";
    EXPECT_EQ(db.get_game(b)->num_plays, 131);
    for (const auto &[text, id] : {std::pair{first, a}, std::pair{second, b}}) {
        try {
            db.add_game(text);
            ADD_FAILURE() << "a copy was stored";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("DUPLICATE_FOUND:%1").arg(id));
        }
    }
    // A record of the first game that stops at move 130 is that game.
    const auto line = eklo::shared::read_sgf_main_line(first).moves;
    QString cut = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (qsizetype i = 0; i < 130; ++i) cut += QStringLiteral(";%1[%2]").arg(line[i].color, line[i].point);
    EXPECT_EQ(db.find_duplicate_game(cut + u')')->game_id, a);
    EXPECT_EQ(db.get_game_count(), 2);
}

// GNU Go's printsgf writes a position as setup stones without moves: the same position is found as a
// copy on its board, another position or board is not.
TEST(GnuGoGames, PositionsWithoutMovesAreFoundByBoardAndSetup) {
    QTemporaryDir dir;
    const auto position = [&dir](int size, int moves) {
        GnuGo gnugo;
        if (!gnugo.started) return QString();
        gnugo.ask(QStringLiteral("boardsize %1").arg(size));
        gnugo.ask(QStringLiteral("clear_board"));
        for (int i = 0; i < moves; ++i) gnugo.ask(i % 2 ? "genmove white" : "genmove black");
        const QString path = dir.filePath(QStringLiteral("position_%1_%2.sgf").arg(size).arg(moves));
        gnugo.ask("printsgf " + path);
        return eklo::shared::read_sgf_file(path);
    };
    const QString nine = position(9, 6), nine_more = position(9, 7), thirteen = position(13, 6);
    ASSERT_FALSE(nine.isEmpty()) << "GNU Go did not write the position";
    ASSERT_TRUE(eklo::shared::read_sgf_main_line(nine).moves.isEmpty());
    GamesDatabase db(dir.filePath("games.db"));
    const qint64 stored = db.add_game(nine);
    try {
        db.add_game(nine);
        ADD_FAILURE() << "the same position was stored again";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("DUPLICATE_FOUND:%1").arg(stored));
    }
    EXPECT_NE(db.add_game(nine_more), stored);
    EXPECT_NE(db.add_game(thirteen), stored);
    EXPECT_EQ(db.get_game_count(), 3);
}

} // namespace

// A file imported under its old charset is exported as UTF-8 text that says so: the suite, GNU Go
// and sgf2dg read back the names and the comment as they were (GB2312 bytes of the UTF-8 text would
// swallow the comment's closing bracket).
TEST(RecordedFiles, ExportOfAFileInAnOldCharsetSaysUtf8) {
    struct Case {
        const char *file;
        const char *black;
        const char *comment;
    };
    const Case cases[] = {
        {"declared_iso_8859_1.sgf", "Jos\u00e9 Mu\u00f1oz", "na\u00efve caf\u00e9"},
        {"declared_gb2312.sgf", "\u53e4\u529b", "\u4e2d\u6587\u8bc4\u8bba"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        GamesDatabase db(dir.filePath(QStringLiteral("%1.db").arg(c.file)));
        GamesDatabase reader(dir.filePath(QStringLiteral("again-%1.db").arg(c.file)));
        const qint64 id = db.import_sgf_file(record_path(c.file));
        const QString out = dir.filePath(QStringLiteral("out-%1.sgf").arg(id));
        ASSERT_TRUE(db.export_sgf_file(id, out));
        const QString text = eklo::shared::read_sgf_file(out);
        EXPECT_TRUE(text.contains(QStringLiteral("CA[UTF-8]"))) << text.toStdString();
        const auto again = reader.get_game(reader.import_sgf_file(out));
        EXPECT_EQ(again->black_player, QString::fromUtf8(c.black));
        const auto board = eklo::testing::gnugo_board(out);
        EXPECT_EQ(board.error, QString());
        EXPECT_EQ(board.black, QStringList{"Q16"});
        const QString drawn = eklo::testing::sgf2dg_ascii(out);
        EXPECT_TRUE(drawn.contains(QStringLiteral("Black: ") + QString::fromUtf8(c.black))) << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(QString::fromUtf8(c.comment))) << drawn.toStdString();
    }
}

// A server's record declared UTF-8 with a name cut in the middle of a character is stored with
// U+FFFD for the cut character, as the problem database and the editor read it, not refused.
TEST(RecordedFiles, ADeclaredUtf8NameCutMidCharacterKeepsTheRest) {
    QTemporaryDir dir;
    GamesDatabase db(dir.filePath("games.db"));
    const auto game = db.get_game(db.import_sgf_file(record_path("declared_utf8_name_cut.sgf")));
    ASSERT_TRUE(game);
    EXPECT_EQ(game->black_player, QStringLiteral("你若有\uFFFD"));
    EXPECT_EQ(game->white_player, "CGI");
    EXPECT_EQ(game->game_record, ";B[pd];W[dp];B[pp];W[dd]");
}
