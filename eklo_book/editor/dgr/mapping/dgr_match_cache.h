#pragma once
// The visual score cache: a frame's similarity with a DGR content kept on disk, keyed by the
// frame's pixels and preparation on one side and the DGR file's digest on the other.
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"

#include <QPoint>
#include <memory>
#include <optional>

namespace eklo::book::dgr {

inline constexpr int FRAME_KEY_VERSION = 7;

QString frame_key(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                  const GridSteps &grid_steps = {}, int version = FRAME_KEY_VERSION);

struct PreparedFrame {
    cv::Mat normalized;
    recognition::BoardRanges ranges;
    QSize size;
    double diameter = 0.9;
};

// Kept by the caller for one prepared frame: its reference analysis.
struct ReferenceCache {
    std::shared_ptr<const recognition::ReferenceData> analysis;
};

struct CachedScore {
    std::optional<double> score;
    std::optional<QPoint> shift;
    std::optional<recognition::BoardRanges> matched_ranges;
    bool incompatible = false;
    std::optional<QString> error;
};

struct CachedComparison {
    std::vector<std::pair<QString, CachedScore>> results; // in the candidates' order
    int hits = 0;
};

CachedComparison compare_cached(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                                const Candidates &paths, const QString &database, const Cancelled &cancelled = {},
                                std::optional<PreparedFrame> prepared = std::nullopt,
                                ReferenceCache *reference_cache = nullptr, const GridSteps &grid_steps = {});

} // namespace eklo::book::dgr
