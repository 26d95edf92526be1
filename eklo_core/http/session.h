#pragma once
// HTTP client sessions over libcurl.
//
// A Session keeps its cookies in memory, sends its default headers and bearer token with every
// request and reuses its connections. It is not thread-safe: use one session per thread (sessions
// are cheap; libcurl is initialised once for the process, whichever thread comes first).
//
// Failures: TimeoutError when the connect or total time-out passes, ConnectionError when the
// server cannot be reached or the connection breaks (after the retries; NotConnectedError, one of
// them, when no connection was made at all: refused or not resolved), ValueError for an address
// curl cannot use, CancelledError when a download's progress callback says stop. An answer with any
// status is a Response (see Response::raise_for_status), except that with retries enabled a 5xx
// answer to an idempotent request that persists through the last retry is a ConnectionError.
#include "eklo_core/http/request_body.h"
#include "eklo_core/http/response.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::core::http {

struct SessionOptions {
    double connect_timeout = 10.0; // seconds until the TCP (and TLS) connection must stand
    double timeout = 30.0;         // seconds for the whole request; 0 means no limit
    // Retries after a connection failure or a 5xx answer. A request that may have reached the
    // server (a broken connection, a 5xx) is retried only when its method is idempotent (GET, HEAD,
    // PUT, DELETE); one that never got a connection is retried whatever its method. Time-outs are
    // not retried: the caller's time-out bounds the wait.
    int retries = 2;
    double backoff_seconds = 0.5; // delay before the first retry; doubles with each further one
    double max_backoff_seconds = 8.0;
    bool verify_tls = true; // certificate and host name checks
    QString ca_bundle;      // a PEM file of trusted roots instead of the system's
    QByteArray user_agent = "Eklo/0.1";
    bool follow_redirects = true;
    // Off: no proxy is used, whatever the environment's proxy variables say.
    bool use_proxies = true;
};

// Called with the peer's address and port of the connection (new or reused) just before a
// request goes out on it; an exception it throws ends the request and reaches the caller as it is.
using ConnectCheck = std::function<void(const QString &address, int port)>;

// Per-request overrides of the session's settings, for example
// session.get(url, RequestOptions().with_timeout(10).with_retries(0)).
struct RequestOptions {
    HeaderList headers; // added to (and replacing same-named) default headers
    std::optional<double> timeout;
    std::optional<double> connect_timeout;
    std::optional<int> retries;
    // The most bytes taken from the connection and handed on (to the body, or to a download's
    // file) at a time; libcurl keeps it within 1 KiB to 10 MiB. Empty: libcurl's default (16 KiB).
    std::optional<long> chunk_size;
    // A 2xx answer whose body would pass this many bytes (counted after content decoding, so a
    // compressed body cannot inflate past it) raises ResponseTooLargeError, and so does a declared
    // Content-Length above it, before any body byte is read. Other answers keep at most this many.
    std::optional<qint64> max_body_bytes;
    // TimeoutError when less than one byte a second arrives for this many seconds (whole seconds,
    // at least one).
    std::optional<double> stall_timeout;
    ConnectCheck connect_check;

    RequestOptions &with_header(const QByteArray &name, const QByteArray &value) {
        headers.append({name, value});
        return *this;
    }
    RequestOptions &with_timeout(double seconds) {
        timeout = seconds;
        return *this;
    }
    RequestOptions &with_connect_timeout(double seconds) {
        connect_timeout = seconds;
        return *this;
    }
    RequestOptions &with_retries(int count) {
        retries = count;
        return *this;
    }
    RequestOptions &with_chunk_size(long bytes) {
        chunk_size = bytes;
        return *this;
    }
};

// Called with the bytes received so far and the expected total (-1 when the server did not say).
// It is called repeatedly, also while no data arrives; returning false cancels the download.
using ProgressCallback = std::function<bool(qint64 received, qint64 total)>;

struct DownloadTransfer; // the state of a download in progress

class Session {
public:
    explicit Session(SessionOptions options = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const SessionOptions &options() const { return options_; }
    SessionOptions &options() { return options_; }

    // Default headers, sent with every request; an empty value removes the header.
    void set_header(const QByteArray &name, const QByteArray &value);
    const HeaderList &headers() const { return headers_; }
    // "Authorization: Bearer <token>" on every request; an empty token stops sending it.
    void set_bearer_token(const QString &token);
    const QString &bearer_token() const { return token_; }

    // The cookie jar, as lines of the Netscape cookie file format.
    QList<QByteArray> cookies() const;
    // Adds a cookie for the host (for example "127.0.0.1"), as if the server had set it.
    void set_cookie(const QByteArray &host, const QByteArray &name, const QByteArray &value);
    QByteArray cookie_value(const QByteArray &name) const;
    void clear_cookies();

    Response get(const QString &url, const RequestOptions &options = {});
    Response head(const QString &url, const RequestOptions &options = {});
    Response post(const QString &url, const RequestBody &body, const RequestOptions &options = {});
    Response put(const QString &url, const RequestBody &body, const RequestOptions &options = {});
    Response del(const QString &url, const RequestOptions &options = {});
    Response del(const QString &url, const RequestBody &body, const RequestOptions &options = {});
    Response request(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                     const RequestOptions &options = {});

    // Streams a GET into "<target>.tmp" and renames it over the target when complete (the target's
    // folder is made when missing). A failed, interrupted or cancelled download removes the .tmp
    // and leaves the target as it was; a non-2xx answer raises HTTPError. The Response has no body.
    Response download(const QString &url, const QString &target, const ProgressCallback &progress = {},
                      const RequestOptions &options = {});

private:
    Response perform(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                     const RequestOptions &options, DownloadTransfer *download);
    Response perform_once(const QByteArray &method, const QString &url, const std::optional<RequestBody> &body,
                          const RequestOptions &options, DownloadTransfer *download, int &curl_code);

    SessionOptions options_;
    HeaderList headers_;
    QString token_;
    bool warned_unverified_ = false;
    // Each request gets a fresh curl handle; the share (CURLSH*) keeps cookies, connections, DNS
    // and TLS sessions across them, and the jar handle (CURL*) reads and edits the cookies.
    void *share_ = nullptr;
    void *jar_ = nullptr;
};

} // namespace eklo::core::http
