#include "eklo_solver/core/position.h"
#include "eklo_solver/engine/katago.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::solver {
namespace {

using engine::KataGoAnalysisEngine;

// Points are zero-based from the top left: "pd" becomes {15, 3}, and an empty move, which is a
// pass, becomes {-1, -1}. The compressed list "cc:cd" unfolds into both of its points.
TEST(SolverPosition, FromSgf) {
    const Position set_up = Position::from_sgf("(;GM[1]SZ[9]KM[6.5]PL[W]AB[aa][cc:cd]AW[ii])");
    EXPECT_EQ(set_up.size, 9);
    EXPECT_EQ(set_up.to_play, "W");
    EXPECT_EQ(set_up.komi, 6.5);
    EXPECT_EQ(set_up.stones, (QList<PlacedStone>{{"B", {0, 0}}, {"B", {2, 2}}, {"B", {2, 3}}, {"W", {8, 8}}}));
    const Position played = Position::from_sgf("(;SZ[19]PL[W];W[pd];B[])");
    EXPECT_EQ(played.moves, (QList<PlacedStone>{{"W", {15, 3}}, {"B", {-1, -1}}}));
    EXPECT_EQ(played.to_play, "W");
    EXPECT_FALSE(played.komi.has_value());
    EXPECT_EQ(Position::from_sgf("(;)").to_play, "B");
    EXPECT_THROW(Position::from_sgf("not sgf"), core::ValueError);
}

// A working folder with the stand-in engine's settings and an analysis script.
class AnalysisEngine : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves only this helper, not the test that called it. The file closes when it
    // goes out of scope, so its bytes are written before an engine starts.
    void write(const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The file names are relative to the working folder, passed as the last setting. With gnugo
    // false the settings say gnugo_path = none, so these tests depend on the script alone.
    std::unique_ptr<KataGoAnalysisEngine> engine(const QByteArray &script, bool gnugo = false) {
        write("net.bin.gz", "");
        write("script.txt", script);
        write("analysis.cfg", QByteArray("analysis_script = script.txt\n") + (gnugo ? "" : "gnugo_path = none\n"));
        auto e = std::make_unique<KataGoAnalysisEngine>(
            engine::KataGoConfig{EKLO_GTP_ENGINE_PATH, "net.bin.gz", "analysis.cfg", 100, 0.2, dir.path()});
        e->answer_grace = std::chrono::milliseconds(300);
        return e;
    }
    engine::KataGoAnalysis analyse(KataGoAnalysisEngine &e) {
        return e.analyze(Position::from_sgf("(;SZ[9]PL[B]AB[cc]AW[gg])"), 100, true, true, 6.5, "japanese", 5);
    }
    QTemporaryDir dir;
};

// The pieces join into a single line of script. $ID has to be replaced by the id of the query,
// because an answer under another id is passed over.
const QByteArray ANSWER =
    R"(answer {"id": "$ID", "rootInfo": {"visits": 120, "winrate": 0.61, "scoreLead": 2.5}, "ownership": [0.5],)"
    R"( "moveInfos": [{"move": "C7", "order": 0, "visits": 90, "winrate": 0.62, "scoreLead": 2.7, "prior": 0.4,)"
    R"( "pv": ["C7", "D7"]}, {"move": "pass", "order": 1, "visits": 30, "winrate": 0.5, "scoreLead": 0.1,)"
    R"( "prior": 0.1, "pv": []}]})";

// Taking the wrong line would show in root_visits: the foreign id carries 9, the report during the
// search 3 and the real answer 120.
TEST_F(AnalysisEngine, TheQueriesAnswerIsFoundAmongNoise) {
    auto e = engine("stderr loading the network...\n"
                    "noise not json at all\n"
                    "stderr still loading\n"
                    "noise {\"id\": \"someone-else\", \"rootInfo\": {\"visits\": 9}}\n"
                    "noise {\"id\": \"$ID\", \"isDuringSearch\": true, \"rootInfo\": {\"visits\": 3}}\n"
                    "noise {\"id\": \"$ID\", \"warning\": \"unused field\"}\n" +
                    ANSWER + "\n");
    ASSERT_TRUE(e->start());
    const auto analysis = analyse(*e);
    EXPECT_EQ(analysis.root_visits, 120);
    EXPECT_EQ(analysis.winrate, 0.61);
    EXPECT_EQ(analysis.score_lead, 2.5);
    EXPECT_EQ(analysis.limit_reason, "visits");
    ASSERT_EQ(analysis.moves.size(), 2);
    EXPECT_EQ(analysis.moves[0].move[0], 3); // C7 on 9x9: column 3, row 3 from the top
    EXPECT_EQ(analysis.moves[0].move[1], 3);
    EXPECT_EQ(analysis.moves[0].pv, (QStringList{"C7", "D7"}));
    EXPECT_EQ(analysis.moves[1].move[0], 0);
    EXPECT_EQ(analysis.raw.value("ownership").toArray(), QJsonArray{0.5});
    e->stop();
    EXPECT_FALSE(e->is_running());
}

// Silence, a dead process and an error reply under the right id end the same way: analyse returns
// an empty result and does not throw. Each row builds its own engine, as a crashed one cannot
// serve the next.
TEST_F(AnalysisEngine, AnAnswerThatNeverComesGivesAnEmptyAnalysis) {
    const struct {
        const char *what;
        QByteArray script;
    } cases[] = {
        {"hang", "stderr about to hang\nhang\n"},
        {"crash", "crash\n"},
        {"engine error", "answer {\"id\": \"$ID\", \"error\": \"bad rules\"}\n"},
        {"only garbage, then silence", "noise ]]]\nhang\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto e = engine(c.script);
        ASSERT_TRUE(e->start());
        const auto analysis = analyse(*e);
        EXPECT_TRUE(analysis.raw.isEmpty());
        EXPECT_EQ(analysis.root_visits, 0);
    }
}

// A program that cannot be started is reported by start() returning false, and a query sent to it
// anyway throws RuntimeError. Size 26 throws ValueError although the engine has started.
TEST_F(AnalysisEngine, StartAndQueryRefusals) {
    auto missing = std::make_unique<KataGoAnalysisEngine>(
        engine::KataGoConfig{"no/such/katago", "net.bin.gz", "analysis.cfg", 10, 1.0, dir.path()});
    EXPECT_FALSE(missing->start());
    EXPECT_THROW(analyse(*missing), core::RuntimeError);
    auto e = engine(ANSWER);
    ASSERT_TRUE(e->start());
    EXPECT_THROW(e->analyze(Position::from_sgf("(;SZ[26])"), 10, false, false, 0.0, "japanese", 1), core::ValueError);
}

TEST_F(AnalysisEngine, GnuGoBridgeAnswersWithScoreDerivedWinrates) {
    auto e = engine("gnugo\n", true);
    ASSERT_TRUE(e->start());
    const auto analysis = analyse(*e);
    EXPECT_EQ(analysis.root_visits, 100);
    EXPECT_TRUE(analysis.raw.value("rootInfo").toObject().value("winrateFromScore").toBool());
    EXPECT_FALSE(analysis.moves.isEmpty());
    // One ownership value for each point of the board: 9 x 9 = 81.
    EXPECT_EQ(analysis.raw.value("ownership").toArray().size(), 81);
    EXPECT_GT(analysis.winrate, 0.0);
    EXPECT_LT(analysis.winrate, 1.0);
}

// The two decoys, a file and a folder whose names begin with "katago", must not be taken for the
// network.
TEST(AutoFindModel, FindsTheNetworkFileOfTheWorkingFolder) {
    QTemporaryDir dir;
    EXPECT_EQ(engine::auto_find_model(dir.path()), "");
    QFile(dir.filePath("katago")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("katago-dir");
    QFile file(dir.filePath("my-network.bin.gz"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // absoluteFilePath does not tidy the path, so the expected text keeps its "./".
    EXPECT_EQ(engine::auto_find_model(dir.path()), QDir(dir.path()).absoluteFilePath("./my-network.bin.gz"));
}

} // namespace
} // namespace eklo::solver
