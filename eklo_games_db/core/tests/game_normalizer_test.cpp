#include "eklo_games_db/core/game_normalizer.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace eklo::games {

// What the tests reach of the normalizer beyond its public face: its symmetry check and its
// composition of transforms.
class GameNormalizerTestPeer {
public:
    static int compose_transforms(int first, int second) { return GameNormalizer::_compose_transforms(first, second); }
    static bool is_position_symmetric(const QList<BoardStone> &stones, int diagonal = 18) {
        return GameNormalizer::_is_position_symmetric(stones, diagonal);
    }
};

} // namespace eklo::games

using eklo::games::GameNormalizerTestPeer;

using eklo::games::BoardPoint;
using eklo::games::BoardStone;
using eklo::games::GameNormalizer;

namespace {

struct Expected {
    const char *input;
    const char *record;
    int code;
};

TEST(GameNormalizer, WholeRecordNormalisation) {
    const Expected cases[] = {
        {"4D4G7D7G4J", "G7G4D7D4G1", 2},
        {"DD4D7D7G4J", "D747777441", 5},
        {"4D007D", "G700D7", 2},
        {"44G4", "G444", 4},
        {"4D", "G7", 2},
        {"4DX", "G700", 2},
        {"4A44", "A4G4", 1},
        {"AE", "A6", 2},
        {"A4", "GA", 1},
        {"AAG4", "AA44", 3},
        {"AAJJ", "AA11", 2},
        {"AA", "AA", 0},
        {"G44D6H", "G47G3E", 7},
        {"G47G3E", "G44D6H", 7},
        {"G444GGGD", "G444GGGD", 0},
        {"", "", 0},
        {"G", "G", 0},
        {"00G4", "00G4", 0},
        {"zzG4", "zzG4", 0},
        {"AA00", "AA00", 0},
    };
    const GameNormalizer n;
    for (const auto &c : cases) {
        const auto [record, code] = n.find_normalization_transform(QString::fromLatin1(c.input));
        EXPECT_EQ(record, QString::fromLatin1(c.record)) << c.input;
        EXPECT_EQ(code, c.code) << c.input;
        EXPECT_EQ(n.normalize_game(QString::fromLatin1(c.input)).first, record);
    }
}

TEST(GameNormalizer, SymmetryDetection) {
    const Expected cases[] = {
        // B pd, W dd, B pp: the points are symmetric about the anti-diagonal, the colours are not
        // (White's dd mirrors Black's pp), so the rest of the game is not mirrored.
        {"G444GGGD", "G444GGGD", 0},
        {"G444GGGDDD", "G444GGGDDD", 0},
        {"G444GG4GGA", "G444GG4GGA", 0},
        // B pd, W dp, B dd, W jj, B pp: Black's dd and pp mirror each other, so W pm becomes gd.
        {"G44G44AAGGGD", "G44G44AAGG74", 67},
        {"G44G44AAGG74", "G44G44AAGG74", 0},
        // A pass takes its turn: after B pd, W pass, B dd, W pass, B pp both dd and pp are Black;
        // after B pd, W dd, B pass, W pp both are White.
        {"G4004400GGGD", "G4004400GG74", 67},
        {"G44400GGGD", "G44400GG74", 57},
        {"G444GG74", "G444GG74", 0},
        {"4D4G7D7G4J", "G7G4D7D4G1", 2},
        {"G444GG", "G444GG", 0}, // three moves: no fourth move to flip
        {"4D", "G7", 2},
    };
    const GameNormalizer n;
    for (const auto &c : cases) {
        const auto [record, code] = n.normalize_with_symmetry_detection(QString::fromLatin1(c.input));
        EXPECT_EQ(record, QString::fromLatin1(c.record)) << c.input;
        EXPECT_EQ(code, c.code) << c.input;
    }
}

// Every orientation of a game meets the same stored record, unless the game itself is symmetric.
TEST(GameNormalizer, OrientationsOfOneGameMeet) {
    const GameNormalizer n;
    std::mt19937 rng(45);
    // Points off the middle lines, where the quadrant rule is not symmetric.
    std::uniform_int_distribution<int> half(0, 17);
    const auto coord = [&half](std::mt19937 &r) {
        const int v = half(r);
        return v < 9 ? v : v + 1;
    };
    int checked = 0;
    for (int game = 0; game < 200; ++game) {
        QString record;
        for (int m = 0; m < 30; ++m) record += n.format_move(coord(rng), coord(rng));
        const auto [stored, code] = n.normalize_with_symmetry_detection(record);
        for (int t = 0; t < 8; ++t) {
            const QString turned = n.transform_game_record(record, t);
            const auto [again, again_code] = n.normalize_with_symmetry_detection(turned);
            // Mirror images in the anti-diagonal whose moves stay in quadrants 2 and 4 may differ.
            if (again != stored) {
                EXPECT_EQ(n.transform_game_record(again, GameNormalizer::FLIP_D2), stored)
                    << record.toStdString() << " " << t;
                continue;
            }
            ++checked;
            if (code < 10) {
                EXPECT_EQ(n.transform_game_record(turned, again_code), stored);
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(GameNormalizer, TransformsAndTheirInverses) {
    const GameNormalizer n;
    const BoardPoint p{15, 3};
    const BoardPoint images[] = {{15, 3}, {15, 15}, {3, 15}, {3, 3}, {3, 3}, {15, 15}, {3, 15}, {15, 3}};
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(n.transform_point(p.x, p.y, t), images[t]) << t;
        const BoardPoint q = n.transform_point(2, 5, t);
        EXPECT_EQ(n.transform_point(q.x, q.y, GameNormalizer::inverse_transforms[static_cast<size_t>(t)]),
                  (BoardPoint{2, 5}));
        for (int u = 0; u < 8; ++u) {
            const BoardPoint a = n.transform_point(q.x, q.y, u);
            EXPECT_EQ(n.transform_point(2, 5, GameNormalizerTestPeer::compose_transforms(t, u)), a) << t << u;
        }
    }
    EXPECT_EQ(n.transform_point(1, 2, 9), (BoardPoint{1, 2}));
    EXPECT_EQ(n.transform_game_record(QStringLiteral("zz0"), 0), QStringLiteral("zz0"));
    EXPECT_EQ(n.transform_game_record(QStringLiteral("zzG"), 2), QStringLiteral("0000"));
    EXPECT_EQ(n.apply_partial_transform(QStringLiteral("zz44G4"), 1, 7), QStringLiteral("zzGGG4"));
}

TEST(GameNormalizer, QuadrantsDiagonalsAndMoves) {
    const GameNormalizer n;
    EXPECT_EQ(n.get_quadrant(9, 9), 1);
    EXPECT_EQ(n.get_quadrant(9, 3), 1);
    EXPECT_EQ(n.get_quadrant(12, 9), 2);
    EXPECT_EQ(n.get_quadrant(12, 12), 3);
    EXPECT_EQ(n.get_quadrant(3, 12), 4);
    EXPECT_TRUE(n.is_on_diagonal(4, 4));
    EXPECT_TRUE(n.is_on_diagonal(4, 14));
    EXPECT_FALSE(n.is_on_diagonal(4, 5));
    EXPECT_TRUE(n.is_above_diagonal(4, 14));
    EXPECT_FALSE(n.is_above_diagonal(5, 14));
    EXPECT_EQ(n.parse_move(u"G4"), (BoardPoint{15, 3}));
    for (const char *bad : {"00", "g4", "G", "G44", "Z1"}) {
        EXPECT_EQ(n.parse_move(QString::fromLatin1(bad)), BoardPoint{}) << bad;
    }
    EXPECT_EQ(n.format_move(15, 3), QStringLiteral("G4"));
    EXPECT_EQ(n.format_move(-1, 3), QStringLiteral("00"));
    EXPECT_TRUE(GameNormalizerTestPeer::is_position_symmetric({{{15, 3}, true}, {{3, 3}, false}, {{15, 15}, false}}));
    EXPECT_FALSE(GameNormalizerTestPeer::is_position_symmetric({{{15, 3}, true}, {{3, 3}, false}, {{15, 15}, true}}));
    EXPECT_FALSE(GameNormalizerTestPeer::is_position_symmetric({{{15, 3}, true}, {{3, 3}, true}}));
}

TEST(GameNormalizer, ComplexSymmetryCodes) {
    EXPECT_EQ(GameNormalizer::encode_complex_symmetry(3, 7), 47);
    EXPECT_EQ(GameNormalizer::decode_complex_symmetry(47), (std::pair<int, int>{3, 7}));
    EXPECT_EQ(GameNormalizer::decode_complex_symmetry(207), (std::pair<int, int>{19, 7}));
    EXPECT_EQ(eklo::testing::error_message<eklo::core::ValueError>([] { GameNormalizer::decode_complex_symmetry(9); }),
              QStringLiteral("Not a complex symmetry: 9"));
}

} // namespace
