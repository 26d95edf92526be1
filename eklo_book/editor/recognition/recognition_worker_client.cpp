/*
 * Hands one diagram to a child process and turns the JSON it leaves behind into a WorkerResult.
 * The image and settings are written into a temporary folder, the process starts, and a timer
 * polls for the result file inside a local event loop, so the caller blocks while its window still
 * gets events. The poll ends with either an error text or a JSON object; the error is thrown, the
 * object is checked against the recognised grid and then used to build the draft. A worker that
 * outlives its result moves into a static list shared by later calls.
 */
#include "eklo_book/editor/recognition/recognition_worker_client.h"

#include "eklo_book/editor/recognition/batch_recognition_worker.h"
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/review_queue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <vector>

namespace eklo::book {

namespace {

// Workers that wrote their result and run on are left to end by themselves.
std::vector<std::unique_ptr<core::ChildProcess>> &lingering() {
    static std::vector<std::unique_ptr<core::ChildProcess>> processes;
    // Finished processes are dropped only when the list is next asked for, so an ended worker's
    // object may stay here until another one is added.
    std::erase_if(processes, [](const auto &p) { return !p->is_running(); });
    return processes;
}

// A process that has already ended is left alone, so the poll can call this on its way out without
// asking first.
void stop(core::ChildProcess &process) {
    if (!process.is_running()) return;
    process.terminate(3000);
}

// Looks in the executable's folder and then up to five parents for one that holds both package
// folders; one of the two is not enough. When none does, or the file system root is reached, the
// executable's own folder is used.
QString default_working_directory() {
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 6; ++up) {
        if (dir.exists(QStringLiteral("eklo_book")) && dir.exists(QStringLiteral("eklo_recognition")))
            return dir.path();
        if (!dir.cdUp()) break;
    }
    return QCoreApplication::applicationDirPath();
}

// Whole seconds are printed without a fraction: 30.0 gives "30", 2.5 gives "2.5".
QString number_text(double seconds) {
    return seconds == double(qint64(seconds)) ? QString::number(qint64(seconds)) : QString::number(seconds);
}

} // namespace

QString review_path_for_sgf(const QString &sgf_path) {
    const QFileInfo info(sgf_path);
    // Only the last suffix is replaced: "game.1.sgf" becomes "game.1.review.json".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".review.json"));
}

// No range is checked here, since the grid size is not known yet; recognize_with_timeout does that
// afterwards. A value that is not a string is stored as empty text.
recognition::PointTexts decode_point_map(const QJsonValue &value) {
    recognition::PointTexts out;
    if (value.isUndefined() || value.isNull()) return out;
    if (!value.isObject()) throw core::ValueError(QStringLiteral("grid points are not a map of \"x,y\" keys"));
    const QJsonObject map = value.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = it.key();
        // The key splits at its first comma, so "3,4,5" fails because "4,5" is no integer, while
        // "3, 4" passes through the trimming. Without a comma both flags stay false and the key is
        // refused.
        const qsizetype comma = key.indexOf(u',');
        bool x_ok = false, y_ok = false;
        const int x = comma < 0 ? 0 : key.left(comma).trimmed().toInt(&x_ok);
        const int y = comma < 0 ? 0 : key.mid(comma + 1).trimmed().toInt(&y_ok);
        if (!x_ok || !y_ok) throw core::ValueError(QStringLiteral("invalid grid point key: %1").arg(key));
        out[recognition::GridPoint{x, y}] = it.value().toString();
    }
    return out;
}

// The nested event loop means other events of the application run before this returns. The lambdas
// hold request and run by reference, so both must stay alive and unchanged until then.
WorkerResult recognize_with_timeout(const WorkerRequest &request, const WorkerRun &run) {
    const auto progress = [&](const QString &text) {
        if (run.progress) run.progress(run.position, text);
    };
    const auto log = [&](const QString &line) {
        if (run.log) run.log(line);
    };
    progress(request.name + QStringLiteral(" - recognition"));

    // The folder is deleted when this object goes out of scope, on a throw as well as on success,
    // so the result has to be read completely before returning.
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("eklo_batch_recognition_XXXXXX")));
    if (!work.isValid()) throw core::OSError(QStringLiteral("cannot create a work folder: %1").arg(work.errorString()));
    const QString image_path = work.filePath(QStringLiteral("diagram.png"));
    const QString settings_path = work.filePath(QStringLiteral("settings.json"));
    const QString result_path = work.filePath(QStringLiteral("result.json"));
    std::vector<uchar> png;
    bool encoded = false;
    try {
        // An empty image, a false return and an OpenCV exception all end in the same error text
        // below.
        encoded = !request.image.empty() && cv::imencode(".png", request.image, png);
    } catch (const cv::Exception &) {
        encoded = false;
    }
    if (!encoded) throw core::RuntimeError(QStringLiteral("failed to write worker image"));
    {
        // The inner scope closes the file, and so flushes it, before the worker is started.
        QFile f(image_path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(reinterpret_cast<const char *>(png.data()), qint64(png.size())) != qint64(png.size()))
            throw core::RuntimeError(QStringLiteral("failed to write worker image"));
    }
    core::write_file_atomic(settings_path, core::to_json_text(QJsonObject::fromVariantMap(request.settings), -1));

    // An expectation that is not set, or a size of 0 or less, is passed as an empty argument, so
    // each option keeps its value slot. A grid of 19 by 10 is passed as "19x10".
    const QStringList arguments{
        QStringLiteral("-m"),
        QString::fromLatin1(BATCH_RECOGNITION_WORKER_MODULE),
        QStringLiteral("--image"),
        image_path,
        QStringLiteral("--settings"),
        settings_path,
        QStringLiteral("--output"),
        result_path,
        QStringLiteral("--expected-size"),
        request.expected_size && *request.expected_size > 0 ? QString::number(*request.expected_size) : QString(),
        QStringLiteral("--expected-grid"),
        request.expected_grid
            ? QStringLiteral("%1x%2").arg(request.expected_grid->width()).arg(request.expected_grid->height())
            : QString()};
    auto process = std::make_unique<core::ChildProcess>();
    core::ProcessOptions options;
    options.working_directory = run.working_directory.isEmpty() ? default_working_directory() : run.working_directory;
    process->start(run.program.isEmpty() ? QCoreApplication::applicationFilePath() : run.program, arguments, options);
    QElapsedTimer started;
    // The clock starts once start() has returned, so the limit does not count the time spent in
    // that call.
    started.start();

    std::optional<QString> error;
    std::optional<QJsonObject> payload;
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The first outcome wins and later calls change nothing. Exactly one of error and payload is
    // passed in by each caller.
    const auto complete = [&](std::optional<QString> e, std::optional<QJsonObject> p) {
        if (done) return;
        done = true;
        error = std::move(e);
        payload = std::move(p);
        loop.quit();
    };
    const double limit = run.time_limit_seconds;
    // The order of the tests matters. Cancelling beats a finished result; a result file beats the
    // time limit, so one found by a late poll still counts; and it beats the exit test, so a
    // worker that wrote its result and ended is a success.
    const auto poll = [&] {
        try {
            const double elapsed = double(started.elapsed()) / 1000.0;
            if (run.cancelled && run.cancelled()) {
                stop(*process);
                return complete(QStringLiteral("cancelled"), std::nullopt);
            }
            if (QFileInfo::exists(result_path)) {
                QJsonParseError parse{};
                QString read_error;
                QFile f(result_path);
                QJsonDocument doc;
                if (!f.open(QIODevice::ReadOnly)) read_error = f.errorString();
                else doc = QJsonDocument::fromJson(f.readAll(), &parse);
                if (read_error.isEmpty() && parse.error != QJsonParseError::NoError) read_error = parse.errorString();
                if (read_error.isEmpty() && !doc.isObject()) read_error = QStringLiteral("result is no JSON object");
                if (read_error.isEmpty()) return complete(std::nullopt, doc.object());
                // A file that cannot be opened or parsed may still be in the middle of being
                // written, so it is read again 250 ms later. Its error is reported only once the
                // limit has passed.
                if (elapsed <= limit) return timer.start(250);
                stop(*process);
                return complete(read_error, std::nullopt);
            }
            if (elapsed > limit) {
                stop(*process);
                return complete(QStringLiteral("recognition timeout after %1s").arg(number_text(limit)), std::nullopt);
            }
            if (!process->is_running())
                return complete(QStringLiteral("recognition worker exited with code %1").arg(process->exit_code()),
                                std::nullopt);
            progress(QStringLiteral("%1 - recognition (%2s)").arg(request.name).arg(qint64(elapsed)));
            // The single-shot timer is armed again only at the end of a poll, so two polls never
            // overlap, however long the callbacks take.
            timer.start(250);
        } catch (const std::exception &e) {
            // Exceptions must not travel through Qt's event loop, so one from a callback or the
            // process becomes the error text. A second one from stop() is swallowed, so that
            // complete() still ends the loop.
            try {
                stop(*process);
            } catch (...) {
            }
            complete(QString::fromUtf8(e.what()), std::nullopt);
        }
    };
    QObject::connect(&timer, &QTimer::timeout, &loop, poll);
    // The first poll has to run inside exec(): a quit() sent before the loop runs would have no
    // effect.
    timer.start(0);
    loop.exec();
    timer.stop();

    if (error) throw core::RuntimeError(*error);
    // Ownership may pass to the list here, which leaves process null, so nothing below may use it.
    if (process->is_running() && !process->wait_for_finished(100)) lingering().push_back(std::move(process));

    const QJsonObject &result = *payload;
    // A missing or non-boolean "ok" counts as failure.
    if (!result.value(QStringLiteral("ok")).toBool()) {
        const QString message = result.value(QStringLiteral("error")).toString();
        throw core::RuntimeError(message.isEmpty() ? QStringLiteral("recognition failed") : message);
    }
    log(QStringLiteral("%1: stage seconds %2")
            .arg(request.name, QString::fromUtf8(QJsonDocument(result.value(QStringLiteral("timings")).toObject())
                                                     .toJson(QJsonDocument::Compact))));
    WorkerResult out;
    out.stones = decode_point_map(result.value(QStringLiteral("stones")));
    out.markups = decode_point_map(result.value(QStringLiteral("markups")));
    out.grid_json = result.value(QStringLiteral("grid_info")).toObject();
    out.grid_info = recognition::GridInfo::from_json(out.grid_json);
    // A point off the grid would be pulled onto its edge by the board mapper and written as a
    // stone or label that the page does not show.
    const QSize grid = out.grid_info.grid_size;
    for (const recognition::PointTexts *points : {&out.stones, &out.markups})
        for (const auto &[p, text] : *points)
            if (p.x < 1 || p.y < 1 || p.x > grid.width() || p.y > grid.height())
                throw core::ValueError(QStringLiteral("grid point %1,%2 outside the recognized %3x%4 grid")
                                           .arg(p.x)
                                           .arg(p.y)
                                           .arg(grid.width())
                                           .arg(grid.height()));
    // Unlike a bad stone or markup key, a bad key in this list or the next is skipped without an
    // error. A weak markup must also name a point that has a markup; a doubtful point need only
    // lie on the grid.
    for (const QJsonValue &key : result.value(QStringLiteral("weak_markups")).toArray()) {
        recognition::GridPoint p;
        if (recognition::parse_grid_point_key(key.toString(), p) && out.markups.count(p)) out.weak_markups.insert(p);
    }
    for (const QJsonValue &key : result.value(QStringLiteral("doubtful_points")).toArray()) {
        recognition::GridPoint p;
        if (recognition::parse_grid_point_key(key.toString(), p) && p.x >= 1 && p.y >= 1 && p.x <= grid.width() &&
            p.y <= grid.height())
            out.doubtful_points.insert(p);
    }
    out.markup_warning = result.value(QStringLiteral("markup_warning")).toString();
    const QJsonValue diameter = result.value(QStringLiteral("measured_stone_diameter_px"));
    // A missing or null diameter leaves the optional empty instead of reading as 0.
    if (diameter.isDouble()) out.measured_stone_diameter_px = diameter.toDouble();
    out.stone_diameter_source = result.value(QStringLiteral("stone_diameter_source")).toString();
    const QJsonArray issues = result.value(QStringLiteral("review_issues")).toArray();
    out.review_draft = recognition::draft(request.image, out.grid_info, out.stones, out.markups, issues,
                                          recognition::diagram_context(run.item));
    if (run.review_path) recognition::save_draft(*run.review_path, out.review_draft);
    log(QStringLiteral("%1: cells to review: %2").arg(request.name).arg(issues.size()));
    return out;
}

} // namespace eklo::book
