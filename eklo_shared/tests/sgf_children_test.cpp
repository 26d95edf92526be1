#include "eklo_shared/sgf/sgf_node.h"

#include <gtest/gtest.h>

using namespace eklo::shared;

namespace {

std::unique_ptr<SGFNode> node(const char *name) { return std::make_unique<SGFNode>(SgfProperties{{"N", {name}}}); }

QStringList names(const SgfChildren &children) {
    QStringList out;
    for (const auto &child : children) out.append(child->properties.first(u"N"));
    return out;
}

} // namespace

TEST(SgfChildren, GrowsFromTheInlineSlotAndKeepsOrder) {
    SgfChildren children;
    EXPECT_TRUE(children.empty());
    EXPECT_EQ(children.begin(), children.end());
    children.push_back(node("a"));
    EXPECT_EQ(names(children), QStringList{"a"});
    children.push_back(node("c"));
    children.insert(children.begin() + 1, node("b"));
    children.insert(children.end(), node("d"));
    children.insert(children.begin(), node("0"));
    EXPECT_EQ(names(children), (QStringList{"0", "a", "b", "c", "d"}));
    EXPECT_EQ(children.front()->properties.first(u"N"), "0");
    EXPECT_EQ(children.back()->properties.first(u"N"), "d");
    EXPECT_EQ((*children.rbegin())->properties.first(u"N"), "d");
    children.erase(children.begin());
    children.erase(children.begin() + 2);
    EXPECT_EQ(names(children), (QStringList{"a", "b", "d"}));

    SgfChildren moved(std::move(children));
    EXPECT_TRUE(children.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(names(moved), (QStringList{"a", "b", "d"}));
    std::vector<std::unique_ptr<SGFNode>> list;
    list.push_back(node("x"));
    moved = std::move(list);
    EXPECT_EQ(names(moved), QStringList{"x"});
    SgfChildren single;
    single.push_back(node("y"));
    moved = std::move(single);
    EXPECT_EQ(names(moved), QStringList{"y"});
    moved.clear();
    EXPECT_TRUE(moved.empty());
}

TEST(SgfChildren, ParentsAndSubtreesThroughTheNode) {
    SGFNode root;
    SGFNode *a = root.add_child(SgfProperties{{"N", {"a"}}});
    SGFNode *b = root.add_child(SgfProperties{{"N", {"b"}}});
    a->add_child(SgfProperties{{"N", {"a1"}}});
    EXPECT_EQ(a->parent, &root);
    EXPECT_EQ(b->parent, &root);
    EXPECT_EQ(root.child_count(), 2);
    EXPECT_EQ(&root.child_view(1), b);
    const auto copy = root.clone();
    EXPECT_EQ(names(copy->children), (QStringList{"a", "b"}));
    EXPECT_EQ(copy->children[0]->children[0]->parent, copy->children[0].get());
}
