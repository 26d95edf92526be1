#pragma once
// A request that got an answer, but not a successful one (raise_for_status).
#include "eklo_core/errors.h"

#include <QByteArray>

namespace eklo::core::http {

class HTTPError : public OSError {
public:
    HTTPError(const QString &message, int status, QByteArray body = {})
        : OSError(message), status_(status), body_(std::move(body)) {}
    const char *kind() const noexcept override { return "HTTPError"; }
    int status() const noexcept { return status_; }
    const QByteArray &body() const noexcept { return body_; }

private:
    int status_;
    QByteArray body_;
};

// A 2xx answer larger than the request's max_body_bytes.
class ResponseTooLargeError : public OSError {
public:
    using OSError::OSError;
    const char *kind() const noexcept override { return "ResponseTooLargeError"; }
};

// No connection could be made at all (refused, or the host name does not resolve), known at once,
// unlike a time-out. Shown and caught as the ConnectionError it is.
class NotConnectedError : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};

} // namespace eklo::core::http
