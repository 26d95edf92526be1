/*
 * Asks one server address for its health up to a set number of times, with a single client shared
 * by the tries. A 200 ends the loop at once, a refused connection leads straight to the next try,
 * and another status or failure pauses first. With the default options a silent server costs three
 * time-outs of 3 s and two pauses of 3 s.
 */
#include "eklo_reader/auth/server_health.h"

#include "eklo_core/http/http_error.h"
#include "eklo_core/logging.h"
#include "eklo_reader/auth/flask_api_client.h"

#include <chrono>
#include <thread>

namespace eklo::reader {

bool check_server_health(const QString &base_url, const HealthCheckOptions &options) {
    static const auto log = core::get_logger("eklo.reader.health");
    FlaskAPIClient client(base_url, options.verify_ssl);
    client.ca_file = options.ca_file;
    for (int attempt = 1; attempt <= options.tries; ++attempt) {
        bool refused = false;
        try {
            if (client.get("/api/health", options.timeout_seconds).status == 200) return true;
            log.info(QStringLiteral("Server health check %1 of %2: no 200").arg(attempt).arg(options.tries));
        } catch (const core::http::NotConnectedError &e) {
            refused = true;
            log.info(QStringLiteral("Server health check %1 of %2 failed: %3")
                         .arg(attempt)
                         .arg(options.tries)
                         .arg(QString::fromUtf8(e.what())));
        } catch (const std::exception &e) {
            log.info(QStringLiteral("Server health check %1 of %2 failed: %3")
                         .arg(attempt)
                         .arg(options.tries)
                         .arg(QString::fromUtf8(e.what())));
        }
        if (attempt == options.tries || refused) continue;
        if (options.wait) options.wait(options.interval_seconds);
        else std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(options.interval_seconds * 1000)));
    }
    // Reached when the tries are used up, and also at once when tries is 0 or less.
    return false;
}

} // namespace eklo::reader
