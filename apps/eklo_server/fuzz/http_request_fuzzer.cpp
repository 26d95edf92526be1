// Request heads and chunked bodies as the server reads them from the socket: any bytes must give a
// request or a failure with a status, and a body never over its cap.
#include "apps/eklo_server/core/http_request_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace eklo::server;
    constexpr qint64 cap = 4096;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t end = input.find("\r\n\r\n");
    const std::string head_text = input.substr(0, end);
    HttpHead head;
    const auto failure = parse_http_head(head_text, cap, head);
    if (failure && (failure->status < 400 || failure->status > 599)) std::abort();
    if (!failure && head.content_length && *head.content_length > cap) std::abort();
    if (end == std::string::npos) return 0;
    // The rest as a chunked body, fed in pieces of varying size.
    ChunkedDecoder decoder(cap);
    QByteArray body;
    size_t at = end + 4;
    size_t piece = 1;
    while (at < input.size() && !decoder.done() && !decoder.failure()) {
        const size_t n = std::min(piece, input.size() - at);
        const size_t used = decoder.feed(input.data() + at, n, body);
        if (used > n) std::abort();
        at += used;
        if (used == 0 && !decoder.done() && !decoder.failure()) std::abort(); // no progress on fresh bytes
        piece = piece * 3 % 17 + 1;
    }
    if (body.size() > cap) std::abort();
    return 0;
}
