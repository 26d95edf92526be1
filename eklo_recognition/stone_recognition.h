#pragma once
// Stones on the points of a detected grid: a black stone fills the disc around its point with ink;
// a white stone shows a closed outline around a light inside that hides the grid lines.
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QVariantMap>

#include <map>
#include <optional>
#include <set>

namespace eklo::recognition {

inline const QString BLACK_TEXT = QStringLiteral("Black Stone");
inline const QString WHITE_TEXT = QStringLiteral("White Stone");

// What the stone pass saw inside a point's disc, for the markup pass.
struct OcrHint {
    QString stone;    // BLACK_TEXT, WHITE_TEXT or empty
    double fill = 0;  // share of ink in the stone's body ring
    double ring = 0;  // share of the outline circle that is ink
    double inner = 0; // share of contrasting pixels inside (numbers, marks)
};

class StoneRecognizer {
public:
    // Settings read: `black_fill_threshold`, `white_ring_threshold`, `stone_diameter_px`.
    explicit StoneRecognizer(QVariantMap recognition_settings = {});

    // Raw grid point -> BLACK_TEXT or WHITE_TEXT. Empty for an empty grid or image.
    PointTexts detect_stones(const cv::Mat &image, const GridInfo &grid);

    std::map<GridPoint, OcrHint> ocr_hints; // every point of the last call
    // Points where a white stone cannot be told from an empty point for sure.
    std::set<GridPoint> marginal_points;
    std::optional<GridInfo> last_effective_grid_info;
    std::optional<double> last_measured_diameter; // median diameter of the black stones, pixels
    std::vector<double> last_diameters;           // each black stone's
    QString last_diameter_source;

private:
    QVariantMap settings_;
};

// The spacing around one grid point (half the distance to the neighbours on each side).
double local_cell(const GridInfo &grid, const GridPoint &p);

} // namespace eklo::recognition
