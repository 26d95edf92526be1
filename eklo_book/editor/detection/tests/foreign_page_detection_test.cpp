// The detector on pages of other typesetters' styles, rendered as the editor shows page images.
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/page_frame.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"
#include "eklo_book/editor/detection/testing/generated_pages.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/testing/foreign_pages.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <QFile>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace tp = eklo::recognition::test_pages;

// Dense late games printed with 0.25 point lines on a 150 dpi page image (a 19 x 19 and a 16 x 18
// side with row numbers): the adaptive ink mask keeps only the rims of the black stones, white
// stones cover the lines between, and no line ran long enough across a third of either board, so
// both were dropped as blank paper.
TEST(ForeignPageDetection, DenseBoardsOfHairlinePagesAreFound) {
    const tp::ForeignPage page = tp::generate_foreign_page(3800, tp::ForeignPageKind::FineLines150);
    ASSERT_EQ(page.boards.size(), 2u);
    cv::Mat grey;
    cv::cvtColor(tp::render_foreign_page(page, 2.0), grey, cv::COLOR_BGR2GRAY);
    FakePage fake;
    fake.scale = 2.0;
    fake.image = to_qimage(grey);
    DiagramDetection detection(fake, passive_recognition());
    std::vector<QRectF> truth;
    for (const tp::ForeignBoard &b : page.boards) {
        const double hx = b.diagram.style.step_x / 2, hy = b.diagram.style.step_y / 2;
        truth.push_back(tp::foreign_page_box(page, b.grid_box.adjusted(-hx, -hy, hx, hy), 2.0));
    }
    const PageScore score = score_page(detection.detect_balanced(fake.image), truth, 0.85);
    EXPECT_EQ(score.matched, 2);
    EXPECT_EQ(score.found, 2);
}

// A page image finer than the boards need is boxed reduced: its boxes come back in the pixels of
// the image given, on every board, as the same page shown at 2 pixels a point boxes them.
TEST(ForeignPageDetection, APageImageAtItsOwnResolutionIsBoxedInItsPixels) {
    const tp::ForeignPage page = tp::generate_foreign_page(3801, tp::ForeignPageKind::Image300);
    ASSERT_GE(page.boards.size(), 2u);
    for (const double scale : {2.0, page.dpi / 72}) {
        SCOPED_TRACE(scale);
        cv::Mat grey;
        cv::cvtColor(tp::render_foreign_page(page, scale), grey, cv::COLOR_BGR2GRAY);
        FakePage fake;
        fake.scale = scale;
        fake.image = to_qimage(grey);
        DiagramDetection detection(fake);
        std::vector<QRectF> truth;
        for (const tp::ForeignBoard &b : page.boards) {
            const double hx = b.diagram.style.step_x / 2, hy = b.diagram.style.step_y / 2;
            truth.push_back(tp::foreign_page_box(page, b.grid_box.adjusted(-hx, -hy, hx, hy), scale));
        }
        EXPECT_EQ(boxes_differ(detection.detect_balanced(fake.image), truth, 0.85).toStdString(), "");
    }
}

// sgf2dg's PostScript frames its page with a thin line: on the page image the detectors took the
// frame's rectangle for the region to search, and the board inside was lost (at 300 dpi, boxed
// reduced, and at 150 dpi). The frame is no board and holds none of its lines.
TEST(ForeignPageDetection, ABoardInsideAFrameOfThePageIsFound) {
    QFile file(QStringLiteral(EKLO_TYPESET_FIXTURES "/sgf2dg_ps_numbers.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const eklo::recognition::PdfDocument document = eklo::recognition::PdfDocument::open_bytes(file.readAll());
    // The board's grid, 9 lines 11 points apart from (55.9, 105.9), half a step round it.
    const QRectF grid(55.9 - 5.5, 105.9 - 5.5, 8 * 11 + 11, 8 * 11 + 11);
    for (const double dpi : {300.0, 150.0}) {
        SCOPED_TRACE(dpi);
        const double scale = dpi / 72;
        cv::Mat grey;
        cv::cvtColor(document.page(0).render_bgr(scale), grey, cv::COLOR_BGR2GRAY);
        FakePage fake;
        fake.scale = scale;
        fake.image = to_qimage(grey);
        DiagramDetection detection(fake);
        const QRectF truth(grid.topLeft() * scale, grid.size() * scale);
        EXPECT_EQ(boxes_differ(detection.detect_balanced(fake.image), {truth}, 0.85).toStdString(), "");
    }
}

// On a scan the frame lies turned a few degrees: no row or column holds one of its lines, and it
// is painted out all the same, the board inside left as it is.
TEST(ForeignPageDetection, AFrameTurnedOnAScanIsPaintedOut) {
    QFile file(QStringLiteral(EKLO_TYPESET_FIXTURES "/sgf2dg_ps_numbers.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const eklo::recognition::PdfDocument document = eklo::recognition::PdfDocument::open_bytes(file.readAll());
    const double scale = 150.0 / 72;
    cv::Mat grey, turned;
    cv::cvtColor(document.page(0).render_bgr(scale), grey, cv::COLOR_BGR2GRAY);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(grey.cols / 2.0f, grey.rows / 2.0f), 2.5, 1.0);
    cv::warpAffine(grey, turned, turn, grey.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
    const cv::Mat painted = without_page_frame(turned);
    cv::Mat ink, labels, stats, centroids;
    cv::threshold(painted, ink, 128, 255, cv::THRESH_BINARY_INV);
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i)
        EXPECT_LT(stats.at<int>(i, cv::CC_STAT_WIDTH), 0.5 * ink.cols) << "a piece of ink across the page";
    // The board's ink (its grid's box, a step round it, at the turn's few pixels of shift).
    const cv::Rect board(cv::Point(int(40 * scale), int(90 * scale)), cv::Point(int(165 * scale), int(215 * scale)));
    EXPECT_EQ(cv::countNonZero(painted(board) != turned(board)), 0);
}

// A board cropped close has outer lines across most of the image near each side, as a frame has,
// but its grid's lines run on from them: they stay. (An empty 9 x 9, 40 pixels a step, lines of
// 2 pixels, a margin of 20.)
TEST(ForeignPageDetection, ABoardsOwnOuterLinesAreNoFrame) {
    cv::Mat board(360, 360, CV_8U, cv::Scalar(255));
    for (int k = 0; k < 9; ++k) {
        cv::line(board, {20 + 40 * k, 20}, {20 + 40 * k, 340}, cv::Scalar(0), 2);
        cv::line(board, {20, 20 + 40 * k}, {340, 20 + 40 * k}, cv::Scalar(0), 2);
    }
    EXPECT_EQ(cv::countNonZero(without_page_frame(board) != board), 0);
}
