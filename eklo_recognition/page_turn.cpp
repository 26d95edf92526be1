#include "eklo_recognition/page_turn.h"

#include "eklo_recognition/image_utils.h"
#include "eklo_recognition/preprocessing_utils.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eklo::recognition {

namespace {

// Pages are measured at about a pixel a point: a board's lines stay a pixel wide and straight, a
// tenth of a degree still moves a line a pixel across a board, and a 300 dpi page costs no more
// than one at 2 pixels a point.
constexpr int MEASURED_LONG_SIDE = 1000;

// `p` turned by `degrees` counter-clockwise (y grows downwards) about `centre`.
QPointF turned(const QPointF &p, double degrees, const QPointF &centre) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    const QPointF d = p - centre;
    return centre + QPointF(c * d.x() + s * d.y(), -s * d.x() + c * d.y());
}

QRectF around_turned_corners(const QRectF &box, double degrees, const QPointF &centre) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        const QPointF q = turned(corner, degrees, centre);
        x0 = std::min(x0, q.x()), y0 = std::min(y0, q.y()), x1 = std::max(x1, q.x()), y1 = std::max(y1, q.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

} // namespace

double page_turn(const cv::Mat &page) {
    const cv::Mat grey = to_grey(page);
    if (grey.empty()) return 0;
    cv::Mat measured = grey;
    const int long_side = std::max(grey.cols, grey.rows);
    if (long_side > MEASURED_LONG_SIDE) {
        const double f = double(MEASURED_LONG_SIDE) / long_side;
        cv::resize(grey, measured, cv::Size(), f, f, cv::INTER_AREA);
    }
    const SkewEstimate est = estimate_grid_skew_angle(measured, PAGE_TURN_MAX_DEGREES);
    if (est.confidence < 0.12 || std::abs(est.angle) < PAGE_TURN_MIN_DEGREES - 0.1) return 0;
    // The long segments give the turn to a tenth or so, which leaves a pixel's slant across a
    // board: the profiles of the page's thin strokes settle it to a hundredth.
    const double turn = sharpest_turn_near(measured, est.angle, 0.15);
    if (std::abs(turn) < PAGE_TURN_MIN_DEGREES || std::abs(turn) > PAGE_TURN_MAX_DEGREES) return 0;
    return turn;
}

cv::Mat straightened_page(const cv::Mat &page, double degrees) {
    if (degrees == 0 || page.empty()) return page;
    return rotate_image(page, -degrees, page.depth() == CV_8U ? border_paper(page) : cv::Scalar::all(255));
}

QRectF turned_page_box(const QRectF &straight, double degrees, const QSizeF &page) {
    if (degrees == 0) return straight;
    return around_turned_corners(straight, degrees, QPointF(page.width() / 2, page.height() / 2));
}

QRectF straightened_page_box(const QRectF &box, double degrees, const QSizeF &page) {
    if (degrees == 0) return box;
    const QPointF centre(page.width() / 2, page.height() / 2);
    const double a = std::abs(degrees) * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    // A w x h box turned by a is (w c + h s) x (w s + h c) around: solved for w and h.
    const double det = c * c - s * s;
    const double w = (box.width() * c - box.height() * s) / det, h = (box.height() * c - box.width() * s) / det;
    if (!(w > 0) || !(h > 0)) return around_turned_corners(box, -degrees, centre);
    const QPointF middle = turned(box.center(), -degrees, centre);
    return QRectF(middle.x() - w / 2, middle.y() - h / 2, w, h);
}

} // namespace eklo::recognition
