/*
 * Converts between board points and two-letter SGF text. The 0-based functions do the letter work
 * and the bounds checks; the 1-based ones shift by one and call them. A pass is written as an
 * empty text, which parse_move_value reads back as a pass.
 */
#include "eklo_shared/go/sgf_codec.h"

namespace eklo::go::sgf {

namespace {
// The order must match letter_index, so that a letter and its index convert both ways.
const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

int letter_index(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z') return u - u'a';
    // Capitals follow the 26 small letters: "C" gives 26 + 2 = 28.
    if (u >= u'A' && u <= u'Z') return 26 + (u - u'A');
    return -1;
}

QChar letter(int index) {
    if (index < 0 || index >= MAX_BOARD_SIZE) return QChar();
    return QChar::fromLatin1(LETTERS[index]);
}

QString point_text_zero_based(int x, int y) {
    if (x < 0 || y < 0 || x >= MAX_BOARD_SIZE || y >= MAX_BOARD_SIZE) return QString();
    const QChar chars[2] = {QChar::fromLatin1(LETTERS[x]), QChar::fromLatin1(LETTERS[y])};
    return QString(chars, 2);
}

std::optional<QPoint> parse_point_zero_based(QStringView value, int width, int height) {
    if (value.size() != 2) return std::nullopt;
    const int x = letter_index(value[0]);
    const int y = letter_index(value[1]);
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return QPoint(x, y);
}

QString point_text(const Point &p) { return point_text_zero_based(p.x - 1, p.y - 1); }

std::optional<Point> parse_point(QStringView value, const BoardSize &size) {
    const auto p = parse_point_zero_based(value, size.width(), size.height());
    if (!p) return std::nullopt;
    return from_zero_based(*p);
}

bool is_pass(QStringView value, const BoardSize &size) {
    // The letter t has index 19, so "tt" is off the board, and a pass, when either side has 19
    // lines or fewer.
    return value.isEmpty() || (value == u"tt" && !parse_point(value, size));
}

MoveValue parse_move_value(QStringView value, const BoardSize &size) {
    if (is_pass(value, size)) return {MoveValueKind::Pass, {}};
    if (const auto p = parse_point(value, size)) return {MoveValueKind::Play, *p};
    return {MoveValueKind::Invalid, {}};
}

QString move_text(const Move &move) { return move.point ? point_text(*move.point) : QString(); }

} // namespace eklo::go::sgf
