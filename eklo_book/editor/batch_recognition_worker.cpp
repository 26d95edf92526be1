/*
 * Runs diagram recognition on one image as a command-line job and leaves the outcome in a JSON
 * file. The entry point turns the arguments into settings and optional size limits, hands them to
 * the recognition function and writes what it returns. Recognition goes from image to grid to
 * stones to markup, each step feeding the next, and a thrown error becomes part of the result
 * instead of leaving the function.
 */
#include "eklo_book/editor/batch_recognition_worker.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/review_queue.h"
#include "eklo_recognition/stone_recognition.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSize>

#include <opencv2/imgcodecs.hpp>

namespace eklo::book {

namespace {

// Returns the item after the first occurrence of name. A missing name and a name in last place
// both give an empty string, which callers treat as not supplied.
QString argument(const QStringList &args, const QString &name) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

} // namespace

// The size test comes first because the two index reads need at least two arguments.
bool is_batch_recognition_worker_call(const QStringList &arguments) {
    return arguments.size() >= 2 && arguments[0] == u"-m" &&
           arguments[1] == QLatin1String(BATCH_RECOGNITION_WORKER_MODULE);
}

// Failures come back as ok = false with the message in error. The timings then still hold the
// stages that finished: a grid that is not found leaves load and grid.
QJsonObject recognize_diagram_file(const QString &image_path, const QJsonObject &settings_json,
                                   std::optional<int> expected_size, std::optional<QSize> expected_grid) {
    QJsonObject result{{"ok", false}, {"error", ""}};
    QJsonObject timings;
    QElapsedTimer clock;
    // Stores the seconds since the previous stage ended, then restarts the clock, so the stages do
    // not overlap and must be called in running order.
    const auto stage = [&](const char *name) {
        timings.insert(QLatin1String(name), double(clock.nsecsElapsed()) / 1e9);
        clock.restart();
    };
    try {
        clock.start();
        const cv::Mat image = cv::imread(QFile::encodeName(image_path).toStdString(), cv::IMREAD_COLOR);
        // OpenCV's imread reports an unreadable file with an empty matrix, so it is turned into an
        // exception here.
        if (image.empty()) throw core::ValueError(QStringLiteral("image not readable: %1").arg(image_path));
        const QVariantMap settings = settings_json.toVariantMap();
        stage("load");
        const recognition::GridInfo grid = recognition::GridDetector(expected_size, settings).detect_grid(image);
        stage("grid");
        if (grid.empty()) throw core::RuntimeError(QStringLiteral("grid not detected"));
        // The grid is compared as columns by rows: an expected 19x13 rejects a detected 13x19.
        if (expected_grid && grid.grid_size != *expected_grid)
            throw core::RuntimeError(QStringLiteral("unexpected grid %1x%2, expected %3x%4")
                                         .arg(grid.columns())
                                         .arg(grid.rows())
                                         .arg(expected_grid->width())
                                         .arg(expected_grid->height()));
        recognition::StoneRecognizer stone_recognizer(settings);
        const recognition::PointTexts stones = stone_recognizer.detect_stones(image, grid);
        stage("stones");
        if (stones.empty()) throw core::RuntimeError(QStringLiteral("stones not detected"));
        // Stone detection may settle on a different grid. Markup is then read on that grid and the
        // result reports it, so that both refer to the same points.
        const recognition::GridInfo effective = stone_recognizer.last_effective_grid_info.value_or(grid);
        recognition::PointTexts markups;
        QJsonValue markup_warning = QJsonValue::Null;
        // An absent content_type reads as an empty string, so markup recognition runs by default.
        if (settings.value(QStringLiteral("content_type")).toString() != u"stones_only") {
            // Markup is optional: a failure here is kept as a warning and the stones are still
            // returned with ok = true.
            try {
                recognition::MarkupRecognizer markup_recognizer(settings);
                markups = markup_recognizer.detect_markups(image, effective, stones, stone_recognizer.ocr_hints);
            } catch (const std::exception &e) {
                markup_warning = QString::fromUtf8(e.what());
            }
            stage("markup");
        }
        result.insert("ok", true);
        result.insert("grid_info", effective.to_json());
        result.insert("stones", recognition::point_texts_to_json(stones));
        result.insert("markups", recognition::point_texts_to_json(markups));
        result.insert("markup_warning", markup_warning);
        result.insert("review_issues",
                      recognition::collect_review_issues(stone_recognizer.ocr_hints, stones, settings));
        result.insert("measured_stone_diameter_px", stone_recognizer.last_measured_diameter
                                                        ? QJsonValue(*stone_recognizer.last_measured_diameter)
                                                        : QJsonValue::Null);
        result.insert("stone_diameter_source", stone_recognizer.last_diameter_source.isEmpty()
                                                   ? QJsonValue::Null
                                                   : QJsonValue(stone_recognizer.last_diameter_source));
    } catch (const std::exception &e) {
        // Set again because ok may already be true if building the rest of the result throws.
        result.insert("ok", false);
        result.insert("error", QString::fromUtf8(e.what()));
    }
    result.insert("timings", timings);
    return result;
}

// The exit status tells whether a result was written, not whether recognition worked: 0 for a
// written file, even one with ok = false, 1 for a failed write, 2 for no output path.
int run_batch_recognition_worker(const QStringList &arguments) {
    const QString output = argument(arguments, QStringLiteral("--output"));
    if (output.isEmpty()) return 2;
    QJsonObject result;
    try {
        const QByteArray settings_bytes = core::read_file_bytes(argument(arguments, QStringLiteral("--settings")));
        // Text that is not a JSON object gives empty settings here, not an exception.
        const QJsonObject settings = QJsonDocument::fromJson(settings_bytes).object();
        std::optional<int> expected_size;
        bool ok = false;
        const int size = argument(arguments, QStringLiteral("--expected-size")).toInt(&ok);
        // A missing or non-numeric value leaves ok false, and the detector then gets no expected
        // size.
        if (ok && size > 0) expected_size = size;
        std::optional<QSize> expected_grid;
        // "19x13" splits into two parts and gives width 19, height 13; "19" gives one part and
        // sets no limit.
        const QStringList grid = argument(arguments, QStringLiteral("--expected-grid")).split(u'x');
        if (grid.size() == 2) {
            bool w_ok = false, h_ok = false;
            const int w = grid[0].toInt(&w_ok), h = grid[1].toInt(&h_ok);
            if (w_ok && h_ok && w > 0 && h > 0) expected_grid = QSize(w, h);
        }
        result = recognize_diagram_file(argument(arguments, QStringLiteral("--image")), settings, expected_size,
                                        expected_grid);
    } catch (const std::exception &e) {
        result = QJsonObject{{"ok", false}, {"error", QString::fromUtf8(e.what())}};
    }
    try {
        core::write_file_atomic(output, QJsonDocument(result).toJson(QJsonDocument::Compact));
    } catch (...) {
        return 1;
    }
    return 0;
}

} // namespace eklo::book
