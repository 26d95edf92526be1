#pragma once
// A page photographed lying on a desk: the bright quadrilateral of the sheet on the darker desk
// round it, the page flattened to a rectangle (so its boards are boxed as on a scan, the sheet's
// edge no frame of a board) and a box on the flat page set back onto the photograph.
#include <opencv2/core.hpp>

#include <QRectF>

#include <array>
#include <optional>

namespace eklo::book {

struct PageOnDesk {
    std::array<cv::Point2f, 4>
        corners;         // the sheet's corners on the photograph: top left, top right, bottom right, bottom left
    cv::Size flat;       // the flattened page, pixels (about as many as the sheet covers)
    cv::Matx33d to_flat; // photograph -> flattened page
};

// The sheet of a photograph (grey, 8-bit) where one bright quadrilateral stands on a clearly
// darker surround that shows on at least three sides; nothing on a page image, a scan or a
// photograph taken closer than the sheet's edges.
std::optional<PageOnDesk> find_page_on_desk(const cv::Mat &grey);

// The sheet flattened (same channels as `image`).
cv::Mat flattened_page(const cv::Mat &image, const PageOnDesk &page);

// A box on the flattened page as the photograph shows it: the bounding box of its moved corners,
// within the photograph of `size`.
QRectF box_on_photograph(const QRectF &flat_box, const PageOnDesk &page, const cv::Size &size);

} // namespace eklo::book
