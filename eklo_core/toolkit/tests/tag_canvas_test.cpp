/*
 * Checks a canvas whose items are addressed by number or by tag, where one tag can name several
 * items and a number written as a string works like a tag. The tests create items, change them
 * through those names and read the result back from the canvas or from the Qt items behind it.
 * Mouse events are sent to the viewport, and handlers get canvas coordinates, so view_point() or
 * the scroll offset links the two.
 */
#include "eklo_core/toolkit/tag_canvas.h"

#include <QAbstractGraphicsShapeItem>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

namespace {
struct CanvasTest : ::testing::Test {
    TagCanvas canvas;
    void SetUp() override {
        canvas.resize(300, 200);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }
};

ItemStyle tagged(QStringList tags, std::optional<QColor> fill = std::nullopt) {
    ItemStyle s;
    s.tags = std::move(tags);
    s.fill = fill;
    return s;
}
} // namespace

TEST_F(CanvasTest, ItemsHaveIdsTagsAndStackInCreationOrder) {
    const int a = canvas.create_rectangle(10, 10, 50, 50, tagged({"diagram_0", "box"}, Qt::white));
    const int b = canvas.create_oval(30, 30, 70, 70, tagged({"diagram_1", "box"}));
    const int c = canvas.create_line({{0, 0}, {100, 100}}, tagged({"last_move_marker"}));
    EXPECT_LT(a, b);
    EXPECT_EQ(canvas.find_withtag("box"), (QList<int>{a, b}));
    EXPECT_EQ(canvas.find_withtag(QString::number(c)), QList<int>{c});
    EXPECT_EQ(canvas.find_withtag("all").size(), 3);
    EXPECT_EQ(canvas.find_topmost({40, 40}), c); // on the line, created last
    EXPECT_EQ(canvas.find_topmost({20, 12}), a);
    // The point lies inside the rectangle and the oval but beside the diagonal line. The oval wins
    // although it has no fill, so its inside counts as a hit, not just its outline.
    EXPECT_EQ(canvas.find_topmost({45, 40}), b);
    canvas.raise(QString::number(a));
    EXPECT_EQ(canvas.find_topmost({45, 40}), a);
    canvas.lower(QString::number(a));
    EXPECT_EQ(canvas.find_withtag("box"), (QList<int>{a, b}));
    EXPECT_EQ(canvas.find_topmost({45, 40}), b);
    EXPECT_EQ(canvas.find_overlapping({0, 0, 12, 12}), (QList<int>{a, c}));
    canvas.addtag(QString::number(c), "box");
    canvas.dtag(QString::number(a), "box");
    EXPECT_EQ(canvas.gettags(c), (QStringList{"last_move_marker", "box"}));
    // The tag has moved from a to c by now, so b and c are deleted and a stays.
    canvas.delete_items("box");
    EXPECT_EQ(canvas.find_withtag("all"), QList<int>{a});
    canvas.delete_items("all");
    EXPECT_EQ(canvas.item_count(), 0);
}

TEST_F(CanvasTest, BoundingBoxMoveAndTextAnchors) {
    const int r = canvas.create_rectangle(10, 20, 30, 60, tagged({"r"}));
    // The four numbers of create_rectangle() are two corners, not a corner and a size: the box
    // runs from 10 to 30 across and from 20 to 60 down. The tolerance of 1 leaves room for the
    // outline's width.
    auto box = canvas.bbox("r");
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->left(), 10, 1);
    EXPECT_NEAR(box->bottom(), 60, 1);
    canvas.move("r", 5, -5);
    EXPECT_NEAR(canvas.bbox(QString::number(r))->top(), 15, 1);
    // A tag that matches nothing gives an empty result, not an empty rectangle.
    EXPECT_FALSE(canvas.bbox("nothing"));
    ItemStyle nw;
    nw.anchor = Qt::AlignLeft | Qt::AlignTop;
    nw.tags = {"label"};
    canvas.create_text({100, 100}, "A", nw);
    EXPECT_NEAR(canvas.bbox("label")->topLeft().x(), 100, 0.5);
    EXPECT_NEAR(canvas.bbox("label")->topLeft().y(), 100, 0.5);
    // With no anchor set, the point given is the middle of the text.
    ItemStyle centre;
    centre.tags = {"centred"};
    canvas.create_text({100, 100}, "WWW", centre);
    EXPECT_NEAR(canvas.bbox("centred")->center().x(), 100, 1);
    // The shorter text has to be placed around its point again; keeping the old left edge would
    // move the middle to the left of 100.
    canvas.set_text("centred", "W");
    EXPECT_NEAR(canvas.bbox("centred")->center().x(), 100, 1);
}

TEST_F(CanvasTest, BindingsReceiveCanvasCoordinatesAndRebindingReplaces) {
    // The region must be larger than the window, or the scroll bar would have no range and could
    // not take the value 100.
    canvas.set_scroll_region({0, 0, 1000, 1000});
    canvas.verticalScrollBar()->setValue(100);
    std::vector<QPointF> presses;
    int replaced = 0;
    canvas.bind(CanvasEvent::Press, [&replaced](const CanvasHit &) { ++replaced; });
    canvas.bind(CanvasEvent::Press, [&presses](const CanvasHit &h) { presses.push_back(h.pos); });
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(20, 30));
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(replaced, 0);
    EXPECT_NEAR(presses[0].x(), 20, 1);
    EXPECT_NEAR(presses[0].y(), 130, 1); // scrolling included
    EXPECT_EQ(canvas.binding_count(), 1);
}

TEST_F(CanvasTest, TagBindingsRunForTheItemUnderThePointer) {
    const int stone = canvas.create_oval(40, 40, 60, 60, tagged({"stone"}, Qt::black));
    QStringList log;
    canvas.tag_bind("stone", CanvasEvent::Press,
                    [&log](const CanvasHit &h) { log << QString("stone %1").arg(h.item); });
    // One press on the stone reaches both handlers, the tag's first and then the canvas's, with
    // the same item number. A press on empty ground reaches the canvas handler alone, with item 0.
    canvas.bind(CanvasEvent::Press, [&log](const CanvasHit &h) { log << QString("canvas %1").arg(h.item); });
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.view_point({50, 50}));
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.view_point({150, 150}));
    EXPECT_EQ(log, (QStringList{QString("stone %1").arg(stone), QString("canvas %1").arg(stone), "canvas 0"}));
}

TEST_F(CanvasTest, ResizeReportsTheNewSizeAndTheRegionFollowsIt) {
    QSize seen;
    canvas.on_resize([&seen](QSize s) { seen = s; });
    canvas.resize(400, 250);
    QTest::qWait(10);
    // The size reported is that of the viewport, which is the area items are drawn in, not that of
    // the whole widget.
    EXPECT_EQ(seen, canvas.viewport()->size());
    EXPECT_EQ(canvas.scene()->sceneRect(), QRectF(QPointF(0, 0), QSizeF(canvas.viewport()->size())));
    canvas.create_rectangle(0, 0, 900, 50);
    canvas.scroll_region_to_items();
    EXPECT_GE(canvas.scene()->sceneRect().width(), 900);
}

TEST_F(CanvasTest, EmbeddedWidgetsAndColours) {
    auto *button = new QPushButton("Go");
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    ItemStyle nw;
    nw.anchor = Qt::AlignLeft | Qt::AlignTop;
    canvas.create_widget({20, 20}, button, nw);
    QTest::qWait(10);
    // The button's top left corner is anchored at 20, 20, so this press lands five pixels inside
    // it and has to pass through the canvas to the button.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.view_point({25, 25}));
    EXPECT_EQ(clicks, 1);
    const int r = canvas.create_rectangle(0, 0, 5, 5, tagged({"r"}, Qt::white));
    canvas.set_fill("r", Qt::red);
    canvas.set_outline("r", Qt::blue);
    auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(canvas.item(r));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->brush().color(), QColor(Qt::red));
    EXPECT_EQ(shape->pen().color(), QColor(Qt::blue));
}

TEST(TagCanvasFill, HalfStippleLetsTheBoardShowThrough) {
    TagCanvas canvas;
    canvas.resize(100, 100);
    canvas.set_background(Qt::white);
    ItemStyle stipple;
    stipple.fill = QColor("gray");
    stipple.fill_pattern = Qt::Dense4Pattern;
    const int rect = canvas.create_rectangle(0, 0, 40, 40, stipple);
    // Fields not named keep their defaults, which is how this item shows that a fill without a
    // pattern is solid.
    const int solid = canvas.create_rectangle(50, 50, 90, 90, ItemStyle{.fill = QColor("gray")});
    // The cast is unchecked and holds because both numbers belong to rectangles, which are shape
    // items.
    const auto brush_of = [&](int id) { return static_cast<QAbstractGraphicsShapeItem *>(canvas.item(id))->brush(); };
    EXPECT_EQ(brush_of(rect).style(), Qt::Dense4Pattern);
    EXPECT_EQ(brush_of(rect).color(), QColor("gray"));
    EXPECT_EQ(brush_of(solid).style(), Qt::SolidPattern);
}
