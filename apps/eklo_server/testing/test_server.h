#pragma once
// A real eklo_server for tests, started in-process on a free local port (HTTPS with a throwaway
// self-signed certificate by default) over a fresh account database in a temporary folder.
//
//     eklo::server::testing::TestServer server;                 // started
//     server.add_user("anna", "secret1", {1, 2});               // may read books 1 and 2
//     // clients talk to server.base_url(), trusting server.ca_cert_path()
#include "apps/eklo_server/core/api_service.h"
#include "apps/eklo_server/core/http_server.h"
#include "apps/eklo_server/core/sqlite_account_store.h"

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace eklo::server::testing {

struct TestServerOptions {
    bool tls = true;
    QString bookshelf_path; // empty: no bookshelf
    QString package_dir;    // empty: <temporary folder>/packages (created)
    QString pdf_dir;
    int pbkdf2_iterations = 1000; // cheap hashes keep tests fast
    // Password hashes at once, in all and per client address: generous, so tests that sign in
    // side by side from one loopback address never meet the share a real server keeps.
    int hash_threads = 64;
    int hashes_per_address = 64;
    std::function<qint64()> clock; // empty: the real time
    bool registration_enabled = true;
    int download_chunk_delay_ms = 0;
    // Changes the service's settings (sign-in limits, say) after the ones above are set.
    std::function<void(ServerConfig &)> tune_config;
    // Changes the HTTP front's limits (time limits, connection counts) before it starts.
    std::function<void(HttpServerOptions &)> tune_http;
    // Signs download links; empty: a random key for this server (a second server with the same
    // key and account store is this one restarted).
    QByteArray link_key;
    // Makes the account store; empty: a SQLite file in the temporary folder.
    std::function<std::unique_ptr<AccountStore>()> make_store;
};

class TestServer {
public:
    explicit TestServer(TestServerOptions options = {});
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    QString base_url() const; // e.g. "https://127.0.0.1:40123"
    int port() const;
    QString ca_cert_path() const; // empty without TLS
    QString dir() const;          // the temporary folder
    QString package_dir() const;

    ApiService &service() { return *service_; }
    AccountStore &store() { return *store_; }

    // An account with a password that may read the given books (every book with full_access).
    qint64 add_user(const QString &username, const QString &password, const std::set<qint64> &books = {},
                    bool full_access = false);
    // Reset messages the server delivered so far.
    std::vector<PasswordResetMessage> reset_messages() const;

    // While set, delivering a reset message fails (as a mail folder that cannot be written does).
    void fail_reset_delivery(bool fail = true) { failing_delivery_ = fail; }

    // While set, the book's package link answers 503 "Package temporarily unavailable".
    void fail_package(qint64 book_id, bool fail = true);

    // Stops serving (downloads under way are cut); the object stays usable for inspection.
    void stop();

private:
    TestServerOptions options_;
    QTemporaryDir dir_;
    QString ca_cert_path_;
    QString package_dir_;
    std::unique_ptr<AccountStore> store_;
    std::unique_ptr<Bookshelf> bookshelf_;
    std::unique_ptr<PackageStore> packages_;
    std::unique_ptr<ApiService> service_;
    std::unique_ptr<HttpServer> http_;
    mutable std::mutex messages_mutex_;
    std::shared_ptr<std::pair<std::mutex, std::set<qint64>>> failing_packages_ =
        std::make_shared<std::pair<std::mutex, std::set<qint64>>>();
    std::vector<PasswordResetMessage> messages_;
    std::atomic<bool> failing_delivery_{false};
};

} // namespace eklo::server::testing
