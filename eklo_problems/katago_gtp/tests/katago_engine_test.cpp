// The client against the stand-in engine: over GNU Go for real play, and with scripted replies for
// what GNU Go cannot show.
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace eklo::problems::katago {
namespace {

using testing::StandInFolder;

// These four commands open the log of a started engine, which is why tests use mid(4) to look only
// at what follows.
const QStringList START_SEQUENCE{"boardsize 19", "clear_board", "komi 6.5", "time_settings 0 60 1"};

// Signal 0 delivers nothing and only tests for the process. A refusal for lack of permission still
// means that it exists, and so does a zombie, so false also proves that the child was reaped. The
// check for a positive pid keeps kill from addressing a process group.
bool process_exists(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

// Gives an empty string when nothing was thrown; an exception that is not a core::Error passes
// through and fails the test.
QString message_of(const std::function<void()> &action) {
    try {
        action();
    } catch (const core::Error &error) {
        return error.message();
    }
    return {};
}

// --- over GNU Go -------------------------------------------------------------------------------

TEST(KataGoEngineOverGnuGo, StartSendsTheSetupAndTheSizeStoredBefore) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->configure_board(9, 9); // before the start: stored only
    EXPECT_EQ(engine->board_width(), 9);
    engine->start();
    engine->start(); // running: nothing
    EXPECT_EQ(engine->model_path(), "katanetwork.gz");
    EXPECT_EQ(folder.commands(), (QStringList{"boardsize 9", "clear_board", "komi 6.5", "time_settings 0 60 1"}));
}

TEST(KataGoEngineOverGnuGo, BoardSizesAreClampedAndARefusedRectangleBecomesTheLargerSquare) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->start();
    // The log already holds the start commands, so the checks below count from here.
    const qsizetype before = folder.commands().size();

    engine->configure_board(9, 13);
    // The form with two numbers is refused, so the larger side, 13, is sent as a square and
    // becomes the size on both axes.
    EXPECT_EQ(folder.commands_after(before), (QStringList{"boardsize 9 13", "boardsize 13", "clear_board"}));
    EXPECT_EQ(engine->board_width(), 13);
    EXPECT_EQ(engine->board_height(), 13);

    engine->configure_board(25, 25); // clamped, and sent since the request differed
    EXPECT_EQ(folder.commands_after(before + 3), (QStringList{"boardsize 19", "clear_board"}));
    EXPECT_EQ(engine->board_width(), 19);

    engine->configure_board(19, 19);
    // Three commands for 9 x 13 and two for the clamped 25 x 25 make five; 19 x 19 is already in
    // force and adds none.
    EXPECT_EQ(folder.commands().size(), before + 5); // unchanged: nothing sent
}

TEST(KataGoEngineOverGnuGo, PlayAndGenmoveOnTheEngineBoard) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->configure_board(9, 9);
    engine->start();
    // The centre of 9 x 9: row 9 + 1 - 5 = 5, hence "play B E5" in the log.
    engine->play("B", 5, 5);
    // GNU Go's seed is fixed, so its answer is too: D4 on 9 x 9, row 6 from the top.
    EXPECT_EQ(engine->genmove("W"), (go::Point{4, 6}));
    const QStringList board = engine->showboard();
    ASSERT_FALSE(board.isEmpty());
    EXPECT_EQ(board.front(), "=");
    EXPECT_TRUE(board.join('\n').contains(" 4 . . . O . . . . . 4")) << board.join('\n').toStdString();
    EXPECT_EQ(folder.commands().mid(4), (QStringList{"play B E5", "genmove W", "showboard"}));
}

TEST(KataGoEngineOverGnuGo, DetailedAnalysisIsScreenedByTheAllowedListAndRestoresTheCap) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->configure_board(9, 9);
    engine->start();
    // The cap that the analysis below has to put back after using its own of 100.
    engine->set_max_visits(200);
    engine->play("B", 5, 5);
    const qsizetype before = folder.commands().size();

    const QStringList allowed{"J9", "C7", "C3", "F4", "D4"}; // J9 is not among GNU Go's top moves
    const auto records = engine->analyze_detailed("W", 100, 3, 10.0, allowed);
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < records.size(); ++i) {
        // The vertex is rebuilt with the height 9, the same flip that was used for reading it.
        const QString vertex = point_to_vertex(records[i].move, 9);
        EXPECT_TRUE(allowed.contains(vertex)) << vertex.toStdString();
        EXPECT_GT(records[i].winrate, 0.0);
        EXPECT_LT(records[i].winrate, 1.0);
        EXPECT_EQ(records[i].pv, vertex);
        ASSERT_TRUE(records[i].score_mean.has_value());
        if (i > 0) {
            // Neighbours are compared so that equal visits are allowed and only a rise fails.
            EXPECT_GE(records[i - 1].visits, records[i].visits);
        }
    }
    EXPECT_GE(records[0].visits, 100); // ended by its targets, not by the ten-second limit
    // The order matters: the analysis cap goes out before the analysis, and the old cap of 200
    // only after "stop" has ended it.
    EXPECT_EQ(folder.commands_after(before),
              (QStringList{"kata-set-param maxVisits 100",
                           R"(kata-analyze W 1 {"allowMoves": ["J9", "C7", "C3", "F4", "D4"], "maxMoves": 3})", "stop",
                           "kata-set-param maxVisits 200"}));
    EXPECT_EQ(engine->current_max_visits(), 200);
}

TEST(KataGoEngineOverGnuGo, VisitCapIsSentOnChangeForgottenAtZeroAndResentToANewChild) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->set_max_visits(300); // no child: not remembered
    EXPECT_EQ(engine->current_max_visits(), std::nullopt);
    engine->start();
    engine->set_max_visits(300);
    engine->set_max_visits(300);
    engine->set_max_visits(0); // forgotten, nothing sent
    EXPECT_EQ(engine->current_max_visits(), std::nullopt);
    engine->set_max_visits(400);
    // The repeated 300 and the 0 leave no trace in the log. After the 0 the engine holds no cap,
    // so 400 is sent as a new one.
    EXPECT_EQ(folder.commands().mid(4), (QStringList{"kata-set-param maxVisits 300", "kata-set-param maxVisits 400"}));

    engine->close();
    engine->start(); // the same object, a new child: the cap goes to it
    // Four start commands, two caps and the "quit" of close make seven, so the second child's
    // commands begin at index 7.
    EXPECT_EQ(folder.commands().mid(7), START_SEQUENCE + QStringList{"kata-set-param maxVisits 400"});
}

TEST(KataGoEngineOverGnuGo, CloseEndsTheEngineAndItsGnuGoWithoutZombies) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->start();
    // Read while the child runs, so that the same process can be looked up after close.
    const qint64 pid = engine->pid();
    ASSERT_TRUE(process_exists(pid));
    engine->close();
    EXPECT_FALSE(process_exists(pid));
    EXPECT_EQ(folder.commands().back(), "quit");
    // After close a plain command throws, while an analysis answers with an empty list.
    EXPECT_EQ(message_of([&] { engine->send_cmd("name"); }), "Engine not running");
    EXPECT_TRUE(engine->analyze_detailed("B").empty());
    engine->close(); // twice
}

// --- failures of the start ---------------------------------------------------------------------

TEST(KataGoEngineStart, MissingFilesAreNamed) {
    {
        StandInFolder folder;
        // The temporary engine lives until the end of the statement, long enough for start to
        // throw and the message to be taken.
        EXPECT_EQ(message_of([&] { folder.engine("katago/katago.exe")->start(); }),
                  "KataGo executable not found: katago/katago.exe");
    }
    {
        StandInFolder folder;
        folder.remove("gtp.cfg");
        EXPECT_EQ(message_of([&] { folder.engine()->start(); }), "KataGo config not found: gtp.cfg");
    }
    {
        // A fresh folder, since the block before has removed a file from its own.
        StandInFolder folder;
        folder.remove("katanetwork.gz");
        EXPECT_EQ(message_of([&] { folder.engine()->start(); }),
                  "KataGo model (network file) not found (searched katanetwork.gz / *.bin.gz)");
        folder.write("b18-network.bin.gz", {}); // any *network*.gz in the folder will do
        auto engine = folder.engine();
        engine->start();
        EXPECT_EQ(engine->model_path(), "./b18-network.bin.gz");
    }
}

TEST(KataGoEngineStart, AProgramThatCannotRunGivesTheStartFailureWithItsArguments) {
    StandInFolder folder;
    folder.write("katago.exe", "not a program");
    const QString message = message_of([&] { folder.engine("katago.exe")->start(); });
    // Only the beginning and the end are compared; the text between them is left open.
    EXPECT_TRUE(message.startsWith("Failed to start KataGo: ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("; args=['katago.exe', 'gtp', '-model', 'katanetwork.gz', '-config', 'gtp.cfg']"))
        << message.toStdString();
}

// GNU Go given as the engine: it takes none of KataGo's options and ends at once. What it printed
// is what the user needs to see.
TEST(KataGoEngineStart, AnEngineThatEndsAtOnceGivesItsOwnReason) {
    StandInFolder folder;
    const QString message = message_of([&] { folder.engine("/usr/games/gnugo")->start(); });
    EXPECT_TRUE(message.startsWith("KataGo ended before it answered: /usr/games/gnugo; its last output: "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("invalid option -- c")) << message.toStdString();
}

TEST(KataGoEngineStart, NothingRunsBeforeTheStart) {
    StandInFolder folder;
    auto engine = folder.engine();
    // The same split as after close: commands throw, analyses return nothing, and close has no
    // effect to fail on.
    EXPECT_EQ(message_of([&] { engine->send_cmd("name"); }), "Engine not running");
    EXPECT_TRUE(engine->analyze("B").empty());
    EXPECT_TRUE(engine->analyze_detailed("B").empty());
    engine->close(); // before the start
}

// --- scripted replies ------------------------------------------------------------------------

TEST(KataGoEngineScripted, ALateReplyWithAnOldIdIsSkippedAndErrorsReadAsNoMove) {
    // {id} stands for the number of the command being answered and {id-1} for the one before. The
    // first reply, with its line "left over", therefore belongs to an older command and has to be
    // passed over up to its blank line.
    StandInFolder folder("> genmove B\n={id-1} Q16\nleft over\n\n={id} D4\n\n"
                         "> genmove W\n?{id} illegal move\n\n",
                         false);
    auto engine = folder.engine();
    engine->start();
    EXPECT_EQ(engine->genmove("B"), (go::Point{4, 16}));
    // The error text comes back with its id removed; send_cmd itself does not throw for a refusal.
    EXPECT_EQ(engine->send_cmd("genmove W"), QStringList{"?illegal move"});
    EXPECT_EQ(engine->genmove("W"), std::nullopt); // no rule left: a bare "=" does not read as a point
}

TEST(KataGoEngineScripted, ASilentEngineReturnsWhatCameByTheDeadlineAndTheLateReplyIsSkippedLater) {
    StandInFolder folder("> name\n\n> version\n={id-1} late name\n\n={id} 1.0\n\n", false);
    auto engine = folder.engine();
    engine->start();
    // The rule for "name" prints nothing, so the call runs out its 0.05 seconds and gives an empty
    // list, not an error.
    EXPECT_EQ(engine->send_cmd("name", true, 0.05), QStringList{});
    // The late answer to "name" arrives first, under the previous id, and must not be taken for
    // the version.
    EXPECT_EQ(engine->send_cmd("version"), QStringList{"=1.0"});
}

TEST(KataGoEngineScripted, AnalysisLinesOfSeveralSegmentsWithPassesAndAFinalPv) {
    StandInFolder folder("> kata-analyze\n=\n"
                         "info move D4 visits 5 winrate 0.6 pv D4 info move pass visits 9 "
                         "info move C3 visits 3 winrate 0.4 pv\n"
                         "info move D4 visits 9 winrate 0.62 scoreMean 1.5 pv D4 E5 info move Q16 visits 1\n",
                         false);
    auto engine = folder.engine();
    engine->start();
    // No line reaches 500 visits, so the reading lasts the whole 0.3 seconds and both lines are
    // merged.
    const auto records = engine->analyze_detailed("B", 500, 8, 0.3);
    // D4 has the record with 9 visits in place of the one with 5, and the pass is gone although it
    // also had 9. C3 ends in a bare "pv" and gets an empty one; Q16 has neither pv nor winrate and
    // gets nullopt and 0.5.
    EXPECT_EQ(records, (std::vector<CandidateRecord>{{{4, 16}, 9, 0.62, 1.5, "D4 E5"},
                                                     {{3, 17}, 3, 0.4, std::nullopt, ""},
                                                     {{16, 4}, 1, 0.5, std::nullopt, std::nullopt}}));
    EXPECT_EQ(folder.commands().mid(4), (QStringList{"kata-set-param maxVisits 500", "kata-analyze B 1", "stop"}));
    EXPECT_EQ(engine->current_max_visits(), std::nullopt); // no cap before: none after
}

// Eight distinct points with 500 visits end the reading (or every allowed point, when fewer are
// allowed); the line after it is never read.
TEST(KataGoEngineScripted, DetailedAnalysisEndsEarlyOnlyWithTheVisitsAndEnoughPoints) {
    // Seven points with the visit target already met by A1: one point short of the eight asked
    // for.
    const QString seven = "info move A1 visits 500 info move B1 visits 1 info move C1 visits 1 info move D1 visits 1 "
                          "info move E1 visits 1 info move F1 visits 1 info move G1 visits 1\n";
    const QString later = "info move H1 visits 2\n";
    {
        StandInFolder folder("> kata-analyze\n=\n" + seven + "info move J1 visits 1\n" + later, false);
        auto engine = folder.engine();
        engine->start();
        const auto records = engine->analyze_detailed("B", 500, 8, 5.0);
        EXPECT_EQ(records.size(), 8u);
        // Column 8 is H, which occurs only in the later line; finding it would mean that the
        // reading went on after J1 had completed the eight points.
        EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const auto &r) { return r.move.x == 8; }));
    }
    {
        StandInFolder folder("> kata-analyze\n=\n" + seven + later, false);
        auto engine = folder.engine();
        engine->start();
        const auto records = engine->analyze_detailed("B", 500, 8, 0.3); // seven points: to the deadline
        ASSERT_EQ(records.size(), 8u);
        // H1 comes second with its 2 visits, behind A1 with 500 and ahead of the points with 1.
        // Its row is 19 + 1 - 1 = 19.
        EXPECT_EQ(records[1].move, (go::Point{8, 19}));
    }
    {
        // Three allowed moves are all an engine can report: seeing them ends the reading.
        StandInFolder folder("> kata-analyze\n=\ninfo move A1 visits 500 info move B1 visits 1 info move C1 visits 1\n"
                             "info move B1 visits 700\n",
                             false);
        auto engine = folder.engine();
        engine->start();
        // B1 is given twice but counts once, so three distinct points are enough although eight
        // are asked for.
        const auto records = engine->analyze_detailed("B", 500, 8, 5.0, {"A1", "B1", "C1", "B1"});
        ASSERT_EQ(records.size(), 3u);
        // The line that gives B1 700 visits comes after the end of the reading, so B1 still has 1.
        EXPECT_EQ(records[1].visits, 1);
    }
}

TEST(KataGoEngineScripted, SimpleAnalysisEndsOnTheVisitsAndCutsToItsCount) {
    StandInFolder folder("> kata-analyze\n=\ninfo move D4 visits 60 winrate 0.7 info move C3 visits 20 "
                         "info move E5 visits 10\ninfo move D4 visits 100\ninfo move Q16 visits 999\n",
                         false);
    auto engine = folder.engine();
    engine->start();
    // The line with 100 visits ends the reading before Q16 is seen. It replaces D4's record as a
    // whole, so the winrate is the default 0.5 and not the earlier 0.7. E5, third by visits, falls
    // to the count of 2.
    EXPECT_EQ(engine->analyze("W", 2, 100), (std::vector<CandidateTriple>{{{4, 16}, 0.5, 100}, {{3, 17}, 0.5, 20}}));
}

TEST(KataGoEngineScripted, RefusedAnalysisGivesNoCandidates) {
    // A rule with a star is not used up, so it answers both analyses below.
    StandInFolder folder(">* kata-analyze\n? unknown command\n\n", false);
    auto engine = folder.engine();
    engine->start();
    engine->set_max_visits(200);
    EXPECT_TRUE(engine->analyze_detailed("B", 500, 8, 0.2, {"A1"}).empty());
    EXPECT_TRUE(engine->analyze("B").empty());
    // The refusal does not skip the restoring: the 500 of the failed analysis is gone and 200 is
    // in force.
    EXPECT_EQ(engine->current_max_visits(), 200);
}

TEST(KataGoEngineScripted, AnEngineThatExitsMidAnalysisEndsTheReadingAndStaysEnded) {
    StandInFolder folder("> kata-analyze\n=\ninfo move D4 visits 5\n@exit\n", false);
    auto engine = folder.engine();
    engine->start();
    const qint64 pid = engine->pid();
    const auto records = engine->analyze_detailed("B", 500, 8, 30.0); // the end of output ends it, not the limit
    // What was read before the exit is still returned.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].move, (go::Point{4, 16}));
    EXPECT_FALSE(engine->is_running());
    EXPECT_EQ(message_of([&] { engine->send_cmd("name"); }), "Engine not running");
    // genmove does not turn a dead engine into "no move"; nullopt is kept for answers that name no
    // point.
    EXPECT_THROW(engine->genmove("B"), core::RuntimeError);
    engine->close(); // after the crash
    EXPECT_FALSE(process_exists(pid));
    engine->start(); // a new child on the same object
    EXPECT_TRUE(engine->is_running());
}

TEST(KataGoEngineScripted, AChildThatIgnoresQuitIsKilledAndReaped) {
    StandInFolder folder(">* quit\n={id}\n\n", false); // answers, and goes on running
    auto engine = folder.engine();
    // Shortens the wait that close grants a child after "quit", so that the test gets to the kill
    // quickly.
    engine->exit_grace = std::chrono::milliseconds(50);
    engine->start();
    const qint64 pid = engine->pid();
    engine->close();
    // Gone from the process table too, so the child was not merely killed but also waited for.
    EXPECT_FALSE(process_exists(pid));
    EXPECT_FALSE(engine->is_running());
}

} // namespace
} // namespace eklo::problems::katago
