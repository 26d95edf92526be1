// Detection on a page image finer than the boards need: the page reduced, its boards boxed there,
// and the boxes scaled back to the image given.
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_core/logging.h"

#include <opencv2/imgproc.hpp>

namespace eklo::book {

Boxes DiagramDetection::detect_reduced(const cv::Mat &rgb, const DetectionSettings &settings) {
    const double f = DETECTION_SCALE / scale();
    cv::Mat reduced;
    cv::resize(rgb, reduced, cv::Size(), f, f, cv::INTER_AREA);
    core::get_logger(QStringLiteral("eklo.book.editor.detection"))
        .debug(QStringLiteral("[DIAGRAM_DETECTION] Page of %1 pixels a point boxed reduced to %2x%3")
                   .arg(scale())
                   .arg(reduced.cols)
                   .arg(reduced.rows));
    // The settings' distance between boards is in pixels of the image given.
    DetectionSettings reduced_settings = settings;
    reduced_settings.min_distance = settings.min_distance * f;
    detection_scale_ = DETECTION_SCALE;
    Boxes found;
    try {
        found = detect_rgb(reduced, reduced_settings);
    } catch (...) {
        detection_scale_.reset();
        throw;
    }
    detection_scale_.reset();
    const double up_x = double(rgb.cols) / reduced.cols, up_y = double(rgb.rows) / reduced.rows;
    const QRectF page(0, 0, rgb.cols, rgb.rows);
    Boxes boxes;
    for (const QRectF &b : found)
        boxes.push_back(QRectF(b.x() * up_x, b.y() * up_y, b.width() * up_x, b.height() * up_y).intersected(page));
    return boxes;
}

} // namespace eklo::book
