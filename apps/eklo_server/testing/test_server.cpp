/*
 * Builds a complete server inside the test process: account store, optional bookshelf, package
 * store, service, then the HTTP front that starts serving in the background. Each layer refers to
 * the ones before it, so the order of construction matters. Tests then act on the same store and
 * service that requests use, and switch failures on or off while the server runs.
 */
#include "apps/eklo_server/testing/test_server.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/self_signed_certificate.h"

#include <QDir>

namespace eklo::server::testing {

TestServer::TestServer(TestServerOptions options) : options_(std::move(options)) {
    if (!dir_.isValid()) throw core::OSError(QStringLiteral("Cannot make a temporary folder for the test server"));
    if (options_.make_store) store_ = options_.make_store();
    else store_ = std::make_unique<SqliteAccountStore>(dir_.filePath(QStringLiteral("accounts.sqlite")));
    if (!options_.bookshelf_path.isEmpty())
        bookshelf_ = std::make_unique<Bookshelf>(options_.bookshelf_path, options_.pdf_dir);
    package_dir_ = options_.package_dir;
    if (package_dir_.isEmpty()) {
        package_dir_ = dir_.filePath(QStringLiteral("packages"));
        QDir().mkpath(package_dir_);
    }
    packages_ = std::make_unique<PackageStore>(package_dir_);

    ServerConfig config;
    config.pbkdf2_iterations = options_.pbkdf2_iterations;
    config.clock = options_.clock;
    config.registration_enabled = options_.registration_enabled;
    config.link_key = options_.link_key;
    config.hash_threads = options_.hash_threads;
    config.hashes_per_address = options_.hashes_per_address;
    // A failing delivery throws before the message is recorded, so reset_messages() shows only the
    // delivered ones.
    config.reset_delivery = [this](const PasswordResetMessage &m) {
        if (failing_delivery_) throw core::OSError(QStringLiteral("Cannot deliver the reset message"));
        std::lock_guard lock(messages_mutex_);
        messages_.push_back(m);
    };
    // Runs after reset_delivery is set, so a test may replace that too; reset_messages() then
    // stays empty unless the replacement fills it.
    if (options_.tune_config) options_.tune_config(config);
    service_ = std::make_unique<ApiService>(*store_, bookshelf_.get(), *packages_, config);

    HttpServerOptions http;
    http.download_chunk_delay_ms = options_.download_chunk_delay_ms;
    if (options_.tls) {
        const eklo::testing::CertificateFiles cert = eklo::testing::make_self_signed_certificate(
            dir_.filePath(QStringLiteral("tls")));
        http.cert_path = cert.cert_path;
        http.key_path = cert.key_path;
        // A self-signed certificate is its own issuer, so the same file serves as the authority
        // clients trust.
        ca_cert_path_ = cert.cert_path;
    }
    if (options_.tune_http) options_.tune_http(http);
    // Set before the server starts, so the first request already sees it. The lambda shares
    // ownership of the set and its mutex instead of pointing back at this object.
    service_->package_fails = [failing = failing_packages_](qint64 book_id) {
        std::lock_guard lock(failing->first);
        return failing->second.count(book_id) > 0;
    };
    http_ = std::make_unique<HttpServer>(*service_, http);
    http_->start_in_background();
}

// Serving stops before any member is destroyed. messages_ and its mutex are declared after http_
// and so go before it, while a request could still reach them through the delivery callback.
TestServer::~TestServer() { stop(); }

QString TestServer::base_url() const { return http_->base_url(); }
int TestServer::port() const { return http_->port(); }
QString TestServer::ca_cert_path() const { return ca_cert_path_; }
QString TestServer::dir() const { return dir_.path(); }
QString TestServer::package_dir() const { return package_dir_; }

qint64 TestServer::add_user(const QString &username, const QString &password, const std::set<qint64> &books,
                            bool full_access) {
    const qint64 id = service_->add_user(username, QString(), password);
    if (!books.empty()) store_->grant_books(id, books);
    if (full_access) {
        // The stored record is read back and changed in one field, so the account's other rights
        // are written as they were.
        UserRecord user = *store_->find_user(id);
        user.all_books = true;
        store_->update_rights(user);
    }
    return id;
}

std::vector<PasswordResetMessage> TestServer::reset_messages() const {
    // Flushed before locking: the delivery callback takes the same mutex, so a delivery the flush
    // waited for could not finish while it was held here.
    service_->flush_background();
    std::lock_guard lock(messages_mutex_);
    return messages_;
}

// The set does not count calls: failing book 7 twice and clearing it once makes it available
// again.
void TestServer::fail_package(qint64 book_id, bool fail) {
    std::lock_guard lock(failing_packages_->first);
    if (fail) failing_packages_->second.insert(book_id);
    else failing_packages_->second.erase(book_id);
}

// http_ is stopped but not released, so base_url() and port() still have an object to ask; the
// destructor calls this again after an explicit stop.
void TestServer::stop() {
    if (http_) http_->stop();
}

} // namespace eklo::server::testing
