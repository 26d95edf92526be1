/*
 * Checks the plain text that describes page markup: a line @N opens a page, and a line such as
 * #Problem 1 stands for a diagram on it. create_markup_text either numbers the diagrams itself
 * from a total or lays out pasted answers. Pasted text passes through split_user_answers, then
 * normalize_answers, then create_markup_text, with one separator pattern telling where an answer
 * begins. The numbers of diagrams for the first and the other pages decide where the next page
 * starts.
 */
#include "eklo_book/editor/detection/text_markups.h"

#include <gtest/gtest.h>

using namespace eklo::book::text_markups;

namespace {

const QString NUMBERED = QStringLiteral(R"(^\s*\d+\.\s*)");

QVariantMap params(int start_page, int total, const QString &type = "Problem", int first = 6, int other = 8) {
    return {{"start_page", start_page}, {"start_diagram", 1},           {"markup_type", type},
            {"diagram_total", total},   {"first_page_diagrams", first}, {"other_pages_diagrams", other}};
}

} // namespace

TEST(TextMarkups, PagesNeeded) {
    // 15 fills 6 + 8 = 14 places and has one left over, hence a third page. A total of zero or
    // less still needs one page, and page sizes of 0 count as 1, so 5 diagrams take 5 pages.
    const struct {
        int total, first, other, pages;
    } cases[] = {{0, 6, 8, 1},  {6, 6, 8, 1},  {7, 6, 8, 2}, {14, 6, 8, 2}, {15, 6, 8, 3},
                 {20, 6, 8, 3}, {-3, 6, 8, 1}, {5, 0, 0, 5}, {3, 1, 1, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(compute_pages_needed(c.total, c.first, c.other), c.pages)
            << c.total << " " << c.first << " " << c.other;
}

TEST(TextMarkups, NumberedSkeleton) {
    QVariantMap twenty = params(10, 20);
    const Markup markup = create_markup_text(twenty, std::nullopt);
    QStringList expected{"@10"};
    for (int n = 1; n <= 6; ++n) expected << QStringLiteral("#Problem %1").arg(n);
    expected << "@11";
    for (int n = 7; n <= 14; ++n) expected << QStringLiteral("#Problem %1").arg(n);
    expected << "@12";
    for (int n = 15; n <= 20; ++n) expected << QStringLiteral("#Problem %1").arg(n);
    EXPECT_EQ(markup.text, expected.join('\n'));
    EXPECT_EQ(markup.last_page, 12);

    QVariantMap seven = params(3, 7);
    EXPECT_EQ(create_markup_text(seven, std::nullopt).text.split('\n').mid(7), QStringList({"@4", "#Problem 7"}));

    // With a total of 0 and no answers, the first page's count, 4, is used and written back into
    // the map, so the caller's map changes.
    QVariantMap answers_without_total = params(5, 0, "Answer", 4);
    const Markup answer = create_markup_text(answers_without_total, std::nullopt);
    EXPECT_EQ(answer.text, "@5\n#Answer 1\n#Answer 2\n#Answer 3\n#Answer 4");
    EXPECT_EQ(answers_without_total.value("diagram_total").toInt(), 4) << "the total written back";
}

TEST(TextMarkups, SplitsAndFormatsPastedAnswers) {
    // true lets ^ match at the start of each line, needed to cut up a pasted block; false, used
    // below for single answers, ties it to the beginning of the text.
    const QRegularExpression multi = *compile_separator(NUMBERED, true);
    const SplitAnswers split = split_user_answers("Ответы к главе\n1.   Чёрные живут.\n2. Ко.\nПродолжение.\n\n3.",
                                                  multi);
    EXPECT_EQ(split.pieces, QStringList({"Ответы к главе", "1.   Чёрные живут.", "2. Ко.\nПродолжение.", "3."}));
    EXPECT_EQ(split.note, QString::fromUtf8("Текст до первого разделителя добавлен как первый ответ."));
    EXPECT_TRUE(split_user_answers("1. a\n2. b", multi).note.isEmpty());
    const SplitAnswers nowhere = split_user_answers("  просто текст  ", multi);
    EXPECT_EQ(nowhere.pieces, QStringList({"просто текст"}));
    EXPECT_TRUE(split_user_answers(" \n ", multi).pieces.isEmpty());

    const auto separator = compile_separator(NUMBERED, false);
    const struct {
        // The number is kept and the run of spaces after it becomes one. A bare 3. gets no
        // trailing space, and a number further in, as in x 1. y, is not a separator.
        const char *answer, *formatted;
    } cases[] = {{"12.   Чёрные живут", "12. Чёрные живут"},
                 {"3.", "3."},
                 {"  текст ", "текст"},
                 {"x 1. y", "x 1. y"},
                 {"2. a\nb", "2. a\nb"}};
    for (const auto &c : cases)
        EXPECT_EQ(format_answer_text(QString::fromUtf8(c.answer), separator).toStdString(), c.formatted) << c.answer;
    EXPECT_EQ(format_answer_text(" 7. x ", std::nullopt), "7. x");

    const NormalizedAnswers normalized = normalize_answers({"1. a", "  ", "", "текст", "2. b"}, separator);
    EXPECT_EQ(normalized.answers, QStringList({"1. a", "текст", "2. b"}));
    EXPECT_EQ(normalized.warning, QString::fromUtf8("Удалено пустых строк: 2."));
    // Three answers remain but only two begin with a number, so the plain one is not counted as a
    // diagram. Without a separator, as in the next check, each non-blank entry counts.
    EXPECT_EQ(normalized.diagrams, 2);
    EXPECT_EQ(count_diagram_entries({"a", " ", "b"}, std::nullopt), 2);
    QString error;
    EXPECT_FALSE(compile_separator("(", true, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TextMarkups, MergedAnswersFillTheirPages) {
    const auto separator = compile_separator(NUMBERED, true);
    QStringList pasted;
    pasted << "Вступление";
    for (int n = 1; n <= 14; ++n) pasted << QStringLiteral("%1.  Ответ %1").arg(n);
    // The total is 0, so the pages follow from the 14 numbered answers: 6 on page 20 and 8 on page
    // 21. The introduction is a plain line and uses up none of the 6 places.
    QVariantMap merged = params(20, 0, "Answer");
    merged["merge_answers"] = true;
    merged["separator_pattern"] = NUMBERED;
    const NormalizedAnswers answers = normalize_answers(split_user_answers(pasted.join('\n'), *separator).pieces,
                                                        separator);
    const Markup markup = create_markup_text(merged, answers.answers);
    QStringList expected{"@20", "Вступление"};
    for (int n = 1; n <= 6; ++n) expected << QStringLiteral("#Answer %1. Ответ %1").arg(n);
    expected << "@21";
    for (int n = 7; n <= 14; ++n) expected << QStringLiteral("#Answer %1. Ответ %1").arg(n);
    EXPECT_EQ(markup.text, expected.join('\n'));
    EXPECT_EQ(markup.last_page, 21);

    // a plain line after a full page goes on with the next page; answers past the needed pages
    // open further ones; a multi-line answer stays in its diagram line
    QVariantMap small = params(1, 0, "Answer", 1, 1);
    small["separator_pattern"] = NUMBERED;
    EXPECT_EQ(create_markup_text(small, QStringList({"1. a\nb", "note", "2. c"})).text,
              "@1\n#Answer 1. a\nb\n@2\nnote\n#Answer 2. c");
    // No answer matches the pattern here, so the text stands without an #Answer mark, under a page
    // line that is still written.
    QVariantMap none = params(4, 0, "Answer");
    none["separator_pattern"] = NUMBERED;
    const Markup unmatched = create_markup_text(none, QStringList({"просто текст"}));
    EXPECT_EQ(unmatched.text, "@4\nпросто текст");
    EXPECT_EQ(unmatched.last_page, 4);
}
