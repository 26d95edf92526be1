/*
 * Checks the text rules behind the proofreading modes with tables of inputs and expected results,
 * without a window or an agent. The groups build on one another: first reading and writing stone
 * symbols, then the helpers that reduce a line to what a mode must keep, then colours taken from
 * prose, move parity or the diagram's marks. The last test puts these together in validate_line,
 * where a change is refused, allowed, or allowed with a note. Each table row stands alone, so rows
 * can be added or reordered freely.
 */
#include "eklo_book/editor/translator/proofread_modes.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

const QString B = QStringLiteral("black");
const QString W = QStringLiteral("white");

QString u(const char *text) { return QString::fromUtf8(text); }

// Builds the marks of one diagram: move numbers with their colours, and labels with the colour of
// the stone under them. A label without a colour marks an empty point.
FrameMarks marks(QMap<int, QString> moves, QList<std::pair<QString, std::optional<QString>>> labels = {}) {
    return FrameMarks{std::move(moves), std::move(labels)};
}

} // namespace

TEST(ProofreadModes, ModesAndLanguageNames) {
    EXPECT_EQ(MODES(), (QStringList{"Proofread", "Moves", "OCR cleanup", "Format", "Terminology"}));
    EXPECT_EQ(language_name("uk"), "Ukrainian");
    EXPECT_EQ(language_name("zh"), "Chinese");
    EXPECT_EQ(language_name("cn"), "Chinese");
    EXPECT_EQ(language_name("xx"), "xx");
}

TEST(StoneSymbols, TablesCoverEveryRowByCodePoint) {
    // Each row is an unbroken run of code points: `first` stands for the number `from`, and the
    // rest follow by one. The second row starts at 11, so 20 is 0x24EB + 9 = 0x24F4.
    const struct {
        char32_t first;
        int from, to;
        const char *colour;
    } rows[] = {{0x2776, 1, 10, "black"}, {0x24EB, 11, 20, "black"}, {0x2460, 1, 20, "white"},
                {0x24F5, 1, 10, "white"}, {0x3251, 21, 35, "white"}, {0x32B1, 36, 50, "white"}};
    for (const auto &row : rows)
        for (int n = row.from; n <= row.to; ++n) {
            const char32_t c = row.first + (n - row.from);
            const auto value = stone_value(QString::fromUcs4(&c, 1));
            ASSERT_TRUE(value) << std::hex << int(c);
            EXPECT_EQ(*value, (Stone{n, row.colour})) << std::hex << int(c);
        }
    // Code points that border the runs above, so a range that is one too long at either end fails
    // here.
    const char32_t outside[] = {0x2775, 0x2780, 0x24EA, 0x24FF, 0x3250, 0x32B0, 0x32C0};
    for (const char32_t c : outside) EXPECT_FALSE(stone_value(QString::fromUcs4(&c, 1))) << std::hex << int(c);
}

TEST(StoneSymbols, ReadingAndWriting) {
    // A token must be one whole stone: a coloured symbol, or a circle with digits and perhaps a
    // space between. A circle without a number, a number without a circle and two symbols in a row
    // give nothing.
    const struct {
        const char *token;
        std::optional<Stone> stone;
    } reads[] = {{"⓫", Stone{11, "black"}},  {"⓵", Stone{1, "white"}},    {"㊿", Stone{50, "white"}},
                 {"● 7", Stone{7, "black"}}, {"○12", Stone{12, "white"}}, {"●", std::nullopt},
                 {"●x", std::nullopt},       {"7", std::nullopt},         {"❶❷", std::nullopt}};
    for (const auto &c : reads) EXPECT_EQ(stone_value(u(c.token)), c.stone) << c.token;

    // A circle takes at most three digits, so "●1234" reads as 123. Positions count from 0, and
    // the length of 4 covers the circle and three digits.
    const auto found = stones(u("a ●1234 and ❸, ○ 5"));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].stone, (Stone{123, "black"}));
    EXPECT_EQ(found[0].position, 2);
    EXPECT_EQ(found[0].length, 4); // the digit 4 after it is ordinary text
    EXPECT_EQ(found[1].stone, (Stone{3, "black"}));
    EXPECT_EQ(found[2].stone, (Stone{5, "white"}));

    EXPECT_EQ(stone_symbol(10, B), u("❿"));
    EXPECT_EQ(stone_symbol(1, B), u("❶"));
    // Up to 10 a stone is written as one symbol, above that as a circle with digits. Reading
    // accepts more forms than writing produces: "⓫" is read as black 11 but written as "●11".
    EXPECT_EQ(stone_symbol(11, B), u("●11"));
    EXPECT_EQ(stone_symbol(3, W), u("③"));
    EXPECT_EQ(stone_symbol(15, W), u("○15"));
}

TEST(ProofreadModes, SkeletonStripAndSubsequence) {
    // The skeleton drops what Moves may change, so two lines with equal skeletons differ in move
    // colours alone. A colour prefix before plain digits goes, but it stays inside a word ("об.
    // 5") and before a symbol ("б. ⑤" gives "б. 5"). That last row is why validate_line accepts
    // "б. 5" to "⑤" and refuses "б. 5" to "б. ⑤".
    const struct {
        const char *line, *skeleton;
    } skeletons[] = {
        {"б. 5 and ч.12", "5 and 12"},
        {"6. 5", "5"},
        {"і б. 5", "і 5"},
        {"об. 5", "об. 5"},
        {"Б.5", "5"},
        {"●«a» and «b»", "«?» and «?»"},
        {"❸ then ○ 14", "3 then 14"},
        {"б. ⑤", "б. 5"},
        {"«abc»", "«abc»"},
    };
    for (const auto &c : skeletons) EXPECT_EQ(moves_skeleton(u(c.line)), u(c.skeleton)) << c.line;

    // Headings are stripped at the start of a line and within their range: seven number signs, a
    // "#" in mid-line and "[H7]" are ordinary text.
    const struct {
        const char *line, *stripped;
    } formats[] = {{"## **Задача** 12 ", "Задача 12"}, {"[TOC3] a_b_", "ab"}, {"> <u>x</u>", "x"},
                   {"#######  x", "#######  x"},       {"a # b", "a # b"},    {"[H7] x", "[H7] x"}};
    for (const auto &c : formats) EXPECT_EQ(strip_format(u(c.line)), u(c.stripped)) << c.line;

    // Order matters and letters may be skipped. The empty string fits into any text, which lets
    // OCR cleanup delete a whole line.
    EXPECT_TRUE(is_subsequence("", "abc"));
    EXPECT_TRUE(is_subsequence("ac", "abc"));
    EXPECT_FALSE(is_subsequence("ca", "abc"));
    EXPECT_FALSE(is_subsequence("abcd", "abc"));
}

TEST(ProofreadModes, FirstMoveColour) {
    // A heading that says who moves wins over numbered moves, as in the first row. Otherwise the
    // colour of move 1 follows from parity: white playing 2 means black played 1. Contradictions,
    // such as both colours playing move 1, give no answer, and moves placed in another diagram are
    // passed over.
    const struct {
        const char *text;
        std::optional<QString> colour;
    } cases[] = {
        {"Хід білих. Black 1 here", W},
        {"ход чёрных", B},
        {"білих 2", B},
        {"black 3 and white 4", B},
        {"Black 2 in the previous diagram", std::nullopt},
        {"black 1 and white 1", std::nullopt},
        {"black 12.", std::nullopt},
        {"black 100", std::nullopt},
        {"чорних 5 з попередньої діаграми, білих 3", W},
        {"", std::nullopt},
        {"no moves at all", std::nullopt},
        {"переход білих 3", W}, // "переход" is not the heading word "ход"
    };
    for (const auto &c : cases) EXPECT_EQ(first_move_colour(u(c.text)), c.colour) << c.text;
}

TEST(ProofreadModes, ParityNote) {
    // With black playing move 1, odd moves are black and even ones white. White 5 and black 6
    // break this and are named; black 7 fits and is not.
    const QString note = u("Colour of move 5, 6 differs from move parity (move 1: black); check the diagram.");
    EXPECT_EQ(parity_note("", u("⑤ ❻ ❼"), B), note);
    // The ⑤ was already in the old line, so the note names just 6, the symbol this change brought
    // in.
    EXPECT_EQ(parity_note(u("⑤"), u("⑤ ❻"), B), u("Colour of move 6 differs from move parity (move 1: black); "
                                                  "check the diagram."));
    EXPECT_EQ(parity_note("", u("⑤ ❻"), std::nullopt), "");
    EXPECT_EQ(parity_note("", u("❺ ⑥"), B), "");
    EXPECT_EQ(parity_note("", u("❺"), W), u("Colour of move 5 differs from move parity (move 1: white); "
                                            "check the diagram."));
}

TEST(ProofreadModes, LineDiagrams) {
    const QStringList lines{"intro", "@DIAGRAM1:cap@", "text", "@DIAGRAM2 :cap@"};
    // A marker line belongs to the diagram it opens, and so do the lines after it. The second
    // argument decides the lines before the first marker: "intro" gets 0 here and 1 in the next
    // check.
    EXPECT_EQ(line_diagrams(lines, 2), (QList<int>{0, 1, 1, 2}));
    EXPECT_EQ(line_diagrams(lines, 1), (QList<int>{1, 1, 1, 2}));
    // With two markers on one line the later one counts, for that line and for those after it.
    EXPECT_EQ(line_diagrams({"@DIAGRAM3:a@ @DIAGRAM4:b@", "x"}, 4), (QList<int>{4, 4}));
    EXPECT_EQ(line_diagrams({}, 1), QList<int>{});
}

TEST(ProofreadModes, SgfColours) {
    // Label "B" is upper case while the lines below write «b»; the match ignores case.
    const auto frame = marks({{5, B}, {6, W}, {3, W}}, {{"a", B}, {"B", W}, {"c", std::nullopt}});
    // Colours in the new line are replaced by those of the diagram: in "⑤ ○«a» ●«b»" all three are
    // wrong and all three are turned. A move or label the diagram cannot settle keeps its colour,
    // gets a "Check:" note and sets by_default to false, even when another colour in the same line
    // was corrected.
    const struct {
        const char *old_line, *new_line, *line, *note;
        bool by_default;
    } cases[] = {
        {"move 5", "move ⑤", "move ❺", "Colour of 5 taken from the diagram SGF.", true},
        {"move 7", "move ⑦", "move ⑦", "Check: move 7 is not in this diagram.", false},
        {"⑤ here", " ⑤ here ", "⑤ here", "", true}, // already in the old line: never touched
        {"5 in the previous diagram", "⑤ in the previous diagram", "⑤ in the previous diagram",
         "Check: move 5 refers to another diagram.", false},
        {"5 and 6", "⑤ and ⑥", "❺ and ⑥", "Colour of 5 taken from the diagram SGF.", true},
        {"5 «a» «b»", "⑤ ○«a» ●«b»", "❺ ●«a» ○«b»", "Colour of 5, a, b taken from the diagram SGF.", true},
        {"«c» «z» «a»", "●«c» ●«z» «a»", "●«c» ●«z» «a»",
         "Check: label c marks an empty point; label z is not in this diagram.", false},
        {"5 7", "⑤ ⑦", "❺ ⑦", "Colour of 5 taken from the diagram SGF. Check: move 7 is not in this diagram.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sgf_colours(u(c.old_line), u(c.new_line), frame),
                  (ColourCorrection{u(c.line), u(c.note), c.by_default}))
            << c.new_line;
}

TEST(ProofreadModes, SgfConvert) {
    const auto frame = marks({{3, B}, {5, B}, {4, W}, {12, W}});
    // Plain numbers become symbols in the diagram's colour, whatever the words say: "білих 3 і 5"
    // speaks of white, yet both turn black. In "moves 4, 12 and 7" the 7 is not in the diagram and
    // stays plain. A line in which nothing is converted gives no value, so callers can tell it
    // from a converted one.
    const struct {
        const char *line;
        std::optional<QString> converted;
    } cases[] = {
        {"білих 3 і 5", u("білих ❸ і ❺")},
        {"moves 4, 12 and 7", u("moves ④, ○12 and 7")},
        {"Ход 3", u("Ход ❸")},
        {"чорних 3 камені", std::nullopt},
        {"white 4 in the previous diagram", std::nullopt},
        {"@DIAGRAM1: white 3@", std::nullopt},
        {"white 4- and moves 3", u("white 4- and moves ❸")},
        {"black 7 and 9", std::nullopt},
        {"blacks 3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(sgf_convert(u(c.line), frame), c.converted) << c.line;
}

TEST(ProofreadModes, ValidateLineByMode) {
    // A line break in the new text would shift the lines after it, so it is refused in each mode,
    // even an unknown one.
    const auto split = LineCheck{false, "The line was split", false};
    for (const auto &mode : MODES() + QStringList{"Unknown"})
        EXPECT_EQ(validate_line(mode, "a b", "a\nb"), split) << mode.toStdString();

    const QString parity = u("Colour of move 5 differs from move parity (move 1: black); check the diagram.");
    const QString digits = u("Digits are removed; check that they are not moves.");
    const QString markup = u("Markup symbols are removed.");
    const QString pdf = u("Numbers, symbols or markup changed after comparison with the PDF; verify.");
    // `image` says whether the page was compared with the PDF, and `first` gives the colour of
    // move 1, which turns on the parity check. In the expected result, a permitted change whose
    // last field is false carries a note that asks for a check. The change of "Хід 12" to "Хід 13"
    // shows this: refused in Proofread without an image, permitted with a note when there is one.
    const struct {
        const char *mode, *old_line, *new_line;
        bool image;
        std::optional<QString> first;
        LineCheck check;
    } cases[] = {
        {"Moves", "білих 1 і 3", "білих ① і ③", false, {}, {true, "", true}},
        {"Moves", "б. 5", "⑤", false, {}, {true, "", true}},
        {"Moves", "б. 5", "б. ⑤", false, {}, {false, "Only move numbers and labels may change", false}},
        {"Moves",
         "@DIAGRAM1: white 5@",
         "@DIAGRAM1: white ⑤@",
         false,
         {},
         {false, "Diagram markers and links must not change", false}},
        {"Moves", "see pg12", "see pg⑫", false, {}, {false, "Diagram markers and links must not change", false}},
        {"Moves", "«a»", "●«a»", false, {}, {true, "", true}},
        {"Moves", "Black plays 5", "Black plays ⑤", false, B, {true, parity, false}},
        {"Moves", "Black plays 5", "Black plays ❺", false, B, {true, "", true}},
        {"OCR cleanup", "Hel*lo", "Hello", false, {}, {true, markup, true}},
        {"OCR cleanup", "Move 12", "Move", false, {}, {true, digits, false}},
        {"OCR cleanup", "Haello", "Hello", false, {}, {true, "", true}},
        {"OCR cleanup", "a ① b", "a  b", false, {}, {true, digits, false}},
        {"OCR cleanup", "a ❿ b", "a  b", false, {}, {true, markup, true}},
        {"OCR cleanup", "x² y", "x y", false, {}, {true, digits, false}},
        {"OCR cleanup", "abc", "abd", false, {}, {false, "Cleanup may only delete characters", false}},
        {"OCR cleanup", "junk", "  ", false, {}, {true, "The whole line is removed.", true}},
        {"Format", "**Задача 12**", "## Задача 12", false, {}, {true, "", true}},
        {"Format",
         "Задача 12",
         "## Задача 13",
         false,
         {},
         {false, "Format may change only styles and emphasis", false}},
        {"Proofread", "Хід 12 мобре", "Хід 12 добре", false, {}, {true, "", true}},
        {"Proofread", "Хід 12", "Хід 13", false, {}, {false, "Numbers, symbols or markup changed", false}},
        {"Proofread", "Хід 12", "Хід 13", true, {}, {true, pdf, false}},
        {"Terminology", "a **b**", "a b", false, {}, {false, "Numbers, symbols or markup changed", false}},
        {"Unknown", "Хід 12", "Хід 13", false, {}, {false, "Numbers, symbols or markup changed", false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validate_line(c.mode, u(c.old_line), u(c.new_line), {.image = c.image, .first_colour = c.first}),
                  c.check)
            << c.mode << ": " << c.old_line << " -> " << c.new_line;
}
