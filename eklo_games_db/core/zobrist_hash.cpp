/*
 * Key rows, read from the base or passed in, are sorted by load() into a lookup table and a bitset
 * that marks which keys exist. Every hash is then an XOR of keys fetched through get_key(), which
 * checks range, colour and presence before it touches the table. Coordinates are 0-based here and
 * 1-based in go::Point, so they shift by one on the way in and out.
 */
#include "eklo_games_db/core/zobrist_hash.h"

#include "eklo_core/errors.h"

#include <cstdio>
#include <map>

namespace eklo::games {

namespace {
// Numbers the keys from 0 to 721, Black even and White odd: (4, 5, 'W') gives (5 * 19 + 4) * 2 + 1
// = 199. The result is unique only for coordinates in 0..18.
size_t slot(int x, int y, QChar color) { return static_cast<size_t>((y * 19 + x) * 2 + (color == u'W' ? 1 : 0)); }
} // namespace

ZobristHasher::ZobristHasher(const ConnParams &conn_params) : conn_params_(conn_params) {
    auto connection = open_games_connection(conn_params);
    QList<ZobristKeyRow> rows;
    try {
        for (const QVariantList &r :
             connection->run(QStringLiteral("SELECT X, Y, Color, Hash_Key FROM ZobristKeys")).rows) {
            // An empty colour becomes a null QChar, since at(0) needs at least one character;
            // load() then skips the row.
            rows.append({r[0].toInt(), r[1].toInt(), r[2].toString().isEmpty() ? QChar() : r[2].toString().at(0),
                         r[3].toLongLong()});
        }
    } catch (...) {
        connection->close();
        throw;
    }
    connection->close();
    load(rows);
    std::printf("✓ Loaded %lld Zobrist keys\n", static_cast<long long>(rows.size()));
}

ZobristHasher::ZobristHasher(const QList<ZobristKeyRow> &rows) { load(rows); }

void ZobristHasher::load(const QList<ZobristKeyRow> &rows) {
    std::map<size_t, std::uint64_t> keys;
    for (const ZobristKeyRow &r : rows) {
        if (r.x < 0 || r.x > 18 || r.y < 0 || r.y > 18 || (r.color != u'B' && r.color != u'W')) continue;
        const size_t at = slot(r.x, r.y, r.color);
        // If a point and colour occur twice, the later row replaces the earlier one.
        keys[at] = static_cast<std::uint64_t>(r.key);
        present_.set(at);
    }
    // The callback holds a reference to the local map, so it is valid only until load() returns.
    table_ = std::make_shared<const go::ZobristTable>(19, 19, [&keys](go::Point p, go::Color c) {
        const auto it = keys.find(slot(p.x - 1, p.y - 1, c == go::Color::White ? u'W' : u'B'));
        // A missing key is stored as 0, which would leave a hash unchanged without notice;
        // present_ is what lets get_key() refuse it.
        return it == keys.end() ? std::uint64_t{0} : it->second;
    });
}

qint64 ZobristHasher::get_key(int x, int y, QChar color) const {
    // The range is tested before slot() is used, because a point off the board can share a number
    // with a real one: (19, 0) and (0, 1) both give 38 for Black.
    if (x < 0 || x > 18 || y < 0 || y > 18 || (color != u'B' && color != u'W') || !present_.test(slot(x, y, color))) {
        throw core::RuntimeError(QStringLiteral("No Zobrist key for (%1, %2, '%3')").arg(x).arg(y).arg(color));
    }
    return static_cast<qint64>(
        table_->key(go::Point{x + 1, y + 1}, color == u'W' ? go::Color::White : go::Color::Black));
}

qint64 ZobristHasher::compute_position_hash(const QList<ColoredPoint> &points) const {
    qint64 hash = 0;
    for (const ColoredPoint &p : points) hash ^= get_key(p.x, p.y, p.color);
    return hash;
}

std::pair<int, int> ZobristHasher::parse_coord(QStringView coord) {
    if (coord.size() != 2) throw core::ValueError(QStringLiteral("Invalid coordinate: %1").arg(coord));
    const auto value = [](QChar c) {
        if (c >= u'1' && c <= u'9') return c.unicode() - u'1';
        if (c >= u'A' && c <= u'J') return c.unicode() - u'A' + 9;
        throw core::ValueError(QStringLiteral("Invalid coordinate character: %1").arg(c));
    };
    return {value(coord[0]), value(coord[1])};
}

} // namespace eklo::games
