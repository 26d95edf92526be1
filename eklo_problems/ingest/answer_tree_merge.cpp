#include "eklo_problems/ingest/answer_tree_merge.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace eklo::problems {

namespace {

using shared::SGFNode;
using shared::SgfProperties;

std::unique_ptr<SGFNode> read_tree(const QString &sgf) {
    const QString text = sgf.trimmed();
    if (text.isEmpty()) return nullptr;
    shared::SgfReadOptions strict;
    strict.names = shared::SgfNameRule::UpperCaseRun;
    auto trees = shared::read_sgf_trees(text, strict, 1);
    if (!trees.empty() && trees.front()) return std::move(trees.front());
    return shared::SGFParser(QStringLiteral("en")).parse_tree(text);
}

std::optional<std::pair<QString, QString>> move_of(const SGFNode &node) {
    for (const char16_t *colour : {u"B", u"W"}) {
        const QStringList *values = node.get_property(QStringView(colour));
        if (values && !values->isEmpty()) return std::make_pair(QString::fromUtf16(colour), values->first());
    }
    return std::nullopt;
}

SgfProperties non_move_key(const SGFNode &node) {
    SgfProperties key;
    for (const shared::SgfProperty &p : node.properties)
        if (p.name != u"C" && p.name != u"N") key.append(p.name, p.values);
    return key;
}

struct PropertiesMerged {
    QStringList changed;      // the names of the properties that gained a value or were added
    bool move_gained = false; // a B or W without a value before has one now
};

PropertiesMerged merge_properties(SGFNode &target, const SGFNode &source) {
    PropertiesMerged merged;
    for (const shared::SgfProperty &p : source.properties) {
        if (!target.properties.find(p.name)) {
            target.properties.set(p.name, {});
            merged.changed.append(p.name);
        }
        QStringList &list = *target.properties.find(p.name);
        for (const QString &value : p.values) {
            // Sizes first, then the last characters (where numbered names differ), then all of them, in
            // place: a root absorbs a game name per record.
            const auto same = [&](const QString &v) {
                return v.size() == value.size() && (v.isEmpty() || v.back() == value.back()) &&
                       std::memcmp(v.constData(), value.constData(), size_t(v.size()) * sizeof(QChar)) == 0;
            };
            if (std::any_of(list.cbegin(), list.cend(), same)) continue;
            if (merged.changed.isEmpty() || merged.changed.back() != p.name) merged.changed.append(p.name);
            if (list.isEmpty() && (p.name == u"B" || p.name == u"W")) merged.move_gained = true;
            if ((p.name == u"C" || p.name == u"N") && !list.isEmpty())
                list[0] = list[0] + QStringLiteral("\n---\n") + value;
            else list.append(value);
        }
    }
    return merged;
}

void fold_setup_prefix(SGFNode &root) {
    while (root.children.size() == 1 && !move_of(*root.children.begin()[0])) {
        SGFNode &child = *root.children.begin()[0];
        merge_properties(root, child);
        std::vector<std::unique_ptr<SGFNode>> grandchildren;
        for (auto &g : child.children) grandchildren.push_back(std::move(g));
        child.children = std::vector<std::unique_ptr<SGFNode>>{};
        root.children = std::move(grandchildren);
        for (auto &g : root.children) g->parent = &root;
    }
}

// The node's move as move_of gives it, looked for in one pass over its properties: a root takes
// hundreds of records' first moves, and each merge looks at the move of every child.
struct MoveView {
    char16_t colour = 0; // 0: no move
    const QString *value = nullptr;
    bool operator==(const MoveView &other) const {
        return colour == other.colour && (!colour || *value == *other.value);
    }
};

MoveView move_view(const SGFNode &node) {
    MoveView black, white;
    for (const shared::SgfProperty &p : node.properties) {
        if (p.name.size() != 1 || p.values.isEmpty()) continue;
        if (p.name.front() == u'B') black = {u'B', &p.values.front()};
        else if (p.name.front() == u'W') white = {u'W', &p.values.front()};
    }
    return black.colour ? black : white;
}

SGFNode *matching_child(SGFNode &target, const SGFNode &source_child) {
    const MoveView move = move_view(source_child);
    std::optional<SgfProperties> key;
    for (auto &child : target.children) {
        const MoveView child_move = move_view(*child);
        if (move.colour) {
            if (child_move == move) return child.get();
        } else if (!child_move.colour) {
            if (!key) key = non_move_key(source_child);
            if (non_move_key(*child) == *key) return child.get();
        }
    }
    return nullptr;
}

// Depth first, exactly as the recursive merge would go, on a stack of its own.
void merge_nodes(SGFNode &target_root, const SGFNode &source_root, AnswerTreeMergeReport *report = nullptr) {
    struct Frame {
        SGFNode *target;
        const SGFNode *source;
        size_t next = 0;
        bool appended = false; // `target` is in a subtree this merge appended
    };
    const auto note = [&](SGFNode &node, const PropertiesMerged &merged, bool appended) {
        if (!report || appended) return;
        if (!merged.changed.isEmpty()) report->changed_nodes.push_back({&node, merged.changed});
        report->moves_changed |= merged.move_gained;
    };
    note(target_root, merge_properties(target_root, source_root), false);
    std::vector<Frame> stack{{&target_root, &source_root}};
    const auto appended_here = [&](const SGFNode *node) {
        return report && std::any_of(report->branches.begin(), report->branches.end(),
                                     [&](const auto &branch) { return branch.child == node; });
    };
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.source->children.size()) {
            stack.pop_back();
            continue;
        }
        const SGFNode &source_child = *frame.source->children.begin()[frame.next++];
        SGFNode *match = matching_child(*frame.target, source_child);
        if (!match) {
            const bool was_leaf = frame.target->children.empty();
            SGFNode *child = frame.target->add_child(source_child.clone());
            if (report && !frame.appended) report->branches.push_back({frame.target, child, was_leaf});
            continue;
        }
        const bool appended = frame.appended || appended_here(match);
        note(*match, merge_properties(*match, source_child), appended);
        stack.push_back({match, &source_child, 0, appended});
    }
}

StaticPositionKey signature(const SGFNode &root) {
    StaticPositionKey key;
    QStringList size = root.properties.value(u"SZ");
    if (size.isEmpty()) size = {QStringLiteral("19")};
    // "19" and "19:19" are one board.
    if (size.size() == 1)
        if (const auto side = shared::square_sgf_size(size.front())) size = {QString::number(*side)};
    key.size = size;
    const auto sorted = [&](QStringView name) {
        QStringList v = root.properties.value(name);
        std::sort(v.begin(), v.end());
        return v;
    };
    key.black = sorted(u"AB");
    key.empty = sorted(u"AE");
    key.white = sorted(u"AW");
    return key;
}

// The points the root marks (labels with their texts, triangles, squares, circles, crosses), sorted:
// the targets a question names ("capture M7 ('a')").
QStringList root_marks(const SGFNode &root) {
    QStringList marks;
    for (const char16_t *name : {u"LB", u"TR", u"SQ", u"CR", u"MA"}) {
        for (const QString &value : root.properties.value(QStringView(name)))
            marks << QString::fromUtf16(name) + u'[' + value + u']';
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

// The refusals of a merge, every tree held against the first as it was read.
void check_mergeable(const SGFNode &first_tree, const std::vector<const SGFNode *> &others) {
    const StaticPositionKey first = signature(first_tree);
    if (first.black.isEmpty() && first.empty.isEmpty() && first.white.isEmpty())
        throw core::ValueError(QStringLiteral("automatic merging of empty initial positions is not allowed"));
    for (const SGFNode *other : others)
        if (!(signature(*other) == first))
            throw core::ValueError(QStringLiteral("SGF files do not have the same static position"));
    // Two problems on one position whose starts mark different points ask different questions (one
    // to capture the stone at 'a' here, the other there): merged, a solver would get both answers
    // for either goal. A start without marks asks nothing the other's contradicts.
    const QStringList first_marks = root_marks(first_tree);
    for (const SGFNode *other : others) {
        const QStringList marks = root_marks(*other);
        if (!first_marks.isEmpty() && !marks.isEmpty() && marks != first_marks)
            throw core::ValueError(QStringLiteral("SGF files mark different points of the position"));
    }
}

} // namespace

std::unique_ptr<SGFNode> read_answer_tree(const QString &sgf) {
    auto tree = read_tree(sgf);
    if (tree) fold_setup_prefix(*tree);
    return tree;
}

AnswerTreeMergeReport merge_answer_tree_into(SGFNode &merged, const SGFNode &other) {
    check_mergeable(merged, {&other});
    AnswerTreeMergeReport report;
    merge_nodes(merged, other, &report);
    return report;
}

QString merge_sgf_answer_trees(const std::vector<QString> &sgfs) {
    std::vector<std::unique_ptr<SGFNode>> trees;
    for (const QString &sgf : sgfs) {
        auto tree = read_answer_tree(sgf);
        if (!tree) throw core::ValueError(QStringLiteral("cannot merge an empty or invalid SGF"));
        trees.push_back(std::move(tree));
    }
    if (trees.empty()) throw core::ValueError(QStringLiteral("at least one SGF is required"));
    std::vector<const SGFNode *> others;
    for (size_t i = 1; i < trees.size(); ++i) others.push_back(trees[i].get());
    check_mergeable(*trees.front(), others);
    // The first tree was read for this merge alone: the others go into it, not into a copy.
    SGFNode &merged = *trees.front();
    for (const SGFNode *other : others) merge_nodes(merged, *other);
    return shared::write_sgf(merged);
}

StaticPositionKey sgf_static_position_key(const QString &sgf) {
    auto tree = read_answer_tree(sgf);
    if (!tree) throw core::ValueError(QStringLiteral("cannot read SGF static position"));
    return signature(*tree);
}

} // namespace eklo::problems
