#include "eklo_reader/auth/server_health.h"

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
        try {
            if (client.get("/api/health", options.timeout_seconds).status == 200) return true;
            log.info(QStringLiteral("Server health check %1 of %2: no 200").arg(attempt).arg(options.tries));
        } catch (const std::exception &e) {
            log.info(QStringLiteral("Server health check %1 of %2 failed: %3")
                         .arg(attempt)
                         .arg(options.tries)
                         .arg(QString::fromUtf8(e.what())));
        }
        if (attempt < options.tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(options.interval_seconds * 1000)));
    }
    return false;
}

} // namespace eklo::reader
