/*
 * Reads a finished tree back out of its flat arrays: steps between nodes come from the node
 * numbering and the sibling bitmap, while a look-up by identifier turns the name into its number
 * (find_name), finds the node's entries with that number (visit_entries) and walks their values
 * (visit_values). Visitors return false to stop early. index_large_nodes has to run once the
 * nodes, properties and names are in place and before the first look-up by identifier. Byte views
 * handed out point into the tree's buffers and must not outlive them.
 */
#include "eklo_shared/sgf/sgf_tree.h"

#include "eklo_shared/sgf/sgf_properties.h"

#include <QStringDecoder>

#include <algorithm>
#include <bit>
#include <cstring>

namespace eklo::shared {

namespace {

// A value's text; a byte-order mark at its start is a character of the value, not a mark.
QString utf8_text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

// Copied with memcpy, since records in unescaped_ follow one another without padding and a number
// may stand at an address not aligned for a quint32.
quint32 read_u32(const char *at) {
    quint32 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

// A leaf is followed by a node with another parent, or by none at all, so the parent has to be
// compared.
quint32 SgfTree::first_child(quint32 node) const {
    const quint32 next = node + 1;
    return next < nodes_.size() && nodes_[next].parent == node ? next : NONE;
}

// The popcount takes the bits below the node's own in its word. Node 70 is bit 6 of word 1: its
// index into siblings_ is sibling_ranks_[1] plus the number of bits set among bits 0 to 5.
quint32 SgfTree::next_sibling(quint32 node) const {
    const quint64 word = sibling_bits_[node / 64];
    const quint64 bit = quint64(1) << (node % 64);
    if (!(word & bit)) return NONE;
    return siblings_[sibling_ranks_[node / 64] + static_cast<quint32>(std::popcount(word & (bit - 1)))];
}

qsizetype SgfTree::child_count(quint32 node) const {
    qsizetype count = 0;
    for (quint32 c = first_child(node); c != NONE; c = next_sibling(c)) ++count;
    return count;
}

// Entries of consecutive nodes lie side by side, so a node's entries end where the next node's
// begin; for a node without properties this equals its own first_property.
quint32 SgfTree::property_end(quint32 node) const {
    return node + 1 < nodes_.size() ? nodes_[node + 1].first_property : static_cast<quint32>(properties_.size());
}

quint32 SgfTree::name_id(quint32 property) const {
    const quint32 id = properties_[property].name;
    if (id != LONG_NAME) return id;
    // The search result is used unchecked, so each property marked LONG_NAME must have its pair in
    // long_names_, and the pairs must stay sorted by property.
    const auto it = std::lower_bound(long_names_.begin(), long_names_.end(), property,
                                     [](const std::pair<quint32, quint32> &e, quint32 p) { return e.first < p; });
    return it->second;
}

template <class Visit>
void SgfTree::visit_values(quint32 property, Visit visit) const {
    const quint32 at = properties_[property].at();
    // A record is a count, then a length and the bytes of each value: "a]" and "b" take 4 + (4 +
    // 2) + (4 + 1) = 15 bytes. The lengths are needed because these bytes may themselves hold "]".
    if (at & UNESCAPED) {
        const char *record = unescaped_.constData() + (at & ~UNESCAPED);
        const quint32 count = read_u32(record);
        record += 4;
        for (quint32 k = 0; k < count; ++k) {
            const quint32 length = read_u32(record);
            if (!visit(QByteArrayView(record + 4, length))) return;
            record += 4 + length;
        }
        return;
    }
    // The values as the reader met them: "[" ... "]", blanks between them.
    const char *text = bytes_.constData();
    qsizetype k = at;
    while (k < text_end_ && text[k] == '[') {
        // The first "]" ends the value, which holds because a value with an escaped "]" is read
        // from unescaped_ instead. Without a "]" the value runs to text_end_; k then lands past it
        // and the loop ends.
        const void *close = std::memchr(text + k + 1, ']', text_end_ - k - 1);
        const qsizetype end = close ? static_cast<const char *>(close) - text : text_end_;
        if (!visit(QByteArrayView(text + k + 1, end - k - 1))) return;
        k = end + 1;
        while (k < text_end_ && is_blank(text[k])) ++k;
    }
}

qsizetype SgfTree::property_count(quint32 node) const { return property_end(node) - nodes_[node].first_property; }

QByteArrayView SgfTree::property_name(quint32 node, qsizetype entry) const {
    return name_of(nodes_[node].first_property + static_cast<quint32>(entry));
}

QList<QByteArrayView> SgfTree::entry_values(quint32 node, qsizetype entry) const {
    QList<QByteArrayView> out;
    visit_values(nodes_[node].first_property + static_cast<quint32>(entry), [&](QByteArrayView v) {
        out.append(v);
        return true;
    });
    return out;
}

// large_nodes must be in ascending order and hold every node with INDEXED_FROM entries or more:
// visit_entries finds them by binary search and does not check that the node is there.
void SgfTree::index_large_nodes(const std::vector<quint32> &large_nodes) {
    const auto names = static_cast<quint32>(name_starts_.size() - 1);
    if (names > NAMES_SCANNED) {
        name_ids_.reserve(names);
        for (quint32 k = 0; k < names; ++k) name_ids_.insert(name_text(k).toByteArray(), k);
    }
    for (const quint32 node : large_nodes) {
        const quint32 from = nodes_[node].first_property;
        const quint32 to = property_end(node);
        indexed_nodes_.push_back({node, static_cast<quint32>(sorted_entries_.size())});
        // An offset rather than an iterator, as the push_backs below may move the array.
        const auto start = static_cast<std::ptrdiff_t>(sorted_entries_.size());
        for (quint32 p = from; p < to; ++p) sorted_entries_.push_back(p);
        std::vector<quint32> ids(to - from);
        for (quint32 p = from; p < to; ++p) ids[p - from] = name_id(p);
        // Stable, so that entries with the same identifier stay in file order and values() gathers
        // them as written.
        std::stable_sort(sorted_entries_.begin() + start, sorted_entries_.end(),
                         [&](quint32 a, quint32 b) { return ids[a - from] < ids[b - from]; });
    }
}

quint32 SgfTree::find_name(QByteArrayView name) const {
    const auto names = static_cast<quint32>(name_starts_.size() - 1);
    if (names <= NAMES_SCANNED) {
        for (quint32 k = 0; k < names; ++k) {
            if (name_text(k) == name) return k;
        }
        return NONE;
    }
    // fromRawData wraps the caller's bytes without copying them; the key serves only this look-up.
    const auto found = name_ids_.constFind(QByteArray::fromRawData(name.data(), name.size()));
    return found == name_ids_.constEnd() ? NONE : found.value();
}

template <class Visit>
void SgfTree::visit_entries(quint32 node, QByteArrayView name, Visit visit) const {
    const quint32 id = find_name(name);
    if (id == NONE) return;
    const quint32 from = nodes_[node].first_property;
    const quint32 to = property_end(node);
    if (to - from < INDEXED_FROM) {
        for (quint32 p = from; p < to; ++p) {
            if (name_id(p) == id && !visit(p)) return;
        }
        return;
    }
    const auto indexed = std::lower_bound(indexed_nodes_.begin(), indexed_nodes_.end(), node,
                                          [](const IndexedNode &n, quint32 wanted) { return n.node < wanted; });
    const auto begin = sorted_entries_.begin() + indexed->from;
    const auto end = begin + (to - from);
    auto it = std::lower_bound(begin, end, id, [&](quint32 p, quint32 wanted) { return name_id(p) < wanted; });
    for (; it != end && name_id(*it) == id; ++it) {
        if (!visit(*it)) return;
    }
}

bool SgfTree::has_property(quint32 node, QByteArrayView name) const {
    bool found = false;
    visit_entries(node, name, [&](quint32) {
        found = true;
        return false;
    });
    return found;
}

QList<QByteArrayView> SgfTree::values(quint32 node, QByteArrayView name) const {
    QList<QByteArrayView> out;
    visit_entries(node, name, [&](quint32 p) {
        visit_values(p, [&](QByteArrayView v) {
            out.append(v);
            return true;
        });
        return true;
    });
    return out;
}

QByteArrayView SgfTree::first_value(quint32 node, QByteArrayView name) const {
    QByteArrayView out;
    bool found = false;
    visit_entries(node, name, [&](quint32 p) {
        visit_values(p, [&](QByteArrayView v) {
            // An empty value "[]" has to stay distinct from a missing one, so a value that exists
            // is never returned as a null view.
            out = v.isNull() ? QByteArrayView("", 0) : v;
            found = true;
            return false;
        });
        // An entry that gave no value passes the search on to the next one with the same
        // identifier.
        return !found;
    });
    return out;
}

QStringList SgfTree::text_values(quint32 node, QByteArrayView name) const {
    QStringList out;
    for (QByteArrayView v : values(node, name)) out.append(utf8_text(v));
    return out;
}

std::unique_ptr<SGFNode> SgfTree::to_sgf_node(quint32 root) const {
    auto make_properties = [&](quint32 node) {
        SgfProperties props;
        for (quint32 p = nodes_[node].first_property; p < property_end(node); ++p) {
            QStringList values;
            visit_values(p, [&](QByteArrayView v) {
                values.append(utf8_text(v));
                return true;
            });
            props.append(utf8_text(name_of(p)), std::move(values));
        }
        return props;
    };
    SgfNodeArena arena;
    auto top = arena.make(make_properties(root));
    std::vector<std::pair<quint32, SGFNode *>> stack{{root, top.get()}};
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        // Children are attached here in sibling order. The stack takes the last one first, which
        // changes only when each subtree is filled, not the order of the children.
        for (quint32 c = first_child(from); c != NONE; c = next_sibling(c))
            stack.emplace_back(c, to->add_child(arena.make(make_properties(c))));
    }
    return top;
}

// Counts capacities rather than sizes, so room reserved but not used is included.
qsizetype SgfTree::memory_bytes() const {
    return static_cast<qsizetype>(
               nodes_.capacity() * sizeof(Node) + properties_.capacity() * sizeof(Property) +
               long_names_.capacity() * sizeof(long_names_[0]) + name_starts_.capacity() * sizeof(quint32) +
               sibling_bits_.capacity() * sizeof(quint64) +
               (sibling_ranks_.capacity() + siblings_.capacity() + roots_.capacity() + sorted_entries_.capacity()) *
                   sizeof(quint32) +
               indexed_nodes_.capacity() * sizeof(IndexedNode)) +
           unescaped_.capacity();
}

} // namespace eklo::shared
