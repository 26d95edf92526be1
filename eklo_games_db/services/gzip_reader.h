#pragma once
// Bounded gzip decompression: a body that would grow past the limit is refused, not read.
#include <QByteArray>

namespace eklo::games {

// The decompressed bytes of a gzip stream (members read one after another). ValueError when the
// data is no gzip or ends early, or when more than `max_bytes` would come out.
QByteArray gunzip(const QByteArray &data, qint64 max_bytes);

} // namespace eklo::games
