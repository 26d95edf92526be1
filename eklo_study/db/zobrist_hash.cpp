/*
 * Turns a list of Go moves into a 16-digit hex hash that is equal for positions differing by
 * rotation or reflection. The moves are replayed on a board with captures, the smallest of the
 * board's symmetric images is chosen, and the keys of its stones are combined with XOR, plus one
 * more key when Black is to move. The keys are drawn from a seeded generator in the constructor,
 * so the seed and the draw order determine every hash.
 */
#include "eklo_study/db/zobrist_hash.h"

#include "eklo_core/errors.h"
#include "eklo_shared/go/position.h"
#include "eklo_study/db/mt19937.h"

namespace eklo::study {

namespace {

constexpr int N = ZobristHasher::BOARD_SIZE;
constexpr int LAST = N - 1;

// The point of the original board that each image shows at (x, y), in the order identity,
// rotations by 90, 180 and 270, mirror top-bottom, mirror left-right, the two diagonals.
struct Source {
    int x, y;
};
// Maps a point of the image back to the original board, not forward. In a rotation by 90, the
// image's (0, 0) shows the original's (LAST, 0).
Source image_source(int transform, int x, int y) {
    switch (transform) {
    case 1: return {LAST - y, x};        // _rotate_90
    case 2: return {LAST - x, LAST - y}; // _rotate_180
    case 3: return {y, LAST - x};        // _rotate_270
    case 4: return {x, LAST - y};        // _flip_horizontal
    case 5: return {LAST - x, y};        // _flip_vertical
    case 6: return {y, x};               // _flip_diagonal
    case 7: return {LAST - y, LAST - x}; // _flip_antidiagonal
    default: return {x, y};              // _identity
    }
}

// Reads an image point by point without building it, so comparing images needs no extra boards.
std::uint8_t at(const ZobristHasher::Board &board, int transform, int x, int y) {
    const Source s = image_source(transform, x, y);
    return board[s.x][s.y];
}

// Negative when image a reads smaller than image b in x-major order.
int compare_images(const ZobristHasher::Board &board, int a, int b) {
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            const int va = at(board, a, x, y);
            const int vb = at(board, b, x, y);
            // The first differing point decides, and the points after it are not looked at.
            if (va != vb) return va - vb;
        }
    }
    return 0;
}

} // namespace

// Padding with zeros keeps the text at 16 digits, so a hash of 0 becomes sixteen zeros.
QString hash_text(std::uint64_t hash) { return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0')); }

ZobristHasher::ZobristHasher(std::uint32_t seed) {
    const std::uint32_t key[1] = {seed};
    Mt19937 generator{std::span<const std::uint32_t>(key)};
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            // Black is drawn before White, and y runs inside x. Changing this order gives other
            // keys and so other hashes for the same positions.
            zobrist_table[x][y][BLACK] = generator.next64();
            zobrist_table[x][y][WHITE] = generator.next64();
        }
    }
    black_to_move_hash = generator.next64();
    // Has to follow the loops, because the function passed in reads the filled table. Points count
    // from 1 and the table from 0, hence the subtraction.
    position_keys_ = std::make_shared<const go::ZobristTable>(N, N, [this](go::Point p, go::Color c) {
        return zobrist_table[p.x - 1][p.y - 1][c == go::Color::White ? WHITE : BLACK];
    });
}

ZobristHasher::Board ZobristHasher::_get_canonical_board(const Board &board) {
    int best = 0;
    for (int transform = 1; transform < 8; ++transform) {
        // Strictly smaller, so on a tie the earlier image stays; tied images are identical, and
        // the result does not depend on which is taken.
        if (compare_images(board, transform, best) < 0) best = transform;
    }
    if (best == 0) return board;
    Board image{};
    for (int x = 0; x < N; ++x)
        for (int y = 0; y < N; ++y) image[x][y] = at(board, best, x, y);
    return image;
}

QString ZobristHasher::hash_position(const Board &board, int to_move, bool canonical) const {
    // The conditional yields a temporary board in either case, and binding it to a const reference
    // keeps it alive until the function returns.
    const Board &used = canonical ? _get_canonical_board(board) : board;
    std::uint64_t h = 0;
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            const int color = used[x][y];
            // XOR does not depend on order, so the same stones give the same value however they
            // were reached.
            if (color == BLACK || color == WHITE) h ^= zobrist_table[x][y][color];
        }
    }
    if (to_move == BLACK) h ^= black_to_move_hash;
    return hash_text(h);
}

ZobristHasher::Board ZobristHasher::board_after(const std::vector<HashMove> &moves) const {
    go::Position position(go::BoardSize(N, N), position_keys_);
    for (const auto &move : moves) {
        // A pass has to be caught before the range check, which would refuse its zeros. It places
        // no stone but still counts in moves.size() when the turn is worked out.
        if (move.x == 0 && move.y == 0) continue;
        if (move.x < 1 || move.x > N || move.y < 1 || move.y > N)
            throw core::ValueError(QStringLiteral("Move point out of range: (%1, %2)").arg(move.x).arg(move.y));
        if (move.color != BLACK && move.color != WHITE)
            throw core::ValueError(QStringLiteral("Move colour must be 1 or 2, not %1").arg(move.color));
        // Replay rules accept moves that normal play would refuse, such as a stone on an occupied
        // point or one that fills its own chain's last liberty.
        position.play(go::Point{move.x, move.y}, move.color == BLACK ? go::Color::Black : go::Color::White,
                      go::PlayRules::replay());
    }
    Board board{};
    for (int x = 0; x < N; ++x) {
        for (int y = 0; y < N; ++y) {
            const go::Cell cell = position.cell_at(go::Point{x + 1, y + 1});
            board[x][y] = cell == go::CELL_BLACK ? BLACK : cell == go::CELL_WHITE ? WHITE : EMPTY;
        }
    }
    return board;
}

QString ZobristHasher::compute_hash_from_moves(const std::vector<HashMove> &moves, bool canonical) const {
    const Board board = board_after(moves);
    // The turn follows from the number of moves, passes included, and not from their colours: 0 or
    // 2 moves leave Black to move, 1 or 3 leave White.
    return hash_position(board, moves.size() % 2 == 1 ? WHITE : BLACK, canonical);
}

const ZobristHasher &get_hasher() {
    // Built on the first call and shared afterwards; C++ makes this initialisation happen once
    // even with several threads. Another seed would change the hashes returned for known
    // positions.
    static const ZobristHasher hasher(42);
    return hasher;
}

QString compute_position_hash(const std::vector<HashMove> &moves) {
    return get_hasher().compute_hash_from_moves(moves);
}

} // namespace eklo::study
