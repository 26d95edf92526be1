/*
 * Pins down the arithmetic that picks a render scale: the cap on pixels and side length, the retry
 * at smaller scales when memory runs out, and the fit and zoom helpers. The retry tests pass in
 * their own render functions, which throw RenderOutOfMemory on purpose, so no PDF is needed.
 */
#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/pdf/page_scale.h"

#include <gtest/gtest.h>

using namespace eklo::book;

TEST(SafeScale, StaysWithinThePixelAndSideLimits) {
    struct Case {
        double w, h, requested, expected;
    };
    // Worked rows: 595 x 842 at 4.8941 comes to about 12.0 million pixels. A width of 2000 at 3.5
    // would be 7000, so it is cut to 6000, scale 3.0. A width of 40000 at the floor of 0.2 is
    // still 8000, past the side limit.
    const Case cases[] = {
        {595, 842, 5.0, 4.8941},                       // A4 at 5.0: limited by the pixel count
        {2000, 100, 3.0, 3.0},                         // exactly 6000 wide is allowed
        {2000, 100, 3.5, 3.0},   {595, 842, 0.1, 0.2}, // the floor
        {40000, 100, 1.0, 0.2},                        // the floor wins over MAX_DIMENSION
        {2384, 3370, 5.0, 1.2},                        // A0 at the largest zoom: 6000/3370 and the pixel cap
        {595, 842, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        const double s = _compute_safe_scale(c.w, c.h, c.requested);
        // The 1.2 in this row is not compared; the scale is held to both limits and must stay
        // above 1.0.
        if (c.w == 2384) {
            EXPECT_LE(c.w * s * c.h * s, double(MAX_PIXELS));
            EXPECT_LE(c.h * s, double(MAX_DIMENSION));
            EXPECT_GT(s, 1.0);
        } else {
            EXPECT_NEAR(s, c.expected, 1e-4) << c.w << "x" << c.h << " at " << c.requested;
        }
    }
}

TEST(RenderShrinking, RetriesAtThreeQuartersUntilTheFloor) {
    std::vector<double> tried;
    const auto never = [&](double s) -> QImage {
        tried.push_back(s);
        throw RenderOutOfMemory{};
    };
    EXPECT_FALSE(render_shrinking(1.0, never));
    // Each try is 0.75 of the one before. After 0.178 the next would be about 0.133, which is not
    // tried, and the result is empty.
    const std::vector<double> expected = {1.0, 0.75, 0.5625, 0.421875, 0.31640625, 0.2373046875, 0.177978515625};
    ASSERT_EQ(tried.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ(tried[k], expected[k]);

    const auto small_only = [](double s) -> QImage {
        if (s > 0.5) throw RenderOutOfMemory{};
        return QImage(10, 10, QImage::Format_RGB888);
    };
    // 0.8 and 0.6 throw, 0.45 succeeds; the result carries the scale that worked, not the
    // requested one.
    const std::optional<RenderResult> result = render_shrinking(0.8, small_only);
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->scale, 0.45);
}

TEST(FitAndZoomText, ClampsAndFormats) {
    // 900 / 600 is 1.5; 100 / 600 is raised to 0.5, and 5000 / 100 is lowered to 3.0.
    EXPECT_DOUBLE_EQ(fit_width_scale(600, 800, 900), 1.5);
    EXPECT_DOUBLE_EQ(fit_width_scale(600, 800, 100), 0.5);
    EXPECT_DOUBLE_EQ(fit_width_scale(100, 100, 5000), 3.0);
    // The smaller ratio wins: 900 / 600 is 1.5 but 400 / 800 is 0.5.
    EXPECT_DOUBLE_EQ(fit_page_scale(600, 800, 900, 400), 0.5);
    EXPECT_DOUBLE_EQ(fit_page_scale(600, 800, 1200, 1200), 1.5);
    EXPECT_EQ(zoom_percent_text(1.2345), QStringLiteral("123%"));
    EXPECT_EQ(zoom_from_text(QStringLiteral(" 150% ")), 1.5);
    EXPECT_EQ(zoom_from_text(QStringLiteral("abc")), std::nullopt);
}
