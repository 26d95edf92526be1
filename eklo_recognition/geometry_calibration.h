#pragma once
// The stone sizes and line steps of one book's printed diagrams (crops at scale 3), kept in a small
// JSON profile per book and PDF in the per-user data folder.
#include <opencv2/core.hpp>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::recognition {

// "<data>/geometry/book_{id}_{PDF file stem, letters and digits}.json".
QString profile_path(const QVariant &book_id, const QString &pdf_source_name);
// FileNotFoundError when missing; ValueError for a file that is not a JSON object; KeyError when it
// has no `stone_diameters`.
std::vector<double> load_profile(const QString &path);
std::vector<std::pair<double, double>> load_grid_steps(const QString &path);
// ValueError for a diameter or step that is not a positive number.
void save_profile(const QString &path, const std::vector<double> &diameters,
                  const std::vector<std::pair<double, double>> &grid_steps = {});
// Diameters of the black stones of a crop (none without a grid).
std::vector<double> stone_diameters(const cv::Mat &crop);
// One to three representative values (largest groups first), nothing for no values.
std::optional<std::vector<double>> diameter_modes(const std::vector<double> &values);

} // namespace eklo::recognition
