/*
 * Turns a rate-limit reply into an exception that carries the wait the server asked for, and gives
 * a run a flag whose waits can be cut short. The delay is the largest value found in the reply's
 * header and JSON body, and never negative. The flag is read and written under one mutex, and
 * setting it wakes all waiters.
 */
#include "eklo_book/editor/translator_auto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>

namespace eklo::book::translator {

GeminiQuotaError::GeminiQuotaError(double delay, QString provider)
    : core::RuntimeError(provider +
                         QStringLiteral(": quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic "
                                        "processing will wait before retrying.")),
      provider_(std::move(provider)), server_delay_(std::max(0.0, delay)) {}

GeminiQuotaError GeminiQuotaError::from_response(const core::http::Response &response, const QString &provider) {
    double delay = 0.0;
    bool ok = false;
    // A Retry-After given as an HTTP date does not parse as a number and leaves the delay at 0.
    const double header = QString::fromLatin1(response.header("Retry-After")).trimmed().toDouble(&ok);
    if (ok) delay = std::max(delay, header);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        for (const QJsonValue &detail : doc.object().value("error").toObject().value("details").toArray()) {
            if (!detail.isObject()) break;
            const QJsonObject o = detail.toObject();
            if (!o.value("@type").toString().endsWith(QLatin1String("RetryInfo"))) continue;
            QString text = o.value("retryDelay").toString(QStringLiteral("0s")).trimmed();
            if (text.endsWith(u's')) text.chop(1);
            bool number = false;
            const double seconds = text.toDouble(&number);
            if (!number) break;
            // With a header of 10 and a retryDelay of "32.5s" the result is 32.5.
            delay = std::max(delay, seconds);
        }
    }
    return GeminiQuotaError(delay, provider);
}

void StopEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopEvent::clear() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopEvent::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopEvent::wait(double seconds) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so an event already set returns at once, and a
    // spurious wake-up resumes the wait.
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set_; });
    return set_;
}

} // namespace eklo::book::translator
