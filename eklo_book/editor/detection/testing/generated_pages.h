#pragma once
// Whole generated pages for the detection benchmark and the golden file: the recognition package's
// test pages (vector PDF, raster, scan-like), two-column task pages of eight numbered boards and
// scanned three-by-three pages, each with the boxes a detector should find (the outer grid lines
// grown by half a step), and the scoring of a detector's boxes against them.
#include "eklo_book/editor/detection/diagram_detection.h"

#include <QByteArray>
#include <QImage>

#include <optional>

namespace eklo::book::testing {

enum class GeneratedKind { Vector, Raster, Scan, TwoColumnTasks, ThreeByThree };
QString generated_kind_name(GeneratedKind kind);

struct GeneratedDetectionPage {
    QImage image;
    double scale = 2.0;
    QByteArray pdf;            // vector pages: the page's PDF, opened for text and vector boards
    std::vector<QRectF> truth; // reading order
    DetectionSettings settings;
};

// Needs a GUI application (text is drawn).
GeneratedDetectionPage generate_detection_page(GeneratedKind kind, uint32_t seed);
// The detector over the page (with its PDF when it has one).
Boxes detect_generated_page(const GeneratedDetectionPage &page, DiagramDetection **engine = nullptr);

struct PageScore {
    int found = 0, truth = 0, matched = 0;
    bool in_order = false; // every board found, in the truth's order
};
PageScore score_page(const Boxes &found, const std::vector<QRectF> &truth, double iou = 0.85);

} // namespace eklo::book::testing
