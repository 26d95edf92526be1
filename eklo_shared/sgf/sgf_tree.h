#pragma once
// A compact, read-only SGF game tree read straight from a file's bytes, for code that reads many or
// very large records (databases, pattern search, imports). It is read by the same reading core and
// lenient rules as SGFParser::parse_tree, but keeps nodes and properties in flat arrays over the
// file's bytes (implicitly shared, never copied): a node takes its parent and its first property
// (8 bytes), a property its identifier's number and where its values start in the file (6 bytes);
// values are read off the file when asked for, and only those that needed unescaping are kept apart.
// A bare move node takes 14 bytes, and a node's next sibling is kept only for nodes that have one.
// Values are UTF-8.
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

    // UTF-8 (or ASCII) bytes; nothing is decoded or checked. Files of 1 GiB and more give an empty
    // tree.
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
    quint32 next_sibling(quint32 node) const;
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
        quint32 first_property;
    };
    // Where the values start: the offset of the first "[" in the file, or (the top bit set) of the
    // property's record in unescaped_. Kept in 16-bit halves so that a property takes 6 bytes.
    struct Property {
        quint16 at_low;
        quint16 at_high;
        quint16 name; // LONG_NAME: the number is in long_names_
        quint32 at() const { return at_low | static_cast<quint32>(at_high) << 16; }
    };
    static constexpr quint32 UNESCAPED = 0x80000000u;
    static constexpr quint32 LONG_NAME = 0xFFFFu;
    static constexpr quint32 INDEXED_FROM = 16;  // entries; smaller nodes compare identifier numbers in turn
    static constexpr quint32 NAMES_SCANNED = 32; // identifiers; a tree with more of them hashes them

    quint32 property_end(quint32 node) const;
    quint32 name_id(quint32 property) const;
    QByteArrayView name_text(quint32 id) const {
        return QByteArrayView(name_bytes_).sliced(name_starts_[id], name_starts_[id + 1] - name_starts_[id]);
    }
    QByteArrayView name_of(quint32 property) const { return name_text(name_id(property)); }
    // The number of an identifier, or NONE when the tree has none such.
    quint32 find_name(QByteArrayView name) const;
    // Calls visit(QByteArrayView) for each value of the property in order, until it returns false.
    template <class Visit>
    void visit_values(quint32 property, Visit visit) const;
    // The entries of the node with the identifier: property indexes, in file order.
    template <class Visit>
    void visit_entries(quint32 node, QByteArrayView name, Visit visit) const;
    void index_large_nodes(const std::vector<quint32> &large_nodes);

    QByteArray bytes_;
    quint32 text_end_ = 0; // values are read up to here (trailing blanks are no part of the text)
    // Per property with an escaped value: the number of values, then each value's length and its
    // unescaped bytes (32-bit numbers in native order).
    QByteArray unescaped_;
    std::vector<Node> nodes_;
    std::vector<Property> properties_;
    std::vector<std::pair<quint32, quint32>> long_names_; // {property, name number}, by property
    // Bit n: node n has a next sibling; its sibling is siblings_[rank of n], where the rank is
    // sibling_ranks_ of the word plus the bits set before n in it.
    std::vector<quint64> sibling_bits_;
    std::vector<quint32> sibling_ranks_;
    std::vector<quint32> siblings_;
    // The identifiers one after the other, each from its start to the next one's.
    QByteArray name_bytes_;
    std::vector<quint32> name_starts_{0};
    QHash<QByteArray, quint32> name_ids_; // only for trees with many identifiers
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
