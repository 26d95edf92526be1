#pragma once
// The answer to one HTTP request: status, headers (in the order received) and body.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::core::http {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The address as logs and error messages show it: without user name, password, query and
// fragment, since service keys often travel there ("?key=...").
QString loggable_url(const QString &url);

struct Response {
    int status = 0;
    HeaderList headers;
    QByteArray body;
    QString url; // the final address, after redirects

    bool ok() const { return status >= 200 && status < 300; }
    // The first header of that name (names compare case-insensitively), or an empty array.
    QByteArray header(const QByteArray &name) const;
    bool has_header(const QByteArray &name) const;
    QString text() const { return QString::fromUtf8(body); }
    // The body as JSON; ValueError when it is not JSON.
    QJsonValue json() const;
    // HTTPError ("HTTP <status> for <url>") unless the status is 2xx.
    void raise_for_status() const;
};

} // namespace eklo::core::http
