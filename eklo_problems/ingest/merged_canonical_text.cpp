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

// The parts of `top` and the nodes below it in `t`, whose ";" is at `at`, each node with its first
// `written(node)` children written. False where the text is not written so.
template <class Written>
bool measure_parts(QStringView t, qsizetype at, const SGFNode &top, const Written &written, KeptTextLayout &layout) {
    struct Frame {
        const SGFNode *node;
        qsizetype at;
        qsizetype node_end;
        int written;
        int next = 0;
        qsizetype cursor; // after what is written of the children so far
    };
    std::vector<Frame> stack;
    const auto enter = [&](const SGFNode &node, qsizetype from) {
        if (from >= t.size() || t[from] != u';') return false;
        const qsizetype end = end_of_properties(t, from);
        stack.push_back({&node, from, end, written(node), 0, end});
        return true;
    };
    if (!enter(top, at)) return false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.written) {
            qsizetype from = frame.cursor;
            if (frame.written > 1) {
                if (from >= t.size() || t[from] != u'(') return false;
                ++from;
            }
            if (!enter(*frame.node->children[size_t(frame.next++)], from)) return false;
            continue;
        }
        layout.parts[frame.node] = {frame.node_end - frame.at, frame.cursor - frame.at};
        const qsizetype end = frame.cursor;
        stack.pop_back();
        if (stack.empty()) break;
        Frame &parent = stack.back();
        parent.cursor = end;
        if (parent.written > 1) {
            if (end >= t.size() || t[end] != u')') return false;
            ++parent.cursor;
        }
    }
    return true;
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
bool splice_root_values(QString &out, qsizetype &root_end, const SGFNode &root, const QStringList &names,
                        std::vector<KeptTextLayout::RootProperty> &written) {
    struct Insert {
        qsizetype at;
        bool property; // a whole property, after the values that go at the same place
        QString text;
        qsizetype values = 0; // the property's values after it, for values
    };
    if (written.empty()) {
        for (qsizetype at = 2; at < root_end;) {
            const qsizetype start = at;
            while (at < root_end && out[at] != u'[') ++at;
            KeptTextLayout::RootProperty property{out.sliced(start, at - start)};
            while (at < root_end && out[at] == u'[') {
                at = after_value(out, at);
                ++property.values;
            }
            property.end = at;
            written.push_back(std::move(property));
        }
    }
    std::vector<Insert> inserts;
    QStringList missing;
    for (const QString &name : names) {
        const QStringList *values = root.get_property(name);
        if (!values) return false;
        const auto property = std::find_if(written.begin(), written.end(),
                                           [&](const KeptTextLayout::RootProperty &p) { return p.name == name; });
        if (property == written.end()) {
            missing << name;
            continue;
        }
        const qsizetype count = property->values;
        if (count > values->size() || (count > 0 && out[property->end - 1] != u']')) return false;
        QString text;
        for (qsizetype k = count; k < values->size(); ++k) text += u'[' + shared::escape_sgf_value((*values)[k]) + u']';
        if (!text.isEmpty()) inserts.push_back({property->end, false, text, values->size()});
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
        for (KeptTextLayout::RootProperty &p : written) {
            if (p.end == insert.at && !insert.property) p.values = insert.values;
            if (p.end > insert.at || (p.end == insert.at && !insert.property)) p.end += insert.text.size();
        }
    }
    // A property written anew is read with the others at the next merge.
    if (!missing.isEmpty()) written.clear();
    return true;
}

} // namespace

std::optional<ExtendedCanonicalText> extended_canonical_text(const SGFNode &tree, const AnswerTreeMergeReport &report,
                                                             const QString &text, const NormalizedProblem &form,
                                                             bool leave_hash) {
    if (!report.changed()) return ExtendedCanonicalText{text, form.tree_hash, form.sgf_layout};
    // The layout kept with the text is taken: it stands for no text until it stands for the new one.
    std::shared_ptr<KeptTextLayout> layout = form.sgf_layout;
    const bool kept = layout && layout->root == &tree && layout->text == text.constData() &&
                      layout->size == text.size();
    if (layout) layout->text = nullptr;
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

    if (text.size() < 2 || text[0] != u'(' || text[1] != u';' || text.back() != u')') return std::nullopt;
    // The root's other properties are as they were, canonical; one written by its identifier that
    // normalising reads nothing of (not a point, mark, turn, size or text) is left as it is.
    for (const AnswerTreeMergeReport::Changed &changed : report.changed_nodes) {
        if (changed.node != &tree) return std::nullopt;
        for (const QString &name : changed.names)
            if (identifier_of(name) != name || decides_the_form(name)) return std::nullopt;
    }
    if (!kept) {
        // Read from the text before anything of it changes.
        layout = std::make_shared<KeptTextLayout>();
        layout->root = &tree;
        if (!measure_parts(text, 1, tree, children_in_text, *layout)) return std::nullopt;
    }
    auto &parts = layout->parts;
    const auto part = [&](const SGFNode *node) -> KeptTextLayout::Part * {
        const auto found = parts.find(node);
        return found == parts.end() ? nullptr : &found->second;
    };
    KeptTextLayout::Part *const root_part = part(&tree);
    if (!root_part || root_part->subtree != text.size() - 2) return std::nullopt;
    // Everything is appended after the root's properties: where they end stays where it is. The root
    // is brought up to date alone, and the rest of the text follows it in one copy (else the whole
    // text would be copied, then moved again for the root's values).
    qsizetype root_end = 1 + root_part->node;
    const qsizetype root_end_before = root_end;
    if (root_end >= text.size()) return std::nullopt;
    QString out = text.first(root_end);
    QStringList root_names;
    for (const AnswerTreeMergeReport::Changed &changed : report.changed_nodes) root_names += changed.names;
    if (!root_names.isEmpty() && !splice_root_values(out, root_end, tree, root_names, layout->root_properties)) {
        const QString root = shared::write_sgf_node(tree, true);
        out.replace(1, root_end - 1, root);
        root_end = 1 + root.size();
        layout->root_properties.clear();
    }
    root_part->node += root_end - root_end_before;
    root_part->subtree += root_end - root_end_before;
    const QStringView rest = QStringView(text).sliced(root_end_before);
    out.append(rest);
    for (const AnswerTreeMergeReport::Branch &branch : report.branches) {
        std::vector<const SGFNode *> path;
        for (const SGFNode *at = branch.parent; at; at = at->parent) path.push_back(at);
        std::reverse(path.begin(), path.end());
        if (path.front() != &tree) return std::nullopt;
        // Down from the root's ";", over the parts of the children written before each on the way.
        qsizetype at = 1;
        for (size_t d = 0; d + 1 < path.size(); ++d) {
            const SGFNode &node = *path[d];
            const int written = children_in_text(node);
            at += part(&node)->node;
            int k = 0;
            for (; k < written && node.children[size_t(k)].get() != path[d + 1]; ++k) {
                const KeptTextLayout::Part *sibling = part(node.children[size_t(k)].get());
                if (!sibling) return std::nullopt;
                at += sibling->subtree + 2;
            }
            if (k == written) return std::nullopt;
            if (written > 1) ++at;
            if (at >= out.size() || out[at] != u';' || !part(path[d + 1])) return std::nullopt;
        }
        const SGFNode &parent = *branch.parent;
        const int written = children_in_text(parent);
        if (written >= int(parent.children.size()) || parent.children[size_t(written)].get() != branch.child)
            return std::nullopt;
        const QString line = shared::write_sgf_line(*branch.child);
        if (!plain_part(line, form)) return std::nullopt;
        const KeptTextLayout::Part &parent_part = *part(&parent);
        const qsizetype end = at + parent_part.node;
        qsizetype added = line.size();
        if (written == 0) {
            out.insert(end, line);
        } else {
            // Where the parent's part ends: the root's, where the text does.
            const qsizetype close = at + parent_part.subtree;
            if (close >= out.size() || out[close] != u')') return std::nullopt;
            out.insert(close, written == 1 ? QStringLiteral(")(") + line + u')' : u'(' + line + u')');
            if (written == 1) out.insert(end, u'(');
            added += written == 1 ? 4 : 2;
        }
        for (const SGFNode *node : path) part(node)->subtree += added;
        ++appended[&parent].second;
        if (!measure_parts(line, 0, *branch.child, children_in_text, *layout) ||
            part(branch.child)->subtree != line.size())
            return std::nullopt;
    }
    // Left to the caller, the text is still read for a character outside ASCII.
    std::optional<QString> hash = leave_hash ? (text_is_ascii(out) ? std::optional<QString>(QString()) : std::nullopt)
                                             : tree_hash_of_ascii_text(out);
    if (!hash) return std::nullopt;
    ExtendedCanonicalText extended{std::move(out), std::move(*hash), layout};
    layout->text = extended.text.constData();
    layout->size = extended.text.size();
    return extended;
}

} // namespace eklo::problems
