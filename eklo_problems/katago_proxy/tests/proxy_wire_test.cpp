/*
 * Pins down how text replies are cut and read: take_reply_block splits a byte buffer into blocks,
 * block_lines turns a block into text lines, reply_status_id takes the id from a line, and
 * proxy_vertex_to_point reads a board coordinate. Each test runs on literal inputs, so a failing
 * row prints the input it came from or the expression itself.
 */
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/katago_proxy/proxy_wire.h"

#include <gtest/gtest.h>

namespace eklo::problems::katago {
namespace {

TEST(ProxyWireTest, ABlockEndsAtTwoLineFeedsAndTheRestStaysBuffered) {
    struct Case {
        QByteArray buffer;
        std::optional<QByteArray> block;
        QByteArray rest;
    };
    const Case cases[] = {
        {"=1 D4\n\n=2\n\n", QByteArray("=1 D4"), "=2\n\n"},
        {"=1 D4\n", std::nullopt, "=1 D4\n"},
        {"=1 D4\r\n\r\n", std::nullopt, "=1 D4\r\n\r\n"}, // CR LF CR LF never ends a block
        {"\n\n", QByteArray(""), ""},
    };
    for (const Case &c : cases) {
        // The call removes the block it returns from its argument, so each row works on a copy.
        QByteArray buffer = c.buffer;
        EXPECT_EQ(take_reply_block(buffer), c.block) << c.buffer.constData();
        EXPECT_EQ(buffer, c.rest) << c.buffer.constData();
    }
}

TEST(ProxyWireTest, BlockLinesDropEmptyLinesCarriageReturnsAndUndecodableBytes) {
    // The literal is split because a hex escape would take the following c as another digit.
    EXPECT_EQ(block_lines("=3 a\r\n\nb\xff\xfe"
                          "c\r"),
              (QStringList{"=3 a", "bc"}));
    EXPECT_EQ(block_lines("\xd0\x9f\xd1\x80\xd0\xb8"), (QStringList{QString::fromUtf8("При")}));
    EXPECT_TRUE(block_lines("\r\n\r").isEmpty());
}

TEST(ProxyWireTest, StatusIdsAreTheDigitsAfterTheStatusCharacter) {
    struct Case {
        QString line;
        std::optional<int> id;
    };
    // No digits gives nullopt, while digits too large for an int give -1, so the two stay
    // distinct.
    const Case cases[] = {{"=12 D4", 12},         {"= 7", 7},
                          {"?5 illegal move", 5}, {"=", std::nullopt},
                          {"= D4", std::nullopt}, {"info move", std::nullopt},
                          {"=99999999999", -1}};
    for (const Case &c : cases) EXPECT_EQ(reply_status_id(c.line), c.id) << c.line.toStdString();
}

TEST(ProxyWireTest, VerticesThatDoNotReadStandForNoPoint) {
    struct Case {
        QString vertex;
        go::Point point;
    };
    // Rows count from the bottom and y from the top: on 19 lines D16 has y = 20 - 16 = 4. Letters
    // skip I, which makes T column 19.
    const Case cases[] = {
        {"D16", {4, 4}}, {"t19", {19, 1}}, {"T20", {19, 0}}, {" A1 ", {1, 19}}, // outside the board: kept
        {"D", {0, 0}},   {"16", {0, 0}},   {"I5", {0, 0}},   {"AB3", {0, 0}},   {"D99999999999", {0, 0}}, {"", {0, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(proxy_vertex_to_point(c.vertex, 19), c.point) << c.vertex.toStdString();
}

} // namespace
} // namespace eklo::problems::katago
