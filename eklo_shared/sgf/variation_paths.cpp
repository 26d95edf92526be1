/*
 * Treats a line of play as a list of child indexes from the root: it lists the lines that end in a
 * leaf, picks the one marked as the solution, follows a path to its node and gathers the board
 * points met on the way. Functions that take SGF text parse it on each call and throw ValueError
 * when it gives no tree. preferred_solution_variation numbers the lines in the order
 * enumerate_variation_paths gives them.
 */
#include "eklo_shared/sgf/variation_paths.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QRegularExpression>

#include <algorithm>

namespace eklo::shared {

namespace {

std::unique_ptr<SGFNode> read_or_raise(const QString &sgf) {
    SgfReadOptions options;
    options.implicit_move_nodes = true;
    auto root = SGFParser().parse_tree(sgf, options);
    if (!root) throw eklo::core::ValueError(QStringLiteral("Invalid SGF"));
    return root;
}

} // namespace

// Depth first, first child first: a root whose first child has two leaves and whose second child
// is a leaf gives [0,0], [0,1], [1]. A lone root gives one empty path, and a limit below 1 counts
// as 1.
QList<VariationPath> enumerate_variation_paths(const SgfNodeView &root, int limit) {
    const int wanted = qMax(limit, 1);
    QList<VariationPath> paths;
    struct Frame {
        const SgfNodeView *node;
        qsizetype next;
    };
    std::vector<Frame> stack{{&root, 0}};
    VariationPath path;
    while (!stack.empty()) {
        Frame &top = stack.back();
        const qsizetype count = top.node->child_count();
        if (count == 0) {
            paths.append(path);
            if (paths.size() >= wanted) break;
        }
        if (top.next < count) {
            path.append(static_cast<int>(top.next));
            // Taken, and next advanced, before push_back, which may move the frames and leave top
            // dangling.
            const SgfNodeView *child = &top.node->child_view(top.next++);
            stack.push_back({child, 0});
            continue;
        }
        stack.pop_back();
        // The root's frame added no index, so the path is already empty when it goes.
        if (!path.isEmpty()) path.removeLast();
    }
    return paths;
}

QList<VariationPath> enumerate_variation_paths(const QString &sgf, int limit) {
    return enumerate_variation_paths(*read_or_raise(sgf), limit);
}

// Case folding lets "Correct!" match, while the look-arounds keep "incorrect" and "corrected" out.
bool is_solution_marker_text(const QString &text) {
    static const QRegularExpression markers(
        QStringLiteral("(?<!\\w)correct(?!\\w)|right(?:choice)?(?!\\w)|правильный ответ|правильна відповідь"),
        QRegularExpression::UseUnicodePropertiesOption);
    return markers.match(text.toCaseFolded()).hasMatch();
}

// The result counts from 1. With paths [0,0], [0,1], [1], a mark on the node at [1] gives 3, and
// one on the shared node at [0] gives 1. Only the first 100 paths are looked at; 1 is also the
// answer when none is marked.
int preferred_solution_variation(const QString &sgf) {
    const auto root = read_or_raise(sgf);
    const QList<VariationPath> paths = enumerate_variation_paths(*root, 100);
    auto marked = [](const SgfNodeView &node) {
        for (const char16_t *name : {u"C", u"N"}) {
            if (const QStringList *values = node.node_properties().find(QStringView(name))) {
                for (const QString &v : *values) {
                    if (is_solution_marker_text(v)) return true;
                }
            }
        }
        return false;
    };
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const SgfNodeView *node = root.get();
        bool found = marked(*node);
        for (int index : paths[k]) {
            if (found) break;
            node = &node->child_view(index);
            found = marked(*node);
        }
        if (found) return static_cast<int>(k) + 1;
    }
    return 1;
}

// Indexes out of range are clamped: among three children, 5 takes the last and -1 the first. A
// path longer than the line stops at its leaf.
const SgfNodeView &node_at_path(const SgfNodeView &root, const VariationPath &path) {
    const SgfNodeView *node = &root;
    for (int index : path) {
        const qsizetype count = node->child_count();
        if (count == 0) break;
        node = &node->child_view(std::clamp<qsizetype>(index, 0, count - 1));
    }
    return *node;
}

VariationPoints sgf_variation_points(const QString &sgf, const VariationPath &variation_path) {
    const auto root = read_or_raise(sgf);
    VariationPoints out;
    std::tie(out.width, out.height) = lenient_sgf_size(*root);
    static const char16_t *POINT_LISTS[] = {u"AB", u"AW", u"AE", u"TR", u"SQ", u"CR",
                                            u"MA", u"SL", u"TB", u"TW", u"DD"};
    auto add_value = [&](QStringView value) {
        if (const auto p = sgf::point(value, out.width, out.height)) out.points.insert(*p);
    };
    auto collect = [&](const SgfNodeView &node) {
        const SgfProperties &props = node.node_properties();
        for (const char16_t *name : POINT_LISTS) {
            if (const QStringList *values = props.find(QStringView(name))) {
                for (const QPoint &p : sgf::expand_points(*values, out.width, out.height)) out.points.insert(p);
            }
        }
        for (const char16_t *name : {u"B", u"W"}) {
            if (const QStringList *values = props.find(QStringView(name))) {
                for (const QString &v : *values) add_value(v);
            }
        }
        for (const char16_t *name : {u"AR", u"LN"}) {
            if (const QStringList *values = props.find(QStringView(name))) {
                for (const QString &v : *values) {
                    // "aa:cc" adds both ends, aa and cc, but not the points between them; a value
                    // without a colon is skipped.
                    const qsizetype colon = v.indexOf(u':');
                    if (colon < 0) continue;
                    add_value(QStringView(v).left(colon));
                    add_value(QStringView(v).mid(colon + 1));
                }
            }
        }
    };
    const SgfNodeView *node = root.get();
    collect(*node);
    for (int index : variation_path) {
        const qsizetype count = node->child_count();
        if (count == 0) break;
        // Clamped as in node_at_path, so a path leads to the same node in both.
        node = &node->child_view(std::clamp<qsizetype>(index, 0, count - 1));
        collect(*node);
    }
    // Labels are taken only from the node where the path ends, unlike the properties above; "dd:A"
    // gives dd.
    if (const QStringList *labels = node->node_properties().find(u"LB")) {
        for (const QString &v : *labels) {
            const qsizetype colon = v.indexOf(u':');
            add_value(colon < 0 ? QStringView(v) : QStringView(v).left(colon));
        }
    }
    return out;
}

} // namespace eklo::shared
