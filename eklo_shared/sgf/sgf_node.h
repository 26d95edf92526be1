#pragma once
// SGF game tree nodes. SgfNodeView is the read-only face that tree walkers (frame replay,
// variation paths, the writer) take, so that a node of another parser can be walked the same
// way. SGFNode is the core's own mutable node; it owns its children.
//
// The nodes of a tree as the reader builds it (or as clone copies it) come from the blocks of one
// SgfNodeArena instead of one heap block each: a large tree held tens of millions of small blocks,
// and freeing them cost twice the reading. A node of an arena is still owned and deleted one by
// one like any other; the blocks go back in one go when the last node made from them is gone, so
// a subtree moved into another tree keeps its blocks alive while it lives.
#include "eklo_shared/sgf/sgf_children.h"
#include "eklo_shared/sgf/sgf_properties.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace eklo::shared {

class SgfNodeView {
public:
    virtual ~SgfNodeView() = default;
    virtual const SgfProperties &node_properties() const = 0;
    virtual qsizetype child_count() const = 0;
    // 0 <= index < child_count(); the first child continues the line, later ones are variations.
    virtual const SgfNodeView &child_view(qsizetype index) const = 0;
};

class SgfNodeBlocks;

class SGFNode final : public SgfNodeView {
public:
    SGFNode() = default;
    explicit SGFNode(SgfProperties properties_) : properties(std::move(properties_)) {}
    // Frees the subtree without recursion, so trees of any depth are safe to drop.
    ~SGFNode() override;
    SGFNode(const SGFNode &) = delete;
    SGFNode &operator=(const SGFNode &) = delete;

    SgfProperties properties;
    SgfChildren children; // owning, in file order
    SGFNode *parent = nullptr;

    // Appends the child, sets its parent and returns it.
    SGFNode *add_child(std::unique_ptr<SGFNode> child);
    SGFNode *add_child(SgfProperties child_properties = {});
    // The values, or nullptr without the property.
    const QStringList *get_property(QStringView name) const { return properties.find(name); }

    // A deep copy of this node and its subtree (without a parent), made without recursion, in an
    // arena of its own.
    std::unique_ptr<SGFNode> clone() const;

    const SgfProperties &node_properties() const override { return properties; }
    qsizetype child_count() const override { return static_cast<qsizetype>(children.size()); }
    const SgfNodeView &child_view(qsizetype index) const override { return *children[static_cast<size_t>(index)]; }

    // Gives a node of an arena back to its blocks, any other node back to the heap.
    void operator delete(SGFNode *node, std::destroying_delete_t);

private:
    friend class SgfNodeArena;
    SgfNodeBlocks *blocks_ = nullptr; // the blocks the node was made in, or null for a heap node
};

// Makes the nodes of one tree in shared blocks. Not for use by several threads at once; the nodes
// it made may be deleted anywhere, and outlive it.
class SgfNodeArena {
public:
    SgfNodeArena() = default;
    ~SgfNodeArena();
    SgfNodeArena(const SgfNodeArena &) = delete;
    SgfNodeArena &operator=(const SgfNodeArena &) = delete;

    std::unique_ptr<SGFNode> make(SgfProperties properties = {});

private:
    SgfNodeBlocks *blocks_ = nullptr; // made with the first node
};

} // namespace eklo::shared
