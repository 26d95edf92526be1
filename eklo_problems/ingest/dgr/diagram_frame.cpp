/*
 * Turns one diagram file into a Frame. The path's suffix picks the reader: DGR grids go through
 * content and markup, while SGF text passes a parenthesis scan, is parsed, and is then walked from
 * the root along its single line of nodes. During that walk the frame's setup stays as the root
 * left it, and a separate working board takes the moves so that occupied points can be detected.
 * Marks are gathered over the whole line and written out only after the last node.
 */
#include "eklo_problems/ingest/dgr/diagram_frame.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFileInfo>
#include <QSet>

#include <tuple>

namespace eklo::problems::dgr {

namespace {

using eklo::core::ValueError;
namespace sgf = eklo::shared::sgf;

[[noreturn]] void fail(const QString &message) { throw ValueError(message); }

// Counts parentheses outside property values, so that only a single complete tree reaches the
// parser. "(;)(;)" ends with two trees, "(;" ends at depth 1 and empty text ends with no tree, and
// all three are refused. Nested variations pass here; sgf_frame refuses them at the node that has
// more than one child.
void check_one_tree(QStringView text) {
    int depth = 0;
    int trees = 0;
    bool in_value = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_value) {
            // The character after a backslash is skipped, so the bracket in "\]" does not end the
            // value.
            if (c == u'\\') ++i;
            else if (c == u']') in_value = false;
            continue;
        }
        if (depth == 0) {
            if (c == u'(') {
                ++trees;
                ++depth;
            } else if (!c.isSpace()) {
                fail(QStringLiteral("Text outside the SGF tree"));
            }
            continue;
        }
        if (c == u'[') in_value = true;
        else if (c == u'(') ++depth;
        else if (c == u')' && --depth < 0) fail(QStringLiteral("Unbalanced SGF tree"));
    }
    if (depth != 0 || in_value || trees != 1)
        fail(QStringLiteral("Expected one complete SGF diagram, not a collection"));
}

// Checks points against the board size it holds, so width and height must be set before the first
// point is read.
struct Reader {
    QString name;
    int width = 19;
    int height = 19;

    QString checked_point(const QString &value) const {
        if (!sgf::point(value, width, height)) fail(QStringLiteral("%1: invalid coordinate '%2'").arg(name, value));
        return value;
    }

    // Lists every point of the values, with rectangles written out column by column: "aa:bb" gives
    // aa, ab, ba, bb. A single point splits into one part that serves as both corners, a 1 x 1
    // rectangle. Empty values add nothing, so "AB[]" yields an empty list.
    QStringList expand(const QStringList &values) const {
        QStringList out;
        for (const QString &v : values) {
            if (v.isEmpty()) continue;
            const QStringList ends = v.split(u':');
            if (ends.size() > 2) fail(QStringLiteral("Invalid compressed SGF points"));
            const QString a = checked_point(ends.front());
            const QString b = checked_point(ends.back());
            // Dereferencing is valid because checked_point has already thrown for a point that
            // does not parse on this board.
            const QPoint pa = *sgf::point(a, width, height);
            const QPoint pb = *sgf::point(b, width, height);
            if (pb.x() < pa.x() || pb.y() < pa.y()) fail(QStringLiteral("Reversed compressed SGF points"));
            for (int x = pa.x(); x <= pb.x(); ++x) {
                for (int y = pa.y(); y <= pb.y(); ++y) out.append(sgf::point_text(x, y));
            }
        }
        return out;
    }
};

} // namespace

Frame dgr_frame(const DgrDiagram &grid) {
    DgrContent c = content(grid.width, grid.cells, false);
    QSet<int> numbers;
    for (const Move &m : std::as_const(c.moves)) {
        if (numbers.contains(m.number)) {
            c = content(grid.width, grid.cells, true);
            // The loop must end here: the assignment has just replaced the list it is iterating
            // over.
            break;
        }
        numbers.insert(m.number);
    }
    Frame f;
    f.width = grid.width;
    f.height = grid.height;
    for (const QString &p : std::as_const(c.black)) f.setup.insert(p, u'B');
    for (const QString &p : std::as_const(c.white)) f.setup.insert(p, u'W');
    f.moves = c.moves;
    f.markup = markup(c);
    return f;
}

Frame sgf_frame(const QString &sgf_text, const QString &name, FrameMarks *marks_out) {
    const QString text = sgf_text.trimmed();
    check_one_tree(text);
    const auto root = eklo::shared::SGFParser(QStringLiteral("en")).parse_tree(text);
    if (!root) fail(QStringLiteral("Expected one complete SGF diagram, not a collection"));

    Reader r{name};
    // The size has to be known before the setup is expanded below, because each point is checked
    // against it.
    std::tie(r.width, r.height) = eklo::shared::sgf_root_dimensions(*root);

    Frame f;
    f.width = r.width;
    f.height = r.height;
    for (const QString &p : r.expand(root->properties.value(u"AB"))) f.setup.insert(p, u'B');
    for (const QString &p : r.expand(root->properties.value(u"AW"))) {
        // Only a black stone counts as an overlap; a point repeated within AW is simply set again.
        if (f.setup.value(p) == u'B') fail(QStringLiteral("Overlapping SGF setup stones"));
        f.setup.insert(p, u'W');
    }
    // AE is applied last, so a point in both AB and AE of the root ends up empty.
    for (const QString &p : r.expand(root->properties.value(u"AE"))) f.setup.remove(p);

    // Moves are played on this copy, which leaves f.setup as the position before the first move.
    Board board = f.setup;
    int number = 0;
    QList<QPair<QString, QStringList>> marks; // in order of first appearance
    // Within one node marks are visited in this order, so it decides the order in the markup when
    // several first appear in the same node.
    const char16_t *mark_names[] = {u"LB", u"TR", u"SQ", u"MA", u"CR"};
    for (const eklo::shared::SGFNode *node = root.get(); node;
         node = node->children.empty() ? nullptr : node->children.front().get()) {
        // With branches refused, following the first child visits every node of the diagram.
        if (node->children.size() > 1)
            fail(QStringLiteral("%1: select one diagram; branched SGF needs the SGF node importer").arg(name));
        const auto &props = node->properties;
        if (node != root.get()) {
            // Size and setup were read once, from the root, so a later node that carries them is
            // refused instead of being silently ignored.
            for (const char16_t *setup : {u"AB", u"AW", u"AE", u"SZ", u"EKST"}) {
                if (props.contains(QStringView(setup)))
                    fail(QStringLiteral("A diagram SGF must have one initial setup"));
            }
        }
        const bool black = props.contains(u"B");
        if (black && props.contains(u"W")) fail(QStringLiteral("Two moves in one SGF node"));
        if (black || props.contains(u"W")) {
            const QStringList values = props.value(black ? u"B" : u"W");
            if (values.size() != 1) fail(QStringLiteral("Invalid SGF move"));
            // An empty value is a pass: it takes a number like any other move but has no point to
            // check for occupancy.
            const QString point = values.front().isEmpty() ? QString() : r.checked_point(values.front());
            // MN restarts the count and later moves go on from it: MN[5] on one move makes the
            // next one 6. An MN that is not a number becomes 0, which the range check below
            // refuses.
            if (props.contains(u"MN")) {
                bool ok = false;
                number = props.first(u"MN").trimmed().toInt(&ok);
                if (!ok) number = 0;
            } else {
                ++number;
            }
            if (number < 1 || (!point.isEmpty() && board.contains(point)))
                fail(QStringLiteral("Invalid move number or occupied SGF intersection"));
            const QChar color = black ? QChar(u'B') : QChar(u'W');
            play_board_move(board, color, point, r.width, r.height);
            f.moves.append({number, color, point});
        }
        for (const char16_t *mark : mark_names) {
            const QStringView mark_name(mark);
            if (!props.contains(mark_name)) continue;
            QStringList values;
            for (const QString &v : props.value(mark_name)) {
                if (v.isEmpty()) continue;
                if (mark_name == u"LB") {
                    const qsizetype colon = v.indexOf(u':');
                    if (colon < 0) fail(QStringLiteral("Invalid SGF label"));
                    r.checked_point(v.left(colon));
                    values.append(v);
                } else {
                    values += r.expand({v});
                }
            }
            // A node that carries the property decides its values, even when it sets none.
            auto it = std::find_if(marks.begin(), marks.end(), [&](const auto &m) { return m.first == mark_name; });
            // A later node replaces the values but the mark keeps its first place in the order.
            // TR[aa] followed by TR[] leaves an empty entry, which is left out of the output
            // below.
            if (it == marks.end()) marks.append({mark_name.toString(), values});
            else it->second = values;
        }
    }
    for (const auto &[mark_name, values] : std::as_const(marks)) {
        if (values.isEmpty()) continue;
        f.markup += mark_name;
        for (const QString &v : values) f.markup += u'[' + eklo::shared::escape_sgf_value(v) + u']';
    }
    // Filled only once nothing can be refused any more, so the caller's list is untouched when the
    // text is rejected.
    if (marks_out) {
        marks_out->clear();
        for (const auto &m : std::as_const(marks)) {
            if (!m.second.isEmpty()) marks_out->append(m);
        }
    }
    return f;
}

Frame frame(const QString &path) {
    const QFileInfo info(path);
    if (info.suffix().compare(u"sgf", Qt::CaseInsensitive) == 0)
        return sgf_frame(eklo::shared::read_sgf_file(path), info.fileName());
    return dgr_frame(read(path));
}

} // namespace eklo::problems::dgr
