#pragma once
// DGR diagram files: one board diagram as a grid of elements.
//
// Current form (little-endian): u32 check code 0xABCDEF12, i32 width, i32 height, i32 element
// size, and the element array as the last width x height x element-size bytes of the file (any gap
// after the 16-byte header is skipped). Of each element the first 6 bytes are read: u16 number,
// u8 type (1..4 mark the board's corners), u8 stone (1 black, 2 white), u8 character (code page
// 1251) and u8 mark (unused). Older form: exactly 7200 bytes without the check code, 3600 u16
// words for 48 x 75 cells.
//
// Every file is outside input: sizes are checked before any element is read, and a file that does
// not hold what its header claims is refused with a ValueError naming the file.
#include "eklo_core/errors.h"

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

namespace eklo::problems::dgr {

inline constexpr quint32 DGR_CHECKCODE = 0xABCDEF12u;
inline constexpr qsizetype DGR_HEADER_SIZE = 16;
inline constexpr qsizetype LEGACY_DGR_SIZE = 7200;
inline constexpr int LEGACY_DGR_WIDTH = 48;
inline constexpr int LEGACY_DGR_HEIGHT = 75;
inline constexpr qsizetype DGR_ELEMENT_FIELDS = 6;
// Diagram files are a few kilobytes; anything far larger is not a diagram and is refused unread.
inline constexpr qint64 MAX_DGR_FILE_SIZE = 16 * 1024 * 1024;

enum DgrStone { NO_STONE = 0, BLACK_STONE = 1, WHITE_STONE = 2 };

struct DgrCell {
    int number = 0; // a move number when above 0 on a stone
    int kind = 0;   // element type; 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right corner
    int stone = NO_STONE;
    QChar character; // the printed character; a null QChar when there is none (or NUL)

    bool empty() const { return number == 0 && kind == 0 && stone == NO_STONE && character.isNull(); }
    bool operator==(const DgrCell &) const = default;
};

struct DgrDiagram {
    int width = 0;
    int height = 0;
    QList<DgrCell> cells; // row by row from the top-left; cell i is column i % width, row i / width
    bool operator==(const DgrDiagram &) const = default;
};

// What is wrong with a file that is refused, for callers that word the errors themselves.
enum class DgrFault {
    TooShort,     // fewer than 16 bytes
    Checkcode,    // no check code and not the older form
    ElementSize,  // element size 0 or negative (or below 6 unless read as an empty grid)
    Dimensions,   // width or height 0 or negative, or an element array larger than the file
    ElementArray, // the array fits the file but runs into the header
};

class DgrFormatError : public core::ValueError {
public:
    DgrFormatError(DgrFault fault, const QString &message) : core::ValueError(message), fault_(fault) {}
    DgrFault fault() const noexcept { return fault_; }

private:
    DgrFault fault_;
};

struct DgrReadOptions {
    // An element size of 1 to 5 gives the header's grid with every cell empty (no element can be
    // read) instead of a refusal.
    bool short_elements_as_empty = false;
    // Off: the element array as the header gives it, not cut to the board its corners mark.
    bool trim_to_board = true;
};

// One byte of code page 1251 as a character; a null QChar for the one byte without a character.
QChar decode_cp1251(quint8 byte);
quint8 encode_cp1251(QChar character); // 0 when the character has no byte (tests, writers)

// Reads the bytes of one DGR file, `name` naming it in errors, and cuts the grid to the board its
// corner elements mark (normalize_dgr_grid). ValueError:
//   "DGR file is too short: {name}"           fewer than 16 bytes
//   "Invalid DGR checkcode: {name}"            no check code and not exactly 7200 bytes
//   "Invalid DGR dimensions: {name}"           width, height <= 0, or element size < 6
//   "Incomplete DGR element array: {name}"     the array the header claims does not fit the file
// Every refusal is a DgrFormatError.
DgrDiagram read_dgr_bytes(const QByteArray &bytes, const QString &name, const DgrReadOptions &options = {});

// The same for a file. Reading errors pass through (FileNotFoundError, OSError); a file above
// MAX_DGR_FILE_SIZE gives "DGR file is too large: {name}", a path that is not a regular file
// (a folder, a device, a pipe) "DGR file is not a regular file: {name}".
DgrDiagram read(const QString &path, const DgrReadOptions &options = {});

// When exactly one cell of each corner type 1..4 marks a rectangle anchored at (0, 0) that is at
// least 2 x 2 and smaller than the grid, and every cell outside it is empty, the grid cut to that
// rectangle; otherwise the grid unchanged. Never fails.
DgrDiagram normalize_dgr_grid(const DgrDiagram &grid);
DgrDiagram normalize_dgr_grid(int width, int height, const QList<DgrCell> &cells);

} // namespace eklo::problems::dgr
