/*
 * Builds the answers the routes give back, as a JSON body, a JSON error or a download, and the
 * exception that carries the same three parts as an error answer.
 */
#include "apps/eklo_server/core/api_types.h"

namespace eklo::server {

ApiResponse ApiResponse::ok(QJsonObject body, int status) {
    ApiResponse r;
    r.status = status;
    r.json = std::move(body);
    return r;
}

ApiResponse ApiResponse::error(int status, const QString &message, QJsonObject extra) {
    ApiResponse r;
    r.status = status;
    r.json = std::move(extra);
    // Inserted after extra is taken over, so the message replaces an "error" key that extra may
    // hold.
    r.json.insert(QStringLiteral("error"), message);
    if (status == 401) r.headers.insert(QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer"));
    return r;
}

ApiResponse ApiResponse::file(ApiDownload download) {
    ApiResponse r;
    r.is_download = true;
    r.download = std::move(download);
    return r;
}

ApiError::ApiError(int status, QString message, QJsonObject extra)
    : std::runtime_error(message.toStdString()), status_(status), message_(std::move(message)),
      extra_(std::move(extra)) {}

} // namespace eklo::server
