#pragma once
// Display routes of a book diagram and their replay. One SGF tree may hold several printed
// diagrams; each is a route from the root to one node, named by a display frame (EKFR), by the
// question of a problem (the moves before the first EKST), or in trees without frames by the branch
// of the first split that holds an EKST node. A route replays into what the printed diagram shows:
// captured stones stay drawn until a numbering reset (EKST), with the printed move numbers, the
// marks and the comments, state by state. Nodes of either SGF parser are read through SgfNodeView.
//
// Points are 1-based (column from the left, row from the top); "a".."z" are 1..26, "A".."Z" 27..52.
#include "eklo_shared/sgf/display_route.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace eklo::shared {

// Point -> "B" or "W"; points need not lie on the board.
using StoneMap = QHash<QPoint, QString>;
using NumberMap = QHash<QPoint, int>;

struct ReplayMove {
    QString color;                // "B" or "W"
    QString point;                // the move's first value as stored ("" for a pass)
    std::optional<QPoint> coords; // none for a pass or an unreadable value
    int number = 0;               // the printed move number
};

struct ReplayState {
    StoneMap stones;
    NumberMap numbers;
    QList<SgfMark> marks;
};

struct ReplayResult {
    QList<ReplayMove> moves;
    QList<ReplayState> states;   // one more than the moves: entry i is the diagram after i moves
    int start = 0;               // index of the first move after the last numbering reset
    QMap<int, QString> comments; // move count -> comment shown with that state
};

// Branch routes of trees without frames: legacy_route (display_route.h).

std::optional<QPoint> point(QStringView value);
// The points of point-list values; "aa:cc" gives the rectangle (corners in order only).
QList<QPoint> points(const QStringList &values);
// The two-letter text of a 1-based point; "" outside 1..52.
QString point_letters(const QPoint &p);
// LB, TR, SQ, CR, MA records of one node's properties.
QList<SgfMark> marks(const SgfProperties &properties);
// The stones of a replay in a map the caller owns, the board's own mirrored on the Go kernel's
// position that plays the moves: every move stands (captures are taken, no suicide or ko test).
// Points beyond the board (size = columns, rows) are only drawn.
class ReplayBoard {
public:
    ReplayBoard(StoneMap &stones, const QSize &size);
    ~ReplayBoard();
    ReplayBoard(const ReplayBoard &) = delete;
    ReplayBoard &operator=(const ReplayBoard &) = delete;

    void set(const QPoint &p, const QString &color); // a setup stone: nothing is taken
    void remove(const QPoint &p);
    void play(const QString &color, const QPoint &p);

private:
    struct Kernel;
    void mirror(const QPoint &p, const QString &color);

    StoneMap &stones_;
    std::unique_ptr<Kernel> kernel_;
};

// Sets the stone and removes the other colour's groups left without liberties on the board (size =
// columns, rows). No suicide or ko test.
void play(StoneMap &board, const QString &color, const std::optional<QPoint> &p, const QSize &size);

// The replay of display route `frame` (0: the question), or none when the tree has no such route.
// ValueError "Display frame {frame} not found in SGF" for a framed tree without that frame.
std::optional<ReplayResult> frame_sequence(const SgfNodeView &root, int frame, const QSize &size);
// The root and the shared starting moves up to the first EKST node, or the root alone.
Route question_route(const SgfNodeView &root);
// ValueError when an MN or EKST value is not a whole number.
ReplayResult route_sequence(const Route &route, const QSize &size);

} // namespace eklo::shared
