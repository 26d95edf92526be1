#pragma once
// The outside page-markup run: the program that asks a vision-language service for the diagram
// boxes of one page image. The editor saves the page image, runs the program with a fixed command
// line, and reads back the boxes it wrote. What stays free of windows lives here: the work files,
// the command line, the run itself (one child in a process group of its own, stopped whole at the
// time limit) and the reading of the output.
#include "eklo_book/editor/detection/detection_types.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book {

inline constexpr int PAGE_MARKUP_TIME_LIMIT_SECONDS = 240;
inline constexpr const char *PAGE_MARKUP_DEFAULT_MODEL = "gemini-2.0-flash-lite";
inline constexpr const char *PAGE_MARKUP_KEY_VARIABLE = "GEMINI_API_KEY";
// Boxes narrower or lower than this (image pixels, after clamping) are dropped.
inline constexpr double PAGE_MARKUP_MIN_SIDE = 10.0;

// "book_12_p007": the book id ("book" without one) and the page number, at least three digits.
QString page_markup_work_stem(const std::optional<qint64> &book_id, int page_number);

struct PageMarkupWorkFiles {
    QString image;  // <folder>/<stem>.png
    QString output; // <folder>/<stem>_gemini_markup.json
};
PageMarkupWorkFiles page_markup_work_files(const QString &folder, const std::optional<qint64> &book_id,
                                           int page_number);

// The per-user folder of the work files ("gemini_page_markup" in the cache folder), created with
// access for its owner only. OSError when it cannot be made.
QString page_markup_work_folder();

// The arguments after the program: "--image", "--page", "--model", "--output" and, only for a
// count above 0, "--expected-count".
QStringList page_markup_arguments(const QString &image, int page_number, const QString &model, const QString &output,
                                  int expected_count);

// The command as the progress log shows it: each argument holding a blank in double quotes,
// joined by blanks.
QString page_markup_command_text(const QString &program, const QStringList &arguments);

struct PageMarkupResult {
    int exit_code = -1;
    QString standard_output;
    QString standard_error;
};

// Runs the program in `working_directory` with the editor's environment and waits at most
// `limit_seconds`. A program that cannot start, fails to run or outlives the limit (then it and
// every process it started are stopped) gives exit code -1, no output and the error's text.
PageMarkupResult run_page_markup(const QString &program, const QStringList &arguments, const QString &working_directory,
                                 double limit_seconds = PAGE_MARKUP_TIME_LIMIT_SECONDS);

// The boxes of the output file, clamped to an image of `width` by `height` pixels, those with
// both sides of at least PAGE_MARKUP_MIN_SIDE kept, in reading order. Elements that are not
// objects, or lack a readable "x", "y", "w" or "h", are skipped. A missing file, text that is
// not JSON or JSON that is not an object raises ValueError (OSError for the file).
Boxes read_page_markup_output(const QString &path, int width, int height);

} // namespace eklo::book
