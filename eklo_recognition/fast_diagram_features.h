#pragma once
// Coarse features of a frame and of a diagram's cells, cheap to store and compare, for picking
// the few candidates worth an exact comparison.
#include "eklo_recognition/dgr_visual_match.h"

#include <QJsonObject>

#include <map>

namespace eklo::recognition {

// Raised whenever the class codes change, so that stored features of the old codes are not reused.
inline constexpr int FEATURES_VERSION = 2;
// Cell classes: 0 empty, 1 an empty point with a letter or mark, 2 black, 3 black with a number,
// 4 white, 5 white with a number.
const std::map<int, QString> &feature_classes();

// `rows`, `cols`, `classes` (rows of codes, top row first), `confidence` and `number_probability`
// (rows of values 0..1), `version`.
QJsonObject image_features(const cv::Mat &normalized, double diameter = 0.9);
QJsonObject cell_features(const VisibleCells &cells);
// 0 for the same classes; grows with the disagreements, weighted by confidence. Features of
// different sizes are 1e6 apart.
double distance(const QJsonObject &a, const QJsonObject &b);

} // namespace eklo::recognition
