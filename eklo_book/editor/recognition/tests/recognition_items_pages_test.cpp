// The crops the editor cuts from whole generated book pages for the recognisers (text is drawn:
// a GUI application).
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/page_turn.h"
#include "eklo_recognition/preprocessing_utils.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/testing/foreign_pages.h"

#include <gtest/gtest.h>

#include <memory>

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

namespace {

// Finer renders that lose the bottom line of the page's first board, as the finer render of a
// dense board did where a row of stones stands on its edge (the stored crop read 19 x 19, the finer
// render 19 x 18, and the stones of the lost row were gone).
struct FinerRendersLosingARow : GeneratedBookPages {
    cv::Mat render_bgr(int page, double scale) override {
        cv::Mat image = GeneratedBookPages::render_bgr(page, scale);
        if (scale <= RECOGNITION_RENDER_SCALE) return image;
        const auto &b = pages[size_t(page - 1)].boards[0];
        const int from = int((b.grid_box.bottom() - 0.4 * b.diagram.style.step_y) * scale);
        const int left = int((b.grid_box.left() - b.diagram.style.step_x) * scale);
        const int right = int((b.grid_box.right() + b.diagram.style.step_x) * scale);
        image(cv::Rect(left, from, right - left, image.rows - from) & cv::Rect(0, 0, image.cols, image.rows))
            .setTo(cv::Scalar::all(255));
        return image;
    }
};

} // namespace

// A finer render that shows fewer lines than the stored crop does not replace it.
TEST(RecognitionItems, AFinerRenderWithALineLessIsNotRead) {
    using namespace eklo::recognition::test_pages;
    const ForeignPage page = generate_foreign_page(3800, ForeignPageKind::Image300);
    GeneratedBookPages plain;
    plain.pages.push_back(page);
    const QList<RecognitionItem> usual = extract_recognition_diagrams(plain, 1, 1);
    ASSERT_FALSE(usual.isEmpty());
    ASSERT_FALSE(usual[0].recognition_image.empty()) << "the board is read on a finer render";
    FinerRendersLosingARow lossy;
    lossy.pages.push_back(page);
    const QList<RecognitionItem> items = extract_recognition_diagrams(lossy, 1, 1);
    ASSERT_FALSE(items.isEmpty());
    const RecognitionItem &item = items[0];
    const ForeignDiagram &d = page.boards[0].diagram;
    EXPECT_TRUE(item.recognition_image.empty());
    EXPECT_EQ(eklo::recognition::GridDetector().detect_grid(item.image).grid_size, QSize(d.columns, d.rows));
}

namespace {

// The same pages, each frame drawn around its board where the page image shows it (a scan's turn
// or a photograph's perspective applied).
struct SeenBookPages : GeneratedBookPages {
    QList<QRectF> window_boxes(int page) override {
        QList<QRectF> boxes;
        for (const QRectF &box : GeneratedBookPages::window_boxes(page))
            boxes.append(eklo::recognition::test_pages::foreign_page_box(pages[size_t(page - 1)], box, 1.0));
        return boxes;
    }
};

// The page of FinerRendersLosingARow laid `degrees` askew, each frame drawn around its turned board.
struct TurnedFinerRendersLosingARow : FinerRendersLosingARow {
    double degrees = 0;
    QList<QRectF> window_boxes(int page) override {
        QList<QRectF> boxes;
        for (const QRectF &box : FinerRendersLosingARow::window_boxes(page))
            boxes.append(eklo::recognition::turned_page_box(box, degrees, pages[size_t(page - 1)].size_pt));
        return boxes;
    }
    cv::Mat render_bgr(int page, double scale) override {
        return eklo::recognition::rotate_image(FinerRendersLosingARow::render_bgr(page, scale), degrees);
    }
};

} // namespace

// A scan's straightening reads the finer render that the cut refused for a line fewer, where the
// crop was cut from a page turned beyond its reach or is turned by it, when the grid the
// recognisers read on it once straightened shows as many lines as the stored crop: turned or
// fanned, the two can differ by a line. A photographed 9 x 9 (page turned 5 degrees) read 9 x 9 on
// its stored crop and 9 x 8 on its finer render by their lines, and lost its move numbers on the
// stored crop; read with its stones, the finer render shows 9 x 9. A finer render that lost its
// last row stays unread, turned or not, and crops read as cut keep the line rule.
TEST(RecognitionItems, AFinerRenderWithALineLessIsJudgedAgainOnceStraightened) {
    using namespace eklo::recognition::test_pages;
    const auto photographed = [](int noise) {
        auto source = std::make_unique<SeenBookPages>();
        cv::theRNG() = cv::RNG(uint64_t(noise)); // the photograph's noise
        source->pages.push_back(generate_foreign_page(3801, ForeignPageKind::Photographed));
        return source;
    };
    auto lossy = std::make_unique<TurnedFinerRendersLosingARow>();
    lossy->degrees = 4;
    lossy->pages.push_back(generate_foreign_page(3800, ForeignPageKind::Image300));
    struct Case {
        const char *what;
        std::unique_ptr<RecognitionPageSource> source;
        qsizetype board;
        bool scanned, finer_read;
    };
    Case cases[] = {{"photographed", photographed(6), 1, true, true},
                    {"photographed, other noise", photographed(7), 1, true, true},
                    {"photographed, default profile", photographed(6), 1, false, false},
                    {"a row lost, turned", std::move(lossy), 0, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<RecognitionItem> items = extract_recognition_diagrams(*c.source, 1, 1);
        ASSERT_GT(items.size(), c.board);
        ASSERT_GT(std::abs(items[c.board].page_turn), 3.0) << "a page turned beyond the straightening's reach";
        ASSERT_TRUE(items[c.board].recognition_image.empty()) << "the cut refuses the finer render";
        QVariantMap settings = eklo::recognition::RecognitionSettings::DEFAULTS;
        if (c.scanned) settings.insert("diagram_type", "scanned");
        _deskew_recognition_diagrams(items, settings);
        EXPECT_EQ(!items[c.board].recognition_image.empty(), c.finer_read);
        if (c.finer_read) EXPECT_GT(items[c.board].recognition_scale, RECOGNITION_RENDER_SCALE);
    }
}
