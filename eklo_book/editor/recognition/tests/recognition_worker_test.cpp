/*
 * Tests that diagram recognition run in a separate worker process ends in time, reports failures
 * as messages and leaves no work folder behind. Most tests write a shell script that stands in for
 * the worker, hand it to recognize_with_timeout through a WorkerRun, and compare the returned
 * result or the thrown message. The scripts dump their arguments into the test's own temporary
 * folder, so the command line can still be examined after the run. The later tests draw a diagram
 * with known stones and put it through real recognition, first by direct calls and then, if the
 * build names the editor program, through that program.
 */
#include "eklo_book/editor/recognition/batch_recognition_worker.h"
#include "eklo_book/editor/recognition/recognition_worker_client.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

using namespace eklo::book;
using eklo::recognition::GridPoint;
namespace tp = eklo::recognition::test_pages;

namespace {

// Holds no single quote, so the scripts can wrap it in '...' for the shell unchanged. The key
// "2,3" must come back as GridPoint{2, 3}, both as a stone and as a markup.
const char
    *RESULT = R"({"ok":true,"grid_info":{"grid_size":[3,3],"h_lines":[1,2,3],"v_lines":[1,2,3]},)"
              R"("stones":{"1,1":"Black Stone","2,3":"White Stone"},"markups":{"2,3":"5"},"markup_warning":null,)"
              R"("timings":{"grid":0.1},"review_issues":[{"x":1,"y":1}],"measured_stone_diameter_px":27.5,)"
              R"("stone_diameter_source":"black stones"})";

// A worker script: $8 is the result file, $4 the image. `body` is shell.
QString fake_worker(const QTemporaryDir &dir, const QString &name, const QString &body) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns a QString.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The arguments are dumped one per line before the body runs, so they are on disk even if the
    // body hangs, crashes or is killed. An empty argument still gives its own empty line, which
    // keeps the positions countable.
    f.write(("#!/bin/sh\nout=\"$8\"\nprintf '%s\\n' \"$@\" > \"" + dir.filePath(name + ".args") + "\"\n" + body + "\n")
                .toUtf8());
    // Closing flushes the script and must come before it is started: Linux refuses to execute a
    // file that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A blank image is enough, since the fake workers never look at its pixels. The name "d1" is the
// prefix expected in the progress and log lines.
WorkerRequest request() {
    WorkerRequest r;
    r.image = cv::Mat(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
    r.name = "d1";
    return r;
}

QString error_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "no error"); }

} // namespace

TEST(RecognitionWorker, FakeWorkersEndWithinTheirLimit) {
    QTemporaryDir dir;
    const QString result = QString::fromLatin1(RESULT);
    struct Case {
        const char *name;
        QString body;
        QString error; // empty: the result is used
        double max_seconds;
    };
    // With a limit of 1 s, half_then_whole completes its file at 0.6 s, so a broken first read
    // must lead to another try and not to an error. half_forever never completes it, and the
    // parser's message is expected instead of the timeout text. run_on has a whole result but
    // keeps running, so the result must be taken without waiting for the exit.
    const QList<Case> cases{
        {"hang", "sleep 30", "recognition timeout after 1s", 3},
        // Deaf to the request to end: killed after the 3 s grace.
        {"deaf", "trap '' TERM; while :; do sleep 0.2; done", "recognition timeout after 1s", 4.5},
        {"crash", "exit 3", "recognition worker exited with code 3", 0.9},
        {"segv", "kill -SEGV $$", "recognition worker exited with code -1", 0.9},
        {"half_then_whole", "printf '{\"ok\": tr' > \"$out\"; sleep 0.6; printf '%s' '" + result + "' > \"$out\"", "",
         2},
        {"half_forever", "printf '{\"ok\": tr' > \"$out\"; sleep 30", "illegal value", 3},
        {"run_on", "printf '%s' '" + result + "' > \"$out\"; sleep 30", "", 0.9},
        {"refused", "printf '{\"ok\":false,\"error\":\"grid not detected\"}' > \"$out\"", "grid not detected", 0.9},
        {"silent_refusal", "printf '{\"ok\":false}' > \"$out\"", "recognition failed", 0.9},
        {"bad_key", "printf '{\"ok\":true,\"stones\":{\"a;b\":\"Black\"}}' > \"$out\"", "invalid grid point key: a;b",
         0.9},
    };
    for (const Case &c : cases) {
        WorkerRun run;
        run.program = fake_worker(dir, c.name, c.body);
        run.time_limit_seconds = 1.0;
        QElapsedTimer clock;
        clock.start();
        if (c.error.isEmpty()) {
            const WorkerResult r = recognize_with_timeout(request(), run);
            EXPECT_EQ(r.stones.at(GridPoint{2, 3}), "White Stone") << c.name;
            EXPECT_EQ(r.markups.at(GridPoint{2, 3}), "5") << c.name;
            EXPECT_EQ(r.grid_info.grid_size, QSize(3, 3));
            // 27.5 has an exact binary form, so plain equality is enough here.
            EXPECT_EQ(r.measured_stone_diameter_px, 27.5);
            EXPECT_EQ(r.stone_diameter_source, "black stones");
        } else {
            const QString e = error_of([&] { recognize_with_timeout(request(), run); });
            EXPECT_TRUE(e.startsWith(c.error) || e.contains(c.error)) << c.name << ": " << e.toStdString();
        }
        // The slack of 3.5 s is added to every case: a limit of 0.9 allows 4400 ms, and the 4.5 of
        // "deaf" allows 8000 ms. Both stay far below the 30 s sleeps, so waiting for a script to
        // finish by itself would fail.
        EXPECT_LT(clock.elapsed(), c.max_seconds * 1000 + 3500) << c.name;
        // The work folder went with the diagram.
        QFile args(dir.filePath(QString(c.name) + ".args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << c.name;
        const QStringList words = QString::fromUtf8(args.readAll()).split('\n');
        // Word 3, counted from zero, is the script's $4, so its parent is the work folder. The
        // dump itself lies outside that folder and outlives it.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(words.value(3)).path())) << c.name;
    }
}

TEST(RecognitionWorker, StopDuringAHangAndTheCommandLine) {
    QTemporaryDir dir;
    WorkerRun run;
    // The script notes the mode of the work folder while that folder still exists, and writes it
    // outside, where it can be read after the run. The -c option is the GNU form of stat.
    run.program = fake_worker(dir, "hang",
                              "stat -c %a \"$(dirname \"$4\")\" > \"" + dir.filePath("mode") + "\"; sleep 30");
    // Far above the 600 ms at which cancelled turns true, so an end within 5 s can only come from
    // the cancel and not from the time limit.
    run.time_limit_seconds = 20;
    QElapsedTimer clock;
    clock.start();
    QStringList progress;
    run.progress = [&](int, const QString &text) { progress.append(text); };
    run.cancelled = [&] { return clock.elapsed() > 600; };
    EXPECT_EQ(error_of([&] { recognize_with_timeout(request(), run); }), "cancelled");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(progress.first(), "d1 - recognition");
    // The stop comes at about 600 ms, when the count of whole seconds is still 0. Moving the
    // cancel past one second would change this text.
    EXPECT_EQ(progress.last(), "d1 - recognition (0s)");

    QFile args(dir.filePath("hang.args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList words = QString::fromUtf8(args.readAll()).split('\n');
    // ASSERT, because the indexed reads below would run past the end of a shorter list.
    ASSERT_EQ(words.size(), 13); // twelve lines and the empty rest
    EXPECT_EQ(words[0], "-m");
    EXPECT_EQ(words[1], "eklo_book.editor.batch_recognition_worker");
    EXPECT_TRUE(words[3].endsWith("/diagram.png"));
    EXPECT_TRUE(QFileInfo(words[3]).path().contains("eklo_batch_recognition_"));
    EXPECT_EQ(words[8], "--expected-size");
    // An expectation that is not set travels as an empty argument instead of being dropped, so
    // each option keeps its value and its place.
    EXPECT_EQ(words[9], "");
    EXPECT_EQ(words[10], "--expected-grid");
    EXPECT_EQ(words[11], "");
    // The crop and the settings lie in a folder of this user alone, gone once the worker is stopped.
    QFile mode(dir.filePath("mode"));
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    EXPECT_EQ(mode.readAll().trimmed(), "700");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(words[3]).path()));

    WorkerRequest bad = request();
    bad.image = cv::Mat();
    // The clock is past 600 ms by now, so run.cancelled already answers true. The expected text
    // therefore also requires the failed image to be reported ahead of the cancel.
    EXPECT_EQ(error_of([&] { recognize_with_timeout(bad, run); }), "failed to write worker image");
}

TEST(RecognitionWorker, ReviewDraftBesideTheSgf) {
    QTemporaryDir dir;
    WorkerRun run;
    run.program = fake_worker(dir, "good", "printf '%s' '" + QString::fromLatin1(RESULT) + "' > \"$out\"");
    run.time_limit_seconds = 5;
    QStringList log;
    run.log = [&](const QString &line) { log.append(line); };
    EXPECT_EQ(review_path_for_sgf(dir.filePath("7-005-01.sgf")), dir.filePath("7-005-01.review.json"));
    // The test does not create the "out" folder, so the run has to make it before it can store the
    // draft there.
    run.review_path = review_path_for_sgf(dir.filePath("out/7-005-01.sgf"));
    const WorkerResult r = recognize_with_timeout(request(), run);
    EXPECT_EQ(r.review_draft.value("status").toString(), "pending");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/7-005-01.review.json")));
    // The timings object appears as compact JSON, and the single entry in review_issues gives the
    // count 1. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(log, (QStringList{"d1: stage seconds {\"grid\":0.1}", "d1: cells to review: 1"}));
}

// Runs the worker's entry function inside the test process with the same twelve arguments a
// started worker gets, so a failure here does not come from process handling.
TEST(RecognitionWorker, TheRealWorkerReadsAGeneratedCrop) {
    tp::DrawnDiagram spec = tp::random_diagram(5, 19, 1, 1, 9, 7, 0.3, false, false);
    const auto drawn = tp::render_diagram(spec, 30);
    QTemporaryDir dir;
    const QString image = dir.filePath("diagram.png");
    ASSERT_TRUE(cv::imwrite(image.toStdString(), drawn.image));
    QFile settings(dir.filePath("settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"content_type":"stones_only"})");
    // Closed before the worker starts, so that the settings are flushed and can be read whole.
    settings.close();
    const QString out = dir.filePath("result.json");
    ASSERT_EQ(run_batch_recognition_worker({"-m", BATCH_RECOGNITION_WORKER_MODULE, "--image", image, "--settings",
                                            settings.fileName(), "--output", out, "--expected-size", "",
                                            "--expected-grid", "9x7"}),
              0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject result = QJsonDocument::fromJson(f.readAll()).object();
    ASSERT_TRUE(result.value("ok").toBool()) << result.value("error").toString().toStdString();
    EXPECT_EQ(decode_point_map(result.value("stones")), drawn.truth.stones);

    // The same 9x7 picture is now expected to be 5x5. The refusal comes back as an "error" entry
    // in the JSON object, not as an exception.
    const QJsonObject refused = recognize_diagram_file(image, {}, std::nullopt, QSize(5, 5));
    EXPECT_EQ(refused.value("error").toString(), "unexpected grid 9x7, expected 5x5");
    // A plain white picture has no lines at all, which covers the case where no grid can be found.
    const cv::Mat blank(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    ASSERT_TRUE(cv::imwrite(dir.filePath("blank.png").toStdString(), blank));
    EXPECT_EQ(
        recognize_diagram_file(dir.filePath("blank.png"), {}, std::nullopt, std::nullopt).value("error").toString(),
        "grid not detected");
}

#ifdef EKLO_BOOK_EDITOR_PROGRAM
// Covers the whole path with nothing faked: image and settings go out to a separate process, and
// the result is decoded on return. It is built only if the macro gives the program's path.
TEST(RecognitionWorker, TheEditorProgramIsTheWorker) {
    tp::DrawnDiagram spec = tp::random_diagram(9, 19, 11, 1, 9, 9, 0.3, false, false);
    const auto drawn = tp::render_diagram(spec, 30);
    WorkerRequest r;
    r.image = drawn.image;
    r.settings = {{"content_type", "stones_only"}};
    r.name = "real";
    WorkerRun run;
    run.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
    // Much longer than for the scripts, because a full program has to start and do real
    // recognition within it.
    run.time_limit_seconds = 45;
    const WorkerResult result = recognize_with_timeout(r, run);
    EXPECT_EQ(result.grid_info.grid_size, drawn.truth.grid_size);
    EXPECT_EQ(result.stones, drawn.truth.stones);
}
#endif
