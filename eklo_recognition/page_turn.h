#pragma once
// The turn of a whole page image (a page laid a few degrees askew on the scanner), measured before
// its boards are looked for, the page turned straight, and boxes carried between the page as given
// and the page straightened. Both turn about the page's centre, so a box in points stays a box in
// points whatever scale the page was rendered at.
#include <opencv2/core.hpp>

#include <QRectF>
#include <QSizeF>

namespace eklo::recognition {

// The largest turn measured (degrees, either way) and the least one straightened: below it the
// boards' own measures do better than a resampling of the whole page.
inline constexpr double PAGE_TURN_MAX_DEGREES = 5.0;
inline constexpr double PAGE_TURN_MIN_DEGREES = 0.3;
// The largest turn the page detector's measure of each board straightens on its own
// (detect_grid_regions), and the scans' crops (the deskew_max_angle setting's default).
inline constexpr double BOARD_TURN_MAX_DEGREES = 3.0;

// The page's turn in degrees, positive when its content is turned counter-clockwise; 0 when it is
// under PAGE_TURN_MIN_DEGREES, beyond PAGE_TURN_MAX_DEGREES or not measured with confidence (a page
// with few long straight lines).
double page_turn(const cv::Mat &page);

// The page turned back by `degrees` about its centre, its own paper in the corners the turn
// uncovers; `page` itself, untouched and not resampled, when `degrees` is 0.
cv::Mat straightened_page(const cv::Mat &page, double degrees);

// A box of the page straightened from a turn of `degrees`, on the page as given: the box around its
// turned corners. `page` is the page's size in the box's units.
QRectF turned_page_box(const QRectF &straight, double degrees, const QSizeF &page);
// The other way: the box on the straightened page whose turned corners `box` holds (the box drawn
// around a turned board gives the board's own box); where no box turns to `box` (one much wider
// than high), the box around its corners turned back.
QRectF straightened_page_box(const QRectF &box, double degrees, const QSizeF &page);

} // namespace eklo::recognition
