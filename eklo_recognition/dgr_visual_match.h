#pragma once
// Visual matching of a printed frame with DGR diagrams: the frame's crop resampled onto a fixed
// grid (lines at 20 + 40·i), the visible cells of a DGR file for a board range, and a score of how
// alike they are on the percent scale (callers take 90 as a match and 85 as worth a look).
#include "eklo_core/errors.h"

#include <opencv2/core.hpp>

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace eklo::recognition {

// The diagram does not fit the board size and range asked for.
class IncompatibleBoard : public core::ValueError {
public:
    using core::ValueError::ValueError;
    const char *kind() const noexcept override { return "IncompatibleBoard"; }
};

// (`col_from`, `col_to`, `row_from`, `row_to`), 1-based, rows from the bottom.
struct BoardRanges {
    int col_from = 1, col_to = 19, row_from = 1, row_to = 19;
    int columns() const { return col_to - col_from + 1; }
    int rows() const { return row_to - row_from + 1; }
    bool operator==(const BoardRanges &) const = default;
};

struct VisibleCell {
    int number = 0; // move number or 0
    int stone = 0;  // 0 none, 1 black, 2 white
    QString label;  // letter, or a mark ("SQ", "TR", "MA", "CR")
    bool operator==(const VisibleCell &) const = default;
};

// Rows of cells, top row first.
class VisibleCells {
public:
    VisibleCells() = default;
    // ValueError when the rows do not hold ranges' columns × rows cells.
    VisibleCells(std::vector<std::vector<VisibleCell>> cells, BoardRanges ranges, QSize size);
    // Stored rows: each cell [number, 0, stone, label].
    static VisibleCells from_json(const QJsonArray &rows, BoardRanges ranges, QSize size);
    QJsonArray to_json() const;

    const std::vector<std::vector<VisibleCell>> &rows() const { return cells_; }
    auto begin() const { return cells_.begin(); }
    auto end() const { return cells_.end(); }
    int columns() const { return ranges_.columns(); }
    int row_count() const { return ranges_.rows(); }
    BoardRanges ranges() const { return ranges_; }
    QSize size() const { return size_; }
    int stone_count() const;

private:
    std::vector<std::vector<VisibleCell>> cells_;
    BoardRanges ranges_;
    QSize size_;
};

// The visible cells of a DGR file in the ranges of a board of `size`; IncompatibleBoard when the
// diagram's board is not that size or the ranges leave it. Reading errors pass through.
VisibleCells read_visible(const QString &path, const BoardRanges &ranges, QSize size);

// An image of the cells (40-pixel cells, grey).
cv::Mat render_cells(const VisibleCells &cells);

inline constexpr int NORMALIZED_STEP = 40;

// The crop resampled so that its outer lines (`corners`: left, top, right, bottom, pixels) fall on
// step/2 and step/2 + (n − 1)·step: a grey image of columns·step × rows·step. Its own output with
// the same corners comes back unchanged. ValueError for an empty image, fewer than 2 lines or
// corners that are not in order.
cv::Mat normalize_crop(const cv::Mat &image, const cv::Vec4d &corners, int columns, int rows,
                       int step = NORMALIZED_STEP);

// What the normalized image shows at each cell.
struct CellReading {
    int stone = 0;        // 0 none, 1 black, 2 white
    bool content = false; // a number, letter or mark
    double confidence = 0;
};
struct ReferenceData {
    int columns = 0, rows = 0;
    std::vector<std::vector<CellReading>> cells;
};
// The reading of one normalized frame, for comparing it with many candidates.
std::shared_ptr<const ReferenceData> prepare_reference(const cv::Mat &normalized, double diameter = 0.9);

struct CompareResult {
    double score = 0;                             // 0..100
    double structure = 0;                         // share of cells whose stone agrees (0..1)
    double detail = 0;                            // share of numbers and labels whose presence agrees (0..1)
    std::vector<std::pair<int, int>> differences; // (column, row) from the top-left visible cell
    cv::Mat image;                                // the cells, differing ones marked
    QJsonObject to_json() const;
};

// `diameter`: stone diameter over the line step (0.9 when not known). IncompatibleBoard when the
// image and the cells do not have the same number of lines.
CompareResult compare(const cv::Mat &normalized, const VisibleCells &cells, double diameter = 0.9,
                      std::shared_ptr<const ReferenceData> reference_data = nullptr);

// The highest score `compare` can give these cells against the reading: what their stone
// disagreements leave when every number and label agrees. 0 when the line counts differ.
double score_ceiling(const ReferenceData &reference, const VisibleCells &cells);

struct NamedResult {
    QString name;
    CompareResult result;
    QString error;
};
// One status text for the results of one frame.
QString conclusion(const std::vector<NamedResult> &results);

} // namespace eklo::recognition
