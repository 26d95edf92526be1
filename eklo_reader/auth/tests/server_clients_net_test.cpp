// The reader's server clients against the real server stand-in on a free local port.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/auth/server_health.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/data/library_sync.h"
#include "eklo_reader/data/tests/test_bookshelf.h"
#include "eklo_reader/packages/book_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace eklo::reader;
namespace server = eklo::server::testing;

namespace {

// Nobody is signed in yet. The cache path stays at its default, so two clients made in one test
// share one token file, which lets a test play a later start of the reader. The server's own CA
// file has to be set before the first request, or the certificate check fails over TLS.
std::unique_ptr<ServerAuthClient> client_for(const server::TestServer &s) {
    auto c = std::make_unique<ServerAuthClient>(s.base_url());
    c->api.ca_file = s.ca_cert_path();
    return c;
}

} // namespace

// Puts a small server bookshelf into the state folder of the base fixture. Servers are started by
// the tests themselves, since they differ in TLS and in download speed.
class ServerClientsTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only leaves that function. The macro makes it end
        // this one too, before the shelf is written into a folder that may not exist.
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = state_path("server_shelf.sqlite");
        test_support::make_test_bookshelf(shelf);
    }
    // The caller owns the server and may stop it early. The account anna may read book 1 only, and
    // the tests on listings and refused books depend on that. A chunk delay slows down package
    // downloads so that a test can interrupt one.
    std::unique_ptr<server::TestServer> start_server(bool tls = true, int chunk_delay_ms = 0) {
        server::TestServerOptions options;
        options.tls = tls;
        options.bookshelf_path = shelf;
        options.download_chunk_delay_ms = chunk_delay_ms;
        auto s = std::make_unique<server::TestServer>(options);
        s->add_user("anna", "secret-pass", {1});
        return s;
    }
    QString shelf;
};

TEST_F(ServerClientsTest, SignInKeepsTheTokenPrivateAndSignOutForgetsIt) {
    auto s = start_server();
    auto client = client_for(*s);
    // Without a cached token the answer is plain false, not an exception.
    EXPECT_FALSE(client->verify_token());
    EXPECT_THROW(client->login("anna", "wrong"), eklo::core::PermissionError);
    const QVariantMap user = client->login("anna", "secret-pass");
    EXPECT_EQ(user.value("username").toString(), "anna");
    EXPECT_EQ(user.value("allowed_books").toList(), (QVariantList{1}));
    ASSERT_TRUE(client->token());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(client->cache_path()).constData(), &st), 0);
    // The mask drops the file type bits, so the comparison is exact: read and write for the owner,
    // and nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    const QByteArray cached = eklo::core::read_file_bytes(client->cache_path());
    EXPECT_FALSE(cached.contains("secret-pass"));

    auto again = client_for(*s); // a later start of the reader
    // The second client has not signed in, so an equal token can only come from the cache file.
    EXPECT_EQ(again->token(), client->token());
    EXPECT_TRUE(again->verify_token());
    EXPECT_EQ(again->cached_user()->value("username").toString(), "anna");
    // The second client signs out while the first still holds the same token in memory. The first
    // client's next check therefore meets a real rejection by the server, not just a missing file.
    again->logout();
    EXPECT_FALSE(QFile::exists(again->cache_path()));
    // the token was revoked on the server: the first client's check fails and drops it
    EXPECT_FALSE(client->verify_token());
    EXPECT_FALSE(client->token());
}

TEST_F(ServerClientsTest, AccountManagerSignsInAndOutThroughTheServer) {
    auto s = start_server();
    FlaskUsersRepository repo(client_for(*s));
    AuthManager auth(&repo, {1});
    const QVariantMap user = auth.login("anna", "secret-pass");
    EXPECT_FALSE(auth.is_guest_mode());
    EXPECT_EQ(auth.get_allowed_books(), QList<int>{1});
    // Copied before the sign-out, which empties the client's cache. A fresh API client presents it
    // again below, and the 401 shows that the server revoked the token and the reader did not
    // merely forget it.
    const QString token = *repo.client->token();
    auth.logout();
    EXPECT_FALSE(repo.client->token());
    FlaskAPIClient api(s->base_url());
    api.ca_file = s->ca_cert_path();
    api.token = token;
    EXPECT_EQ(api.get("/api/auth/verify").status, 401);
}

TEST_F(ServerClientsTest, HealthCheckTriesAndStoppedServer) {
    auto s = start_server();
    // The values follow the field order of HealthCheckOptions: 3 tries, 0.05 s apart, 3 s
    // time-out, certificate check on, CA file. A field inserted in the struct would shift them.
    HealthCheckOptions options{3, 0.05, 3.0, true, s->ca_cert_path()};
    EXPECT_TRUE(check_server_health(s->base_url(), options));
    options.ca_file.clear(); // an untrusted certificate is no server
    EXPECT_FALSE(check_server_health(s->base_url(), options));
    options.ca_file = s->ca_cert_path();
    std::vector<double> pauses;
    // Records each pause instead of sleeping, so the number and length of the pauses can be
    // checked.
    options.wait = [&pauses](double seconds) { pauses.push_back(seconds); };
    // A server that takes the connection but does not answer in time: the pauses between the tries.
    {
        eklo::testing::SilentTcpServer silent;
        HealthCheckOptions slow = options;
        slow.timeout_seconds = 0.2;
        EXPECT_FALSE(check_server_health(silent.url(QString()), slow));
        // Three tries make two pauses, because none follows the last one.
        EXPECT_EQ(pauses, (std::vector<double>{0.05, 0.05}));
    }
    // A stopped server refuses at once: all three tries, and no pause in between.
    pauses.clear();
    s->stop();
    EXPECT_FALSE(check_server_health(s->base_url(), options));
    EXPECT_TRUE(pauses.empty());
}

TEST_F(ServerClientsTest, ConnectionManagerReportsItsStates) {
    auto s = start_server();
    ConnectionManager manager(s->base_url(), true, false, 0.1);
    manager.ca_file = s->ca_cert_path();
    std::vector<ConnectionStatus> seen;
    std::mutex m;
    manager.add_status_callback([&](ConnectionStatus st) {
        std::lock_guard lock(m);
        seen.push_back(st);
    });
    EXPECT_FALSE(manager.reconnect()); // no stored name and password
    EXPECT_FALSE(manager.connect("anna", "wrong"));
    EXPECT_EQ(manager.get_status(), ConnectionStatus::ERROR);
    EXPECT_TRUE(manager.connect("anna", "secret-pass"));
    EXPECT_TRUE(manager.is_authenticated());
    EXPECT_FALSE(manager.token().isEmpty());
    EXPECT_EQ(manager.username(), "anna");
    manager.disconnect();
    EXPECT_EQ(manager.get_status(), ConnectionStatus::DISCONNECTED);
    // The failed reconnect adds nothing. The wrong password gives CONNECTING, CONNECTED, ERROR,
    // since the server is reached before it refuses the sign-in; the right one gives CONNECTING,
    // CONNECTED, AUTHENTICATED, and disconnect adds the last entry. The comparison is exact, so a
    // repeated or extra report fails as well.
    const std::vector<ConnectionStatus> expected{ConnectionStatus::CONNECTING,  ConnectionStatus::CONNECTED,
                                                 ConnectionStatus::ERROR,       ConnectionStatus::CONNECTING,
                                                 ConnectionStatus::CONNECTED,   ConnectionStatus::AUTHENTICATED,
                                                 ConnectionStatus::DISCONNECTED};
    EXPECT_EQ(seen, expected);
}

TEST_F(ServerClientsTest, ConnectionManagerReconnectsWhenTheServerComesBack) {
    auto s = start_server();
    const QString url = s->base_url();
    const QString ca = s->ca_cert_path();
    ConnectionManager manager(url, true, true, 0.05);
    manager.ca_file = ca;
    EXPECT_TRUE(manager.connect("anna", "secret-pass"));
    s->stop();
    EXPECT_FALSE(manager.reconnect());
    // The status tells this failure from a reconnect without a stored name and password, which
    // reports no state at all.
    EXPECT_EQ(manager.get_status(), ConnectionStatus::ERROR);
    manager.disconnect(); // stops the reconnect loop
    EXPECT_EQ(manager.get_status(), ConnectionStatus::DISCONNECTED);
}

TEST_F(ServerClientsTest, StatusCallbacksReachTheUiThread) {
    // No server is started for this test: the connection attempt may fail, as only the status
    // reports on the way matter.
    ConnectionManager manager("https://127.0.0.1:1", true, false);
    std::thread::id seen_on;
    manager.add_status_callback(deliver_on_ui_thread([&](ConnectionStatus) { seen_on = std::this_thread::get_id(); }));
    std::thread worker([&] { manager.connect("anna", "x"); });
    worker.join();
    // A default thread id stands for no thread. The worker has ended, yet the callback has not
    // run: it waits in the event queue of this thread until processEvents delivers it. The join
    // also keeps the worker from still being active when seen_on is read.
    EXPECT_EQ(seen_on, std::thread::id());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen_on, std::this_thread::get_id());
}

TEST_F(ServerClientsTest, LibraryListingDownloadAndImport) {
    auto s = start_server();
    // The package has to lie in the server's folder before the listing is fetched, or has_package
    // would not be true.
    build_book_package(shelf, 1, QDir(s->package_dir()).filePath("Eklo_Book_1.eklo-book"));
    auto client = client_for(*s);
    // The inner handler checks the text and throws again, so that the outer macro can still check
    // the type and that something was thrown at all.
    EXPECT_THROW(
        {
            try {
                fetch_library(*client);
            } catch (const eklo::core::ValueError &e) {
                EXPECT_EQ(e.message(), "Sign in to your Eklo account to load your library.");
                throw;
            }
        },
        eklo::core::ValueError);
    client->login("anna", "secret-pass");
    const QList<LibraryBook> books = fetch_library(*client);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].book_id, 1);
    EXPECT_TRUE(books[0].has_package);

    ConfigManager config(state_path("config.json"), state_path("none.json"));
    const QString local = state_path("local.sqlite");
    // The local library has no record of book 1 yet, so the book is due for download.
    EXPECT_EQ(books_to_download(config, books, local), QList<int>{1});
    const QString package = download_package(*client, 1);
    EXPECT_EQ(QFileInfo(package).fileName(), "Eklo_Book_1.eklo-book");
    EXPECT_EQ(QFileInfo(package).absolutePath(), state_path("downloads"));
    EXPECT_FALSE(QFile::exists(package + ".part"));
    EXPECT_EQ(import_book_package(package, local).value("pages").toInt(), 4);
    // Marked twice on purpose: the stored list must stay [1] and not become [1, 1].
    mark_imported(config, 1, local);
    mark_imported(config, 1, local);
    EXPECT_TRUE(books_to_download(config, books, local).isEmpty());
    // A second ConfigManager reads the file afresh, which proves that the mark was saved. The list
    // is kept under the path of the local library, so the mark holds for that library file only.
    EXPECT_EQ(ConfigManager(state_path("config.json"), state_path("none.json"))
                  .get(IMPORTED_KEY)
                  .toObject()
                  .value(local)
                  .toArray(),
              (QJsonArray{1}));

    // a token the server no longer accepts
    FlaskAPIClient api = client->api;
    // The copy carries the same token, so the server revokes it while client still has it cached.
    // Calling client->logout() instead would empty the cache and lead to the message for a
    // signed-out reader.
    api.post("/api/auth/logout", {});
    try {
        fetch_library(*client);
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::PermissionError &e) {
        EXPECT_EQ(e.message(), "Your session has expired. Sign in again to load your library.");
    }
}

TEST_F(ServerClientsTest, PackageLinkMustBeSecure) {
    // Without TLS the sign-in still works, because the address is on this machine. The package
    // link gets no such exception and is refused.
    auto s = start_server(false);
    build_book_package(shelf, 1, QDir(s->package_dir()).filePath("Eklo_Book_1.eklo-book"));
    auto client = client_for(*s);
    client->login("anna", "secret-pass");
    try {
        download_package(*client, 1);
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "Book 1: the package link is not secure");
    }
    // Holds when the folder is missing or empty, so the refusal may not leave even a partial file.
    EXPECT_FALSE(QDir(state_path("downloads")).exists() && !QDir(state_path("downloads")).isEmpty());
}

TEST_F(ServerClientsTest, ServerStoppedMidDownloadLeavesNothingHalfWritten) {
    auto s = start_server(true, 100);
    // a package of many chunks, so the server can be stopped while it is sent
    QByteArray big(2 * 1024 * 1024, 'x');
    // The content is no real book package. That does not matter here, as the download breaks off
    // before an import could read it.
    eklo::core::write_file_atomic(QDir(s->package_dir()).filePath("Eklo_Book_1.eklo-book"), big);
    auto client = client_for(*s);
    client->login("anna", "secret-pass");
    // Started after the sign-in, so the 400 ms run against the download alone. At 100 ms a chunk,
    // some of the body has been sent by then but far from all.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        s->stop();
    });
    try {
        download_package(*client, 1);
        ADD_FAILURE() << "no error";
    } catch (const eklo::core::ConnectionError &e) {
        // The error names the request path with a placeholder where the ticket stood, so the real
        // ticket does not appear in the message.
        EXPECT_TRUE(e.message().contains("/api/reader/packages/<ticket>")) << e.message().toStdString();
    }
    // The thread uses s by reference and must end before s is destroyed. Destroying a thread that
    // was not joined would also terminate the program.
    stopper.join();
    const QDir downloads(state_path("downloads"));
    // Lists files of any name, so a leftover temporary file would fail the test too.
    EXPECT_TRUE(downloads.entryList(QDir::Files).isEmpty()) << downloads.entryList(QDir::Files).join(",").toStdString();
}

TEST_F(ServerClientsTest, StalledDownloadTimesOutAndLeavesNothing) {
    // Headers arrive, then the body stalls longer than the client's time-out.
    eklo::testing::HttpTestServer stalling;
    stalling.serve_download("/package", std::string(100 * 1024, 'x'), 4000);
    // The request paths begin with a slash, so the one at the end of the base address is cut off.
    FlaskAPIClient api(stalling.url("/").chopped(1));
    const QString target = state_path("downloads/stalled.eklo-book");
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(api.download("/package", target, 1.0, nullptr, true, 65536), eklo::core::TimeoutError);
    // The stall lasts 4000 ms and the time-out is 1 s. Staying under 3800 ms shows that the client
    // gave up by itself and did not wait for the stall to end.
    EXPECT_LT(clock.elapsed(), 3800);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_FALSE(QFileInfo::exists(target + ".tmp"));
}

TEST_F(ServerClientsTest, ServerBookSource) {
    auto s = start_server();
    auto client = client_for(*s);
    client->login("anna", "secret-pass");
    // Built after the sign-in, so that the API client handed over already carries the token. The
    // language code selects the page text, which is Ukrainian below.
    FlaskDatabaseManager source(client->api, "uk");
    const auto books = source.get_books();
    ASSERT_EQ(books.size(), 1); // only the book the account may read
    EXPECT_EQ(books[0].value("Book_ID").toInt(), 1);
    // The import test counts 4 pages for this book, while the last one is numbered 5. Page numbers
    // can have gaps, so Num_pages must not be taken for a count.
    EXPECT_EQ(source.get_book(1)->value("Num_pages").toInt(), 5); // the last page number
    EXPECT_FALSE(source.get_book(2));                             // not allowed
    const auto [text, diagrams] = source.get_page_content(1, 1);
    EXPECT_EQ(text, "Сторінка один");
    // only links with a rectangle become page diagrams
    ASSERT_EQ(diagrams.size(), 1);
    EXPECT_EQ(diagrams[0].dia_id, 100);
    EXPECT_FALSE(diagrams[0].name);
    const auto boxes = source.get_page_diagrams(1, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], (PageDiagramBox{100, 0, 10, 20, 110, 120}));
    // Two views against one box: views also cover a link that has no rectangle.
    EXPECT_EQ(source.get_page_diagram_views(1, 1).size(), 2);
    EXPECT_FALSE(source.get_diagram(100)); // no current book yet
    source.set_current_book(1);
    EXPECT_EQ(source.get_diagram(100)->sgf, "(;SZ[19]AB[dd])");
    // The search begins after the given page: from page 1 it finds 3, and from page 3 it finds 5,
    // not 3 again.
    EXPECT_EQ(source.find_later_page_for_diagram(1, 100, 1, 1), 3);
    EXPECT_EQ(source.find_later_page_for_diagram(1, 100, 3), 5);
    const auto parts = source.get_book_parts(1);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[2].value("Part_Name").toString(), "Драбини");
    EXPECT_EQ(parts[2].value("level").toInt(), 2);
    const QString cached = QDir(QDir::tempPath()).filePath("eklo_pdf_cache/book_1.pdf");
    // The PDF cache lies in the system's temporary folder, not in the state folder, so a copy from
    // an earlier run may still be there. Without this removal the next check could pass without a
    // download.
    QFile::remove(cached);
    EXPECT_EQ(source.get_book_pdf_path(1).value_or(""), cached);
    EXPECT_EQ(eklo::core::read_file_bytes(cached), QByteArray("%PDF-"));
    EXPECT_FALSE(source.get_book_pdf_path(2)); // not allowed: nothing, and nothing left behind
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath("eklo_pdf_cache/book_2.pdf")));
    s->stop();
    EXPECT_EQ(source.get_book_pdf_path(1).value_or(""), cached); // the copy is reused
    QFile::remove(cached);
    EXPECT_TRUE(source.get_books().isEmpty()); // failures give the empty result
}

TEST_F(ServerClientsTest, PdfCacheOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    auto s = start_server();
    auto client = client_for(*s);
    client->login("anna", "secret-pass");
    FlaskDatabaseManager source(client->api, "en");
    QTemporaryDir temp;
    const QByteArray old_tmp = qgetenv("TMPDIR");
    // On Unix QDir::tempPath() follows TMPDIR, so this moves the PDF cache into the test's own
    // folder. It has to be set back before the test ends, because temp is deleted then and later
    // tests use the path as well.
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString planted = temp.filePath("eklo_pdf_cache/book_1.pdf");
    eklo::core::write_file_atomic(planted, "%PDF- planted");
    // Only the folder changes its owner, not the PDF in it, so the refusal below must come from
    // the check of the folder.
    ASSERT_EQ(::chown(QFile::encodeName(temp.filePath("eklo_pdf_cache")).constData(), 65534, 65534), 0);
    // The server is running and the account may read book 1, so nothing but the cache folder
    // stands in the way.
    EXPECT_FALSE(source.get_book_pdf_path(1));
    qputenv("TMPDIR", old_tmp);
    EXPECT_EQ(eklo::core::read_file_bytes(planted), "%PDF- planted");
}

TEST_F(ServerClientsTest, ReconnectLoopSignsInOnceTheServerAnswersAgain) {
    // A server that is unwell for its first three health checks.
    eklo::testing::HttpTestServer fake(true);
    // Atomic because the handlers run on the server's threads while the test reads the counter on
    // its own.
    std::atomic<int> health_calls{0};
    fake.server().Get("/api/health", [&](const httplib::Request &, httplib::Response &res) {
        // Calls 1 to 3 answer 503, and from the fourth on the answer is 200.
        res.status = ++health_calls <= 3 ? 503 : 200;
        res.set_content(R"({"status": "ok"})", "application/json");
    });
    fake.server().Post("/api/auth/login", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"status": "ok", "token": "t-1", "username": "anna"})", "application/json");
    });
    ConnectionManager manager(fake.url("/").chopped(1), true, true, 0.05); // without the trailing "/"
    manager.ca_file = fake.ca_file();
    std::atomic<bool> authenticated{false};
    manager.add_status_callback([&](ConnectionStatus st) {
        if (st == ConnectionStatus::AUTHENTICATED) authenticated = true;
    });
    EXPECT_FALSE(manager.connect("anna", "secret-pass"));
    EXPECT_EQ(manager.get_status(), ConnectionStatus::ERROR);
    // The sign-in happens on another thread, so the test polls: at most 200 times 20 ms, which is
    // 4 s, and less once the flag is set. No call to connect or reconnect is made here, so it must
    // come from the manager's own loop.
    for (int i = 0; i < 200 && !authenticated; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(authenticated);
    EXPECT_TRUE(manager.is_authenticated());
    EXPECT_EQ(manager.token(), "t-1");
    // Three answers of 503 and one of 200: the sign-in follows the first good check without asking
    // again.
    EXPECT_EQ(health_calls.load(), 4);
    // The flag is declared after the manager and is therefore destroyed before it. Stopping the
    // loop here keeps a late callback from writing to a flag that is gone.
    manager.disconnect();
}

TEST_F(ServerClientsTest, PasswordsGoOverPlainHttpOnlyToThisMachine) {
    const struct {
        const char *url;
        bool secure;
    } cases[] = {
        {"https://books.example.org", true}, {"https://192.0.2.1:8443", true}, {"http://127.0.0.1:8443", true},
        {"http://127.8.9.10", true},         {"http://localhost:8443", true},  {"http://[::1]:8443", true},
        {"http://books.example.org", false}, {"http://192.0.2.1:8443", false}, {"http://127.0.0.1.example.org", false},
        {"ftp://127.0.0.1", false},          {"HTTP://10.0.0.1", false}};
    for (const auto &c : cases) EXPECT_EQ(is_secure_server_url(c.url), c.secure) << c.url;

    // Refused before anything is sent: the address is not even tried.
    ServerAuthClient remote("http://192.0.2.1:9", state_path("remote_cache.json"));
    // These are the calls that send a password. An attempt to reach the address would end in a
    // connection or time-out error, which the handler for ValueError does not catch, so the test
    // would fail.
    for (const auto &call : std::vector<std::function<void()>>{
             [&] { remote.login("anna", "secret-pass"); }, [&] { remote.register_user("anna", "secret-pass"); },
             [&] { remote.setup_password("token", "secret-pass"); },
             [&] { remote.reset_password("token", "secret-pass"); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const eklo::core::ValueError &e) {
            EXPECT_TRUE(e.message().contains("plain HTTP")) << e.what();
            EXPECT_TRUE(e.message().contains("https://")) << e.what();
        }
    }

    // Plain HTTP to this machine still signs in.
    const auto local = start_server(false);
    ServerAuthClient client(local->base_url(), state_path("local_cache.json"));
    EXPECT_EQ(client.login("anna", "secret-pass").value("username").toString(), "anna");
    EXPECT_TRUE(client.verify_token());
}
