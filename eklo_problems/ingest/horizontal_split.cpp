/*
 * Splits a linear SGF into a top and a bottom problem. parse_linear flattens the text into nodes,
 * the root gives the board size, and split_half then runs over the same nodes once per half,
 * keeping what Half says lies there. Coordinates are copied unchanged, so both results still
 * describe the full board.
 */
#include "eklo_problems/ingest/horizontal_split.h"

#include "eklo_problems/ingest/sgf_property_scan.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>

#include <optional>
#include <vector>

namespace eklo::problems {

namespace {

// parse_linear stores a property only with at least one value, so values.first() needs no check.
struct Property {
    QString id;
    QStringList values; // as written, escapes kept
};
using Node = QList<Property>;

[[noreturn]] void invalid() { throw core::ValueError(QStringLiteral("Invalid or empty SGF game tree")); }

// Gives the index of the closing "]", or the text's size if there is none. A backslash skips the
// character after it: in "a\]b]" from 0 the result is 4, not 2. The min covers a backslash at the
// very end, which steps past the text.
qsizetype value_end(const QString &text, qsizetype from) {
    qsizetype i = from;
    while (i < text.size() && text[i] != u']') i += text[i] == u'\\' ? 2 : 1;
    return std::min(i, text.size());
}

std::vector<Node> parse_linear(const QString &text) {
    std::vector<Node> nodes;
    int depth = 0;
    bool in_node = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'(') {
            if (++depth > 1)
                throw core::ValueError(QStringLiteral("SGF variations are not supported by horizontal splitting"));
            in_node = false;
            ++i;
        } else if (c == u')') {
            if (--depth < 0) invalid();
            in_node = false;
            ++i;
        } else if (c == u';') {
            nodes.emplace_back();
            in_node = true;
            ++i;
        } else if (c == u'[') {
            // A value without a property before it is skipped whole, so its text is never read as
            // properties.
            i = value_end(text, i + 1) + 1;
        } else if (in_node && c >= u'A' && c <= u'Z') {
            Property p;
            while (i < n && text[i] >= u'A' && text[i] <= u'Z') p.id += text[i++];
            while (i < n && text[i].isSpace()) ++i;
            while (i < n && text[i] == u'[') {
                const qsizetype end = value_end(text, i + 1);
                if (end >= n) invalid();
                p.values << text.mid(i + 1, end - i - 1);
                i = end + 1;
                while (i < n && text[i].isSpace()) ++i;
            }
            if (!p.values.isEmpty()) nodes.back().append(p);
        } else {
            ++i;
        }
    }
    // Callers take nodes.front() unchecked, so an empty list must not get out of here.
    if (depth != 0 || nodes.empty()) invalid();
    return nodes;
}

// "19:13" is 19 wide and 13 high, "9" is square. An SZ that does not match is passed over, and 19
// by 19 is the default.
std::pair<int, int> board_size(const Node &root) {
    static const QRegularExpression SIZE(QStringLiteral("^(\\d+)(?::(\\d+))?$"));
    for (const Property &p : root) {
        if (p.id != u"SZ") continue;
        const auto m = SIZE.match(p.values.first().trimmed());
        if (!m.hasMatch()) continue;
        const int w = m.captured(1).toInt();
        return {w, m.captured(2).isEmpty() ? w : m.captured(2).toInt()};
    }
    return {19, 19};
}

bool is_point_property(const QString &id) {
    static const QStringList POINTS{"AB", "AE", "AW", "CR", "DD", "MA", "SL", "SQ", "TB", "TR", "TW", "VW"};
    return POINTS.contains(id);
}

struct Half {
    bool top;
    int width, height;

    // No point for a pass, written empty or, on a 19 board, as "tt", whose index 19 is off the
    // board.
    std::optional<HalfPoint> point(QStringView value) const {
        if (value.size() != 2) return std::nullopt;
        const int x = coordinate_of_letter(value[0]) - 1, y = coordinate_of_letter(value[1]) - 1;
        if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
        return HalfPoint{x, y};
    }
    // With height 19 the border is 9: rows 0 to 8 are top, rows 9 to 18 bottom, so the middle row
    // goes to the bottom. A value that is no point on the board is in neither half.
    bool holds(QStringView value) const {
        const auto p = point(value);
        return p && ((p->y < height / 2) == top);
    }

    std::optional<Property> filtered(const Property &p) const {
        Property out{p.id, {}};
        if (is_point_property(p.id)) {
            for (const QString &v : p.values) {
                if (point(v)) {
                    if (holds(v)) out.values << v;
                    continue;
                }
                // A compressed rectangle keeps the points of this half, each written alone.
                for (const go::Point &q : expand_sgf_points(v)) {
                    const QString text = *encode_sgf_point(q);
                    // On a 19 board "ah:ak" covers rows 7 to 10: the top keeps ah and ai, the
                    // bottom aj and ak.
                    if (holds(text)) out.values << text;
                }
            }
        } else if (p.id == u"LB") {
            for (const QString &v : p.values) {
                // The point is the text before the colon; a label without a colon gives an empty
                // point and is dropped.
                if (holds(QStringView(v).first(std::max<qsizetype>(0, v.indexOf(u':'))))) out.values << v;
            }
        } else if (p.id == u"AR" || p.id == u"LN") {
            for (const QString &v : p.values) {
                const qsizetype colon = v.indexOf(u':');
                // A line or arrow that crosses the border is lost from both halves.
                if (colon >= 0 && holds(QStringView(v).first(colon)) && holds(QStringView(v).sliced(colon + 1)))
                    out.values << v;
            }
        } else {
            // Anything else, such as a comment or SZ, goes to both halves unchanged.
            return p;
        }
        if (out.values.isEmpty()) return std::nullopt;
        return out;
    }
};

HorizontalSplit split_half(const std::vector<Node> &nodes, bool top, int width, int height) {
    const Half half{top, width, height};
    HorizontalSplit out;
    out.name = top ? QStringLiteral("Top") : QStringLiteral("Bottom");
    std::vector<Node> kept;
    Node root;
    for (const Property &p : nodes.front()) {
        if (auto f = half.filtered(p)) root.append(*f);
    }
    // Kept even when empty, since kept.front() is used as the root below.
    kept.push_back(root);
    std::optional<QString> first_color;
    for (size_t k = 1; k < nodes.size(); ++k) {
        const Node &node = nodes[k];
        const auto move = std::find_if(node.begin(), node.end(),
                                       [](const Property &p) { return p.id == u"B" || p.id == u"W"; });
        if (move != node.end()) {
            // Drops the whole node with its comment and marks. A pass is in neither half, so its
            // node goes from both.
            if (!half.holds(move->values.value(0))) continue;
            ++out.move_count;
            if (!first_color) first_color = move->id;
        }
        Node filtered;
        for (const Property &p : node) {
            if (auto f = half.filtered(p)) filtered.append(*f);
        }
        if (!filtered.isEmpty()) kept.push_back(filtered);
    }
    // Taking out the other half's moves can change who plays first here, so the root's PL is
    // replaced by the colour of the first move kept. Without moves the root's PL stays.
    if (first_color) {
        Node &r = kept.front();
        r.erase(std::remove_if(r.begin(), r.end(), [](const Property &p) { return p.id == u"PL"; }), r.end());
        r.append({QStringLiteral("PL"), {*first_color}});
    }
    // Setup is collected from the filtered root alone; stones added in later nodes stay in the SGF
    // but are not counted.
    for (const Property &p : kept.front()) {
        if (p.id != u"AB" && p.id != u"AW") continue;
        for (const QString &v : p.values) {
            if (const auto pt = half.point(v)) (p.id == u"AB" ? out.black_setup : out.white_setup) << *pt;
        }
    }
    out.setup_count = int(out.black_setup.size() + out.white_setup.size());
    for (size_t k = 1; k < kept.size(); ++k) {
        for (const Property &p : kept[k]) {
            if (p.id != u"B" && p.id != u"W") continue;
            if (const auto pt = half.point(p.values.value(0))) out.moves << HalfMove{p.id.front(), pt->x, pt->y};
        }
    }
    out.sgf = QStringLiteral("(");
    for (const Node &node : kept) {
        out.sgf += u';';
        for (const Property &p : node) {
            out.sgf += p.id;
            // Values still carry their escapes from parsing; escaping them again would double the
            // backslashes.
            for (const QString &v : p.values) out.sgf += u'[' + v + u']';
        }
    }
    out.sgf += u')';
    return out;
}

} // namespace

std::pair<HorizontalSplit, HorizontalSplit> split_sgf_horizontally(const QString &sgf) {
    const std::vector<Node> nodes = parse_linear(sgf);
    const auto [width, height] = board_size(nodes.front());
    return {split_half(nodes, true, width, height), split_half(nodes, false, width, height)};
}

} // namespace eklo::problems
