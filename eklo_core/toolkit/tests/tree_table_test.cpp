/*
 * Drives a TreeTable through one small tree, root with children a and b, and a1 below a, checking
 * structure, selection, mouse input, tags and bulk changes. Rows are addressed by string iids,
 * with "" standing for the top level. The fixture counts select events in selects, which tests
 * compare or reset around a change. SetUp leaves the tree empty, so each test calls fill() before
 * it names a row.
 */
#include "eklo_core/toolkit/tree_table.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {
struct TreeTest : ::testing::Test {
    // The final true adds a column for the row text, so "move" is column 1 and "comment" column 2.
    // With false, the first listed column is also the first shown.
    TreeTable tree{{{"move", "Move", 60}, {"comment", "Comment", 200, 40, true}}, true};
    int selects = 0;
    void SetUp() override {
        tree.resize(400, 300);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        tree.on_select(&tree, [this] { ++selects; });
    }
    void fill() {
        tree.insert("", -1, "root", "Root", {"", "start"});
        tree.insert("root", -1, "a", "A", {"B C3", "main line"});
        tree.insert("root", -1, "b", "B", {"W D4", "variation"});
        tree.insert("a", -1, "a1", "A1", {"W R16", ""});
        // The mouse tests need the rectangles of a and b, which are laid out only under an open
        // root. a stays folded, so a1 is not visible.
        tree.set_open("root", true);
    }
};
} // namespace

TEST_F(TreeTest, RowsByIidWithValuesAndStructure) {
    fill();
    EXPECT_EQ(tree.children(), QStringList{"root"});
    EXPECT_EQ(tree.children("root"), (QStringList{"a", "b"}));
    EXPECT_EQ(tree.parent_of("a1"), "a");
    EXPECT_EQ(tree.value("b", "move"), "W D4");
    EXPECT_EQ(tree.values("a"), (QStringList{"B C3", "main line"}));
    EXPECT_EQ(tree.text("a"), "A");
    tree.set_value("a", "comment", "Лучший ход ❶");
    EXPECT_EQ(tree.value("a", "comment"), "Лучший ход ❶");
    // An empty iid asks for a generated one; index 0 puts the row before a.
    const QString generated = tree.insert("root", 0, "", "new");
    EXPECT_EQ(generated, "I001");
    EXPECT_EQ(tree.index_of(generated), 0);
    // An iid is unique in the whole tree, not just among siblings: a sits under root, yet the top
    // level refuses it too.
    EXPECT_THROW(tree.insert("", -1, "a", "again"), eklo::core::ValueError);
    EXPECT_THROW(tree.value("zz", "move"), eklo::core::KeyError);
    EXPECT_THROW(tree.value("a", "nope"), eklo::core::KeyError);
    tree.move("b", "", 0);
    EXPECT_EQ(tree.children(), (QStringList{"b", "root"}));
    // a1 lies inside root, so this move would close a loop.
    EXPECT_THROW(tree.move("root", "a1", 0), eklo::core::ValueError);
    tree.remove({"a"});
    EXPECT_FALSE(tree.exists("a1")); // with its children
    // The comparator says whether x goes before y; with >, "Root" comes before "B".
    tree.sort_rows("", [this](const QString &x, const QString &y) { return tree.text(x) > tree.text(y); });
    EXPECT_EQ(tree.children(), (QStringList{"root", "b"}));
}

TEST_F(TreeTest, SelectHandlersRunForEveryChangeUnlessToldNot) {
    fill();
    tree.selection_set({"a"});
    EXPECT_EQ(selects, 1);
    tree.selection_set({"a"}); // no change, no event
    EXPECT_EQ(selects, 1);
    tree.selection_set({"b"}, Notify::No);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(tree.selection(), QStringList{"b"});
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.row_rect("a").center());
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(tree.selection(), QStringList{"a"});
    tree.set_select_mode(SelectMode::Extended);
    // The count goes from 2 to 4 over this call and selection_remove, so adding two rows together
    // is one event.
    tree.selection_add({"b", "root"});
    EXPECT_EQ(tree.selection(), (QStringList{"root", "a", "b"})); // in row order
    tree.selection_remove({"a"});
    EXPECT_EQ(selects, 4);
}

TEST_F(TreeTest, ClicksHeadingsAndIdentify) {
    fill();
    QStringList log;
    tree.on_double_click(&tree, [&log](const QString &iid, const QString &col) { log << "double " + iid + " " + col; });
    tree.on_right_click(&tree, [&log](const QString &iid, const QPoint &) { log << "right " + iid; });
    tree.on_heading_click(&tree, [&log](const QString &col) { log << "heading " + col; });
    const QRect b = tree.row_rect("b");
    EXPECT_EQ(tree.identify_row(b.center().y()), "b");
    // The three visible rows do not fill the viewport, so a point near its bottom hits none.
    EXPECT_EQ(tree.identify_row(tree.viewport()->height() - 2), "");
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, b.center());
    QTest::mouseClick(tree.header()->viewport(), Qt::LeftButton, {},
                      QPoint(tree.header()->sectionPosition(1) + 5, tree.header()->height() / 2));
    // The plain left click on b leaves no entry.
    EXPECT_EQ(log, (QStringList{"double b " + tree.identify_column(b.center().x()), "right b", "heading move"}));
    EXPECT_EQ(tree.identify_column(tree.header()->sectionPosition(2) + 5), "comment");
}

TEST_F(TreeTest, RowTagsColourRows) {
    fill();
    RowStyle solved;
    solved.foreground = QColor("#008000");
    tree.set_row_tags("a", {"solved"});
    // The row got its tag before the tag had a style, so tag_configure has to restyle rows that
    // already carry it.
    tree.tag_configure("solved", solved);
    EXPECT_EQ(tree.row("a")->foreground(1).color(), QColor("#008000"));
    tree.set_row_tags("a", {});
    // An unset role, rather than a default colour, lets the view fall back to its palette.
    EXPECT_EQ(tree.row("a")->data(1, Qt::ForegroundRole), QVariant());
    TreeTable list({{"name", "Name"}}, false);
    list.insert("", -1, "x", "", {"only"});
    EXPECT_EQ(list.values("x"), QStringList{"only"});
    EXPECT_EQ(list.identify_column(5), "name");
}

TEST_F(TreeTest, ManyRowsAtOnceGoInAndOutInOrder) {
    fill();
    tree.set_open("a", true);
    const QStringList ids = tree.insert_rows("root", 1, {{"m0", "M0", {"B A1", ""}, {}}, {"", "M1", {"W B2"}, {"x"}}});
    EXPECT_EQ(ids, (QStringList{"m0", "I001"}));
    EXPECT_EQ(tree.children("root"), (QStringList{"a", "m0", "I001", "b"}));
    EXPECT_EQ(tree.value("I001", "move"), "W B2");
    EXPECT_EQ(tree.row_tags("I001"), QStringList{"x"});
    // A taken iid, or one twice in the list, inserts nothing.
    EXPECT_THROW(tree.insert_rows("root", -1, {{"m2", "M2"}, {"b", "again"}}), eklo::core::ValueError);
    EXPECT_THROW(tree.insert_rows("root", -1, {{"m2", "M2"}, {"m2", "M2"}}), eklo::core::ValueError);
    // m2 was acceptable by itself and came first in both lists, so the whole list must be checked
    // before any row goes in.
    EXPECT_FALSE(tree.exists("m2"));
    EXPECT_EQ(tree.children("root").size(), 4);

    // Siblings taken together: the rows that stay keep their unfolding and selection, and the
    // select handlers hear of nothing, since the selection did not change.
    tree.selection_set({"a1"});
    // The selection_set above has raised the count itself.
    selects = 0;
    const QList<QTreeWidgetItem *> taken = tree.take_rows({"I001", "m0"});
    ASSERT_EQ(taken.size(), 2);
    // I001 stood below m0 in the tree but was asked for first.
    EXPECT_EQ(taken[0]->text(0), "M1"); // in the order asked for
    EXPECT_FALSE(tree.exists("m0"));
    EXPECT_EQ(tree.children("root"), (QStringList{"a", "b"}));
    EXPECT_TRUE(tree.is_open("a"));
    EXPECT_EQ(tree.selection(), QStringList{"a1"});
    EXPECT_EQ(selects, 0);
    // Put back elsewhere, with their iids again.
    tree.put_rows("b", 0, {taken[1], taken[0]});
    EXPECT_EQ(tree.children("b"), (QStringList{"m0", "I001"}));
    EXPECT_EQ(tree.parent_of("m0"), "b");
    // The copy carries the iid of a1, which is still in the tree.
    EXPECT_THROW(tree.put_rows("", -1, {new QTreeWidgetItem(*tree.row("a1"))}), eklo::core::ValueError);

    // Removing the selected row among many tells the select handlers once.
    tree.selection_set({"m0"});
    selects = 0;
    tree.remove({"m0", "I001"});
    EXPECT_EQ(selects, 1);
    EXPECT_FALSE(tree.selection().contains("m0"));
    EXPECT_TRUE(tree.children("b").isEmpty());
    // Rows of different parents, and a row listed with its parent, go one by one.
    tree.remove({"a1", "b", "a"});
    EXPECT_EQ(tree.children("root"), QStringList{});
    EXPECT_FALSE(tree.exists("a1"));
}
