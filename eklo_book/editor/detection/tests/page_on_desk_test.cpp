// Pages photographed on a desk: the sheet found, and its boards boxed one by one on it. The page is
// psgo's (Debian texlive-games), four boards with their coordinates (data/desk_psgo_page.tex),
// photographed in the set-up.
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/page_on_desk.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/testing/foreign_pages.h"
#include "eklo_recognition/testing/typeset_pages.h"

#include <opencv2/imgproc.hpp>

#include <QFile>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace tp = eklo::recognition::test_pages;

namespace {

constexpr double DPI = 200;

struct PhotographedPage {
    tp::ForeignPage page;      // the photograph, its transform and the page's size
    std::vector<QRectF> grids; // the boards grown by half a step, points
};

// The boards of a typeset page, points: each large piece of ink on the page drawn at 4 pixels a
// point, its outer lines the first and last rows and columns its ink crosses for most of its
// width or height, half a step added round them.
std::vector<QRectF> printed_boards(const eklo::recognition::PdfPage &page) {
    constexpr double scale = 4;
    cv::Mat grey, ink, joined, labels, stats, centroids;
    cv::cvtColor(page.render_bgr(scale), grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, ink, 200, 255, cv::THRESH_BINARY_INV);
    cv::morphologyEx(ink, joined, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    const int n = cv::connectedComponentsWithStats(joined, labels, stats, centroids, 8, CV_32S);
    std::vector<QRectF> boards;
    for (int i = 1; i < n; ++i) {
        const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (r.width < 60 * scale || r.height < 60 * scale) continue;
        const cv::Mat board = (labels(r) == i) & ink(r);
        // The middles of the runs of rows (or columns) that the ink crosses for most of the way.
        const auto lines = [&](bool rows) {
            std::vector<double> middles;
            const int count = rows ? r.height : r.width, across = rows ? r.width : r.height;
            for (int k = 0, start = -1; k <= count; ++k) {
                const bool line = k < count && cv::countNonZero(rows ? board.row(k) : board.col(k)) >= 0.6 * across;
                if (line && start < 0) start = k;
                if (!line && start >= 0) middles.push_back((rows ? r.y : r.x) + (start + k - 1) / 2.0), start = -1;
            }
            return middles;
        };
        const std::vector<double> xs = lines(false), ys = lines(true);
        if (xs.size() < 5 || ys.size() < 5) continue;
        const double step = (xs.back() - xs.front()) / double(xs.size() - 1) / scale;
        boards.push_back(
            QRectF(QPointF(xs.front() / scale, ys.front() / scale), QPointF(xs.back() / scale, ys.back() / scale))
                .adjusted(-step / 2, -step / 2, step / 2, step / 2));
    }
    return boards;
}

PhotographedPage photographed_fixture(uint32_t seed) {
    QFile file(QStringLiteral(EKLO_TEST_DATA_DIR "/desk_psgo_page.pdf"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    PhotographedPage p;
    p.page.pdf = file.readAll();
    const eklo::recognition::PdfDocument document = eklo::recognition::PdfDocument::open_bytes(p.page.pdf);
    const eklo::recognition::PdfPage first = document.page(0);
    p.page.size_pt = first.size();
    p.page.dpi = DPI;
    p.grids = printed_boards(first);
    cv::RNG rng(seed);
    p.page.image = tp::photographed_on_desk(first.render_bgr(DPI / 72), rng, p.page.photo);
    return p;
}

cv::Mat grey_of(const cv::Mat &bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

} // namespace

// The sheet's edge on the dark desk passed for a board's frame: one box held the whole page and
// its four boards. Each board now has its own box, on photographs taken from several places.
TEST(PageOnDesk, EachBoardOfAPhotographedPageHasItsOwnBox) {
    for (const uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        const PhotographedPage p = photographed_fixture(seed);
        ASSERT_EQ(p.grids.size(), 4u);
        std::vector<QRectF> truth;
        for (const QRectF &g : p.grids) truth.push_back(tp::foreign_page_box(p.page, g, DPI / 72));
        FakePage fake;
        fake.scale = DPI / 72;
        fake.image = to_qimage(grey_of(p.page.image));
        DiagramDetection detection(fake);
        const Boxes found = detection.detect_balanced(fake.image);
        EXPECT_EQ(boxes_differ(found, truth, 0.85).toStdString(), "");
    }
}

// The sheet is found within a few pixels of its corners; a page image, a page with dark bands
// above and below, a photograph with paper all round and a scan have no desk round them and are
// left as they are.
TEST(PageOnDesk, OnlyASheetOnADarkerSurroundIsFound) {
    const PhotographedPage p = photographed_fixture(21);
    const std::optional<PageOnDesk> sheet = find_page_on_desk(grey_of(p.page.image));
    ASSERT_TRUE(sheet);
    const double w = p.page.size_pt.width() * DPI / 72, h = p.page.size_pt.height() * DPI / 72;
    const std::array<cv::Point2d, 4> corners{cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h),
                                             cv::Point2d(0, h)};
    for (size_t k = 0; k < 4; ++k) {
        const cv::Vec3d q = p.page.photo * cv::Vec3d(corners[k].x, corners[k].y, 1);
        EXPECT_NEAR(sheet->corners[k].x, q[0] / q[2], 6) << k;
        EXPECT_NEAR(sheet->corners[k].y, q[1] / q[2], 6) << k;
    }
    EXPECT_NEAR(sheet->flat.width / double(sheet->flat.height), w / h, 0.03);

    const cv::Mat flat = eklo::recognition::PdfDocument::open_bytes(p.page.pdf).page(0).render_bgr(DPI / 72);
    EXPECT_FALSE(find_page_on_desk(grey_of(flat)));
    // A page printed with dark bands across its top and bottom.
    cv::Mat banded(1400, 1000, CV_8UC1, cv::Scalar(250));
    banded.rowRange(0, 220).setTo(30);
    banded.rowRange(1180, 1400).setTo(30);
    EXPECT_FALSE(find_page_on_desk(banded));
    for (const tp::ForeignPageKind kind : {tp::ForeignPageKind::Photographed, tp::ForeignPageKind::ScanLike}) {
        SCOPED_TRACE(tp::foreign_page_kind_name(kind).toStdString());
        EXPECT_FALSE(find_page_on_desk(grey_of(tp::generate_foreign_page(3800, kind).image)));
    }
}
