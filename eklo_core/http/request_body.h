#pragma once
// The body of a POST, PUT or DELETE request with its content type.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::core::http {

struct RequestBody {
    QByteArray data;
    QByteArray content_type;

    // Compact UTF-8 JSON, "application/json".
    static RequestBody json(const QJsonValue &value);
    // "application/x-www-form-urlencoded", fields in the given order.
    static RequestBody form(const QList<QPair<QString, QString>> &fields);
    static RequestBody raw(QByteArray data, QByteArray content_type = "application/octet-stream");
};

} // namespace eklo::core::http
