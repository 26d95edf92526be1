// The bridge over loopback: a small frame's round trip (Lizzie's frame read, handed over and
// answered), a 9.4 MB SGF frame each way, and the check of the peer socket's owner.
#include "eklo_core/net/loopback_listener.h"
#include "eklo_core/net/socket_owner.h"
#include "eklo_problems/lizzie_bridge/lizzie_bridge_server.h"
#include "eklo_problems/lizzie_bridge/testing/bridge_test_client.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using eklo::problems::lizzie::Clock;
using eklo::problems::lizzie::LizzieBridgeServer;
using eklo::problems::lizzie::testing::BridgeTestClient;
using eklo::problems::lizzie::testing::frame_of;
using namespace std::chrono_literals;

// Measured from each call, so every wait gets its own 30 s.
Clock::time_point bound() { return Clock::now() + 30s; }

// A Go game record of about `bytes` bytes.
QString big_sgf(qsizetype bytes) {
    // The size counts UTF-16 units, not bytes, so the Cyrillic comment makes the UTF-8 form
    // slightly longer. Each move adds six units: i = 0 gives ;B[aa], i = 1 gives ;W[ba] and i = 19
    // gives ;W[ab].
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]C[Партия]");
    const QString letters = QStringLiteral("abcdefghijklmnopqrs");
    for (int i = 0; sgf.size() < bytes; ++i)
        sgf += QStringLiteral(";%1[%2%3]").arg(i % 2 ? 'W' : 'B').arg(letters[i % 19]).arg(letters[(i / 19) % 19]);
    return sgf + ')';
}

// Lets the benchmark's thread wait for callbacks that run on the bridge's thread.
struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    void add() {
        std::lock_guard lock(mutex);
        ++seen;
        changed.notify_all();
    }
    // Testing the running total under the mutex means a notification sent before the wait began is
    // not lost. The wait also returns when the time limit passes.
    void wait(int n) {
        std::unique_lock lock(mutex);
        changed.wait_until(lock, bound(), [&] { return seen >= n; });
    }
};

void BM_BridgeSmallFrameRoundTrip(benchmark::State &state) {
    // The callback needs the server it is passed to, so it goes through a pointer filled in after
    // construction. No message can reach it earlier, because the client needs the server's token
    // first.
    LizzieBridgeServer *server_ptr = nullptr;
    LizzieBridgeServer server([&](const QJsonObject &) { server_ptr->send({{"type", "open_sgf"}, {"sgf", "(;)"}}); });
    server_ptr = &server;
    BridgeTestClient client(server.host(), server.port());
    client.hello(server.token());
    const QByteArray status = frame_of(QJsonObject{{"type", "status"}, {"message", "ready"}});
    for (auto _ : state) {
        client.send_raw(status);
        benchmark::DoNotOptimize(client.read_body(bound()));
    }
}
BENCHMARK(BM_BridgeSmallFrameRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BridgeLargeSgfFromLizzie(benchmark::State &state) {
    // Declared before the server so that it is destroyed after it: the server's destructor joins
    // the thread that calls add().
    Counter received;
    LizzieBridgeServer server([&](const QJsonObject &m) {
        benchmark::DoNotOptimize(m);
        received.add();
    });
    BridgeTestClient client(server.host(), server.port());
    client.hello(server.token());
    // Built once outside the loop, so the timing leaves out making the record and encoding it.
    const QByteArray frame = frame_of(QJsonObject{{"type", "return_sgf"}, {"sgf", big_sgf(9400000)}});
    state.counters["frame_bytes"] = double(frame.size());
    int n = 0;
    for (auto _ : state) {
        client.send_raw(frame);
        // The counter is never reset, so iteration n waits for a total of n, which keeps one frame
        // in flight at a time.
        received.wait(++n);
    }
}
BENCHMARK(BM_BridgeLargeSgfFromLizzie)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BridgeLargeSgfToLizzie(benchmark::State &state) {
    LizzieBridgeServer server([](const QJsonObject &) {});
    BridgeTestClient client(server.host(), server.port());
    client.hello(server.token());
    // Only the object is prepared here; send() encodes it anew in each iteration, so that cost is
    // part of the timing.
    const QJsonObject message{{"type", "open_sgf"}, {"sgf", big_sgf(9400000)}};
    for (auto _ : state) {
        // Lizzie reads while the editor writes: the frame is larger than the socket buffers.
        std::thread reader([&] { benchmark::DoNotOptimize(client.read_body(bound())); });
        server.send(message);
        // Joining makes the iteration last until the read ends, and keeps two readers from using
        // the client at once.
        reader.join();
    }
}
BENCHMARK(BM_BridgeLargeSgfToLizzie)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BridgePeerOwnerCheck(benchmark::State &state) {
    eklo::core::net::LoopbackListener listener;
    // One thread can do both ends, since the system completes a loopback connect from the listen
    // backlog before accept is called.
    auto client = eklo::core::net::TcpConnection::connect_to("127.0.0.1", listener.port(), 2s);
    auto accepted = listener.accept(bound());
    for (auto _ : state) benchmark::DoNotOptimize(eklo::core::net::peer_is_same_user(*accepted));
}
BENCHMARK(BM_BridgePeerOwnerCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
