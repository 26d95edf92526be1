/*
 * Keeps one sign-in to the server alive and tells listeners about each change of state. A connect
 * attempt checks the server's health, signs in and stores the token; when the server can't be
 * reached, a background thread repeats the attempt with the remembered account. State, token,
 * credentials and loop flags share one mutex, which is released around network calls and
 * callbacks. Disconnecting stops the thread first, then forgets the token and password.
 */
#include "eklo_reader/auth/connection_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include "eklo_core/concurrency/main_thread_call.h"

#include <QJsonObject>

namespace eklo::reader {

namespace {
const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.connection");
    return logger;
}
} // namespace

ConnectionManager::ConnectionManager(QString url, bool verify_ssl, bool reconnect_automatically, double interval)
    : base_url(std::move(url)), auto_reconnect(reconnect_automatically), reconnect_interval(interval),
      verify_ssl_(verify_ssl) {}

ConnectionManager::~ConnectionManager() { stop_reconnect_loop(); }

void ConnectionManager::add_status_callback(StatusCallback callback) {
    std::lock_guard lock(mutex_);
    callbacks_.push_back(std::move(callback));
}

ConnectionStatus ConnectionManager::get_status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool ConnectionManager::is_authenticated() const { return get_status() == ConnectionStatus::AUTHENTICATED; }

QString ConnectionManager::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

// Setting the state it already has does nothing, so callbacks run on real changes only.
void ConnectionManager::set_status(ConnectionStatus status) {
    std::vector<StatusCallback> callbacks;
    {
        std::lock_guard lock(mutex_);
        if (status_ == status) return;
        status_ = status;
        // The callbacks run on a copy, outside the lock, because the mutex is not recursive: a
        // callback that calls get_status() or token() would otherwise deadlock.
        callbacks = callbacks_;
    }
    for (const auto &callback : callbacks) {
        try {
            callback(status);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Status callback failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Stores the credentials before trying, so that the reconnect loop can repeat an attempt that
// failed. A good run passes CONNECTING, CONNECTED and AUTHENTICATED in turn.
bool ConnectionManager::connect(const QString &username, const QString &password, const QString &device_name) {
    {
        std::lock_guard lock(mutex_);
        _username = username;
        password_ = password;
        device_name_ = device_name;
    }
    set_status(ConnectionStatus::CONNECTING);
    FlaskAPIClient client(base_url, verify_ssl_);
    client.ca_file = ca_file;
    try {
        // Throwing here sends an unhealthy answer down the same path as a network failure,
        // including the reconnect loop.
        if (client.get("/api/health", 10.0).status != 200) throw core::ConnectionError("Server not healthy");
        set_status(ConnectionStatus::CONNECTED);
        const ApiResponse answer = client.post(
            "/api/auth/login",
            QJsonObject{{"username", username}, {"password", password}, {"device_name", device_name}});
        const QString new_token = answer.json().value("token").toString();
        // A refused sign-in returns without starting the loop; only the failures caught below do
        // that.
        if (answer.status != 200 || new_token.isEmpty()) {
            log().warning("Sign-in refused: " + answer.error_text());
            set_status(ConnectionStatus::ERROR);
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            // Stored before the state changes, so a callback for AUTHENTICATED already finds the
            // new token.
            token_ = new_token;
        }
        set_status(ConnectionStatus::AUTHENTICATED);
        return true;
    } catch (const core::Error &e) {
        log().warning("Connection failed: " + e.message());
        set_status(ConnectionStatus::ERROR);
        // When this attempt was itself made by the loop, loop_running_ is still true and the call
        // returns at once.
        if (auto_reconnect) start_reconnect_loop();
        return false;
    }
}

bool ConnectionManager::reconnect() {
    QString name, password, device;
    {
        std::lock_guard lock(mutex_);
        name = _username;
        password = password_;
        device = device_name_;
    }
    // After disconnect() the password is empty, so this gives false until connect() supplies one
    // again.
    if (name.isEmpty() || password.isEmpty()) return false;
    return connect(name, password, device);
}

void ConnectionManager::disconnect() {
    // Must come first: a loop still running could sign in again with the password cleared below.
    stop_reconnect_loop();
    QString old_token;
    {
        std::lock_guard lock(mutex_);
        old_token = token_;
        token_.clear();
        password_.clear();
    }
    if (!old_token.isEmpty()) {
        FlaskAPIClient client(base_url, verify_ssl_);
        client.ca_file = ca_file;
        client.token = old_token;
        try {
            client.post("/api/auth/logout", QJsonObject(), 5.0);
        } catch (const core::Error &e) {
            log().info("Sign-out could not reach the server: " + e.message());
        }
    }
    set_status(ConnectionStatus::DISCONNECTED);
}

void ConnectionManager::start_reconnect_loop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        if (loop_running_) return;
        finished = std::move(reconnect_thread_);
    }
    // Joined without the lock, since the ending thread needs the mutex to clear loop_running_. The
    // join is needed because assigning to a joinable std::thread ends the program.
    if (finished.joinable()) finished.join();
    std::lock_guard lock(mutex_);
    // Checked again because another caller may have started a loop while the lock was released.
    if (loop_running_) return;
    stopping_ = false;
    loop_running_ = true;
    reconnect_thread_ = std::thread([this] {
        std::unique_lock guard(mutex_);
        while (!stopping_) {
            // Waits before the first try too: an interval of 30 gives 30000 ms. The wait releases
            // the mutex, and stop_reconnect_loop() cuts it short.
            wake_.wait_for(guard, std::chrono::milliseconds(static_cast<long>(reconnect_interval * 1000)),
                           [this] { return stopping_; });
            // Any state but ERROR means that another call has changed the connection meanwhile, so
            // the loop has nothing left to do.
            if (stopping_ || status_ != ConnectionStatus::ERROR) break;
            // reconnect() takes the mutex itself.
            guard.unlock();
            const bool done = reconnect();
            guard.lock();
            if (done) break;
        }
        loop_running_ = false;
    });
}

void ConnectionManager::stop_reconnect_loop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        finished = std::move(reconnect_thread_);
    }
    wake_.notify_all();
    if (finished.joinable()) {
        // A status callback may run on the loop's own thread and call disconnect() there; a thread
        // cannot join itself.
        if (finished.get_id() == std::this_thread::get_id()) finished.detach();
        else finished.join();
    }
}

ConnectionManager::StatusCallback deliver_on_ui_thread(ConnectionManager::StatusCallback callback) {
    return [callback = std::move(callback)](ConnectionStatus status) {
        core::call_on_main_thread([callback, status] { callback(status); });
    };
}

} // namespace eklo::reader
