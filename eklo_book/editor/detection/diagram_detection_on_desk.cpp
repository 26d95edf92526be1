// Detection on a page photographed on a desk: the sheet flattened, its boards boxed there, and
// the boxes set back onto the photograph.
#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/diagram_detection.h"
#include "eklo_book/editor/detection/page_on_desk.h"
#include "eklo_core/logging.h"

namespace eklo::book {

Boxes DiagramDetection::detect_on_flattened_sheet(const cv::Mat &rgb, const PageOnDesk &sheet,
                                                  const DetectionSettings &settings) {
    core::get_logger(QStringLiteral("eklo.book.editor.detection"))
        .info(QStringLiteral("[DIAGRAM_DETECTION] Page photographed on a desk: boxed on the sheet flattened to %1x%2")
                  .arg(sheet.flat.width)
                  .arg(sheet.flat.height));
    on_flattened_sheet_ = true;
    Boxes flat;
    try {
        flat = detect_rgb(flattened_page(rgb, sheet), settings);
    } catch (...) {
        on_flattened_sheet_ = false;
        throw;
    }
    on_flattened_sheet_ = false;
    Boxes boxes;
    for (const QRectF &b : flat) boxes.push_back(box_on_photograph(b, sheet, rgb.size()));
    return _sort_diagram_boxes_reading_order(boxes);
}

} // namespace eklo::book
