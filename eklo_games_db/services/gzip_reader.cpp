/*
 * Decompresses gzip data held in memory, in steps of 64 KiB, with a cap on the total output.
 */
#include "eklo_games_db/services/gzip_reader.h"

#include "eklo_core/errors.h"

#include <zlib.h>

#include <array>

namespace eklo::games {

QByteArray gunzip(const QByteArray &data, qint64 max_bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept the gzip format only, not raw or zlib-wrapped
    // data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw core::RuntimeError("gzip decompressor unavailable");
    QByteArray out;
    std::array<char, 1 << 16> chunk{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = static_cast<qint64>(chunk.size() - stream.avail_out);
        // Checked before appending, so the result never grows past max_bytes; exactly max_bytes is
        // allowed.
        if (out.size() + produced > max_bytes) {
            inflateEnd(&stream);
            throw core::ValueError(
                QStringLiteral("gzip data is larger than %1 MiB when decompressed").arg(max_bytes / (1024 * 1024)));
        }
        out.append(chunk.data(), produced);
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) break;
            // The reset keeps the input position, so the next member's output is appended to the
            // same result.
            inflateReset(&stream); // a further member follows
            continue;
        }
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in > 0)) {
            const QString reason = stream.msg ? QString::fromUtf8(stream.msg) : QStringLiteral("data ends early");
            inflateEnd(&stream);
            throw core::ValueError(QStringLiteral("Not valid gzip data: %1").arg(reason));
        }
        // Input used up with output room left means the stream was cut short. A full chunk may
        // have more output pending, so the loop runs again.
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw core::ValueError(QStringLiteral("Not valid gzip data: data ends early"));
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace eklo::games
