#include "eklo_shared/preview/render_sgf_preview.h"

#include "eklo_core/errors.h"

#include "image_compare.h"

#include <gtest/gtest.h>

namespace eklo::shared {
namespace {

const QString DATA = QStringLiteral(EKLO_TEST_DATA_DIR);

// A 9x9 problem: setup stones and marks at the root, two answers with labels at their ends. The
// root's marks stay on the answer; the circle on move 3 and the label on move 2 would hide their
// numbers: the circle is left out, the label shows instead of the number.
const QString PROBLEM_9 = QStringLiteral(
    "(;GM[1]FF[4]SZ[9]AB[cc][dc][ec][cd][ce]AW[bc][bd][be][cf][df][ef]TR[ec]SQ[dc]CR[ce]MA[gg]LB[gc:a]"
    "(;B[bf];W[bg];B[ag]CR[ag]LB[ah:x][hh:long][bg:A])(;B[bb];W[cb];B[db];W[ag]))");

// A 19x19 game with a ko in the lower-left corner.
const QString GAME_19 = QStringLiteral(
    "(;SZ[19]AB[pd][dp]AW[pp][dd];B[cq];W[dq];B[cp];W[br];B[bq];W[cr];B[er];W[eq];B[fr];W[fq];B[dr];"
    "W[ep];B[bs];W[do];B[co];W[cn];B[bn];W[cm];B[bm];W[qf];B[nc];W[dr])");

TEST(PreviewImage, NineByNineAnswerInStaticMode) {
    const QImage image = render_sgf_preview(PROBLEM_9, 300, false, VariationPath{0}, std::nullopt, true);
    EXPECT_EQ(image.size(), QSize(300, 300));
    EXPECT_EQ(testing::compare_with_reference(image, DATA, "preview_9.png"), QString());
}

TEST(PreviewImage, CornerViewportOfAGame) {
    const QImage image = render_sgf_preview(GAME_19, 340, true, std::nullopt, QRect(0, 10, 9, 9), true);
    EXPECT_EQ(image.size(), QSize(340, 340));
    EXPECT_EQ(testing::compare_with_reference(image, DATA, "preview_corner.png"), QString());
}

TEST(PreviewImage, SizeAndBoardColour) {
    for (const int size : {50, 120, 300, 1100}) {
        const QImage image = render_sgf_preview(QStringLiteral("(;SZ[5])"), size);
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixelColor(0, 0), PREVIEW_BOARD_COLOR) << size;
    }
    // Every size draws, with its lines and stones.
    for (int side = 2; side <= 52; side += 5) {
        const QImage image = render_sgf_preview(QStringLiteral("(;SZ[%1]AB[aa];W[bb])").arg(side), 120, true);
        ASSERT_EQ(image.size(), QSize(120, 120));
        EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 200);
    }
}

TEST(PreviewImage, RefusesBadViewportsSizesAndText) {
    struct Case {
        QString sgf;
        std::optional<QRect> viewport;
        int size;
        QString message;
    };
    const QString board = QStringLiteral("(;SZ[19])");
    const QList<Case> cases = {
        {board, QRect(0, 0, 1, 5), 300, "Viewport (0, 0, 1, 5) is outside 19x19 board"},
        {board, QRect(-1, 0, 3, 3), 300, "Viewport (-1, 0, 3, 3) is outside 19x19 board"},
        {board, QRect(17, 0, 3, 3), 300, "Viewport (17, 0, 3, 3) is outside 19x19 board"},
        {board, QRect(0, 15, 19, 5), 300, "Viewport (0, 15, 19, 5) is outside 19x19 board"},
        {QStringLiteral("(;SZ[7:3])"), QRect(0, 0, 3, 4), 300, "Viewport (0, 0, 3, 4) is outside 7x3 board"},
        {board, std::nullopt, 0, "Image size must be positive"},
        {board, std::nullopt, 800000000, "Image size is too large: 800000000"},
        {QStringLiteral("garbage"), std::nullopt, 300, "Invalid SGF"},
        {QStringLiteral("(;SZ[70])"), std::nullopt, 300, "Unsupported board size: 70x70"},
    };
    for (const Case &c : cases) {
        try {
            render_sgf_preview(c.sgf, c.size, false, std::nullopt, c.viewport);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(render_sgf_preview(board, 300, false, std::nullopt, QRect(17, 17, 2, 2)).size(), QSize(300, 300));
}

} // namespace
} // namespace eklo::shared
