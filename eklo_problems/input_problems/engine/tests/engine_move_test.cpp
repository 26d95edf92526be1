// Engine moves into a real problem editor against the stand-in engine: over GNU Go, and with
// scripted analyses whose command sequence the stand-in records.
#include "eklo_core/errors.h"
#include "eklo_core/net/loopback_listener.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_problems/katago_proxy/testing/stand_in_proxy.h"
#include "eklo_shared/go/sgf_codec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace eklo::problems::input {
namespace {

using katago::testing::StandInFolder;

// 22 stones in the top left corner: white on the second line, black around it.
const char CORNER_PROBLEM[] = "(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]"
                              "AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])";
// Two black stones and a white one near the top right corner.
const char SMALL_CORNER[] = "(;SZ[19]AB[pd][qd]AW[qc])";
// The empty points of SMALL_CORNER's region, (15, 2) to (18, 5).
const char SMALL_CORNER_ALLOWED[] = R"({"allowMoves": ["P18", "Q18", "R18", "S18", "P17", "Q17", "S17", "P16", "S16", )"
                                    R"("P15", "Q15", "R15", "S15"], "maxMoves": 8})";
const QStringList START{"boardsize 19", "clear_board", "komi 6.5", "time_settings 0 60 1",
                        "kata-set-param maxVisits 500"};
const QStringList SMALL_CORNER_SYNC{"clear_board", "komi 0", "play B Q16", "play W R17", "play B R16"};

struct EngineMove {
    StandInFolder folder;
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    // EngineAssist works on this very map and not on a copy: a test may change it after
    // construction, and a move request writes engine_enabled back into it.
    QVariantMap engine_settings = build_engine_settings({});
    std::unique_ptr<EngineAssist> assist;
    QStringList logs;

    explicit EngineMove(const QString &sgf, const QString &script = {}, bool gnugo = true,
                        const QVariantMap &settings = {})
        : folder(script, gnugo) {
        for (auto it = settings.begin(); it != settings.end(); ++it) engine_settings[it.key()] = it.value();
        host.log_sink = [this](EngineLogLevel, const QString &line) { logs << line; };
        assist = std::make_unique<EngineAssist>(engine_settings, host, [this](const QVariantMap &) {
            return std::make_unique<katago::KataGoEngine>(katago::testing::STAND_IN_ENGINE, "gtp.cfg", false,
                                                          folder.path());
        });
        editor.import_sgf_full(sgf);
    }
    // The engine's commands after its start.
    QStringList commands() const { return folder.commands().mid(START.size()); }
    bool logged(const QString &start) const {
        return std::any_of(logs.begin(), logs.end(), [&](const QString &l) { return l.startsWith(start); });
    }
};

// Eight candidates of 500 visits or more end the analysis at once.
QString analysis(const QStringList &segments) { return "=\n" + segments.join(' ') + '\n'; }

// GNU Go supplies the move, so the test cannot name the point in advance; it checks that the
// message, the move tree, the region and the engine's own board agree on it.
TEST(EngineMoveOverGnuGo, TheEngineAnswersInsideTheRegionOfACornerProblem) {
    EngineMove f(CORNER_PROBLEM);
    f.assist->editor_engine_move();
    const QString status = f.editor.status_message;
    ASSERT_TRUE(status.startsWith("Engine played at (")) << status.toStdString() << '\n'
                                                         << f.logs.join('\n').toStdString();
    ProblemNode *played = f.editor.current_node;
    ASSERT_NE(played, f.editor.root_node.get());
    EXPECT_EQ(played->move_color, "B");
    const std::optional<go::Point> p = go::sgf::parse_point(*played->move_pt, go::BoardSize(19, 19));
    ASSERT_TRUE(p);
    EXPECT_EQ(status, QString("Engine played at (%1,%2)").arg(p->x).arg(p->y));
    EXPECT_TRUE(f.assist->region().contains(p->x, p->y)); // (1, 1) to (9, 5)
    // Origin, width and height: the stones reach column 8 and row 4, and one more line makes the
    // region 9 by 5.
    EXPECT_EQ(f.assist->region(), (EngineRegion{1, 1, 9, 5, true}));
    EXPECT_EQ(f.editor.mode, "variations");
    EXPECT_FALSE(f.editor.engine_just_moved); // the move insertion took it
    EXPECT_FALSE(f.assist->engine_busy());
    // The engine played the chosen move on its board too.
    EXPECT_TRUE(f.commands().back().startsWith("play B ")) << f.commands().join('\n').toStdString();
}

TEST(EngineMoveScripted, TheCommandSequenceOfAnEngineMoveWithTheDefaults) {
    // S17 leads in both visits and winrate. The other seven are there to reach the eight
    // candidates at which the analysis ends.
    const QString best = analysis({"info move S17 visits 500 winrate 0.7", "info move P17 visits 400 winrate 0.6",
                                   "info move S16 visits 50 winrate 0.5", "info move S18 visits 40 winrate 0.5",
                                   "info move P15 visits 30 winrate 0.5", "info move Q15 visits 20 winrate 0.5",
                                   "info move R15 visits 10 winrate 0.5", "info move Q18 visits 5 winrate 0.5"});
    EngineMove f(SMALL_CORNER, ">* kata-analyze\n" + best, false);
    f.assist->editor_engine_move();
    EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
    EXPECT_EQ(f.folder.commands().mid(0, START.size()), START);
    // kata-analyze runs until it is interrupted, so stop comes before the chosen move is played on
    // the engine's board. The allowed list has 13 points: the 4 x 4 region less its three stones.
    const QStringList analysis_and_move{"kata-analyze B 1 " + QString(SMALL_CORNER_ALLOWED), "stop", "play B S17"};
    EXPECT_EQ(f.commands(), SMALL_CORNER_SYNC + analysis_and_move);
    EXPECT_EQ(f.editor.current_node->move_pt, "rc");

    // The next move: the cap is not sent again, the board size unchanged is not sent either.
    f.editor.goto_start();
    const qsizetype before = f.folder.commands().size();
    f.assist->editor_engine_move();
    // Five commands are compared, the full length of a sync, so a boardsize or maxVisits sent
    // first would shift them and fail.
    EXPECT_EQ(f.folder.commands().mid(before, 5), SMALL_CORNER_SYNC);
    EXPECT_TRUE(f.logged("[KATAGO_CAND] top=6 visits_target=500 region_board=False"));
    EXPECT_TRUE(f.logged("[KATAGO_CAND] #1 move=(18,3) wr=0.700 visits=500"));
    const QJsonArray candidates = f.assist->last_debug_payload()["candidates"].toArray();
    ASSERT_EQ(candidates.size(), 8);
    EXPECT_EQ(candidates[0].toObject()["move_global"].toArray(), (QJsonArray{18, 3}));
}

TEST(EngineMoveScripted, ScoringSkipsStonesAndAZeroWinrateIsZero) {
    // R17 holds a white stone; S17's reported 0 is no "missing" 0.5; P17 reports none and scores 0.5.
    const QString lines = analysis({"info move R17 visits 900 winrate 0.9", "info move S17 visits 800 winrate 0",
                                    "info move P17 visits 10", "info move Q18 visits 9 winrate 0.1",
                                    "info move R18 visits 8 winrate 0.1", "info move S18 visits 7 winrate 0.1",
                                    "info move P15 visits 6 winrate 0.1", "info move Q15 visits 5 winrate 0.1"});
    EngineMove f(SMALL_CORNER, ">* kata-analyze\n" + lines, false);
    f.assist->editor_engine_move();
    // P17 at 0.5 beats the 0.1 of the others although it has few visits. Reading S17's 0 as
    // missing would lift it to 0.5 as well, level with P17 and with far more visits.
    EXPECT_EQ(f.editor.status_message, "Engine played at (15,3)");
    EXPECT_TRUE(f.logged("[KATAGO_MOVE] Skipping candidate (17,3) - not empty"));
}

TEST(EngineMoveScripted, AMoveOutsideTheRegionIsReplacedFromAnAnalysisOfTheEditorsPosition) {
    // Eight candidates are enough to end the first analysis, but none lies in the region, so it
    // yields no move and genmove is asked next.
    QStringList outside;
    for (const char *v : {"D4", "D5", "D6", "D7", "E4", "E5", "E6", "E7"})
        outside << QString("info move %1 visits 600 winrate 0.6").arg(v);
    // The second analysis asks for up to 12 moves and gets 12: the eight above, three more outside
    // and S17. S17 is taken with 0.4 against 0.6 because moves outside the region do not count.
    QStringList replacement = outside;
    replacement << "info move F4 visits 600"
                << "info move F5 visits 600"
                << "info move F6 visits 600"
                << "info move S17 visits 100 winrate 0.4";
    // The two kata-analyze entries are used up in turn, so the replacement analysis sees the
    // longer list.
    const QString script = "> kata-analyze\n" + analysis(outside) + "> genmove B\n={id} C3\n\n" + "> kata-analyze\n" +
                           analysis(replacement);
    EngineMove f(SMALL_CORNER, script, false);
    f.assist->editor_engine_move();
    EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
    EXPECT_TRUE(f.logged("[KATAGO_MOVE] Move (3,17) outside allowed region; trying analyze() for replacement"));
    EXPECT_TRUE(f.logged("[KATAGO_MOVE] Using replacement candidate (18,3) winrate=40.00% visits=100"));
    // genmove's own stone is taken off the engine's board before the replacement analysis.
    const QStringList commands = f.commands();
    const qsizetype genmove = commands.indexOf("genmove B");
    ASSERT_GE(genmove, 0);
    EXPECT_EQ(commands.mid(genmove + 1, 5), SMALL_CORNER_SYNC);
    EXPECT_TRUE(commands[genmove + 6].endsWith(R"("maxMoves": 12})")) << commands.join('\n').toStdString();
}

TEST(EngineMoveScripted, VisitTargetHasALowerBoundThatTheReplacementDoesNotHave) {
    QStringList outside;
    // Twelve candidates, none of them in the region, serve both analyses: the first ends at eight,
    // the replacement asks for twelve. With nothing allowed in either, genmove's outside move C3
    // stands.
    for (const char *v : {"D4", "D5", "D6", "D7", "E4", "E5", "E6", "E7", "F4", "F5", "F6", "F7"})
        outside << QString("info move %1 visits 600 winrate 0.6").arg(v);
    const QString script = ">* kata-analyze\n" + analysis(outside) + "> genmove B\n={id} C3\n\n";
    EngineMove f(SMALL_CORNER, script, false, {{"katago_max_visits", "20"}});
    f.assist->editor_engine_move();
    EXPECT_TRUE(f.logged("[KATAGO_CAND] top=6 visits_target=50 region_board=False"));
    EXPECT_TRUE(f.logged("[KATAGO_MOVE] No allowed candidate found; accepting outside move (3,17)"));
    EXPECT_EQ(f.editor.status_message, "Engine played at (3,17)");
    const QStringList commands = f.commands();
    // The setting of 20 is raised to 50 for the first analysis, while the replacement keeps 20, so
    // both caps reach the engine.
    EXPECT_TRUE(commands.contains("kata-set-param maxVisits 50"));
    EXPECT_TRUE(commands.contains("kata-set-param maxVisits 20"));
}

TEST(EngineMoveScripted, ARequestWhileAMoveRunsIsDropped) {
    // With these two settings off the move comes straight from genmove, so the script needs no
    // analysis.
    EngineMove f(SMALL_CORNER, "> genmove B\n={id} S17\n\n", false,
                 {{"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
    int nested = 0;
    // The callback runs in the middle of the first request, so its own call comes in while that
    // move is still running. A nested request that got through would start thinking again, and the
    // count would rise above 1.
    f.host.thinking_started = [&](const QString &) {
        ++nested;
        f.assist->editor_engine_move();
    };
    f.assist->editor_engine_move();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
    EXPECT_EQ(f.commands().count("genmove B"), 1);
}

TEST(EngineMoveScripted, OneShotPlaysTheColourToMove) {
    EngineMove f(
        SMALL_CORNER, "> genmove W\n={id} S17\n\n", false,
        {{"control_mode", "one-shot"}, {"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
    f.editor.set_mode("variations");
    f.editor.play_variation_move(16, 2); // Black played: White to move
    // The test shows something only when it is White's turn: with the default control the first
    // engine move is asked for Black.
    ASSERT_EQ(f.host.color_to_move(), "White");
    f.assist->editor_engine_move();
    EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
    EXPECT_EQ(f.editor.current_node->move_color, "W");
}

// With the default control "black", a second engine move asks for White, the colour that moves
// there, and the stone goes in as White.
TEST(EngineMoveScripted, ASecondEngineMoveAsksForTheColourToMove) {
    EngineMove f(SMALL_CORNER, "> genmove B\n={id} S17\n\n> genmove W\n={id} P17\n\n", false,
                 {{"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
    f.assist->editor_engine_move();
    ASSERT_EQ(f.editor.current_node->move_color, "B");
    // There is no goto_start in between: this request starts from the node of the first move,
    // where White is to play.
    f.assist->editor_engine_move();
    EXPECT_EQ(f.editor.status_message, "Engine played at (15,3)");
    EXPECT_EQ(f.editor.current_node->move_color, "W");
    EXPECT_EQ(f.commands().count("genmove W"), 1) << f.commands().join('\n').toStdString();
    EXPECT_EQ(f.commands().count("genmove B"), 1);
}

// An engine without analyses is asked for its move among the region's points; only its word that it
// lacks the command is kept for later moves, any other refusal concerns one move.
TEST(EngineMoveScripted, OnlyAnUnknownCommandReplyTurnsTheRegionLimitedMoveOff) {
    const struct {
        const char *reply;
        int asked;
    } cases[] = {{"unknown command", 1}, {"invalid coordinate", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // A move is sought in three steps: the analysis, refused here, then restricted_genmove
        // with the region's points, then plain genmove, which answers S17 in both cases. The
        // status alone therefore cannot tell the cases apart; the count of restricted_genmove
        // commands does.
        EngineMove f(SMALL_CORNER,
                     QString(">* kata-analyze\n? unknown command\n\n>* restricted_genmove\n?{id} %1\n\n"
                             ">* genmove B\n={id} S17\n\n")
                         .arg(c.reply),
                     false);
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
        // Back to the start, so that the second request is again for Black in the same position.
        f.editor.goto_start();
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine played at (18,3)");
        EXPECT_EQ(f.commands().filter(QRegularExpression("^restricted_genmove B ")).size(), c.asked)
            << f.commands().join('\n').toStdString();
    }
}

// GNU Go, without analyses: a region of 285 points would make a command longer than GNU Go reads
// (it would answer its pieces apart), so that move goes without the region; a corner problem
// after it still gets its move among its own region's points.
TEST(EngineMoveOverGnuGo, ALargeRegionNeitherSendsAnOverlongLineNorTurnsTheRegionOffForLater) {
    // The region covers columns and rows 2 to 18: 17 x 17 = 289 points, less four stones. Written
    // out as one restricted_genmove line they would take 1026 characters.
    EngineMove f("(;SZ[19]AB[cc][qq]AW[cq][qc])", ">* kata-analyze\n? unknown command\n\n");
    f.assist->editor_engine_move();
    ASSERT_TRUE(f.editor.status_message.startsWith("Engine played at (")) << f.logs.join('\n').toStdString();
    // (The analysis with its allowed list goes to the analysing engine, which reads any line.)
    for (const QString &command : f.commands())
        if (!command.startsWith("kata-analyze")) EXPECT_LT(command.size(), 999) << command.left(40).toStdString();
    EXPECT_TRUE(f.commands().filter(QRegularExpression("^restricted_genmove ")).isEmpty());
    EXPECT_EQ(f.commands().count("genmove B"), 1);

    // The same engine goes on with another problem: had the first move turned the region limit off
    // for good, there would be no restricted_genmove to count below.
    f.editor.import_sgf_full(CORNER_PROBLEM);
    f.assist->editor_engine_move();
    ASSERT_TRUE(f.editor.status_message.startsWith("Engine played at (")) << f.logs.join('\n').toStdString();
    const std::optional<go::Point> p = go::sgf::parse_point(*f.editor.current_node->move_pt, go::BoardSize(19, 19));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->x <= 9 && p->y <= 5) << f.editor.status_message.toStdString(); // the region (1, 1) to (9, 5)
    EXPECT_EQ(f.commands().filter(QRegularExpression("^restricted_genmove B ")).size(), 1);
}

TEST(EngineMoveStops, EachStopLeavesItsStatus) {
    {
        EngineMove f(SMALL_CORNER, {}, false, {{"control_mode", "disabled"}});
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine disabled");
        EXPECT_EQ(f.assist->katago_engine(), nullptr);
    }
    {
        EngineMove f(SMALL_CORNER, {}, false);
        // The file is taken away before the first request, because the engine is started only by a
        // request.
        f.folder.remove("katanetwork.gz");
        f.assist->editor_engine_move();
        // The start's own message stays: it says what is missing.
        EXPECT_EQ(f.editor.status_message,
                  "KataGo error: KataGo model (network file) not found (searched katanetwork.gz / *.bin.gz)");
        EXPECT_TRUE(f.logged("[KATAGO] File not found: KataGo model (network file) not found"));
        EXPECT_EQ(f.engine_settings["engine_enabled"], true); // turned on by the request
        EXPECT_EQ(f.editor.settings["editor_engine_enabled"], true);
        // An empty file will do here: once the name is there the start succeeds, which also shows
        // that the earlier failure does not block a later try.
        f.folder.write("katanetwork.gz", {});
        f.assist->ensure_engine_started(); // the next action tries again
        EXPECT_NE(f.assist->katago_engine(), nullptr);
    }
    {
        // The stones lie outside the manual region.
        EngineMove f(SMALL_CORNER, {}, false,
                     {{"region_mode", "manual"},
                      {"manual_from_x", 5},
                      {"manual_from_y", 5},
                      {"manual_to_x", 9},
                      {"manual_to_y", 9}});
        f.assist->ensure_engine_started();
        // The stones stand in columns 16 and 17, while the region covers 5 to 9. The sync names
        // the cause in the status, and the move request below replaces it with its general
        // message.
        EXPECT_FALSE(f.assist->sync_engine_position());
        EXPECT_EQ(f.editor.status_message, "Engine region has no stones — check bounds / use Auto / Full");
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine sync failed (check region/settings)");
    }
    {
        // The engine would clamp its board to 19 lines and get another position than the editor's.
        EngineMove f("(;SZ[21]AB[aa][ub])", {}, false, {{"region_mode", "full"}});
        f.assist->ensure_engine_started();
        EXPECT_FALSE(f.assist->sync_engine_position());
        EXPECT_EQ(f.editor.status_message, "Engine sync err: the engine board would be 21x21, larger than 19x19");
        // A sync sends "komi 0" and the start only "komi 6.5", so the absence of this line shows
        // that the size is checked before the first command goes out.
        EXPECT_FALSE(f.commands().contains("komi 0")); // nothing was sent
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine sync failed (check region/settings)");
    }
    {
        EngineMove f(SMALL_CORNER, "> genmove B\n={id} pass\n\n", false,
                     {{"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine: pass/resign/no move");
    }
    {
        // R17 holds the white stone. It lies inside the region, so the reply is not handled as an
        // outside move but stopped by the check for occupied points.
        EngineMove f(SMALL_CORNER, "> genmove B\n={id} R17\n\n", false,
                     {{"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
        f.assist->editor_engine_move();
        EXPECT_EQ(f.editor.status_message, "Engine chose occupied point");
    }
}

TEST(EngineMoveRegionBoard, TheRegionBoardReplaysItsStonesAtLocalPointsAndMapsBack) {
    // The stones reach within a line of the right and bottom edges: the region touches them.
    EngineMove f(
        "(;SZ[19]AB[qq][rr]AW[qr])", "> genmove B\n={id} A4\n\n", false,
        {{"katago_use_region_board", true}, {"katago_use_analyze_for_move", false}, {"katago_log_candidates", false}});
    f.assist->editor_engine_move();
    // The stones reach from (17, 17) to (18, 18); one more line on each side gives (16, 16) to
    // (19, 19), a 4 x 4 board.
    EXPECT_EQ(f.assist->region(), (EngineRegion{16, 16, 4, 4, true}));
    EXPECT_TRUE(f.assist->uses_region_board());
    // A local coordinate is the global one less 15: (17, 17) becomes (2, 2), which is B3 on four
    // lines. boardsize is sent because the size changes from 19, and the board is cleared again
    // after it, before the stones.
    EXPECT_EQ(f.commands().mid(0, 7), (QStringList{"clear_board", "komi 0", "boardsize 4", "clear_board", "play B B3",
                                                   "play W B2", "play B C2"}));
    // Engine point (1, 1) is the region's top left.
    EXPECT_EQ(f.editor.status_message, "Engine played at (16,16)");
}

TEST(EngineMoveRegionBoard, TheDebugPayloadReadsTheVariationOnTheRegionBoard) {
    // The variation includes a pass and a point of the large board: the payload must drop them,
    // while the log line keeps the text as it came.
    QStringList lines{"info move A4 visits 500 winrate 0.9 pv A4 B3 pass T19"};
    // Seven weak candidates bring the number to the eight that end the analysis.
    for (const char *v : {"A3", "A1", "B4", "B1", "C4", "C3", "D4"})
        lines << QString("info move %1 visits 10 winrate 0.2").arg(v);
    EngineMove f("(;SZ[19]AB[qq][rr]AW[qr])", ">* kata-analyze\n" + analysis(lines), false,
                 {{"katago_use_region_board", true}});
    f.assist->editor_engine_move();
    EXPECT_EQ(f.editor.status_message, "Engine played at (16,16)");
    EXPECT_TRUE(f.logged("[KATAGO_CAND] #1 move=(16,16) wr=0.900 visits=500 pv=A4 B3 pass T19"));
    const QJsonObject payload = f.assist->last_debug_payload();
    const QJsonObject first = payload["candidates"].toArray()[0].toObject();
    EXPECT_EQ(first["move_local"].toArray(), (QJsonArray{1, 1}));
    EXPECT_EQ(first["move_global"].toArray(), (QJsonArray{16, 16}));
    // "pass" and T19, off the 4 x 4 board, are left out.
    EXPECT_EQ(first["pv_global_coords"].toArray(), (QJsonArray{QJsonArray{16, 16}, QJsonArray{17, 17}}));
    EXPECT_EQ(payload["context"].toObject()["local_board_w"], 4);
    EXPECT_EQ(payload["context"].toObject()["region_is_edge_effective"], true);

    // Candidates set directly are read on the full board here, although the region board setting
    // is on: C17 is (3, 3) and D16 is (4, 4). The extra object is merged into the context, as ply
    // shows.
    f.assist->set_debug_candidates({{{3, 3}, 7, 0.4, std::nullopt, "C17 D16"}}, "W", 100, "autoplay",
                                   QJsonObject{{"ply", 3}});
    const QJsonObject global = f.assist->last_debug_payload();
    EXPECT_EQ(global["candidates"].toArray()[0].toObject()["pv_global_coords"].toArray(),
              (QJsonArray{QJsonArray{3, 3}, QJsonArray{4, 4}}));
    EXPECT_EQ(global["context"].toObject()["stage"], "autoplay");
    EXPECT_EQ(global["context"].toObject()["ply"], 3);
    EXPECT_EQ(global["context"].toObject()["local_board_w"], 19);
}

TEST(EngineMoveProxy, AnUnreachableProxyFallsBackToTheLocalEngine) {
    int closed_port = 0;
    {
        // The listener gets a free port and closes at the end of the block, which leaves a port
        // number with nobody listening on it.
        core::net::LoopbackListener gone;
        closed_port = gone.port();
    }
    struct Case {
        const char *name;
        QVariantMap settings;
        QString connecting;
    };
    const Case cases[] = {
        {"an unreadable port",
         {{"proxy_port", "x"}, {"proxy_host", "no-such-host.invalid"}},
         "[KATAGO] Connecting to proxy no-such-host.invalid:1919"},
        {"a closed port",
         {{"proxy_port", QString::number(closed_port)}},
         "[KATAGO] Connecting to proxy 127.0.0.1:" + QString::number(closed_port)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap settings = c.settings;
        settings["engine_mode"] = "proxy";
        // Keeps the test to the connection itself: no proxy program is launched first.
        settings["proxy_autostart"] = false;
        EngineMove f(SMALL_CORNER, {}, false, settings);
        f.assist->ensure_engine_started();
        // A port that is not a number falls back to 1919. The log is where this shows, because
        // names under .invalid are reserved and resolve nowhere, so no connection is made.
        EXPECT_TRUE(f.logged(c.connecting));
        EXPECT_TRUE(f.logged("[KATAGO][PROXY] Connection failed: "));
        EXPECT_TRUE(f.logs.filter("Falling back to local engine.").size() == 1) << f.logs.join('\n').toStdString();
        EXPECT_NE(dynamic_cast<katago::KataGoEngine *>(f.assist->katago_engine()), nullptr);
        EXPECT_EQ(f.editor.status_message, "KataGo engine started");
    }
}

TEST(EngineMoveProxy, AProgramThatCannotBeLaunchedIsLoggedAndTheConnectionTriedAllTheSame) {
    // This proxy listens before the launch is tried, so the connection can succeed whatever
    // becomes of the program.
    katago::testing::StandInProxy proxy;
    EngineMove f(SMALL_CORNER, {}, false,
                 {{"engine_mode", "proxy"},
                  {"proxy_port", QString::number(proxy.port())},
                  {"proxy_exec", "no-such-folder/no-proxy"},
                  {"proxy_model", "net.bin.gz"}});
    f.assist->ensure_engine_started();
    EXPECT_TRUE(f.logged("[KATAGO][PROXY] Launching proxy: no-such-folder/no-proxy -model net.bin.gz -port " +
                         QString::number(proxy.port())));
    EXPECT_TRUE(f.logged("[KATAGO][PROXY] Failed to launch proxy: "));
    EXPECT_FALSE(f.assist->proxy_program_running());
    EXPECT_EQ(f.editor.status_message, "KataGo Proxy connected (127.0.0.1:" + QString::number(proxy.port()) + ')');
}

TEST(EngineMoveProxy, TheEngineMovePlaysThroughTheProxyAndAClosedEngineEndsTheLaunchedProgram) {
    katago::testing::StandInProxy proxy;
    // A program that stays until it is ended stands for the proxy program.
    const QString program = proxy.folder().path() + "/proxy_program.sh";
    // exec puts sleep in the shell's own process, so ending the program leaves no child running
    // behind it.
    proxy.folder().write("proxy_program.sh", "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EngineMove f(CORNER_PROBLEM, {}, true,
                 {{"engine_mode", "proxy"},
                  {"proxy_port", QString::number(proxy.port())},
                  {"proxy_exec", program},
                  {"proxy_model", "net.bin.gz"}});
    // The connection goes to the proxy object above, which listens already, so there is nothing to
    // wait for.
    f.assist->proxy_launch_wait = std::chrono::milliseconds(0);
    f.assist->editor_engine_move();
    EXPECT_NE(dynamic_cast<katago::KataGoProxyEngine *>(f.assist->katago_engine()), nullptr);
    EXPECT_TRUE(f.editor.status_message.startsWith("Engine played at (")) << f.logs.join('\n').toStdString();
    EXPECT_TRUE(proxy.folder().commands().contains("kata-set-param maxVisits 500"));
    EXPECT_TRUE(f.assist->proxy_program_running());
    f.assist->close_engine();
    EXPECT_FALSE(f.assist->proxy_program_running());
    EXPECT_EQ(f.assist->katago_engine(), nullptr);
}

// The working folder for one scope: the editor's folder, where a launched proxy finds the
// engine's files.
class WorkingFolder {
public:
    // The initialiser reads the old folder before the body changes it.
    explicit WorkingFolder(const QString &path) : previous_(QDir::currentPath()) { QDir::setCurrent(path); }
    // The working folder belongs to the whole process, so it has to be put back for later tests,
    // even when a failed ASSERT leaves the scope early.
    ~WorkingFolder() { QDir::setCurrent(previous_); }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    QString previous_;
};

// Gets a free port by opening a listener, which closes on return so that the launched proxy can
// bind the same number.
int free_loopback_port() {
    core::net::LoopbackListener probe;
    return probe.port();
}

TEST(EngineMoveProxy, TheLaunchedStandInProxyListensOnTheChosenPortPlaysTheMoveAndEndsWithTheEngine) {
    EngineMove f(CORNER_PROBLEM);
    // The stand-in proxy reads the engine's settings from "katago/default_gtp.cfg" of the working
    // folder; its command log is the folder's.
    ASSERT_TRUE(QDir(f.folder.path()).mkdir("katago"));
    // Counted from katago/, the path ../commands.log is the commands.log of the fixture's folder,
    // the one folder.commands() reads.
    f.folder.write("katago/default_gtp.cfg", "command_log = ../commands.log\nvisits_per_report = 50\n");
    const int port = free_loopback_port();
    const QString model = f.folder.path() + "/katanetwork.gz";
    f.engine_settings["engine_mode"] = "proxy";
    f.engine_settings["proxy_port"] = QString::number(port);
    f.engine_settings["proxy_exec"] = katago::testing::STAND_IN_PROXY;
    f.engine_settings["proxy_model"] = model;
    // Only a bound: the connection is made as soon as the proxy listens.
    f.assist->proxy_launch_wait = std::chrono::seconds(30);
    {
        // A launched program takes over the working folder of its parent at the start, so the
        // change is needed only around this call.
        WorkingFolder editor_folder(f.folder.path());
        f.assist->editor_engine_move();
    }
    EXPECT_TRUE(f.logged(QString("[KATAGO][PROXY] Launching proxy: %1 -model %2 -port %3")
                             .arg(katago::testing::STAND_IN_PROXY, model)
                             .arg(port)));
    EXPECT_TRUE(f.logged("[KATAGO] Connecting to proxy 127.0.0.1:" + QString::number(port)));
    ASSERT_NE(dynamic_cast<katago::KataGoProxyEngine *>(f.assist->katago_engine()), nullptr)
        << f.logs.join('\n').toStdString();
    EXPECT_TRUE(f.editor.status_message.startsWith("Engine played at (")) << f.logs.join('\n').toStdString();
    EXPECT_NE(f.editor.current_node, f.editor.root_node.get());
    // The engine behind the proxy got the editor's position.
    EXPECT_TRUE(f.folder.commands().contains("play B A17")) << f.folder.commands().join('\n').toStdString();
    // Stops here if nothing was launched, so that the false after close_engine shows a program
    // that ended and not one that never ran.
    ASSERT_TRUE(f.assist->proxy_program_running());

    f.assist->close_engine();
    EXPECT_FALSE(f.assist->proxy_program_running());
    EXPECT_EQ(f.assist->katago_engine(), nullptr);
    // Its port is closed with it.
    EXPECT_THROW(core::net::TcpConnection::connect_to("127.0.0.1", port, std::chrono::seconds(5)),
                 core::ConnectionError);
}

} // namespace
} // namespace eklo::problems::input
