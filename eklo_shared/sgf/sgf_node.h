#pragma once
// SGF game tree nodes. SgfNodeView is the read-only face that tree walkers (frame replay,
// variation paths, the writer) take, so that a node of another parser can be walked the same
// way. SGFNode is the core's own mutable node; it owns its children.
#include "eklo_shared/sgf/sgf_children.h"
#include "eklo_shared/sgf/sgf_properties.h"

#include <memory>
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

    // A deep copy of this node and its subtree (without a parent), made without recursion.
    std::unique_ptr<SGFNode> clone() const;

    const SgfProperties &node_properties() const override { return properties; }
    qsizetype child_count() const override { return static_cast<qsizetype>(children.size()); }
    const SgfNodeView &child_view(qsizetype index) const override { return *children[static_cast<size_t>(index)]; }
};

} // namespace eklo::shared
