/*
 * Picks one of eight rotations and reflections for a game record of two characters a move, and
 * rewrites the record in it. find_transform chooses from the first 20 moves at most; write then
 * replaces each move through images_, the lookup table the constructor fills from transform_point.
 * normalize_with_symmetry_detection also replays those moves on a Go board and may switch to a
 * second transform partway, which it reports as a code of 10 or more. After construction the
 * fields are only read, so no call depends on an earlier one.
 */
#include "eklo_games_db/core/game_normalizer.h"

#include "eklo_core/errors.h"
#include "eklo_games_db/utils/game_record_converter.h"
#include "eklo_shared/go/position.h"

#include <cmath>

namespace eklo::games {

namespace {

// Coordinate of one upper-case record character, -1 for anything else.
constexpr std::array<signed char, 128> make_digit_table() {
    std::array<signed char, 128> t{};
    // 0 is a valid coordinate, so every entry starts at -1 and only the 19 record characters
    // overwrite it.
    for (auto &v : t) v = -1;
    for (int i = 0; i < 19; ++i) t[static_cast<size_t>(RECORD_DIGITS[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto DIGIT = make_digit_table();

inline int digit_of(QChar c) { return c.unicode() < 128 ? DIGIT[c.unicode()] : -1; }

// COMPOSE[a][b] is the single transform equal to a followed by b, and the order matters: ROTATE_90
// then FLIP_H is 6 (FLIP_D1), FLIP_H then ROTATE_90 is 7 (FLIP_D2). The indexes follow the
// constants in the header, so renumbering those means rebuilding this table.
constexpr int COMPOSE[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 0, 6, 7, 5, 4}, {2, 3, 0, 1, 5, 4, 7, 6}, {3, 0, 1, 2, 7, 6, 4, 5},
    {4, 7, 5, 6, 0, 2, 3, 1}, {5, 6, 4, 7, 2, 0, 1, 3}, {6, 4, 7, 5, 1, 3, 0, 2}, {7, 5, 6, 4, 3, 1, 2, 0},
};

} // namespace

GameNormalizer::GameNormalizer(int board_size)
    : board_size_(board_size), s_(board_size - 1), mid_((board_size - 1) / 2.0) {
    for (int t = 0; t < 8; ++t) {
        for (int x = 0; x < 19; ++x) {
            for (int y = 0; y < 19; ++y) {
                // All 19 x 19 points are tabulated whatever the board size. On a 13-line board s_
                // is 12, so x = 15 under FLIP_H gives -3 and is stored as "00".
                const BoardPoint p = transform_point(x, y, t);
                const bool on = p.x >= 0 && p.y >= 0 && p.x <= 18 && p.y <= 18;
                images_[static_cast<size_t>(t)][static_cast<size_t>(x * 19 + y)] = on ? std::pair{RECORD_DIGITS[p.x],
                                                                                                  RECORD_DIGITS[p.y]}
                                                                                      : std::pair{u'0', u'0'};
            }
        }
    }
}

BoardPoint GameNormalizer::parse_move(QStringView group) const {
    if (group.size() != 2) return {};
    const int x = digit_of(group[0]), y = digit_of(group[1]);
    if (x < 0 || y < 0) return {};
    return {x, y};
}

QString GameNormalizer::format_move(int x, int y) const {
    if (x < 0 || y < 0 || x > 18 || y > 18) return QStringLiteral("00");
    const QChar pair[2] = {QChar(RECORD_DIGITS[x]), QChar(RECORD_DIGITS[y])};
    return QString(pair, 2);
}

// Quadrants run clockwise from the upper left: 1, 2, 3, 4. The middle column counts as left and
// the middle row as top, so the centre (9, 9) is in quadrant 1.
int GameNormalizer::get_quadrant(int x, int y) const {
    const bool right = x > mid_, top = y <= mid_;
    if (top) return right ? 2 : 1;
    return right ? 3 : 4;
}

bool GameNormalizer::is_on_diagonal(int x, int y) const {
    return std::abs(x - y) < 0.01 || std::abs(x + y - s_) < 0.01;
}

// Points on the anti-diagonal itself count as above it: (15, 3) on 19 lines gives 18 <= 18.
bool GameNormalizer::is_above_diagonal(int x, int y) const { return x + y <= s_; }

BoardPoint GameNormalizer::transform_point(int x, int y, int transform) const {
    switch (transform) {
    case ROTATE_90: return {s_ - y, x};
    case ROTATE_180: return {s_ - x, s_ - y};
    case ROTATE_270: return {y, s_ - x};
    case FLIP_H: return {s_ - x, y};
    case FLIP_V: return {x, s_ - y};
    case FLIP_D1: return {y, x};
    case FLIP_D2: return {s_ - y, s_ - x};
    default: return {x, y};
    }
}

QString GameNormalizer::write(const QString &record, int transform, qsizetype first_partial, int partial) const {
    const qsizetype n = record.size();
    QString out;
    out.resize(n + (n % 2));
    QChar *dst = out.data();
    const QChar *src = record.constData();
    for (qsizetype i = 0, g = 0; i < n; i += 2, ++g) {
        // first_partial counts moves, not characters. Both transforms must be 0..7 because they
        // index images_; a symmetry code of 10 or more has to be decoded first.
        const int t = g < first_partial ? transform : partial;
        const bool whole = i + 1 < n;
        if (t == IDENTITY) {
            dst[i] = src[i];
            if (whole) dst[i + 1] = src[i + 1];
            continue;
        }
        // A lone last character gets y = -1 and so becomes "00": a record of 7 characters comes
        // out with 8, unless its last group is under IDENTITY.
        const int x = digit_of(src[i]), y = whole ? digit_of(src[i + 1]) : -1;
        if (x < 0 || y < 0) {
            dst[i] = dst[i + 1] = u'0';
            continue;
        }
        const auto &image = images_[static_cast<size_t>(t)][static_cast<size_t>(x * 19 + y)];
        dst[i] = QChar(image.first);
        dst[i + 1] = QChar(image.second);
    }
    // An identity group of one last character is copied without a partner.
    if (n % 2 == 1) {
        const qsizetype last_group = n / 2;
        if ((last_group < first_partial ? transform : partial) == IDENTITY) out.chop(1);
    }
    return out;
}

QString GameNormalizer::transform_game_record(const QString &record, int transform) const {
    if (transform == IDENTITY) return record;
    return write(record, transform, 0, transform);
}

QString GameNormalizer::apply_partial_transform(const QString &record, int first_move, int transform) const {
    if (transform == IDENTITY) return record;
    return write(record, IDENTITY, first_move, transform);
}

int GameNormalizer::find_transform(const QString &record) const {
    if (record.size() < 2) return IDENTITY;
    const int examined = static_cast<int>(std::min<qsizetype>(EXAMINED_MOVES, record.size() / 2));
    std::array<BoardPoint, EXAMINED_MOVES> moves;
    for (int i = 0; i < examined; ++i) moves[static_cast<size_t>(i)] = parse_move(QStringView(record).mid(2 * i, 2));
    const auto readable = [](const BoardPoint &p) { return p.x >= 0 && p.y >= 0; };
    const BoardPoint first = moves[0];
    if (!readable(first)) return IDENTITY;

    // A first move on the centre stays there under every transform, so the second move decides. On
    // an even board size mid_ ends in .5 and this never matches.
    if (first.x == mid_ && first.y == mid_) {
        if (examined < 2 || !readable(moves[1])) return IDENTITY;
        int kept = IDENTITY, best = 3;
        for (int t = 0; t < 8; ++t) {
            const BoardPoint p = transform_point(moves[1].x, moves[1].y, t);
            const int q = get_quadrant(p.x, p.y);
            const int priority = (q == 1 && p.x >= p.y) ? 1 : (q == 2 && p.x >= p.y) ? 2 : 3;
            // The strict comparison keeps the lowest-numbered transform among equals. For a second
            // move at (15, 3), IDENTITY scores 2, then ROTATE_270 takes it to (3, 3), scores 1 and
            // is kept.
            if (priority < best) {
                best = priority;
                kept = t;
            }
        }
        return kept;
    }

    // Indexed by quadrant, 1 to 4; entry 0 is filler. A first move at (3, 15) is in quadrant 4,
    // and ROTATE_180 brings it to (15, 3).
    static constexpr int ROTATION_OF_QUADRANT[5] = {0, ROTATE_90, IDENTITY, ROTATE_270, ROTATE_180};
    const int rotation = ROTATION_OF_QUADRANT[get_quadrant(first.x, first.y)];
    // The mirror in the anti-diagonal swaps quadrants 1 and 3 and leaves 2 and 4 in place, so
    // choosing it does not take the first move out of quadrant 2.
    const int flipped = _compose_transforms(rotation, FLIP_D2);
    if (examined < 2 || !readable(moves[1])) return rotation;
    const auto quadrant_of = [&](const BoardPoint &m) {
        const BoardPoint p = transform_point(m.x, m.y, rotation);
        return get_quadrant(p.x, p.y);
    };
    const int second = quadrant_of(moves[1]);
    if (second == 3) return flipped;
    if (second == 1) return rotation;
    // The second move lies in quadrant 2 or 4, which the mirror does not change, so the first
    // later move in quadrant 1 or 3 decides.
    for (int i = 2; i < examined; ++i) {
        if (!readable(moves[static_cast<size_t>(i)])) continue;
        const int q = quadrant_of(moves[static_cast<size_t>(i)]);
        if (q == 1) return rotation;
        if (q == 3) return flipped;
    }
    // Reached only when the readable moves from index 2 on all lie in quadrants 2 and 4. Points on
    // the anti-diagonal are their own mirror image and are passed over.
    for (int i = 2; i < examined; ++i) {
        const BoardPoint m = moves[static_cast<size_t>(i)];
        if (!readable(m)) continue;
        const BoardPoint p = transform_point(m.x, m.y, rotation);
        if (p.x + p.y == s_) continue;
        return get_quadrant(p.x, p.y) == 4 ? flipped : rotation;
    }
    return rotation;
}

std::pair<QString, int> GameNormalizer::find_normalization_transform(const QString &record) const {
    const int t = find_transform(record);
    return {transform_game_record(record, t), t};
}

std::pair<QString, int> GameNormalizer::normalize_with_symmetry_detection(const QString &record) const {
    if (record.size() < 6) return normalize_game(record);
    const int base = find_transform(record);
    const qsizetype groups = (record.size() + 1) / 2;
    const int n = static_cast<int>(std::min<qsizetype>(groups, EXAMINED_MOVES));
    // The examined moves as the whole-record transform leaves them.
    std::array<BoardPoint, EXAMINED_MOVES> moves;
    for (int i = 0; i < n; ++i) {
        const BoardPoint m = parse_move(QStringView(record).mid(2 * i, 2));
        moves[static_cast<size_t>(i)] = m.x < 0 ? m : transform_point(m.x, m.y, base);
    }
    // The game is replayed on the board: a position is tested only when the next move lies below
    // the anti-diagonal. A move the board refuses (a point taken, off the board) ends the search.
    const go::BoardSize size(board_size_, board_size_);
    go::Position position(size);
    const auto play = [&](int i) {
        const BoardPoint m = moves[static_cast<size_t>(i)];
        // An unreadable move places no stone but still uses up its turn, since the colour follows
        // the index. The board counts from 1, hence the + 1 below.
        if (m.x < 0) return true;
        const go::Point p{m.x + 1, m.y + 1};
        return size.contains(p) && position.play(p, i % 2 == 0 ? go::Color::Black : go::Color::White).played();
    };
    // Every stone on the board stands on a point played so far (at most the examined moves).
    const auto stones = [&](int last) {
        QList<BoardStone> out;
        for (int j = 0; j <= last; ++j) {
            const BoardPoint m = moves[static_cast<size_t>(j)];
            if (m.x < 0) continue;
            // The colour comes from the board, not from the move number, so captured stones drop
            // out. A point played twice is listed once.
            const go::Color c = position.color_at({m.x + 1, m.y + 1});
            const BoardStone stone{m, c == go::Color::Black};
            if (c != go::Color::Empty && !out.contains(stone)) out.append(stone);
        }
        return out;
    };
    for (int i = 0; i < 2 && i < n; ++i) {
        if (!play(i)) return {transform_game_record(record, base), base};
    }
    // Move i is played, then the position is tested against move i + 1, so the switch can come at
    // index 3 at the earliest and 19 at the latest.
    for (int i = 2; i <= n - 2; ++i) {
        if (!play(i)) break;
        const BoardPoint next = moves[static_cast<size_t>(i + 1)];
        if (next.x < 0 || next.x + next.y <= s_) continue;
        if (!_is_position_symmetric(stones(i), s_)) continue;
        const int k = i + 1;
        // Only the first match counts. With k = 4 the code is 10 + 40 + 7 = 57; it holds k and
        // FLIP_D2, but not base.
        return {write(record, base, k, _compose_transforms(base, FLIP_D2)), encode_complex_symmetry(k, FLIP_D2)};
    }
    return {transform_game_record(record, base), base};
}

// One pass is enough because mirroring twice gives the point back. A stone on the anti-diagonal
// matches itself, and an empty list counts as symmetric.
bool GameNormalizer::_is_position_symmetric(const QList<BoardStone> &stones, int diagonal) {
    for (const BoardStone &s : stones) {
        if (!stones.contains(BoardStone{{diagonal - s.point.y, diagonal - s.point.x}, s.black})) return false;
    }
    return true;
}

int GameNormalizer::_compose_transforms(int first, int second) {
    // An index outside the table returns first unchanged instead of raising an error.
    if (first < 0 || first > 7 || second < 0 || second > 7) return first;
    return COMPOSE[first][second];
}

std::pair<int, int> GameNormalizer::decode_complex_symmetry(int encoded) {
    if (encoded < 10) throw core::ValueError(QStringLiteral("Not a complex symmetry: %1").arg(encoded));
    // Undoes encode_complex_symmetry: 57 gives 47, hence move index 4 and transform 7.
    return {(encoded - 10) / 10, (encoded - 10) % 10};
}

} // namespace eklo::games
