#pragma once
// The board model: a grid of cells with a border ring, stones played with captures, and suicide
// and immediate-ko refusal.
//
// Cell values stay free text, because windows write their own markers straight into the grid
// ("Move:B:12", "Type" "Stone", ...). A null QString is "none". The constants below are shared
// literal data, so copying a grid copies no text.
#include <QList>
#include <QPoint>
#include <QString>

#include "eklo_shared/go/position.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::shared {

inline const QString BLACK_STONE = QStringLiteral("Black Stone");
inline const QString WHITE_STONE = QStringLiteral("White Stone");
inline const QString CELL_EMPTY = QStringLiteral("Empty");
inline const QString CELL_HANDICAP_POINT = QStringLiteral("Handicap_Point");
inline const QString MARK_TRIANGLE = QStringLiteral("Triangle");
inline const QString MARK_SQUARE = QStringLiteral("Square");
inline const QString MARK_CIRCLE = QStringLiteral("Circle");
inline const QString MARK_CROSS = QStringLiteral("Cross");
inline const QString MARK_LABEL_PREFIX = QStringLiteral("Label:");
inline const QString FULL_BOARD = QStringLiteral("Full Board");

struct BoardCell {
    QString type = CELL_EMPTY; // "Type"
    QString stone;             // "Stone": none, "Black Stone", "White Stone" or a window's marker
    QString markup;            // "Markup": none, "Triangle", ..., "Label:<text>"

    bool operator==(const BoardCell &) const = default;
};

// Cells [x][y] for x in 0..num_x+1 and y in 0..num_y+1; the playing points are 1..num_x by
// 1..num_y (x from the left, y from the top) and the outer ring is border.
//
// Every grid object carries an identity and a count of its writable accesses, so a GoBoard can tell
// whether its grids were written from outside since it last looked.
class BoardGrid {
public:
    BoardGrid() = default;
    BoardGrid(int num_x, int num_y);
    BoardGrid(const BoardGrid &other);
    BoardGrid(BoardGrid &&other) noexcept;
    BoardGrid &operator=(const BoardGrid &other);
    BoardGrid &operator=(BoardGrid &&other) noexcept;

    int num_x() const { return num_x_; }
    int num_y() const { return num_y_; }
    bool is_playing_point(int x, int y) const { return x >= 1 && y >= 1 && x <= num_x_ && y <= num_y_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x <= num_x_ + 1 && y <= num_y_ + 1; }

    // x in 0..num_x+1, y in 0..num_y+1 (asserted in debug builds).
    BoardCell &at(int x, int y);
    const BoardCell &at(int x, int y) const;

    bool operator==(const BoardGrid &other) const {
        return num_x_ == other.num_x_ && num_y_ == other.num_y_ && cells_ == other.cells_;
    }
    // True when every cell holds the same stone value (types and marks are not compared).
    bool same_stones(const BoardGrid &other) const;

    // Changes whenever the grid may have been written through at() or replaced.
    std::pair<std::uint64_t, std::uint64_t> stamp() const { return {id_, writes_}; }

private:
    friend class GoBoard;
    int index(int x, int y) const { return x * (num_y_ + 2) + y; }
    static std::uint64_t new_id();
    int num_x_ = 0;
    int num_y_ = 0;
    std::vector<BoardCell> cells_;
    std::uint64_t id_ = new_id();
    std::uint64_t writes_ = 0;
};

// The board of the editors and the study windows. Plays run on a go::Position; the text cells are
// written at the edge (the played point and the captured stones), and `previous_board` is brought
// up to date point by point, so no play copies the whole grid. Writes into `board` or
// `previous_board` from outside are noticed and the position is read again from the texts.
class GoBoard {
public:
    // Sizes above 52 lines raise core::ValueError; negative sizes give an empty board.
    explicit GoBoard(int num_x = 19, int num_y = 19, QString board_type = FULL_BOARD);

    int num_x;
    int num_y;
    QString board_type;
    BoardGrid board;
    QList<QPoint> captured_black; // black stones taken off the board
    QList<QPoint> captured_white;
    std::optional<BoardGrid> previous_board; // the grid before the last accepted play

    // A full copy of the grid, border ring included.
    BoardGrid get_board_state() const { return board; }
    // Installs the grid as the board's own; pass it with std::move to avoid a copy. The grid's
    // size becomes the board's size.
    void set_board_state(BoardGrid grid);

    // Plays a stone at a playing point (also over a stone already there), removes adjacent groups
    // of the other colour left without liberties, and refuses a play whose own group has no
    // liberty (suicide) or whose stones repeat `previous_board` (ko). A refused or off-board play
    // returns false and leaves the board, its captured lists and `previous_board` as they were.
    bool set_stone(int x, int y, const QString &stone_type);
    void remove_stone(int x, int y);

    // Null outside the playing points.
    QString get_stone(int x, int y) const;
    QString get_markup(int x, int y) const;
    // Points outside the board are ignored.
    void set_markup(int x, int y, const QString &mark);
    void remove_markup(int x, int y);

    // Empties the stone and the mark of every playing point.
    void clear_tools();
    // clear_tools, and forgets the captured stones and `previous_board`.
    void clear_board();
    // A new grid of the new size that keeps Stone and Markup of every point inside both sizes.
    void resize(int new_num_x, int new_num_y);

    // "Black Stone" for anything but "Black Stone".
    static const QString &other_color(const QString &stone_type);
    // True when a stone value leaves the point free (none, "" or "Empty").
    static bool is_free_stone(const QString &stone) { return stone.isEmpty() || stone == CELL_EMPTY; }
    // Star points are "Handicap_Point" on square boards of 9, 13 and 19 lines (1-based).
    static QList<QPoint> handicap_points(int num_x, int num_y);
    static BoardGrid new_grid(int num_x, int num_y);

    // The rules of set_stone on the kernel: suicide refused, a stone may replace another; the
    // repetition of the previous position is tested here, over the texts.
    static constexpr go::PlayRules PLAY_RULES{go::SuicideRule::Refuse, go::KoRule::Allow, go::OccupiedRule::Overwrite};

private:
    // Reads the position from the texts when they may have changed; `own` is the text of a play
    // that is no plain colour (its cells get a code of their own).
    void sync_position(const QString *own);
    bool repeats_previous(int x, int y, const QString &stone_type, const go::PlayResult &played) const;
    void note_change(int x, int y);
    void forget_changes() { changes_valid_ = false; }

    std::optional<go::Position> position_;
    std::pair<std::uint64_t, std::uint64_t> synced_stamp_{0, 0};
    bool position_stale_ = true;
    std::pair<std::uint64_t, std::uint64_t> previous_stamp_{0, 0};
    std::uint64_t previous_hash_ = 0;
    bool previous_hash_valid_ = false;
    // Grid cells where `previous_board` may differ from `board`, while changes_valid_.
    std::vector<int> changes_;
    bool changes_valid_ = false;
    go::UndoRecord undo_;
};

} // namespace eklo::shared
