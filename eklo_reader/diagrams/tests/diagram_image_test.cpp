// The diagram viewer's drawing painted into an image and compared with a reference picture.
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"
#include "eklo_shared/render/painter_canvas.h"

#include "image_compare.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

class ImageViewer : public DiagramViewerBehavior {
public:
    explicit ImageViewer(int n_var) : DiagramViewerBehavior(nullptr, 1, n_var) {}

    // The board painted as the diagram window sizes its canvas for the view.
    QImage paint(const QVariantMap &record) {
        _load_diagram_data(record);
        _configure_viewport();
        _select_sequence();
        const int pad = show_coordinates ? 22 : 8;
        const int d = static_cast<int>(stone_diameter);
        size_ = QSize(2 * pad + std::max(1, visible_w - 1) * d + d, 2 * pad + std::max(1, visible_h - 1) * d + d);
        QImage image = eklo::shared::make_canvas_image(size_, 1, QColor(BOARD_COLOR));
        QPainter painter(&image);
        eklo::shared::PainterCanvas canvas(painter, QColor(BOARD_COLOR));
        canvas_ = &canvas;
        _draw();
        canvas_ = nullptr;
        return image;
    }

protected:
    eklo::shared::BoardCanvas *board_canvas() override { return canvas_; }
    QSize canvas_size() const override { return size_; }

private:
    eklo::shared::BoardCanvas *canvas_ = nullptr;
    QSize size_;
};

} // namespace

// The top-left corner of a 19x19 problem with stones and numbered moves on the first line: the
// row numbers and column letters stand clear of the edge stones.
TEST(DiagramImage, CornerViewWithEdgeStones) {
    const QString sgf = QStringLiteral(
        "(;SZ[19]AB[aa][ba][ab][bc][cc][dc][ec][fb][fa]AW[ca][cb][bb][db][eb][ea][ad][bd][cd]"
        "TR[dc]LB[gb:A];B[da];W[ac];B[ga]EKFR[1])");
    ImageViewer viewer(1);
    const QImage image = viewer.paint({{"SGF", sgf}, {"Board_Part", "lt"}, {"Width", 9}, {"Height", 7}});
    EXPECT_EQ(std::tuple(viewer.start_x, viewer.start_y, viewer.visible_w, viewer.visible_h), std::tuple(1, 1, 9, 7));
    EXPECT_EQ(image.size(), QSize(44 + 9 * 28, 44 + 7 * 28));
    EXPECT_EQ(eklo::shared::testing::compare_with_reference(image, QStringLiteral(EKLO_DIAGRAM_IMAGES_DIR),
                                                            QStringLiteral("corner_edge_stones.png")),
              QString());
}
