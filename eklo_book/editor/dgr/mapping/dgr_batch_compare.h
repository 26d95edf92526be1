#pragma once
// One frame of a visual batch: the frame's crop cut from its rendered page, and the crop compared
// with every free DGR file (the work of the batch's worker thread), with the visible cells of each
// file read once per range and board size.
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"

#include <opencv2/core.hpp>

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

inline constexpr double BATCH_RENDER_SCALE = 3.0;

// The frame's rectangle (PDF points) times `scale`, rounded and clipped to the page. ValueError
// "No diagram rectangle" for a rectangle with an empty coordinate, "Empty diagram crop" for one
// that holds no pixel of the page.
cv::Mat frame_crop(const cv::Mat &page, const std::array<std::optional<int>, 4> &box,
                   double scale = BATCH_RENDER_SCALE);

// The visible cells of candidate files by (name, ranges, board size); emptied when it holds
// `limit` entries and another is to be added.
class CellsCache {
public:
    explicit CellsCache(std::size_t limit = 1024) : limit_(limit) {}
    // read_visible on a miss; its errors pass through and nothing is kept.
    const recognition::VisibleCells &cells(const QString &name, const QString &path,
                                           const recognition::BoardRanges &ranges, QSize size);
    std::size_t size() const { return cells_.size(); }
    int reads() const { return reads_; }

private:
    using Key = std::tuple<QString, int, int, int, int, int, int>;
    std::size_t limit_;
    std::map<Key, recognition::VisibleCells> cells_;
    int reads_ = 0;
};

using NamedPaths = std::vector<std::pair<QString, QString>>;

// The batch row of one frame: the crop prepared (with the calibration diameters, no diameter
// ratio) and compared with each candidate in order. Incompatible boards are left out; other
// failures make the row a review row naming the first of them; a failed preparation is the row's
// error. `progress(i + 1)` after each candidate index i divisible by 10. Nothing when `cancelled`
// answered true before a candidate.
std::optional<BatchRow> compare_frame(const cv::Mat &crop, const Placement &item, const NamedPaths &candidates,
                                      const std::vector<double> &diameters, CellsCache &cache,
                                      const std::function<bool()> &cancelled,
                                      const std::function<void(int)> &progress = {});

// The stone diameters of the book's geometry calibration profile for that PDF; none when the book
// has no profile yet (a damaged profile raises).
std::vector<double> calibration_diameters(qint64 book_id, const QString &pdf_source_name);

// The table's texts of a row: slot, best file, its score, the status.
QStringList batch_row_texts(const BatchRow &row);

} // namespace eklo::book::dgr
