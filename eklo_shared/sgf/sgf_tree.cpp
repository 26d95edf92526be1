#include "eklo_shared/sgf/sgf_tree.h"

#include "eklo_shared/sgf/sgf_properties.h"

#include <QStringDecoder>

#include <algorithm>

namespace eklo::shared {

namespace {

// A value's text; a byte-order mark at its start is a character of the value, not a mark.
QString utf8_text(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

quint32 SgfTree::first_child(quint32 node) const {
    const quint32 next = node + 1;
    return next < nodes_.size() && nodes_[next].parent == node ? next : NONE;
}

qsizetype SgfTree::child_count(quint32 node) const {
    qsizetype count = 0;
    for (quint32 c = first_child(node); c != NONE; c = nodes_[c].next_sibling) ++count;
    return count;
}

quint32 SgfTree::property_end(quint32 node) const {
    return node + 1 < nodes_.size() ? nodes_[node + 1].first_property : static_cast<quint32>(properties_.size());
}

quint32 SgfTree::value_end(quint32 property) const {
    return property + 1 < properties_.size() ? properties_[property + 1].first_value
                                             : static_cast<quint32>(values_.size());
}

QByteArrayView SgfTree::span(const Span &s) const {
    if (s.offset & UNESCAPED) return QByteArrayView(unescaped_).sliced(s.offset & ~UNESCAPED, s.length);
    return QByteArrayView(bytes_).sliced(s.offset, s.length);
}

qsizetype SgfTree::property_count(quint32 node) const { return property_end(node) - nodes_[node].first_property; }

QByteArrayView SgfTree::property_name(quint32 node, qsizetype entry) const {
    return name_of(nodes_[node].first_property + static_cast<quint32>(entry));
}

QList<QByteArrayView> SgfTree::entry_values(quint32 node, qsizetype entry) const {
    const quint32 property = nodes_[node].first_property + static_cast<quint32>(entry);
    QList<QByteArrayView> out;
    for (quint32 v = properties_[property].first_value; v < value_end(property); ++v) out.append(span(values_[v]));
    return out;
}

namespace {
constexpr qsizetype INDEXED_FROM = 16; // entries; smaller nodes compare identifier numbers in turn
} // namespace

void SgfTree::index_large_nodes() {
    name_ids_.reserve(names_.size());
    for (qsizetype k = 0; k < names_.size(); ++k) name_ids_.insert(names_[k], static_cast<quint32>(k));
    for (quint32 node = 0; node < nodes_.size(); ++node) {
        const quint32 from = nodes_[node].first_property;
        const quint32 to = property_end(node);
        if (to - from < INDEXED_FROM) continue;
        indexed_nodes_.push_back({node, static_cast<quint32>(sorted_entries_.size())});
        const auto start = sorted_entries_.end() - sorted_entries_.begin();
        for (quint32 p = from; p < to; ++p) sorted_entries_.push_back(p);
        std::stable_sort(sorted_entries_.begin() + start, sorted_entries_.end(),
                         [&](quint32 a, quint32 b) { return properties_[a].name < properties_[b].name; });
    }
}

template <class Visit>
void SgfTree::visit_entries(quint32 node, QByteArrayView name, Visit visit) const {
    const auto found = name_ids_.constFind(QByteArray::fromRawData(name.data(), name.size()));
    if (found == name_ids_.constEnd()) return;
    const quint32 id = found.value();
    const quint32 from = nodes_[node].first_property;
    const quint32 to = property_end(node);
    if (to - from < INDEXED_FROM) {
        for (quint32 p = from; p < to; ++p) {
            if (properties_[p].name == id && !visit(p)) return;
        }
        return;
    }
    const auto indexed = std::lower_bound(indexed_nodes_.begin(), indexed_nodes_.end(), node,
                                          [](const IndexedNode &n, quint32 wanted) { return n.node < wanted; });
    const auto begin = sorted_entries_.begin() + indexed->from;
    const auto end = begin + (to - from);
    auto it = std::lower_bound(begin, end, id, [&](quint32 p, quint32 wanted) { return properties_[p].name < wanted; });
    for (; it != end && properties_[*it].name == id; ++it) {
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
        for (quint32 v = properties_[p].first_value; v < value_end(p); ++v) out.append(span(values_[v]));
        return true;
    });
    return out;
}

QByteArrayView SgfTree::first_value(quint32 node, QByteArrayView name) const {
    QByteArrayView out;
    visit_entries(node, name, [&](quint32 p) {
        if (properties_[p].first_value >= value_end(p)) return true;
        out = span(values_[properties_[p].first_value]);
        return false;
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
            for (quint32 v = properties_[p].first_value; v < value_end(p); ++v)
                values.append(utf8_text(span(values_[v])));
            props.append(utf8_text(name_of(p)), std::move(values));
        }
        return props;
    };
    auto top = std::make_unique<SGFNode>(make_properties(root));
    std::vector<std::pair<quint32, SGFNode *>> stack{{root, top.get()}};
    while (!stack.empty()) {
        const auto [from, to] = stack.back();
        stack.pop_back();
        for (quint32 c = first_child(from); c != NONE; c = nodes_[c].next_sibling)
            stack.emplace_back(c, to->add_child(make_properties(c)));
    }
    return top;
}

qsizetype SgfTree::memory_bytes() const {
    return static_cast<qsizetype>(nodes_.capacity() * sizeof(Node) + properties_.capacity() * sizeof(Property) +
                                  values_.capacity() * sizeof(Span) + roots_.capacity() * sizeof(quint32)) +
           unescaped_.capacity();
}

} // namespace eklo::shared
