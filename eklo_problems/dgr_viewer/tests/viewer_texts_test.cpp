// The captions and the size of the picture on display.
#include "eklo_problems/dgr_viewer/dgr_picture.h"
#include "eklo_problems/dgr_viewer/viewer_texts.h"

#include <gtest/gtest.h>

namespace eklo::problems::dgr_viewer {
namespace {

TEST(ViewerTexts, Captions) {
    // The first case has no assignment hint and the second has it, so both branches of
    // listed_caption are run.
    const std::pair<QString, const char *> cases[] = {
        {listed_caption(3, false), "3 DGR files. Hover or select to preview."},
        {listed_caption(0, true),
         "0 DGR files. Hover or select to preview. Double-click a file or click Assign to link it."},
        {shown_caption("10.dgr", 2, 3), "10.dgr  \u00b7  2 / 3"},
        {failed_caption("b.dgr", "DGR file is too short: b.dgr"), "b.dgr: DGR file is too short: b.dgr"},
    };
    // The middle dot takes more than one byte in a UTF-8 narrow literal, hence the explicit
    // decoding.
    for (const auto &[text, expected] : cases) EXPECT_EQ(text, QString::fromUtf8(expected));
}

TEST(ViewerTexts, ThePictureShrinksToTheCanvasKeepingItsShapeAndIsNeverEnlarged) {
    struct Case {
        QSize picture, area, shown;
    };
    // The tighter side sets the scale: 900 x 450 in 300 x 300 shrinks by three to 300 x 150. A
    // side never falls below 1, so 900 x 3 in 90 x 90 gives 90 x 1, and an empty or negative area
    // gives 1 x 1.
    const Case cases[] = {
        {{900, 900}, {600, 400}, {400, 400}}, {{900, 900}, {1200, 1000}, {900, 900}},
        {{900, 450}, {300, 300}, {300, 150}}, {{900, 900}, {0, 0}, {1, 1}},
        {{900, 900}, {-5, 700}, {1, 1}},      {{900, 3}, {90, 90}, {90, 1}},
        {{900, 900}, {900, 901}, {900, 900}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fitted_size(c.picture, c.area), c.shown) << c.area.width() << "x" << c.area.height();
}

} // namespace
} // namespace eklo::problems::dgr_viewer
