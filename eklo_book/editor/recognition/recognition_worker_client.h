#pragma once
// The editor's side of the recognition worker: one diagram handed to a child process through a
// private work folder, polled with a hard time limit while the window stays live, stopped on
// time-out or Stop, and its result decoded into the grid, stones, labels and review draft.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <set>

namespace eklo::book {

struct WorkerRequest {
    cv::Mat image; // 8-bit BGR or grey
    QVariantMap settings;
    std::optional<int> expected_size;
    std::optional<QSize> expected_grid;
    QString name;
};

struct WorkerRun {
    // The editor's own executable unless set (tests put fake workers here).
    QString program;
    // Where the worker runs; the folder that holds the program's packages by default.
    QString working_directory;
    double time_limit_seconds = 30.0;
    std::function<bool()> cancelled;
    // (progress position, text) while waiting.
    std::function<void(int, const QString &)> progress;
    int position = 0;
    std::function<void(const QString &)> log;
    QVariantMap item; // the batch item's plain fields, for the review draft's context
    // Where the review draft goes when SGF files are written; nothing: it is built, not saved.
    std::optional<QString> review_path;
};

struct WorkerResult {
    recognition::GridInfo grid_info;
    QJsonObject grid_json; // as the worker wrote it
    recognition::PointTexts stones;
    recognition::PointTexts markups;
    std::set<recognition::GridPoint> weak_markups; // numbers read with little certainty
    // Points of the grid where a stone could not be told from an empty point: no board read as right.
    std::set<recognition::GridPoint> doubtful_points;
    QString markup_warning;
    std::optional<double> measured_stone_diameter_px;
    QString stone_diameter_source;
    QJsonObject review_draft;
};

// Errors carry the diagram's log line: "failed to write worker image", "cancelled",
// "recognition timeout after {limit}s", "recognition worker exited with code {code}", the read
// or parse error of a result that never completed, the result's own error ("recognition failed"
// when empty), a malformed point key, a point off the recognised grid or a failing draft.
WorkerResult recognize_with_timeout(const WorkerRequest &request, const WorkerRun &run);

// The ".review.json" beside an SGF file.
QString review_path_for_sgf(const QString &sgf_path);

// "{x},{y}" -> text; nothing for a missing map. ValueError "invalid grid point key: {key}" for any
// other key, and a ValueError for a value that is no map.
recognition::PointTexts decode_point_map(const QJsonValue &value);

} // namespace eklo::book
