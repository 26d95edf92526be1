/*
 * Sends API requests and returns status and body as they came, leaving it to the caller to judge
 * the status. Each call builds its own session from the client's current fields, so a changed
 * token or certificate file counts from the next call on. Downloads differ: they write to a file
 * and turn a failing status into an exception.
 */
#include "eklo_reader/auth/flask_api_client.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/http_error.h"
#include "eklo_core/http/session.h"
#include "eklo_reader/core/version.h"

#include <QJsonDocument>

namespace eklo::reader {

// A body whose top level is an array also gives an empty object, so lookups yield defaults instead
// of failing.
QJsonObject ApiResponse::json() const { return QJsonDocument::fromJson(body).object(); }

QString ApiResponse::error_text() const {
    // An "error" that is missing or not a string reads as empty; a 502 with an HTML page then
    // gives "HTTP 502".
    const QString text = json().value("error").toString();
    if (!text.isEmpty()) return text;
    return QStringLiteral("HTTP %1").arg(status);
}

FlaskAPIClient::FlaskAPIClient(QString base, bool verify) : base_url(std::move(base)), verify_ssl(verify) {
    while (base_url.endsWith('/')) base_url.chop(1);
}

QString FlaskAPIClient::url_for(const QString &path_or_url) const {
    if (path_or_url.startsWith('/')) return base_url + path_or_url;
    return path_or_url;
}

namespace {

// A session per call: the client is copied into worker threads, and sessions are not shared
// between threads.
std::unique_ptr<core::http::Session> make_session(const FlaskAPIClient &client, double timeout_seconds,
                                                  bool send_token) {
    core::http::SessionOptions options;
    options.timeout = timeout_seconds;
    // A time-out of 30 s allows 10 s for connecting, one of 5 s allows 5 s.
    options.connect_timeout = std::min(timeout_seconds, 10.0);
    options.verify_tls = client.verify_ssl;
    options.ca_bundle = client.ca_file;
    options.user_agent = QByteArray("EkloVuvaro/") + READER_VERSION;
    auto session = std::make_unique<core::http::Session>(options);
    session->set_header("Accept", "application/json");
    // An empty token leaves the authorization header out altogether.
    if (send_token && !client.token.isEmpty()) session->set_bearer_token(client.token);
    return session;
}

ApiResponse to_api(const core::http::Response &r) { return ApiResponse{r.status, r.body}; }

} // namespace

ApiResponse FlaskAPIClient::get(const QString &path, double timeout_seconds) const {
    // One try only: the caller's time-out bounds the wait, and the health check counts its tries.
    return to_api(
        make_session(*this, timeout_seconds, true)->get(url_for(path), core::http::RequestOptions().with_retries(0)));
}

ApiResponse FlaskAPIClient::post(const QString &path, const QJsonObject &body, double timeout_seconds) const {
    return to_api(
        make_session(*this, timeout_seconds, true)
            ->post(url_for(path), core::http::RequestBody::json(body), core::http::RequestOptions().with_retries(0)));
}

void FlaskAPIClient::download(const QString &path_or_url, const QString &destination, double timeout_seconds,
                              const std::atomic<bool> *cancel, bool send_token, std::optional<long> chunk_size) const {
    // Downloads may rightly take long: the session's time-out bounds a stall, not the whole
    // transfer.
    auto session = make_session(*this, timeout_seconds, send_token);
    // Returning false from the progress callback stops the transfer. With no `cancel` flag it
    // always goes on. The flag is read during the transfer, so it must outlive the call.
    const auto progress = [cancel](qint64, qint64) { return !(cancel && cancel->load()); };
    core::http::RequestOptions request = core::http::RequestOptions().with_retries(0);
    request.chunk_size = chunk_size;
    try {
        session->download(url_for(path_or_url), destination, progress, request);
    } catch (const core::http::HTTPError &e) {
        // Wrapped as an ApiResponse so that the message is picked as for other requests.
        // Exceptions of other types pass through unchanged.
        const ApiResponse r{e.status(), e.body()};
        throw core::ConnectionError(
            QStringLiteral("Download failed (HTTP %1): %2").arg(e.status()).arg(r.error_text()));
    }
}

} // namespace eklo::reader
