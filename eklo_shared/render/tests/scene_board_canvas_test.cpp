/*
 * Draws one position through the same renderer into a recording canvas and into a real TagCanvas,
 * then compares the item counts tag by tag. The recording serves as the expected result, so the
 * counts need not be written out here.
 */
#include "eklo_shared/render/scene_board_canvas.h"

#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_shared/render/recording_canvas.h"

#include <gtest/gtest.h>

#include <QGraphicsItem>

#include <cmath>

namespace eklo::shared {
namespace {

TEST(SceneBoardCanvas, TheWindowCanvasGetsTheSameTaggedItems) {
    GoBoard board(13, 13);
    board.set_stone(4, 4, BLACK_STONE);
    board.set_stone(10, 4, WHITE_STONE);
    board.board.at(7, 7).stone = QStringLiteral("Move:B:3");
    board.set_markup(10, 4, MARK_SQUARE);
    board.set_markup(5, 9, MARK_LABEL_PREFIX + "A");
    auto settings = std::make_shared<QVariantMap>();

    RecordingCanvas recording;
    GoBoardRenderer(&recording, &board, settings).draw_board();

    eklo::toolkit::TagCanvas window_canvas;
    // An item the renderer did not add; it must be gone after drawing, or the total count is one
    // too high.
    window_canvas.create_text({5, 5}, "left over from before");
    SceneBoardCanvas scene(window_canvas);
    GoBoardRenderer renderer(&scene, &board, settings);
    renderer.draw_board();
    // The second drawing has to replace the first, not add to it.
    renderer.draw_board();

    EXPECT_EQ(window_canvas.item_count(), recording.items().size());
    for (const QString tag : {"board", "grid", "star", "stone", "text", "markup", "label", "coordinate"})
        EXPECT_EQ(window_canvas.find_withtag(tag).size(), recording.with_tag(tag).size()) << tag.toStdString();
    // The black stone's disc sits where the renderer puts point (4, 4).
    const QList<int> stones = window_canvas.find_withtag("stone");
    ASSERT_FALSE(stones.isEmpty());
    const QRectF disc = window_canvas.item(stones.first())->sceneBoundingRect();
    EXPECT_NEAR(disc.center().x(), 130, 0.01);
    EXPECT_NEAR(disc.center().y(), 130, 0.01);
    // The bounding rectangle can include the outline, hence the wide tolerance around 26.
    EXPECT_NEAR(disc.width(), 26, 1.5);
    // One-pixel grid lines sit on pixel centres, so they stay one pixel wide on the screen.
    const auto *line = dynamic_cast<QGraphicsPathItem *>(
        window_canvas.item(window_canvas.find_withtag("grid").first()));
    ASSERT_NE(line, nullptr);
    const double ratio = window_canvas.devicePixelRatioF();
    // At ratio 1 a line meant for x = 40 must lie at a half, such as 40.5, where a stroke of one
    // pixel fills one column.
    EXPECT_DOUBLE_EQ(std::fmod(line->path().elementAt(0).x * ratio, 1.0), 0.5);
}

} // namespace
} // namespace eklo::shared
