#pragma once
// The server's requests and answers, independent of the HTTP library: the routes work on these,
// so they can be exercised (and fuzzed) without a socket.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

namespace eklo::server {

struct ApiRequest {
    QString method;                // "GET", "POST", ...
    QString path;                  // decoded path, without the query
    QHash<QString, QString> query; // query parameters (last value wins)
    QString authorization;         // the Authorization header, as sent
    QByteArray body;
    QString remote_address;
    // What per-address limits count the client by (an IPv6 client by its /64); empty: the address.
    QString limit_address;
    const QString &limit_key() const { return limit_address.isEmpty() ? remote_address : limit_address; }
};

// The bytes of a download, read one piece at a time as the client takes them, so an answer is
// never held whole in memory however large it is or however many clients read it.
class DownloadStream {
public:
    virtual ~DownloadStream() = default;
    virtual qint64 size() const = 0;
    // Up to `max` of the next bytes into `buffer`; 0 at the end, -1 when they cannot be read.
    virtual qint64 read(char *buffer, qint64 max) = 0;
};

// A byte download: a file streamed from disk, or an opened stream (a blob in a database).
struct ApiDownload {
    QString file_path;
    std::shared_ptr<DownloadStream> stream;
    qint64 size = 0;
    QString content_type;
    QString filename; // for Content-Disposition; empty for none
    // Downloads with the same key are sent to one connection at a time (a ticket's digest); empty:
    // no such rule.
    QString one_at_a_time_key;
};

struct ApiResponse {
    int status = 200;
    QJsonObject json;
    bool is_download = false;
    ApiDownload download;
    QHash<QString, QString> headers;

    static ApiResponse ok(QJsonObject body, int status = 200);
    static ApiResponse error(int status, const QString &message, QJsonObject extra = {});
    static ApiResponse file(ApiDownload download);
};

// Thrown by a route to answer with an error status; the message is the user-facing "error" text.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, QString message, QJsonObject extra = {});
    int status() const { return status_; }
    const QString &message() const { return message_; }
    const QJsonObject &extra() const { return extra_; }

private:
    int status_;
    QString message_;
    QJsonObject extra_;
};

} // namespace eklo::server
