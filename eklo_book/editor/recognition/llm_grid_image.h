#pragma once
// One diagram of the language-model batch on its detected grid: the image sent (cut to the grid,
// narrowed around the trusted set-up stones, enlarged, with a numbered guide) with every grid line
// projected into it, the set-up in the model's coordinates and as local anchors, the model's labels
// placed back on the raw grid with its shift and snap corrections, and the local stone candidates.
#include "eklo_book/editor/recognition/llm_grid_snap.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace eklo::book {

// Every grid line's position in pixels of the prepared image (lines outside its cut included).
struct LlmImageProjection {
    std::vector<double> x_lines;
    std::vector<double> y_lines;
    int width = 0;
    int height = 0;
};

// The detected grid with the repaired, sorted line lists, the projection and the edge-repair letters
// ("", "H", "V" or "HV").
struct LlmGrid {
    recognition::GridInfo grid;
    LlmImageProjection projection;
    QString edge_repair;
};

struct PreparedLlmImage {
    cv::Mat image;
    QString note;
    std::optional<LlmGrid> grid; // nothing: the crop went unchanged
};

// Local grid points count from the profile's anchor corner; the transform is its own inverse.
struct LocalGridTransform {
    int columns = 0;
    int rows = 0;
    bool from_right = false;
    bool from_bottom = false;
    recognition::GridPoint raw_to_local(const recognition::GridPoint &raw) const;
    recognition::GridPoint local_to_raw(const recognition::GridPoint &local) const { return raw_to_local(local); }
    bool on_grid(const recognition::GridPoint &p) const {
        return p.x >= 1 && p.x <= columns && p.y >= 1 && p.y <= rows;
    }
};

// (1-based index of the nearest line, distance); nothing for no lines.
std::optional<std::pair<int, double>> nearest_line(double position, const std::vector<double> &lines);
// Mean absolute gap; nothing under 2 lines.
std::optional<double> local_grid_spacing(const std::vector<double> &lines);

// The diagram in hand and what the steps share of its batch.
class LlmGridSteps {
public:
    QVariantMap settings;
    QString model;
    std::optional<recognition::StaticPosition> static_position;
    cv::Mat source_crop;                        // untouched, for the local stone recogniser
    std::function<void(const QString &)> log;   // the batch log
    std::function<void(const QString &)> debug; // the program log at debug level

    // ValueError when the grid has no size of two whole numbers.
    LocalGridTransform profile_local_grid_transform(const recognition::GridInfo &grid) const;
    // Never fails: any problem sends the crop unchanged with a note saying why.
    PreparedLlmImage prepare_llm_image(const cv::Mat &crop) const;
    // {x letter, y row from the bottom, color}; empty without a static position.
    QJsonArray profile_static_stones() const;
    std::vector<recognition::GridPoint> trusted_static_raw_cells(const recognition::GridInfo *grid) const;
    // {local_x, local_y, color}; a point listed in both colours counts as white.
    QJsonArray static_stones_in_local_coordinates(const recognition::GridInfo *grid) const;
    // Raw grid point -> label text; bad label records are skipped.
    recognition::PointTexts llm_labels_to_markups(const QJsonObject &label_answer, const LlmGrid *grid) const;
    LlmCandidates local_position_candidates(const recognition::GridInfo *grid) const;

private:
    QString content_type() const;
    void say(const QString &line) const {
        if (log) log(line);
    }
};

} // namespace eklo::book
