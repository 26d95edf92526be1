/*
 * Builds request bodies as bytes paired with the content type that describes them.
 */
#include "eklo_core/http/request_body.h"

#include "eklo_core/stored_files.h"

#include <QUrl>

namespace eklo::core::http {

RequestBody RequestBody::json(const QJsonValue &value) { return {to_json_text(value, -1), "application/json"}; }

RequestBody RequestBody::form(const QList<QPair<QString, QString>> &fields) {
    QByteArray data;
    for (const auto &[name, value] : fields) {
        if (!data.isEmpty()) data += '&';
        // Names and values are encoded separately, so a literal '&' or '=' cannot split a field:
        // a="1 2", b="&" gives a=1%202&b=%26.
        data += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return {data, "application/x-www-form-urlencoded"};
}

RequestBody RequestBody::raw(QByteArray data, QByteArray content_type) {
    return {std::move(data), std::move(content_type)};
}

} // namespace eklo::core::http
