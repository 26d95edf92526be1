#pragma once
// A compact, read-only SGF game tree read straight from a file's bytes, for code that reads many or
// very large records (databases, pattern search, imports). It is read by the same reading core and
// lenient rules as SGFParser::parse_tree, but keeps nodes, properties and values in three flat
// arrays: a value is a span of the file's bytes (implicitly shared, never copied) unless it needed
// unescaping, and a bare move node takes 28 bytes. Values are UTF-8.
//
// Nodes are numbered in file order, so a node's first child is the node after it. A repeated
// identifier in one node keeps one entry per occurrence; values() gathers them in order. Look-ups by
// identifier take constant time for any node: identifiers are numbered for the whole tree, and a
// node with many entries has them sorted by identifier beside it.
#include "eklo_shared/sgf/sgf_node.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace eklo::shared {

class SgfTree {
public:
    static constexpr quint32 NONE = 0xFFFFFFFFu;

    // UTF-8 (or ASCII) bytes; nothing is decoded or checked. Files of 2 GiB and more give an
    // empty tree.
    static SgfTree from_utf8(const QByteArray &bytes);
    // Bytes in any charset the reader knows: byte-order mark, else the root's CA, else UTF-8 when
    // valid and Latin-1 otherwise. Text in another charset is decoded to UTF-8 first. The errors
    // of decode_sgf_bytes pass through.
    static SgfTree from_bytes(const QByteArray &bytes);

    qsizetype node_count() const { return static_cast<qsizetype>(nodes_.size()); }
    // The roots of the file's game trees, in file order.
    const std::vector<quint32> &roots() const { return roots_; }
    quint32 parent(quint32 node) const { return nodes_[node].parent; }
    quint32 first_child(quint32 node) const;
    quint32 next_sibling(quint32 node) const { return nodes_[node].next_sibling; }
    qsizetype child_count(quint32 node) const;

    // Property entries of a node in file order (a repeated identifier has one entry each time).
    qsizetype property_count(quint32 node) const;
    QByteArrayView property_name(quint32 node, qsizetype entry) const;
    QList<QByteArrayView> entry_values(quint32 node, qsizetype entry) const;

    bool has_property(quint32 node, QByteArrayView name) const;
    // The values of the identifier (all its entries, in order); empty without it.
    QList<QByteArrayView> values(quint32 node, QByteArrayView name) const;
    // The first value, or a null view without one.
    QByteArrayView first_value(quint32 node, QByteArrayView name) const;
    QStringList text_values(quint32 node, QByteArrayView name) const;

    // The same tree as SGFNode records (what SGFParser::parse_tree gives for the decoded text).
    std::unique_ptr<SGFNode> to_sgf_node(quint32 root) const;

    // Bytes held by the arrays and the unescaped values (the shared file bytes not counted).
    qsizetype memory_bytes() const;

private:
    friend class SgfTreeSink;

    struct Node {
        quint32 parent;
        quint32 next_sibling;
        quint32 first_property;
    };
    struct Property {
        quint32 name;
        quint32 first_value;
    };
    struct Span {
        quint32 offset; // the top bit: in unescaped_
        quint32 length;
    };
    static constexpr quint32 UNESCAPED = 0x80000000u;

    quint32 property_end(quint32 node) const;
    quint32 value_end(quint32 property) const;
    QByteArrayView span(const Span &s) const;
    QByteArrayView name_of(quint32 property) const { return names_[properties_[property].name]; }
    // The entries of the node with the identifier: property indexes, in file order.
    template <class Visit>
    void visit_entries(quint32 node, QByteArrayView name, Visit visit) const;
    void index_large_nodes();

    QByteArray bytes_;
    QByteArray unescaped_;
    std::vector<Node> nodes_;
    std::vector<Property> properties_;
    std::vector<Span> values_;
    QList<QByteArray> names_;
    QHash<QByteArray, quint32> name_ids_;
    std::vector<quint32> roots_;
    // Nodes with many entries ({node, start in sorted_entries_}, by node) and their entries sorted
    // by identifier, then by file order.
    struct IndexedNode {
        quint32 node;
        quint32 from;
    };
    std::vector<IndexedNode> indexed_nodes_;
    std::vector<quint32> sorted_entries_;
};

} // namespace eklo::shared
