// The server under load on loopback: 8, 64 and 256 clients, each on one kept-alive HTTPS
// connection, alternately listing its library and downloading a 64 KiB book package. The server
// runs in a child process, so its memory is measured alone. Counters: latency p50/p99/max (ms),
// errors, requests per second, the processors the server kept busy, and its peak and current
// resident memory (MiB).
#include "apps/eklo_server/testing/test_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct ServerProcess {
    pid_t pid = -1;
    int to_child = -1;
    std::string base_url;
    std::string ca_path;
};
ServerProcess server_process;

constexpr int REQUESTS_PER_RUN = 6000;
constexpr int PACKAGE_BYTES = 64 * 1024;

// Runs in the child: serves until the parent closes the pipe.
[[noreturn]] void run_server(int from_parent, int to_parent) {
    int argc = 1;
    char name[] = "eklo_server_load";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    eklo::server::testing::TestServerOptions options;
    options.tune_http = [](eklo::server::HttpServerOptions &o) {
        o.max_connections_per_address = 2048;
        o.idle_timeout_ms = 60000;
    };
    eklo::server::testing::TestServer server(options);
    server.add_user("bench", "bench-pass", {}, true);
    QFile package(server.package_dir() + "/Eklo_Book_1.eklo-book");
    package.open(QIODevice::WriteOnly);
    QByteArray bytes(PACKAGE_BYTES, '\0');
    QRandomGenerator generator(7);
    for (char &b : bytes) b = char(generator.bounded(256));
    package.write(bytes);
    package.close();
    const std::string hello = server.base_url().toStdString() + "\n" + server.ca_cert_path().toStdString() + "\n";
    (void)!::write(to_parent, hello.data(), hello.size());
    char c;
    while (::read(from_parent, &c, 1) > 0) {
    }
    server.stop();
    _exit(0);
}

double rss_mib(const char *field) {
    std::ifstream status("/proc/" + std::to_string(server_process.pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

// The server's processor time so far, in seconds (user and system).
double server_cpu_seconds() {
    std::ifstream stat("/proc/" + std::to_string(server_process.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

std::unique_ptr<httplib::Client> make_client() {
    auto c = std::make_unique<httplib::Client>(server_process.base_url);
    c->set_ca_cert_path(server_process.ca_path.c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

void server_load(benchmark::State &state) {
    const int clients = int(state.range(0));
    const int per_client = std::max(20, REQUESTS_PER_RUN / clients);
    std::string token;
    std::string download_path;
    {
        auto c = make_client();
        const auto login = c->Post("/api/auth/login", R"({"username": "bench", "password": "bench-pass"})",
                                   "application/json");
        if (!login || login->status != 200) {
            state.SkipWithError("cannot sign in");
            return;
        }
        token = QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                    .object()
                    .value("token")
                    .toString()
                    .toStdString();
        const auto link = c->Get("/api/reader/books/1/package", {{"Authorization", "Bearer " + token}});
        if (!link || link->status != 200) {
            state.SkipWithError("no package link");
            return;
        }
        const QString url =
            QJsonDocument::fromJson(QByteArray::fromStdString(link->body)).object().value("url").toString();
        download_path = url.mid(url.indexOf("/api/")).toStdString();
    }
    for (auto _ : state) {
        std::vector<double> latencies;
        std::mutex latencies_mutex;
        std::atomic<int> errors{0};
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t)
            threads.emplace_back([&, t] {
                auto c = make_client();
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                // The connection and its handshake are made before the clock starts.
                if (!c->Get("/api/health")) ++errors;
                ++ready;
                while (!go) std::this_thread::yield();
                std::vector<double> own;
                own.reserve(size_t(per_client));
                for (int i = 0; i < per_client; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const bool list = (i + t) % 2 == 0;
                    const auto r = list ? c->Get("/api/library", auth) : c->Get(download_path);
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                                          .count();
                    if (!r || r->status != 200 || (!list && r->body.size() != size_t(PACKAGE_BYTES))) ++errors;
                    own.push_back(ms);
                }
                std::lock_guard lock(latencies_mutex);
                latencies.insert(latencies.end(), own.begin(), own.end());
            });
        while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double cpu_before = server_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        go = true;
        for (auto &t : threads) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        std::sort(latencies.begin(), latencies.end());
        const auto at = [&](double q) {
            return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))];
        };
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = latencies.back();
        state.counters["p99_over_p50"] = at(0.99) / std::max(at(0.50), 1e-6);
        state.counters["errors"] = errors.load();
        state.counters["requests_per_s"] = double(latencies.size()) / seconds;
        state.counters["server_cores_busy"] = (server_cpu_seconds() - cpu_before) / seconds;
        state.counters["server_rss_mib"] = rss_mib("VmRSS:");
        state.counters["server_peak_rss_mib"] = rss_mib("VmHWM:");
    }
}

BENCHMARK(server_load)->Arg(8)->Arg(64)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return 1;
    // The server starts before any thread of this process, so the fork is clean.
    server_process.pid = ::fork();
    if (server_process.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        run_server(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    server_process.to_child = down[1];
    std::string hello;
    char c;
    while (std::count(hello.begin(), hello.end(), '\n') < 2 && ::read(up[0], &c, 1) == 1) hello.push_back(c);
    const auto newline = hello.find('\n');
    if (newline == std::string::npos) return 1;
    server_process.base_url = hello.substr(0, newline);
    server_process.ca_path = hello.substr(newline + 1, hello.size() - newline - 2);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(server_process.to_child);
    int status = 0;
    ::waitpid(server_process.pid, &status, 0);
    return 0;
}
