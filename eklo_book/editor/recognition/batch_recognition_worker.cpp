/*
 * Runs one diagram recognition from command-line arguments and leaves the outcome as a JSON file.
 * run_batch_recognition_worker parses the arguments and hands the image to recognize_diagram_file,
 * which loads it and calls the recogniser. Recognition errors are written into the result, so the
 * exit code tells only whether a result file was produced.
 */
#include "eklo_book/editor/recognition/batch_recognition_worker.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/recognition_step.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSize>

#include <opencv2/imgcodecs.hpp>

namespace eklo::book {

namespace {

// Returns the item after the first `name`, or an empty string when the name is missing or comes
// last.
QString argument(const QStringList &args, const QString &name) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
}

} // namespace

bool is_batch_recognition_worker_call(const QStringList &arguments) {
    return arguments.size() >= 2 && arguments[0] == u"-m" &&
           arguments[1] == QLatin1String(BATCH_RECOGNITION_WORKER_MODULE);
}

QJsonObject recognize_diagram_file(const QString &image_path, const QJsonObject &settings_json,
                                   std::optional<int> expected_size, std::optional<QSize> expected_grid) {
    QElapsedTimer clock;
    clock.start();
    const cv::Mat image = cv::imread(QFile::encodeName(image_path).toStdString(), cv::IMREAD_COLOR);
    const double load_seconds = double(clock.nsecsElapsed()) / 1e9;
    // imread reports an unreadable file by an empty image, not by an exception.
    if (image.empty())
        return QJsonObject{{"ok", false},
                           {"error", QStringLiteral("image not readable: %1").arg(image_path)},
                           {"timings", QJsonObject{{"load", load_seconds}}}};
    QJsonObject result = recognition::recognize_crop(image, settings_json.toVariantMap(), expected_size, expected_grid)
                             .to_json();
    // value() returns a copy, so the object must be inserted again for the load time to show in
    // the result.
    QJsonObject timings = result.value("timings").toObject();
    timings.insert("load", load_seconds);
    result.insert("timings", timings);
    return result;
}

// Returns 2 without an output path, 1 when the result cannot be written, and 0 otherwise, even if
// the result says `ok` is false.
int run_batch_recognition_worker(const QStringList &arguments) {
    const QString output = argument(arguments, QStringLiteral("--output"));
    if (output.isEmpty()) return 2;
    QJsonObject result;
    try {
        const QByteArray settings_bytes = core::read_file_bytes(argument(arguments, QStringLiteral("--settings")));
        const QJsonObject settings = QJsonDocument::fromJson(settings_bytes).object();
        std::optional<int> expected_size;
        bool ok = false;
        const int size = argument(arguments, QStringLiteral("--expected-size")).toInt(&ok);
        // Empty text, "0" and negative numbers all leave the size unset.
        if (ok && size > 0) expected_size = size;
        std::optional<QSize> expected_grid;
        // "19x13" gives 19 columns by 13 rows. An empty argument splits into one part and leaves
        // the grid unset.
        const QStringList grid = argument(arguments, QStringLiteral("--expected-grid")).split(u'x');
        if (grid.size() == 2) {
            bool w_ok = false, h_ok = false;
            const int w = grid[0].toInt(&w_ok), h = grid[1].toInt(&h_ok);
            if (w_ok && h_ok && w > 0 && h > 0) expected_grid = QSize(w, h);
        }
        result = recognize_diagram_file(argument(arguments, QStringLiteral("--image")), settings, expected_size,
                                        expected_grid);
    } catch (const std::exception &e) {
        // The exception becomes an ordinary result, so the reader of the file still gets the
        // message.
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
