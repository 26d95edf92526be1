#pragma once
// Whether the central server is there: GET "/api/health" answering 200.
#include <QString>

namespace eklo::reader {

struct HealthCheckOptions {
    int tries = 3;
    double interval_seconds = 3.0;
    double timeout_seconds = 3.0;
    bool verify_ssl = true;
    QString ca_file;
};

// True as soon as one try answers 200 within the time-out; at most `tries` tries, `interval`
// apart. Never throws.
bool check_server_health(const QString &base_url, const HealthCheckOptions &options = {});

} // namespace eklo::reader
