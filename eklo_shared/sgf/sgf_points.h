#pragma once
// SGF points counted from 0: "a".."z" are 0..25 and "A".."Z" are 26..51, column first, row 0 at
// the top. The letters themselves are the Go kernel's codec (eklo_shared/go/sgf_codec.h).
#include "eklo_shared/go/types.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::shared::sgf {

inline constexpr int MAX_BOARD_SIZE = go::MAX_BOARD_SIZE;

// The letter of a 0-based index (0..51); an empty text outside that range.
QString coord(int index);
// The two-letter point of a 0-based (x, y); an empty text when either is outside 0..51.
QString point_text(int x, int y);
QString point_text(const QPoint &p);
// The index of one SGF letter, or -1.
int letter_index(QChar letter);

// A two-character point on a width x height board as 0-based (x, y); nullopt for another length
// or a point off the board (a pass "" or "tt" on 19x19 included).
std::optional<QPoint> point(QStringView value, int width, int height);

// Points of point-list values; "aa:cc" rectangles (corners in any order) expand column by column.
// A value with a corner off the board is skipped.
QList<QPoint> expand_points(const QStringList &values, int width, int height);

// The properties whose values are points or rectangles of points ("pd", "aa:cc"): B, W, AB, AW, AE,
// TR, SQ, CR, MA, SL, TB, TW, DD, VW. Whatever moves the board moves these.
bool is_point_list_property(QStringView name);
// The properties whose values are two points joined by a colon, from the first to the second (an
// arrow, a line): AR, LN.
bool is_point_pair_property(QStringView name);

// The up to four orthogonal neighbours of a 0-based point inside the board.
QList<QPoint> neighbors(const QPoint &p, int width, int height);
// The same for two-letter points.
QStringList neighbors(QStringView point_value, int width, int height);

} // namespace eklo::shared::sgf
