/*
 * Rewrites label properties that stand for marks, working directly on SGF text so that unaffected
 * nodes are copied character for character. One scan finds each node's span and parent; a second
 * pass goes through the nodes in text order, parses each one, sorts its labels and rewrites the
 * node only if some label was a mark or blank. The shapes visible at each node are kept along the
 * way, because a child without a shape property shows what its parent shows.
 */
#include "eklo_problems/ingest/dgr/mark_labels.h"

#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QList>
#include <QStringList>

#include <array>

namespace eklo::problems::dgr {

namespace {

namespace sgf = eklo::shared::sgf;
using eklo::shared::SgfProperties;

// The position in this array is also the index into Shown, and normalise_mark_labels passes 2 for
// CR and 3 for MA, so the order must not change on its own.
constexpr std::array<const char16_t *, 4> SHAPES = {u"TR", u"SQ", u"CR", u"MA"};

// While a node is still open its end is -1.
struct NodeSpan {
    qsizetype begin; // the ";"
    qsizetype end;   // one past the node's text
    int parent;      // index of the node before it, or -1
};

// The nodes of the text with their parents, read like the SGF reader reads the tree.
QList<NodeSpan> node_spans(const QString &text) {
    QList<NodeSpan> spans;
    // In "(;a(;b)(;c))" the second "(" saves node 0 and the ")" after b restores it, so b and c
    // both get parent 0.
    QList<int> open; // the node before each "("
    int last = -1;
    const qsizetype n = text.size();
    const auto close_last = [&](qsizetype at) {
        // Only an open node is closed, so a node followed by variations ends at the first "(" and
        // later parentheses do not stretch it.
        if (!spans.isEmpty() && spans.back().end < 0) spans.back().end = at;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Values are skipped whole, stepping two characters at a backslash, so a ";" or
        // parenthesis inside a comment starts or ends nothing.
        if (c == u'[') {
            ++i;
            while (i < n && text[i] != u']') i += text[i] == u'\\' ? 2 : 1;
        } else if (c == u'(') {
            close_last(i);
            open.append(last);
        } else if (c == u')') {
            close_last(i);
            last = open.isEmpty() ? -1 : open.takeLast();
        } else if (c == u';') {
            close_last(i);
            spans.append({i, -1, last});
            last = int(spans.size() - 1);
        }
    }
    // Text that breaks off inside a node still gives that node a valid end.
    close_last(n);
    return spans;
}

bool is_two_letter_point(QStringView p) {
    return p.size() == 2 && sgf::letter_index(p[0]) >= 0 && sgf::letter_index(p[1]) >= 0;
}

// The values without empty ones.
QStringList real_values(const QStringList &values) {
    QStringList out;
    for (const QString &v : values) {
        if (!v.isEmpty()) out.append(v);
    }
    return out;
}

// Whether the shape values cover the point, and the values without it (rectangles holding it are
// expanded into their other points).
bool erase_point(const QStringList &values, const QString &point, QStringList &out) {
    bool found = false;
    for (const QString &v : values) {
        if (v == point) {
            found = true;
            continue;
        }
        if (v.contains(u':')) {
            // The board's size is not read here, so rectangles are expanded on the largest board.
            // Taking ab out of "aa:bb" leaves aa, ba and bb as single points; a rectangle without
            // the point stays as written.
            const QList<QPoint> pts = sgf::expand_points({v}, sgf::MAX_BOARD_SIZE, sgf::MAX_BOARD_SIZE);
            const auto target = sgf::point(point, sgf::MAX_BOARD_SIZE, sgf::MAX_BOARD_SIZE);
            if (target && pts.contains(*target)) {
                found = true;
                for (const QPoint &p : pts) {
                    if (p != *target) out.append(sgf::point_text(p));
                }
                continue;
            }
        }
        out.append(v);
    }
    return found;
}

using Shown = std::array<QStringList, SHAPES.size()>;

} // namespace

std::pair<QString, QMap<QString, int>> normalise_mark_labels(const QString &sgf_text) {
    QMap<QString, int> counts{{MARK_COUNT_CROSS, 0}, {MARK_COUNT_CIRCLE, 0}, {MARK_COUNT_BLANK, 0}};
    const QList<NodeSpan> spans = node_spans(sgf_text);
    // A parent stands before its children in the text, so its entry is already filled when a child
    // reads it.
    QList<Shown> shown(spans.size());
    QString out;
    out.reserve(sgf_text.size());
    // Everything before this offset of the input is already in out.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const NodeSpan &span = spans[i];
        const QStringView node_text = QStringView(sgf_text).mid(span.begin + 1, span.end - span.begin - 1);
        SgfProperties props = eklo::shared::SGFParser::parse_properties(node_text);
        const Shown inherited = span.parent >= 0 ? shown[span.parent] : Shown{};

        QStringList labels;
        QStringList crosses;
        QStringList circles;
        QStringList blanks;
        bool changed = false;
        if (const QStringList *lb = props.find(u"LB")) {
            for (const QString &v : *lb) {
                const qsizetype colon = v.indexOf(u':');
                const QString pt = colon < 0 ? QString() : v.left(colon);
                const QString label = colon < 0 ? QString() : v.mid(colon + 1);
                // Labels without a colon or not on a two-letter point are kept as they are.
                if (colon < 0 || !is_two_letter_point(pt)) {
                    labels.append(v);
                } else if (label == QChar(DGR_CROSS)) {
                    crosses.append(pt);
                } else if (label == QChar(DGR_CIRCLE)) {
                    circles.append(pt);
                } else if (label.trimmed().isEmpty()) {
                    blanks.append(pt);
                } else {
                    labels.append(v);
                }
            }
            changed = !crosses.isEmpty() || !circles.isEmpty() || !blanks.isEmpty();
        }
        if (changed) {
            // Marks a node sets replace those it inherits, so a new point joins what it shows.
            const auto add_marks = [&](const QString &name, int shape, const QStringList &points) {
                if (points.isEmpty()) return;
                // If the parent shows MA[aa] and this node only has a cross label on bb, the node
                // gets MA[aa][bb]; writing MA[bb] alone would hide aa.
                QStringList values = real_values(props.contains(name) ? props.value(name) : inherited[shape]);
                for (const QString &p : points) {
                    if (!values.contains(p)) values.append(p);
                }
                props.set(name, values);
            };
            add_marks(QStringLiteral("CR"), 2, circles);
            add_marks(QStringLiteral("MA"), 3, crosses);
            // Blanks come after the added marks, so a point with both a cross label and a blank
            // label in one node ends up without a mark.
            for (const QString &p : std::as_const(blanks)) {
                for (size_t s = 0; s < SHAPES.size(); ++s) {
                    const QString name = QString::fromUtf16(SHAPES[s]);
                    const QStringList current = real_values(props.contains(name) ? props.value(name) : inherited[s]);
                    QStringList rest;
                    // A shape that does not cover the point is not written, so the node goes on
                    // inheriting it.
                    if (!erase_point(current, p, rest)) continue;
                    // Without the empty value the property would be missing and the parent's marks
                    // would show again: a parent's TR[dd] blanked at dd must become TR[] here.
                    props.set(name, rest.isEmpty() ? QStringList{QString()} : rest);
                }
            }
            if (labels.isEmpty()) props.remove(u"LB");
            else props.set(QStringLiteral("LB"), labels);
            // These count labels, so a blank label is counted even if it erased nothing.
            counts[MARK_COUNT_CROSS] += int(crosses.size());
            counts[MARK_COUNT_CIRCLE] += int(circles.size());
            counts[MARK_COUNT_BLANK] += int(blanks.size());

            // The node's own trailing blanks stay, so line breaks between nodes survive.
            qsizetype tail = span.end;
            while (tail > span.begin + 1 && sgf_text[tail - 1].isSpace()) --tail;
            // Copies the untouched text since the last rewritten node, up to and including this
            // node's ";".
            out += QStringView(sgf_text).mid(copied, span.begin + 1 - copied);
            out += eklo::shared::write_sgf_properties(props);
            out += QStringView(sgf_text).mid(tail, span.end - tail);
            copied = span.end;
        }
        // Recorded for unchanged nodes too, and after the edits, so children inherit the converted
        // marks. An empty property gives an empty list, which stops the inheritance.
        for (size_t s = 0; s < SHAPES.size(); ++s) {
            const QString name = QString::fromUtf16(SHAPES[s]);
            shown[i][s] = props.contains(name) ? real_values(props.value(name)) : inherited[s];
        }
    }
    // If no node changed, copied is still 0 and this is the whole input.
    out += QStringView(sgf_text).mid(copied);
    return {out, counts};
}

} // namespace eklo::problems::dgr
