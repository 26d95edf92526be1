/*
 * Covers the text functions that work on imported book text line by line: clearing emphasis,
 * joining broken lines, changing paragraph styles, carrying a review over to a new import and
 * moving diagram links to lines of their own. They are tested as plain string functions, mostly
 * through tables of input and expected output. A style is a prefix of its line, such as "## " or
 * "[D1] ", and a diagram link has the form "@DIAGRAM1:caption@".
 */
#include "eklo_book/editor/pdf/pdf_text_structure.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::pdf_text_structure;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Returns an empty string when nothing is thrown, so comparing with a message also fails if the
// error is missing. Exceptions of other types pass through and fail the test by themselves.
QString error_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(PdfTextStructure, ClearsWordEmphasisOutsideProtectedSpans) {
    // Single stars between blanks and escaped stars are ordinary text, and underscores inside a
    // word stay. Code, web addresses and GOMARK spans keep their stars, while the caption inside a
    // DIAGRAM link is cleaned.
    const struct {
        QString in, out;
    } cases[] = {
        {"**жирный** и *курсив*", "жирный и курсив"},
        {"***оба*** и _под_", "оба и под"},
        {"_**вложенный**_ текст", "вложенный текст"},
        {"a * b", "a * b"},
        {"\\*не курсив\\*", "\\*не курсив\\*"},
        {"** слово **", " слово "},
        {"**Диа**грамма", "Диаграмма"},
        {"<u>under</u>line", "underline"},
        {"*  * gap", "  gap"},
        {"@DIAGRAM2:**Диа. 5**@ и @GOMARK:*x*@", "@DIAGRAM2:Диа. 5@ и @GOMARK:*x*@"},
        {"`*code*` and https://x.org/*a*b* *y*", "`*code*` and https://x.org/*a*b* y"},
        {"snake_case_name", "snake_case_name"},
    };
    for (const auto &c : cases) EXPECT_EQ(clear_word_formatting(c.in), c.out) << c.in.toStdString();
    // The link is reduced to its caption, and runs of blanks and line breaks become one space. The
    // heading mark stays.
    EXPECT_EQ(plain("\uE000\uE000## **Глава**  @DIAGRAM1:Діа. 3@\n  далі"), "## Глава Діа. 3 далі");
}

TEST(PdfTextStructure, JoinsLineFragments) {
    // A hyphen at the line end is normally dropped, even in "по-" + "прежнему", but "ко-го" keeps
    // it, and after a number the parts are joined with a space. Emphasis that goes on with the
    // same marker becomes one run; with different markers both runs stay.
    const struct {
        QString previous, current, joined;
    } cases[] = {
        {"белые игра-", "ют в угол", "белые играют в угол"},
        {"по-", "прежнему", "попрежнему"},
        {"ко-", "го", "ко-го"},
        {"Ко-", "го", "Ко-го"},
        {"ходы 12-", "15", "ходы 12- 15"},
        {"**жир-**", "**ный** текст", "**жирный** текст"},
        {"*жир-*", "**ный**", "*жир***ный**"},
        {"end.  ", "  Next", "end. Next"},
        {"wrap-", "ped", "wrapped"},
    };
    for (const auto &c : cases) EXPECT_EQ(join_pdf_line_fragments(c.previous, c.current), c.joined);
}

TEST(PdfTextStructure, ReplacesStylesLineByLine) {
    const QString text = "[D1] **Диа. 1**\r\n[D1]   \n# H\nbody\n";
    // The prefix "[D1]" with nothing but blanks after it is not restyled, and each line keeps its
    // own ending, CRLF or LF.
    EXPECT_EQ(replace_styles(text, {{"D1", "D2"}}), "[D2] **Диа. 1**\r\n[D1]   \n# H\nbody\n");
    // The replacements apply to the original style of a line, not one after another. Otherwise "#
    // H" would turn into Body and then into a Note.
    EXPECT_EQ(replace_styles(text, {{"Body", "Note"}, {"H1", "Body"}}), "[D1] **Диа. 1**\r\n[D1]   \nH\n> body\n");
    EXPECT_EQ(clear_heading_word_formatting("#   **Глава**\n*курсив*"), "# Глава\n*курсив*");
    // The target style is checked even though no line of the text has the style D1.
    EXPECT_EQ(error_of([] { replace_styles("x", {{"D1", "D9"}}); }), "Unknown paragraph style");
}

TEST(PdfTextStructure, ReimportKeepsTheReview) {
    const QString existing = "## Глава\n@DIAGRAM1:Диа. 1@\n\nБелые начинают.\nПро @DIAGRAM2:Диа. 2@ смотри.\n";
    const QString unchanged = "Глава\nБелые начинают.\nПро Диа. 2 смотри.\n";
    // Lines are matched by their plain text. The heading mark, the link line before its paragraph
    // and the link inside the sentence come back, but the blank line of the old text does not.
    EXPECT_EQ(preserve_reviewed(unchanged, existing),
              "## Глава\n@DIAGRAM1:Диа. 1@\nБелые начинают.\nПро @DIAGRAM2:Диа. 2@ смотри.\n");
    // Position 1 is linked elsewhere in the new text: no second link line.
    EXPECT_EQ(preserve_reviewed("Глава\n@DIAGRAM1:Диа. 1@ тут\nБелые начинают.\n", existing),
              "## Глава\n@DIAGRAM1:Диа. 1@ тут\nБелые начинают.\n");
    // The reviewed link moved to another line: the old line does not bring it back.
    EXPECT_EQ(preserve_reviewed("Про Диа. 2 смотри.\nИ @DIAGRAM2:Диа. 2@\n", existing),
              "Про Диа. 2 смотри.\nИ @DIAGRAM2:Диа. 2@\n");
}

TEST(PdfTextStructure, CaptionHeadingsAndLinkLines) {
    EXPECT_TRUE(caption_heading("[D1] **Диа. 5.** Белые"));
    EXPECT_FALSE(caption_heading("См. Диа. 5"));
    // 41 characters after the caption are one too many, while with an explicit limit of 10 exactly
    // 10 still pass.
    EXPECT_FALSE(caption_heading("Диа. 5 " + QString(41, u'x')));
    EXPECT_TRUE(caption_heading("Diagram 5 " + QString(10, u'x'), std::nullopt, 10));

    // A link inside a sentence moves to its own line above the line where the sentence starts, and
    // its caption stays behind as text. A short line that already begins with the link is kept,
    // and a repeated caption is removed just once, right after the link line.
    const struct {
        QString in, out;
    } cases[] = {
        {"Начало фразы\nпро @DIAGRAM1:Диа. 1@ и @DIAGRAM2:Ответ 2@.\nДалее @DIAGRAM1:Диа. 1@ снова.\n",
         "[D1] @DIAGRAM1:Диа. 1@\n[D2] @DIAGRAM2:Ответ 2@\nНачало фразы\nпро Диа. 1 и Ответ 2.\nДалее Диа. 1 снова.\n"},
        {"@DIAGRAM3:Диа. 3@ короткий\nТекст про @DIAGRAM3:Диа. 3@.\n",
         "@DIAGRAM3:Диа. 3@ короткий\nТекст про Диа. 3.\n"},
        {"Прежде.\nЗдесь @DIAGRAM4:Task 4@ is\n", "Прежде.\n[D1] @DIAGRAM4:Task 4@\nЗдесь Task 4 is\n"},
        {"[D1] @DIAGRAM5:Диа. 5@\n**Диа. 5.** Белые начинают.\n**Диа. 5**\n",
         "[D1] @DIAGRAM5:Диа. 5@\nБелые начинают.\n**Диа. 5**\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(paragraph_diagram_links(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(paragraph_diagram_links("@DIAGRAM6:Диа. 6@ " + QString(41, u'x') + "\n"),
              "[D1] @DIAGRAM6:Диа. 6@\n" + QString(41, u'x') + "\n");
    EXPECT_EQ(remove_leading_caption_repeats("@DIAGRAM1:Диа. 1@\n*Диа. 1*\n[D2] *Диа. 1: белые* ходят\n"),
              "@DIAGRAM1:Диа. 1@\n[D2] *Диа. 1: белые* ходят\n")
        << "only the paragraph right after the link line";
    // The caption goes together with its colon and the line's D2 prefix, while the emphasis closes
    // around the words that are left.
    EXPECT_EQ(remove_leading_caption_repeats("@DIAGRAM1:Диа. 1@\n[D2] *Диа. 1: белые* ходят\n"),
              "@DIAGRAM1:Диа. 1@\n*белые* ходят\n");
    // The result is the index of the line where the sentence begins. A colon ends a sentence, so
    // after "Смотри:" it is 1, and a heading is never part of one.
    EXPECT_EQ(sentence_start({}), 0);
    EXPECT_EQ(sentence_start({"Смотри:\n"}), 1);
    EXPECT_EQ(sentence_start({"## H\n", "one\n", "two\n"}), 1);
}

TEST(PdfTextStructure, PageRangesAndBlankLines) {
    // With "All pages" the two fields are not looked at, so even letters in them raise no error.
    EXPECT_EQ(page_range("All pages", "x", "y"), std::make_pair(std::optional<int>(), std::optional<int>()));
    EXPECT_EQ(page_range("Page range", " 3 ", ""), std::make_pair(std::optional<int>(3), std::optional<int>()));
    EXPECT_EQ(page_range("Page range", "3", "5"), std::make_pair(std::optional<int>(3), std::optional<int>(5)));
    const QString message = "Enter a valid page range: From must be at least 1; To must be at least From or blank.";
    EXPECT_EQ(error_of([] { page_range("Page range", "0", ""); }), message);
    EXPECT_EQ(error_of([] { page_range("Page range", "3", "2"); }), message);
    EXPECT_EQ(error_of([] { page_range("Page range", "a", ""); }), message);

    const QString text = "\n[D2] Диа. 1\n\n\nBody\n\n[D1] x\n  \n";
    // Blank lines go only after a D line: the one at the start and the one after Body stay, and a
    // line of spaces counts as blank.
    EXPECT_EQ(remove_blank_lines_after_style(text, "All D styles"), "\n[D2] Диа. 1\nBody\n\n[D1] x\n");
    // Without a style argument only the blank line after the D1 paragraph is removed.
    EXPECT_EQ(remove_blank_lines_after_style(text), "\n[D2] Диа. 1\n\n\nBody\n\n[D1] x\n");
    EXPECT_EQ(error_of([] { remove_blank_lines_after_style("x", "D7"); }), "Select a paragraph style.");
}
