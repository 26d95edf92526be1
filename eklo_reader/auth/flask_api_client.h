#pragma once
// The HTTP client of the central server's API: JSON requests with the bearer token, time-outs,
// and streamed downloads of book packages and PDFs.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace eklo::reader {

struct ApiResponse {
    int status = 0;
    QByteArray body;

    bool ok() const { return status >= 200 && status < 300; }
    // The body as JSON; an empty object when it is not JSON.
    QJsonObject json() const;
    // The server's "error" text, else "HTTP <status>".
    QString error_text() const;
};

class FlaskAPIClient {
public:
    explicit FlaskAPIClient(QString base_url, bool verify_ssl = true);

    // A path beginning with "/" is appended to `base_url`; anything else is taken as a full URL.
    // Network failures raise ConnectionError, a time-out TimeoutError; any HTTP status is returned.
    ApiResponse get(const QString &path, double timeout_seconds = 30.0) const;
    ApiResponse post(const QString &path, const QJsonObject &body, double timeout_seconds = 30.0) const;

    // Streams the body of a GET to `destination`, which appears only once the whole body has
    // arrived, `chunk_size` bytes at a time at most (libcurl's default when not given). The
    // connection must stand within the time-out (10 s at most), and a transfer that brings no
    // data for `timeout_seconds` fails with TimeoutError. A failing status raises ConnectionError
    // with the server's error text, a cut connection or an unfinished body ConnectionError,
    // `cancel` set to true CancelledError.
    void download(const QString &path_or_url, const QString &destination, double timeout_seconds = 30.0,
                  const std::atomic<bool> *cancel = nullptr, bool send_token = true,
                  std::optional<long> chunk_size = std::nullopt) const;

    QString url_for(const QString &path_or_url) const;

    QString base_url;
    bool verify_ssl = true;
    // Certificate authority file for servers with their own certificates (tests); empty: the system's.
    QString ca_file;
    // The bearer token sent with every request; empty: none.
    QString token;
};

} // namespace eklo::reader
