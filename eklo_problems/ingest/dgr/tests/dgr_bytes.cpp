/*
 * Builds DGR test files in memory: the builder's chained calls fill a grid of cells, which bytes
 * and legacy_bytes then encode in two layouts, and write_bytes puts the result on disk.
 */
#include "dgr_bytes.h"

#include "eklo_shared/sgf/sgf_points.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace eklo::problems::dgr::testing {

namespace {

// Lowest byte first, whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
void put_u32(QByteArray &b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

DgrBuilder::DgrBuilder(int width, int height) {
    grid_.width = width;
    grid_.height = height;
    grid_.cells.resize(qsizetype(width) * height);
}

DgrCell &DgrBuilder::cell(const QString &point) {
    const auto p = eklo::shared::sgf::point(point, grid_.width, grid_.height);
    if (!p) throw std::invalid_argument("point off the grid");
    // Cells lie row by row: on a grid 5 wide, "bc" is x 1, y 2 and so index 11.
    return grid_.cells[qsizetype(p->y()) * grid_.width + p->x()];
}

DgrBuilder &DgrBuilder::stone(const QString &point, char color, int number) {
    DgrCell &c = cell(point);
    // Any colour other than 'B' gives a white stone.
    c.stone = color == 'B' ? BLACK_STONE : WHITE_STONE;
    c.number = number;
    return *this;
}

DgrBuilder &DgrBuilder::character(const QString &point, QChar ch) {
    cell(point).character = ch;
    return *this;
}

DgrBuilder &DgrBuilder::kind(const QString &point, int k) {
    cell(point).kind = k;
    return *this;
}

// The board may be smaller than the grid: 19 x 19 marks aa, sa, as and ss.
DgrBuilder &DgrBuilder::corners(int board_width, int board_height) {
    const QString right = eklo::shared::sgf::coord(board_width - 1);
    const QString bottom = eklo::shared::sgf::coord(board_height - 1);
    return kind("aa", 1).kind(right + u'a', 2).kind(u'a' + bottom, 3).kind(right + bottom, 4);
}

QByteArray dgr_header(quint32 checkcode, qint32 width, qint32 height, qint32 element_size) {
    QByteArray b;
    put_u32(b, checkcode);
    put_u32(b, quint32(width));
    put_u32(b, quint32(height));
    put_u32(b, quint32(element_size));
    return b;
}

QByteArray DgrBuilder::bytes(int element_size, int gap) const {
    QByteArray b = dgr_header(DGR_CHECKCODE, grid_.width, grid_.height, element_size);
    // The filler is not zero, so a reader that took the gap for cells would not see empty ones.
    b.append(QByteArray(gap, '\x7f'));
    for (const DgrCell &c : grid_.cells) {
        // element_size must be at least 5, as bytes 0 to 4 are written; the rest stay zero.
        QByteArray e(element_size, '\0');
        e[0] = char(c.number & 0xFF);
        e[1] = char((c.number >> 8) & 0xFF);
        e[2] = char(c.kind);
        e[3] = char(c.stone);
        e[4] = char(encode_cp1251(c.character));
        b.append(e);
    }
    return b;
}

QByteArray DgrBuilder::legacy_bytes() const {
    QByteArray b;
    for (const DgrCell &c : grid_.cells) {
        // The number and the character share the low bits, so a character replaces the number: 'A'
        // is stored as 65 + 767 = 832. The stone goes into the top two bits, 01 for white and 11
        // for black.
        quint32 w = quint32(c.number) & 0x3FF;
        if (!c.character.isNull()) w = quint32(c.character.unicode()) + 767;
        if (c.stone == WHITE_STONE) w |= 1u << 14;
        if (c.stone == BLACK_STONE) w |= 3u << 14;
        b.append(char(w & 0xFF));
        b.append(char((w >> 8) & 0xFF));
    }
    return b;
}

QString write_bytes(const QString &dir, const QString &name, const QByteArray &bytes) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    // A short write is a failure too, so no test runs on a truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture");
    return path;
}

} // namespace eklo::problems::dgr::testing
