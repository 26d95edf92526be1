#include "eklo_problems/ingest/variation_count.h"

#include "eklo_shared/sgf/sgf_node.h"

#include <array>

namespace eklo::problems {

VariationCount::VariationCount(const shared::SGFNode &root, MoveSequenceTable *table)
    : moves_(table ? table : &own_table_) {
    moves_->start();
    count_leaves(root, 0);
}

int VariationCount::after_moves(int sequence, const shared::SGFNode &node) {
    // Every move sequence is a path in a trie of (sequence before, move). A node's names are
    // distinct: one look at each property finds its move of each colour. A move of two plain
    // letters (nearly every move) is keyed by a number, any other move by its text.
    std::array<const QStringList *, 2> moves_of{};
    for (const shared::SgfProperty &p : node.properties)
        if (p.name.size() == 1 && (p.name.front() == u'B' || p.name.front() == u'W'))
            moves_of[p.name.front() == u'W'] = &p.values;
    for (const char16_t *colour : {u"B", u"W"}) {
        const QStringList *values = moves_of[colour[0] == u'W'];
        if (!values) continue;
        const QString value = values->value(0);
        int *entry = nullptr;
        if (value.size() == 2 && value[0].unicode() < 0x80 && value[1].unicode() < 0x80) {
            const quint64 key = quint64(sequence) << 17 | quint64(colour[0] == u'W') << 16 |
                                quint64(value[0].unicode()) << 8 | value[1].unicode();
            entry = &(*moves_)[key];
        } else {
            entry = &other_moves_[{sequence, QString::fromUtf16(colour) + u'[' + value}];
        }
        if (*entry == 0) {
            *entry = int(leaves_of_sequence_.size());
            leaves_of_sequence_.push_back(0);
        }
        sequence = *entry;
    }
    return sequence;
}

void VariationCount::count_leaves(const shared::SGFNode &node, int sequence) {
    // With a stack: lines can be thousands of moves deep.
    std::vector<std::pair<const shared::SGFNode *, int>> stack{{&node, sequence}};
    while (!stack.empty()) {
        auto [at, before] = stack.back();
        stack.pop_back();
        const int after = after_moves(before, *at);
        if (at->children.empty()) {
            if (after != 0 && leaves_of_sequence_[size_t(after)]++ == 0) ++count_;
            continue;
        }
        for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) stack.push_back({it->get(), after});
    }
}

void VariationCount::add_branch(const shared::SGFNode &parent, const shared::SGFNode &child, bool parent_was_leaf) {
    std::vector<const shared::SGFNode *> line;
    for (const shared::SGFNode *at = &parent; at; at = at->parent) line.push_back(at);
    int sequence = 0;
    for (auto it = line.rbegin(); it != line.rend(); ++it) sequence = after_moves(sequence, **it);
    if (parent_was_leaf && sequence != 0 && --leaves_of_sequence_[size_t(sequence)] == 0) --count_;
    count_leaves(child, sequence);
}

} // namespace eklo::problems
