#include "eklo_core/toolkit/tree_table.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {
struct TreeTest : ::testing::Test {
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
    const QString generated = tree.insert("root", 0, "", "new");
    EXPECT_EQ(generated, "I001");
    EXPECT_EQ(tree.index_of(generated), 0);
    EXPECT_THROW(tree.insert("", -1, "a", "again"), eklo::core::ValueError);
    EXPECT_THROW(tree.value("zz", "move"), eklo::core::KeyError);
    EXPECT_THROW(tree.value("a", "nope"), eklo::core::KeyError);
    tree.move("b", "", 0);
    EXPECT_EQ(tree.children(), (QStringList{"b", "root"}));
    EXPECT_THROW(tree.move("root", "a1", 0), eklo::core::ValueError);
    tree.remove({"a"});
    EXPECT_FALSE(tree.exists("a1")); // with its children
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
    EXPECT_EQ(tree.identify_row(tree.viewport()->height() - 2), "");
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, b.center());
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, b.center());
    QTest::mouseClick(tree.header()->viewport(), Qt::LeftButton, {},
                      QPoint(tree.header()->sectionPosition(1) + 5, tree.header()->height() / 2));
    EXPECT_EQ(log, (QStringList{"double b " + tree.identify_column(b.center().x()), "right b", "heading move"}));
    EXPECT_EQ(tree.identify_column(tree.header()->sectionPosition(2) + 5), "comment");
}

TEST_F(TreeTest, RowTagsColourRows) {
    fill();
    RowStyle solved;
    solved.foreground = QColor("#008000");
    tree.set_row_tags("a", {"solved"});
    tree.tag_configure("solved", solved);
    EXPECT_EQ(tree.row("a")->foreground(1).color(), QColor("#008000"));
    tree.set_row_tags("a", {});
    EXPECT_EQ(tree.row("a")->data(1, Qt::ForegroundRole), QVariant());
    TreeTable list({{"name", "Name"}}, false);
    list.insert("", -1, "x", "", {"only"});
    EXPECT_EQ(list.values("x"), QStringList{"only"});
    EXPECT_EQ(list.identify_column(5), "name");
}
