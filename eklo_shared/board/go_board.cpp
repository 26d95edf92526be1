/*
 * Keeps the board's cells as texts and plays stones through a go::Position that mirrors those
 * texts as codes. A play first syncs the position, runs there, is tested against the grid before
 * the last accepted play, and only then reaches the texts. Stamps reveal writes made through at()
 * from outside. GoBoard's own methods write cells_ directly, which moves no stamp, so they must
 * keep the position and the list of changed cells right themselves.
 */
#include "eklo_shared/board/go_board.h"

#include "eklo_core/errors.h"

#include <QtGlobal>

#include <atomic>
#include <utility>

namespace eklo::shared {

namespace {

// Cells mostly hold the shared constants, so equal data usually means the same pointer.
bool same_text(const QString &a, const QString &b) {
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

} // namespace

// Two extra lines each way make the border ring: 19 by 19 allocates 21 * 21 = 441 cells. A size of
// 0 by 0 still has 4 ring cells, but no playing point.
BoardGrid::BoardGrid(int num_x, int num_y)
    : num_x_(qMax(0, num_x)), num_y_(qMax(0, num_y)),
      cells_(static_cast<size_t>(num_x_ + 2) * static_cast<size_t>(num_y_ + 2)) {}

std::uint64_t BoardGrid::new_id() {
    // Starts at 1, so the {0, 0} stamps a GoBoard begins with match no grid. Relaxed order is
    // enough, because the ids need only be distinct.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// id_ and writes_ are not copied: their default initialisers give the copy an identity of its own,
// so its stamp differs from the source's.
BoardGrid::BoardGrid(const BoardGrid &other) : num_x_(other.num_x_), num_y_(other.num_y_), cells_(other.cells_) {}

BoardGrid::BoardGrid(BoardGrid &&other) noexcept
    : num_x_(other.num_x_), num_y_(other.num_y_), cells_(std::move(other.cells_)) {
    other.writes_++;
}

BoardGrid &BoardGrid::operator=(const BoardGrid &other) {
    if (this != &other) {
        num_x_ = other.num_x_;
        num_y_ = other.num_y_;
        cells_ = other.cells_;
    }
    // Runs on self-assignment too. The fresh id makes the grid differ from any stamp taken before,
    // even with writes_ back at 0.
    id_ = new_id();
    writes_ = 0;
    return *this;
}

BoardGrid &BoardGrid::operator=(BoardGrid &&other) noexcept {
    if (this != &other) {
        num_x_ = other.num_x_;
        num_y_ = other.num_y_;
        cells_ = std::move(other.cells_);
        other.writes_++;
    }
    id_ = new_id();
    writes_ = 0;
    return *this;
}

BoardCell &BoardGrid::at(int x, int y) {
    Q_ASSERT(contains(x, y));
    // Counts the access, not the write: a reference that is kept and written later moves no stamp,
    // so take a new one for each write from outside.
    ++writes_;
    return cells_[static_cast<size_t>(index(x, y))];
}

const BoardCell &BoardGrid::at(int x, int y) const {
    Q_ASSERT(contains(x, y));
    return cells_[static_cast<size_t>(index(x, y))];
}

bool BoardGrid::same_stones(const BoardGrid &other) const {
    if (num_x_ != other.num_x_ || num_y_ != other.num_y_) return false;
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (!same_text(cells_[i].stone, other.cells_[i].stone)) return false;
    }
    return true;
}

QList<QPoint> GoBoard::handicap_points(int num_x, int num_y) {
    if (num_x != num_y) return {};
    QList<int> lines;
    if (num_x == 19) lines = {4, 10, 16};
    else if (num_x == 13) lines = {4, 7, 10};
    else if (num_x == 9) lines = {3, 5, 7};
    QList<QPoint> points;
    for (int x : lines) {
        for (int y : lines) {
            // 13 and 9 line boards carry the corner points and the centre only.
            const bool side = (x == lines[1]) != (y == lines[1]);
            if (num_x != 19 && side) continue;
            points.append(QPoint(x, y));
        }
    }
    return points;
}

BoardGrid GoBoard::new_grid(int num_x, int num_y) {
    BoardGrid grid(num_x, num_y);
    for (const QPoint &p : handicap_points(num_x, num_y)) grid.at(p.x(), p.y()).type = CELL_HANDICAP_POINT;
    return grid;
}

namespace {

void check_size(int num_x, int num_y) {
    if (num_x > go::MAX_BOARD_SIZE || num_y > go::MAX_BOARD_SIZE) (void)go::BoardSize(num_x, num_y); // raises
}

// Texts other than the two stones and the free values are markers: walls that plain plays never
// take. A marker played as a stone gets a code of its own for that play, so its chain is the
// points of the same text.
constexpr go::Cell OWN_MARKER = go::FIRST_MARKER;
constexpr go::Cell OTHER_MARKER = go::FIRST_MARKER + 1;

go::Cell cell_code(const QString &stone, const QString *own) {
    if (same_text(stone, BLACK_STONE)) return go::CELL_BLACK;
    if (same_text(stone, WHITE_STONE)) return go::CELL_WHITE;
    if (GoBoard::is_free_stone(stone)) return go::CELL_EMPTY;
    if (own && same_text(stone, *own)) return OWN_MARKER;
    return OTHER_MARKER;
}

} // namespace

// The comma expression checks the size before new_grid allocates. It reads the clamped members,
// which are declared before `board` and are therefore set first.
GoBoard::GoBoard(int num_x_, int num_y_, QString board_type_)
    : num_x(qMax(0, num_x_)), num_y(qMax(0, num_y_)), board_type(std::move(board_type_)),
      board((check_size(num_x, num_y), new_grid(num_x, num_y))) {}

void GoBoard::set_board_state(BoardGrid grid) {
    check_size(grid.num_x(), grid.num_y());
    board = std::move(grid);
    num_x = board.num_x();
    num_y = board.num_y();
    forget_changes();
}

const QString &GoBoard::other_color(const QString &stone_type) {
    return stone_type == BLACK_STONE ? WHITE_STONE : BLACK_STONE;
}

void GoBoard::sync_position(const QString *own) {
    const auto stamp = board.stamp();
    // A marker play cannot take this shortcut, because the codes depend on which text is `own`.
    if (position_ && !position_stale_ && !own && stamp == synced_stamp_) return;
    if (stamp != synced_stamp_) forget_changes(); // written from outside: previous_board needs a copy
    const go::BoardSize size(board.num_x_, board.num_y_);
    if (!position_ || position_->size() != size) position_.emplace(size);
    else position_->clear();
    for (int x = 1; x <= board.num_x_; ++x) {
        for (int y = 1; y <= board.num_y_; ++y) {
            const go::Cell code = cell_code(board.cells_[static_cast<size_t>(board.index(x, y))].stone, own);
            // Free cells are skipped, which relies on a new or cleared position being empty.
            if (code != go::CELL_EMPTY) position_->set_cell(size.index({x, y}), code);
        }
    }
    synced_stamp_ = stamp;
    position_stale_ = false;
}

void GoBoard::note_change(int x, int y) {
    if (changes_valid_) changes_.push_back(board.index(x, y));
}

// Expects position_ to hold the play already while the cells still hold the texts before it. If
// the previous grid is untouched and its hash is known, a different hash settles the test without
// reading a text. Retaking a simple ko at once would restore the previous grid and is found here;
// longer cycles are not, since only one grid is kept.
bool GoBoard::repeats_previous(int x, int y, const QString &stone_type, const go::PlayResult &played) const {
    if (!previous_board) return false;
    const BoardGrid &prev = *previous_board;
    if (previous_hash_valid_ && prev.stamp() == previous_stamp_ && position_->hash() != previous_hash_) return false;
    if (prev.num_x_ != board.num_x_ || prev.num_y_ != board.num_y_) return false;
    // Same hash: compare the texts the play would leave with the previous grid's.
    std::vector<const QString *> after(board.cells_.size());
    for (size_t i = 0; i < after.size(); ++i) after[i] = &board.cells_[i].stone;
    const QString none;
    for (const go::Point &p : played.captured) after[static_cast<size_t>(board.index(p.x, p.y))] = &none;
    after[static_cast<size_t>(board.index(x, y))] = &stone_type;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!same_text(*after[i], prev.cells_[i].stone)) return false;
    }
    return true;
}

// Tries the play on position_ and leaves the texts alone until the liberty and repetition tests
// have passed, so a refusal has only position_ to restore. After a marker play, refused or not,
// position_ is marked stale, because its OWN_MARKER codes hold for that text alone.
bool GoBoard::set_stone(int x, int y, const QString &stone_type) {
    if (!board.is_playing_point(x, y)) return false;
    const bool plain = same_text(stone_type, BLACK_STONE) || same_text(stone_type, WHITE_STONE);
    const bool free = !plain && is_free_stone(stone_type);
    const QString *own = plain || free ? nullptr : &stone_type;
    sync_position(own);
    go::Position &pos = *position_;
    const int at = pos.size().index({x, y});
    const std::uint64_t hash_before = pos.hash();
    const go::Cell replaced = pos.cell(at);

    go::PlayResult played;
    if (free) {
        // A free value is its own liberty for every neighbour; it is refused only when walled in.
        const int stride = pos.size().stride();
        bool liberty = false;
        for (const int n : {at - 1, at + 1, at - stride, at + stride})
            liberty = liberty || pos.cell(n) == go::CELL_EMPTY;
        if (!liberty) return false;
        pos.set_cell(at, go::CELL_EMPTY);
    } else {
        const go::Cell code = own ? OWN_MARKER : same_text(stone_type, BLACK_STONE) ? go::CELL_BLACK : go::CELL_WHITE;
        // other_color gives black for white stones and for markers alike, so a marker play
        // captures black chains and leaves white ones.
        const go::Cell enemy = same_text(other_color(stone_type), BLACK_STONE) ? go::CELL_BLACK : go::CELL_WHITE;
        played = pos.play_cell(at, code, enemy, PLAY_RULES, &undo_);
        if (!played.played()) {
            position_stale_ = own != nullptr;
            return false;
        }
    }
    if (repeats_previous(x, y, stone_type, played)) {
        if (free) pos.set_cell(at, replaced);
        else pos.undo(undo_);
        position_stale_ = own != nullptr;
        return false;
    }

    // previous_board becomes the grid before this play: point by point while nothing else wrote
    // into either grid, else as a copy.
    const bool patch = previous_board && changes_valid_ && previous_board->stamp() == previous_stamp_;
    if (patch) {
        // changes_ lists the cells where the two grids may differ, so copying those alone makes
        // previous_board equal to the board before this play. If the last play touched only (4, 4)
        // on 19 lines, that is the single index 4 * 21 + 4 = 88.
        for (const int i : changes_)
            previous_board->cells_[static_cast<size_t>(i)] = board.cells_[static_cast<size_t>(i)];
    } else {
        previous_board = board;
    }
    previous_stamp_ = previous_board->stamp();
    previous_hash_ = hash_before;
    // A hash taken with OWN_MARKER codes cannot be compared with one from a later play.
    previous_hash_valid_ = own == nullptr;

    changes_.clear();
    changes_valid_ = true;
    const int cell = board.index(x, y);
    // Written past at(), so the stamp stays as it was and the next plain play can use position_
    // without reading the grid again.
    board.cells_[static_cast<size_t>(cell)].stone = stone_type;
    changes_.push_back(cell);
    QList<QPoint> &taken = same_text(other_color(stone_type), BLACK_STONE) ? captured_black : captured_white;
    for (const go::Point &p : played.captured) {
        const int i = board.index(p.x, p.y);
        board.cells_[static_cast<size_t>(i)].stone = QString();
        changes_.push_back(i);
        taken.append(QPoint(p.x, p.y));
    }
    position_stale_ = own != nullptr;
    return true;
}

// The position and the change list are updated by hand after the direct write. A stale position is
// left alone, as the next play rebuilds it. The captured lists and previous_board stay as they
// are.
void GoBoard::remove_stone(int x, int y) {
    if (!board.is_playing_point(x, y)) return;
    board.cells_[static_cast<size_t>(board.index(x, y))].stone = QString();
    note_change(x, y);
    if (position_ && !position_stale_) position_->set_cell(position_->size().index({x, y}), go::CELL_EMPTY);
}

QString GoBoard::get_stone(int x, int y) const {
    return board.is_playing_point(x, y) ? board.at(x, y).stone : QString();
}

QString GoBoard::get_markup(int x, int y) const {
    return board.is_playing_point(x, y) ? board.at(x, y).markup : QString();
}

void GoBoard::set_markup(int x, int y, const QString &mark) {
    if (!board.is_playing_point(x, y)) return;
    board.cells_[static_cast<size_t>(board.index(x, y))].markup = mark;
    // Marks do not affect play, but previous_board holds them too, so the cell still counts as
    // changed.
    note_change(x, y);
}

void GoBoard::remove_markup(int x, int y) { set_markup(x, y, QString()); }

void GoBoard::clear_tools() {
    for (int x = 1; x <= board.num_x(); ++x) {
        for (int y = 1; y <= board.num_y(); ++y) {
            BoardCell &cell = board.cells_[static_cast<size_t>(board.index(x, y))];
            cell.stone = QString();
            cell.markup = QString();
        }
    }
    // The direct writes left the stamp as it was, so this flag is what makes the next play read
    // the emptied texts. Cell types are kept, and the star points with them.
    position_stale_ = true;
    forget_changes();
}

void GoBoard::clear_board() {
    clear_tools();
    captured_black.clear();
    captured_white.clear();
    previous_board.reset();
    previous_hash_valid_ = false;
}

void GoBoard::resize(int new_num_x, int new_num_y) {
    check_size(new_num_x, new_num_y);
    BoardGrid grid = new_grid(new_num_x, new_num_y);
    for (int x = 1; x <= qMin(grid.num_x(), board.num_x()); ++x) {
        for (int y = 1; y <= qMin(grid.num_y(), board.num_y()); ++y) {
            // Copies by coordinates, since an index depends on the grid's height: (4, 4) is 88 on
            // 19 lines but 4 * 15 + 4 = 64 on 13. `type` comes from new_grid, so the star points
            // fit the new size.
            BoardCell &cell = grid.cells_[static_cast<size_t>(grid.index(x, y))];
            cell.stone = board.at(x, y).stone;
            cell.markup = board.at(x, y).markup;
        }
    }
    set_board_state(std::move(grid));
    // The old position cannot repeat on a board of another size.
    previous_board.reset();
    previous_hash_valid_ = false;
}

} // namespace eklo::shared
