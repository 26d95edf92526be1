/*
 * Checks how a TextRule is validated, how it finds text and how it rewrites it, mostly through
 * tables of a rule, a text and the expected result. Helpers build the fields, the constructor
 * turns them into a rule or throws, and then apply, matches and match_spans are compared on raw
 * marked-up lines. Rules that deal with words or emphasis work on the visible text and leave code,
 * tokens and page links alone, while a plain literal replacement works on the raw text. The last
 * test covers the merging of adjacent emphasis.
 */
#include "eklo_book/text/markup_normalization.h"
#include "eklo_book/text/text_replace_rules.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace eklo::book::text;
using Spans = QList<std::pair<qsizetype, qsizetype>>;

namespace {

// Returns the message of the ValueError thrown by the constructor, or an empty string when the
// fields make a valid rule, which is why valid cases expect "".
QString construction_error(const TextRuleFields &fields) {
    try {
        TextRule rule(fields);
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return {};
}

// Fields not set here keep their defaults: the search is case-sensitive and not limited to whole
// words, so a test that needs otherwise must set it.
TextRuleFields literal(const QString &source, const QString &replacement = {}) {
    TextRuleFields f;
    f.source = source;
    f.replacement = replacement;
    return f;
}

// In Template mode braces are placeholders; with literal() the same braces are ordinary
// characters.
TextRuleFields templ(const QString &source, const QString &replacement = {}) {
    TextRuleFields f = literal(source, replacement);
    f.mode = "Template";
    return f;
}

TextRuleFields with_action(TextRuleFields f, const QString &action) {
    f.action = action;
    return f;
}

} // namespace

TEST(TextRule, ConstructionChecksInOrder) {
    // Starts from valid fields, so a refusal comes from what the case itself changes.
    const auto f = [](auto change) {
        TextRuleFields fields = literal("x");
        change(fields);
        return fields;
    };
    const struct {
        const char *name;
        TextRuleFields fields;
        QString message;
    } cases[] = {
        {"word style, before everything else", f([](TextRuleFields &x) {
             // Several fields are wrong at once here, and the one message expected back fixes
             // which check runs first. Moving the word style check behind the mode check would
             // give the message about search modes instead.
             x.find_word_style = "Heavy";
             x.replacement_word_style = "Any";
             x.mode = "Regex";
         }),
         "Select a valid word style."},
        {"replacement word style Any", f([](TextRuleFields &x) { x.replacement_word_style = "Any"; }),
         "Select a valid replacement word style."},
        {"word style change without Find", f([](TextRuleFields &x) {
             // The unknown paragraph style Nope is not reported, since the missing text for a word
             // style change is checked earlier.
             x.source = "";
             x.action = "Replace word style";
             x.find_style = "Nope";
         }),
         "Enter the text whose word style should change."},
        {"find style", f([](TextRuleFields &x) { x.find_style = "H7"; }), "Select a valid paragraph style."},
        {"replacement style Any", f([](TextRuleFields &x) { x.replacement_style = "Any"; }),
         "Select a valid paragraph style."},
        {"nothing to find", f([](TextRuleFields &x) {
             // The missing Find text wins over the unknown mode, so that check has to stay ahead
             // of the mode check.
             x.source = "";
             x.mode = "Regex";
         }),
         "Enter Find text, or select a Find style and the Replace style action."},
        {"mode", f([](TextRuleFields &x) { x.mode = "Regex"; }), "Select a search mode and replacement action."},
        {"action", f([](TextRuleFields &x) { x.action = "Strike"; }), "Select a search mode and replacement action."},
        {"unknown template", templ("{abc1}"),
         "Unknown template {abc1}. Use {число}, {слово}, {текст} or a letter set such as {abc}."},
        {"unknown template, not a letter", templ("a{x-y}"),
         "Unknown template {x-y}. Use {число}, {слово}, {текст} or a letter set such as {abc}."},
        {"replacement placeholder", templ("{число1}", "{число2}"),
         "Replacement placeholder {число2} is absent from Find."},
        {"placeholders of another language are other names", templ("{слово}", "{word}"),
         "Replacement placeholder {word} is absent from Find."},
        {"literal braces in a literal replacement are fine", literal("a", "{b}"), ""},
        {"placeholders are not checked for other actions", with_action(templ("{число}", "{x1}"), "Bold"), ""},
        {"empty Find with a Find style", f([](TextRuleFields &x) {
             // Empty Find text is allowed when a Find style is selected and the action is Replace
             // style; the rule then works on whole paragraphs.
             x.source = "";
             x.find_style = "Body";
             x.action = "Replace style";
         }),
         ""},
    };
    for (const auto &c : cases) EXPECT_EQ(construction_error(c.fields), c.message) << c.name;
}

// A repeated numbered placeholder must match the same text again, while each bare word placeholder
// stands for a word of its own. With {слово1} {слово1}, "так так так нет" loses one word: the
// first pair becomes a single "так", the search goes on behind it, and the third "так" has no
// equal partner left.
TEST(TextRule, TemplateKindsAndPlainReplacement) {
    const struct {
        const char *name;
        TextRuleFields fields;
        QString text, expected;
    } cases[] = {
        {"number not inside a longer number", templ("{число}", "N"), "12 a1 123x 4.5", "N aN Nx N.N"},
        {"english name", templ("{number}", "N"), "7 77", "N N"},
        {"repeated number must match again", templ("{число}-{число}", "="), "12-12 12-13", "= 12-13"},
        {"distinct numbers are independent, swapped", templ("{число1}-{число2}", "{число2}–{число1}"), "3-5 12-12",
         "5–3 12–12"},
        {"each bare word is a word of its own", templ("{слово} {слово}", "{слово}"), "big house", "big"},
        {"second word placeholder in the replacement", templ("{word} {word}", "{word}/{word}"), "big house",
         "big/house"},
        {"named words repeat", templ("{слово1} {слово1}", "{слово1}"), "так так так нет", "так так нет"},
        {"cyrillic words", templ("{слово}!", "<{слово}>"), "слово! да1!", "<слово> да1!"},
        {"shortest text unless last", templ("x{текст}y", "[{текст}]"), "xay xby", "[a] [b]"},
        {"text at the end takes the rest of the line", templ("= {текст}", "({текст})"), "a = b c\nd = e",
         "a (b c)\nd (e)"},
        {"letter set", templ("{xyz}", "_"), "axbyczd", "a_b_c_d"},
        {"letter set, case blind",
         [] {
             // Both a and b, in either case, belong to the set, so AbcB keeps just its c.
             TextRuleFields x = templ("{ab}", "_");
             x.case_sensitive = false;
             return x;
         }(),
         "AbcB", "__c_"},
        {"template characters are literal", templ("(a.b)*", "ok"), "(a.b)* aab", "ok aab"},
        {"literal braces are kept", literal("{x}", "{y}"), "a {x} {z}", "a {y} {z}"},
        {"literal, case blind, cyrillic",
         [] {
             // The full stop in the Find text is literal, so "диаграмма" does not match although
             // it begins with the same three letters.
             TextRuleFields x = literal("диа.", "Dia.");
             x.case_sensitive = false;
             return x;
         }(),
         "ДИА. Диа. диаграмма", "Dia. Dia. диаграмма"},
        {"plain replacement reaches into tokens", literal("Диа.", "Dia."), "Диа. 1 @DIAGRAM1:Диа. 1@",
         "Dia. 1 @DIAGRAM1:Dia. 1@"},
        {"whole word leaves tokens alone",
         [] {
             // Whole-word search skips the label inside the diagram token, which the plain rule in
             // the row above changes. The last "Диа." stays because the x before it makes it part
             // of a longer word.
             TextRuleFields x = literal("Диа.", "Dia.");
             x.whole_word = true;
             return x;
         }(),
         "Диа. 1 @DIAGRAM1:Диа. 1@ xДиа.", "Dia. 1 @DIAGRAM1:Диа. 1@ xДиа."},
    };
    for (const auto &c : cases) EXPECT_EQ(TextRule(c.fields).apply(c.text), c.expected) << c.name;
}

TEST(TextRule, EmphasisActionsAndRendering) {
    // Whole-word search is set for all these rules. The target matters to the Replace word style
    // action, where the default Regular strips the marks; Bold, Italic and Underline add to the
    // emphasis already there.
    const auto rule = [](const QString &source, const QString &action, const QString &word_style = "Any",
                         const QString &target = "Regular") {
        TextRuleFields f = literal(source);
        f.action = action;
        f.find_word_style = word_style;
        f.replacement_word_style = target;
        f.whole_word = true;
        return f;
    };
    // Underlining A in **A B** splits one bold run in two. The blank now begins the second run and
    // is written before its marks, which gives <u>**A**</u> **B**. A line whose emphasis does not
    // change must not be rebuilt at all: rendering "**a**  ** b**" again would move the blank in
    // front of b outside its marks.
    const struct {
        const char *name;
        TextRuleFields fields;
        QString text, expected;
    } cases[] = {
        {"bold added to italic", rule("word", "Bold"), "a *word* b", "a ***word*** b"},
        {"word style to regular", rule("word", "Replace word style"), "**word**", "word"},
        {"only bold words", rule("see", "Italic", "Bold"), "**see** see", "***see*** see"},
        {"underline outside the asterisks, blank outside the marks", rule("A", "Underline"), "**A B**",
         "<u>**A**</u> **B**"},
        {"word style to underline", rule("x", "Replace word style", "Any", "Underline"), "***x*** x",
         "<u>x</u> <u>x</u>"},
        {"regular words only", rule("x", "Bold", "Regular"), "x *x* <u>x</u>", "**x** *x* <u>x</u>"},
        {"bold italic needs both exactly", rule("x", "Underline", "Bold Italic"), "***x*** **x** <u>***x***</u>",
         "<u>***x***</u> **x** <u>***x***</u>"},
        {"underlined words, whatever else", rule("x", "Bold", "Underline"), "<u>*x*</u> x", "<u>***x***</u> x"},
        {"already bold: line unchanged, marks kept as written", rule("a", "Bold"), "**a**  ** b**", "**a**  ** b**"},
        {"replacement takes the emphasis of the match",
         [] {
             // The bold of the match is added to the emphasis that the replacement has itself:
             // "new" becomes bold, and "one", already italic, becomes bold italic.
             TextRuleFields f = literal("old", "new *one*");
             f.whole_word = true;
             return f;
         }(),
         "**old** x", "**new** ***one*** x"},
        {"a replacement equal to the match changes nothing",
         [] {
             // Rebuilding this line is needless because text and emphasis stay equal, so its two
             // blanks and its marks must come back as written.
             TextRuleFields f = literal("a", "a");
             f.whole_word = true;
             return f;
         }(),
         "*a*  *a*", "*a*  *a*"},
        {"protected text is never matched", rule("BLACK", "Bold"), "`BLACK` @GOMARK:BLACK_TRIANGLE@ BLACK",
         "`BLACK` @GOMARK:BLACK_TRIANGLE@ **BLACK**"},
        {"inline code is protected from whole-word replacement",
         [] {
             // The x in backticks is protected, and so is the page link; the bare x at the end is
             // the one replaced.
             TextRuleFields f = literal("x", "y");
             f.whole_word = true;
             return f;
         }(),
         "`x` pg12 x", "`x` pg12 y"},
        {"prefix kept, line ends kept", rule("a", "Italic"), "# a\r\nb\ra\n", "# *a*\r\nb\r*a*\n"},
        {"characters beyond the BMP kept in a rebuilt line", rule("a", "Bold"), QString::fromUtf8("😀 *𝄞* a 😀"),
         QString::fromUtf8("😀 *𝄞* **a** 😀")},
        {"a lone surrogate (damaged text) leaves its line as it was", rule("a", "Bold"),
         QString("a *b* ") + QChar(0xD800), QString("a *b* ") + QChar(0xD800)},
        {"a p, a backtick or an at sign that begins no reference is text", rule("pg12x", "Bold"), "pg12x pg12 `p @x",
         "**pg12x** pg12 `p @x"},
        {"an at sign before a word is text", rule("a", "Italic"), "@a @GOMARK:A@", "@*a* @GOMARK:A@"},
    };
    // Line ends come back as they were: \r\n, \r and \n each end a paragraph here, and the rebuilt
    // heading keeps its prefix.
    for (const auto &c : cases) EXPECT_EQ(TextRule(c.fields).apply(c.text), c.expected) << c.name;
}

TEST(TextRule, ParagraphRules) {
    TextRuleFields restyle;
    restyle.find_style = "Body";
    restyle.action = "Replace style";
    restyle.replacement_style = "H2";
    // Only the Body lines a and b gain the prefix. The heading and the note have other styles, and
    // lines that are empty or hold just blanks are not restyled.
    EXPECT_EQ(TextRule(restyle).apply("a\n# h\n\n  \nb\r\n> n"), "## a\n# h\n\n  \n## b\r\n> n");

    TextRuleFields any_to_body = restyle;
    any_to_body.find_style = "Any";
    any_to_body.source = "x";
    any_to_body.replacement_style = "Body";
    // The old prefix goes together with the blanks behind it, so "[H0]  x" becomes "x". Body style
    // writes no prefix of its own.
    EXPECT_EQ(TextRule(any_to_body).apply("[H0]  x\n### x\ny\nx"), "x\nx\ny\nx");

    TextRuleFields in_headings = literal("a", "b");
    in_headings.find_style = "H1";
    in_headings.whole_word = true;
    // The search is confined to H1 paragraphs: both words change in the first line, while the body
    // line and the H2 line keep theirs.
    EXPECT_EQ(TextRule(in_headings).apply("# a a\na\n## a"), "# b b\na\n## a");

    TextRuleFields bold_lines;
    // No Find text is set, so a Body line qualifies when it holds some bold text. Asterisks inside
    // backticks are code and not emphasis, which is why the third line stays.
    bold_lines.find_style = "Body";
    bold_lines.find_word_style = "Bold";
    bold_lines.action = "Replace style";
    bold_lines.replacement_style = "Note";
    EXPECT_EQ(TextRule(bold_lines).apply("**t** x\nplain\n`**c**`"), "> **t** x\nplain\n`**c**`");
    EXPECT_TRUE(TextRule(bold_lines).matches("x\n**t**"));
    // The bold text is there, but in a heading, and the rule asks for Body: both conditions must
    // hold for the same line.
    EXPECT_FALSE(TextRule(bold_lines).matches("x\n# **t**"));
}

TEST(TextRule, MatchesAndSpans) {
    TextRuleFields whole = literal("under");
    whole.whole_word = true;
    // Spans are half-open ranges in the raw text, with the marks counted but not included: <u>
    // takes 0 to 2, so "under" runs from 3 to 8.
    EXPECT_EQ(TextRule(whole).match_spans("<u>under</u>"), (Spans{{3, 8}}));
    EXPECT_EQ(TextRule(whole).match_spans("# **under** under"), (Spans{{4, 9}, {12, 17}}));

    EXPECT_EQ(TextRule(literal("ab")).match_spans("# ab *ab*"), (Spans{{2, 4}, {6, 8}}));
    TextRuleFields heading = literal("#");
    heading.find_style = "H1";
    // The heading prefix is not searched, so the # at 0 is skipped and the one at 3 is found.
    // Without a prefix the line is no H1 and yields nothing.
    EXPECT_EQ(TextRule(heading).match_spans("# a#"), (Spans{{3, 4}}));
    EXPECT_EQ(TextRule(heading).match_spans("a#"), Spans{});

    TextRuleFields body;
    body.find_style = "Body";
    body.action = "Replace style";
    // A rule without Find text reports the whole line as its span, and a blank line gives none.
    EXPECT_EQ(TextRule(body).match_spans("text"), (Spans{{0, 4}}));
    EXPECT_EQ(TextRule(body).match_spans("  "), Spans{});

    TextRuleFields bold_only = literal("see");
    bold_only.find_word_style = "Bold";
    EXPECT_EQ(TextRule(bold_only).match_spans("see **see** 😀see"), (Spans{{6, 9}}));
    TextRuleFields astral = literal("b");
    astral.whole_word = true;
    // Positions count UTF-16 units: the emoji takes 0 and 1, the blank 2 and the asterisk 3, so b
    // is at 4.
    EXPECT_EQ(TextRule(astral).match_spans("😀 *b*"), (Spans{{4, 5}}));

    // matches must search the same text as apply. A plain literal looks at the raw text and finds
    // a word inside a token; an emphasis action looks at the visible text, so "ab" is found in
    // *a*b across the mark.
    const struct {
        const char *name;
        TextRuleFields fields;
        QString text;
        bool found;
    } cases[] = {
        {"plain text searches the raw text", literal("GOMARK"), "@GOMARK:X@", true},
        {"whole word does not enter tokens",
         [] {
             TextRuleFields f = literal("GOMARK");
             f.whole_word = true;
             return f;
         }(),
         "@GOMARK:X@", false},
        {"bold action does not enter code", with_action(literal("a"), "Bold"), "`a`", false},
        {"bold action finds visible text", with_action(literal("ab"), "Bold"), "*a*b", true},
        {"templates never cross a token", with_action(templ("a{текст}b"), "Bold"), "a`x`b", false},
    };
    for (const auto &c : cases) EXPECT_EQ(TextRule(c.fields).matches(c.text), c.found) << c.name;
}

TEST(TextRule, DamagedMarkupIsPlainText) {
    TextRuleFields f = literal("a");
    f.action = "Bold";
    // Either result is accepted for unclosed markup: the a gains its bold marks, or the text stays
    // as it was. What must not happen is a change that does neither.
    for (const QString &text : {QStringLiteral("*a"), QStringLiteral("<u>a"), QStringLiteral("@DIAGRAM1:a"),
                                QStringLiteral("`a"), QStringLiteral("**a*")}) {
        const QString out = TextRule(f).apply(text);
        EXPECT_TRUE(out.contains(QStringLiteral("**a**")) || out == text)
            << text.toStdString() << " → " << out.toStdString();
    }
    // Token, code and page link follow each other without a blank and are still recognized as
    // three protected pieces, so neither the a in the label nor anything else changes.
    EXPECT_EQ(TextRule(f).apply("@DIAGRAM1:a@`b`pg3"), "@DIAGRAM1:a@`b`pg3");
    EXPECT_EQ(TextRule(f).apply(""), "");
}

// The renderer writes nested emphasis back as flat runs: a known difference of a rebuilt line.
TEST(TextRule, RebuiltLineFlattensNestedEmphasis) {
    TextRuleFields f = literal("x");
    f.action = "Underline";
    f.whole_word = true;
    // The underlined run "a **b**" becomes two runs, underlined a and bold underlined b. The blank
    // between them ends the first run and is therefore written outside both pairs of tags.
    EXPECT_EQ(TextRule(f).apply("<u>a **b**</u> x `c` pg4"), "<u>a</u> <u>**b**</u> <u>x</u> `c` pg4");
}

TEST(TextRule, RulesThatMatchNothingKeepEveryText) {
    // Seeded: every token class, blanks, line ends and astral characters.
    const QStringList pieces = {
        "a",   "Б",    "😀",   " ",    "\t", "\r\n", "\n",    "\r",           "*",          "**", "***",
        "<u>", "</u>", "`c`", "pg12", "# ", "> ",   "[H0] ", "@DIAGRAM3:x@", "@GOMARK:W@", "1",  "\u00a0"};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(75);
    TextRuleFields word = literal("zzz");
    word.whole_word = true;
    word.action = "Bold";
    TextRuleFields heading = templ("{число}q{текст}");
    heading.find_style = "H1";
    TextRuleFields styled = literal("nothing");
    styled.find_word_style = "Bold";
    // Each rule needs a character that none of the pieces contains: z, q, n or 9. When adding a
    // piece, keep these out, or a rule may match and change the text.
    const TextRule rules[] = {TextRule(literal("zzz", "y")), TextRule(word), TextRule(heading), TextRule(styled),
                              TextRule(templ("{слово}{число}9"))};
    for (int n = 0; n < 300; ++n) {
        QString text;
        // The upper bound is excluded, so a text has 1 to 39 pieces.
        const int length = random.bounded(1, 40);
        for (int k = 0; k < length; ++k) text += pieces[random.bounded(pieces.size())];
        for (const TextRule &rule : rules) ASSERT_EQ(rule.apply(text), text) << text.toStdString();
    }
}

// Unlike a bare word, a bare text placeholder that is repeated must match the same text, so 1a2
// fails and xax matches. A text takes at least one character: in xa1a22 the second text cannot be
// empty with 1 as the number, so it becomes "1a" and the number 22. In a-b-c=c the first text has
// to grow to "a-b" before the repeated second text fits as c.
TEST(TextRule, TextRunsAndTheirRepeats) {
    const struct {
        const char *name;
        TextRuleFields fields;
        QString text, expected;
    } cases[] = {
        {"a repeated text is the same text", templ("{текст}a{текст}", "-"), "1a2 xax", "1a2 -"},
        {"distinct texts, shortest first", templ("{текст1}a{текст2}b{текст3}", "[{текст1}|{текст2}|{текст3}]"),
         "1a2a3b4b5\nqaw", "[1|2a3|4b5]\nqaw"},
        {"a leading text after an earlier match", templ("{текст}y", "<{текст}>"), "ay by", "<a>< b>"},
        {"a later literal can be needed", templ("{текст1}a{текст2}{число}", "<{текст2}>"), "xa1a22", "<1a>"},
        {"a repeated later text", templ("{текст1}-{текст2}={текст2}", "<{текст1}>"), "a-b-c=c", "<a-b>"},
        {"whole words around text",
         [] {
             // Whole-word search must still let a text placeholder start and end the match at the
             // edges of the line.
             TextRuleFields f = templ("{текст}-{текст1}", "_");
             f.whole_word = true;
             return f;
         }(),
         "ab-cd", "_"},
    };
    for (const auto &c : cases) EXPECT_EQ(TextRule(c.fields).apply(c.text), c.expected) << c.name;
}

TEST(TextRule, LongLineWithManyTextPlaceholders) {
    // No nested quantifiers: each placeholder is one run of characters, so a long line that almost
    // matches is searched once, not once per start.
    const TextRule rule(templ("{текст1}a{текст2}b{текст3}c{текст4}d{текст5}", "-"));
    // Guards the shape of the generated expression: a quantified group could make the search below
    // take far longer on a long line that fails.
    EXPECT_FALSE(rule.pattern.pattern().contains(QStringLiteral(")+")));
    EXPECT_FALSE(rule.pattern.pattern().contains(QStringLiteral(")*")));
    const QString half(50000, u'x');
    // The line has 200003 characters and lacks just the d, so the search gets past a, b and c
    // before it fails.
    const QString line = half + "a" + half + "b" + half + "c" + half;
    EXPECT_EQ(rule.apply(line), line);
    EXPECT_FALSE(rule.matches(line));
    // A closing d is still not enough, because the last text needs at least one character after
    // it.
    EXPECT_EQ(rule.apply(line + "d"), line + "d");
    // With x after the d the first line matches as a whole. The match stops at the line end, and
    // the second line stays unmatched.
    EXPECT_EQ(rule.apply(line + "dx\n" + line), "-\n" + line);
}

TEST(MarkupNormalization, MergesAdjacentSpansOfOneMark) {
    // Spans merge when they have the same mark and just blanks between them, and those blanks
    // become one: a no-break space with a tab counts as well. Another mark, a comma or backticks
    // around the spans prevent it.
    const struct {
        QString text, expected;
    } cases[] = {
        {"**a**  **b**", "**a b**"},      {"*a*\u00a0\t*b* *c*", "*a b c*"},  {"**a** *b*", "**a** *b*"},
        {"**a**, **b**", "**a**, **b**"}, {"`**a** **b**`", "`**a** **b**`"}, {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(merge_adjacent_emphasis(c.text), c.expected) << c.text.toStdString();
}
