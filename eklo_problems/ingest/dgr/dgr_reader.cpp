/*
 * Decodes DGR bytes into a grid of cells and converts single characters to and from code page
 * 1251. The path and size are checked first, then checkcode and length pick the older or the
 * current layout, and a grid in the current one can be cut down to the board its corner cells
 * enclose. Malformed bytes end in an exception that names the file, while a grid whose corners do
 * not fit together is returned whole.
 */
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>

#include <array>

namespace eklo::problems::dgr {

namespace {

using eklo::core::ValueError;

// Code page 1251, bytes 0x80..0xFF; 0 for 0x98, which has no character.
constexpr std::array<char16_t, 128> CP1251_HIGH = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Puts the bytes together lowest first, so the result does not depend on the machine's byte order.
// The caller must have checked that four bytes are there.
quint32 u32_at(const QByteArray &b, qsizetype at) {
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

qint32 i32_at(const QByteArray &b, qsizetype at) { return static_cast<qint32>(u32_at(b, at)); }

quint16 u16_at(const uchar *p) { return static_cast<quint16>(p[0] | (p[1] << 8)); }

int stone_of(quint8 byte) { return byte == 1 ? BLACK_STONE : byte == 2 ? WHITE_STONE : NO_STONE; }

// Each cell is a 16-bit word: the low ten bits hold the number, the top two the stone. 0x4005 is a
// white stone numbered 5 and 0xC005 a black one. No length is checked here; read_dgr_bytes admits
// only the exact legacy size.
DgrDiagram read_legacy(const QByteArray &bytes) {
    DgrDiagram d;
    d.width = LEGACY_DGR_WIDTH;
    d.height = LEGACY_DGR_HEIGHT;
    d.cells.resize(LEGACY_DGR_WIDTH * LEGACY_DGR_HEIGHT);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < d.cells.size(); ++i) {
        const quint16 w = u16_at(p + 2 * i);
        DgrCell &c = d.cells[i];
        c.number = w & 0x3FF;
        const int bits = (w >> 14) & 3;
        c.stone = bits == 1 ? WHITE_STONE : bits == 3 ? BLACK_STONE : NO_STONE;
        // Values above 767 stand for a character instead of a number: a word of 800 gives code 33,
        // "!", and number 0.
        if (c.number > 767) {
            const char16_t code = static_cast<char16_t>(w - 767);
            c.number = 0;
            // A code unit in the surrogate range is no character on its own.
            if (!QChar::isSurrogate(code)) c.character = QChar(code);
        }
    }
    return d;
}

DgrDiagram read_current(const QByteArray &bytes, const QString &name, const DgrReadOptions &options) {
    const qint32 width = i32_at(bytes, 4);
    const qint32 height = i32_at(bytes, 8);
    const qint32 element_size = i32_at(bytes, 12);
    const auto dimensions = [&](DgrFault fault) {
        return DgrFormatError(fault, QStringLiteral("Invalid DGR dimensions: %1").arg(name));
    };
    if (element_size <= 0) throw dimensions(DgrFault::ElementSize);
    if (width <= 0 || height <= 0) throw dimensions(DgrFault::Dimensions);
    if (element_size < DGR_ELEMENT_FIELDS && !options.short_elements_as_empty) throw dimensions(DgrFault::ElementSize);
    // Width and height are below 2^31, so their product fits; the sizes are compared by division
    // so that a header claiming more than 64 bits' worth is refused, not wrapped.
    const qint64 file_size = bytes.size();
    const qint64 available = file_size - DGR_HEADER_SIZE;
    const qint64 cells = qint64(width) * qint64(height);
    const auto incomplete = [&](DgrFault fault) {
        return DgrFormatError(fault, QStringLiteral("Incomplete DGR element array: %1").arg(name));
    };
    // Positive dimensions keep the divisor above zero. With 4000 bytes and 361 cells the limit is
    // 11: element size 11 needs 3971 bytes and fits, 12 needs 4332 and is refused. Measuring
    // against the whole file first, then against what follows the header, separates the two
    // faults.
    if (cells > file_size || element_size > file_size / cells) throw incomplete(DgrFault::Dimensions);
    if (cells > available || element_size > available / cells) throw incomplete(DgrFault::ElementArray);
    // Comes after the size checks, so even a grid returned empty must have its whole element array
    // in the file.
    if (element_size < DGR_ELEMENT_FIELDS) {
        DgrDiagram empty;
        empty.width = width;
        empty.height = height;
        empty.cells.resize(static_cast<qsizetype>(cells));
        return empty;
    }
    // Counted back from the end of the file, so extra bytes between header and elements are
    // skipped. The check against `available` keeps the start from falling inside the header.
    const qsizetype start = bytes.size() - static_cast<qsizetype>(cells * element_size);
    DgrDiagram d;
    d.width = width;
    d.height = height;
    d.cells.resize(static_cast<qsizetype>(cells));
    const auto *base = reinterpret_cast<const uchar *>(bytes.constData()) + start;
    for (qsizetype i = 0; i < d.cells.size(); ++i) {
        // The stride is element_size, so bytes of an element past the fifth are passed over.
        const uchar *e = base + i * element_size;
        DgrCell &c = d.cells[i];
        c.number = u16_at(e);
        c.kind = e[2];
        c.stone = stone_of(e[3]);
        c.character = decode_cp1251(e[4]);
    }
    return d;
}

} // namespace

QChar decode_cp1251(quint8 byte) {
    if (byte < 0x80) return QChar(char16_t(byte));
    // Byte 0xB4 reads entry 52, U+0491, which is the circle mark.
    return QChar(CP1251_HIGH[byte - 0x80]);
}

// Inverts the table by linear search; a character outside the code page gives 0, the same as the
// null character does.
quint8 encode_cp1251(QChar character) {
    const char16_t u = character.unicode();
    if (u < 0x80) return static_cast<quint8>(u);
    for (size_t i = 0; i < CP1251_HIGH.size(); ++i) {
        if (CP1251_HIGH[i] == u && u != 0) return static_cast<quint8>(0x80 + i);
    }
    return 0;
}

DgrDiagram read_dgr_bytes(const QByteArray &bytes, const QString &name, const DgrReadOptions &options) {
    // Must come first: the checkcode and the header fields are read without further length checks.
    if (bytes.size() < DGR_HEADER_SIZE)
        throw DgrFormatError(DgrFault::TooShort, QStringLiteral("DGR file is too short: %1").arg(name));
    if (u32_at(bytes, 0) != DGR_CHECKCODE) {
        if (bytes.size() != LEGACY_DGR_SIZE)
            throw DgrFormatError(DgrFault::Checkcode, QStringLiteral("Invalid DGR checkcode: %1").arg(name));
        return read_legacy(bytes); // the older form marks no corners, so there is nothing to cut
    }
    DgrDiagram diagram = read_current(bytes, name, options);
    return options.trim_to_board ? normalize_dgr_grid(diagram) : diagram;
}

DgrDiagram read(const QString &path, const DgrReadOptions &options) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Devices and pipes could stream without end, so only regular files are read.
    if (info.exists() && !info.isFile())
        throw ValueError(QStringLiteral("DGR file is not a regular file: %1").arg(name));
    // Tested before reading, so an oversized file is refused without being loaded. A missing path
    // passes both tests and goes on to read_file_bytes.
    if (info.exists() && info.size() > MAX_DGR_FILE_SIZE)
        throw ValueError(QStringLiteral("DGR file is too large: %1").arg(name));
    return read_dgr_bytes(eklo::core::read_file_bytes(path), name, options);
}

DgrDiagram normalize_dgr_grid(int width, int height, const QList<DgrCell> &cells) {
    DgrDiagram grid{width, height, cells};
    return normalize_dgr_grid(grid);
}

// Cuts the grid to the rectangle its four corner cells mark, or returns it unchanged when they do
// not form one. In a 19 x 19 grid, kinds 1 to 4 at cells 0, 8, 152 and 160 mark a 9 x 9 board.
DgrDiagram normalize_dgr_grid(const DgrDiagram &grid) {
    const int w = grid.width;
    const int h = grid.height;
    // Keeps `col` and `row` from dividing by zero and the copy below from reading past the cells.
    if (w <= 0 || h <= 0 || grid.cells.size() != qsizetype(w) * h) return grid;
    // Indexed by kind, 1 to 4; slot 0 stays unused and -1 means not seen yet.
    qsizetype corner[5] = {-1, -1, -1, -1, -1};
    for (qsizetype i = 0; i < grid.cells.size(); ++i) {
        const int k = grid.cells[i].kind;
        if (k < 1 || k > 4) continue;
        if (corner[k] >= 0) return grid; // a second corner of one kind
        corner[k] = i;
    }
    for (int k = 1; k <= 4; ++k) {
        if (corner[k] < 0) return grid;
    }
    const auto col = [w](qsizetype i) { return int(i % w); };
    const auto row = [w](qsizetype i) { return int(i / w); };
    const int right = col(corner[2]);
    const int bottom = row(corner[3]);
    if (corner[1] != 0 || row(corner[2]) != 0 || col(corner[3]) != 0 || col(corner[4]) != right ||
        row(corner[4]) != bottom)
        return grid;
    if (right < 1 || bottom < 1 || (right + 1 == w && bottom + 1 == h)) return grid;
    for (qsizetype i = 0; i < grid.cells.size(); ++i) {
        // A filled cell outside the rectangle keeps the full grid, so no content is cut away.
        if ((col(i) > right || row(i) > bottom) && !grid.cells[i].empty()) return grid;
    }
    DgrDiagram cut;
    cut.width = right + 1;
    cut.height = bottom + 1;
    cut.cells.reserve(qsizetype(cut.width) * cut.height);
    for (int y = 0; y <= bottom; ++y) {
        // Source rows are still `w` cells long: cutting 19 columns to 9, old cell 19 becomes new
        // cell 9.
        for (int x = 0; x <= right; ++x) cut.cells.append(grid.cells[qsizetype(y) * w + x]);
    }
    return cut;
}

} // namespace eklo::problems::dgr
