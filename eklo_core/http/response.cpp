/*
 * Reads a finished HTTP answer: header lookup, JSON parsing and the status check. Failures become
 * ValueError or HTTPError, whose messages show the address through loggable_url().
 */
#include "eklo_core/http/response.h"

#include "eklo_core/http/http_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace eklo::core::http {

QString loggable_url(const QString &url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return "<invalid address>";
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QByteArray Response::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    // A missing header and one with an empty value look the same here; has_header() tells them
    // apart.
    return {};
}

bool Response::has_header(const QByteArray &name) const {
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QJsonValue Response::json() const {
    QJsonParseError error;
    // Wrapping lets scalars ("true", "3", "\"x\"") through as well as objects and arrays.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    // The size check rejects what wrapping would let through: "3" becomes [3] and passes, an empty
    // body becomes [] and "1,2" becomes [1,2], and both throw without a parser message.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        throw ValueError("Response from " + loggable_url(url) + " is not JSON" +
                         (error.error != QJsonParseError::NoError ? ": " + error.errorString() : QString()));
    return document.array().at(0);
}

void Response::raise_for_status() const {
    // A redirect that was not followed also throws, since 3xx is outside the 2xx range; the error
    // keeps the body.
    if (!ok()) throw HTTPError("HTTP " + QString::number(status) + " for " + loggable_url(url), status, body);
}

} // namespace eklo::core::http
