/*
 * Compares an SGF with its source diagrams by building the same kind of Shown value twice, once by
 * replaying the nodes from the root to a frame and once from the diagram itself.
 * validate_sequence_sgf parses the text, maps EKFR values to nodes, settles which frame numbers
 * the paths stand for, and then follows parent links to get the route for replay. Both sides use
 * the same helpers for labels and points, so they are reduced to the same form before the
 * comparison. The first difference throws.
 */
#include "eklo_problems/ingest/dgr/sequence_validation.h"

#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace eklo::problems::dgr {

namespace {

using eklo::core::ValueError;
using eklo::shared::SGFNode;
using eklo::shared::SgfProperties;
namespace sgf = eklo::shared::sgf;

// The order fixes the index into Shown::shapes; replay and printed both follow it, so the sets
// line up.
constexpr std::array<const char16_t *, 4> SHAPES = {u"TR", u"SQ", u"MA", u"CR"};

// What a display frame shows: stones, numbers by point and the points of each shape.
struct Shown {
    Board stones;
    QMap<QString, int> numbers;
    std::array<QSet<QString>, SHAPES.size()> shapes;
    bool operator==(const Shown &) const = default;
};

// A set makes two lists equal when they name the same points in another order or more than once.
QSet<QString> expanded(const QStringList &values, int w, int h) {
    QSet<QString> out;
    for (const QPoint &p : sgf::expand_points(values, w, h)) out.insert(sgf::point_text(p));
    return out;
}

// Accepts ASCII digits alone, where QChar::isDigit would take digits of other scripts; empty text
// is no number.
bool all_digits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Labels that are all digits print a move number.
void add_number_labels(const QStringList &labels, QMap<QString, int> &numbers) {
    for (const QString &v : labels) {
        const qsizetype colon = v.indexOf(u':');
        // The colon must follow a two-letter point: "ba:12" gives ba the number 12, while "ba:A"
        // is passed over.
        if (colon == 2 && all_digits(QStringView(v).mid(3))) numbers.insert(v.left(2), v.mid(3).toInt());
    }
}

// toInt reports empty, non-numeric and overflowing text alike through ok.
int number_value(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw ValueError(QStringLiteral("Invalid SGF"));
    return n;
}

// The printed state after the route, replayed as the display-frame reader does: setup and moves on
// the real position, EKST resetting the shown stones to it and restarting the numbers, each mark
// kind replaced by the latest node that sets it.
Shown replay(const std::vector<const SGFNode *> &route, int w, int h) {
    // Two boards are kept because a printed diagram still shows stones that its own moves capture.
    // A capture leaves `real` at once but stays in `shown` until AE or EKST removes it.
    Board real;
    Shown shown;
    QMap<QString, QStringList> marks;
    int running = 1;
    for (const SGFNode *node : route) {
        const SgfProperties &p = node->properties;
        if (p.contains(u"MN")) running = number_value(p.first(u"MN"));
        for (const QString &pt : expanded(p.value(u"AE"), w, h)) {
            real.remove(pt);
            shown.stones.remove(pt);
            shown.numbers.remove(pt);
        }
        for (const QString &pt : expanded(p.value(u"AB"), w, h)) real[pt] = shown.stones[pt] = u'B';
        for (const QString &pt : expanded(p.value(u"AW"), w, h)) real[pt] = shown.stones[pt] = u'W';
        // This comes after the setup properties so that stones set on the same node are part of
        // the reset. With EKST[5] the next move is number 5.
        if (p.contains(u"EKST")) {
            shown.stones = real;
            shown.numbers.clear();
            running = number_value(p.first(u"EKST"));
        }
        // Marks last until their kind is set again, so the empty TR[] of a boundary node is what
        // removes earlier triangles.
        for (const char16_t *kind : {u"LB", u"TR", u"SQ", u"CR", u"MA"}) {
            if (const QStringList *values = p.find(QStringView(kind))) marks.insert(QString::fromUtf16(kind), *values);
        }
        const bool black = p.contains(u"B");
        if (!black && !p.contains(u"W")) continue;
        const QChar color = black ? QChar(u'B') : QChar(u'W');
        const QString value = p.first(black ? u"B" : u"W");
        // A node's own MN numbers its move even when the node also resets the numbering.
        const int number = p.contains(u"MN") ? number_value(p.first(u"MN")) : running;
        // A pass places nothing but still uses up a number: after B[] as 3 the next move is 4.
        if (sgf::point(value, w, h)) {
            // play_board_move does nothing on an occupied point, so the old stone has to go first.
            real.remove(value); // a move replaces whatever stood there
            play_board_move(real, color, value, w, h);
            shown.stones[value] = color;
            shown.numbers[value] = number;
        }
        running = number + 1;
    }
    // Labels go in last and win over the number of a move on the same point.
    add_number_labels(marks.value(QStringLiteral("LB")), shown.numbers);
    for (size_t s = 0; s < SHAPES.size(); ++s)
        shown.shapes[s] = expanded(marks.value(QString::fromUtf16(SHAPES[s])), w, h);
    return shown;
}

// What the source file prints.
Shown printed(const Frame &f) {
    Shown shown;
    shown.stones = f.setup;
    for (const Move &m : f.moves) {
        if (m.point.isEmpty()) continue;
        shown.stones[m.point] = m.color;
        shown.numbers[m.point] = m.number;
    }
    const SgfProperties marks = eklo::shared::SGFParser::parse_properties(f.markup);
    add_number_labels(marks.value(u"LB"), shown.numbers);
    for (size_t s = 0; s < SHAPES.size(); ++s)
        shown.shapes[s] = expanded(marks.value(QStringView(SHAPES[s])), f.width, f.height);
    return shown;
}

} // namespace

int validate_sequence_sgf(const QString &sgf_text, const QStringList &paths,
                          const std::optional<QList<int>> &frame_numbers, bool allow_extra_frames) {
    const auto root = eklo::shared::SGFParser().parse_tree(sgf_text);
    if (!root) throw ValueError(QStringLiteral("Invalid SGF"));
    const auto [w, h] = eklo::shared::sgf_root_dimensions(*root);

    // The first node, depth first, that ends each frame.
    QMap<QString, const SGFNode *> frames;
    // Children are pushed in reverse so that the first child is popped first; the contains test
    // then keeps the earliest node for a repeated value.
    std::vector<const SGFNode *> stack{root.get()};
    while (!stack.empty()) {
        const SGFNode *node = stack.back();
        stack.pop_back();
        for (const QString &v : node->properties.value(u"EKFR")) {
            if (!frames.contains(v)) frames.insert(v, node);
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }

    QList<int> numbers;
    if (frame_numbers) {
        numbers = *frame_numbers;
    } else {
        for (qsizetype k = 1; k <= paths.size(); ++k) numbers.append(int(k));
    }
    // The set drops repeats, so 1, 2, 2 leaves two values against three numbers and is refused.
    const QSet<int> distinct(numbers.cbegin(), numbers.cend());
    if (numbers.size() != paths.size() || distinct.size() != numbers.size() ||
        std::any_of(numbers.cbegin(), numbers.cend(), [](int n) { return n < 1; }))
        throw ValueError(QStringLiteral("Invalid source display frame numbers"));
    QSet<QString> wanted;
    // Frames are matched as text, so EKFR[01] does not count as frame 1.
    for (int n : std::as_const(numbers)) wanted.insert(QString::number(n));
    const QStringList present = frames.keys();
    const QSet<QString> have(present.cbegin(), present.cend());
    if (!have.contains(wanted) || (!allow_extra_frames && have != wanted))
        throw ValueError(QStringLiteral("Missing display frames"));

    for (qsizetype k = 0; k < paths.size(); ++k) {
        std::vector<const SGFNode *> route;
        // The check above guarantees a node for the number. The walk runs from leaf to root and is
        // then reversed, as replay needs the root first.
        for (const SGFNode *n = frames.value(QString::number(numbers[k])); n; n = n->parent) route.push_back(n);
        std::reverse(route.begin(), route.end());
        const Frame source = frame(paths[k]);
        // The sizes are compared first, so replay and printed are reached with equal dimensions.
        if (source.width != w || source.height != h || !(replay(route, w, h) == printed(source)))
            throw ValueError(QStringLiteral("%1: SGF display frame differs from source diagram")
                                 .arg(QFileInfo(paths[k]).fileName()));
    }
    // Extra frames count too: three paths checked against an SGF with five frames return 5.
    return int(frames.size());
}

} // namespace eklo::problems::dgr
