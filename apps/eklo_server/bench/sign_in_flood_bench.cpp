// An honest sign-in while a flood of wrong-password sign-ins keeps the password hashes busy: 256
// connections at once from 64 or 256 loopback addresses, the addresses in one /24 network or each
// in a /24 of its own, against a plain HTTP server in this process with the production hash cost
// and the hash pool the server sizes for itself. The sign-in back-off is lifted, so every request
// of the flood costs a hash (as a flood from many names and addresses does). Counters: the honest
// sign-in's p50 and p99 (ms) over its tries (each from an address of its own that has not signed
// in lately), the flood's requests answered and refused (429).
// Run it pinned to the processors it may use, e.g. taskset -c 0-7.
#include "apps/eklo_server/testing/test_server.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace et = eklo::server::testing;
using Clock = std::chrono::steady_clock;

constexpr int FLOOD_CONNECTIONS = 256;
constexpr int HONEST_TRIES = 6;

// One sign-in over a connection of its own from `source`; the answer's status (0: none).
int sign_in(int port, const std::string &source, const std::string &username, const std::string &password) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    int status = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        const std::string body = R"({"username": ")" + username + R"(", "password": ")" + password + R"("})";
        const std::string request = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    "Connection: close\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char head[16] = {};
            size_t got = 0;
            while (got < 12) {
                const ssize_t n = ::recv(fd, head + got, 12 - got, 0);
                if (n <= 0) break;
                got += size_t(n);
            }
            if (got >= 12) status = std::atoi(head + 9);
            char rest[4096];
            while (::recv(fd, rest, sizeof rest, 0) > 0) {
            }
        }
    }
    ::close(fd);
    return status;
}

// The flood's addresses: in one /24 (127.10.0.x) or each in a /24 of its own (127.11+.y.1).
std::string flood_address(int i, bool spread) {
    if (!spread) return "127.10.0." + std::to_string(i % 256);
    return "127." + std::to_string(11 + i / 256) + "." + std::to_string(i % 256) + ".1";
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void sign_in_under_flood(benchmark::State &state) {
    const int addresses = int(state.range(0));
    const bool spread = state.range(1) != 0;
    et::TestServerOptions options;
    options.tls = false;
    options.pbkdf2_iterations = 600000;
    options.hash_threads = 0; // the server's own sizing
    options.hashes_per_address = 0;
    options.tune_config = [](eklo::server::ServerConfig &config) {
        config.login_limits.max_failures_per_name = 1000000000;
        config.login_limits.max_failures_per_address = 1000000000;
        config.login_limits.max_failures_per_name_all_addresses = 1000000000;
    };
    options.tune_http = [](eklo::server::HttpServerOptions &o) { o.max_connections_per_address = 1000; };
    et::TestServer server(options);
    server.add_user("honest", "right-password");
    for (int i = 0; i < 16; ++i) server.add_user(QStringLiteral("victim%1").arg(i), "their-password");

    std::atomic<bool> stop{false};
    std::atomic<long> answered{0}, refused{0};
    std::vector<std::thread> flood;
    if (addresses > 0) {
        for (int c = 0; c < FLOOD_CONNECTIONS; ++c)
            flood.emplace_back([&, c] {
                const std::string source = flood_address(c % addresses, spread);
                const std::string name = "victim" + std::to_string(c % 16);
                while (!stop) {
                    const int status = sign_in(server.port(), source, name, "wrong-password");
                    if (status == 429) {
                        // The flood's own processor time would not be the server's: a refused
                        // connection waits a moment (still thousands of tries a second in all).
                        ++refused;
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    } else if (status != 0) {
                        ++answered;
                    }
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the queue fills
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        for (int i = 0; i < HONEST_TRIES; ++i) {
            const auto start = Clock::now();
            // Each try is a user who has not signed in lately, from a network of its own.
            const std::string source = "127.200." + std::to_string(i) + ".1";
            const int status = sign_in(server.port(), source, "honest", "right-password");
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (status != 200) state.SkipWithError("the honest sign-in was refused");
        }
    }
    stop = true;
    for (std::thread &t : flood) t.join();
    state.counters["honest_p50_ms"] = percentile(latencies, 0.5);
    state.counters["honest_p99_ms"] = percentile(latencies, 0.99);
    state.counters["flood_answered"] = double(answered);
    state.counters["flood_refused"] = double(refused);
}

} // namespace

BENCHMARK(sign_in_under_flood)
    ->ArgNames({"addresses", "spread"})
    ->Args({0, 0})
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({64, 1})
    ->Args({256, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
