#pragma once
// The child process that recognises one diagram for the classic batch: it reads the crop and the
// settings from files, runs the classic recognisers and writes "result.json", so a recogniser that
// hangs or crashes costs the editor one diagram and nothing else.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class QSize;

namespace eklo::book {

// The two arguments after the program that select the worker.
inline constexpr const char *BATCH_RECOGNITION_WORKER_MODULE = "eklo_book.editor.batch_recognition_worker";

// True when the command line (without the program) asks for the worker.
bool is_batch_recognition_worker_call(const QStringList &arguments);

// Recognises the image file: `ok`, `error`, `grid_info`, `stones`, `markups`, `markup_warning`,
// `timings`, `review_issues`, `measured_stone_diameter_px`, `stone_diameter_source`.
QJsonObject recognize_diagram_file(const QString &image_path, const QJsonObject &settings,
                                   std::optional<int> expected_size, std::optional<QSize> expected_grid);

// The worker's main: "--image", "--settings", "--output", "--expected-size", "--expected-grid"
// (the last two may be empty). Writes the result file in one step; 0 once it is written.
int run_batch_recognition_worker(const QStringList &arguments);

} // namespace eklo::book
