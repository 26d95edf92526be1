#pragma once
// Whole book pages of diagrams in other typesetters' styles, typeset as a vector PDF (real text in
// real fonts) and given as the four kinds of page a book editor meets: the PDF itself, page images
// at 150 and 300 dpi, and a scan-like image (a small turn, blur, noise, JPEG artefacts). Each board
// keeps its diagram and its grid box on the page, the ground truth of a detector and a recogniser.
#include "eklo_recognition/testing/foreign_diagrams.h"

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace eklo::recognition::test_pages {

// The first four are the kinds of the first pages; the others hold harder boards (below).
enum class ForeignPageKind { Vector, Image150, Image300, ScanLike, FineLines150, FineLines200, Photographed };
QString foreign_page_kind_name(ForeignPageKind kind);

// Label fonts of the pages: fonts every Debian desktop has (fonts-dejavu-core).
inline constexpr const char *FOREIGN_SANS = "DejaVu Sans";
inline constexpr const char *FOREIGN_SERIF = "DejaVu Serif";

struct ForeignBoard {
    ForeignDiagram diagram; // style in points
    QRectF grid_box;        // the outer lines on the page, points
};

struct ForeignPage {
    QSizeF size_pt;
    QByteArray pdf; // one page
    std::vector<ForeignBoard> boards;
    // The page image for every kind but Vector (at `dpi`), and the turn of a scan-like one about the page's centre.
    cv::Mat image;
    double dpi = 0;
    double skew_degrees = 0;
    // A photographed page: the homography from the flat page image to the photograph, in pixels at `dpi`.
    cv::Matx33d photo = cv::Matx33d::eye();
};

// A page of two to six boards (as many as fit): one column or two, a caption right under each board (a line or
// two of text starting 1.5 to 4 points below its lowest ink), paragraphs between the rows. The
// boards are random diagrams (labels: numbers and letters on stones, letters on empty points on
// erased lines or over them, marks) or late games replayed to 60-85 % fill whose last moves, up
// to 60 of one to three digits, carry their numbers; labels in a serif or sans font at 6-9 pt.
// Corners and sides are of 19 x 19 boards; 9 x 9 and 13 x 13 boards show whole or across their
// width or height, since nothing else on a page tells their size. About one board in four is an
// early position instead (a few stones on the third and fourth lines of a whole board, some
// numbered), and half the boards show their empty star points. Deterministic for a seed.
// FineLines150 and FineLines200 pages draw every board with 0.25 point lines and 0.5 point edges
// (both about a pixel at these resolutions) at 150 and 200 dpi; Photographed pages are 200 dpi
// photographs of such pages: turned 2-3 degrees, in mild perspective, lit unevenly, blurred, on
// grey paper, saved as JPEG. Their boards are also, more often than on the first kinds, sparse
// whole 9 x 9 boards, 10 x 19 side boards, dense 9 x 9 boards with stones on the outer lines, and
// boards with printed coordinates.
ForeignPage generate_foreign_page(uint32_t seed, ForeignPageKind kind);

// The diagram painted with its first crossing (column 1, row 1 of its visible part) at `origin`,
// in the painter's units (points on a PDF page). Labels are text in `style.label_family`; the
// names "triangle", "square", "circle" and "cross" are drawn as marks.
void paint_foreign_diagram(QPainter &painter, const ForeignDiagram &d, QPointF origin);

// A box in points of the page in pixels of its image at `scale` pixels per point (the scan's
// turn or the photograph's transform applied, the bounding box of the moved corners).
QRectF foreign_page_box(const ForeignPage &page, const QRectF &box_pt, double scale);

// The page as the editor renders it at `scale` pixels per point: the PDF through MuPDF for the
// Vector kind, else the page image resampled.
cv::Mat render_foreign_page(const ForeignPage &page, double scale);

// A board of the page as the editor cuts it from the page rendered at `scale` pixels per point:
// its grid box grown by half a step and by `margin` points on every side (on a scan-like or
// photographed page, the box around the moved corners of that).
cv::Mat foreign_board_crop(const ForeignPage &page, size_t board, double scale, double margin = 6);

} // namespace eklo::recognition::test_pages
