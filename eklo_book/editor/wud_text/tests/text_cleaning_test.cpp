/*
 * Checks how text taken from a PDF is turned into clean paragraphs. The text is split into pages
 * at lines such as "@12", the lines of a page are joined or kept apart, and the pages are written
 * back under their openers. Some tests send whole texts through clean_text_blocks; others call
 * single steps, such as answer headers, marker lines or emphasis, to fix their rules apart from
 * the rest. The cases share no state, so they can be reordered or extended freely.
 */
#include "eklo_book/editor/wud_text/text_cleaning.h"

#include "eklo_book/editor/wud_text/emphasis.h"
#include "eklo_book/editor/wud_text/text_repair.h"

#include <QJsonArray>

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace {

// One soft break at the start of a line marks a break inside a text block; two in a row mark a
// purely visual wrap. The cases below treat the two differently.
const QString S{QChar(PDF_SOFT_BREAK)};

// The three flags are, in order: put a blank line between paragraphs, empty pages of diagram
// captions and loose numbers, and keep a break after a finished sentence even at a soft break. By
// default just the first is on.
QString clean(const QString &text, CleaningOptions options = {true, false, false}) {
    return clean_text_blocks(text, options);
}

} // namespace

// Spaces around the number and the text are dropped, so "@ 12 " opens page 12 with "a". "@x" has
// no number and stays in the text of page 3. Text before the first opener is lost, and without an
// opener the result is a lone newline; a blank page still keeps its opener.
TEST(PageBlocks, ParsesOpenersAndIgnoresTextBeforeThem) {
    const auto blocks = parse_extra_text_blocks(QStringLiteral("lost\n@ 12 \n a \n\n@3\nb\n@x\n"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0], std::make_pair(12, QStringLiteral("a")));
    EXPECT_EQ(blocks[1], std::make_pair(3, QStringLiteral("b\n@x")));
    EXPECT_EQ(clean(QStringLiteral("no opener")), QStringLiteral("\n"));
    EXPECT_EQ(clean(QStringLiteral("@4\n\n   \n")), QStringLiteral("@4\n"));
}

TEST(Cleaning, ParagraphsFromPdfLines) {
    struct Case {
        const char *name;
        QString input;
        CleaningOptions options;
        QString expected;
    };
    // Some rules pull against each other. "захваты-" loses its hyphen when joined to "вают", but
    // "ко-" keeps it. A soft hyphen vanishes at a line break, yet becomes a real hyphen between 3
    // and 5. On page 7 a lone "7" is dropped as the page number, although a number before a
    // capital line would otherwise become an answer header. After a finished sentence, the third
    // flag keeps the break at a single soft break but not at a double one.
    const Case cases[] = {
        {"lower-case continuation",
         QStringLiteral("@1\nЧерные ходят в угол\nи живут.\nНовая мысль"),
         {false},
         QStringLiteral("@1\nЧерные ходят в угол и живут.\nНовая мысль")},
        {"capital after the first line stays apart",
         QStringLiteral("@1\nЗаголовок\nПервая фраза\nпродолжение"),
         {true},
         QStringLiteral("@1\nЗаголовок\n\nПервая фраза продолжение")},
        {"later capital line continues",
         QStringLiteral("@1\nЗаголовок\nПервая фраза\nВторая часть"),
         {false},
         QStringLiteral("@1\nЗаголовок\nПервая фраза Вторая часть")},
        {"hyphenated word joined",
         QStringLiteral("@2\nБелые захваты-\nвают камень."),
         {false},
         QStringLiteral("@2\nБелые захватывают камень.")},
        {"ko- keeps its hyphen",
         QStringLiteral("@2\nЭто начало ко-\nборьбы."),
         {false},
         QStringLiteral("@2\nЭто начало ко-борьбы.")},
        {"italic word wrap",
         QStringLiteral("@2\nСлово *кра-*\n*сивое* тут."),
         {false},
         QStringLiteral("@2\nСлово *красивое* тут.")},
        {"soft hyphen across a break",
         QStringLiteral("@2\nБелые захва\u00ad\n") + S + QStringLiteral("тывают 3\u00ad5"),
         {false},
         QStringLiteral("@2\nБелые захватывают 3-5")},
        {"answer variants split over lines",
         QStringLiteral("@5\n**12**\nа\nБелые ходят и живут долго.\n12\nб\nЧерные тоже"),
         {false},
         QStringLiteral("@5\n**12-a** Белые ходят и живут долго.\n**12-b** Черные тоже")},
        {"page number and embedded answer number",
         QStringLiteral("@7\n7\nЧерные проигрывают эту партию. 252\nБелые начинают и выигрывают."),
         {false},
         QStringLiteral("@7\nЧерные проигрывают эту партию.\n**252** Белые начинают и выигрывают.")},
        {"soft break joins, keep-terminal breaks it",
         QStringLiteral("@3\nКонец **фразы.**\n") + S + QStringLiteral("Продолжение блока"),
         {false, false, true},
         QStringLiteral("@3\nКонец **фразы.**\nПродолжение блока")},
        {"soft break joins without keep-terminal",
         QStringLiteral("@3\nКонец **фразы.**\n") + S + QStringLiteral("Продолжение блока"),
         {false},
         QStringLiteral("@3\nКонец **фразы.** Продолжение блока")},
        {"visual wrap never broken by keep-terminal",
         QStringLiteral("@3\nКонец фразы.\n") + S + S + QStringLiteral("Продолжение блока"),
         {false, false, true},
         QStringLiteral("@3\nКонец фразы. Продолжение блока")},
        {"diagram-only task page emptied", QStringLiteral("@9\n12:\na, b\n13"), {false, true}, QStringLiteral("@9")},
        {"section heading and numbers emptied",
         QStringLiteral("@9\nЗадачі до уроку\n1\n2"),
         {false, true},
         QStringLiteral("@9")},
        {"prose heading keeps, caption numbers go",
         QStringLiteral("@9\n# Живые группы\n1\n2"),
         {false, true},
         QStringLiteral("@9\n# Живые группы")},
        {"emphasis edges and merging",
         QStringLiteral("@4\n** Сильный** **ход** и * * пауза"),
         {false},
         QStringLiteral("@4\n**Сильный ход** и пауза")},
        {"standalone markers dropped on prose pages",
         QStringLiteral("@6\nБелые играют здесь и получают большую территорию.\n1, 2\n❶ a\n**12**"),
         {false},
         QStringLiteral("@6\nБелые играют здесь и получают большую территорию.\n**12**")},
    };
    // The cleaned text ends with one newline; the table leaves it out and it is added here.
    for (const Case &c : cases) EXPECT_EQ(clean(c.input, c.options), c.expected + u'\n') << c.name;
}

// Page 2 comes before page 1 in the input and must stay there: pages are not sorted. One blank
// line parts both paragraphs and pages.
TEST(Cleaning, PagesKeepTheirOrderAndSeparators) {
    EXPECT_EQ(clean(QStringLiteral("@2\nПервый абзац.\nВторой абзац.\n@1\nТекст")),
              QStringLiteral("@2\nПервый абзац.\n\nВторой абзац.\n\n@1\nТекст\n"));
}

// A letter on the line after its number counts as a variant when the other variant of that number
// is there too: with "12, а" and "12, б" both become headers, with "а" alone just the number does.
// The same holds for "3 б", while the dash in "15 — Б:" is enough by itself. Cyrillic а and б come
// out as Latin a and b. A letter line that is used up leaves an empty line, so the number of lines
// doesn't change.
TEST(AnswerHeaders, VariantLinesAndLoneNumbers) {
    struct Case {
        const char *input;
        const char *expected;
    };
    const Case cases[] = {
        {"12\nа\ntext\n12\nб", "**12-a**\n\ntext\n**12-b**\n"},
        {"12\nа\ntext", "**12**\nа\ntext"},
        {"3 б", "3 б"},
        {"3 б\n3а", "**3-b**\n**3-a**"},
        {"15 — Б:", "**15-b**"},
        {"252", "**252**"},
        {"7\nчерные", "7\nчерные"},
        {"7\nЧерные", "**7**\nЧерные"},
        {"7\n❶ — ход", "**7**\n❶ — ход"},
        {"15: Белые живут", "**15**: Белые живут"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalise_answer_variant_headers(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
    // The number moves to its own line without its asterisks, the bare form that the header step
    // above turns bold. It must follow the end of a sentence: "Ход 34" stays whole.
    EXPECT_EQ(split_embedded_answer_headers(QStringLiteral("Конец! ** 34 **")), QStringLiteral("Конец!\n34"));
    EXPECT_EQ(split_embedded_answer_headers(QStringLiteral("Ход 34")), QStringLiteral("Ход 34"));
}

// Short lines are hard to tell apart: "1, 2, 3" is a diagram marker, but "на б" and "і в" are
// words. Emphasis and end punctuation don't stop a marker from being recognised, and an empty line
// is none.
TEST(LineTests, MarkersHeadingsAndNoise) {
    struct Case {
        const char *line;
        bool marker;
    };
    const Case cases[] = {{"1, 2, 3", true},   {"❶ a", true}, {"● а", false},   {"на б", false},      {"і в", false},
                          {"12-a / b:", true}, {"", false},   {"Белые", false}, {"**14** ; ж.", true}};
    for (const Case &c : cases) EXPECT_EQ(is_standalone_diagram_marker(QString::fromUtf8(c.line)), c.marker) << c.line;
    // Spaces, emphasis and a capital Latin letter are accepted in an answer number; the Cyrillic
    // letter в is not.
    EXPECT_TRUE(is_numbered_answer_heading(QStringLiteral(" **12-B** ")));
    EXPECT_FALSE(is_numbered_answer_heading(QStringLiteral("**12-в**")));
    EXPECT_TRUE(has_prose_lines({QStringLiteral("Ход и тут же ответ")}));
    EXPECT_FALSE(has_prose_lines({QStringLiteral("**12** а б")}));
    // Blank lines alone don't make a diagram page; there must be something on it to recognise.
    EXPECT_FALSE(is_diagram_only_task_page({QString(), QStringLiteral("  ")}));
    EXPECT_EQ(
        strip_task_caption_number_noise({QStringLiteral("Заголовок "), QStringLiteral("12."), QStringLiteral("a b")}),
        QStringList{QStringLiteral("Заголовок")});
    // A leading single letter isn't enough to make a line a caption: with words after it, the line
    // stays.
    const QStringList three{QStringLiteral("a текст"), QStringLiteral("b текст"), QStringLiteral("c текст")};
    EXPECT_EQ(strip_task_caption_number_noise(three), three);
}

// Neighbouring spans of the same kind become one, and the double space between them shrinks to
// one. An escaped asterisk closes nothing, so that pair stays apart. Code in backticks and tokens
// between @ signs must come back unchanged, even when they hold asterisks.
TEST(Emphasis, MergeAndEdgeSpacesLeaveTokensAlone) {
    EXPECT_EQ(merge_adjacent_emphasis(QStringLiteral("*a* *b*  *c*")), QStringLiteral("*a b c*"));
    EXPECT_EQ(merge_adjacent_emphasis(QStringLiteral("**a\\** **b**")), QStringLiteral("**a\\** **b**"));
    EXPECT_EQ(merge_adjacent_emphasis(QStringLiteral("`*a* *b*`")), QStringLiteral("`*a* *b*`"));
    EXPECT_EQ(move_markup_edge_spaces(QStringLiteral("x** b **y @T:* a *@")), QStringLiteral("x **b** y @T:* a *@"));
}

// "Вариант" already belongs to the diagram type, so the answer type must not get it, or one word
// would name two types. New aliases go after the type's own, which is why "Ответ" stays first.
TEST(SolutionProfile, AddsAliasesOnlyWhereFree) {
    const QJsonObject profile{
        {"types", QJsonArray{QJsonObject{{"id", "answer"}, {"role", "answer"}, {"aliases", QJsonArray{"Ответ"}}},
                             QJsonObject{{"id", "v"}, {"role", "diagram"}, {"aliases", QJsonArray{"Вариант"}}}}}};
    const QJsonArray aliases =
        solution_profile(profile).value("types").toArray()[0].toObject().value("aliases").toArray();
    EXPECT_TRUE(aliases.contains(QStringLiteral("Решение")));
    EXPECT_FALSE(aliases.contains(QStringLiteral("Вариант")));
    EXPECT_EQ(aliases.first().toString(), QStringLiteral("Ответ"));
}
