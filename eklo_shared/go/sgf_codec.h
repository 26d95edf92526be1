#pragma once
// SGF point letters, the one place for them: "a".."z" are lines 1..26 and "A".."Z" lines 27..52,
// column first, row 1 at the top. Points here are 1-based; the *_zero_based forms serve code that
// counts from 0 (QPoint(0, 0) is "aa").
#include "eklo_shared/go/types.h"

#include <QPoint>
#include <QString>
#include <QStringView>

#include <optional>

namespace eklo::go::sgf {

// 0-based index of one letter (0..51), or -1.
int letter_index(QChar letter);
// The letter of a 0-based index, or a null QChar outside 0..51.
QChar letter(int index);

// "aa" for (1, 1); an empty text when a coordinate is outside 1..52.
QString point_text(const Point &p);
// A two-letter point on the board, or nullopt (another length, an unknown letter, off the board).
std::optional<Point> parse_point(QStringView value, const BoardSize &size);

// The same over 0-based coordinates, sized by width and height (no board size check beyond them).
QString point_text_zero_based(int x, int y);
std::optional<QPoint> parse_point_zero_based(QStringView value, int width, int height);

inline Point from_zero_based(const QPoint &p) { return Point{p.x() + 1, p.y() + 1}; }
inline QPoint to_zero_based(const Point &p) { return QPoint(p.x - 1, p.y - 1); }

// A move value: "" is a pass, and so is "tt" where it names no point of the board (on boards of
// 20x20 lines and more it is the point (20, 20)).
bool is_pass(QStringView value, const BoardSize &size);

enum class MoveValueKind { Play, Pass, Invalid };
struct MoveValue {
    MoveValueKind kind = MoveValueKind::Invalid;
    Point point; // for Play
};
MoveValue parse_move_value(QStringView value, const BoardSize &size);

// The value written for a move: the point's letters, or "" for a pass.
QString move_text(const Move &move);

} // namespace eklo::go::sgf
