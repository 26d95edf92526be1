#include "eklo_recognition/book_context.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_utils.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QRegularExpression>

#include <numeric>

namespace eklo::recognition {

QVariantMap StaticPosition::to_map() const {
    QVariantMap m{{QStringLiteral("black"), black},
                  {QStringLiteral("white"), white},
                  {QStringLiteral("page"), page},
                  {QStringLiteral("position"), position}};
    if (!markups.empty()) {
        QVariantMap marks;
        for (const auto &[name, points] : markups) marks.insert(name, points);
        m.insert(QStringLiteral("markups"), marks);
    }
    return m;
}

StaticPosition setup_from_sgf(const QString &sgf, const QVariant &page, const QVariant &position) {
    if (sgf.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("SGF text is empty"));
    shared::SgfParseResult parsed = shared::SGFParser().parse(sgf);
    if (!parsed.root) throw core::ValueError(QStringLiteral("SGF text holds no game tree"));
    StaticPosition out;
    out.page = page;
    out.position = position;
    static const QRegularExpression point(QStringLiteral("^[a-zA-Z]{2}$"));
    auto points = [&](const char *name) {
        QStringList list;
        const QStringList *values = parsed.root->get_property(QString::fromLatin1(name));
        if (!values) return list;
        for (const QString &v : *values) {
            const QString t = v.trimmed();
            if (t.contains(u':')) {
                for (const QPoint &p : shared::sgf::expand_points({t}, 52, 52)) list << shared::sgf::point_text(p);
                continue;
            }
            if (!point.match(t).hasMatch())
                throw core::TypeError(QStringLiteral("SGF set-up point is not a point: %1").arg(t));
            list << t.toLower();
        }
        return list;
    };
    out.black = points("AB");
    out.white = points("AW");
    if (out.black.isEmpty() && out.white.isEmpty())
        throw core::KeyError(QStringLiteral("SGF root has no set-up stones (AB/AW)"));
    const std::pair<const char *, const char *> marks[] = {
        {"TR", "triangle"}, {"SQ", "square"}, {"CR", "circle"}, {"MA", "cross"}};
    for (const auto &[prop, name] : marks) {
        const QStringList *values = parsed.root->get_property(QString::fromLatin1(prop));
        if (!values) continue;
        QStringList list;
        for (const QString &v : *values)
            if (point.match(v.trimmed()).hasMatch()) list << v.trimmed().toLower();
        if (!list.isEmpty()) out.markups[QString::fromLatin1(name)] = list;
    }
    return out;
}

QVariantMap settings_for_diagram(const QVariantMap &settings, const QVariantMap &item) {
    QVariantMap out = settings;
    static const char *const hints[] = {"_pdf_vector_grid", "_pdf_vector_stones", "_pdf_vector_marks",
                                        "_pdf_glyph_hints", "_pdf_footnote_hints"};
    for (const char *key : hints) {
        const QString k = QString::fromLatin1(key);
        if (item.contains(k)) out.insert(k, item.value(k));
    }
    const QVariantMap geometry = item.value(QStringLiteral("_book_geometry")).toMap();
    int cf = 0, ct = 0, rf = 0, rt = 0;
    if (read_whole_number(geometry.value(QStringLiteral("col_from")), cf) &&
        read_whole_number(geometry.value(QStringLiteral("col_to")), ct) &&
        read_whole_number(geometry.value(QStringLiteral("row_from")), rf) &&
        read_whole_number(geometry.value(QStringLiteral("row_to")), rt) && cf >= 1 && rf >= 1 && ct >= cf && rt >= rf) {
        const int size = setting_int(geometry, QStringLiteral("board_size"), 19);
        out.insert(QStringLiteral("expected_grid_size"), QStringLiteral("%1x%2").arg(ct - cf + 1).arg(rt - rf + 1));
        out.insert(QStringLiteral("_book_view"), QVariantMap{{QStringLiteral("col_from"), cf},
                                                             {QStringLiteral("col_to"), ct},
                                                             {QStringLiteral("row_from"), rf},
                                                             {QStringLiteral("row_to"), rt},
                                                             {QStringLiteral("board_size"), size}});
    }
    return out;
}

namespace {
BoardMapper offset_mapper(int size, int dx, int dy) {
    BoardMapper m;
    m.board_size = size;
    m.map_to_board = [dx, dy](int x, int y) { return QPoint(x + dx, y + dy); };
    m.coord = [size](int x, int y) -> QString {
        if (x < 1 || y < 1 || x > size || y > size)
            throw core::ValueError(QStringLiteral("coordinate outside %1x%1: (%2, %3)").arg(size).arg(x).arg(y));
        return shared::sgf::point_text(x - 1, y - 1);
    };
    return m;
}

// Where an axis of `lines` lines may start on a board of `board` lines, by the edges found at its
// first and last line.
std::vector<int> offsets_by_edges(bool first, bool last, int lines, int board) {
    if (lines > board || (first && last && lines != board)) return {};
    if (first) return {0};
    if (last) return {board - lines};
    std::vector<int> all(static_cast<size_t>(board - lines + 1));
    std::iota(all.begin(), all.end(), 0);
    return all;
}

QString sides_named(const GridEdges &e) {
    QStringList sides;
    if (e.top) sides << QStringLiteral("the top");
    if (e.bottom) sides << QStringLiteral("the bottom");
    if (e.left) sides << QStringLiteral("the left");
    if (e.right) sides << QStringLiteral("the right");
    return sides.isEmpty() ? QStringLiteral("none") : sides.join(QStringLiteral(", "));
}

struct StarPlacement {
    int board = 19, dx = 0, dy = 0;
    bool by_edges = false; // an edge found fixes each axis
};

// The one placement on a 9, 13 or 19 board that the edges allow and that puts every star point on
// a star line of it; nothing when none or several do.
std::optional<StarPlacement> star_point_placement(const std::vector<GridPoint> &stars, const GridEdges &e, int w,
                                                  int h) {
    std::optional<StarPlacement> found;
    for (const int board : {19, 13, 9}) {
        const std::vector<int> xs = offsets_by_edges(e.left, e.right, w, board);
        const std::vector<int> ys = offsets_by_edges(e.top, e.bottom, h, board);
        for (const int dx : xs)
            for (const int dy : ys) {
                if (!on_star_lines(stars, board, dx, dy)) continue;
                if (found) return std::nullopt;
                found = StarPlacement{board, dx, dy, xs.size() == 1 && ys.size() == 1};
            }
    }
    return found;
}
} // namespace

std::optional<BoardMapper> book_board_mapper(const GridInfo &grid, const QVariantMap &settings) {
    if (grid.empty()) return std::nullopt;
    const int w = grid.columns(), h = grid.rows();
    const QVariantMap view = settings.value(QStringLiteral("_book_view")).toMap();
    if (!view.isEmpty()) {
        const int size = setting_int(view, QStringLiteral("board_size"), 19);
        const int cf = setting_int(view, QStringLiteral("col_from"), 0),
                  ct = setting_int(view, QStringLiteral("col_to"), 0);
        const int rf = setting_int(view, QStringLiteral("row_from"), 0),
                  rt = setting_int(view, QStringLiteral("row_to"), 0);
        // Rows of a board range count from the bottom; raw rows from the top.
        if (ct - cf + 1 == w && rt - rf + 1 == h && cf >= 1 && rt <= size)
            return offset_mapper(size, cf - 1, size - rt);
    }
    const GridEdges &e = grid.edges;
    if (w == h && (w == 9 || w == 13 || w == 19) && e.top && e.bottom && e.left && e.right)
        return offset_mapper(w, 0, 0);
    if (w > 19 || h > 19) return std::nullopt;
    const bool horizontal_known = e.left || e.right;
    const bool vertical_known = e.top || e.bottom;
    if (!horizontal_known && !vertical_known) return std::nullopt;
    int dx = 0, dy = 0;
    if (e.right && !e.left) dx = 19 - w;
    else if (!e.left && !e.right) dx = (19 - w) / 2;
    if (e.bottom && !e.top) dy = 19 - h;
    else if (!e.top && !e.bottom) dy = (19 - h) / 2;
    BoardMapper m = offset_mapper(19, dx, dy);
    // Both edges of an axis stand as many lines apart as the board has; anything else on a board
    // of another size is no placement the edges show.
    QStringList guesses;
    const auto axis = [&](bool first, bool last, int lines, const QString &sides, const QString &both) {
        if (!first && !last && lines != 19)
            guesses << QStringLiteral("no %1 edge found, placed in the middle").arg(sides);
        else if (first && last && lines != 19)
            guesses << QStringLiteral("%1 edges %2 lines apart on a board of 19").arg(both).arg(lines);
    };
    axis(e.left, e.right, w, QStringLiteral("left or right"), QStringLiteral("left and right"));
    axis(e.top, e.bottom, h, QStringLiteral("top or bottom"), QStringLiteral("top and bottom"));
    int board = 19;
    if (!on_star_lines(grid.star_points, 19, dx, dy)) {
        // The star points found are no star points of this corner or side of 19 x 19: the board is
        // the one whose star lines they stand on, where its edges allow one place for the grid.
        if (const auto fit = star_point_placement(grid.star_points, e, w, h)) {
            m = offset_mapper(fit->board, fit->dx, fit->dy);
            board = fit->board;
            guesses.clear();
            if (!fit->by_edges)
                guesses
                    << QStringLiteral("star points place it on a %1x%1 board, an edge of it not found").arg(fit->board);
        } else {
            QStringList at;
            for (const GridPoint &p : grid.star_points) at << QStringLiteral("(%1, %2)").arg(p.x).arg(p.y);
            guesses << QStringLiteral("star points at %1 lie off the star lines of this placement on a board of 19")
                           .arg(at.join(QStringLiteral(", ")));
        }
    }
    // A grid as large as a whole 9 x 9 or 13 x 13, whose lines end at every side as at edges, placed
    // as a part of a larger board: at 150 dpi an edge line can print as light as the inner ones,
    // and the sides taken for cut may be the edges of the whole smaller board (unless star points
    // found off its star lines tell it is none).
    const GridEdges &ends = grid.line_ends;
    if (ends.top && ends.bottom && ends.left && ends.right && w == h && (w == 9 || w == 13) && board > w &&
        on_star_lines(grid.star_points, w, 0, 0))
        guesses << QStringLiteral("the lines end at every side as at the edges of a whole %1x%1, but edges were "
                                  "found only at %2")
                       .arg(w)
                       .arg(sides_named(e));
    // A board cut one line short of its far edge shows what a grid that lost its outer line shows:
    // nothing tells the cut from a line the reading missed.
    const auto one_short = [&](bool first, bool last, int lines, const QString &side) {
        if (first != last && lines == board - 1)
            guesses << QStringLiteral("%1 of the %2 lines shown, no %3 edge found: its outer line may be lost")
                           .arg(lines)
                           .arg(board)
                           .arg(side);
    };
    one_short(e.left, e.right, w, e.left ? QStringLiteral("right") : QStringLiteral("left"));
    one_short(e.top, e.bottom, h, e.top ? QStringLiteral("bottom") : QStringLiteral("top"));
    m.guessed = guesses.join(QStringLiteral("; "));
    return m;
}

} // namespace eklo::recognition
