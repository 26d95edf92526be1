/*
 * Builds pages with known board boxes, runs the detector over them and scores what it finds. The
 * numbered and three-by-three pages are composed here from rendered board tiles, while the other
 * kinds come from the recognition package's page generator. Each page carries its image, its
 * scale, the truth boxes in image pixels and the detector settings that suit it. Whatever moves or
 * scales the image must do the same to the truth, or the scores mean nothing. Detection goes
 * through one engine and one fake page that live on between calls.
 */
#include "eklo_book/editor/detection/testing/generated_pages.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/testing/detection_fixtures.h"

#include "eklo_recognition/testing/page_generator.h"

#include <QFont>
#include <QPainter>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace eklo::book::testing {

namespace tp = recognition::test_pages;

namespace {

QImage from_bgr(const cv::Mat &bgr) {
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    QImage image(rgb.cols, rgb.rows, QImage::Format_RGB888);
    for (int r = 0; r < rgb.rows; ++r) std::memcpy(image.scanLine(r), rgb.ptr(r), static_cast<size_t>(rgb.cols) * 3);
    return image;
}

cv::Mat to_bgr(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The view borrows the pixels of `rgb` without copying, with the row length passed on because
    // of QImage's padding. The conversion below writes into a matrix of its own, which may outlive
    // `rgb`.
    cv::Mat view(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                 static_cast<size_t>(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(view, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

QRectF grown(const QRectF &grid, double cell) { return grid.adjusted(-cell / 2, -cell / 2, cell / 2, cell / 2); }

// Scan-like wear: a small turn, blur, noise and JPEG artefacts; the truth boxes turn with the page.
void wear(QImage &image, std::vector<QRectF> &truth, std::mt19937 &rng) {
    cv::Mat bgr = to_bgr(image);
    std::uniform_real_distribution<double> angle(-1.0, 1.0);
    const double degrees = angle(rng);
    const cv::Point2f centre(bgr.cols / 2.0f, bgr.rows / 2.0f);
    // The matrix maps old positions to new ones; warpAffine inverts it itself for sampling, so the
    // same matrix can be applied directly to the truth corners below.
    const cv::Mat m = cv::getRotationMatrix2D(centre, degrees, 1.0);
    cv::warpAffine(bgr, bgr, m, bgr.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255));
    cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 0.6);
    // Signed 16-bit values hold negative noise and sums above 255; the conversion back to 8 bits
    // clamps them, where 8-bit noise would lose its negative half.
    cv::Mat noise(bgr.size(), CV_16SC3), wide;
    cv::randn(noise, 0, 7);
    bgr.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(bgr, CV_8UC3);
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
    bgr = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    image = from_bgr(bgr);
    for (QRectF &box : truth) {
        // The new truth is the upright box around the four turned corners, so it grows a little: a
        // 200-pixel square turned by 1 degree becomes about 203.5 pixels wide.
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (const QPointF &c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            const double x = m.at<double>(0, 0) * c.x() + m.at<double>(0, 1) * c.y() + m.at<double>(0, 2);
            const double y = m.at<double>(1, 0) * c.x() + m.at<double>(1, 1) * c.y() + m.at<double>(1, 2);
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
}

// Boards of one size in a grid of `columns` by `rows` cells on a 420 x 595 pt page at scale 2.
GeneratedDetectionPage grid_page(uint32_t seed, int columns, int rows, bool numbers) {
    std::mt19937 rng(seed);
    GeneratedDetectionPage page;
    page.scale = 2.0;
    QImage image(840, 1190, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two-column boards get 9 to 11 lines across and 8 to 10 down; three-column boards are fixed
    // at 8 by 8 and draw nothing from the generator here.
    const int lines_x = columns == 2 ? 9 + static_cast<int>(rng() % 3) : 8;
    const int lines_y = columns == 2 ? 8 + static_cast<int>(rng() % 3) : 8;
    const double cell = columns == 2 ? 26 : 24;
    // With 2 columns and 4 rows a cell is 380 by 270 pixels; with 3 and 3 it is about 253 by 347.
    const double cell_w = 760.0 / columns, cell_h = (columns == 2 ? 1080.0 : 1040.0) / rows;
    int n = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            ++n;
            tp::DrawnDiagram spec = tp::random_diagram(rng(), 19, 1, 20 - lines_y, lines_x, lines_y, 0.3, false, false);
            const tp::RenderedDiagram crop = tp::render_diagram(spec, cell, 14);
            const QImage tile = from_bgr(crop.image);
            const double left = 40 + c * cell_w + (cell_w - tile.width()) / 2;
            // Numbered tiles start 20 pixels lower, which leaves room for the number whose
            // baseline lies 4 pixels above the tile.
            const double top = 60 + r * cell_h + (numbers ? 30 : 10);
            painter.drawImage(QPointF(left, top), tile);
            if (numbers) {
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(28);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(QPointF(left, top - 4), QString::number(n));
            }
            // The truth is relative to the tile, so it moves by the same offset as the tile. Going
            // row by row, left to right, puts the list in reading order.
            page.truth.push_back(grown(crop.truth.grid_box.translated(left, top), crop.truth.cell));
        }
    painter.end();
    page.image = image;
    return page;
}

} // namespace

QString generated_kind_name(GeneratedKind kind) {
    switch (kind) {
    case GeneratedKind::Vector: return QStringLiteral("vector");
    case GeneratedKind::Raster: return QStringLiteral("raster");
    case GeneratedKind::Scan: return QStringLiteral("scan");
    case GeneratedKind::TwoColumnTasks: return QStringLiteral("two-column tasks");
    case GeneratedKind::ThreeByThree: return QStringLiteral("three-by-three");
    }
    // Reached only for a value outside the enum; the switch has no default, so a compiler can warn
    // when a new kind is not named.
    return {};
}

GeneratedDetectionPage generate_detection_page(GeneratedKind kind, uint32_t seed) {
    if (kind == GeneratedKind::TwoColumnTasks) {
        GeneratedDetectionPage page = grid_page(seed, 2, 4, true);
        // 2 columns by 4 rows make exactly 8 boards; the count must follow the grid if that
        // changes.
        page.settings.exact_count_enabled = true;
        page.settings.exact_count = 8;
        return page;
    }
    if (kind == GeneratedKind::ThreeByThree) {
        GeneratedDetectionPage page = grid_page(seed, 3, 3, false);
        // Seeded apart from the page's own generator, so the turn is not drawn from the sequence
        // that made the boards.
        std::mt19937 rng(seed * 7 + 1);
        wear(page.image, page.truth, rng);
        page.settings.layout_mode = QStringLiteral("scanned_3x3");
        page.settings.max_diagrams = 9;
        return page;
    }
    tp::PageSpec spec;
    spec.seed = seed;
    // 2 to 6 boards: seed 9 gives 2 + 4 = 6, which the limit of 6 below still admits.
    spec.boards = 2 + static_cast<int>(seed % 5);
    spec.kind = kind == GeneratedKind::Vector   ? tp::PageKind::Vector
                : kind == GeneratedKind::Raster ? tp::PageKind::Raster
                                                : tp::PageKind::Scan;
    spec.dpi = kind == GeneratedKind::Raster ? 200 : 144;
    const tp::GeneratedPage generated = tp::generate_page(spec);
    GeneratedDetectionPage page;
    // The detector is asked for as many boards as such a page can hold.
    page.settings.max_diagrams = 6;
    if (kind == GeneratedKind::Vector) {
        page.pdf = generated.pdf;
        page.scale = 2.0;
        const recognition::PdfDocument doc = recognition::PdfDocument::open_bytes(generated.pdf);
        page.image = from_bgr(doc.page(0).render_bgr(page.scale));
        for (const tp::DiagramTruth &t : generated.boards) {
            const QRectF g = grown(t.grid_box, t.cell);
            // The truth is in PDF points, and the factor 2 must equal the page scale set above, at
            // which the image was rendered.
            page.truth.emplace_back(g.x() * 2, g.y() * 2, g.width() * 2, g.height() * 2);
        }
    } else {
        // 72 points to the inch: 144 dpi gives a scale of 2, 200 dpi about 2.78.
        page.scale = generated.dpi / 72.0;
        page.image = from_bgr(generated.image);
        for (const tp::DiagramTruth &t : generated.boards)
            page.truth.push_back(tp::to_image_box(generated, grown(t.grid_box, t.cell)));
    }
    return page;
}

Boxes detect_generated_page(const GeneratedDetectionPage &generated, DiagramDetection **engine_out) {
    // The engine is built on this page object, so the page is declared first and both last until
    // the program ends. An engine handed out through `engine_out` stays valid, but the next call
    // works on the same one.
    static FakePage page;
    static DiagramDetection engine(page);
    page.scale = generated.scale;
    page.image = generated.image;
    page.page_index = 0;
    // A new number for each call marks a new document even when the page index stays 0. The old
    // PDF is dropped next, so that a page without one is not read with its predecessor's text.
    ++page.identity;
    page.document.reset();
    if (!generated.pdf.isEmpty()) page.document = recognition::PdfDocument::open_bytes(generated.pdf);
    if (engine_out) *engine_out = &engine;
    return engine.detect_balanced(generated.image, generated.settings);
}

PageScore score_page(const Boxes &found, const std::vector<QRectF> &truth, double iou) {
    PageScore score;
    score.found = static_cast<int>(found.size());
    score.truth = static_cast<int>(truth.size());
    std::vector<bool> used(truth.size(), false);
    std::vector<int> order;
    for (const QRectF &f : found) {
        int best = -1;
        double best_iou = iou;
        for (size_t t = 0; t < truth.size(); ++t) {
            const double v = _calculate_overlap(f, truth[t]);
            // Each truth box can be taken once, so a second box on the same board counts as found
            // but not as matched. An overlap equal to the threshold is enough.
            if (!used[t] && v >= best_iou) {
                best = static_cast<int>(t);
                best_iou = v;
            }
        }
        if (best >= 0) {
            used[static_cast<size_t>(best)] = true;
            order.push_back(best);
            ++score.matched;
        }
    }
    // `order` holds truth indexes in the order found: {1, 0} matches both boards but fails here.
    // Surplus boxes do not affect it.
    score.in_order = score.matched == score.truth && std::is_sorted(order.begin(), order.end());
    return score;
}

} // namespace eklo::book::testing
