// The server under load on loopback: 8, 64 and 256 clients, each on one kept-alive HTTPS
// connection, alternately listing its library and downloading a 64 KiB book package. Half the
// clients ask for a fresh download link before each download (a request timed of its own); the
// other half reuse one ticket each. The server runs in a child process, so its memory is measured
// alone. Counters: latency p50/p99/max (ms) of the mix and of each kind, errors, requests per
// second, the processors the server kept busy, and its peak and current resident memory (MiB).
// server_new_connections: clients that each make a fresh HTTPS connection (a full handshake) per
// request, for handshakes per second and the new-connection latency under that load.
// A further case runs the 64 clients beside 300 slow readers from five other loopback addresses,
// each reading 16 KiB of an 8 MiB package every 5 s; the readers stop with the case.
// server_stored_pdf_readers: 40 readers from five addresses read a 32 MiB PDF stored in the
// bookshelf at 2 KiB/s for 10 s; counters: the server's peak resident memory while they read and
// its resident memory once they have closed (MiB), and the readers that were served.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the parent knows of the forked server. main() fills it from fork() and the child's greeting
// before any benchmark runs; the client threads only read it, so it needs no lock.
struct ServerProcess {
    pid_t pid = -1;
    // Write end of the pipe the child waits on; closing it is the signal to stop.
    int to_child = -1;
    std::string base_url;
    std::string ca_path;
};
ServerProcess server_process;

constexpr int REQUESTS_PER_RUN = 20000;
constexpr int PACKAGE_BYTES = 64 * 1024;
// At 16 KiB every 5 s this takes 512 reads, over 42 minutes, so no slow reader reaches the end of
// it during a case.
constexpr int SLOW_PACKAGE_BYTES = 8 * 1024 * 1024;
constexpr int SLOW_READERS = 300;
constexpr int STORED_PDF_BYTES = 32 * 1024 * 1024;
constexpr int PDF_READERS = 40;
// Linux treats the whole 127.x.x.x range as loopback, so binding to these needs no setup, and the
// server sees five separate peers: 60 of the 300 slow readers, or 8 of the 40 PDF readers, on
// each.
const char *const SLOW_SOURCES[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};

// Runs in the child: serves until the parent closes the pipe.
[[noreturn]] void run_server(int from_parent, int to_parent) {
    // QCoreApplication keeps references to argc and argv, so both must outlive it; being declared
    // first, they do.
    int argc = 1;
    char name[] = "eklo_server_load";
    char *argv[] = {name, nullptr};
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    // A bookshelf with one book whose PDF is stored in the file.
    const QString shelf = QDir::temp().filePath(QStringLiteral("eklo_server_load_%1.sqlite").arg(::getpid()));
    {
        // The block ends the life of db and q before removeDatabase(), which expects no handle or
        // query on the connection to remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_shelf"));
        db.setDatabaseName(shelf);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT, pdf BLOB)"));
        q.prepare(QStringLiteral("INSERT INTO books (book_id, book_name, pdf) VALUES (3, 'Stored', ?)"));
        // Just 32 MiB of one letter: the readers count bytes and never parse them as a PDF.
        q.addBindValue(QByteArray(STORED_PDF_BYTES, 'p'));
        q.exec();
        // Drops the query's hold on the connection before it is closed.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_shelf"));
    eklo::server::testing::TestServerOptions options;
    options.bookshelf_path = shelf;
    options.tune_http = [](eklo::server::HttpServerOptions &o) {
        // Every client of a case comes from one address.
        o.max_connections_per_address = 2048;
        o.max_downloads_per_address = 2048;
        // Longer than the 5 s a slow reader rests between two reads, so resting alone does not
        // reach the limit.
        o.idle_timeout_ms = 60000;
    };
    eklo::server::testing::TestServer server(options);
    // The same name and password as in sign_in().
    server.add_user("bench", "bench-pass", {}, true);
    QFile package(server.package_dir() + "/Eklo_Book_1.eklo-book");
    package.open(QIODevice::WriteOnly);
    QByteArray bytes(PACKAGE_BYTES, '\0');
    // A constant seed gives the package the same bytes in every run.
    QRandomGenerator generator(7);
    for (char &b : bytes) b = char(generator.bounded(256));
    package.write(bytes);
    package.close();
    // Book 1 is what the measured clients download; book 2 is for the slow readers.
    QFile slow(server.package_dir() + "/Eklo_Book_2.eklo-book");
    slow.open(QIODevice::WriteOnly);
    slow.write(QByteArray(SLOW_PACKAGE_BYTES, 'x'));
    slow.close();
    // Two lines, the base URL and the CA path, which main() waits for. They are sent only after
    // the user, shelf and packages exist, so no benchmark can start too early.
    const std::string hello = server.base_url().toStdString() + "\n" + server.ca_cert_path().toStdString() + "\n";
    (void)!::write(to_parent, hello.data(), hello.size());
    char c;
    // Blocks until end of file, when the parent closes its end or exits; bytes that do arrive are
    // ignored. This works only because the child has closed its own copy of the write end.
    while (::read(from_parent, &c, 1) > 0) {
    }
    server.stop();
    QFile::remove(shelf);
    // Ends the forked copy without running destructors or exit handlers, so the server is stopped
    // and the shelf removed by hand first.
    _exit(0);
}

// Returns the value of the line in the process status that starts with `field`, colon included, or
// 0 if there is none. The kernel gives kB: "VmRSS: 20480 kB" is read as 20480, as stod() skips the
// blanks and stops at the unit, and becomes 20 MiB.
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
    // The second field is the program name in brackets, which may itself hold blanks or brackets,
    // so counting starts after the last ')'. Skipping two characters lands on field 3.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a second
    // make 2.0 s.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The certificate is checked against the test server's own CA file. The connection itself opens
// with the first request, so callers that want the handshake outside their timing must send one
// beforehand.
std::unique_ptr<httplib::Client> make_client() {
    auto c = std::make_unique<httplib::Client>(server_process.base_url);
    c->set_ca_cert_path(server_process.ca_path.c_str());
    c->enable_server_certificate_verification(true);
    c->set_keep_alive(true);
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

// Returns an empty string when the request fails, the status is not 200 or the token is missing;
// the benchmarks then skip themselves. One token is shared by all clients of a case.
std::string sign_in() {
    auto c = make_client();
    const auto login = c->Post("/api/auth/login", R"({"username": "bench", "password": "bench-pass"})",
                               "application/json");
    if (!login || login->status != 200) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
        .object()
        .value("token")
        .toString()
        .toStdString();
}

// A fresh download ticket's path for the book, or empty.
std::string download_path(httplib::Client &c, const std::string &token, int book) {
    const auto link = c.Get("/api/reader/books/" + std::to_string(book) + "/package",
                            {{"Authorization", "Bearer " + token}});
    if (!link || link->status != 200) return {};
    const QString url = QJsonDocument::fromJson(QByteArray::fromStdString(link->body)).object().value("url").toString();
    // Cuts scheme, host and port off, leaving the path from "/api/" on, which fits both httplib's
    // Get() and the request line slow_reader() writes itself. A missing url stays empty.
    return url.mid(url.indexOf("/api/")).toStdString();
}

int server_port() { return std::stoi(server_process.base_url.substr(server_process.base_url.rfind(':') + 1)); }

// A reader that takes `piece` bytes every `nap_ms` from its own connection, from `source`, until
// `stop`; refused (503), it tries again a second later. `headers` go with the request.
void slow_reader(const char *source, const std::string &path, SSL_CTX *ctx, const std::atomic<bool> &stop,
                 std::atomic<int> &reading, int piece = 16384, int nap_ms = 5000, const std::string &headers = {}) {
    // Sleeps in slices of 50 ms so that `stop` is noticed quickly: 5000 ms is 100 slices, and
    // anything under 50 ms is no sleep at all.
    const auto nap = [&](int ms) {
        for (int i = 0; i < ms / 50 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    while (!stop) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free one and only the source address is fixed.
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(server_port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A read gives up after one second without data, so a stalled thread still gets to look at
        // `stop`.
        const timeval timeout{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        SSL *ssl = nullptr;
        bool held = false;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            // The last CRLF closes the header block, so each line in `headers` must bring its own
            // CRLF.
            const std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
            if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), int(request.size())) > 0) {
                char buffer[16384];
                while (!stop) {
                    int got = 0;
                    // TLS hands over at most one record per read, so a piece is gathered in
                    // several. `piece` must not exceed the buffer's 16384 bytes.
                    while (got < piece && !stop) {
                        const int n = SSL_read(ssl, buffer + got, piece - got);
                        if (n <= 0) break;
                        got += n;
                    }
                    // Nothing read means closed or silent for a second. "HTTP/1.1 503" is 12
                    // characters long; the test runs on each piece, but the bodies served here are
                    // all 'x' or all 'p', so only the start of a response can match.
                    if (got == 0 || std::string(buffer, size_t(std::min(got, 12))) == "HTTP/1.1 503") break;
                    // Counted once per connection, at its first accepted piece, and taken back
                    // below when the connection ends, so `reading` is the number of readers being
                    // served right now.
                    if (!held) ++reading;
                    held = true;
                    nap(nap_ms);
                }
            }
            // SSL_free() leaves a descriptor given through SSL_set_fd() open, so it is closed
            // separately.
            SSL_free(ssl);
        }
        ::close(fd);
        if (held) --reading;
        nap(1000);
    }
}

// Runs one thread per client in two phases. Each thread connects, fetches a ticket, raises `ready`
// and spins on `go`; the clock starts once all are waiting. Samples go into vectors of the
// thread's own and are merged under the mutex once at its end, so measuring adds no locking
// between requests.
void run_clients(benchmark::State &state, int clients, const std::string &token) {
    // 8 clients make 2500 turns each, 64 make 312 and 256 make 78; the floor of 20 takes effect
    // above 1000 clients.
    const int per_client = std::max(20, REQUESTS_PER_RUN / clients);
    for (auto _ : state) {
        std::vector<double> latencies;
        std::vector<double> by_kind[3]; // listings, downloads, links
        std::mutex latencies_mutex;
        std::atomic<int> errors{0};
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t)
            threads.emplace_back([&, t] {
                auto c = make_client();
                const httplib::Headers auth{{"Authorization", "Bearer " + token}};
                // The connection, its handshake and the client's first ticket are made before the
                // clock starts: a ticket serves one connection at a time. Every other client asks
                // for a new link before each download.
                const bool fresh_links = t % 2 == 1;
                std::string download = download_path(*c, token, 1);
                if (download.empty()) ++errors;
                ++ready;
                while (!go) std::this_thread::yield();
                std::vector<double> own;
                std::vector<double> own_by_kind[3];
                own.reserve(size_t(per_client));
                for (int i = 0; i < per_client; ++i) {
                    // Adding t staggers the clients: on turn 0 the even ones list while the odd
                    // ones download, so both kinds run side by side throughout.
                    const bool list = (i + t) % 2 == 0;
                    if (!list && fresh_links) {
                        const auto t0 = std::chrono::steady_clock::now();
                        download = download_path(*c, token, 1);
                        const double ms =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                        if (download.empty()) ++errors;
                        // The link request is a sample of its own and not part of the download
                        // time: with 312 turns, a client asking for fresh links records 468
                        // samples.
                        own.push_back(ms);
                        own_by_kind[2].push_back(ms);
                    }
                    const auto t0 = std::chrono::steady_clock::now();
                    const auto r = list ? c->Get("/api/library", auth) : c->Get(download);
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                                          .count();
                    // No response, a status other than 200 or a package of the wrong length is an
                    // error. Its time is still recorded below, so failures also show in the
                    // latencies.
                    if (!r || r->status != 200 || (!list && r->body.size() != size_t(PACKAGE_BYTES))) ++errors;
                    own.push_back(ms);
                    own_by_kind[list ? 0 : 1].push_back(ms);
                }
                std::lock_guard lock(latencies_mutex);
                latencies.insert(latencies.end(), own.begin(), own.end());
                for (int k = 0; k < 3; ++k)
                    by_kind[k].insert(by_kind[k].end(), own_by_kind[k].begin(), own_by_kind[k].end());
            });
        while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read after the setup phase, so the processor time of handshakes and first tickets is
        // left out.
        const double cpu_before = server_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        go = true;
        for (auto &t : threads) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The cases are registered with UseManualTime(), so this is the time that gets reported.
        state.SetIterationTime(seconds);
        // Sorts the vector in place and picks by rank: of 200 samples, 0.50 takes index 100 and
        // 0.99 index 198. The cap keeps q = 1 inside the vector; no samples give 0.
        const auto quantile = [](std::vector<double> &v, double q) {
            if (v.empty()) return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
        };
        const auto at = [&](double q) { return quantile(latencies, q); };
        state.counters["list_p50_ms"] = quantile(by_kind[0], 0.50);
        state.counters["list_p99_ms"] = quantile(by_kind[0], 0.99);
        state.counters["download_p50_ms"] = quantile(by_kind[1], 0.50);
        state.counters["download_p99_ms"] = quantile(by_kind[1], 0.99);
        state.counters["link_p50_ms"] = quantile(by_kind[2], 0.50);
        state.counters["link_p99_ms"] = quantile(by_kind[2], 0.99);
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        // The last element is the largest only because at() has sorted `latencies` just above, so
        // this line must stay below those calls.
        state.counters["max_ms"] = latencies.back();
        state.counters["p99_over_p50"] = at(0.99) / std::max(at(0.50), 1e-6);
        state.counters["errors"] = errors.load();
        state.counters["requests_per_s"] = double(latencies.size()) / seconds;
        // Processor seconds per second of wall time: 6 s used within 2 s means three cores busy.
        state.counters["server_cores_busy"] = (server_cpu_seconds() - cpu_before) / seconds;
        state.counters["server_rss_mib"] = rss_mib("VmRSS:");
        // The highest size since the server started or since reset_peak_rss() last ran, so earlier
        // cases count towards it.
        state.counters["server_peak_rss_mib"] = rss_mib("VmHWM:");
    }
}

void server_load(benchmark::State &state) {
    const std::string token = sign_in();
    if (token.empty()) {
        state.SkipWithError("cannot sign in");
        return;
    }
    run_clients(state, int(state.range(0)), token);
}

// Measures run_clients() while 300 connections trickle a large package. The readers live outside
// the timed part and are stopped only after the counters are set.
void server_load_beside_slow_readers(benchmark::State &state) {
    const std::string token = sign_in();
    if (token.empty()) {
        state.SkipWithError("cannot sign in");
        return;
    }
    std::vector<std::string> paths;
    {
        auto c = make_client();
        // One ticket per reader, because a ticket serves a single connection at a time; all are
        // fetched before the readers start.
        for (int i = 0; i < SLOW_READERS; ++i) paths.push_back(download_path(*c, token, 2));
    }
    // One context serves all threads; each connection makes its own SSL object from it.
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    std::atomic<bool> stop{false};
    std::atomic<int> reading{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < SLOW_READERS; ++i)
        readers.emplace_back([&, i] { slow_reader(SLOW_SOURCES[i % 5], paths[size_t(i)], ctx, stop, reading); });
    // The readers connect and take their first 16 KiB before the clients start.
    for (int i = 0; i < 100 && reading < SLOW_READERS; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The wait above ends after 5 s at the latest, so this can be below 300.
    const int reading_at_start = reading.load();
    run_clients(state, int(state.range(0)), token);
    // The lower of the counts before and after: 300 at the start and 280 at the end report 280. It
    // has to be read before `stop`, since leaving readers lower the count.
    state.counters["slow_readers_reading"] = std::min(reading_at_start, reading.load());
    stop = true;
    // The threads use ctx, paths and the atomics by reference, so they are joined before the
    // context is freed.
    for (auto &t : readers) t.join();
    SSL_CTX_free(ctx);
}

// Forgets the server's peak resident memory so far, so the next reading is this case's own.
void reset_peak_rss() {
    std::ofstream clear("/proc/" + std::to_string(server_process.pid) + "/clear_refs");
    // 5 is the value Linux defines for setting VmHWM back to the current size. The stream is
    // flushed when it is destroyed on return, so the reset is done by then.
    clear << "5";
}

void server_stored_pdf_readers(benchmark::State &state) {
    const std::string token = sign_in();
    if (token.empty()) {
        state.SkipWithError("cannot sign in");
        return;
    }
    for (auto _ : state) {
        reset_peak_rss();
        const double before = rss_mib("VmRSS:");
        SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
        std::atomic<bool> stop{false};
        std::atomic<int> reading{0};
        int most_reading = 0;
        std::vector<std::thread> readers;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < PDF_READERS; ++i)
            readers.emplace_back([&, i] {
                // 2048 bytes each 1000 ms give the 2 KiB/s. This path takes the token in a header
                // instead of a ticket.
                slow_reader(SLOW_SOURCES[i % 5], "/api/reader/books/3/pdf", ctx, stop, reading, 2048, 1000,
                            "Authorization: Bearer " + token + "\r\n");
            });
        // 200 steps of 50 ms are the 10 s of reading; sampling at each step keeps the highest
        // number served at once.
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            most_reading = std::max(most_reading, reading.load());
        }
        // Taken while the readers still hold their connections, before `stop`.
        state.counters["server_peak_rss_mib"] = rss_mib("VmHWM:");
        state.counters["server_rss_before_mib"] = before;
        stop = true;
        for (auto &t : readers) t.join();
        SSL_CTX_free(ctx);
        // Gives the server time to notice the closed connections before its remaining memory is
        // read.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Covers the reading, the joins and the two-second pause, so it is the length of the case
        // and not a latency.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["server_rss_after_mib"] = rss_mib("VmRSS:");
        state.counters["readers_served"] = most_reading;
    }
}

// A single iteration, as one pass is already a whole load run; the counters are assigned, not
// summed, so a further pass would overwrite them.
BENCHMARK(server_stored_pdf_readers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(server_load)->Arg(8)->Arg(64)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Measures handshakes rather than requests: each request builds a new client, so no connection is
// reused. With 32 clients each makes 62 requests, 1984 in all. More than 2000 clients would leave
// none per client and no samples to index below.
void server_new_connections(benchmark::State &state) {
    const int clients = int(state.range(0));
    const int per_client = 2000 / clients;
    for (auto _ : state) {
        std::vector<double> latencies;
        std::mutex latencies_mutex;
        std::atomic<int> errors{0};
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < clients; ++t)
            threads.emplace_back([&] {
                std::vector<double> own;
                for (int i = 0; i < per_client; ++i) {
                    // Started before the client is built, so a sample covers its setup, the TCP
                    // and TLS handshakes and the health request.
                    const auto t0 = std::chrono::steady_clock::now();
                    auto c = make_client();
                    c->set_keep_alive(false);
                    const auto r = c->Get("/api/health");
                    if (!r || r->status != 200) ++errors;
                    own.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                }
                std::lock_guard lock(latencies_mutex);
                latencies.insert(latencies.end(), own.begin(), own.end());
            });
        for (auto &t : threads) t.join();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_ms"] = latencies[latencies.size() / 2];
        // With 1984 samples this is index 1964, and the median is index 992; both rely on the sort
        // above.
        state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        state.counters["errors"] = errors.load();
        state.counters["connections_per_s"] = double(latencies.size()) / seconds;
    }
}

BENCHMARK(server_new_connections)->Arg(32)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(server_load_beside_slow_readers)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // `down` carries nothing but its closing, from parent to child; `up` brings the child's
    // greeting back.
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return 1;
    // The server starts before any thread of this process, so the fork is clean.
    server_process.pid = ::fork();
    if (server_process.pid == 0) {
        ::close(down[1]);
        ::close(up[0]);
        // Never returns, so everything below runs in the parent only.
        run_server(down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    server_process.to_child = down[1];
    // Read byte by byte up to the second newline, which also makes the parent wait until the
    // server is up. If the child dies first, the read ends the loop, because the parent has closed
    // its own copy of the write end.
    std::string hello;
    char c;
    while (std::count(hello.begin(), hello.end(), '\n') < 2 && ::read(up[0], &c, 1) == 1) hello.push_back(c);
    const auto newline = hello.find('\n');
    if (newline == std::string::npos) return 1;
    server_process.base_url = hello.substr(0, newline);
    // The length leaves out both newlines: for "ab\ncd\n" the size is 6 and the first newline is
    // at 2, so 2 characters from index 3 give "cd".
    server_process.ca_path = hello.substr(newline + 1, hello.size() - newline - 2);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(server_process.to_child);
    // The pipe is closed before the wait; in the other order the child would never see end of file
    // and both processes would wait for each other.
    int status = 0;
    ::waitpid(server_process.pid, &status, 0);
    return 0;
}
