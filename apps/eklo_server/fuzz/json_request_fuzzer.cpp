// Request bodies as the server parses them: any bytes must give a value or an ApiError, nothing else.
#include "apps/eklo_server/core/json_request.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace eklo::server;
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const QJsonObject object = parse_json_object(body);
        try {
            for (const ProgressItem &item : parse_progress_items(object)) (void)progress_item_json(item);
        } catch (const ApiError &) {
        }
        try {
            (void)required_string(object, QStringLiteral("username"));
            (void)optional_string(object, QStringLiteral("email"));
            (void)required_positive_int(object, QStringLiteral("book_id"));
        } catch (const ApiError &) {
        }
    } catch (const ApiError &) {
    }
    (void)parse_id(QString::fromUtf8(body.left(32)));
    return 0;
}
