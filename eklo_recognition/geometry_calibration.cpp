/*
 * Measures the black stones of a crop, condenses many such diameters into a few typical ones and
 * keeps them with the line steps in a JSON profile. `stone_diameters` supplies values that
 * `diameter_modes` can group, and `save_profile` and the two loaders share one file layout. Saving
 * refuses a bad number, while loading skips it.
 */
#include "eklo_recognition/geometry_calibration.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/stone_recognition.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace eklo::recognition {

namespace {
// Text that does not parse and a JSON root of another type both end in the ValueError.
QJsonObject read_profile(const QString &path) {
    const QByteArray bytes = core::read_file_bytes(path);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (!doc.isObject()) throw core::ValueError(QStringLiteral("Geometry profile is not a JSON object: %1").arg(path));
    return doc.object();
}

// Also turns away NaN and infinity. JSON entries that are no numbers read as 0 and so fail here
// too.
bool positive(double v) { return std::isfinite(v) && v > 0; }
} // namespace

// Each run of other characters becomes one underscore, which keeps path separators out of the
// name: id 7 with "Go Book (2).pdf" gives book_7_Go_Book_2_.json.
QString profile_path(const QVariant &book_id, const QString &pdf_source_name) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    QString stem = QFileInfo(pdf_source_name).completeBaseName();
    stem.replace(unsafe, QStringLiteral("_"));
    QString id = book_id.toString();
    id.replace(unsafe, QStringLiteral("_"));
    const QString dir = QDir(core::user_data_dir(RecognitionSettings::APP_FOLDER)).filePath(QStringLiteral("geometry"));
    return QDir(dir).filePath(QStringLiteral("book_%1_%2.json").arg(id, stem.isEmpty() ? QStringLiteral("pdf") : stem));
}

std::vector<double> load_profile(const QString &path) {
    const QJsonObject o = read_profile(path);
    if (!o.contains(QStringLiteral("stone_diameters")))
        throw core::KeyError(QStringLiteral("Geometry profile has no stone_diameters: %1").arg(path));
    std::vector<double> out;
    for (const QJsonValue &v : o.value(QStringLiteral("stone_diameters")).toArray())
        if (positive(v.toDouble())) out.push_back(v.toDouble());
    return out;
}

// Unlike the diameters, the steps are optional: a profile without them gives an empty list.
std::vector<std::pair<double, double>> load_grid_steps(const QString &path) {
    const QJsonObject o = read_profile(path);
    std::vector<std::pair<double, double>> out;
    for (const QJsonValue &v : o.value(QStringLiteral("grid_steps")).toArray()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() == 2 && positive(pair[0].toDouble()) && positive(pair[1].toDouble()))
            out.emplace_back(pair[0].toDouble(), pair[1].toDouble());
    }
    return out;
}

// All values are checked before the file is written, so a refused one leaves an existing profile
// as it was.
void save_profile(const QString &path, const std::vector<double> &diameters,
                  const std::vector<std::pair<double, double>> &grid_steps) {
    QJsonArray d, s;
    for (double v : diameters) {
        if (!positive(v)) throw core::ValueError(QStringLiteral("Stone diameter must be a positive number"));
        d.append(v);
    }
    for (const auto &[a, b] : grid_steps) {
        if (!positive(a) || !positive(b)) throw core::ValueError(QStringLiteral("Grid step must be a positive number"));
        s.append(QJsonArray{a, b});
    }
    core::write_json_file(path, QJsonObject{{QStringLiteral("version"), 1},
                                            {QStringLiteral("stone_diameters"), d},
                                            {QStringLiteral("grid_steps"), s}});
}

std::vector<double> stone_diameters(const cv::Mat &crop) {
    const GridInfo g = GridDetector().detect_grid(crop);
    if (g.empty()) return {};
    StoneRecognizer s;
    // Called for its side effect: it has to run before `last_diameters` is read.
    s.detect_stones(crop, g);
    return s.last_diameters;
}

std::optional<std::vector<double>> diameter_modes(const std::vector<double> &values) {
    std::vector<double> v;
    for (double x : values)
        if (positive(x)) v.push_back(x);
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    std::vector<std::vector<double>> groups{{v.front()}};
    for (size_t i = 1; i < v.size(); ++i) {
        // Compares neighbours in sorted order, so a group may span more than 8 percent in all. Of
        // 20, 21 and 30 the first two join (1 is under 1.68) and 30 starts a new group (9 is over
        // 2.4).
        if (v[i] - groups.back().back() > 0.08 * v[i]) groups.emplace_back();
        groups.back().push_back(v[i]);
    }
    // Among groups of equal size the smaller diameters stay first.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    // A lone outlier among several samples is no mode of its own.
    const size_t min_size = v.size() >= 4 ? std::max<size_t>(
                                                2, static_cast<size_t>(std::ceil(0.15 * static_cast<double>(v.size()))))
                                          : 1;
    std::vector<double> modes;
    for (const auto &g : groups) {
        // The least size is 2 for 4 samples and 5 for 30. Groups come largest first, so once one
        // is too small the rest are as well. The first is kept whatever its size, so there is a
        // mode even when all samples differ.
        if (modes.size() == 3 || (g.size() < min_size && !modes.empty())) break;
        double sum = 0;
        for (double x : g) sum += x;
        modes.push_back(sum / static_cast<double>(g.size()));
    }
    return modes;
}

} // namespace eklo::recognition
