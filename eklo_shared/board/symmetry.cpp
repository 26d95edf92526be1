/*
 * Applies the eight symmetries of the board to 0-based points, SGF values, GoBoards and whole SGF
 * trees. Boards and trees both move through transform_point, whose cases must agree with the
 * matrices that swaps_sides and compose use. The width and height passed along are those before
 * the move, and transformed_size gives those after it. transform_sgf_tree therefore reads the size
 * first and rewrites SZ last.
 */
#include "eklo_shared/board/symmetry.h"

#include "eklo_shared/sgf/sgf_dimensions.h"

#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

namespace eklo::shared {

namespace {

// Each symmetry as the matrix it applies to coordinates taken from the board's centre.
struct Matrix {
    int a, b, c, d; // (x, y) -> (a x + b y, c x + d y)
    bool operator==(const Matrix &) const = default;
};

Matrix matrix_of(Symmetry s) {
    switch (s) {
    case Symmetry::Identity: return {1, 0, 0, 1};
    case Symmetry::Rotate90: return {0, -1, 1, 0};
    case Symmetry::Rotate180: return {-1, 0, 0, -1};
    case Symmetry::Rotate270: return {0, 1, -1, 0};
    case Symmetry::FlipHorizontal: return {-1, 0, 0, 1};
    case Symmetry::FlipVertical: return {1, 0, 0, -1};
    case Symmetry::Transpose: return {0, 1, 1, 0};
    case Symmetry::AntiTranspose: return {0, -1, -1, 0};
    }
    return {1, 0, 0, 1};
}

Symmetry symmetry_of(const Matrix &m) {
    for (Symmetry s : ALL_SYMMETRIES) {
        if (matrix_of(s) == m) return s;
    }
    return Symmetry::Identity;
}

} // namespace

// a is 0 when the new x comes from the old y: the two quarter turns and the two transposes.
bool swaps_sides(Symmetry s) { return matrix_of(s).a == 0; }

// Only the quarter turns undo each other; the other six undo themselves.
Symmetry inverse(Symmetry s) {
    if (s == Symmetry::Rotate90) return Symmetry::Rotate270;
    if (s == Symmetry::Rotate270) return Symmetry::Rotate90;
    return s;
}

// Multiplies second by first, and the order matters: Rotate90 then FlipHorizontal gives {0, 1, 1,
// 0}, which is Transpose, while FlipHorizontal then Rotate90 gives AntiTranspose.
Symmetry compose(Symmetry first, Symmetry second) {
    const Matrix f = matrix_of(first);
    const Matrix g = matrix_of(second);
    return symmetry_of({g.a * f.a + g.b * f.c, g.a * f.b + g.b * f.d, g.c * f.a + g.d * f.c, g.c * f.b + g.d * f.d});
}

QSize transformed_size(int width, int height, Symmetry s) {
    return swaps_sides(s) ? QSize(height, width) : QSize(width, height);
}

// Applies the matrix, shifted so that the results start at 0 again. On 19 by 13, w = 18 and h =
// 12, and Rotate90 sends (3, 2) to (12 - 2, 3) = (10, 3) on a board 13 wide.
QPoint transform_point(const QPoint &p, int width, int height, Symmetry s) {
    const int w = width - 1;
    const int h = height - 1;
    const int x = p.x();
    const int y = p.y();
    switch (s) {
    case Symmetry::Identity: return {x, y};
    case Symmetry::Rotate90: return {h - y, x};
    case Symmetry::Rotate180: return {w - x, h - y};
    case Symmetry::Rotate270: return {y, w - x};
    case Symmetry::FlipHorizontal: return {w - x, y};
    case Symmetry::FlipVertical: return {x, h - y};
    case Symmetry::Transpose: return {y, x};
    case Symmetry::AntiTranspose: return {h - y, w - x};
    }
    return p;
}

QString transform_sgf_point(const QString &value, int width, int height, Symmetry s) {
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) {
        const auto p = sgf::point(value, width, height);
        return p ? sgf::point_text(transform_point(*p, width, height, s)) : value;
    }
    const auto a = sgf::point(QStringView(value).left(colon), width, height);
    const auto b = sgf::point(QStringView(value).mid(colon + 1), width, height);
    if (!a || !b) return value;
    // The moved rectangle is written from its new top-left to its new bottom-right corner.
    const QPoint ta = transform_point(*a, width, height, s);
    const QPoint tb = transform_point(*b, width, height, s);
    // Rotate90 on 19 lines sends the corners of "aa:cb" to (18, 0) and (17, 2), neither of them
    // top-left, so the minima and maxima are taken and give "ra:sc".
    return sgf::point_text(qMin(ta.x(), tb.x()), qMin(ta.y(), tb.y())) + u':' +
           sgf::point_text(qMax(ta.x(), tb.x()), qMax(ta.y(), tb.y()));
}

GoBoard transform_board(const GoBoard &board, Symmetry s) {
    const QSize size = transformed_size(board.num_x, board.num_y, s);
    GoBoard out(size.width(), size.height(), board.board_type);
    for (int x = 1; x <= board.num_x; ++x) {
        for (int y = 1; y <= board.num_y; ++y) {
            // Board points are 1-based, hence the - 1 here and the + 1 below. Cell types are not
            // carried over: the new board has set its own.
            const QPoint to = transform_point(QPoint(x - 1, y - 1), board.num_x, board.num_y, s);
            BoardCell &cell = out.board.at(to.x() + 1, to.y() + 1);
            cell.stone = board.board.at(x, y).stone;
            cell.markup = board.board.at(x, y).markup;
        }
    }
    return out;
}

void transform_sgf_tree(SGFNode &root, Symmetry s) {
    const auto written = parse_sgf_size_value(root.properties.first(u"SZ"));
    const auto [width, height] = written.value_or(std::make_pair(19, 19));
    // An explicit stack, so that a long game, one level deeper with each move, does not use up the
    // call stack.
    std::vector<SGFNode *> stack{&root};
    while (!stack.empty()) {
        SGFNode *node = stack.back();
        stack.pop_back();
        for (SgfProperty &p : node->properties) {
            const bool move = p.name == u"B" || p.name == u"W";
            if (sgf::is_point_list_property(p.name)) {
                for (QString &v : p.values) {
                    // On larger boards "tt" is the real point (19, 19), 0-based, and is moved like
                    // the others.
                    if (move && v == u"tt" && width <= 19 && height <= 19) continue; // a pass
                    v = transform_sgf_point(v, width, height, s);
                }
            } else if (sgf::is_point_pair_property(p.name)) {
                for (QString &v : p.values) {
                    const qsizetype colon = v.indexOf(u':');
                    if (colon < 0) continue;
                    // The ends are moved one by one: passed whole, the value would count as a
                    // rectangle and its corners would be reordered, losing which end comes first.
                    v = transform_sgf_point(v.left(colon), width, height, s) + u':' +
                        transform_sgf_point(v.mid(colon + 1), width, height, s);
                }
            } else if (p.name == u"LB") {
                for (QString &v : p.values) {
                    const qsizetype colon = v.indexOf(u':');
                    if (colon < 0) continue;
                    v = transform_sgf_point(v.left(colon), width, height, s) + v.mid(colon);
                }
            }
        }
        for (auto &child : node->children) stack.push_back(child.get());
    }
    // Waits until the walk is done with the old size. Without a readable SZ nothing is written,
    // since the 19 by 19 assumed then keeps its size under each symmetry.
    if (written && swaps_sides(s) && width != height) {
        root.properties.set("SZ", {sgf_size_value(height, width)});
    }
}

} // namespace eklo::shared
