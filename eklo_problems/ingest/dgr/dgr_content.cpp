/*
 * Splits the cells of a diagram into setup stones, numbered moves and marks, writes marks as SGF
 * properties, and plays moves on a map from point name to colour. Marks go from content() to
 * markup(); its moves come out sorted by number, the order that with_tenuki_gaps() relies on.
 * Liberties and captures are worked out on a go::Position rebuilt from the map for each call, so
 * the map is the only state carried from move to move.
 */
#include "eklo_problems/ingest/dgr/dgr_content.h"

#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <algorithm>

namespace eklo::problems::dgr {

namespace sgf = eklo::shared::sgf;

// Anything other than B, a null QChar included, gives B.
QChar other_color(QChar color) { return color == u'B' ? QChar(u'W') : QChar(u'B'); }

// Cells are read row by row: with width 21, cell 45 is column 3, row 2. With numbered_as_setup a
// numbered stone becomes a setup stone labelled with its number instead of a move.
DgrContent content(int width, const QList<DgrCell> &cells, bool numbered_as_setup) {
    DgrContent out;
    if (width <= 0) return out;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const DgrCell &cell = cells[i];
        if (cell.stone == NO_STONE && cell.character.unicode() < 32) continue; // nothing printed
        const QString pt = sgf::point_text(int(i % width), int(i / width));
        // A cell whose point has no name cannot be written in SGF and is dropped.
        if (pt.isEmpty()) continue;
        const QChar color = cell.stone == BLACK_STONE ? QChar(u'B') : cell.stone == WHITE_STONE ? QChar(u'W') : QChar();
        if (cell.number > 0 && !color.isNull()) {
            if (!numbered_as_setup) {
                out.moves.append({cell.number, color, pt});
                continue;
            }
            (color == u'B' ? out.black : out.white).append(pt);
            out.labels.append(pt + u':' + QString::number(cell.number));
            continue;
        }
        // No continue here: an unnumbered stone may also carry a mark, and then yields both.
        if (!color.isNull()) (color == u'B' ? out.black : out.white).append(pt);
        const QChar c = cell.character;
        if (c.isNull() || c.unicode() < 32) continue;
        const QString mark = dgr_mark_property(c);
        if (mark == u"SQ") {
            out.squares.append(pt);
        } else if (mark == u"TR") {
            out.triangles.append(pt);
        } else if (!mark.isEmpty()) {
            out.crosses.append({mark, pt});
        } else {
            // Escaped because a printed ] would otherwise close the property value early.
            out.labels.append(pt + u':' + eklo::shared::escape_sgf_value(QString(c)));
        }
    }
    // Stable, so moves that share a number keep their grid order.
    std::stable_sort(out.moves.begin(), out.moves.end(),
                     [](const Move &a, const Move &b) { return a.number < b.number; });
    return out;
}

// Values are written as given, so labels must arrive escaped. An empty list writes no property;
// labels dd:1 and ee:2 give LB[dd:1][ee:2].
QString markup(const QStringList &labels, const QStringList &triangles, const QStringList &squares,
               const QList<QPair<QString, QString>> &crosses) {
    QString out;
    const auto put = [&out](const char *name, const QStringList &values) {
        if (values.isEmpty()) return;
        out += QLatin1StringView(name);
        for (const QString &v : values) out += u'[' + v + u']';
    };
    QStringList circles;
    QStringList xs;
    // Every property other than CR ends up under MA.
    for (const auto &[prop, pt] : crosses) (prop == u"CR" ? circles : xs).append(pt);
    put("LB", labels);
    put("TR", triangles);
    put("SQ", squares);
    put("CR", circles);
    put("MA", xs);
    return out;
}

QString markup(const DgrContent &c) { return markup(c.labels, c.triangles, c.squares, c.crosses); }

namespace {

// Every numbered stone of a diagram stands: captures are taken, the mover's own group stays,
// there is no ko test; an occupied point is never played.
constexpr go::PlayRules DGR_RULES{go::SuicideRule::KeepChain, go::KoRule::Allow, go::OccupiedRule::Refuse};

go::Cell cell_of(QChar color) {
    return color == u'B' ? go::CELL_BLACK : color == u'W' ? go::CELL_WHITE : go::FIRST_MARKER;
}

// The stones of the board on a Position. A grid that runs on past the 52 letters keeps the points
// beyond them free (no stone can be named there). None for a grid without points.
std::optional<go::Position> position_of(const Board &board, int width, int height) {
    if (width < 1 || height < 1) return std::nullopt;
    go::Position pos(go::BoardSize(std::min(width, go::MAX_BOARD_SIZE), std::min(height, go::MAX_BOARD_SIZE)));
    pos.open_far_edges(width > go::MAX_BOARD_SIZE, height > go::MAX_BOARD_SIZE);
    for (auto it = board.cbegin(); it != board.cend(); ++it) {
        // A key that does not parse on the clipped board is left out of the Position but stays in
        // the map.
        if (const auto p = go::sgf::parse_point(it.key(), pos.size())) pos.set_cell(pos.size().index(*p), cell_of(*it));
    }
    return pos;
}

} // namespace

// An empty point counts as having a liberty. A stone that cannot be placed on the Position gives
// false.
bool has_liberty(const Board &board, const QString &point, int width, int height) {
    if (!board.contains(point)) return true;
    const auto pos = position_of(board, width, height);
    const auto p = pos ? go::sgf::parse_point(point, pos->size()) : std::nullopt;
    return p && pos->liberties(*p) > 0;
}

// An empty result means either no capture or a move not played; afterwards the board holds the
// point only if the move was played or the point was already taken.
QSet<QString> play_board_move(Board &board, QChar color, const QString &point, int width, int height) {
    QSet<QString> captured;
    if (point.isEmpty() || board.contains(point)) return captured;
    // Built before the new stone enters the map, since the rules refuse an occupied point and
    // play_cell would then capture nothing.
    auto pos = position_of(board, width, height);
    const auto p = pos ? go::sgf::parse_point(point, pos->size()) : std::nullopt;
    if (!p) return captured;
    board.insert(point, color);
    const go::PlayResult r = pos->play_cell(pos->size().index(*p), cell_of(color), cell_of(other_color(color)),
                                            DGR_RULES);
    for (const go::Point &q : r.captured) {
        const QString name = go::sgf::point_text(q);
        board.remove(name);
        captured.insert(name);
    }
    return captured;
}

// Missing numbers between two moves become moves with an empty point, colours alternating from the
// move before: 3 B then 6 W gains 4 W and 5 B. Nothing is added before the first move, or where
// numbers repeat.
QList<Move> with_tenuki_gaps(const QList<Move> &moves) {
    QList<Move> out;
    out.reserve(moves.size());
    for (qsizetype i = 0; i < moves.size(); ++i) {
        if (i > 0) {
            const Move &before = moves[i - 1];
            QChar color = other_color(before.color);
            for (int n = before.number + 1; n < moves[i].number; ++n) {
                out.append({n, color, QString()});
                color = other_color(color);
            }
        }
        out.append(moves[i]);
    }
    return out;
}

std::optional<int> dgr_first_move_number(const QString &path) {
    const DgrDiagram d = read(path);
    std::optional<int> lowest;
    for (const DgrCell &c : d.cells) {
        // Numbers without a stone do not count, just as content() makes no move of them; with no
        // numbered stone the result stays empty.
        if (c.number > 0 && c.stone != NO_STONE && (!lowest || c.number < *lowest)) lowest = c.number;
    }
    return lowest;
}

} // namespace eklo::problems::dgr
