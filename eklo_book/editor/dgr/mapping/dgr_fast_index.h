#pragma once
// The fast coarse index in "match_cache.sqlite": prepared frames (normalized crop, geometry and
// features), DGR cells and features per content, range and size, the ranking of candidates by
// feature distance, and the process-wide memo of content digests.
#include "eklo_book/data/placements.h"
#include "eklo_book/db/connection.h"
#include "eklo_recognition/dgr_visual_match.h"

#include <opencv2/core.hpp>

#include <QJsonObject>
#include <QMap>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace eklo::book::dgr {

using Candidates = std::vector<std::pair<QString, QString>>; // name -> path, in order
using GridSteps = std::vector<std::pair<double, double>>;
using Cancelled = std::function<bool()>;

// Content digest through the memo keyed by resolved path, size and modification time.
QString content_hash(const QString &path);

// Runs `block` on a connection to the cache file (folders and index tables created, busy time-out
// 15 s) inside one transaction: committed when it ends, rolled back and re-raised when it fails.
void with_index_connection(const QString &database, const std::function<void(Connection &)> &block);
ConnectionPtr open_cache(const QString &database);

struct FastFrame {
    cv::Mat normalized;
    QJsonObject data; // arbitrary, ranges, size, diameter, auto_safe, view, features, manual
    bool from_cache = false;
};
FastFrame prepare_fast(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                       const QString &database, const GridSteps &grid_steps = {});

struct SourceData {
    recognition::VisibleCells cells;
    QJsonObject features;
};
// Creates `fast_sources` when absent; the insert belongs to the caller's transaction.
SourceData source_data(Connection &connection, const QString &path, const recognition::BoardRanges &ranges, QSize size);

struct Ranking {
    Candidates order;
    std::map<QString, double> distances;
    std::map<QString, QString> fingerprints;
    std::map<QString, QString> errors;
    // The frame's reading and, for each candidate read, the highest exact score its stones allow.
    std::shared_ptr<const recognition::ReferenceData> reference;
    std::map<QString, double> ceilings;
};
Ranking rank_candidates(const FastFrame &prepared, const Candidates &paths, const QString &database,
                        const Cancelled &cancelled = {});

void store_prepared(const cv::Mat &crop, const Placement &item, const std::vector<double> &diameters,
                    const QString &database, const FastFrame &prepared, const GridSteps &grid_steps = {},
                    bool invalidate_scores = false);

// Name -> score of the candidates whose exact score is cached; nothing is created or computed.
std::map<QString, double> cached_exact_scores(const cv::Mat &crop, const Placement &item,
                                              const std::vector<double> &diameters, const Candidates &paths,
                                              const QString &database, const GridSteps &grid_steps = {});

// The frame features' row key: feature version, a colon, the frame key.
QString fast_frame_key(const QString &frame_key);
recognition::BoardRanges ranges_from_json(const QJsonValue &value);

} // namespace eklo::book::dgr
