/*
 * Cuts one diagram frame out of a rendered page and ranks candidate DGR files by how well their
 * visible cells match it. The crop is prepared and turned into a reference once, then compared
 * with each candidate's cells. Those cells come from a cache the caller supplies, so a file read
 * for one frame can serve later frames with the same ranges and board size. A failed preparation
 * or candidate ends up as text in the row, and the row is finally turned into table strings.
 */
#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/geometry_calibration.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace eklo::book::dgr {

using core::ValueError;

cv::Mat frame_crop(const cv::Mat &page, const std::array<std::optional<int>, 4> &box, double scale) {
    if (std::any_of(box.begin(), box.end(), [](const std::optional<int> &v) { return !v; }))
        throw ValueError(QStringLiteral("No diagram rectangle"));
    // At scale 3.0 a coordinate of 100 becomes pixel 300, while 700 on a page 1800 pixels wide
    // becomes 2100 and is clamped to 1800. The limit itself is allowed because x1 and y1 are
    // exclusive ends.
    const auto pixel = [scale](int v, int limit) {
        return std::clamp(static_cast<int>(std::lround(double(v) * scale)), 0, limit);
    };
    const int x0 = pixel(*box[0], page.cols), y0 = pixel(*box[1], page.rows);
    const int x1 = pixel(*box[2], page.cols), y1 = pixel(*box[3], page.rows);
    // A box wholly off the page has both edges clamped to the same value, so this test catches it
    // along with reversed and zero-size boxes.
    if (page.empty() || x1 <= x0 || y1 <= y0) throw ValueError(QStringLiteral("Empty diagram crop"));
    // The clone owns its pixels; a plain sub-matrix would share the page's buffer.
    return page(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
}

// The key leaves out the path, so within one cache a name has to stand for one file. The returned
// reference survives later insertions but not the clear of a full cache, so use it before the next
// call.
const recognition::VisibleCells &CellsCache::cells(const QString &name, const QString &path,
                                                   const recognition::BoardRanges &ranges, QSize size) {
    const Key key{name, ranges.col_from, ranges.col_to, ranges.row_from, ranges.row_to, size.width(), size.height()};
    if (const auto it = cells_.find(key); it != cells_.end()) return it->second;
    recognition::VisibleCells read = recognition::read_visible(path, ranges, size);
    ++reads_;
    // Clearing comes after the read, so a read that throws leaves the existing entries in place.
    if (cells_.size() >= limit_) cells_.clear();
    return cells_.emplace(key, std::move(read)).first->second;
}

std::optional<BatchRow> compare_frame(const cv::Mat &crop, const Placement &item, const NamedPaths &candidates,
                                      const std::vector<double> &diameters, CellsCache &cache,
                                      const std::function<bool()> &cancelled,
                                      const std::function<void(int)> &progress) {
    BatchRow row;
    row.slot = {item.page, item.position.value_or(0)};
    PreparedCrop prepared;
    try {
        prepared = prepare_crop(crop, item, diameters);
    } catch (const std::exception &e) {
        row.error = QString::fromUtf8(e.what());
        return row;
    }
    // The frame is read once for all its candidates.
    const auto reference = recognition::prepare_reference(prepared.normalized);
    QStringList errors;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Cancelling drops the scores gathered so far; no partial row is returned.
        if (cancelled && cancelled()) return std::nullopt;
        const auto &[name, path] = candidates[i];
        try {
            const recognition::VisibleCells &cells = cache.cells(name, path, prepared.ranges, prepared.size);
            row.scores.push_back({name, recognition::compare(prepared.normalized, cells, 0.9, reference).score});
        } catch (const recognition::IncompatibleBoard &) {
            continue; // another board: no score and no progress
        } catch (const std::exception &e) {
            errors << QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what()));
        }
        // Reports 1, 11, 21 and so on. A candidate that failed with an error still gets here.
        if (i % 10 == 0 && progress) progress(int(i) + 1);
    }
    // Equal scores keep the candidates' order, and the best score comes first, where
    // batch_row_texts reads it.
    std::stable_sort(row.scores.begin(), row.scores.end(),
                     [](const BatchScore &a, const BatchScore &b) { return a.score > b.score; });
    // A row can carry both scores and an error: the candidates that worked stay ranked.
    if (!errors.isEmpty())
        row.error =
            QStringLiteral("Review: %1 candidates could not be compared. %2").arg(errors.size()).arg(errors.front());
    return row;
}

std::vector<double> calibration_diameters(qint64 book_id, const QString &pdf_source_name) {
    const QString path = recognition::profile_path(book_id, pdf_source_name);
    if (!QFileInfo::exists(path)) return {};
    return recognition::load_profile(path);
}

// An explicit status wins over an error, and the closing text appears when the row has neither.
QStringList batch_row_texts(const BatchRow &row) {
    const bool scored = !row.scores.empty();
    return {QStringLiteral("%1 / %2").arg(row.slot.first).arg(row.slot.second),
            scored ? row.scores.front().name : QStringLiteral("—"),
            scored ? QString::number(row.scores.front().score, 'f', 1) : QStringLiteral("—"),
            !row.status.isEmpty() ? row.status
            : row.error           ? *row.error
                                  : QStringLiteral("Checked; resolving conflicts at completion")};
}

} // namespace eklo::book::dgr
