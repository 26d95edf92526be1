/*
 * Drives real loopback connections through sending, receiving, shutdown and close, and pins the
 * outcome of each: data, timeout, closed end or exception. Pair supplies two connected ends, and a
 * second thread is used where one side must wait or drain while the other acts. Deadlines are
 * points on Clock and stall limits are durations, so the argument's type picks the kind of limit
 * send_all applies.
 */
#include "eklo_core/errors.h"
#include "eklo_core/net/loopback_listener.h"

#include <gtest/gtest.h>

#include <thread>

namespace eklo::core::net {
namespace {

using namespace std::chrono_literals;

// Computed at each call, so every receive in a loop gets a fresh two seconds.
Clock::time_point soon() { return Clock::now() + 2s; }

// Members are initialised in the order they are declared, and the order matters: the listener must
// exist before the client asks for its port, and the client must be connecting before accept waits
// for it.
struct Pair {
    LoopbackListener listener;
    TcpConnection client = TcpConnection::connect_to("127.0.0.1", listener.port(), 2s);
    TcpConnection server = std::move(*listener.accept(soon()));
};

TEST(TcpConnectionTest, BytesTravelBothWaysAndAnEndIsSeenAsClosed) {
    Pair pair;
    pair.client.send_all("hello\n");
    // TCP keeps no message borders, so the six bytes may arrive in several pieces; receive appends
    // each one.
    QByteArray got;
    while (got.size() < 6) ASSERT_EQ(pair.server.receive(got, soon()), TcpConnection::ReceiveStatus::Data);
    EXPECT_EQ(got, "hello\n");
    EXPECT_EQ(pair.client.peer_port(), pair.listener.port());
    pair.server.close();
    QByteArray rest;
    EXPECT_EQ(pair.client.receive(rest, soon()), TcpConnection::ReceiveStatus::Closed);
    EXPECT_TRUE(rest.isEmpty());
}

TEST(TcpConnectionTest, AReceiveGivesUpAtItsDeadlineWithNothingAppended) {
    Pair pair;
    QByteArray got = "kept";
    EXPECT_EQ(pair.client.receive(got, Clock::now() + 20ms), TcpConnection::ReceiveStatus::Timeout);
    EXPECT_EQ(got, "kept");
    // A deadline already past still takes what is there.
    pair.server.send_all("x");
    while (pair.client.receive(got, soon()) != TcpConnection::ReceiveStatus::Data) {
    }
    EXPECT_EQ(got, "keptx");
}

TEST(TcpConnectionTest, AShutdownEndsAReceiveWaitingOnAnotherThread) {
    Pair pair;
    // Starts as Data, so the check for Closed cannot pass on the initial value.
    TcpConnection::ReceiveStatus seen = TcpConnection::ReceiveStatus::Data;
    std::thread reader([&] {
        QByteArray got;
        seen = pair.server.receive(got, Clock::now() + 60s);
    });
    // This may run before the reader has begun to receive; the result has to be Closed in either
    // order.
    pair.server.shutdown();
    reader.join();
    EXPECT_EQ(seen, TcpConnection::ReceiveStatus::Closed);
    EXPECT_TRUE(pair.server.is_open()); // the descriptor stays until its owner closes it
    QByteArray rest;
    EXPECT_EQ(pair.client.receive(rest, soon()), TcpConnection::ReceiveStatus::Closed);
}

TEST(TcpConnectionTest, ASendGivesUpOnceThePeerHasTakenNothingForItsStallLimit) {
    // Far more than the socket buffers of both ends hold while nobody reads.
    const QByteArray big(32 * 1024 * 1024, 'x');
    Pair stuck;
    EXPECT_THROW(stuck.server.send_all(big, 50ms), TimeoutError);
    // A peer that keeps reading takes it all, however long that takes in all.
    Pair reading;
    // Only the reader writes this while it runs, and it is read after join, so no lock is needed.
    qsizetype taken = 0;
    std::thread reader([&] {
        QByteArray got;
        while (reading.client.receive(got, soon(), 1 << 20) == TcpConnection::ReceiveStatus::Data) {
            taken += got.size();
            got.clear();
        }
    });
    EXPECT_NO_THROW(reading.server.send_all(big, 2000ms));
    // Ends the stream, so the reader gets Closed after the last queued byte instead of waiting out
    // its deadline.
    reading.server.shutdown();
    reader.join();
    EXPECT_EQ(taken, big.size());
}

TEST(TcpConnectionTest, ASendWithADeadlineGoesWhileThereIsRoomAndGivesUpAtTheDeadlineWhenThereIsNone) {
    Pair stuck;
    // A deadline gone by does not hold up bytes the buffers have room for.
    EXPECT_NO_THROW(stuck.server.send_all("x", Clock::now() - 1s));
    QByteArray got;
    ASSERT_EQ(stuck.client.receive(got, soon()), TcpConnection::ReceiveStatus::Data);
    EXPECT_EQ(got, "x");
    // The client reads nothing more: far more than the buffers hold cannot go.
    const QByteArray big(32 * 1024 * 1024, 'x');
    EXPECT_THROW(stuck.server.send_all(big, Clock::now() + 50ms), TimeoutError);
}

TEST(TcpConnectionTest, ClosedSocketsAndRefusedConnectionsAreErrors) {
    TcpConnection none;
    QByteArray got;
    EXPECT_EQ(none.receive(got, soon()), TcpConnection::ReceiveStatus::Error);
    EXPECT_THROW(none.send_all("x"), OSError);
    int port = 0;
    {
        // The inner scope destroys the listener before the connect, which leaves a port number
        // nobody listens on.
        LoopbackListener gone;
        port = gone.port();
    }
    EXPECT_THROW(TcpConnection::connect_to("127.0.0.1", port, 2s), ConnectionError);
    EXPECT_THROW(TcpConnection::connect_to("no-such-host.invalid", 1, 2s), ConnectionError);
}

TEST(LoopbackListenerTest, AcceptEndsAtItsDeadlineOrWhenClosedFromAnotherThread) {
    LoopbackListener listener;
    EXPECT_GT(listener.port(), 0);
    EXPECT_FALSE(listener.accept(Clock::now() + 10ms).has_value());
    // Starts engaged, so finding it empty later proves that the waiter assigned it.
    std::optional<TcpConnection> accepted = TcpConnection();
    std::thread waiter([&] { accepted = listener.accept(Clock::now() + 60s); });
    listener.close();
    waiter.join();
    EXPECT_FALSE(accepted.has_value());
    EXPECT_FALSE(listener.accept(Clock::now() + 60s).has_value());
}

} // namespace
} // namespace eklo::core::net
