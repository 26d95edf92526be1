/*
 * Runs a real bridge server against clients on the loopback address and checks how it takes on,
 * refuses, serves and drops them. The server calls back on its own thread; a recorder stores those
 * calls under a mutex, and the test's thread waits on it for a number of messages or statuses.
 * Most tests connect a client, send it through the hello and then look at both ends: the frames
 * the client reads and what the recorder holds. Statuses pile up for as long as a bridge lives, so
 * waits for them name running totals, while messages are taken out between cases.
 */
#include "eklo_core/errors.h"
#include "eklo_problems/lizzie_bridge/lizzie_bridge_server.h"
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"
#include "eklo_problems/lizzie_bridge/testing/bridge_test_client.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace eklo::problems::lizzie {
namespace {

using namespace std::chrono_literals;
using testing::BridgeTestClient;
using testing::frame_length;
using testing::frame_of;

// Bounds every wait, so that a fault fails the test instead of hanging it.
Clock::time_point bound() { return Clock::now() + 20s; }

// What the bridge's thread hands over, waited for from the test's thread.
struct Recorder {
    // Guards both lists below, which the bridge's thread fills while the test's thread waits.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QJsonObject> messages;
    QStringList statuses;

    void message(const QJsonObject &m) {
        std::lock_guard lock(mutex);
        messages.push_back(m);
        changed.notify_all();
    }
    void status(const QString &s) {
        std::lock_guard lock(mutex);
        statuses << s;
        changed.notify_all();
    }
    // The condition is tested before the first sleep, so messages that came before the call count
    // too. At the deadline the result is whether there are enough by then.
    bool wait_messages(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, bound(), [&] { return messages.size() >= n; });
    }
    // `n` counts from the start of the bridge, because statuses are never taken out.
    bool wait_status_count(const QString &s, int n) {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, bound(), [&] { return statuses.count(s) >= n; });
    }
    // Leaves the list empty under the same lock, so the next wait_messages counts from zero again.
    std::vector<QJsonObject> take_messages() {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }
};

struct Bridge {
    explicit Bridge(LizzieBridgeOptions options = {})
        : server([this](const QJsonObject &m) { recorder.message(m); },
                 [this](const QString &s) { recorder.status(s); }, std::move(options)) {}
    // Connects only; the caller decides what is sent first.
    BridgeTestClient client() { return BridgeTestClient(server.host(), server.port()); }
    // A client that has said its hello and been taken on.
    BridgeTestClient connected_client() {
        // Earlier connections have left the same status, so the wait is for one more than before.
        // With one client already served, before is 1 and the wait is for the second.
        const int before = int(recorder.statuses.count("Lizzie connected"));
        BridgeTestClient c = client();
        c.hello(server.token());
        EXPECT_TRUE(recorder.wait_status_count("Lizzie connected", before + 1));
        return c;
    }
    Recorder recorder; // before the server, whose thread calls it
    LizzieBridgeServer server;
};

QJsonObject open_sgf(const QString &sgf) { return {{"type", "open_sgf"}, {"sgf", sgf}}; }

TEST(LizzieBridgeServerTest, TheTokenIs43UrlSafeCharactersOfItsOwn) {
    // Both servers are alive at the same time, so neither the token nor the port may be shared.
    Bridge one, two;
    EXPECT_EQ(one.server.token().size(), 43);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(one.server.token()).hasMatch())
        << one.server.token().toStdString();
    EXPECT_NE(one.server.token(), two.server.token());
    EXPECT_EQ(one.server.host(), "127.0.0.1");
    EXPECT_GT(one.server.port(), 0);
    EXPECT_NE(one.server.port(), two.server.port());
}

TEST(LizzieBridgeServerTest, MessagesSentBeforeTheHelloFollowItInOrderAsCompactUtf8Frames) {
    // No client is there yet, so the four messages below have to be queued.
    Bridge b;
    EXPECT_FALSE(b.server.connected());
    for (const char *sgf : {"(;C[один])", "(;C[два])", "(;C[три])"}) b.server.send(open_sgf(QString::fromUtf8(sgf)));
    b.server.send({{"type", "open_sgf"}, {"protocol", "other/2"}}); // a protocol of its own is kept
    BridgeTestClient c = b.connected_client();
    EXPECT_TRUE(b.server.connected());
    QList<QByteArray> bodies;
    // A frame that does not come becomes "none", so the test fails in the comparisons below and
    // not by reading an empty optional.
    for (int i = 0; i < 4; ++i) bodies << c.read_body(bound()).value_or("none");
    // The whole body is compared, byte for byte: QJsonObject keeps its keys sorted, so the added
    // protocol comes first, there are no spaces, and the Cyrillic letters are not escaped.
    EXPECT_EQ(bodies[0],
              QString::fromUtf8(R"J({"protocol":"eklo-lizzie/1","sgf":"(;C[один])","type":"open_sgf"})J").toUtf8());
    EXPECT_EQ(QJsonDocument::fromJson(bodies[1])["sgf"].toString(), QString::fromUtf8("(;C[два])"));
    EXPECT_EQ(QJsonDocument::fromJson(bodies[2])["sgf"].toString(), QString::fromUtf8("(;C[три])"));
    EXPECT_EQ(QJsonDocument::fromJson(bodies[3])["protocol"].toString(), "other/2");
    // Once connected, a send goes straight out.
    b.server.send({{"type", "open_sgf"}, {"sgf", "(;)"}});
    EXPECT_EQ(c.read(bound()).value_or(QJsonObject{})["sgf"], "(;)");
}

TEST(LizzieBridgeServerTest, AConnectionWithoutTheRightHelloIsClosedAndTheNextOneIsServed) {
    Bridge b;
    // Queued before the refused clients come. None of them may use it up, as the last line of the
    // test checks.
    b.server.send(open_sgf("(;SZ[9])"));
    const QString token = b.server.token();
    // Has the right length and differs only in its last character, so a comparison that stops
    // early would let it in. The choice between A and B makes sure that it does differ.
    const QString one_off = token.left(42) + (token.endsWith('A') ? "B" : "A");
    // Each row is to fail for one reason. The padded hello and the one of type "status" carry the
    // right token, and the 64 MiB claim is followed by a single byte, so it has to be refused on
    // its length and not after waiting for the rest.
    const struct {
        const char *what;
        QByteArray bytes;
    } refused[] = {
        {"no token", frame_of(QJsonObject{{"type", "hello"}})},
        {"a wrong token", frame_of(QJsonObject{{"type", "hello"}, {"token", one_off}})},
        {"the token with more after it", frame_of(QJsonObject{{"type", "hello"}, {"token", token + "A"}})},
        {"the token as a prefix", frame_of(QJsonObject{{"type", "hello"}, {"token", token.left(20)}})},
        {"not a hello", frame_of(QJsonObject{{"type", "status"}, {"token", token}})},
        {"a hello claiming 64 MiB", frame_length(67108864) + "{"},
        {"a hello over 4 KiB", frame_of(QJsonObject{{"type", "hello"}, {"token", token}, {"pad", QString(4096, 'x')}})},
        {"a hello of length 0", frame_length(0)},
        {"a JSON array", frame_of(QByteArray("[1]"))},
        {"not JSON", frame_of(QByteArray("{\"type\":"))},
        {"an end before the frame does", frame_length(10) + "{}"},
    };
    int finished = 0;
    for (const auto &c : refused) {
        BridgeTestClient client = b.client();
        client.send_raw(c.bytes);
        // The short frame claims 10 bytes and brings 2. Only the end of the stream tells the
        // server that the rest will not come, so here the client ends the connection itself.
        if (QByteArray(c.what).startsWith("an end")) client.connection().shutdown();
        else EXPECT_TRUE(client.closed_by_server(bound())) << c.what;
        // Clients are served one after another, so the test waits until the server is done with
        // this one before it looks at the state or sends the next.
        EXPECT_TRUE(b.server.wait_for_finished_connections(++finished, bound())) << c.what;
        EXPECT_FALSE(b.server.connected()) << c.what;
    }
    // A refused client leaves no trace in the statuses, neither a connect nor a disconnect.
    EXPECT_TRUE(b.recorder.statuses.isEmpty()) << b.recorder.statuses.join(", ").toStdString();
    BridgeTestClient good = b.connected_client();
    EXPECT_EQ(good.read(bound()).value_or(QJsonObject{})["sgf"], "(;SZ[9])");
}

TEST(LizzieBridgeServerTest, AClientThatStaysSilentIsDroppedAtTheHelloTimeLimit) {
    LizzieBridgeOptions options;
    // Short, so that the test is quick. The good client at the end has to say its hello within the
    // same 50 ms.
    options.hello_timeout = 50ms;
    Bridge b(options);
    BridgeTestClient silent = b.client();
    EXPECT_TRUE(silent.closed_by_server(bound()));
    // A hello begun but not finished is dropped too.
    BridgeTestClient partial = b.client();
    // Claims 40 bytes and sends 7, so the server is left waiting in the middle of a frame.
    partial.send_raw(frame_length(40) + "{\"type\"");
    EXPECT_TRUE(partial.closed_by_server(bound()));
    BridgeTestClient good = b.connected_client();
    EXPECT_TRUE(b.server.connected());
}

TEST(LizzieBridgeServerTest, ASocketOfAnotherUserIsClosedBeforeItsHelloIsRead) {
    LizzieBridgeOptions options;
    // The check below holds references to these locals and runs on the bridge's thread. They are
    // declared before the bridge, so they are destroyed after it.
    std::promise<void> hello_sent;
    std::shared_future<void> sent = hello_sent.get_future().share();
    std::atomic<int> asked{0};
    std::atomic<qint64> unread_at_check{-1};
    // Runs on the bridge's thread and holds it until the test's thread has sent the hello. Run on
    // the test's thread it would wait for ever, since the promise is kept only further down.
    options.accept_peer = [&](const core::net::TcpConnection &connection) {
        ++asked;
        sent.wait(); // the hello lies in the socket now: none of it may have been read
        char probe[64];
        // MSG_PEEK copies the bytes and leaves them in the socket, so the look itself takes
        // nothing away.
        unread_at_check = ::recv(connection.fd(), probe, sizeof probe, MSG_PEEK);
        return false;
    };
    Bridge b(options);
    b.server.send(open_sgf("(;)"));
    BridgeTestClient c = b.client();
    c.hello(b.server.token());
    hello_sent.set_value();
    EXPECT_TRUE(c.closed_by_server(bound()));
    EXPECT_EQ(asked, 1);
    // The hello frame is 74 bytes long, a length of 4 and a JSON text of 70 with its 43-character
    // token, so it fills the probe of 64.
    EXPECT_EQ(unread_at_check, 64);
    EXPECT_FALSE(b.server.connected());
    // Turned away by the check, the client had sent the right token and still was never reported
    // as connected.
    EXPECT_TRUE(b.recorder.statuses.isEmpty());
}

TEST(LizzieBridgeServerTest, FramesAfterTheHelloReachTheCallbackOrEndTheConnection) {
    Bridge b;
    // Follows every frame under test, to show whether the connection is still read after it.
    const QJsonObject after{{"type", "status"}, {"message", "after"}};
    const struct {
        const char *what;
        QByteArray frame;
        std::optional<QJsonObject> delivered; // none: the connection ends
    } cases[] = {
        {"a status", frame_of(QJsonObject{{"type", "status"}, {"message", "ready"}}),
         QJsonObject{{"type", "status"}, {"message", "ready"}}},
        {"our protocol", frame_of(QJsonObject{{"type", "error"}, {"protocol", "eklo-lizzie/1"}}),
         QJsonObject{{"type", "error"}, {"protocol", "eklo-lizzie/1"}}},
        {"any type", frame_of(QJsonObject{{"type", "later"}}), QJsonObject{{"type", "later"}}},
        {"another protocol (skipped)", frame_of(QJsonObject{{"type", "status"}, {"protocol", "eklo-lizzie/2"}}), after},
        {"JSON with spaces", frame_of(QByteArray(" { \"type\" : \"status\" } ")), QJsonObject{{"type", "status"}}},
        {"a length of 0", frame_length(0), std::nullopt},
        {"a length past 64 MiB", frame_length(67108865), std::nullopt},
        {"a JSON text", frame_of(QByteArray("\"text\"")), std::nullopt},
        {"a JSON array", frame_of(QByteArray("[{}]")), std::nullopt},
        {"bytes that are not UTF-8", frame_of(QByteArray("{\"message\":\"\xff\xfe\"}")), std::nullopt},
    };
    int disconnected = 0;
    for (const auto &c : cases) {
        BridgeTestClient client = b.connected_client();
        // Both frames go out in one send, so the server may find the second already waiting when
        // it has dealt with the first.
        client.send_raw(c.frame + frame_of(after));
        if (c.delivered) {
            // A skipped frame leaves only `after`, which is then both the front and the back of
            // the list. Otherwise the frame itself comes first and `after` second.
            ASSERT_TRUE(b.recorder.wait_messages(*c.delivered == after ? 1 : 2)) << c.what;
            std::vector<QJsonObject> got = b.recorder.take_messages();
            EXPECT_EQ(got.front(), *c.delivered) << c.what;
            EXPECT_EQ(got.back(), after) << c.what;
            client.close();
        } else {
            EXPECT_TRUE(client.closed_by_server(bound())) << c.what;
        }
        // Waiting for the disconnect first gives the check below its meaning: this connection is
        // over, so a message it should not have delivered would be in the list by now.
        EXPECT_TRUE(b.recorder.wait_status_count("Lizzie disconnected", ++disconnected)) << c.what;
        EXPECT_TRUE(b.recorder.take_messages().empty()) << c.what;
    }
}

TEST(LizzieBridgeServerTest, AFrameOfExactly64MiBIsAcceptedAndALargerPayloadIsNotSent) {
    Bridge b;
    const QByteArray head = R"({"type":"status","message":")";
    const QByteArray tail = R"("})";
    BridgeTestClient client = b.connected_client();
    // The head and the tail take 30 bytes of the 67108864, and the letters fill the rest. One byte
    // more is refused in the test above.
    client.send_raw(frame_of(head + QByteArray(67108864 - head.size() - tail.size(), 'x') + tail));
    ASSERT_TRUE(b.recorder.wait_messages(1));
    EXPECT_EQ(b.recorder.take_messages().front()["message"].toString().size(), 67108864 - head.size() - tail.size());

    try {
        // The text alone is as long as the largest payload, so the JSON around it takes the
        // message past the limit.
        b.server.send({{"type", "open_sgf"}, {"sgf", QString(67108864, 'x')}});
        ADD_FAILURE() << "sent";
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), "Lizzie bridge message is too large");
    }
    b.server.send(open_sgf("(;)"));
    EXPECT_EQ(client.read(bound()).value_or(QJsonObject{})["sgf"], "(;)"); // nothing went before it
}

TEST(LizzieBridgeServerTest, AFrameLizzieTakesNothingOfWaitsForTheNextClient) {
    LizzieBridgeOptions options;
    // The server gives up on a client that takes nothing after this time, which keeps the blocked
    // send below short.
    options.send_timeout = 200ms;
    Bridge b(options);
    BridgeTestClient stuck = b.connected_client(); // says its hello, then never reads
    const QString big(16 * 1024 * 1024, 'x');      // more than the socket buffers hold unread
    b.server.send(open_sgf(big));                  // returns: the frame goes back to the queue
    EXPECT_FALSE(b.server.connected());
    // The failed send also ends the stuck client's connection, and this makes room for the next
    // one.
    EXPECT_TRUE(b.recorder.wait_status_count("Lizzie disconnected", 1));
    b.server.send(open_sgf("(;)"));
    // The next Lizzie reads as it says its hello, and gets both in order. It reads as the test's
    // thread is scheduled, which on a loaded machine can leave it more than the stuck one's limit
    // between two reads: it has the usual limit.
    b.server.set_send_timeout(LizzieBridgeOptions{}.send_timeout);
    BridgeTestClient next = b.client();
    std::vector<QJsonObject> got;
    // The reader has to run beside the hello: the big frame does not fit the socket buffers, so
    // the server can finish sending it only while somebody reads. `got` belongs to the reader
    // until join().
    std::thread reader([&] {
        for (int i = 0; i < 2; ++i) got.push_back(next.read(bound()).value_or(QJsonObject{}));
    });
    next.hello(b.server.token());
    reader.join();
    ASSERT_EQ(got.size(), 2u);
    // The frame comes whole and from its start, with nothing missing that the stuck client might
    // have been sent.
    EXPECT_EQ(got[0]["sgf"].toString().size(), big.size());
    EXPECT_EQ(got[1]["sgf"], "(;)");
}

TEST(LizzieBridgeServerTest, ASecondClientIsServedOnlyAfterTheFirstLeaves) {
    Bridge b;
    BridgeTestClient first = b.connected_client();
    // The connection and its hello succeed while the first client is still served; they wait at
    // the server's end until its turn comes.
    BridgeTestClient second = b.client();
    second.hello(b.server.token());
    // Goes to the first client, the only one taken on so far.
    b.server.send(open_sgf("(;C[first])"));
    EXPECT_EQ(first.read(bound()).value_or(QJsonObject{})["sgf"], "(;C[first])");
    first.close();
    ASSERT_TRUE(b.recorder.wait_status_count("Lizzie connected", 2));
    b.server.send(open_sgf("(;C[second])"));
    EXPECT_EQ(second.read(bound()).value_or(QJsonObject{})["sgf"], "(;C[second])");
    // The order shows that the first was reported gone before the second was reported connected.
    EXPECT_EQ(b.recorder.statuses, (QStringList{"Lizzie connected", "Lizzie disconnected", "Lizzie connected"}));
}

TEST(LizzieBridgeServerTest, ClosingEndsTheConnectionAndTheThread) {
    // Once with the server reading frames, and once with it still waiting for the hello.
    for (const bool said_hello : {true, false}) {
        // A promise can be kept only once, so every round has a new one and makes a single
        // connection.
        std::promise<void> accepted;
        LizzieBridgeOptions options;
        options.accept_peer = [&](const core::net::TcpConnection &) {
            accepted.set_value();
            return true;
        };
        Bridge b(options);
        std::optional<BridgeTestClient> client;
        if (said_hello) client.emplace(b.connected_client());
        else client.emplace(b.client());
        // Needed for the client without a hello, whose connect can return before the server has
        // accepted it. For the other one the wait is already over.
        accepted.get_future().wait(); // the thread waits in the hello or the read loop
        b.server.close();             // and is joined
        EXPECT_FALSE(b.server.connected());
        EXPECT_TRUE(client->closed_by_server(bound())) << said_hello;
        // A connection closed during its hello counts as finished just like one that was taken on.
        EXPECT_EQ(b.server.finished_connections(), 1);
        b.server.close();               // again: nothing
        b.server.send(open_sgf("(;)")); // queued, never sent
        EXPECT_FALSE(b.server.connected());
    }
}

} // namespace
} // namespace eklo::problems::lizzie
