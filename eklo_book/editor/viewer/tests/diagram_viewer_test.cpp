/*
 * Runs the diagram viewer window against an in-memory editor and checks what it shows and stores.
 * Two plain tests cover the functions behind the picture, one turning a box into whole pixels and
 * one fitting the cut-out to the canvas. The fixture's tests open a real window, pass it pages and
 * boxes, and read its labels, buttons and canvas back through a peer class. Window and test share
 * one host object, so a change to the host's image, page or boxes takes effect on the viewer's
 * next read. Delayed saves run on a virtual clock, so time passes for them when a test advances
 * it.
 */
#include "eklo_book/editor/viewer/diagram_viewer.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// An editor that hands out a fixed page image and records what the viewer stores.
class FakeHost : public DiagramViewerHost {
public:
    QJsonValue setting(const QString &key) const override { return settings.value(key); }
    // The attempt is counted before the failure switch is looked at, so writes includes refused
    // writes, while settings keeps the accepted values alone.
    bool set_setting(const QString &key, const QJsonValue &value) override {
        ++writes;
        if (fail_writes) return false;
        settings.insert(key, value);
        return true;
    }
    QImage page_image() const override { return image; }
    std::optional<int> current_page_index() const override { return page_index; }
    QList<QList<double>> detected_diagrams() const override { return detected; }
    // The pointer is kept for comparing identities; the host does not own the window.
    void detach_diagram_viewer(QWidget *window) override { detached = window; }

    QJsonObject settings;
    int writes = 0;
    bool fail_writes = false;
    QImage image;
    // Zero-based, and empty when the editor has no page. The viewer's own page number is one
    // higher: index 6 shows as page 7.
    std::optional<int> page_index;
    QList<QList<double>> detected;
    QWidget *detached = nullptr;
};

// A page whose every pixel tells its place: red = x, green = y (both modulo 256).
QImage numbered_page(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
    return image;
}

} // namespace

// Using declarations make the base's close and refresh handlers and its constructors callable from
// tests. The readers go to the viewer's own widgets, so a test sees the text and button states a
// user would see.
class DiagramViewerPeer : public DiagramViewer {
public:
    using DiagramViewer::_on_close;
    using DiagramViewer::_refresh_from_parent;
    using DiagramViewer::DiagramViewer;
    QString status() const { return status_label_->text(); }
    QString page_text() const { return page_label_->text(); }
    QString count_text() const { return count_label_->text(); }
    bool prev_enabled() const { return prev_button_->isEnabled(); }
    bool next_enabled() const { return next_button_->isEnabled(); }
    void click_prev() { prev_button_->click(); }
    // Goes through the real button, and Qt ignores click() on a disabled one, so the index moves
    // only while the button is enabled.
    void click_next() { next_button_->click(); }
    int canvas_items() const { return canvas_->item_count(); }
    // A reference into the viewer, so it follows the next page or diagram and must not outlive the
    // window.
    const QImage &shown() const { return shown_image_; }
};

namespace {

TEST(DiagramPixelBox, RoundsHalvesToEvenAndClipsToTheImage) {
    struct Case {
        QRectF rect;
        std::optional<QRect> box;
    };
    const QSize image(200, 100);
    // The edges are rounded, not the width and height. In the second case the left edge 2.5
    // becomes 2 and the right edge 22.7 becomes 23, giving a width of 21, although 20.2 alone
    // would round to 20. A box with no width or height left after rounding and clipping gives
    // nullopt.
    const std::vector<Case> cases{
        {{0.5, 1.5, 10, 10}, QRect(0, 2, 10, 10)},     // 0.5 → 0, 1.5 → 2, 10.5 → 10, 11.5 → 12
        {{2.5, 3.5, 20.2, 20.7}, QRect(2, 4, 21, 20)}, // 22.7 → 23, 24.2 → 24
        {{-10, -5, 30, 20}, QRect(0, 0, 20, 15)},      // left and top raised to the image
        {{150, 50, 100, 80}, QRect(150, 50, 50, 50)},  // past the right and bottom edges
        {{210, 10, 20, 20}, std::nullopt},             // wholly to the right
        {{10, 100.4, 20, 20}, std::nullopt},           // top rounds onto the bottom edge
        {{199.5, 10, 0.4, 20}, std::nullopt},          // both edges round to 200
    };
    for (const Case &c : cases) EXPECT_EQ(diagram_pixel_box(c.rect, image), c.box) << c.rect.x() << "," << c.rect.y();
}

TEST(FittedDiagramSize, ShrinksToTheLargerOfCanvasAnd640AndNeverEnlarges) {
    struct Case {
        QSize crop, canvas, shown;
    };
    // The limit on each axis is the larger of the canvas and 640, and one scale serves both axes
    // to keep the proportions. For 1600 × 800 on a 500 × 500 canvas the limit is 640 × 640, the
    // scale 0.4 and the result 640 × 320. For 5000 × 2 the scale 0.128 would leave a height of
    // 0.256, which is raised to 1.
    const std::vector<Case> cases{
        {{300, 200}, {500, 500}, {300, 200}},     {{1600, 800}, {500, 500}, {640, 320}},
        {{2000, 1000}, {1000, 700}, {1000, 500}}, // the canvas is larger than 640 in width
        {{700, 700}, {900, 900}, {700, 700}},     {{5000, 2}, {300, 300}, {640, 1}}, // at least one pixel each way
        {{999, 1000}, {100, 100}, {639, 640}},
    };
    for (const Case &c : cases) EXPECT_EQ(fitted_diagram_size(c.crop, c.canvas), c.shown) << c.crop.width();
}

class DiagramViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<FakeHost>();
        // Larger than 640 both ways, so that a box on this page can be big enough to need
        // shrinking.
        host->image = numbered_page(1200, 1600);
    }
    std::unique_ptr<DiagramViewerPeer> open() {
        auto viewer = std::make_unique<DiagramViewerPeer>(nullptr, host);
        viewer->show();
        // Lets the show and layout events run, so that the canvas has its real size before a test
        // hands over boxes.
        QApplication::processEvents();
        return viewer;
    }
    // A fixture member, so it exists before the viewers a test opens and is still there when they
    // are destroyed.
    toolkit::VirtualScheduler clock;
    std::shared_ptr<FakeHost> host;
};

TEST_F(DiagramViewerTest, StartsEmptyAtTheStoredOrDefaultSize) {
    auto viewer = open();
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Diagram Viewer"));
    EXPECT_EQ(viewer->size(), QSize(720, 760));
    EXPECT_EQ(viewer->minimumSize(), QSize(400, 320));
    EXPECT_EQ(viewer->page_text(), QStringLiteral("Page: –"));
    EXPECT_EQ(viewer->count_text(), QStringLiteral("Diagram: –"));
    EXPECT_EQ(viewer->status(), QStringLiteral("No diagrams detected"));
    EXPECT_FALSE(viewer->prev_enabled());
    EXPECT_FALSE(viewer->next_enabled());

    host->settings.insert("diagram_viewer_geometry", "500x400+30+40");
    // A second window is needed because the stored geometry is applied at construction. The text
    // is width x height + left + top, and only the size is compared.
    DiagramViewerPeer stored(nullptr, host);
    EXPECT_EQ(stored.size(), QSize(500, 400));
}

TEST_F(DiagramViewerTest, FollowsPagesKeepingTheIndexWherePossible) {
    auto viewer = open();
    viewer->sync_with_page(3, QList<QList<double>>{{10, 10, 100, 100}, {200, 10, 100, 100}, {400, 10, 100, 100}});
    EXPECT_EQ(viewer->page_text(), QStringLiteral("Page: 3"));
    EXPECT_EQ(viewer->current_diagram_index(), 0);
    EXPECT_FALSE(viewer->prev_enabled());
    EXPECT_TRUE(viewer->next_enabled());
    // Two clicks lead from index 0 to 2, the last of three boxes. The label counts from one, hence
    // 3 / 3.
    viewer->click_next();
    viewer->click_next();
    EXPECT_EQ(viewer->current_diagram_index(), 2);
    EXPECT_EQ(viewer->count_text(), QStringLiteral("Diagram: 3 / 3"));
    EXPECT_TRUE(viewer->prev_enabled());
    EXPECT_FALSE(viewer->next_enabled());
    viewer->set_current_diagram(3); // outside the list: ignored
    viewer->set_current_diagram(-1);
    EXPECT_EQ(viewer->current_diagram_index(), 2);

    viewer->sync_with_page(4, QList<QList<double>>{{10, 10, 100, 100}, {200, 10, 100, 100}, {400, 10, 100, 100}});
    EXPECT_EQ(viewer->current_diagram_index(), 2); // kept on a page with as many boxes
    viewer->sync_with_page(5, QList<QList<double>>{{30, 40, 50, 60}});
    EXPECT_EQ(viewer->current_diagram_index(), 0); // lowered to the page's only box
    EXPECT_EQ(viewer->count_text(), QStringLiteral("Diagram: 1 / 1"));
    EXPECT_EQ(viewer->status(), QStringLiteral("Bounds: x=30, y=40, w=50, h=60 | Resolution: 50×60"));
    EXPECT_FALSE(viewer->prev_enabled());
    EXPECT_FALSE(viewer->next_enabled());

    // A page without a detection result is treated like one without boxes: the old picture and
    // index must go, or the window would show a diagram of another page.
    viewer->sync_with_page(6, std::nullopt);
    EXPECT_FALSE(viewer->current_diagram_index());
    EXPECT_EQ(viewer->status(), QStringLiteral("No diagrams detected on the current page"));
    EXPECT_EQ(viewer->count_text(), QStringLiteral("Diagram: –"));
    EXPECT_EQ(viewer->canvas_items(), 0);
    EXPECT_FALSE(viewer->prev_enabled());
    EXPECT_FALSE(viewer->next_enabled());
    viewer->set_current_diagram(0); // no boxes: ignored
    EXPECT_FALSE(viewer->current_diagram_index());
}

TEST_F(DiagramViewerTest, ReportsEveryDamagedBoxInTheStatusWithAnEmptyCanvas) {
    struct Case {
        const char *name;
        QList<QList<double>> rectangles;
        bool page_image;
        QString status;
    };
    // An item needs at least four numbers, and those after the fourth are ignored. The status
    // gives the clipped box: from x = 1150 a width of 200 would reach 1350, but the page ends at
    // 1200, so 50 remain. A size of zero or less has its own message, apart from a box that misses
    // the page.
    const std::vector<Case> cases{
        {"short items skipped",
         {{1, 2, 3}, {}, {100, 200, 30, 40, 9}},
         true,
         "Bounds: x=100, y=200, w=30, h=40 | Resolution: 30×40"},
        {"only short items", {{1, 2, 3}}, true, "No diagrams detected on the current page"},
        {"zero width", {{10, 10, 0, 50}}, true, "Diagram has invalid bounds"},
        {"negative height", {{10, 10, 50, -5}}, true, "Diagram has invalid bounds"},
        {"past the right edge",
         {{1150, 100, 200, 100}},
         true,
         "Bounds: x=1150, y=100, w=50, h=100 | Resolution: 50×100"},
        {"wholly to the right", {{1300, 100, 200, 100}}, true, "Diagram bounds are outside the page image"},
        {"no page image", {{10, 10, 50, 50}}, false, "Current page image is not available"},
    };
    for (const Case &c : cases) {
        host->image = c.page_image ? numbered_page(1200, 1600) : QImage();
        // A fresh window for each case, so no picture or status of the case before can satisfy the
        // checks.
        auto viewer = open();
        viewer->sync_with_page(2, c.rectangles);
        EXPECT_EQ(viewer->status(), c.status) << c.name;
        const bool shown = c.status.startsWith("Bounds:");
        EXPECT_EQ(viewer->canvas_items(), shown ? 1 : 0) << c.name;
        EXPECT_EQ(viewer->shown().isNull(), !shown) << c.name;
    }
}

TEST_F(DiagramViewerTest, CutsTheScaledBoxFromThePageAndShrinksLargeOnes) {
    auto viewer = open();
    // A box of 100 × 100 points at (50, 80), handed over by an editor at a zoom of 1.5.
    const double zoom = 1.5;
    // The boxes arrive already in image pixels, so the viewer must not apply the zoom again: 50 ×
    // 1.5 = 75, 80 × 1.5 = 120 and 100 × 1.5 = 150.
    viewer->sync_with_page(1, QList<QRectF>{QRectF(50 * zoom, 80 * zoom, 100 * zoom, 100 * zoom)});
    EXPECT_EQ(viewer->status(), QStringLiteral("Bounds: x=75, y=120, w=150, h=150 | Resolution: 150×150"));
    ASSERT_EQ(viewer->shown().size(), QSize(150, 150));
    EXPECT_EQ(viewer->shown().pixel(0, 0), host->image.pixel(75, 120));
    // The last pixel lies at 75 + 149 = 224 and 120 + 149 = 269. Checking both corners catches a
    // shifted cut as well as a rescaled one.
    EXPECT_EQ(viewer->shown().pixel(149, 149), host->image.pixel(224, 269));
    QApplication::processEvents();
    viewer->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/diagram_viewer.png"));

    viewer->resize(400, 320); // the canvas is now smaller than 640 both ways
    QApplication::processEvents();
    viewer->sync_with_page(1, QList<QList<double>>{{0, 0, 1200, 600}});
    // The bounds stay in page pixels while the resolution is that of the shown picture: 640 / 1200
    // scales the height of 600 to 320.
    EXPECT_EQ(viewer->status(), QStringLiteral("Bounds: x=0, y=0, w=1200, h=600 | Resolution: 640×320"));
    EXPECT_EQ(viewer->shown().size(), QSize(640, 320));
}

TEST_F(DiagramViewerTest, RefreshTakesTheEditorsBoxesAndSkipsWithoutAPage) {
    auto viewer = open();
    viewer->sync_with_page(4, QList<QList<double>>{{10, 10, 20, 20}});
    host->detected = {{100, 100, 40, 40}, {300, 100, 40, 40}};
    // The host already offers two boxes, but without a page index the refresh must leave both page
    // 4 and its single box alone.
    viewer->_refresh_from_parent(); // the editor has no page
    EXPECT_EQ(viewer->page_number(), 4);
    EXPECT_EQ(viewer->detected_diagrams().size(), 1);

    host->page_index = 6;
    viewer->_refresh_from_parent();
    EXPECT_EQ(viewer->page_number(), 7);
    EXPECT_EQ(viewer->page_text(), QStringLiteral("Page: 7"));
    EXPECT_EQ(viewer->detected_diagrams(), (QList<QRectF>{{100, 100, 40, 40}, {300, 100, 40, 40}}));
    EXPECT_TRUE(viewer->next_enabled());
}

TEST_F(DiagramViewerTest, GeometryIsWrittenOnceAfterAStreakOfMovesAndAtClosing) {
    auto viewer = open();
    // Lets a save caused by opening the window run out before the counter is reset.
    clock.advance(1000);
    host->writes = 0;
    for (int i = 0; i < 20; ++i) {
        viewer->move(100 + i, 100);
        // The move event has to reach the viewer before the clock goes on, or the delay would not
        // start again from this move.
        QApplication::processEvents();
        clock.advance(20);
    }
    EXPECT_EQ(host->writes, 0);
    // The moves took 20 × 20 = 400 ms without a write. The single save must come within 520 ms of
    // the last one.
    clock.advance(500);
    EXPECT_EQ(host->writes, 1);
    EXPECT_EQ(host->settings.value("diagram_viewer_geometry").toString(), viewer->geometry_string());

    viewer->resize(600, 500);
    QApplication::processEvents();
    // Closing writes the new size at once instead of waiting for the delayed save that the resize
    // started.
    viewer->_on_close();
    EXPECT_EQ(host->writes, 2);
    EXPECT_TRUE(host->settings.value("diagram_viewer_geometry").toString().startsWith("600x500"));
    EXPECT_EQ(host->detached, viewer.get());
    // The window counts as destroyed, but the unique_ptr still holds the object, so it can be
    // asked.
    EXPECT_TRUE(viewer->is_destroyed());
    clock.advance(1000); // the pending save was dropped with the window
    EXPECT_EQ(host->writes, 2);
}

TEST_F(DiagramViewerTest, AFailedGeometryWriteStillCloses) {
    // Set before the window opens, so that a save during opening fails too; that is why the count
    // below is a lower bound.
    host->fail_writes = true;
    auto viewer = open();
    viewer->_on_close();
    EXPECT_GE(host->writes, 1);
    EXPECT_EQ(host->detached, viewer.get());
    EXPECT_TRUE(viewer->is_destroyed());
}

} // namespace
} // namespace eklo::book
