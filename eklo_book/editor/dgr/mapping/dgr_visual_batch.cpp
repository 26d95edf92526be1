/*
 * Picks the files and frames that a visual matching run may use, turns a book crop into a
 * grid-aligned image and settles the finished rows. The two unassigned functions give the two
 * sides to be paired. prepare_crop() detects the board, checks it against the saved ranges,
 * normalizes the crop and hands it to refine_normalized_grid() for a small second correction.
 * resolve_matches() comes last, because a file claimed by two frames shows up only once the rows
 * of the whole run are known. Nothing is kept between calls.
 */
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/page_diagram_detection.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace eklo::book::dgr {

using core::ValueError;

// While zero_is_base is set, a file with number 0 is left out even if nothing else holds it.
std::vector<std::pair<QString, QString>> unassigned_sources(const MappingState &model, const CandidateFiles &files,
                                                            bool zero_is_base) {
    std::set<QString> variant;
    for (const InitialPosition &i : model.initial_positions) variant.insert(i.source_file);
    std::vector<std::pair<QString, QString>> out;
    for (const auto &[name, file] : files) {
        if (model.entries.count(name) || model.excluded.count(name) || variant.count(name)) continue;
        if (zero_is_base && file.number == 0) continue;
        out.push_back({name, file.path});
    }
    return out;
}

// Both page bounds are inclusive. A frame counts as taken when either an entry or an initial
// position holds its slot.
std::vector<Slot> unassigned_targets(const MappingState &model, int first, int last) {
    std::set<Slot> used;
    for (const auto &[name, s] : model.entries) used.insert(s);
    for (const InitialPosition &i : model.initial_positions) used.insert({i.page, i.position});
    std::vector<Slot> out;
    for (const auto &[s, target] : model.frame_slots) {
        if (s.first >= first && s.first <= last && !used.count(s)) out.push_back(s);
    }
    return out;
}

// Cuts the image again when its outer lines lie slightly off their expected places; if a check
// fails, the input comes back unchanged. With a step of 40, line i belongs at 20 + 40 * i, so nine
// columns run from 20 to 340. Lines found from 23 to 343 give a correction of 3 and lead to a
// second cut.
cv::Mat refine_normalized_grid(const cv::Mat &normalized, int columns, int rows, int step) {
    if (normalized.empty() || normalized.channels() != 1 || columns < 3 || rows < 3) return normalized;
    cv::Mat ink;
    cv::threshold(normalized, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    cv::Mat horizontal, vertical;
    // Opening with a bar two steps long drops ink runs shorter than 80 pixels at step 40, so that
    // mainly grid lines are left to count.
    cv::morphologyEx(ink, horizontal, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * step, 1)));
    cv::morphologyEx(ink, vertical, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 2 * step)));
    std::vector<double> row_counts(size_t(ink.rows)), column_counts(size_t(ink.cols));
    for (int y = 0; y < ink.rows; ++y) row_counts[size_t(y)] = cv::countNonZero(horizontal.row(y));
    for (int x = 0; x < ink.cols; ++x) column_counts[size_t(x)] = cv::countNonZero(vertical.col(x));
    const std::vector<double> ys = recognition::bands(row_counts, 0.3 * ink.cols);
    const std::vector<double> xs = recognition::bands(column_counts, 0.3 * ink.rows);
    if (int(xs.size()) != columns || int(ys.size()) != rows) return normalized;
    const auto [x_spacing, x_regular] = recognition::regularity(xs);
    const auto [y_spacing, y_regular] = recognition::regularity(ys);
    if (x_regular < 0.95 || y_regular < 0.95) return normalized;
    const auto in_band = [&](double s) { return s >= 0.9 * step && s <= 1.1 * step; };
    if (!in_band(x_spacing) || !in_band(y_spacing)) return normalized;
    const double half = step / 2.0;
    const double correction = std::max({std::fabs(xs.front() - half), std::fabs(ys.front() - half),
                                        std::fabs(xs.back() - (half + (columns - 1) * step)),
                                        std::fabs(ys.back() - (half + (rows - 1) * step))});
    // At step 40, an offset of up to 1 pixel is left alone and one above 10 is not relied on. The
    // negated form also turns away NaN.
    if (!(correction > 1.0 && correction <= 0.25 * step)) return normalized;
    return recognition::normalize_crop(normalized, cv::Vec4d(xs.front(), ys.front(), xs.back(), ys.back()), columns,
                                       rows, step);
}

QSize placement_board_size(const Placement &item) {
    const auto [w, h] = shared::sgf_dimensions(item.sgf.trimmed().isEmpty() ? QStringLiteral("(;SZ[19])") : item.sgf);
    return QSize(w, h);
}

// The stored ranges win when all four bounds are present. Otherwise the detected view replaces
// them as a whole, and only if the detection marks itself auto_safe.
PreparedCrop prepare_crop(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                          bool with_diameter, bool with_geometry,
                          const std::vector<std::pair<double, double>> &grid_steps) {
    const QSize size = placement_board_size(item);
    const QString sgf = item.sgf.trimmed().isEmpty() ? QStringLiteral("(;SZ[19])") : item.sgf;
    const recognition::GeometryResult geometry = recognition::detect_board_geometry(crop, sgf, diameters, grid_steps);
    const shared::BoardView &stored = item.stored;
    shared::BoardView view = stored;
    if (!stored.col_from() || !stored.col_to() || !stored.row_from() || !stored.row_to()) {
        if (!geometry.auto_safe) throw ValueError("Confirm board geometry before automatic matching");
        view = geometry.view;
    }
    if (!view.col_from() || !view.col_to() || !view.row_from() || !view.row_to())
        throw ValueError("Confirm board geometry before automatic matching");
    const recognition::BoardRanges ranges{*view.col_from(), *view.col_to(), *view.row_from(), *view.row_to()};
    // The ranges say how many lines the crop shows, so a detection with another count would assign
    // stones to wrong lines. The first and last lines become the corners, which takes at least two
    // lines per axis.
    if (ranges.columns() != geometry.width || ranges.rows() != geometry.height || geometry.columns.size() < 2 ||
        geometry.rows.size() < 2)
        throw ValueError("Detected grid size differs from saved geometry; verify it first");
    cv::Vec4d corners(geometry.columns.front(), geometry.rows.front(), geometry.columns.back(), geometry.rows.back());
    PreparedCrop out;
    out.ranges = ranges;
    out.size = size;
    if (with_diameter || with_geometry) {
        double ratio = 0.9;
        if (geometry.diameter) {
            // Mean spacing of the two axes: corners 10 to 370 with 19 lines give 20, and a
            // diameter of 18.5 then becomes the ratio 0.925.
            const double step = ((corners[2] - corners[0]) / (geometry.width - 1) +
                                 (corners[3] - corners[1]) / (geometry.height - 1)) /
                                2;
            double measured = *geometry.diameter;
            // With grid_steps given, the detected diameter is not used itself: the first
            // calibrated diameter with a ratio from 0.65 to 1.1 is taken, or 0.9 of a step when
            // none fits.
            if (!grid_steps.empty()) {
                measured = 0.9 * step;
                for (double d : diameters) {
                    if (d / step >= 0.65 && d / step <= 1.1) {
                        measured = d;
                        break;
                    }
                }
            }
            ratio = std::round(std::clamp(measured / step, 0.65, 1.1) * 1000.0) / 1000.0;
        }
        out.diameter = ratio;
        for (int i = 0; i < 4; ++i) corners[i] = std::round(corners[i] * 10.0) / 10.0;
    }
    out.normalized = refine_normalized_grid(
        recognition::normalize_crop(crop, corners, geometry.width, geometry.height, recognition::NORMALIZED_STEP),
        geometry.width, geometry.height, recognition::NORMALIZED_STEP);
    if (with_geometry) out.geometry = geometry;
    return out;
}

// Works in two passes. The first picks a name for each row with exactly one score at the threshold
// and counts how often each name is picked; the second confirms names picked once. If rows 1 and 2
// both pick X, with 95 and 92, both go to review, since the higher score does not win.
std::map<QString, Slot> resolve_matches(std::vector<BatchRow> &rows, double threshold) {
    std::vector<std::optional<QString>> chosen(rows.size());
    std::map<QString, int> times;
    for (size_t i = 0; i < rows.size(); ++i) {
        BatchRow &row = rows[i];
        if (row.error) {
            row.status = *row.error;
            continue;
        }
        std::vector<QString> qualifying;
        for (const BatchScore &s : row.scores) {
            if (s.score >= threshold) qualifying.push_back(s.name);
        }
        if (qualifying.empty()) {
            row.status = QStringLiteral("Below 90%");
        } else if (qualifying.size() > 1) {
            row.status = QStringLiteral("Review: multiple candidates reach 90%");
        } else {
            chosen[i] = qualifying.front();
            ++times[qualifying.front()];
        }
    }
    std::map<QString, Slot> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!chosen[i]) continue;
        if (times[*chosen[i]] > 1) {
            rows[i].status = QStringLiteral("Review: DGR matches multiple book diagrams");
        } else {
            rows[i].status = QStringLiteral("Confirmed (90%+)");
            out[*chosen[i]] = rows[i].slot;
        }
    }
    return out;
}

} // namespace eklo::book::dgr
