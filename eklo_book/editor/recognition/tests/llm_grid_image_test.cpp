// The image sent to the model: cut to the detected grid, narrowed around set-up stones, enlarged,
// with its coordinate guide and every line projected into it.
#include "eklo_book/editor/recognition/llm_grid_image.h"

#include "eklo_recognition/testing/page_generator.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <QDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

namespace pages = recognition::test_pages;

// An empty board of `lines` × `lines` drawn with thin lines `step` pixels apart from `first`, on a
// white crop of `extent` pixels.
cv::Mat plain_grid(int lines, int step, int first, int extent) {
    cv::Mat image(extent, extent, CV_8UC3, cv::Scalar(255, 255, 255));
    const int last = first + (lines - 1) * step;
    for (int i = 0; i < lines; ++i) {
        const int at = first + i * step;
        cv::line(image, {at, first}, {at, last}, cv::Scalar(0, 0, 0), 1);
        cv::line(image, {first, at}, {last, at}, cv::Scalar(0, 0, 0), 1);
    }
    return image;
}

bool has_blue(const cv::Mat &image, const cv::Rect &area) {
    const cv::Mat part = image(area);
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) {
            const cv::Vec3b p = part.at<cv::Vec3b>(y, x);
            if (p[0] > 150 && p[2] < 120) return true;
        }
    return false;
}

TEST(LlmGridImage, WholeBoardCutToItsGridEnlargedThreeTimesWithGuide) {
    pages::DrawnDiagram spec;
    spec.board_size = 9, spec.columns = 9, spec.rows = 9;
    const pages::RenderedDiagram drawn = pages::render_diagram(spec, 24, 30);
    LlmGridSteps s;
    const PreparedLlmImage p = s.prepare_llm_image(drawn.image);
    ASSERT_TRUE(p.grid) << p.note.toStdString();
    EXPECT_TRUE(p.note.startsWith("grid crop 9x9 at (")) << p.note.toStdString();
    EXPECT_TRUE(p.note.endsWith("; edge repair=none; active stones=0, upscaled 3x with coordinate guide"))
        << p.note.toStdString();
    const LlmImageProjection &proj = p.grid->projection;
    EXPECT_EQ(proj.width, p.image.cols);
    EXPECT_EQ(proj.height, p.image.rows);
    ASSERT_EQ(proj.x_lines.size(), 9u);
    ASSERT_EQ(proj.y_lines.size(), 9u);
    // The margin is 0.58 of a step: 14 pixels of the crop, 42 of the image, after the 34-pixel guide.
    EXPECT_NEAR(proj.x_lines.front(), 34 + 42, 4);
    EXPECT_NEAR(proj.y_lines.front(), 34 + 42, 4);
    EXPECT_NEAR(proj.x_lines[8] - proj.x_lines[0], 8 * 24 * 3, 6);
    EXPECT_NEAR(p.image.cols, 38 + (8 * 24 + 2 * 14 + 1) * 3, 8);
    // Column numbers above the board, row numbers left of it, none inside.
    EXPECT_TRUE(has_blue(p.image, cv::Rect(int(proj.x_lines[0]) - 8, 10, 12, 16)));
    EXPECT_TRUE(has_blue(p.image, cv::Rect(0, int(proj.y_lines[4]) - 8, 16, 16)));
    EXPECT_FALSE(has_blue(p.image, cv::Rect(40, 40, p.image.cols - 50, p.image.rows - 50)));
}

TEST(LlmGridImage, SetUpStonesInOneCornerNarrowTheCutAndEnlargeFiveTimes) {
    pages::DrawnDiagram spec; // 19 × 19, stones at the top-left corner
    spec.stones = {{{3, 3}, "Black Stone"}, {{4, 3}, "White Stone"}};
    const pages::RenderedDiagram drawn = pages::render_diagram(spec, 16, 12);
    LlmGridSteps s;
    s.static_position = recognition::StaticPosition{};
    s.static_position->black = {"cc"};
    s.static_position->white = {"dc"};
    const PreparedLlmImage p = s.prepare_llm_image(drawn.image);
    ASSERT_TRUE(p.grid) << p.note.toStdString();
    EXPECT_TRUE(p.note.endsWith("; active stones=2, upscaled 5x with coordinate guide")) << p.note.toStdString();
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) cv::imwrite(QDir(out).filePath("llm_grid_image.png").toStdString(), p.image);
    // The cut spans the stones' columns 3..4 widened by 2.15 steps: about 6 steps of the crop.
    EXPECT_NEAR(p.image.cols, 38 + (16 + 2 * 34 + 1) * 5, 15);
    const LlmImageProjection &proj = p.grid->projection;
    // Column 3 lies 2.15 steps inside the cut; column 19 far outside it, still projected.
    EXPECT_NEAR(proj.x_lines[2], 34 + 34 * 5, 6);
    EXPECT_GT(proj.x_lines[18], proj.width);
    EXPECT_NEAR(proj.x_lines[3] - proj.x_lines[2], 16 * 5, 3);

    s.static_position.reset();
    const PreparedLlmImage whole = s.prepare_llm_image(drawn.image);
    EXPECT_TRUE(whole.note.endsWith("; active stones=0, upscaled 3x with coordinate guide"))
        << whole.note.toStdString();
}

TEST(LlmGridImage, FallsBackToTheUnchangedCrop) {
    const cv::Mat blank(120, 120, CV_8UC3, cv::Scalar(255, 255, 255));
    LlmGridSteps s;
    const PreparedLlmImage none = s.prepare_llm_image(blank);
    EXPECT_EQ(none.note, "original crop (grid not found)");
    EXPECT_FALSE(none.grid);
    EXPECT_EQ(cv::norm(none.image, blank, cv::NORM_INF), 0);
    EXPECT_EQ(s.prepare_llm_image(cv::Mat()).note, "original crop (grid not found)");
}

TEST(LlmGridImage, FarEdgeCaughtAsALineIsRepaired) {
    // Lines 30 .. 190 at 20 pixels in a crop 194 pixels wide: the border was taken for a line.
    const cv::Mat crop = plain_grid(9, 20, 30, 194);
    LlmGridSteps s;
    const PreparedLlmImage p = s.prepare_llm_image(crop);
    ASSERT_TRUE(p.grid) << p.note.toStdString();
    EXPECT_NE(p.note.indexOf("edge repair=HV"), -1) << p.note.toStdString();
    EXPECT_EQ(p.grid->edge_repair, "HV");
    EXPECT_NEAR(p.grid->grid.h_lines.front(), 10, 1.5);
    EXPECT_NEAR(p.grid->grid.v_lines.back(), 170, 1.5);
}

} // namespace
} // namespace eklo::book
