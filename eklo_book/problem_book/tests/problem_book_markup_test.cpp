/*
 * Checks three text conversions against tables of input and expected output: markup to HTML,
 * markup to plain text, and the removal of generated replay notes. The tables use EXPECT, so one
 * wrong row does not hide the others.
 */
#include "eklo_book/problem_book/problem_book_markup.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

TEST(ProblemBookMarkup, HtmlOfHeadingsEmphasisAndSymbols) {
    // A heading takes one to three hashes and a space, so "#### four" and "#word" stay text.
    // Emphasis may run across a line break, and HTML characters come out escaped.
    const std::vector<std::pair<QString, QString>> cases = {
        {"## Word", "<h2>Word</h2>"},
        {"#### four", "#### four"},
        {"#word", "#word"},
        {"a **bold** and *italic* and ***both***", "a <b>bold</b> and <i>italic</i> and <b><i>both</i></b>"},
        {"**open\nclose**", "**open<br>close**"},
        {"<b> & \"x\"", "&lt;b&gt; &amp; &quot;x&quot;"},
        {"❸ at ①", "<span class=\"go-number-black\">❸</span> at <span class=\"go-number-white\">①</span>"},
        {"● △", "<span class=\"go-stone\">●</span> <span class=\"go-triangle-white\">△</span>"},
        {"# Title\ntext", "<h1>Title</h1><br>text"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(markup_to_html(in), out) << in.toStdString();
    // A triangle without a colour is the white one.
    EXPECT_EQ(markup_to_html("@GOMARK:TRIANGLE@"), markup_to_html("@GOMARK:WHITE_TRIANGLE@"));
    EXPECT_NE(markup_to_html("@GOMARK:BLACK_TRIANGLE@"), markup_to_html("@GOMARK:WHITE_TRIANGLE@"));
    EXPECT_TRUE(markup_to_html("x @GOMARK:BLACK_SQUARE@")
                    .startsWith("x <img class=\"go-mark-image\" alt=\"\" src=\"data:image/png;base64,"));
}

TEST(ProblemBookMarkup, GeneratedReplayLinesAreStripped) {
    // Lines go only from the end of the text, and only if the whole line is a replay note: "❺ at
    // ❶, then more" protects itself.
    const std::vector<std::pair<QString, QString>> cases = {
        {"The hane works.\n❺ at ❶, ⑥ at **A**", "The hane works."},
        {"Text\n❺ at ❶\n12 в 4  ", "Text"},
        {"❺ at ❶", ""},
        {"Text\n❺ at ❶, then more\nend", "Text\n❺ at ❶, then more\nend"},
        {"Text\n❺ at home", "Text\n❺ at home"},
        {"Text\n7 AT @GOMARK:BLACK_TRIANGLE@, 9 at ?", "Text"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(strip_generated_replay_notes(in), out) << in.toStdString();
    // The hash goes but the space after it stays.
    EXPECT_EQ(plain_markup_text("# **Heading**"), " Heading");
    EXPECT_EQ(plain_markup_text("❷ at @GOMARK:TRIANGLE@, ❸ at **A**"), "❷ at △, ❸ at A");
}
