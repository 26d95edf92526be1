// The HTTP front against clients that send too much, too slowly or not at all.
#include "apps/eklo_server/tests/server_fixture.h"

#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QFile>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Raw;
using test::Reply;
using namespace std::chrono;

namespace {

et::TestServerOptions plain(std::function<void(HttpServerOptions &)> tune = {}) {
    et::TestServerOptions o;
    o.tls = false;
    o.tune_http = std::move(tune);
    return o;
}

QByteArray chunk(const QByteArray &data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }

const QByteArray CHUNKED_LOGIN = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";

// At the connection cap, each of `rounds` newcomers sending `request` is answered and closes the
// next of `waiting` in turn; the newcomers stay, kept alive, so the server is full again for the
// next one, and the rest of `waiting` stay open.
void expect_newcomers_make_room(const et::TestServer &server, const std::vector<std::unique_ptr<Raw>> &waiting,
                                int rounds, const QByteArray &request) {
    std::vector<std::unique_ptr<Raw>> newcomers;
    for (int round = 0; round < rounds; ++round) {
        newcomers.push_back(std::make_unique<Raw>(server.port()));
        newcomers.back()->send(request);
        EXPECT_TRUE(newcomers.back()->read(seconds(10), "}").startsWith("HTTP/1.1 200")) << round;
        waiting[size_t(round)]->read(seconds(10));
        EXPECT_TRUE(waiting[size_t(round)]->closed()) << round;
    }
    for (size_t i = size_t(rounds); i < waiting.size(); ++i) {
        waiting[i]->read(milliseconds(50));
        EXPECT_FALSE(waiting[i]->closed()) << i;
    }
}

} // namespace

TEST(HostileClients, ChunkedBodiesAreCappedWhileTheyAreRead) {
    et::TestServer server(plain());
    {
        // 8 MiB in 64 KiB chunks: 413 arrives, and the server reads on only to let the client see it.
        Raw raw(server.port());
        ASSERT_TRUE(raw.connected());
        std::thread sender([&] {
            raw.send(CHUNKED_LOGIN);
            const QByteArray piece = chunk(QByteArray(64 * 1024, ' '));
            for (int i = 0; i < 128; ++i)
                if (!raw.send(piece)) return;
            raw.send("0\r\n\r\n");
        });
        const QByteArray answer = raw.read(seconds(20), "}");
        sender.join();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains("Request body too large"));
    }
    for (const QByteArray &body : {QByteArray(CHUNKED_LOGIN + chunk(QByteArray(1100 * 1024, ' '))),
                                   QByteArray(CHUNKED_LOGIN + "7fffffff\r\n")}) {
        // Past the cap, with the body not finished: the answer does not wait for its end.
        Raw raw(server.port());
        ASSERT_TRUE(raw.send(body));
        const QByteArray answer = raw.read(seconds(20), "}");
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
    }
    {
        // A chunked body under the cap reaches the route.
        Raw raw(server.port());
        const QByteArray json = R"({"username": "nobody", "password": "secret1"})";
        raw.send(CHUNKED_LOGIN + chunk(json.left(10)) + chunk(json.mid(10)) + "0\r\n\r\n");
        const QByteArray answer = raw.read(seconds(20), "}");
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 401")) << answer.left(200).toStdString();
    }
}

TEST(HostileClients, PipelinedRequestsWithMixedLineEndsAreEachAnswered) {
    et::TestServer server(plain());
    for (const QByteArray &pair : {QByteArray("GET /api/health HTTP/1.1\nHost: x\n\n"
                                              "GET /api/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
                                   QByteArray("GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n"
                                              "GET /api/health HTTP/1.1\nHost: x\nConnection: close\n\n")}) {
        Raw raw(server.port());
        ASSERT_TRUE(raw.send(pair));
        const QByteArray answers = raw.read(seconds(10));
        EXPECT_EQ(answers.count("HTTP/1.1 200"), 2) << answers.toStdString();
        EXPECT_FALSE(answers.contains("HTTP/1.1 400")) << answers.toStdString();
    }
}

TEST(HostileClients, BodiesBeingReadShareOneMemoryCap) {
    et::TestServer server(plain([](HttpServerOptions &o) { o.max_body_memory_bytes = 128 * 1024; }));
    const QByteArray json = R"({"username": "nobody", "password": "secret1"})";
    const QByteArray body = QByteArray(100000 - json.size(), ' ') + json;
    const QByteArray head = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 100000\r\n\r\n";
    // Two bodies of 70 KiB each, both unfinished: together over the cap, so one of them is refused.
    Raw first(server.port());
    Raw second(server.port());
    ASSERT_TRUE(first.send(head + body.left(70 * 1024)));
    ASSERT_TRUE(second.send(head + body.left(70 * 1024)));
    const QByteArray answers[] = {first.read(seconds(3), "}"), second.read(seconds(3), "}")};
    const int refused = answers[0].startsWith("HTTP/1.1 503") ? 0 : 1;
    EXPECT_TRUE(answers[refused].startsWith("HTTP/1.1 503")) << answers[refused].left(200).toStdString();
    EXPECT_TRUE(answers[refused].contains("Retry-After: ")) << answers[refused].left(300).toStdString();
    EXPECT_TRUE(answers[1 - refused].isEmpty()) << answers[1 - refused].left(200).toStdString();
    // The other body still reaches the route once it is complete.
    Raw &kept = refused == 0 ? second : first;
    ASSERT_TRUE(kept.send(body.mid(70 * 1024)));
    EXPECT_TRUE(kept.read(seconds(10), "}").startsWith("HTTP/1.1 401"));
}

TEST(HostileClients, BodiesFillingTheMemoryCapHoldUpNoSignInAndEachAddressGetsAShare) {
    // Room for eight bodies of 60,000 bytes in all and two from each address.
    et::TestServer server(plain([](HttpServerOptions &o) {
        o.max_body_memory_bytes = 8 * 60000;
        o.max_body_memory_per_address_bytes = 2 * 60000 + 1000;
    }));
    server.add_user("anna", "secret1");
    const QByteArray head = "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 100000\r\n\r\n";
    // Three unfinished bodies from each of six addresses: eight are held, ten refused.
    const char *sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    std::vector<std::pair<int, std::unique_ptr<Raw>>> fillers;
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < 3; ++i) {
            fillers.emplace_back(s, std::make_unique<Raw>(server.port(), sources[s]));
            ASSERT_TRUE(fillers.back().second->send(head + QByteArray(60000, ' ')));
        }
    std::vector<QByteArray> answers(fillers.size());
    int refused = 0;
    for (const auto end = steady_clock::now() + seconds(20); refused < 10 && steady_clock::now() < end;)
        for (size_t i = 0; i < fillers.size(); ++i)
            if (answers[i].isEmpty() && !(answers[i] = fillers[i].second->read(milliseconds(10), "}")).isEmpty())
                ++refused;
    EXPECT_EQ(refused, 10);
    int held_per_address[6] = {};
    for (size_t i = 0; i < fillers.size(); ++i) {
        if (answers[i].isEmpty()) ++held_per_address[fillers[i].first];
        else EXPECT_TRUE(answers[i].startsWith("HTTP/1.1 503")) << answers[i].left(200).toStdString();
    }
    for (int s = 0; s < 6; ++s) EXPECT_LE(held_per_address[s], 2) << sources[s];
    // A sign-in from another address is read and answered.
    Raw fresh(server.port(), "127.0.0.8");
    const QByteArray json = R"({"username": "anna", "password": "secret1"})";
    ASSERT_TRUE(fresh.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                           "Content-Length: " +
                           QByteArray::number(json.size()) + "\r\n\r\n" + json));
    const QByteArray answer = fresh.read(seconds(10), "}");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.left(200).toStdString();
}

TEST(HostileClients, WritesWithoutALengthAreAnsweredAtOnce) {
    et::TestServer server(plain());
    for (const char *method : {"POST", "PUT", "PATCH"}) {
        Raw raw(server.port());
        raw.send(QByteArray(method) + " /api/auth/login HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray answer = raw.read(seconds(10), "}");
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 411")) << method << ": " << answer.left(200).toStdString();
    }
    // Both a length and a chunked body: refused, never guessed.
    Raw raw(server.port());
    raw.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_TRUE(raw.read(seconds(10), "}").startsWith("HTTP/1.1 400"));
}

TEST(HostileClients, IdleAndSlowConnectionsDoNotHoldUpOthers) {
    et::TestServer server(plain([](HttpServerOptions &o) {
        o.worker_threads = 2;
        o.max_connections_per_address = 1000;
        // Long limits, so the silent connections are all still held when the others ask.
        o.idle_timeout_ms = 120000;
        o.head_timeout_ms = 120000;
    }));
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<Raw>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
        if (i % 4 == 0) idle.back()->send("GET /api/health HTTP/1.1\r\nHo"); // a head begun and never ended
    }
    // Kept-alive connections that went quiet after one answer.
    std::vector<std::unique_ptr<httplib::Client>> quiet;
    for (int i = 0; i < 4; ++i) {
        quiet.push_back(std::make_unique<httplib::Client>(server.base_url().toStdString()));
        quiet.back()->set_keep_alive(true);
        ASSERT_TRUE(quiet.back()->Get("/api/health"));
    }
    Client client(server);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.get("/api/health").status, 200);
}

TEST(HostileClients, ASlowReaderOfADownloadDoesNotHoldUpOthers) {
    et::TestServer server(plain([](HttpServerOptions &o) { o.worker_threads = 1; }));
    test::make_package(server.package_dir(), 1, 32 * 1024 * 1024);
    server.add_user("anna", "secret1", {1});
    Client client(server);
    const QString token = client.login("anna", "secret1");
    const QString url = client.get("/api/reader/books/1/package", token).json.value("url").toString();
    ASSERT_FALSE(url.isEmpty());
    // The download is asked for and never read: its worker waits on a full socket.
    Raw reader(server.port());
    reader.send("GET " + url.mid(url.indexOf("/api/")).toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(reader.read(seconds(10), "\r\n\r\n").startsWith("HTTP/1.1 200"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Client(server).get("/api/health").status, 200);
}

TEST(HostileClients, SlowHandshakesAndHeadsAreCut) {
    const auto tune = [](HttpServerOptions &o) {
        o.handshake_timeout_ms = 300;
        o.head_timeout_ms = 500;
    };
    {
        // A head sent one byte at a time, each well within any per-read limit, is cut as a whole.
        et::TestServer server(plain(tune));
        Raw raw(server.port());
        raw.send("GET /api/health HTTP/1.1\r\n");
        QByteArray answer;
        const auto end = steady_clock::now() + seconds(15);
        while (!raw.closed() && steady_clock::now() < end && answer.isEmpty()) {
            raw.send("X");
            answer += raw.read(milliseconds(100));
        }
        answer += raw.read(seconds(2));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << answer.left(200).toStdString();
    }
    {
        // A TLS connection that never says hello is closed.
        et::TestServerOptions o;
        o.tune_http = tune;
        et::TestServer server(o);
        Raw raw(server.port());
        raw.read(seconds(15));
        EXPECT_TRUE(raw.closed());
    }
}

TEST(HostileClients, ConnectionsPerAddressAreLimited) {
    et::TestServer server(plain([](HttpServerOptions &o) { o.max_connections_per_address = 3; }));
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Raw>(server.port()));
    Raw refused(server.port());
    refused.read(seconds(10));
    EXPECT_TRUE(refused.closed());
    held.pop_back();
    // The count follows closed connections; give the server a moment to see the close.
    Reply r;
    for (int i = 0; i < 50 && r.status != 200; ++i) {
        std::this_thread::sleep_for(milliseconds(20));
        r = Client(server).get("/api/health");
    }
    EXPECT_EQ(r.status, 200);
}

TEST(HostileClients, AtTheConnectionCapTheOldestSilentConnectionMakesRoom) {
    et::TestServer server(plain([](HttpServerOptions &o) {
        o.max_connections = 6;
        o.max_connections_per_address = 100;
        o.idle_timeout_ms = 120000;
        o.head_timeout_ms = 120000;
    }));
    std::vector<std::unique_ptr<Raw>> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<Raw>(server.port()));
        ASSERT_TRUE(silent.back()->connected());
        if (i == 1) silent.back()->send("GET /api/health HTTP/1.1\r\nHo"); // a head begun, never ended
    }
    // A newcomer is served; each one closes the connection that has waited longest for a head.
    expect_newcomers_make_room(server, silent, 2, "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n");
}

TEST(HostileClients, ANewcomerWhoseAddressMadeRoomIsStillCounted) {
    // Two places; the newcomer's own address holds the connection chosen to make room.
    et::TestServer server(plain([](HttpServerOptions &o) {
        o.max_connections = 2;
        o.max_connections_per_address = 2;
        o.idle_timeout_ms = 120000;
    }));
    const QByteArray health = "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto served = [&](Raw &raw) {
        return raw.send(health) && raw.read(seconds(10), "}").startsWith("HTTP/1.1 200");
    };
    // Silent, so both wait for a head from their acceptance on, in the order they came.
    Raw first(server.port(), "127.0.0.2");
    Raw other(server.port(), "127.0.0.3");
    ASSERT_TRUE(first.connected() && other.connected());
    Raw newcomer(server.port(), "127.0.0.2");
    EXPECT_TRUE(served(newcomer));
    first.read(seconds(10));
    EXPECT_TRUE(first.closed());
    // The address holds one connection: a second is let in (closing the other address's)...
    Raw second(server.port(), "127.0.0.2");
    EXPECT_TRUE(served(second));
    other.read(seconds(10));
    EXPECT_TRUE(other.closed());
    // ...and a third is over the address's two.
    Raw third(server.port(), "127.0.0.2");
    third.read(seconds(10));
    EXPECT_TRUE(third.closed());
    EXPECT_TRUE(served(newcomer));
    EXPECT_TRUE(served(second));
}

TEST(HostileClients, AtTheConnectionCapHeadsWithoutTheirBodiesMakeRoomAddressWithMostFirst) {
    et::TestServer server(plain([](HttpServerOptions &o) {
        o.max_connections = 12;
        o.max_connections_per_address = 100;
        o.head_timeout_ms = 120000;
        o.body_timeout_ms = 120000;
    }));
    server.add_user("anna", "secret1");
    // Heads whose bodies never come: six from one address, three each from two others. The
    // "100 Continue" shows the server has read each head.
    const char *sources[] = {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.2",
                             "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.4"};
    std::vector<std::unique_ptr<Raw>> waiting;
    for (const char *source : sources) {
        waiting.push_back(std::make_unique<Raw>(server.port(), source));
        ASSERT_TRUE(waiting.back()->connected());
        waiting.back()->send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                             "Expect: 100-continue\r\nContent-Length: 100\r\n\r\n");
        ASSERT_TRUE(waiting.back()->read(seconds(10), "\r\n\r\n").startsWith("HTTP/1.1 100"));
    }
    // Each honest sign-in, kept alive so the server stays full, closes the oldest such connection
    // of the address holding the most.
    const QByteArray login = R"({"username": "anna", "password": "secret1"})";
    expect_newcomers_make_room(server, waiting, 3,
                               "POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                               "Content-Length: " +
                                   QByteArray::number(login.size()) + "\r\n\r\n" + login);
}

TEST(HostileClients, ManyHandshakesAtOnceAllComplete) {
    et::TestServer server(et::TestServerOptions{});
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4; ++i)
                if (Client(server).get("/api/health").status == 200) ++answered;
        });
    for (auto &t : threads) t.join();
    EXPECT_EQ(answered.load(), 64);
}

TEST(HostileClients, KeptAliveAnswersDoNotWaitOnTheNetwork) {
    // Ranks, not times: an answer on a kept-alive connection must beat a fresh TLS connection's.
    et::TestServer server;
    httplib::Client kept(server.base_url().toStdString());
    kept.set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
    kept.set_keep_alive(true);
    ASSERT_TRUE(kept.Get("/api/health"));
    int kept_faster = 0;
    const int pairs = 200;
    for (int i = 0; i < pairs; ++i) {
        auto t0 = steady_clock::now();
        ASSERT_TRUE(kept.Get("/api/health"));
        const auto kept_time = steady_clock::now() - t0;
        httplib::Client fresh(server.base_url().toStdString());
        fresh.set_ca_cert_path(server.ca_cert_path().toStdString().c_str());
        t0 = steady_clock::now();
        ASSERT_TRUE(fresh.Get("/api/health"));
        if (kept_time < steady_clock::now() - t0) ++kept_faster;
    }
    EXPECT_GT(kept_faster, pairs * 3 / 4);
}

TEST(HostileClients, ControlCharactersInPathsAreEscapedInTheLog) {
    QTemporaryDir dir;
    const QString log_path = dir.filePath("server.log");
    eklo::core::configure_logging({eklo::core::LogLevel::Info, log_path, false});
    {
        et::TestServer server(plain());
        Raw raw(server.port());
        raw.send("GET /api/x%00y%0D%0A2026-01-01%20forged%1b[31m HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(raw.read(seconds(10), "}").startsWith("HTTP/1.1 404"));
    }
    eklo::core::configure_logging({});
    const QByteArray log = eklo::core::read_file_bytes(log_path);
    EXPECT_FALSE(log.contains('\0'));
    EXPECT_FALSE(log.contains('\x1b'));
    EXPECT_TRUE(log.contains(R"(GET /api/x\x00y\x0d\x0a2026-01-01 forged\x1b[31m 404)")) << log.toStdString();
}
