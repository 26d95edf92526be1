/*
 * Replays the SGF nodes that lead to a display frame and derives a board range from the stones
 * left at the end. crop_position builds on frame_position, and its result feeds both
 * image_view_with_sgf_hint, which settles the open ends of a measured grid, and position_preview,
 * which draws the crop. Stones are keyed by row from the top, whereas views count rows from the
 * bottom, so each crossing between the two converts with height - y + 1. Bad input is reported by
 * ValueError.
 */
#include "eklo_book/editor/recognition/position_crop.h"

#include "eklo_core/errors.h"
#include "eklo_shared/go/play_rules.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/display_route.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

using core::ValueError;
using shared::BoardView;
using shared::Route;
using shared::SgfNodeView;

// Every letter pair names a point, so that a point beyond the board can be told from a typo.
const go::BoardSize LETTER_RANGE(go::MAX_BOARD_SIZE, go::MAX_BOARD_SIZE);

ValueError outside_board() { return ValueError(QStringLiteral("SGF contains a stone outside the board.")); }

// Empty EKFR values do not count, so a tree that holds nothing else is still treated as one
// without frames.
bool carries_frame(const SgfNodeView &node) {
    const QStringList *values = node.node_properties().find(u"EKFR");
    return values && std::any_of(values->begin(), values->end(), [](const QString &v) { return !v.isEmpty(); });
}

// The route of the one node whose EKFR values hold `frame`, in a tree with frames; the branch of
// the first split in a tree without.
Route frame_route(const SgfNodeView &root, int frame) {
    if (frame == 0) return {&root};
    const QString name = QString::number(frame);
    struct Step {
        const SgfNodeView *node;
        qsizetype next;
    };
    // The stack holds the nodes from the root to the current one, each with the index of its next
    // child, so at any moment it is itself the route. Walking without recursion keeps long games
    // from exhausting the call stack.
    std::vector<Step> path{{&root, 0}};
    std::vector<Route> found;
    bool framed = false;
    // Looks at the top of the stack only, so it has to run once after each push.
    const auto visit = [&] {
        const SgfNodeView &node = *path.back().node;
        framed = framed || carries_frame(node);
        const QStringList *values = node.node_properties().find(u"EKFR");
        // The number is compared as text: frame 3 matches "3" but not "03".
        if (!values || !values->contains(name)) return;
        Route route;
        for (const Step &s : path) route.push_back(s.node);
        found.push_back(std::move(route));
    };
    visit();
    while (!path.empty()) {
        Step &top = path.back();
        if (top.next >= top.node->child_count()) {
            path.pop_back();
            continue;
        }
        // The new step is built, and `top.next` advanced, before the vector can reallocate; `top`
        // may dangle after this line and must not be used again.
        path.push_back({&top.node->child_view(top.next++), 0});
        visit();
    }
    // This can be decided only after the full walk, since a frame mark may sit in the last branch.
    // The walk also does not stop at the first match, because a second one has to be noticed as a
    // duplicate.
    if (!framed) return shared::legacy_route(root, frame);
    if (found.size() != 1)
        throw ValueError(QStringLiteral("Display frame %1 is missing or duplicated in SGF.").arg(frame));
    return found.front();
}

// The points of one setup value: a point, or the rectangle between two points joined by a colon.
std::vector<go::Point> setup_points(const QString &value) {
    std::vector<go::Point> out;
    const QStringList parts = value.split(u':');
    if (parts.size() == 2) {
        const auto a = go::sgf::parse_point(parts[0], LETTER_RANGE);
        const auto b = go::sgf::parse_point(parts[1], LETTER_RANGE);
        if (a && b) {
            // "aa:cc" yields 3 × 3 = 9 points. The corners must run from low to high: "cc:aa"
            // yields none and ends in the error below.
            for (int x = a->x; x <= b->x; ++x) {
                for (int y = a->y; y <= b->y; ++y) out.push_back({x, y});
            }
        }
    } else if (parts.size() == 1) {
        if (const auto p = go::sgf::parse_point(value, LETTER_RANGE)) out.push_back(*p);
    }
    if (out.empty()) throw ValueError(QStringLiteral("Invalid SGF setup point."));
    return out;
}

// Only the first value counts, and a missing or empty one leaves the board as it is.
void play_move(go::Position &board, const QStringList &values, go::Color color) {
    if (values.isEmpty()) return;
    const QString &value = values.first();
    const go::BoardSize &size = board.size();
    // On boards up to 19 lines "tt" lies outside the grid and stands for a pass; on a larger board
    // it is an ordinary point and is played.
    if (value.isEmpty() || (value == u"tt" && size.width() <= 19 && size.height() <= 19)) return; // a pass
    const auto p = go::sgf::parse_point(value, LETTER_RANGE);
    if (!p || !size.contains(*p)) throw outside_board();
    board.play(*p, color, go::PlayRules::replay());
}

// The properties are applied in this fixed order, whatever their order in the node: a point in
// both AE and AB ends up black, one in both AB and AW white, and moves come after all setup.
void replay_node(go::Position &board, const SgfNodeView &node) {
    const auto &props = node.node_properties();
    const std::pair<const char16_t *, go::Color> setups[] = {
        {u"AE", go::Color::Empty}, {u"AB", go::Color::Black}, {u"AW", go::Color::White}};
    for (const auto &[name, color] : setups) {
        const QStringList *values = props.find(name);
        if (!values) continue;
        for (const QString &value : *values) {
            for (const go::Point &p : setup_points(value)) {
                if (!board.size().contains(p)) throw outside_board();
                board.set(p, color);
            }
        }
    }
    if (const QStringList *b = props.find(u"B")) play_move(board, *b, go::Color::Black);
    if (const QStringList *w = props.find(u"W")) play_move(board, *w, go::Color::White);
}

// Both ends are inclusive, so 13..19 is 7 lines; 0 means that an end is unknown.
int line_count(const BoardView::End &first, const BoardView::End &last) {
    return first && last ? *last - *first + 1 : 0;
}

// The upper limit keeps the later cast to int, and the sums of margin and line number, within
// range.
bool whole_number_at_least_zero(double v) { return std::isfinite(v) && v >= 0 && v == std::trunc(v) && v <= 1e6; }

struct AxisHint {
    BoardView::End first;
    BoardView::End last;
};

// One axis of a measured grid settled by the position's range on it.
AxisHint settle_axis(BoardView::End measured_first, BoardView::End measured_last, int count, int total,
                     BoardView::End position_first, BoardView::End position_last, const QString &name,
                     QStringList &reasons) {
    // A range already read from the image is kept whole; the position is consulted only when an
    // end is missing.
    if (measured_first && measured_last) return {measured_first, measured_last};
    const bool from_first = position_first && *position_first == 1;
    const bool to_last = position_last && *position_last == total;
    // Stones near both borders give two possible anchors for a partial grid, so neither is chosen.
    // With count equal to total there is no conflict, and the next test returns the full axis.
    if (from_first && to_last && count != total) {
        reasons << QStringLiteral("SGF spans both %1 borders; measured %2 lines need review.").arg(name).arg(count);
        return {};
    }
    // The border comes from the position and the length from the image: for a position range of
    // 1..9 and 10 measured lines the result is 1..10, and at the far border of a 19-line board
    // 10..19.
    if (from_first) return {1, count};
    if (to_last) return {total - count + 1, total};
    // Away from the borders nothing fixes the offset unless both sources agree on the number of
    // lines.
    const int length = line_count(position_first, position_last);
    if (count == length) return {position_first, position_last};
    reasons << QStringLiteral("SGF suggests %1 %2 lines, image measures %3; set the offset manually.")
                   .arg(length)
                   .arg(name)
                   .arg(count);
    return {};
}

} // namespace

// The route holds plain pointers into the parsed tree, so `root` has to stay alive until the
// replay is done.
FramePosition frame_position(const QString &sgf, int frame) {
    const auto [width, height] = shared::sgf_dimensions(sgf);
    const auto root = shared::SGFParser().parse_tree(sgf);
    if (!root) throw ValueError(QStringLiteral("SGF contains no game tree"));
    if (frame < 0) throw ValueError(QStringLiteral("Invalid display frame."));
    go::Position board(go::BoardSize(width, height));
    for (const SgfNodeView *node : frame_route(*root, frame)) replay_node(board, *node);
    FramePosition out;
    out.board_size = QSize(width, height);
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            const go::Color c = board.color_at({x, y});
            if (c == go::Color::Black) out.stones[{x, y}] = QStringLiteral("B");
            if (c == go::Color::White) out.stones[{x, y}] = QStringLiteral("W");
        }
    }
    // crop_position relies on this: without a stone its extremes would keep their inverted
    // starting values.
    if (out.stones.empty()) throw ValueError(QStringLiteral("The selected frame has no stones to crop around."));
    return out;
}

PositionCrop crop_position(const QString &sgf, int frame, double v_margin, double h_margin) {
    if (!whole_number_at_least_zero(v_margin) || !whole_number_at_least_zero(h_margin))
        throw ValueError(QStringLiteral("V margin and H margin must be non-negative whole numbers."));
    PositionCrop crop;
    crop.position = frame_position(sgf, frame);
    const int width = crop.position.board_size.width();
    const int height = crop.position.board_size.height();
    // The extremes start inverted so that the first stone replaces them all.
    int min_col = width, max_col = 1, min_row = height, max_row = 1;
    bool corner = false;
    for (const auto &[p, color] : crop.position.stones) {
        const int col = p.x;
        // On a 19-line board a stone in row 4 from the top is in row 16 from the bottom.
        const int row = height - p.y + 1;
        min_col = std::min(min_col, col);
        max_col = std::max(max_col, col);
        min_row = std::min(min_row, row);
        max_row = std::max(max_row, row);
        const bool near_vertical_edge = col <= 5 || col >= width - 4;
        const bool near_horizontal_edge = row <= 5 || row >= height - 4;
        // One and the same stone must be near both a vertical and a horizontal edge. Stones at
        // column 3, row 10 and at column 10, row 3 reach the left and bottom edges but make no
        // corner.
        corner = corner || (near_vertical_edge && near_horizontal_edge);
    }
    const bool left = min_col <= 5;
    const bool right = max_col >= width - 4;
    const bool bottom = min_row <= 5;
    const bool top = max_row >= height - 4;
    const int h = static_cast<int>(h_margin);
    const int v = static_cast<int>(v_margin);
    // An edge that is reached replaces the margin on that side. On 19 × 19 with margins of 1,
    // stones in columns 3..8 and rows 12..17 give columns 1..9 and rows 11..19. Without a corner
    // stone the view is marked arbitrary.
    const BoardView view(left ? 1 : std::max(1, min_col - h), right ? width : std::min(width, max_col + h),
                         bottom ? 1 : std::max(1, min_row - v), top ? height : std::min(height, max_row + v), !corner);
    view.validate(sgf);
    if (top) crop.sides << QStringLiteral("Top");
    if (bottom) crop.sides << QStringLiteral("Bottom");
    if (left) crop.sides << QStringLiteral("Left");
    if (right) crop.sides << QStringLiteral("Right");
    auto &g = crop.geometry;
    g.view = view;
    g.width = line_count(view.col_from(), view.col_to());
    g.height = line_count(view.row_from(), view.row_to());
    g.auto_safe = false;
    g.reasons = {QStringLiteral("Crop from the final position of the selected frame.")};
    g.method = QStringLiteral("position");
    return crop;
}

recognition::GeometryResult &image_view_with_sgf_hint(recognition::GeometryResult &measured,
                                                      const PositionCrop &position, const QString &sgf) {
    const auto &shown = position.geometry;
    // Reasons are gathered in a copy and `measured` is written only after the view has passed its
    // check, so an error leaves it unchanged.
    QStringList reasons = measured.reasons;
    // A difference in size is only noted; the measured counts stay in force.
    if (measured.width != shown.width || measured.height != shown.height) {
        reasons << QStringLiteral("SGF contour suggests %1×%2 lines; image measures %3×%4.")
                       .arg(shown.width)
                       .arg(shown.height)
                       .arg(measured.width)
                       .arg(measured.height);
    }
    const auto [board_width, board_height] = shared::sgf_dimensions(sgf);
    const BoardView &m = measured.view;
    const AxisHint columns = settle_axis(m.col_from(), m.col_to(), measured.width, board_width, shown.view.col_from(),
                                         shown.view.col_to(), QStringLiteral("column"), reasons);
    const AxisHint rows = settle_axis(m.row_from(), m.row_to(), measured.height, board_height, shown.view.row_from(),
                                      shown.view.row_to(), QStringLiteral("row"), reasons);
    const bool whole = columns.first && columns.last && rows.first && rows.last;
    // The arbitrary flag is carried over only when all four ends are known.
    const BoardView view(columns.first, columns.last, rows.first, rows.last, whole && shown.view.is_arbitrary());
    view.validate(sgf);
    measured.view = view;
    // The match is on the full text, so this string has to stay identical to the reason it is
    // meant to remove.
    if (whole)
        reasons.removeAll(QStringLiteral("Absolute line numbers are ambiguous; specify the range or choose Arbitrary"));
    reasons.removeDuplicates();
    const QString located = QStringLiteral("SGF final position used to locate the image grid; verify the overlay.");
    if (!reasons.contains(located)) reasons << located;
    measured.reasons = reasons;
    measured.auto_safe = false;
    measured.method = QStringLiteral("image_sgf_hint");
    return measured;
}

QImage position_preview(const PositionCrop &crop) {
    constexpr int STEP = 28;
    constexpr int MARGIN = 22;
    const BoardView &view = crop.geometry.view;
    // An open end falls back to the border of the board.
    const int first_col = view.col_from().value_or(1);
    const int last_col = view.col_to().value_or(crop.position.board_size.width());
    const int first_row = view.row_from().value_or(1);
    const int last_row = view.row_to().value_or(crop.position.board_size.height());
    const int columns = last_col - first_col + 1;
    const int rows = last_row - first_row + 1;
    const int board_width = crop.position.board_size.width();
    const int board_height = crop.position.board_size.height();
    // Nine columns put the last line at 22 + 8 × 28 = 246 in an image 268 pixels wide.
    const int right = MARGIN + (columns - 1) * STEP;
    const int bottom = MARGIN + (rows - 1) * STEP;
    QImage image((columns - 1) * STEP + 2 * MARGIN, (rows - 1) * STEP + 2 * MARGIN, QImage::Format_RGB888);
    image.fill(QColor(0xe6, 0xbc, 0x78));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0x66, 0x50, 0x32), 1));
    for (int i = 0; i < columns; ++i) painter.drawLine(MARGIN + i * STEP, MARGIN, MARGIN + i * STEP, bottom);
    for (int i = 0; i < rows; ++i) painter.drawLine(MARGIN, MARGIN + i * STEP, right, MARGIN + i * STEP);
    painter.setPen(QPen(QColor(0x30, 0x24, 0x18), 3));
    if (first_col == 1) painter.drawLine(MARGIN, MARGIN, MARGIN, bottom);
    if (last_col == board_width) painter.drawLine(right, MARGIN, right, bottom);
    // Rows count upwards while pixels run down, so the highest row is drawn at the top.
    if (last_row == board_height) painter.drawLine(MARGIN, MARGIN, right, MARGIN);
    if (first_row == 1) painter.drawLine(MARGIN, bottom, right, bottom);
    // Switched on only after the grid, so that the straight lines are drawn without smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    for (const auto &[p, color] : crop.position.stones) {
        const int row = board_height - p.y + 1;
        // With `last_row` 19, a stone in row 16 is centred at 22 + 3 × 28 = 106 pixels from the
        // top.
        const QPointF centre(MARGIN + (p.x - first_col) * STEP, MARGIN + (last_row - row) * STEP);
        painter.setBrush(color == u"B" ? QColor(0x16, 0x16, 0x16) : QColor(0xff, 0xff, 0xff));
        // A radius of 12 leaves a gap of 4 pixels between neighbouring stones on the 28-pixel
        // grid.
        painter.drawEllipse(centre, 12, 12);
    }
    return image;
}

} // namespace eklo::book
