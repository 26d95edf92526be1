#include "eklo_problems/ingest/merged_canonical_text.h"

#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <algorithm>
#include <map>

namespace eklo::problems {

namespace {

using shared::SGFNode;

// The writer's text is "(", ";" and a node's properties, then its only child, or each child in
// parentheses; values are bracketed with "\" and "]" escaped. Offsets: `at` on a node's ";".
qsizetype after_value(QStringView t, qsizetype at) { // `at` on "["
    for (++at; at < t.size() && t[at] != u']'; ++at)
        if (t[at] == u'\\') ++at;
    return at + 1;
}

qsizetype end_of_properties(QStringView t, qsizetype at) {
    for (++at; at < t.size();) {
        const char16_t c = t[at].unicode();
        if (c == u'[') at = after_value(t, at);
        else if (c == u';' || c == u'(' || c == u')') return at;
        else ++at;
    }
    return at;
}

// From `at`, the first ")" that closes no "(" opened after `at`; the text's size when none.
qsizetype first_unmatched_close(QStringView t, qsizetype at) {
    int depth = 0;
    while (at < t.size()) {
        const char16_t c = t[at].unicode();
        if (c == u'[') {
            at = after_value(t, at);
            continue;
        }
        if (c == u'(') ++depth;
        else if (c == u')' && depth-- == 0) return at;
        ++at;
    }
    return t.size();
}

bool has_move(const SGFNode &node) {
    for (const char16_t *colour : {u"B", u"W"}) {
        const QStringList *values = node.get_property(QStringView(colour));
        if (values && !values->isEmpty()) return true;
    }
    return false;
}

QString identifier_of(const QString &name) {
    QString id;
    for (QChar c : name)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') id += c;
    return id;
}

// What normalising reads of a root beyond its points: a root that gains one of these may be
// normalised otherwise.
bool decides_the_form(const QString &identifier) {
    static const QStringList names = {"B",  "W",  "AB", "AW", "AE", "PL", "SZ", "CA", "LB", "TR", "SQ", "CR",
                                      "MA", "AR", "LN", "SL", "DD", "TB", "TW", "VW", "C",  "N",  "GC"};
    return names.contains(identifier);
}

// A part with no setup that normalising leaves as it is.
bool plain_part(QStringView part, const NormalizedProblem &form) {
    QStringList identifiers;
    if (!normalizing_leaves_as_is(part, form, &identifiers)) return false;
    return std::none_of(identifiers.begin(), identifiers.end(),
                        [](const QString &id) { return id == u"AB" || id == u"AW" || id == u"AE"; });
}

} // namespace

std::optional<ExtendedCanonicalText> extended_canonical_text(const SGFNode &tree, const AnswerTreeMergeReport &report,
                                                             const QString &text, const NormalizedProblem &form) {
    if (!report.changed()) return ExtendedCanonicalText{text, form.tree_hash};
    if (form.color_swapped || form.starts_below_root || form.has_text_properties || form.stone_count == 0)
        return std::nullopt;
    // The turn is the root's PL; the setup and the marks are what comes before the first move, in
    // the root or its first child, before anything the merge appended (children go last).
    const QStringList *turn = tree.get_property(u"PL");
    if (!turn || turn->isEmpty()) return std::nullopt;
    const QString player = turn->front().toUpper();
    if (player != u"B" && player != u"W") return std::nullopt;
    std::map<const SGFNode *, std::pair<int, int>> appended; // parent -> (appended, written so far)
    for (const AnswerTreeMergeReport::Branch &branch : report.branches) ++appended[branch.parent].first;
    const auto children_in_text = [&](const SGFNode &node) {
        const auto it = appended.find(&node);
        return int(node.children.size()) - (it == appended.end() ? 0 : it->second.first - it->second.second);
    };
    const auto first_before = [&](const SGFNode &node) {
        const auto it = appended.find(&node);
        return int(node.children.size()) - (it == appended.end() ? 0 : it->second.first);
    };
    if (!has_move(tree) && (first_before(tree) < 1 || !has_move(*tree.children.front()))) return std::nullopt;

    QString out = text;
    if (out.size() < 2 || out[0] != u'(' || out[1] != u';') return std::nullopt;
    // The root's other properties are as they were, canonical; one written by its identifier that
    // normalising reads nothing of (not a point, mark, turn, size or text) is left as it is.
    for (const AnswerTreeMergeReport::Changed &changed : report.changed_nodes) {
        if (changed.node != &tree) return std::nullopt;
        for (const QString &name : changed.names)
            if (identifier_of(name) != name || decides_the_form(name)) return std::nullopt;
    }
    // Everything is appended after the root's properties: where they end stays where it is.
    qsizetype root_end = end_of_properties(out, 1);
    if (!report.changed_nodes.empty()) {
        const QString root = shared::write_sgf_node(tree, true);
        out.replace(1, root_end - 1, root);
        root_end = 1 + root.size();
    }
    for (const AnswerTreeMergeReport::Branch &branch : report.branches) {
        std::vector<const SGFNode *> path;
        for (const SGFNode *at = branch.parent; at; at = at->parent) path.push_back(at);
        std::reverse(path.begin(), path.end());
        if (path.front() != &tree) return std::nullopt;
        qsizetype at = 1;
        for (size_t d = 0; d + 1 < path.size(); ++d) {
            const SGFNode &node = *path[d];
            const auto child = std::find_if(node.children.begin(), node.children.end(),
                                            [&](const auto &c) { return c.get() == path[d + 1]; });
            at = d == 0 ? root_end : end_of_properties(out, at);
            if (children_in_text(node) > 1) {
                for (auto it = node.children.begin(); it != child; ++it) at = first_unmatched_close(out, at + 1) + 1;
                ++at;
            }
            if (at >= out.size() || out[at] != u';') return std::nullopt;
        }
        const SGFNode &parent = *branch.parent;
        const int written = children_in_text(parent);
        if (written >= int(parent.children.size()) || parent.children[size_t(written)].get() != branch.child)
            return std::nullopt;
        const QString line = shared::write_sgf_line(*branch.child);
        if (!plain_part(line, form)) return std::nullopt;
        const qsizetype end = path.size() == 1 ? root_end : end_of_properties(out, at);
        if (written == 0) {
            out.insert(end, line);
        } else {
            // The root's variations end where the text does.
            const qsizetype close = &parent == &tree ? out.size() - 1 : first_unmatched_close(out, end);
            if (out[close] != u')') return std::nullopt;
            if (close >= out.size()) return std::nullopt;
            out.insert(close, written == 1 ? QStringLiteral(")(") + line + u')' : u'(' + line + u')');
            if (written == 1) out.insert(end, u'(');
        }
        ++appended[&parent].second;
    }
    std::optional<QString> hash = tree_hash_of_ascii_text(out);
    if (!hash) return std::nullopt;
    return ExtendedCanonicalText{std::move(out), std::move(*hash)};
}

} // namespace eklo::problems
