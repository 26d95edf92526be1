#pragma once
// A node of an SGF diagram file compared with the printed frame it stands for: the node's static
// preview laid into the frame's visible window and matched with the frame's crop.
#include "eklo_book/data/placements.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <opencv2/core.hpp>

#include <QList>
#include <QSize>
#include <QString>

#include <vector>

namespace eklo::book::editor::structured_diagram_import {

// The visible cells of the node at `route` (its children dropped, the route replayed as a printed
// diagram) for a frame showing `ranges` of a board of `frame_size`: each cell's stone, its move
// number (or a label that is all digits), and a mark ("TR", "SQ", "MA", "CR") or its label text.
// An SGF of the frame's board size is seen through the ranges; one of the window's own size fills
// it. ValueError "SGF board size differs from the saved frame geometry." otherwise, and
// select_sgf's own failures.
recognition::VisibleCells sgf_visible_cells(const QString &path, const QList<int> &route,
                                            const recognition::BoardRanges &ranges, QSize frame_size);

struct SgfComparison {
    double score = 0;     // 0..100
    double structure = 0; // share of cells whose stone agrees
    double detail = 0;    // share of numbers and labels whose presence agrees
};

// The frame's crop (prepared as the visual batch prepares it, with the stone diameter) compared
// with the node at `route`. The crop preparation's failures pass on.
SgfComparison compare_sgf(const cv::Mat &crop, const Placement &item, const QString &path, const QList<int> &route,
                          const std::vector<double> &diameters = {});

} // namespace eklo::book::editor::structured_diagram_import
