/*
 * Turns a GoBoard's position into SGF root properties and text, and writes a node's setup
 * properties back onto a board. Export scans the cells row by row, collects point names by
 * property and sets only the lists that got a point. Import goes property by property and writes
 * straight into the grid's cells. Both directions share the MARKS table, so a mark is read under
 * the property it is written with.
 */
#include "eklo_shared/board/board_sgf.h"

#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

namespace eklo::shared {

namespace {

struct MarkName {
    const QString *mark;
    const char16_t *property;
};

const MarkName MARKS[] = {{&MARK_TRIANGLE, u"TR"}, {&MARK_SQUARE, u"SQ"}, {&MARK_CIRCLE, u"CR"}, {&MARK_CROSS, u"MA"}};

} // namespace

QString sgf_point_of(int x, int y) { return go::sgf::point_text({x, y}); }

std::optional<QPoint> board_point_of(QStringView sgf_point, int num_x, int num_y) {
    const auto p = go::sgf::parse_point_zero_based(sgf_point, num_x, num_y);
    if (!p) return std::nullopt;
    const go::Point at = go::sgf::from_zero_based(*p);
    return QPoint(at.x, at.y);
}

SgfProperties board_to_sgf_properties(const GoBoard &board) {
    SgfProperties props{
        {"FF", {"4"}}, {"GM", {"1"}}, {"CA", {"UTF-8"}}, {"SZ", {sgf_size_value(board.num_x, board.num_y)}}};
    QStringList black, white, labels;
    // Runs parallel to MARKS: marks[k] collects the points for MARKS[k], so the size 4 and the
    // loops over k must change with the table.
    QStringList marks[4];
    for (int y = 1; y <= board.num_y; ++y) {
        for (int x = 1; x <= board.num_x; ++x) {
            const BoardCell &cell = board.board.at(x, y);
            const QString point = sgf_point_of(x, y);
            if (cell.stone == BLACK_STONE) black.append(point);
            else if (cell.stone == WHITE_STONE) white.append(point);
            if (cell.markup.startsWith(MARK_LABEL_PREFIX)) {
                labels.append(point + u':' + cell.markup.mid(MARK_LABEL_PREFIX.size()));
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                if (cell.markup == *MARKS[k].mark) marks[k].append(point);
            }
        }
    }
    if (!black.isEmpty()) props.set("AB", black);
    if (!white.isEmpty()) props.set("AW", white);
    for (int k = 0; k < 4; ++k) {
        if (!marks[k].isEmpty()) props.set(QString::fromUtf16(MARKS[k].property), marks[k]);
    }
    if (!labels.isEmpty()) props.set("LB", labels);
    return props;
}

QString board_to_sgf(const GoBoard &board) {
    return QStringLiteral("(;") + write_sgf_properties(board_to_sgf_properties(board)) + u')';
}

void apply_sgf_setup(GoBoard &board, const SgfNodeView &node) {
    const SgfProperties &props = node.node_properties();
    // expand_points yields 0-based points, hence the + 1. The writable at() also changes the
    // grid's stamp, which makes the next set_stone read its position again from the texts.
    auto each = [&](QStringView name, auto &&apply) {
        if (const QStringList *values = props.find(name)) {
            for (const QPoint &p : sgf::expand_points(*values, board.num_x, board.num_y))
                apply(board.board.at(p.x() + 1, p.y() + 1));
        }
    };
    // The order decides when a point is listed twice: AW beats AB, and both beat AE. LB comes
    // after the marks in the same way and replaces one on the same point.
    each(u"AE", [](BoardCell &c) { c.stone = QString(); });
    each(u"AB", [](BoardCell &c) { c.stone = BLACK_STONE; });
    each(u"AW", [](BoardCell &c) { c.stone = WHITE_STONE; });
    for (const MarkName &m : MARKS) {
        each(QStringView(m.property), [&](BoardCell &c) { c.markup = *m.mark; });
    }
    if (const QStringList *labels = props.find(u"LB")) {
        for (const QString &v : *labels) {
            // Splits at the first colon, so "aa:b:c" labels aa with "b:c".
            const qsizetype colon = v.indexOf(u':');
            if (colon < 0) continue;
            if (const auto p = board_point_of(QStringView(v).left(colon), board.num_x, board.num_y)) {
                board.board.at(p->x(), p->y()).markup = MARK_LABEL_PREFIX + v.mid(colon + 1);
            }
        }
    }
}

} // namespace eklo::shared
