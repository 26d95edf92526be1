#pragma once
// Whether the central server is there: GET "/api/health" answering 200.
#include <QString>
#include <functional>

namespace eklo::reader {

struct HealthCheckOptions {
    int tries = 3;
    double interval_seconds = 3.0;
    double timeout_seconds = 3.0;
    bool verify_ssl = true;
    QString ca_file;
    // The pause between two tries; empty: the thread sleeps.
    std::function<void(double seconds)> wait;
};

// True as soon as one try answers 200 within the time-out; at most `tries` tries, `interval`
// apart, except after a refused connection: nothing listens there, so the next try follows at once
// (the reader's first start without a server would otherwise wait 6 s before its window). Never
// throws.
bool check_server_health(const QString &base_url, const HealthCheckOptions &options = {});

} // namespace eklo::reader
