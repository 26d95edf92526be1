#pragma once
// Test pages for the recognisers, drawn with the suite's board renderer from random legal positions
// or SGF set-ups: single diagram crops, and whole pages (vector PDF, raster at a resolution,
// scan-like with noise, blur, JPEG artefacts and skew) with text around the boards. Each comes with
// its ground truth.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace eklo::recognition::test_pages {

struct DiagramStyle {
    QString font_family = QStringLiteral("DejaVu Sans");
    double line_width = 1; // in cell units of 30 (scaled with the cell)
    double outline_width = 1;
    QString board_color = QStringLiteral("#FFFFFF");
    double border = 1.5; // edge line thickness factor
};

// The contents of one diagram: which part of which board is shown and what lies on it.
struct DrawnDiagram {
    int board_size = 19;
    int start_x = 1, start_y = 1;        // first visible column and row (1-based, row 1 at the top)
    int columns = 19, rows = 19;         // visible lines
    std::map<GridPoint, QString> stones; // board points -> "Black Stone" / "White Stone"
    std::map<GridPoint, QString> labels; // board points -> digits, letters or a mark name
    DiagramStyle style;
};

// Ground truth of a diagram, in raw grid points of its visible part.
struct DiagramTruth {
    QSize grid_size;
    GridEdges edges;
    PointTexts stones;
    PointTexts labels;
    QRectF grid_box; // the outer grid lines' box on the page (points) or crop (pixels)
    double cell = 0; // line spacing, same units
};

// A random legal position on the diagram's visible part (stones played on the Go kernel's Position), with move
// numbers from a random start in 1..300, marks and letters. Deterministic for a seed.
DrawnDiagram random_diagram(uint32_t seed, int board_size, int start_x, int start_y, int columns, int rows,
                            double fill = 0.35, bool numbers = true, bool marks = true);
// A diagram from the root set-up and marks of an SGF (the whole board visible).
DrawnDiagram diagram_from_sgf(const QString &sgf);

struct RenderedDiagram {
    cv::Mat image; // BGR crop
    DiagramTruth truth;
};
// The diagram alone on a crop with `padding` pixels around the board; cell in pixels. Needs a
// GUI application (text).
RenderedDiagram render_diagram(const DrawnDiagram &spec, double cell = 30, int padding = 12);

enum class PageKind { Vector, Raster, Scan };

struct PageSpec {
    uint32_t seed = 1;
    PageKind kind = PageKind::Raster;
    double dpi = 200;
    int boards = 2;
};

struct GeneratedPage {
    QSizeF size_pt; // page size in points
    QByteArray pdf; // vector page (Vector kind; also made for the others)
    cv::Mat image;  // BGR page at `dpi` (Raster and Scan kinds)
    double dpi = 0;
    double skew_degrees = 0;          // Scan kind
    std::vector<DiagramTruth> boards; // grid boxes in points of the unskewed page
    std::vector<DrawnDiagram> specs;
};

GeneratedPage generate_page(const PageSpec &spec);

// One vector PDF of several generated pages (each as generate_page draws it for its spec); the
// pages' ground truths go to `pages` when given.
QByteArray generate_vector_document(const std::vector<PageSpec> &specs, std::vector<GeneratedPage> *pages = nullptr);

// A page box in points as a pixel box of the page image (the scan's skew applied).
QRectF to_image_box(const GeneratedPage &page, const QRectF &box_pt);

} // namespace eklo::recognition::test_pages
