/*
 * The hasher is built from generated key rows, so no database is needed. The tests cover the way
 * from a two-character coordinate to a point, the XOR of keys into a position hash, and the error
 * raised when a key is asked for that was not loaded.
 */
#include "eklo_games_db/core/zobrist_hash.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

using eklo::games::ColoredPoint;
using eklo::games::ZobristHasher;
using eklo::games::ZobristKeyRow;
using eklo::testing::error_message;

namespace {

QList<ZobristKeyRow> keys() {
    QList<ZobristKeyRow> rows;
    quint64 k = 0x1234567;
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 19; ++x) {
            for (QChar c : {QChar(u'B'), QChar(u'W')}) {
                // Unsigned multiplication wraps modulo 2^64, so the sequence is the same on every
                // run. The cast keeps all 64 bits, and about half of the keys are negative as they
                // would be in a signed column.
                k = k * 6364136223846793005ULL + 1442695040888963407ULL;
                rows.append({x, y, c, static_cast<qint64>(k)});
            }
        }
    }
    return rows;
}

TEST(ZobristHasher, ParseCoordinates) {
    // The first character is x and the second y: "G4" gives G = 6 + 9 = 15 and 4 - 1 = 3. Letters
    // go on where the digits stop, so J is 18, the last line.
    const std::pair<const char *, std::pair<int, int>> good[] = {
        {"77", {6, 6}}, {"G4", {15, 3}}, {"23", {1, 2}}, {"11", {0, 0}}, {"JJ", {18, 18}}};
    for (const auto &[text, point] : good) EXPECT_EQ(ZobristHasher::parse_coord(QString::fromLatin1(text)), point);
    const std::pair<const char *, const char *> bad[] = {{"00", "Invalid coordinate character: 0"},
                                                         {"4", "Invalid coordinate: 4"},
                                                         {"G45", "Invalid coordinate: G45"},
                                                         {"g4", "Invalid coordinate character: g"}};
    for (const auto &c : bad) {
        const QString text = QString::fromLatin1(c.first);
        EXPECT_EQ(error_message<eklo::core::ValueError>([&] { ZobristHasher::parse_coord(text); }),
                  QString::fromLatin1(c.second));
    }
}

TEST(ZobristHasher, PositionHashIsOrderFreeAndIncremental) {
    const ZobristHasher h(keys());
    EXPECT_EQ(h.key_count(), 722);
    QList<ColoredPoint> stones{{6, 6, u'B'}, {6, 2, u'W'}, {1, 2, u'B'}};
    qint64 chain = 0;
    for (const auto &p : stones) chain = h.compute_incremental_hash(chain, p.x, p.y, p.color);
    EXPECT_EQ(h.compute_position_hash(stones), chain);
    // The sums are 12, 8 and 3, so sorting reverses the list; the hash must not notice.
    std::sort(stones.begin(), stones.end(),
              [](const ColoredPoint &a, const ColoredPoint &b) { return a.x + a.y < b.x + b.y; });
    EXPECT_EQ(h.compute_position_hash(stones), chain);
    EXPECT_EQ(h.compute_position_hash({}), 0);
    // A point played twice by one colour cancels out; the colours have different keys.
    EXPECT_EQ(h.compute_position_hash({{3, 3, u'B'}, {3, 3, u'B'}}), 0);
    EXPECT_NE(h.get_key(3, 3, u'B'), h.get_key(3, 3, u'W'));
}

TEST(ZobristHasher, MissingKeysFailWhenAskedFor) {
    QList<ZobristKeyRow> rows = keys();
    rows.removeIf([](const ZobristKeyRow &r) { return r.x == 4 && r.y == 5 && r.color == u'W'; });
    rows.append({19, 0, u'B', 5}); // outside the board: loaded, never asked for
    const ZobristHasher h(rows);
    // One of the 722 keys is removed, and the row with x = 19 adds none, which leaves 721.
    EXPECT_EQ(h.key_count(), 721);
    EXPECT_EQ(error_message<eklo::core::RuntimeError>([&] { h.get_key(4, 5, u'W'); }),
              QStringLiteral("No Zobrist key for (4, 5, 'W')"));
    // A colour other than B or W reports the same error as a missing key and does not fall back to
    // Black.
    EXPECT_EQ(error_message<eklo::core::RuntimeError>([&] { h.get_key(4, 5, u'X'); }),
              QStringLiteral("No Zobrist key for (4, 5, 'X')"));
    EXPECT_NO_THROW(h.get_key(4, 5, u'B'));
}

} // namespace
