#pragma once
// The proxy's wire: reply blocks end at two line feeds in a row; vertices that do not read stand
// for no point (0, 0).
#include "eklo_shared/go/types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::problems::katago {

// Limits past which the client drops the connection rather than let its buffer grow.
inline constexpr qsizetype MAX_PROXY_REPLY_BYTES = 1 << 20;
inline constexpr qsizetype MAX_PROXY_LINE_BYTES = 64 << 10;

// Takes one complete block (the bytes before "\n\n") off the front of `buffer`, leaving the rest;
// none when no block is complete yet.
std::optional<QByteArray> take_reply_block(QByteArray &buffer);
// Takes one line (without its line feed) off the front of `buffer`; none without a line feed.
std::optional<QByteArray> take_line(QByteArray &buffer);
// The lines of a block: undecodable bytes dropped, a carriage return at a line's end removed,
// empty lines dropped.
QStringList block_lines(const QByteArray &block);
// UTF-8 with the bytes that do not decode dropped.
QString decode_dropping_invalid(const QByteArray &bytes);

// The id of a reply's status line ("=12 D4" gives 12), none without one.
std::optional<int> reply_status_id(const QString &status_line);

// A vertex to a point of a board `board_height` high; (0, 0) for a vertex without letters or
// digits, with other than one letter of the column alphabet, or with a number that does not read.
go::Point proxy_vertex_to_point(const QString &vertex, int board_height);

} // namespace eklo::problems::katago
