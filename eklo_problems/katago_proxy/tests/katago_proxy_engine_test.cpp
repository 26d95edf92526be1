// The proxy client against the stand-in proxy: over GNU Go for real play, and with the proxy's
// scripts for what a proxy and the network between can do to the replies.
#include "eklo_core/errors.h"
#include "eklo_core/net/loopback_listener.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/katago_proxy/testing/full_listener.h"
#include "eklo_problems/katago_proxy/testing/stand_in_proxy.h"

#include <gtest/gtest.h>

#include <thread>

namespace eklo::problems::katago {
namespace {

using testing::StandInProxy;

struct Logged {
    std::vector<std::pair<core::LogLevel, QString>> records;
    void attach(KataGoProxyEngine &engine) {
        engine.log_sink = [this](core::LogLevel level, const QString &text) { records.emplace_back(level, text); };
    }
    bool has(core::LogLevel level, const QString &text) const {
        return std::find(records.begin(), records.end(), std::pair{level, text}) != records.end();
    }
};

QString message_of(const std::function<void()> &action) {
    try {
        action();
    } catch (const core::Error &error) {
        return error.message();
    }
    return {};
}

TEST(KataGoProxyOverGnuGo, PlaysAndAnswersThroughTheProxy) {
    StandInProxy proxy;
    auto engine = proxy.engine();
    engine->start();
    engine->start(); // connected: nothing
    engine->configure_board(9, 9);
    engine->play("B", 3, 3);
    const std::optional<go::Point> move = engine->genmove("W");
    ASSERT_TRUE(move.has_value());
    EXPECT_TRUE(move->x >= 1 && move->x <= 9 && move->y >= 1 && move->y <= 9);
    EXPECT_FALSE(engine->showboard().isEmpty());
    EXPECT_EQ(proxy.folder().commands(),
              (QStringList{"boardsize 9", "clear_board", "play B C7", "genmove W", "showboard"}));
    // Closed, it connects anew.
    engine->close();
    EXPECT_EQ(message_of([&] { engine->new_game(); }), "Proxy engine not started");
    engine->start();
    EXPECT_EQ(engine->send_cmd("name").value(0).left(1), "=");
}

TEST(KataGoProxyOverGnuGo, ARefusedRectangleFallsBackToTheLargerSquareAndSizesAreClamped) {
    StandInProxy proxy;
    auto engine = proxy.engine();
    Logged logged;
    logged.attach(*engine);
    engine->start();
    engine->configure_board(9, 13);
    EXPECT_EQ(proxy.folder().commands(), (QStringList{"boardsize 9 13", "boardsize 13", "clear_board"}));
    EXPECT_EQ(engine->board_width(), 13);
    EXPECT_EQ(engine->board_height(), 13);
    EXPECT_TRUE(logged.has(core::LogLevel::Info, "KataGoProxy: Configuring board to 9x13"));

    engine->configure_board(13, 13); // unchanged: nothing sent
    EXPECT_EQ(proxy.folder().commands().size(), 3);
    engine->configure_board(60, 60);
    EXPECT_EQ(engine->board_width(), 52);
    EXPECT_EQ(engine->board_height(), 52);
    EXPECT_EQ(proxy.folder().commands_after(3), (QStringList{"boardsize 52", "clear_board"}));
    EXPECT_TRUE(
        logged.has(core::LogLevel::Error, "KataGoProxy: Failed to set boardsize! Engine might be in invalid state."));
}

TEST(KataGoProxyOverGnuGo, AnalysesGiveCandidatesAndTheLateStopReplyIsNotTakenByTheNextCommand) {
    // The proxy holds the reply to "stop" past the client's draining.
    StandInProxy proxy(">* stop\n@late\n=\n\n");
    auto engine = proxy.engine();
    engine->start();
    engine->configure_board(9, 9);
    engine->play("B", 5, 5);
    const auto records = engine->analyze_detailed("W", 50, 3, 3.0);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(engine->current_max_visits(), std::nullopt); // restored
    // The bare "=" of the stop comes now; the engine's own name answers "name".
    const QStringList name = engine->send_cmd("name");
    ASSERT_FALSE(name.isEmpty());
    EXPECT_NE(name.front(), "=");
    const auto triples = engine->analyze("W", 2, 50);
    EXPECT_FALSE(triples.empty());
    EXPECT_LE(triples.size(), 2u);
    EXPECT_NE(engine->send_cmd("name").value(0), "=");
}

// --- scripted replies --------------------------------------------------------------------------

TEST(KataGoProxyScripted, RepliesAreJoinedSplitMatchedAndStripped) {
    struct Case {
        const char *name;
        const char *script;
        QStringList first;  // the reply to "name"
        QStringList second; // the reply to "version" after it
        double timeout;
    };
    const Case cases[] = {
        {"in pieces", "> name\n={id} eklo\n@piece\nsecond line\n@piece\n\n", {"=eklo", "second line"}, {"=2.0"}, 3},
        {"two at once", "> name\n={id} eklo\n\n={id+1} 9.9\n\n> version\n", {"=eklo"}, {"=9.9"}, 3},
        {"a late reply", "> name\n> version\n={id-1} eklo\n\n={id} 2.0\n\n", {}, {"=2.0"}, 0.3},
        {"CR LF CR LF", "> name\n@crlf\n={id} eklo\n\n", {}, {"=2.0"}, 0.3},
        {"an id alone", "> name\n={id}\n\n", {"="}, {"=2.0"}, 3},
        {"no id", "> name\n= eklo\n\n", {"= eklo"}, {"=2.0"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInProxy proxy(QString::fromUtf8(c.script) + "\n>* version\n={id} 2.0\n\n");
        auto engine = proxy.engine();
        engine->start();
        EXPECT_EQ(engine->send_cmd("name", true, c.timeout), c.first);
        EXPECT_EQ(engine->send_cmd("version"), c.second);
    }
}

TEST(KataGoProxyScripted, ErrorsAreLoggedAndKeepTheirStatus) {
    StandInProxy proxy("> play\n?{id} illegal move\n\n");
    auto engine = proxy.engine();
    Logged logged;
    logged.attach(*engine);
    engine->start();
    EXPECT_EQ(engine->send_cmd("play B D4"), QStringList{"?illegal move"});
    EXPECT_TRUE(logged.has(core::LogLevel::Error, "KataGoProxy: Command 'play B D4' failed: ?1 illegal move"));
}

TEST(KataGoProxyScripted, EngineMovesThatDoNotReadGiveNothingAndOffBoardOnesAreWarned) {
    struct Case {
        const char *answer;
        std::optional<go::Point> move;
    };
    const Case cases[] = {{"={id} D16", go::Point{4, 4}}, {"={id}", std::nullopt},    {"={id} ZZ", std::nullopt},
                          {"={id} pass", std::nullopt},   {"?{id} no", std::nullopt}, {"={id} T20", go::Point{19, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        StandInProxy proxy(QString("> genmove\n") + c.answer + "\n\n");
        auto engine = proxy.engine();
        Logged logged;
        logged.attach(*engine);
        engine->start();
        EXPECT_EQ(engine->genmove("B"), c.move);
        if (c.move == go::Point{19, 0}) {
            EXPECT_TRUE(logged.has(core::LogLevel::Warning,
                                   "KataGoProxy: Converted move T20 to (19,0) which is outside "
                                   "board 19x19. Engine/Proxy mismatch?"));
        }
    }
}

// The replies to "stop" (and an analysis's own first line) carry no id; a proxy that answers
// every command without one shows whether such a reply was taken by the draining, or dropped when
// it came later, and never given to the next command.
TEST(KataGoProxyScripted, TheStopsReplyIsTakenByTheDrainingOrDroppedWhenItComesLater) {
    const QString analysis = ">* kata-analyze\n=\ninfo move D4 visits 30 winrate 0.6 pv D4 C3\n";
    struct Case {
        const char *name;
        QString script;
        size_t candidates;
    };
    const Case cases[] = {
        {"answered at once", analysis + ">* stop\n\n=\n\n", 1},
        {"answered in pieces", analysis + ">* stop\n\n@piece\n=\n@piece\n\n", 1},
        {"answered after the draining", analysis + ">* stop\n\n@late\n=\n\n", 1},
        {"the analysis refused", ">* kata-analyze\n? unknown command\n\n>* stop\n=\n\n", 0},
        {"CR LF", analysis + ">* stop\n@crlf\n\n=\n\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInProxy proxy(c.script + ">* name\n= eklo\n\n");
        auto engine = proxy.engine();
        engine->start();
        // The candidate ends a streaming analysis at once; a refused one waits out its short limit.
        const double limit = c.candidates ? 30.0 : 0.3;
        EXPECT_EQ(engine->analyze_detailed("B", 30, 1, limit).size(), c.candidates);
        EXPECT_EQ(engine->send_cmd("name"), QStringList{"= eklo"});
        // A second analysis after it: the count of replies due starts again from nothing.
        EXPECT_EQ(engine->analyze_detailed("B", 30, 1, limit).size(), c.candidates);
        EXPECT_EQ(engine->send_cmd("name"), QStringList{"= eklo"});
        EXPECT_EQ(engine->send_cmd("name"), QStringList{"= eklo"});
    }
}

TEST(KataGoProxyScripted, AnalysisLinesGiveEveryCandidateAndAProxyThatClosesEndsTheAnalysis) {
    StandInProxy proxy(">* kata-analyze\n=\n"
                       "info move D4 visits 30 winrate 0.6 pv D4 C3 info move C3 visits 20 winrate 0.4 "
                       "info move pass visits 9 winrate 0.1 info move Q16 visits 10 winrate 0.5 pv Q16\n"
                       "@close\n");
    auto engine = proxy.engine();
    engine->start();
    const auto records = engine->analyze_detailed("B", 0, 10, 30.0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].move, (go::Point{4, 16}));
    EXPECT_EQ(records[1].move, (go::Point{3, 17}));
    EXPECT_EQ(records[2].move, (go::Point{16, 4}));
    EXPECT_EQ(records[2].pv, QString("Q16"));
    // The proxy is gone: replies and analyses are empty, and the client stays as it is.
    EXPECT_TRUE(engine->send_cmd("name", true, 0.5).isEmpty());
    EXPECT_TRUE(engine->analyze("B", 5, 10).empty());
    EXPECT_EQ(engine->genmove("B"), std::nullopt);
}

TEST(KataGoProxyScripted, AnOverlongReplyOrLineDropsTheConnection) {
    const QString long_line = QString(70 * 1024, 'x');
    QString many_lines;
    for (int i = 0; i < 20; ++i) many_lines += QString(60 * 1024, 'y') + '\n';
    for (const QString &body : {"={id} " + long_line + '\n', "={id} start\n" + many_lines}) {
        StandInProxy proxy("> name\n" + body);
        auto engine = proxy.engine();
        engine->start();
        EXPECT_TRUE(engine->send_cmd("name", true, 20).isEmpty());
        EXPECT_FALSE(engine->connected());
        EXPECT_EQ(message_of([&] { engine->send_cmd("name"); }), "Proxy engine not started");
    }
}

TEST(KataGoProxyScripted, AnInterruptFromAnotherThreadEndsAWaitForAReplyThatNeverComes) {
    // The proxy takes genmove and never answers it; the window closing interrupts the wait.
    StandInProxy proxy("> genmove\n");
    auto engine = proxy.engine();
    engine->start();
    ASSERT_TRUE(engine->alive());
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine->interrupt();
    });
    QStringList reply{"not ended"};
    try {
        reply = engine->send_cmd("genmove B", true, 20);
    } catch (const core::Error &) {
        reply.clear(); // an interrupt before the line went
    }
    window.join();
    EXPECT_TRUE(reply.isEmpty());
    // Without an interrupt the wait would run its 20 s and leave the connection up.
    EXPECT_FALSE(engine->alive());
}

TEST(KataGoProxyNotConnected, CommandsFailAndAnalysesAreEmpty) {
    KataGoProxyEngine engine("127.0.0.1", 1);
    EXPECT_EQ(message_of([&] { engine.send_cmd("name"); }), "Proxy engine not started");
    EXPECT_EQ(message_of([&] { engine.configure_board(9, 9); }), "Proxy engine not started");
    EXPECT_EQ(engine.board_width(), 9); // stored before it failed
    engine.set_max_visits(100);
    EXPECT_EQ(engine.current_max_visits(), std::nullopt);
    EXPECT_TRUE(engine.analyze("B").empty());
    EXPECT_TRUE(engine.analyze_detailed("B").empty());
    int port = 0;
    {
        core::net::LoopbackListener gone;
        port = gone.port();
    }
    KataGoProxyEngine refused("127.0.0.1", port);
    EXPECT_THROW(refused.start(), core::ConnectionError);
    EXPECT_FALSE(refused.connected());
}

// The window closing while the editor connects to a proxy that does not answer: the interrupt,
// before the connect or while it waits, ends it at once instead of after its 5 s, and holds until
// the engine is closed.
TEST(KataGoProxyNotConnected, AnInterruptEndsAConnectThatWaits) {
    testing::FullListener full;
    KataGoProxyEngine engine("127.0.0.1", full.port());
    std::thread window([&] { engine.interrupt(); });
    EXPECT_THROW(engine.start(), core::CancelledError);
    window.join();
    EXPECT_FALSE(engine.connected());
    EXPECT_EQ(message_of([&] { engine.start(); }),
              "Connection to 127.0.0.1:" + QString::number(full.port()) + " cancelled");
    engine.close();
}

TEST(KataGoProxyStalled, ALineTheProxyTakesNothingOfFailsByTheCommandsTimeOutAndDropsTheConnection) {
    core::net::LoopbackListener listener;
    KataGoProxyEngine engine("127.0.0.1", listener.port());
    Logged logged;
    logged.attach(engine);
    engine.start();
    std::optional<core::net::TcpConnection> peer = listener.accept(core::net::Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(peer);
    // The peer reads the first command, then stops reading.
    EXPECT_TRUE(engine.send_cmd("name", false).isEmpty());
    QByteArray first;
    while (!first.endsWith('\n'))
        ASSERT_EQ(peer->receive(first, core::net::Clock::now() + std::chrono::seconds(5)),
                  core::net::TcpConnection::ReceiveStatus::Data);
    EXPECT_EQ(first, "1 name\n");
    // Far more than the socket buffers of both ends hold.
    const QString huge(32 * 1024 * 1024, 'x');
    EXPECT_EQ(message_of([&] { engine.send_cmd("name " + huge, true, 0.05); }), "Send failed: Send timed out");
    EXPECT_FALSE(engine.connected());
    EXPECT_TRUE(logged.has(core::LogLevel::Error, "KataGoProxy: The proxy took nothing of '2 name " + QString(73, 'x') +
                                                      "' in time; dropping the connection"));
    EXPECT_EQ(message_of([&] { engine.send_cmd("name"); }), "Proxy engine not started");
}

} // namespace
} // namespace eklo::problems::katago
