#pragma once
// One crop through the classic recognisers: the grid, the stones on it and, unless the settings ask
// for stones only, the marks and labels. The Lab runs it in its own window; the classic batch runs
// it in a child process so that a recogniser that hangs or crashes costs one diagram.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <set>

namespace eklo::recognition {

struct CropRecognition {
    bool ok = false;
    QString error;      // "grid not detected", "unexpected grid WxH, expected WxH", "stones not detected", ...
    GridInfo grid_info; // the grid the stone recogniser settled on
    PointTexts stones;
    PointTexts markups;               // empty when skipped
    std::set<GridPoint> weak_markups; // numbers among `markups` read with little certainty
    // Points where a stone cannot be told from an empty point for sure (a row the page sets off its
    // grid): what is read there is kept, and the board is for review.
    std::set<GridPoint> doubtful_points;
    QString markup_warning; // a failure of the mark recogniser, which does not fail the step
    QJsonArray review_issues;
    std::optional<double> measured_stone_diameter_px;
    QString stone_diameter_source;
    QJsonObject timings; // seconds per stage

    // `ok`, `error`, `grid_info`, `stones`, `markups`, `weak_markups` and `doubtful_points` (point
    // keys), `markup_warning`
    // (null when none), `review_issues`, `measured_stone_diameter_px`, `stone_diameter_source`,
    // `timings`.
    QJsonObject to_json() const;
};

// Never throws: every failure becomes `ok` false with its message.
CropRecognition recognize_crop(const cv::Mat &image, const QVariantMap &settings,
                               std::optional<int> expected_size = std::nullopt,
                               std::optional<QSize> expected_grid = std::nullopt);

} // namespace eklo::recognition
