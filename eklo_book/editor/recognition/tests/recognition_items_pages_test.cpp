// The crops the editor cuts from whole generated book pages for the recognisers (text is drawn:
// a GUI application).
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/testing/foreign_pages.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// Generated book pages of other typesetters' boards, each box the board's grid grown half a step.
struct GeneratedBookPages : RecognitionPageSource {
    std::vector<eklo::recognition::test_pages::ForeignPage> pages;
    std::optional<qint64> book_id() const override { return std::nullopt; }
    QList<FrameEntry> stored_entries(int) override { return {}; }
    QList<QRectF> window_boxes(int page) override {
        QList<QRectF> boxes;
        for (const auto &b : pages[size_t(page - 1)].boards) {
            const double hx = b.diagram.style.step_x / 2, hy = b.diagram.style.step_y / 2;
            boxes.append(b.grid_box.adjusted(-hx, -hy, hx, hy));
        }
        return boxes;
    }
    bool only_empty() const override { return false; }
    QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) override { return entries; }
    cv::Mat render_bgr(int page, double scale) override {
        return eklo::recognition::test_pages::render_foreign_page(pages[size_t(page - 1)], scale);
    }
};

} // namespace

// Crowded late-game boards whose finer render shows no grid at all, though the stored crop does
// (a 13 x 13 of a 150 dpi page image, lines 0.44 points wide; a 19 x 19 of a 300 dpi one): the
// recognisers read the stored crop then, not a copy on which the board is lost.
TEST(RecognitionItems, AFinerRenderWithoutTheGridIsNotRead) {
    using eklo::recognition::test_pages::ForeignPageKind;
    struct Case {
        uint32_t seed;
        ForeignPageKind kind;
        size_t board;
    };
    for (const Case &c : {Case{3803, ForeignPageKind::Image150, 0}, Case{3845, ForeignPageKind::Image300, 0}}) {
        GeneratedBookPages source;
        source.pages.push_back(eklo::recognition::test_pages::generate_foreign_page(c.seed, c.kind));
        const QList<RecognitionItem> items = extract_recognition_diagrams(source, 1, 1);
        ASSERT_GT(items.size(), qsizetype(c.board)) << c.seed;
        const RecognitionItem &item = items[qsizetype(c.board)];
        const auto &d = source.pages[0].boards[c.board].diagram;
        const cv::Mat read = item.recognition_image.empty() ? item.image : item.recognition_image;
        EXPECT_EQ(eklo::recognition::GridDetector().detect_grid(read).grid_size, QSize(d.columns, d.rows))
            << "seed " << c.seed;
    }
}

// A crowded board of a turned scan: its finer render showed no grid, and its three-digit numbers
// were read on the stored crop instead, at 2 pixels per point, as single digits that repeat. The
// finer render is read, and shows the board's lines once straightened.
TEST(RecognitionItems, TheFinerRenderOfACrowdedTurnedBoardIsRead) {
    using namespace eklo::recognition::test_pages;
    GeneratedBookPages source;
    cv::theRNG() = cv::RNG(3800); // the scan's noise
    source.pages.push_back(generate_foreign_page(3800, ForeignPageKind::ScanLike));
    QList<RecognitionItem> items = extract_recognition_diagrams(source, 1, 1);
    ASSERT_EQ(items.size(), 2);
    _deskew_recognition_diagrams(items, {{"diagram_type", "scanned"}});
    const RecognitionItem &item = items[1];
    const ForeignDiagram &d = source.pages[0].boards[1].diagram;
    ASSERT_FALSE(item.recognition_image.empty());
    EXPECT_GE(item.recognition_scale, 3.0);
    EXPECT_EQ(eklo::recognition::GridDetector().detect_grid(item.recognition_image).grid_size,
              QSize(d.columns, d.rows));
}
