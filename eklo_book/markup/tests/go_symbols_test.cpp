/*
 * Checks how Go marks and numbered stones are recognised, with separate expectations for the
 * reader's and the editor's side. Two tables drive the lookup of a single name or character; the
 * last test then runs the splitters over whole strings and checks the order and content of the
 * pieces.
 */
#include "eklo_book/markup/go_symbols.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::markup;

// Names match in any case. The reader knows just the two full triangle names, while the editor
// also takes the squares and the short forms, which stand for the white mark.
TEST(GoSymbols, MarkNamesPerSide) {
    struct Case {
        const char *name;
        GoMark reader, editor;
    } cases[] = {
        {"BLACK_TRIANGLE", GoMark::BlackTriangle, GoMark::BlackTriangle},
        {"black_triangle", GoMark::BlackTriangle, GoMark::BlackTriangle},
        {"White_Triangle", GoMark::WhiteTriangle, GoMark::WhiteTriangle},
        {"BLACK_SQUARE", GoMark::Unknown, GoMark::BlackSquare},
        {"WHITE_SQUARE", GoMark::Unknown, GoMark::WhiteSquare},
        {"TRIANGLE", GoMark::Unknown, GoMark::WhiteTriangle},
        {"SQUARE", GoMark::Unknown, GoMark::WhiteSquare},
        {"CIRCLE", GoMark::Unknown, GoMark::Unknown},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(go_mark_for_name(QString::fromLatin1(c.name), MarkupSide::Reader), c.reader) << c.name;
        EXPECT_EQ(go_mark_for_name(QString::fromLatin1(c.name), MarkupSide::Editor), c.editor) << c.name;
    }
}

// The first and last character of each run are pinned, since a run counts up with the code point:
// 0x2776 is 1, and 0x277F, nine further, is 10. The runs for 11 to 20 count as stones in the
// editor alone.
TEST(GoSymbols, StoneCharactersPerSide) {
    struct Case {
        char32_t c;
        std::optional<NumberedStone> reader, editor;
    } cases[] = {
        {0x2776, NumberedStone{1, true}, NumberedStone{1, true}},
        {0x277F, NumberedStone{10, true}, NumberedStone{10, true}},
        {0x2460, NumberedStone{1, false}, NumberedStone{1, false}},
        {0x2469, NumberedStone{10, false}, NumberedStone{10, false}},
        {0x24F5, NumberedStone{1, false}, NumberedStone{1, false}},
        {0x24FE, NumberedStone{10, false}, NumberedStone{10, false}},
        {0x24EB, std::nullopt, NumberedStone{11, true}},
        {0x24F4, std::nullopt, NumberedStone{20, true}},
        {0x246A, std::nullopt, NumberedStone{11, false}},
        {0x2473, std::nullopt, NumberedStone{20, false}},
        {U'A', std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        // Printed in hexadecimal so that a failure can be found in the table above.
        EXPECT_EQ(numbered_stone(c.c, MarkupSide::Reader), c.reader) << std::hex << uint32_t(c.c);
        EXPECT_EQ(numbered_stone(c.c, MarkupSide::Editor), c.editor) << std::hex << uint32_t(c.c);
    }
}

TEST(GoSymbols, SplittingText) {
    // A mark with an empty name and the name X1 are not accepted. Both stay text and join the " b
    // " before them, which leaves three pieces.
    const auto marks = split_go_marks(QStringLiteral("a @GOMARK:black_triangle@ b @GOMARK:@ @GOMARK:X1@"));
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].text, QStringLiteral("a "));
    EXPECT_EQ(marks[1].kind, SymbolPiece::Kind::GoMark);
    EXPECT_EQ(marks[1].mark_name, QStringLiteral("black_triangle"));
    EXPECT_EQ(marks[2].text, QStringLiteral(" b @GOMARK:@ @GOMARK:X1@"));

    // For the reader this is stone, text, stone, and one last text piece holding all the forms it
    // does not know.
    const QString text = QStringLiteral("\u2776 and \u2461, \u24EB ●12 ○");
    const auto reader = split_numbered_stones(text, MarkupSide::Reader);
    ASSERT_EQ(reader.size(), 4);
    EXPECT_EQ(reader[0].stone, (NumberedStone{1, true}));
    EXPECT_EQ(reader[2].stone, (NumberedStone{2, false}));
    EXPECT_EQ(reader[3].text, QStringLiteral(", \u24EB ●12 ○"));

    // The editor finds five stones with four texts between them, so stones sit at the even
    // indexes. A circle followed by digits is one stone, and a bare circle is a stone with number
    // 0.
    const auto editor = split_numbered_stones(text, MarkupSide::Editor);
    ASSERT_EQ(editor.size(), 9);
    EXPECT_EQ(editor[4].stone, (NumberedStone{11, true}));
    EXPECT_EQ(editor[6].stone, (NumberedStone{12, true}));
    EXPECT_EQ(editor[6].text, QStringLiteral("●12"));
    EXPECT_EQ(editor[8].stone, (NumberedStone{0, false}));
}
