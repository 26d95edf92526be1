/*
 * Recognizes one board crop in stages: the grid, the stones on it, the marks, then the coordinates
 * beside it, each stage building on the results before it. The grid as the stone stage leaves it
 * is the one used from there on. A failure up to the stones fails the whole crop, while a failure
 * in the marks leaves a warning and the stones stand. At the end, points whose reading is
 * uncertain are gathered as review issues, and the result can be written out as JSON.
 */
#include "eklo_recognition/recognition_step.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/markup_recognition.h"
#include "eklo_recognition/pdf_point_hints.h"
#include "eklo_recognition/printed_coordinates.h"
#include "eklo_recognition/review_queue.h"
#include "eklo_recognition/rows_off_the_grid.h"
#include "eklo_recognition/stone_recognition.h"

#include <QElapsedTimer>

namespace eklo::recognition {

QJsonObject CropRecognition::to_json() const {
    QJsonObject out{{"ok", ok}, {"error", error}};
    // A failed crop writes just `ok`, `error` and `timings`, so readers must test `ok` before
    // looking for the other keys.
    if (ok) {
        out.insert("grid_info", grid_info.to_json());
        out.insert("stones", point_texts_to_json(stones));
        out.insert("markups", point_texts_to_json(markups));
        QJsonArray weak;
        for (const GridPoint &p : weak_markups) weak.append(grid_point_key(p));
        out.insert("weak_markups", weak);
        QJsonArray doubtful;
        for (const GridPoint &p : doubtful_points) doubtful.append(grid_point_key(p));
        out.insert("doubtful_points", doubtful);
        out.insert("markup_warning", markup_warning.isEmpty() ? QJsonValue(QJsonValue::Null) : markup_warning);
        out.insert("review_issues", review_issues);
        out.insert("measured_stone_diameter_px",
                   measured_stone_diameter_px ? QJsonValue(*measured_stone_diameter_px) : QJsonValue::Null);
        out.insert("stone_diameter_source",
                   stone_diameter_source.isEmpty() ? QJsonValue(QJsonValue::Null) : stone_diameter_source);
    }
    out.insert("timings", timings);
    return out;
}

// Standard exceptions do not leave this function; they come back as `ok` false with the message in
// `error`.
CropRecognition recognize_crop(const cv::Mat &image, const QVariantMap &settings, std::optional<int> expected_size,
                               std::optional<QSize> expected_grid) {
    CropRecognition r;
    QElapsedTimer clock;
    clock.start();
    // Stores the seconds since the previous stage ended and restarts the clock, so it must be
    // called right at the end of a stage. A stage that throws before this call leaves no timing.
    const auto stage = [&](const char *name) {
        r.timings.insert(QLatin1String(name), double(clock.nsecsElapsed()) / 1e9);
        clock.restart();
    };
    try {
        if (image.empty()) throw core::ValueError(QStringLiteral("empty image"));
        const GridInfo grid = GridDetector(expected_size, settings).detect_grid(image);
        stage("grid");
        if (grid.empty()) throw core::RuntimeError(QStringLiteral("grid not detected"));
        // The size is columns by rows, so width is compared with columns.
        if (expected_grid && grid.grid_size != *expected_grid)
            throw core::RuntimeError(QStringLiteral("unexpected grid %1x%2, expected %3x%4")
                                         .arg(grid.columns())
                                         .arg(grid.rows())
                                         .arg(expected_grid->width())
                                         .arg(expected_grid->height()));
        StoneRecognizer stone_recognizer(settings);
        PointTexts stones = stone_recognizer.detect_stones(image, grid);
        // The stone recognizer may hand back a grid of its own; all later steps must use this one,
        // or marks and stones would be placed on different grids.
        GridInfo effective = stone_recognizer.last_effective_grid_info.value_or(grid);
        // Before the marks, so that numbers on stones are read against the right colour.
        apply_vector_stones(stones, effective, settings);
        stage("stones");
        // Tested after the vector stones are applied, so a crop whose stones come from them alone
        // still passes.
        if (stones.empty()) throw core::RuntimeError(QStringLiteral("stones not detected"));
        bool coordinates_read = false;
        // Settings without a `content_type` have their marks read as well.
        if (settings.value(QStringLiteral("content_type")).toString() != u"stones_only") {
            try {
                MarkupRecognizer markup_recognizer(settings);
                // Stored in the result at once: if a later step in this block throws, the marks
                // read so far are kept beside the warning.
                r.markups = markup_recognizer.detect_markups(image, effective, stones, stone_recognizer.ocr_hints);
                // A copy from before the hints change the marks, needed below to tell which weak
                // readings came through unaltered.
                const PointTexts read = r.markups;
                apply_vector_marks(r.markups, effective, settings);
                const std::set<GridPoint> from_text = apply_glyph_hints(r.markups, effective, settings);
                // What the PDF says in place of a reading, or as the reading, is certain.
                for (const GridPoint &p : markup_recognizer.weak_readings) {
                    // A weak "8" that the hints turned into "6", removed or took from the text is
                    // dropped here; one that is still "8" by reading alone stays weak.
                    const auto now = r.markups.find(p);
                    if (now != r.markups.end() && read.count(p) && read.at(p) == now->second && !from_text.count(p))
                        r.weak_markups.insert(p);
                }
                // The edges are assigned only after the reading has succeeded, so an exception
                // leaves them untouched and the block below tries again.
                effective.edges = edges_by_coordinates(effective.edges,
                                                       read_printed_coordinates(image, effective, markup_recognizer),
                                                       effective.columns(), effective.rows());
                coordinates_read = true;
            } catch (const std::exception &e) {
                r.markup_warning = QString::fromUtf8(e.what());
                // An empty warning means that nothing went wrong, so an exception without a
                // message needs a text of its own.
                if (r.markup_warning.isEmpty()) r.markup_warning = QStringLiteral("mark recognition failed");
            }
            stage("markup");
        }
        // The row numbers and column letters printed beside the board tell its edges whether or not
        // its marks are read (stones only, or the mark reading failed on a point).
        if (!coordinates_read) {
            try {
                MarkupRecognizer reader(settings);
                effective.edges = edges_by_coordinates(effective.edges,
                                                       read_printed_coordinates(image, effective, reader),
                                                       effective.columns(), effective.rows());
            } catch (const std::exception &) {
                // No reader: the edges stay as the lines show them.
            }
            stage("coordinates");
        }
        r.grid_info = effective;
        r.stones = std::move(stones);
        // Assigns the list, so it has to come before the appends below. It reads `r.stones`, as
        // `stones` has been moved from.
        r.review_issues = collect_review_issues(stone_recognizer.ocr_hints, r.stones, settings);
        const auto doubtful = [&](const GridPoint &p, const QString &reason) {
            // Each point gets one issue from this helper, with the reason that came first; the
            // order of the loops below therefore decides which reason is shown.
            if (!r.doubtful_points.insert(p).second) return;
            const auto stone = r.stones.find(p);
            r.review_issues.append(
                QJsonObject{{QStringLiteral("point"), grid_point_key(p)},
                            {QStringLiteral("reason"), reason},
                            {QStringLiteral("stone"), stone == r.stones.end() ? QString() : stone->second}});
        };
        // One bad row puts all its points in doubt: on a 9-column grid, row 4 adds (1, 4) to (9,
        // 4).
        for (const int row : rows_off_the_grid(image, effective))
            for (int x = 1; x <= effective.columns(); ++x)
                doubtful({x, row}, QStringLiteral("row set off the grid's columns"));
        const LinesOffTheirPlace off = lines_off_their_place(effective);
        for (const int column : off.columns)
            for (int y = 1; y <= effective.rows(); ++y)
                doubtful({column, y}, QStringLiteral("grid line off its place"));
        // Where a bad row crosses a bad column, the point is already in the set and is not
        // reported twice.
        for (const int row : off.rows)
            for (int x = 1; x <= effective.columns(); ++x)
                doubtful({x, row}, QStringLiteral("grid line off its place"));
        for (const GridPoint &p : stone_recognizer.marginal_points)
            doubtful(p, QStringLiteral("white stone or empty point, its outline marginal"));
        // Appended directly, not through `doubtful`, so a point may carry a second issue here and
        // is not added to `doubtful_points`. The lookup in `markups` cannot fail, as weak points
        // were taken from it and it has not changed since.
        for (const GridPoint &p : r.weak_markups) {
            const auto stone = r.stones.find(p);
            r.review_issues.append(
                QJsonObject{{QStringLiteral("point"), grid_point_key(p)},
                            {QStringLiteral("reason"), QStringLiteral("weak reading of %1").arg(r.markups.at(p))},
                            {QStringLiteral("stone"), stone == r.stones.end() ? QString() : stone->second}});
        }
        r.measured_stone_diameter_px = stone_recognizer.last_measured_diameter;
        r.stone_diameter_source = stone_recognizer.last_diameter_source;
        r.ok = true;
    } catch (const std::exception &e) {
        // Starts from a fresh object so that no half-filled stones or marks go out with the error;
        // the timings show how far the crop got.
        CropRecognition failed;
        failed.error = QString::fromUtf8(e.what());
        failed.timings = r.timings;
        r = std::move(failed);
    }
    return r;
}

} // namespace eklo::recognition
