// The window's engine move on its worker thread, against the stand-in engine playing one engine
// behaviour each: silent, hung on genmove, dying mid-reply, a 10 MB line, no kata-analyze, a
// vertex off the board; and against the scripted engine, whose answers the test holds and lets
// go. The window thread is the test's event loop.
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"
#include "eklo_problems/input_problems/engine/tests/scripted_engine.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_problems/katago_proxy/testing/full_listener.h"
#include "eklo_shared/go/sgf_codec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace eklo::problems::input {

struct EngineAssistTestPeer {
    static void fail_thread_starts(EngineAssist &assist) {
        assist.start_thread_ = [](std::function<void()>) -> std::thread {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }
    static void start_threads(EngineAssist &assist) {
        assist.start_thread_ = [](std::function<void()> run) { return std::thread(std::move(run)); };
    }
};

namespace {

using katago::testing::StandInFolder;

// Two black stones and a white one near the top right corner; the region is (15, 2) to (18, 5).
const char SMALL_CORNER[] = "(;SZ[19]AB[pd][qd]AW[qc])";
// The stand-in's analysis refusal, for every analysis.
const char NO_ANALYSIS[] = ">* kata-analyze\n? unknown command\n\n";

struct WorkerMove {
    StandInFolder folder;
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    QVariantMap engine_settings = build_engine_settings({});
    std::unique_ptr<EngineAssist> assist;
    QStringList statuses;
    int engines_made = 0;

    explicit WorkerMove(const QString &script, double start_timeout = 30, double genmove_timeout = 90,
                        bool gnugo = false, const char *sgf = SMALL_CORNER)
        : folder(script, gnugo) {
        host.log_sink = [](EngineLogLevel, const QString &) {};
        assist = std::make_unique<EngineAssist>(engine_settings, host, [=, this](const QVariantMap &) {
            ++engines_made;
            auto engine = std::make_unique<katago::KataGoEngine>(katago::testing::STAND_IN_ENGINE, "gtp.cfg", false,
                                                                 folder.path());
            engine->start_timeout_seconds = start_timeout;
            engine->genmove_timeout_seconds = genmove_timeout;
            return engine;
        });
        editor.import_sgf_full(sgf);
    }

    // One engine move on the worker, the event loop turning until it has ended.
    void move() {
        QEventLoop loop;
        bool ended = false;
        assist->start_engine_move([&] {
            ended = true;
            loop.quit();
        });
        if (!ended) loop.exec();
    }
    QString status() const { return editor.status_message; }
    int count(const QString &command_start) const {
        int n = 0;
        for (const QString &c : folder.commands()) n += c.startsWith(command_start);
        return n;
    }
};

TEST(EngineMoveWorker, EachEngineBehaviourEndsInItsOwnStatus) {
    const QString ten_mb(10 * 1024 * 1024, u'x');
    // Only the silent engine waits out its start deadline; the others get time enough to start on a
    // loaded machine.
    struct Case {
        const char *name;
        QString script;
        QString status;
        double start_seconds = 30;
    };
    const Case cases[] = {
        {"no kata-analyze: genmove decides", QString(NO_ANALYSIS) + "> genmove B\n={id} S17\n\n",
         "Engine played at (18,3)"},
        {"a 10 MB line before the reply", QString(NO_ANALYSIS) + "> genmove B\n" + ten_mb + "\n={id} S17\n\n",
         "Engine played at (18,3)"},
        {"a vertex off the board", QString(NO_ANALYSIS) + "> genmove B\n={id} Z9\n\n",
         "Engine move err: The engine answered genmove with Z9, no point of the 19x19 board"},
        {"a refusal keeps the engine's text", QString(NO_ANALYSIS) + "> genmove B\n?{id} board is full\n\n",
         "Engine move err: The engine refused genmove B: board is full"},
        {"an engine dying mid-reply", QString(NO_ANALYSIS) + "> genmove B\n@exit\n",
         "Engine move err: The engine ended while it was asked for a move (the next engine move restarts it)"},
        {"a silent engine", ">* \n\n",
         "KataGo error: KataGo did not answer within 0.3 s of its start: " + QString(katago::testing::STAND_IN_ENGINE) +
             " (the next engine move starts it again)",
         0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerMove f(c.script, c.start_seconds);
        f.move();
        EXPECT_EQ(f.status(), c.status);
        EXPECT_FALSE(f.assist->engine_busy());
    }
}

TEST(EngineMoveWorker, ARefusedAnalysisIsLearntOnceAndNeverWaitedFor) {
    WorkerMove f(QString(NO_ANALYSIS) + ">* genmove B\n={id} S17\n\n");
    f.move();
    EXPECT_EQ(f.status(), "Engine played at (18,3)");
    f.editor.goto_start();
    f.move();
    EXPECT_EQ(f.status(), "Engine played at (18,3)");
    // One refusal in two moves: neither the simple analysis nor the next move asks again.
    EXPECT_EQ(f.count("kata-analyze"), 1) << f.folder.commands().join('\n').toStdString();
    EXPECT_EQ(f.count("genmove B"), 2);
}

TEST(EngineMoveWorker, AHungGenmoveTimesOutSaysSoAndTheNextMoveStartsAFreshEngine) {
    WorkerMove f(QString(NO_ANALYSIS) + ">* genmove\n\n", 30, 0.3);
    f.move();
    EXPECT_EQ(f.status(), "Engine timed out: The engine gave no move within 0.3 s (the next engine move restarts it)");
    EXPECT_EQ(f.editor.current_node, f.editor.root_node.get()); // no node was added
    f.move();
    EXPECT_EQ(f.engines_made, 2);
    EXPECT_EQ(f.count("boardsize 19"), 2);
}

TEST(EngineMoveWorker, ACrashedEngineIsStartedAgainByTheNextRequest) {
    WorkerMove f(QString(NO_ANALYSIS) + "> play B\n@exit\n");
    f.move(); // the engine dies at the sync's first stone
    // Which exchange meets the dead engine first varies; each says the engine has gone.
    EXPECT_TRUE(f.status().startsWith("Engine move err: ")) << f.status().toStdString();
    EXPECT_TRUE(f.status().endsWith(" (the next engine move restarts it)")) << f.status().toStdString();
    f.assist->ensure_engine_started();
    EXPECT_EQ(f.engines_made, 2) << f.status().toStdString();
    ASSERT_NE(f.assist->katago_engine(), nullptr);
    EXPECT_TRUE(f.assist->katago_engine()->alive());
}

// GNU Go has no kata-analyze; asked among the region's points it answers inside the corner,
// where plain genmove would play elsewhere on the board.
TEST(EngineMoveWorker, WithoutAnalysisTheMoveIsAskedForAmongTheRegionsPoints) {
    const char corner[] = "(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]"
                          "AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])";
    WorkerMove f(NO_ANALYSIS, 30, 90, true, corner);
    f.move();
    const QString status = f.status();
    ASSERT_TRUE(status.startsWith("Engine played at (")) << status.toStdString();
    const auto p = go::sgf::parse_point(*f.editor.current_node->move_pt, go::BoardSize(19, 19));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->x <= 9 && p->y <= 5) << status.toStdString(); // the region (1, 1) to (9, 5)
    EXPECT_EQ(f.count("restricted_genmove B "), 1);
    EXPECT_EQ(f.count("genmove B"), 0);
}

// A system that cannot start the worker's thread: the request ends with its status, the engine
// stays the editor's and the next request plays.
TEST(EngineMoveWorker, AThreadThatCannotStartLeavesTheEngineFree) {
    WorkerMove f(QString(NO_ANALYSIS) + ">* genmove B\n={id} S17\n\n");
    f.move();
    ASSERT_EQ(f.status(), "Engine played at (18,3)");
    f.editor.goto_start();
    EngineAssistTestPeer::fail_thread_starts(*f.assist);
    f.move(); // ends at once
    EXPECT_TRUE(f.status().startsWith("Engine move err: no thread could be started for the engine ("))
        << f.status().toStdString();
    EXPECT_FALSE(f.assist->engine_busy());
    EXPECT_NE(f.assist->katago_engine(), nullptr);
    EngineAssistTestPeer::start_threads(*f.assist);
    f.move();
    EXPECT_EQ(f.status(), "Engine played at (18,3)");
    EXPECT_EQ(f.engines_made, 1);
}

// Closing the window while the editor connects to a proxy that does not answer: the connect ends at
// once, whether the interrupt comes before it or while it waits, and no local engine takes its
// place (it would after the connect's time-out).
TEST(EngineMoveWorker, CancellingWhileTheProxyConnectsStartsNoEngineInItsPlace) {
    katago::testing::FullListener full;
    WorkerMove f(NO_ANALYSIS);
    f.engine_settings["engine_mode"] = "proxy";
    f.engine_settings["proxy_autostart"] = false;
    f.engine_settings["proxy_port"] = QString::number(full.port());
    f.assist->start_engine_move([] { ADD_FAILURE() << "a cancelled move reported"; });
    f.assist->cancel_engine_move();
    EXPECT_FALSE(f.assist->engine_busy());
    EXPECT_EQ(f.engines_made, 0);
    EXPECT_EQ(f.editor.current_node, f.editor.root_node.get());
    QCoreApplication::processEvents(); // the worker's late delivery finds nothing to do
}

// The answer reaches the window thread only through its event loop, so what the user does right
// after the request always comes before it: the answer then belongs to no node the editor stands on.
TEST(EngineMoveWorker, AnAnswerGoesOnlyIntoTheNodeAndColourItWasAskedFor) {
    struct Case {
        const char *name;
        std::function<void(ProblemEditor &)> meanwhile;
    };
    const Case cases[] = {
        {"the same problem opened again", [](ProblemEditor &e) { e.import_sgf_full(SMALL_CORNER); }},
        {"the colour to move changed", [](ProblemEditor &e) { e.current_stone_color = "White"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WorkerMove f(QString(NO_ANALYSIS) + ">* genmove\n={id} S17\n\n");
        QEventLoop loop;
        bool ended = false;
        f.assist->start_engine_move([&] {
            ended = true;
            loop.quit();
        });
        c.meanwhile(f.editor);
        if (!ended) loop.exec();
        EXPECT_EQ(f.status(), "Engine move dropped: the position changed while the engine thought");
        EXPECT_EQ(f.editor.current_node, f.editor.root_node.get());
        EXPECT_TRUE(f.editor.root_node->children.empty());
    }
}

// While the engine hangs the window thread goes on: a call posted after the request runs while
// the move is still out, and cancelling ends it at once with nothing played.
TEST(EngineMoveWorker, TheWindowThreadAnswersWhileTheEngineHangs) {
    WorkerMove f(QString(NO_ANALYSIS) + ">* genmove\n\n");
    f.assist->start_engine_move([] { ADD_FAILURE() << "a cancelled move reported"; });
    EXPECT_TRUE(f.assist->engine_busy());
    // Until the engine has been asked for its move (it never answers); a fault that never asks
    // fails here after a minute rather than holding the whole suite until its time-out.
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    while (f.count("genmove B") == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(f.count("genmove B"), 1) << "the engine was never asked for its move";
    EXPECT_EQ(f.assist->katago_engine(), nullptr); // the worker has it
    bool answered = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        answered = f.assist->engine_busy();
        loop.quit();
    });
    loop.exec();
    EXPECT_TRUE(answered);
    f.assist->start_engine_move(); // dropped while one runs
    f.assist->cancel_engine_move();
    EXPECT_FALSE(f.assist->engine_busy());
    EXPECT_EQ(f.editor.current_node, f.editor.root_node.get());
    QCoreApplication::processEvents(); // the worker's late delivery finds nothing to do
}

// A cancelled move whose result is already on its way to the window thread finishes nothing when
// it arrives: the next move runs on until its own engine answers.
TEST(EngineMoveWorker, ACancelledMovesLateResultLeavesTheNextMoveRunning) {
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    host.log_sink = [](EngineLogLevel, const QString &) {};
    QVariantMap engine_settings = build_engine_settings({});
    // Each move's engine (a cancel ends the engine; the next move starts another) answers one point
    // once the test lets its genmove go. The engines are made on the workers, one after the other.
    testing::HeldGenmove held[2];
    const go::Point answers[2] = {{16, 3}, {18, 3}};
    int engines_made = 0;
    EngineAssist assist(engine_settings, host, [&](const QVariantMap &) -> std::unique_ptr<katago::EngineInterface> {
        if (engines_made == 2) throw core::RuntimeError("a third engine was asked for");
        auto engine = std::make_unique<testing::ScriptedEngine>();
        engine->genmoves = {answers[engines_made]};
        held[engines_made++].hold(*engine);
        return engine;
    });
    editor.import_sgf_full(SMALL_CORNER);

    assist.start_engine_move([] { ADD_FAILURE() << "the cancelled move reported"; });
    held[0].reached.get_future().wait();
    held[0].release.set_value();
    // The cancel waits for the worker, which has answered: its result waits in the window thread's queue.
    assist.cancel_engine_move();
    QEventLoop loop;
    bool second_done = false;
    assist.start_engine_move([&] {
        second_done = true;
        loop.quit();
    });
    held[1].reached.get_future().wait();
    QCoreApplication::processEvents(); // the first move's late result arrives
    EXPECT_TRUE(assist.engine_busy());
    EXPECT_FALSE(second_done);
    EXPECT_EQ(editor.current_node, editor.root_node.get());

    held[1].release.set_value();
    // A minute at most, so that a result that never comes fails the test.
    QTimer::singleShot(std::chrono::minutes(1), &loop, &QEventLoop::quit);
    if (!second_done) loop.exec();
    EXPECT_TRUE(second_done);
    EXPECT_FALSE(assist.engine_busy());
    EXPECT_EQ(editor.status_message, "Engine played at (18,3)");
    EXPECT_EQ(engines_made, 2);
}

} // namespace
} // namespace eklo::problems::input
