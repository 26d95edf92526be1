#include "eklo_book/editor/detection/page_on_desk.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

// The sheet is looked for on a copy about this wide: its edges are long, straight and high in contrast.
constexpr int SEARCH_WIDTH = 640;

double distance(const cv::Point2f &a, const cv::Point2f &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Four corners of a convex outline in the order top left, top right, bottom right, bottom left.
std::array<cv::Point2f, 4> ordered(const std::vector<cv::Point> &quad) {
    std::array<cv::Point2f, 4> c{};
    const auto by = [&](auto key, bool largest) {
        const auto it = std::max_element(quad.begin(), quad.end(), [&](const cv::Point &a, const cv::Point &b) {
            return largest ? key(a) < key(b) : key(a) > key(b);
        });
        return cv::Point2f(float(it->x), float(it->y));
    };
    c[0] = by([](const cv::Point &p) { return p.x + p.y; }, false);
    c[1] = by([](const cv::Point &p) { return p.x - p.y; }, true);
    c[2] = by([](const cv::Point &p) { return p.x + p.y; }, true);
    c[3] = by([](const cv::Point &p) { return p.x - p.y; }, false);
    return c;
}

// The corners where lines fitted to the outline's points along each side of the quadrilateral
// meet: closer than the quadrilateral's own corners, which the blur rounds off.
std::array<cv::Point2f, 4> fitted_corners(const std::array<cv::Point2f, 4> &quad,
                                          const std::vector<cv::Point> &outline) {
    std::array<cv::Vec4f, 4> sides;
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2f a = quad[k], b = quad[(k + 1) % 4];
        const double length = distance(a, b);
        std::vector<cv::Point2f> near;
        for (const cv::Point &p : outline) {
            const cv::Point2f q(float(p.x), float(p.y));
            const double along = ((q - a).dot(b - a)) / (length * length);
            const double off = std::abs((b - a).cross(q - a)) / length;
            if (along > 0.1 && along < 0.9 && off < 0.01 * length + 2) near.push_back(q);
        }
        if (near.size() < 8) return quad;
        cv::fitLine(near, sides[k], cv::DIST_HUBER, 0, 0.01, 0.01);
    }
    std::array<cv::Point2f, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        // Corner k lies where the side before it (k - 1) meets side k.
        const cv::Vec4f &u = sides[(k + 3) % 4], &v = sides[k];
        const double det = double(u[0]) * v[1] - double(u[1]) * v[0];
        if (std::abs(det) < 1e-6) return quad;
        const double t = ((v[2] - u[2]) * double(v[1]) - (v[3] - u[3]) * double(v[0])) / det;
        out[k] = cv::Point2f(float(u[2] + t * u[0]), float(u[3] + t * u[1]));
        if (distance(out[k], quad[k]) > 0.05 * (distance(quad[0], quad[2]))) return quad;
    }
    return out;
}

} // namespace

std::optional<PageOnDesk> find_page_on_desk(const cv::Mat &grey) {
    if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 64 || grey.rows < 64) return std::nullopt;
    const double f = std::min(1.0, double(SEARCH_WIDTH) / grey.cols);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), f, f, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 2);
    cv::Mat bright;
    const double cut = cv::threshold(small, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // The print on the sheet is dark too: the sheet is the outline of its bright part.
    cv::morphologyEx(bright, bright, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(bright, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const auto largest = std::max_element(outlines.begin(), outlines.end(), [](const auto &a, const auto &b) {
        return cv::contourArea(a) < cv::contourArea(b);
    });
    if (largest == outlines.end()) return std::nullopt;
    std::vector<cv::Point> hull;
    cv::convexHull(*largest, hull);
    const double image_area = double(small.cols) * small.rows, hull_area = cv::contourArea(hull);
    // A sheet that fills (nearly) all the picture has no desk round it to mistake for a frame.
    if (hull_area < 0.2 * image_area || hull_area > 0.9 * image_area) return std::nullopt;
    std::vector<cv::Point> quad;
    for (double e = 0.01; e <= 0.06 && quad.size() != 4; e += 0.005)
        cv::approxPolyDP(hull, quad, e * cv::arcLength(hull, true), true);
    if (quad.size() != 4 || cv::contourArea(quad) < 0.95 * hull_area) return std::nullopt;
    // The surround must be desk, darker than the sheet all round, and show beyond three of its
    // sides: a page printed with dark bands above and below its text is no sheet on a desk.
    cv::Mat inside(small.size(), CV_8UC1, cv::Scalar(0));
    cv::fillConvexPoly(inside, quad, cv::Scalar(255));
    const double sheet = cv::mean(small, inside)[0], desk = cv::mean(small, ~inside)[0];
    if (!(desk < 0.6 * sheet && desk < cut && sheet > cut)) return std::nullopt;
    const cv::Rect bounds = cv::boundingRect(quad);
    const int margin = std::max(3, small.cols / 100);
    const int open_sides = (bounds.x > margin) + (bounds.y > margin) + (bounds.br().x < small.cols - margin) +
                           (bounds.br().y < small.rows - margin);
    if (open_sides < 3) return std::nullopt;

    PageOnDesk page;
    page.corners = fitted_corners(ordered(quad), *largest);
    for (cv::Point2f &c : page.corners) c = cv::Point2f(float(c.x / f), float(c.y / f));
    const auto &[tl, tr, br, bl] = page.corners;
    page.flat = cv::Size(int(std::lround(std::max(distance(tl, tr), distance(bl, br)))),
                         int(std::lround(std::max(distance(tl, bl), distance(tr, br)))));
    if (page.flat.width < 32 || page.flat.height < 32) return std::nullopt;
    const std::array<cv::Point2f, 4> flat{cv::Point2f(0, 0), cv::Point2f(float(page.flat.width), 0),
                                          cv::Point2f(float(page.flat.width), float(page.flat.height)),
                                          cv::Point2f(0, float(page.flat.height))};
    // A rim of the sheet is left out: where its fitted edge strays onto the desk, a dark strip along
    // the flattened page would join the page's ink into one piece.
    const double rim = std::max(4.0, 0.01 * std::min(page.flat.width, page.flat.height));
    const cv::Matx33d inward(1, 0, -rim, 0, 1, -rim, 0, 0, 1);
    page.to_flat = inward * cv::Matx33d(cv::getPerspectiveTransform(page.corners.data(), flat.data()));
    page.flat -= cv::Size(int(2 * rim), int(2 * rim));
    return page;
}

cv::Mat flattened_page(const cv::Mat &image, const PageOnDesk &page) {
    cv::Mat out;
    cv::warpPerspective(image, out, cv::Mat(page.to_flat), page.flat, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

QRectF box_on_photograph(const QRectF &flat_box, const PageOnDesk &page, const cv::Size &size) {
    const cv::Matx33d back = page.to_flat.inv();
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const QPointF &c : {flat_box.topLeft(), flat_box.topRight(), flat_box.bottomRight(), flat_box.bottomLeft()}) {
        const cv::Vec3d q = back * cv::Vec3d(c.x(), c.y(), 1);
        x0 = std::min(x0, q[0] / q[2]), y0 = std::min(y0, q[1] / q[2]);
        x1 = std::max(x1, q[0] / q[2]), y1 = std::max(y1, q[1] / q[2]);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).intersected(QRectF(0, 0, size.width, size.height));
}

} // namespace eklo::book
