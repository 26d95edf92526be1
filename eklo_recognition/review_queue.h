#pragma once
// Review drafts: what a person needs to check one recognised diagram, saved beside its SGF.
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/types.h"

#include <opencv2/core.hpp>

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace eklo::recognition {

// Points whose evidence sat near a decision threshold (`point` "{x},{y}", `reason`, `stone`).
QJsonArray collect_review_issues(const std::map<GridPoint, OcrHint> &hints, const PointTexts &stones,
                                 const QVariantMap &settings = {});

// The plain fields of a recognition item (the image and private `_` keys other than the book
// geometry left out), JSON-representable.
QJsonObject diagram_context(const QVariantMap &item);

// `version`, `image_size` [w, h], `grid_info`, `stones`, `markups`, `review_issues`, `context`,
// `status` "pending".
QJsonObject draft(const cv::Mat &image, const GridInfo &grid_info, const PointTexts &stones, const PointTexts &markups,
                  const QJsonArray &review_issues, const QJsonObject &context);

// Written atomically (a ".tmp" beside it first), parent folders created.
void save_draft(const QString &path, const QJsonObject &payload);

} // namespace eklo::recognition
