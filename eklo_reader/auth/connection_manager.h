#pragma once
// The reader's connection to the central server: sign-in state, status callbacks and automatic
// reconnection while the server is away.
#include "eklo_reader/auth/connection_status.h"
#include "eklo_reader/auth/flask_api_client.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eklo::reader {

class ConnectionManager {
public:
    using StatusCallback = std::function<void(ConnectionStatus)>;

    explicit ConnectionManager(QString base_url, bool verify_ssl = true, bool auto_reconnect = true,
                               double reconnect_interval = 30);
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager &) = delete;
    ConnectionManager &operator=(const ConnectionManager &) = delete;

    // Called with each new state, from the thread that changed it; wrap with
    // deliver_on_ui_thread() to have it run on the UI thread.
    void add_status_callback(StatusCallback callback);
    ConnectionStatus get_status() const;
    bool is_authenticated() const;
    bool connect(const QString &username, const QString &password, const QString &device_name = "desktop-reader");
    bool reconnect();
    void disconnect();
    QString token() const;

    const QString base_url;
    bool auto_reconnect;
    double reconnect_interval;
    QString ca_file;

    // The account of the last successful connect.
    const QString &username() const { return _username; }

private:
    QString _username;

    void set_status(ConnectionStatus status);
    void start_reconnect_loop();
    void stop_reconnect_loop();

    bool verify_ssl_;
    mutable std::mutex mutex_;
    ConnectionStatus status_ = ConnectionStatus::DISCONNECTED;
    std::vector<StatusCallback> callbacks_;
    QString password_;
    QString device_name_ = "desktop-reader";
    QString token_;
    std::thread reconnect_thread_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool loop_running_ = false;
};

// A callback that hands each state to the UI thread (the application's event loop) and runs
// `callback` there.
ConnectionManager::StatusCallback deliver_on_ui_thread(ConnectionManager::StatusCallback callback);

} // namespace eklo::reader
