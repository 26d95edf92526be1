/*
 * Moves the diagram of a smaller board into the lower-left corner of a 19x19 board. The text is
 * parsed, point values are rewritten in every node, and the tree is written out again. A full-size
 * board skips all that and gets only the textual fix, so its formatting survives.
 */
#include "eklo_shared/sgf/normalize.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"

namespace eklo::shared {

// "(B[dd])" becomes "(;B[dd])", while the same characters inside a comment stay as they are,
// because in_value is tracked with escapes.
QString fix_implicit_move_nodes(const QString &sgf) {
    QString out;
    out.reserve(sgf.size() + 8);
    bool in_value = false;
    for (qsizetype i = 0; i < sgf.size(); ++i) {
        const QChar c = sgf[i];
        out += c;
        if (in_value) {
            if (c == u'\\' && i + 1 < sgf.size()) out += sgf[++i];
            else if (c == u']') in_value = false;
            continue;
        }
        if (c == u'[') in_value = true;
        else if (c == u'(' && i + 1 < sgf.size() && (sgf[i + 1] == u'B' || sgf[i + 1] == u'W')) out += u';';
    }
    return out;
}

QString normalize_sgf_to_lower_left_19(const QString &sgf) {
    SgfReadOptions options;
    options.implicit_move_nodes = true;
    auto root = SGFParser().parse_tree(sgf, options);
    if (!root) throw eklo::core::ValueError(QStringLiteral("Invalid SGF"));
    const std::pair<int, int> size = lenient_sgf_size(*root, false);
    const int width = size.first;
    const int height = size.second;
    if (width > 19 || height > 19)
        throw eklo::core::ValueError(
            QStringLiteral("Cannot place %1x%2 board on a 19x19 book board").arg(width).arg(height));
    if (width == 19 && height == 19) return fix_implicit_move_nodes(sgf);

    // Rows count from the top, so the shift is added: on a 13x13 board dy is 6 and "aa" becomes
    // "ag".
    const int dy = 19 - height;
    auto move_point = [&](const QString &value) -> QString {
        const auto p = sgf::point(value, width, height);
        // A value that does not read as a point is kept as it stands.
        return p ? sgf::point_text(p->x(), p->y() + dy) : value;
    };
    // Both corners of a rectangle such as "aa:cc" move by the same shift, so its shape stays.
    auto move_range = [&](const QString &value) -> QString {
        const qsizetype colon = value.indexOf(u':');
        if (colon < 0) return move_point(value);
        return move_point(value.left(colon)) + u':' + move_point(value.mid(colon + 1));
    };
    std::vector<SGFNode *> stack{root.get()};
    while (!stack.empty()) {
        SGFNode *node = stack.back();
        stack.pop_back();
        for (SgfProperty &p : node->properties) {
            if (sgf::is_point_list_property(p.name) || sgf::is_point_pair_property(p.name)) {
                for (QString &v : p.values) v = move_range(v);
            } else if (p.name == u"LB") {
                for (QString &v : p.values) {
                    // Only the part before the first colon is a point; the label after it must not
                    // be moved.
                    const qsizetype colon = v.indexOf(u':');
                    if (colon >= 0) v = move_point(v.left(colon)) + v.mid(colon);
                }
            }
        }
        for (auto &child : node->children) stack.push_back(child.get());
    }
    // width and height were copied before this, so the shift never sees the new size.
    root->properties.set(QStringLiteral("SZ"), {QStringLiteral("19")});
    return write_sgf(*root);
}

} // namespace eklo::shared
