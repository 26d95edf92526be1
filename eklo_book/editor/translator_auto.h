#pragma once
// What automatic runs share with the providers: the quota error a 429 reply raises, and the stop
// event every back-off waits on.
#include "eklo_core/errors.h"
#include "eklo_core/http/response.h"

#include <condition_variable>
#include <mutex>

namespace eklo::book::translator {

class GeminiQuotaError : public core::RuntimeError {
public:
    explicit GeminiQuotaError(double delay = 0.0, QString provider = QStringLiteral("Gemini"));
    static GeminiQuotaError from_response(const core::http::Response &response,
                                          const QString &provider = QStringLiteral("Gemini"));
    const char *kind() const noexcept override { return "GeminiQuotaError"; }
    const QString &provider() const { return provider_; }
    double server_delay() const { return server_delay_; }

private:
    QString provider_;
    double server_delay_;
};

// A run's stop event: set by the window to pause, checked by the run and its providers.
class StopEvent {
public:
    void set();
    void clear();
    bool is_set() const;
    // Waits up to `seconds`; true when the event was set (at once or during the wait).
    bool wait(double seconds) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

} // namespace eklo::book::translator
