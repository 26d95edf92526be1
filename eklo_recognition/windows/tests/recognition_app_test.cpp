/*
 * Drives a RecognitionApp that is never shown: drawn crops go straight into its public fields
 * through hand_over, and the recognised stones, board text, status and images are compared with
 * the drawn truth. The hand-over has to come first, because a new window holds no crop and
 * recognize_current() then returns false.
 */
#include "eklo_recognition/windows/recognition_app.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/windows/tests/lab_fixtures.h"

#include <gtest/gtest.h>

namespace {

using eklo::recognition::RecognitionApp;
using eklo::recognition::testing::drawn_crop;

// What the editor's opener hands the window.
void hand_over(RecognitionApp &app, const QList<cv::Mat> &images, const QStringList &names) {
    app.current_image = images.front().clone();
    app.current_image_path = "<" + names.front() + ">";
    // Assigning a cv::Mat shares its pixels, so the originals below are cloned; a diagram changed
    // in place would otherwise change the copy that restore_current() goes back to.
    app.diagrams = images;
    app.original_diagrams.clear();
    for (const cv::Mat &m : images) app.original_diagrams << m.clone();
    app.diagram_names = names;
    app.current_diagram_idx = 0;
    app.display_current_diagram();
    app.update_diagram_navigation();
}

TEST(RecognitionApp, PresetSettingsOverTheDefaults) {
    RecognitionApp app(nullptr, {{"content_type", "stones_only"}, {"board_type", "corner"}});
    EXPECT_EQ(app.settings.value("content_type").toString(), "stones_only");
    EXPECT_EQ(app.settings.value("board_type").toString(), "corner");
    EXPECT_EQ(app.settings.value("ocr_language"),
              eklo::recognition::RecognitionSettings::DEFAULTS.value("ocr_language"));
    EXPECT_TRUE(app.recognized_board.isEmpty());
    EXPECT_FALSE(app.recognize_current()); // nothing handed over yet
}

TEST(RecognitionApp, RecognisesOneByOneOrAllInTurn) {
    const auto a = drawn_crop(41, "book_7_p003_01", 3, 1);
    const auto b = drawn_crop(42, "book_7_p003_02", 3, 2, 8, 6);
    const cv::Mat blank(100, 140, CV_8UC3, cv::Scalar(255, 255, 255));
    RecognitionApp app(nullptr, {{"content_type", "stones_only"}});
    hand_over(app, {a.diagram.image, b.diagram.image, blank}, {a.diagram.name, b.diagram.name, "blank"});
    EXPECT_EQ(app.current_image_path, "<book_7_p003_01>");

    ASSERT_TRUE(app.recognize_current()) << app.status_text().toStdString();
    EXPECT_EQ(app.stones, a.truth.stones);
    ASSERT_EQ(app.recognized_board.size(), a.truth.grid_size.height());
    // Row 1 of the board text follows the stones of the crop's top row.
    QString top;
    for (int x = 1; x <= a.truth.grid_size.width(); ++x) {
        const auto s = a.truth.stones.find({x, 1});
        // Each point takes four characters, so a black stone followed by an empty point reads "X
        // .   "; a point missing from the truth map is empty. The padding after the last column is
        // trimmed before the comparison.
        top += (s == a.truth.stones.end()       ? QString(".")
                : s->second.startsWith("Black") ? "X"
                                                : "O")
                   .leftJustified(4, ' ');
    }
    EXPECT_EQ(app.recognized_board.front(), top.trimmed());

    // The blank page gets a failure line and does not end the run. Lines count from 1 while
    // current_diagram_idx counts from 0, so the third crop leaves it at 2.
    const QStringList lines = app.process_all();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("1. book_7_p003_01: 9×9")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2. book_7_p003_02: 8×6")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "3. blank: Recognition failed: grid not detected");
    EXPECT_EQ(app.current_diagram_idx, 2);
    EXPECT_EQ(app.status_text(), "Processed 3 diagram(s), 2 recognized.");
}

TEST(RecognitionApp, TurnedCropIsRestoredFromItsOriginal) {
    // Ten columns by five rows, so a quarter turn visibly swaps width and height.
    const auto a = drawn_crop(43, "wide", 3, 1, 10, 5);
    RecognitionApp app;
    hand_over(app, {a.diagram.image}, {"wide"});
    app.rotate_current();
    EXPECT_EQ(app.diagrams[0].cols, a.diagram.image.rows);
    EXPECT_EQ(app.current_image.cols, a.diagram.image.rows);
    EXPECT_EQ(app.original_diagrams[0].cols, a.diagram.image.cols);
    app.restore_current();
    // NORM_INF is the largest difference of any pixel value, so 0.0 means the restored image is
    // identical.
    EXPECT_EQ(cv::norm(app.current_image, a.diagram.image, cv::NORM_INF), 0.0);
}

} // namespace
