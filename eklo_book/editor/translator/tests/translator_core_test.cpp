/*
 * Exercises the text side of the translator without any window: cutting page text into protected
 * tokens and prose, putting translated prose back, and comparing a finished translation with its
 * source. One route goes through translation_spans and assemble_spans, which pass a list of plain
 * fragments; the other goes through protect and restore, which carry the same text as XML with
 * numbered keep elements. On both routes an untouched text has to come back exactly. Damaged
 * answers are fed to each route as well, and their error messages are compared word for word.
 */
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;

namespace {

// Turns an expected refusal into a comparable string. Only eklo::core::Error is caught, so an
// exception of another type leaves the helper and fails the test by itself. The marker returned
// when nothing is thrown differs from the messages the tables expect.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

QStringList fragments(const QString &text) { return translation_spans(text).texts; }

} // namespace

TEST(ProtectedTokens, TokenClassesAndTheirBoundaries) {
    // Tokens are listed in text order, and the prose between them is left out. Boundaries decide a
    // match: pg12 is one token, but in pg3a the letter after the digit leaves only 3, and u5 gives
    // 5 where t19 is kept whole as a coordinate. A link label stays translatable between its two
    // bracket tokens, while an image is kept whole with its label.
    const struct {
        const char *text;
        QStringList tokens;
    } cases[] = {
        {"**Важно:** ход @GOMARK:TRIANGLE@ плохой", {"**", "**", "@GOMARK:TRIANGLE@"}},
        {"See [the rules](x/y) and ![img](a.png)", {"[", "](x/y)", "![img](a.png)"}},
        {"pg12 pg3a", {"pg12", "3"}},
        {"D4 q16 t19 u5 I3", {"D4", "q16", "t19", "5", "I3"}},
        {"@DIAGRAM12 :caption@ @7 @7a", {"@DIAGRAM12 :", "@", "@7", "@", "7"}},
        {"[H2] Глава\n# Title\n> quote x[D1] y", {"[H2] ", "\n", "# ", "\n", "> ", "D1"}},
        {"****", {"***", "*"}},
        {"a__b `code x` <u>u</u>", {"__", "`code x`", "<u>", "</u>"}},
        // white stones 1-10 of the book text as well as the black ones
        {"❶ ⑳ ⓫ ⓵ ⓾ ㉑ ㊿ ● ○", {"❶", "⑳", "⓫", "⓵", "⓾", "㉑", "㊿", "●", "○"}},
        {"٣ ходы", {"٣"}},
    };
    for (const auto &c : cases) EXPECT_EQ(tokens(QString::fromUtf8(c.text)), c.tokens) << c.text;
}

TEST(ProtectedTokens, SpansCutProseAroundTokensAndReassembleExactly) {
    Spans s = translation_spans(QStringLiteral("[H2] Глава 1. Основы"));
    // Index -1 marks a literal; other values point into texts. The prose after the heading token
    // is "Глава ", so it becomes an empty literal, fragment 0 and a literal space: outer
    // whitespace stays out of what gets translated. After the token 1, the leading ". " is split
    // off in the same way before fragment 1.
    const QList<SpanPart> expected = {{"", -1},  {"[H2] ", -1}, {"", -1}, {"", 0}, {" ", -1},
                                      {"1", -1}, {". ", -1},    {"", 1},  {"", -1}};
    EXPECT_EQ(s.parts, expected);
    EXPECT_EQ(s.texts, QStringList({"Глава", "Основы"}));
    // A diagram caption is translated although the marker before it and the closing @ are
    // protected.
    EXPECT_EQ(fragments("@DIAGRAM3: Black to play@"), QStringList{"Black to play"});
    EXPECT_EQ(fragments("**Важно:** ход @GOMARK:TRIANGLE@ плохой"), QStringList({"Важно", "ход", "плохой"}));
    EXPECT_EQ(fragments("See [the rules](x/y) and ![img](a.png)"), QStringList({"See", "the rules", "and"}));

    // Text with no words gives no fragments, so an empty answer list is the right one for it and
    // the literals alone rebuild the text.
    Spans none = translation_spans(QStringLiteral("12, 13."));
    EXPECT_TRUE(none.texts.isEmpty());
    EXPECT_EQ(assemble_spans(none.parts, QStringList()), QStringLiteral("12, 13."));
    Spans empty = translation_spans(QString());
    // Even an empty text yields one part, an empty literal, so the part list is not empty here.
    EXPECT_EQ(empty.parts, QList<SpanPart>({{"", -1}}));

    // Generated page texts: the fragments put back unchanged give the text itself.
    const QStringList pieces = {"Чёрные", " ",     "3",   "\n", "D4",   "@DIAGRAM5:", "@",        "**", "pg7", "❶",
                                ", ",     "[H1] ", "ход", "  ", "\n\n", "[",          "link](u)", "_",  "é",   "x"};
    // The fixed seed produces the same 200 texts on every run, so a failure can be repeated.
    // bounded(30) gives 0 to 29 pieces, which lets the empty text occur too. Some pieces are
    // halves, such as the opening bracket and the link tail, and form a token only when they
    // happen to meet.
    QRandomGenerator rng(7);
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int n = rng.bounded(30);
        for (int i = 0; i < n; ++i) text += pieces[rng.bounded(pieces.size())];
        const Spans spans = translation_spans(text);
        QString joined;
        for (const SpanPart &p : spans.parts) joined += p.is_fragment() ? spans.texts[p.index] : p.literal;
        ASSERT_EQ(joined, text);
        // The XML route must bring back the same text, including runs of spaces and line breaks
        // that its own token list holds.
        const Protected pr = protect(text);
        ASSERT_EQ(restore(pr.xml, pr.tokens), text);
    }
}

TEST(ProtectedTokens, SpansTakeReviewedPhrasesFromTheMemory) {
    const QString text = QStringLiteral("Чёрные начинают. Белые 3 отвечают.");
    const MemoryMatcher memory = [&](const QString &t) {
        // The hit is a half-open range with its replacement and the phrase it stands for. Here
        // Белые starts at 17, so the range is 17 to 22.
        const qsizetype at = t.indexOf(QStringLiteral("Белые"));
        return QList<MemoryHit>{{at, at + 5, QStringLiteral("Білі"), QStringLiteral("Белые")}};
    };
    const Spans s = translation_spans(text, memory);
    // The remembered phrase has left the fragments: three stretches of prose shrink to two, and
    // Білі is already in the parts as a literal.
    EXPECT_EQ(s.texts, QStringList({"Чёрные начинают", "отвечают"}));
    // The trailing space of the second answer is dropped before the full stop, since spacing comes
    // from the literals and not from the answer.
    EXPECT_EQ(assemble_spans(s.parts, QStringList({"Чорні починають", "відповідають "})),
              QStringLiteral("Чорні починають. Білі 3 відповідають."));
}

TEST(ProtectedTokens, AssembleRefusesBadProviderAnswers) {
    const Spans s = translation_spans(QStringLiteral("один 1 два"));
    const QString empty = QStringLiteral("Provider returned an empty or invalid text fragment.");
    const QString count = QStringLiteral("Provider returned the wrong number of text fragments.");
    // The text has two fragments, один and два. An answer of blanks counts as no answer, and so
    // does a nullopt in the list.
    EXPECT_EQ(message_of([&] { assemble_spans(s.parts, QStringList({"one", "  "})); }), empty);
    EXPECT_EQ(message_of([&] {
                  assemble_spans(s.parts, QList<std::optional<QString>>{QString("one"), std::nullopt});
              }),
              empty);
    // Too few and too many answers are both refused, because fragments are matched to answers by
    // position.
    EXPECT_EQ(message_of([&] { assemble_spans(s.parts, QStringList({"one"})); }), count);
    EXPECT_EQ(message_of([&] { assemble_spans(s.parts, QStringList({"one", "two", "three"})); }), count);
}

TEST(ProtectedTokens, ProtectWritesNumberedElements) {
    const Protected p = protect(QStringLiteral("Black @DIAGRAM1: caption@ a<b & c\r\n"));
    // Each id is the index of the token in p.tokens. The line feed is a token of its own, while
    // the carriage return is written as a character reference: an XML parser turns a raw CR LF
    // into a single LF, and the round trip would lose it.
    EXPECT_EQ(p.xml,
              QStringLiteral("<text>Black <keep id=\"0\">@DIAGRAM1:</keep> caption<keep id=\"1\">@</keep> a&lt;b &amp; "
                             "c&#13;<keep id=\"2\">\n</keep></text>"));
    EXPECT_EQ(p.tokens, QStringList({"@DIAGRAM1:", "@", "\n"}));
    EXPECT_EQ(restore(p.xml, p.tokens), QStringLiteral("Black @DIAGRAM1: caption@ a<b & c\r\n"));
    EXPECT_EQ(protect(QString()).xml, QStringLiteral("<text />"));
    EXPECT_EQ(restore(QStringLiteral("<text />"), {}), QString());
}

TEST(ProtectedTokens, RestoreRefusesChangedStructure) {
    const QStringList t = {"12", "\n"};
    // Whitespace around or in place of a kept token is tolerated. The stored token is what gets
    // written, so " 12 " becomes 12 and the blank element becomes the line break.
    EXPECT_EQ(restore("<text>a <keep id=\"0\"> 12 </keep>b<keep id=\"1\"> </keep>c</text>", t),
              QStringLiteral("a 12b\nc"));
    // All cases are checked against the tokens 12 and line break. An id that is not a number
    // counts as changed, while an absent id or one past the end, such as 2, counts as unknown. The
    // message counts elements from one, so id 0 is reported as element 1.
    const struct {
        const char *xml, *message;
    } cases[] = {
        {"<doc/>", "Translation changed the document structure."},
        {"<text><keep id=\"1\">\n</keep><keep id=\"0\">12</keep></text>",
         "Translation lost, duplicated or reordered protected symbols."},
        {"<text><keep id=\"0\">12</keep><keep id=\"0\">12</keep></text>",
         "Translation lost, duplicated or reordered protected symbols."},
        {"<text><keep id=\"0\">12</keep></text>", "Translation lost, duplicated or reordered protected symbols."},
        {"<text><keep id=\"0\"><b/>12</keep></text>", "Translation introduced unexpected markup."},
        {"<text><b>x</b></text>", "Translation introduced unexpected markup."},
        {"<text><keep id=\"x\">12</keep></text>", "Translation changed a protected element identifier."},
        {"<text><keep>12</keep></text>", "Translation returned an unknown protected element identifier."},
        {"<text><keep id=\"2\">12</keep></text>", "Translation returned an unknown protected element identifier."},
        {"<text><keep id=\"0\">13</keep></text>",
         "Translation changed protected element 1: expected '12', received '13'."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(message_of([&] { restore(QString::fromUtf8(c.xml), t); }), QString::fromUtf8(c.message)) << c.xml;
    // Only the fact of an error is checked here, not the wording for malformed XML.
    EXPECT_NE(message_of([&] { restore("<text>unclosed", t); }), QStringLiteral("<no error>"));
}

TEST(ProtectedTokens, OuterWhitespaceAndStructureComparison) {
    // The source's outer whitespace is put around the translation. When either side is blank, as
    // in the next two checks, the translation is returned as it is.
    EXPECT_EQ(restore_outer_whitespace("  Текст\n", "Text"), QStringLiteral("  Text\n"));
    EXPECT_EQ(restore_outer_whitespace("  Текст\n", "  "), QStringLiteral("  "));
    EXPECT_EQ(restore_outer_whitespace(" ", " Text "), QStringLiteral(" Text "));

    // Tokens may change order within a line, as word order does between languages, but they may
    // not move to another line, change value or gain an extra marker.
    EXPECT_TRUE(protected_structure_matches("Black 3 at D4", "At D4, Black 3"));
    EXPECT_FALSE(protected_structure_matches("Black 3 at D4", "Black 4 at D4"));
    EXPECT_FALSE(protected_structure_matches("Black 3\nat D4", "D4\nBlack 3"));
    EXPECT_FALSE(protected_structure_matches("**a** 3", "3 **a**x*"));
}

TEST(TranslationValidation, IssuesInOrder) {
    // Issues are compared as an ordered list. "one\nand\ntwo" has as many line breaks as its
    // source, so only the paragraph check objects to it; a line holding just a space and a tab
    // still counts as a paragraph break.
    const struct {
        const char *source, *target;
        QStringList issues;
    } cases[] = {
        {"Ход 1\n\nдалее",
         "",
         {"Empty translation", "Numbers, coordinates, symbols or markup differ from the source",
          "First difference near edited line 1: expected '1', found end of text.",
          "Paragraph boundaries differ from the source"}},
        {"", "", {"Empty translation"}},
        {"один\n\nдва", "one\nand\ntwo", {"Paragraph boundaries differ from the source"}},
        {"один\n\nдва", "one\n \t\ntwo", {}},
        {"Ход 3 на D4.",
         "Move 3 at\nD5",
         {"Numbers, coordinates, symbols or markup differ from the source",
          "First difference near edited line 1: expected 'D4', found '\\n'."}},
        {"Ход **3**",
         "Move **3",
         {"Numbers, coordinates, symbols or markup differ from the source",
          "First difference near edited line 1: expected '**', found end of text."}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validate(QString::fromUtf8(c.source), QString::fromUtf8(c.target)), c.issues) << c.source;
}

TEST(TranslationValidation, NumericCorrectionsAndTheirApproval) {
    const auto details = numeric_correction_details("Ход 3 на D4\nдалее 7", "Move 5 at D4\nthen 7");
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details[0].line, 1);
    EXPECT_EQ(details[0].source_numbers, QStringList{"3"});
    EXPECT_EQ(details[0].target_numbers, QStringList{"5"});
    EXPECT_TRUE(numeric_correction_details("Ход 3 на D4", "Move 3 at D5").isEmpty());
    EXPECT_TRUE(numeric_correction_details("Ход 3", "Move 5\nmore").isEmpty());

    const QString source = QStringLiteral("Ход 3"), target = QStringLiteral("Хід 5");
    JsonRecord draft;
    EXPECT_FALSE(approved_numeric_correction(source, target, draft));
    // The approval is tied to the digests of both texts, so it stops holding as soon as the
    // translation changes, as with Хід 6 below.
    QJsonObject reviewed{{"source_sha256", digest(source)}, {"target_sha256", digest(target)}};
    draft.set("reviewed_numeric_correction", reviewed);
    EXPECT_TRUE(approved_numeric_correction(source, target, draft));
    EXPECT_FALSE(approved_numeric_correction(source, "Хід 6", draft));
    JsonRecord corrected_in_book;
    // A baseline equal to the translation approves it without any digests.
    corrected_in_book.set("baseline", "Хід 6");
    EXPECT_TRUE(approved_numeric_correction(source, "Хід 6", corrected_in_book));
    // The well-known SHA-256 value for abc pins both the algorithm and the lower-case hex form, on
    // which stored approvals depend.
    EXPECT_EQ(digest("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(ProtectedTokens, RestoreRefusesCharactersXmlCannotCarry) {
    // The length is passed because fromUtf8 would otherwise stop at the first zero byte. protect
    // accepts the text; it is restore that throws, since XML 1.0 has no way to represent U+0000.
    const Protected p = protect(QString::fromUtf8("a\0b 1", 6));
    EXPECT_THROW(restore(p.xml, p.tokens), eklo::core::ValueError);
}
