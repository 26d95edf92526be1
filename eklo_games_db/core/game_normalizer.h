#pragma once
// Brings a compact game record into one orientation, so that a game and its rotations and
// reflections are stored under one record: move 1 into the upper-right quadrant, then the first
// move that tells the two sides of the anti-diagonal apart onto the upper-left side; with symmetry
// detection, a position symmetric about the anti-diagonal has its continuation mirrored onto the
// upper-left side from that move on. Stored records were made by exactly these rules.
#include <QList>
#include <QString>

#include <array>
#include <utility>

namespace eklo::games {

struct BoardPoint {
    int x = -1; // column from the left
    int y = -1; // row from the top
    bool operator==(const BoardPoint &) const = default;
};

struct BoardStone {
    BoardPoint point;
    bool black = true;
    bool operator==(const BoardStone &) const = default;
};

class GameNormalizer {
    friend class GameNormalizerTestPeer;

public:
    static constexpr int IDENTITY = 0;
    static constexpr int ROTATE_90 = 1; // a quarter turn clockwise
    static constexpr int ROTATE_180 = 2;
    static constexpr int ROTATE_270 = 3;
    static constexpr int FLIP_H = 4;  // left and right exchanged
    static constexpr int FLIP_V = 5;  // top and bottom exchanged
    static constexpr int FLIP_D1 = 6; // the main diagonal, top-left to bottom-right
    static constexpr int FLIP_D2 = 7; // the anti-diagonal, top-right to bottom-left
    static constexpr std::array<int, 8> inverse_transforms = {0, 3, 2, 1, 4, 5, 6, 7};
    static constexpr int EXAMINED_MOVES = 20;

    explicit GameNormalizer(int board_size = 19);
    int board_size() const { return board_size_; }

    // (-1, -1) for "00", a group that is not two characters long or holds a character outside
    // the upper-case alphabet.
    BoardPoint parse_move(QStringView group) const;
    QString format_move(int x, int y) const;
    int get_quadrant(int x, int y) const;
    bool is_on_diagonal(int x, int y) const;
    bool is_above_diagonal(int x, int y) const;
    BoardPoint transform_point(int x, int y, int transform) const;
    QString transform_game_record(const QString &record, int transform) const;
    QString apply_partial_transform(const QString &record, int first_move, int transform) const;

    std::pair<QString, int> find_normalization_transform(const QString &record) const;
    std::pair<QString, int> normalize_game(const QString &record) const { return find_normalization_transform(record); }
    // The record and a symmetry code: 0..7 for a whole-record transform, 10 + 10k + 7 when the
    // moves from index k on were also mirrored in the anti-diagonal: the stones on the board before
    // move k (played on the Go kernel, colours alternating from Black, captures taken off) are
    // their own mirror image, colours included.
    std::pair<QString, int> normalize_with_symmetry_detection(const QString &record) const;

    static int encode_complex_symmetry(int move_index, int transform) { return 10 + 10 * move_index + transform; }
    // ValueError "Not a complex symmetry: {encoded}" below 10.
    static std::pair<int, int> decode_complex_symmetry(int encoded);

private:
    // Every stone's mirror in the anti-diagonal x + y = diagonal holds a stone of its colour.
    static bool _is_position_symmetric(const QList<BoardStone> &stones, int diagonal = 18);
    static int _compose_transforms(int first, int second);

    // The whole-record transform and the examined moves after it, without writing the record.
    int find_transform(const QString &record) const;
    // Groups before `first_partial` by `transform`, the rest by `partial` (a transform of 0 copies
    // its groups as they stand; any other turns unreadable groups into "00").
    QString write(const QString &record, int transform, qsizetype first_partial, int partial) const;

    int board_size_;
    int s_;
    double mid_;
    // The two characters each point becomes under each transform ("00" off the alphabet).
    std::array<std::array<std::pair<char16_t, char16_t>, 361>, 8> images_;
};

} // namespace eklo::games
