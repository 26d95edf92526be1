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

// The root's properties brought up to date in its text, which ends them at `root_end`, where the
// merge gave them values: a merge appends the values a property gains after the ones it had, and a
// property it gains after the others. A root absorbs a game name per record: written again whole,
// each merge wrote every name before. False where the text does not show where a value goes.
bool splice_root_values(QString &out, qsizetype &root_end, const SGFNode &root, const QStringList &names) {
    struct Insert {
        qsizetype at;
        bool property; // a whole property, after the values that go at the same place
        QString text;
    };
    std::vector<Insert> inserts;
    QStringList missing;
    for (const QString &name : names) {
        const QStringList *values = root.get_property(name);
        if (!values) return false;
        qsizetype at = 2, found = -1;
        qsizetype count = 0;
        while (at < root_end && found < 0) {
            const qsizetype start = at;
            while (at < root_end && out[at] != u'[') ++at;
            const bool same = QStringView(out).sliced(start, at - start) == name;
            while (at < root_end && out[at] == u'[') {
                at = after_value(out, at);
                count += same;
            }
            if (same) found = at;
        }
        if (found < 0) {
            missing << name;
            continue;
        }
        if (count > values->size()) return false;
        QString text;
        for (qsizetype k = count; k < values->size(); ++k) text += u'[' + shared::escape_sgf_value((*values)[k]) + u']';
        if (!text.isEmpty()) inserts.push_back({found, false, text});
    }
    if (!missing.isEmpty()) {
        // Unwritten before, they are the last of the root's properties that have values.
        const std::vector<const shared::SgfProperty *> properties = [&] {
            std::vector<const shared::SgfProperty *> all;
            for (const shared::SgfProperty &p : root.properties) all.push_back(&p);
            return all;
        }();
        qsizetype first = qsizetype(properties.size());
        for (qsizetype k = qsizetype(properties.size()) - 1; k >= 0; --k) {
            if (properties[size_t(k)]->values.isEmpty() || missing.contains(properties[size_t(k)]->name)) first = k;
            else break;
        }
        QString text;
        qsizetype placed = 0;
        for (qsizetype k = first; k < qsizetype(properties.size()); ++k) {
            const shared::SgfProperty &p = *properties[size_t(k)];
            if (!missing.contains(p.name)) continue;
            ++placed;
            if (p.values.isEmpty()) continue;
            text += p.name;
            for (const QString &v : p.values) text += u'[' + shared::escape_sgf_value(v) + u']';
        }
        if (placed != missing.size()) return false;
        if (!text.isEmpty()) inserts.push_back({root_end, true, text});
    }
    std::sort(inserts.begin(), inserts.end(),
              [](const Insert &a, const Insert &b) { return a.at != b.at ? a.at > b.at : a.property > b.property; });
    for (const Insert &insert : inserts) {
        out.insert(insert.at, insert.text);
        root_end += insert.text.size();
    }
    return true;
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
    QStringList root_names;
    for (const AnswerTreeMergeReport::Changed &changed : report.changed_nodes) root_names += changed.names;
    if (!root_names.isEmpty() && !splice_root_values(out, root_end, tree, root_names)) {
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
