#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"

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

// Long property lists keep a hash index; it must follow every change of the list.
TEST(SgfProperties, LongListsFindAppendRemoveAndRename) {
    SgfProperties props;
    for (int k = 0; k < 500; ++k) props.append(QStringLiteral("P%1").arg(k), QString::number(k));
    props.append(QStringLiteral("P7"), QStringLiteral("again"));
    EXPECT_EQ(props.size(), 500);
    EXPECT_EQ(props.value(u"P7"), (QStringList{"7", "again"}));
    EXPECT_EQ(props.first(u"P499"), "499");
    EXPECT_FALSE(props.contains(u"P500"));

    EXPECT_TRUE(props.remove(u"P0"));
    EXPECT_FALSE(props.contains(u"P0"));
    EXPECT_EQ(props.first(u"P1"), "1");
    EXPECT_EQ(props.names().first(), "P1");

    const SgfProperties copy = props; // a shared copy keeps what it saw
    for (SgfProperty &p : props) {
        if (p.name == u"P1") p.name = QStringLiteral("Q1");
    }
    EXPECT_FALSE(props.contains(u"P1"));
    EXPECT_EQ(props.first(u"Q1"), "1");
    props.set(QStringLiteral("P2"), {QStringLiteral("x")});
    props.append(QStringLiteral("NEW"), QStringLiteral("n"));
    EXPECT_EQ(props.first(u"P2"), "x");
    EXPECT_EQ(props.first(u"NEW"), "n");
    EXPECT_EQ(props.first(u"Q1"), "1");
    EXPECT_EQ(copy.first(u"P1"), "1");
    EXPECT_FALSE(copy.contains(u"Q1"));

    // Looking up while a loop renames: a name changed after a look-up of the same loop is found.
    for (SgfProperty &p : props) {
        if (p.name == u"P3") {
            EXPECT_TRUE(props.contains(u"P3"));
            p.name = QStringLiteral("Q3");
            EXPECT_EQ(props.first(u"Q3"), "3");
            EXPECT_FALSE(props.contains(u"P3"));
        }
        EXPECT_EQ(props.find(p.name), &p.values);
    }
    EXPECT_EQ(props.first(u"Q3"), "3");

    // A node read with many identifiers finds each of them.
    QString node;
    for (int k = 0; k < 2000; ++k) {
        node += QString(QChar(u'A' + k % 26)) + QChar(u'A' + k / 26 % 26) + QChar(u'A' + k / 676);
        node += QStringLiteral("[%1]").arg(k);
    }
    const SgfProperties read = SGFParser::parse_properties(node);
    EXPECT_EQ(read.size(), 2000);
    EXPECT_EQ(read.first(u"AAA"), "0");
    EXPECT_EQ(read.first(u"LMB"), QString::number(11 + 12 * 26 + 1 * 676));
}

// The nodes of a read or copied tree share their arena's blocks: a subtree moved out lives on after
// the tree it came from is gone, and nodes of arenas and of the heap mix in one tree. (Under the
// sanitizers a block given back too early is a use after free.)
TEST(SgfNodeArena, NodesOutliveTheirTreeAndMixWithHeapNodes) {
    std::unique_ptr<SGFNode> kept;
    std::unique_ptr<SGFNode> copy;
    {
        std::unique_ptr<SGFNode> root = SGFParser().parse_tree(
            u"(;GM[1]SZ[19];B[pd]C[first](;W[dd]C[kept];B[pp])(;W[dp];B[qq]C[end]))");
        ASSERT_TRUE(root);
        SGFNode &first = *root->children.front();
        copy = first.clone();
        kept = std::move(first.children.front());
        first.children.erase(first.children.begin());
        kept->parent = nullptr;
        kept->children.front()->add_child(node("heap"));
        first.add_child(node("heap too"));
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->properties.first(u"C"), "kept");
    EXPECT_EQ(kept->children.front()->properties.first(u"B"), "pp");
    EXPECT_EQ(names(kept->children.front()->children), QStringList{"heap"});
    kept.reset();
    ASSERT_EQ(copy->children.size(), 2u);
    EXPECT_EQ(copy->properties.first(u"C"), "first");
    EXPECT_EQ(copy->children.back()->children.front()->properties.first(u"C"), "end");
    // The copy's own arena: its nodes stay whole when the first ones go.
    copy->children.erase(copy->children.begin());
    EXPECT_EQ(copy->children.front()->properties.first(u"W"), "dp");
    SgfNodeArena arena;
    std::unique_ptr<SGFNode> made = arena.make(SgfProperties{{"N", {"made"}}});
    made->add_child(arena.make(SgfProperties{{"N", {"child"}}}));
    copy->add_child(std::move(made));
    copy.reset();
}
