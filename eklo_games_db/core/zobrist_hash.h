#pragma once
// The position hash of the games base's fuseki tree: the XOR of one key per stone played, the keys
// read from the base's ZobristKeys table (stored hashes are comparable only over the same keys).
// Captures are not followed: a captured stone stays in the hash, and a point played again adds its
// key again; whose turn it is does not enter.
#include "eklo_games_db/core/games_base.h"
#include "eklo_shared/go/zobrist.h"

#include <QList>

#include <bitset>
#include <memory>
#include <utility>

namespace eklo::games {

struct ZobristKeyRow {
    int x = 0; // 0..18, the compact record's coordinates
    int y = 0;
    QChar color; // 'B' or 'W'
    qint64 key = 0;
};

struct ColoredPoint {
    int x = 0;
    int y = 0;
    QChar color;
};

class ZobristHasher {
public:
    // Reads every key of the base on a connection of its own (closed also when reading fails).
    explicit ZobristHasher(const ConnParams &conn_params);
    // Keys given directly (rows outside 0..18 or of another colour are ignored).
    explicit ZobristHasher(const QList<ZobristKeyRow> &rows);

    int key_count() const { return static_cast<int>(present_.count()); }
    // RuntimeError "No Zobrist key for (x, y, 'B')" when the base holds no such key.
    qint64 get_key(int x, int y, QChar color) const;
    qint64 compute_position_hash(const QList<ColoredPoint> &points) const;
    qint64 compute_incremental_hash(qint64 previous, int x, int y, QChar color) const {
        return previous ^ get_key(x, y, color);
    }
    // "1".."9" give 0..8 and "A".."J" 9..18; ValueError "Invalid coordinate: {coord}" or
    // "Invalid coordinate character: {c}" (a pass "00" cannot be hashed).
    static std::pair<int, int> parse_coord(QStringView coord);

    const ConnParams &conn_params() const { return conn_params_; }

private:
    void load(const QList<ZobristKeyRow> &rows);

    ConnParams conn_params_;
    std::shared_ptr<const go::ZobristTable> table_;
    std::bitset<19 * 19 * 2> present_;
};

} // namespace eklo::games
