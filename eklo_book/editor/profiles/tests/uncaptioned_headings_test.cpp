/*
 * Checks how diagram headings in a text are recognised and given links when the page has no
 * printed captions to go by. Headings and frame positions are both taken in order, the first
 * heading going with the first position. Positions left over get links at the end of the text,
 * while surplus headings or a contradicting link raise an error. Passing a caption scope widens
 * what counts as a heading.
 */
#include "eklo_book/editor/profiles/uncaptioned_headings.h"

#include "eklo_book/styles/heading_test.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

namespace uh = eklo::book::editor::uncaptioned_headings;
namespace bts = eklo::book::book_text_styles;

namespace {

TEST(UncaptionedHeadings, IsTheParagraphStylingsHeadingTest) {
    const bts::ProfileDiagramVocabulary defaults;
    const auto scope = defaults.scope(1);
    // A heading has to begin its line, apart from marks such as bold. Text after the number is
    // accepted in Black plays but not in потом. Задача 12 counts only with the scope, and then
    // only before a move or a range, not before белые.
    const struct {
        const char *line;
        bool with_scope, heading;
    } cases[] = {
        {"Диа. 5", false, true},          {"**Fig. 12**", false, true},
        {"Рис. 3: Начало", false, true},  {"Diagram 7 Black plays", false, true},
        {"Диа. 5 потом", false, false},   {"Смотри диа. 5", false, false},
        {"Задача 12 ●1", false, false},   {"Задача 12 ●1", true, true},
        {"Задача 12 (1–50)", true, true}, {"Задача 12 белые", true, false},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // The scope object is kept alive by the variable above; the null pointer asks for the test
        // without profile captions.
        const bts::CaptionScope *s = c.with_scope ? scope.get() : nullptr;
        EXPECT_EQ(uh::is_heading(line, s), c.heading) << c.line;
        // Both entry points must agree on each line, or a line could be styled as a heading and
        // yet get no link.
        EXPECT_EQ(bts::heading_test().is_heading(line, s), uh::is_heading(line, s)) << c.line;
    }
}

TEST(UncaptionedHeadings, PairsHeadingsWithPositionsInOrder) {
    // An empty link goes directly before the caption, behind a ## or [D1] that opens the line.
    // Appended links follow one empty line, after trailing blanks are cut, and keep the text's own
    // line ends. A position already linked anywhere, even in lower case, is not added again: with
    // 1 linked and positions 1 and 2, only 2 is appended.
    const struct {
        const char *text;
        QList<int> positions;
        const char *expected;
        int added;
    } cases[] = {
        {"Текст\nДиа. 1\nпрочее\n## Fig. 2\n", {4, 7}, "Текст\n@DIAGRAM4:@Диа. 1\nпрочее\n## @DIAGRAM7:@Fig. 2\n", 2},
        {"  [D1] Диа. 1\r\nтекст\r\n", {3}, "  [D1] @DIAGRAM3:@Диа. 1\r\nтекст\r\n", 1},
        // An existing empty link of the paired position stays as it is.
        {"[D1] @DIAGRAM2:@Диа. 5\nДиа. 6", {2, 3}, "[D1] @DIAGRAM2:@Диа. 5\n@DIAGRAM3:@Диа. 6", 1},
        // No positions: nothing changes, whatever the headings.
        {"Диа. 1\nДиа. 2\n", {}, "Диа. 1\nДиа. 2\n", 0},
        // Fewer headings than positions: the unlinked positions are appended, the heading untouched.
        {"Диа. 1\nтекст  \n\n", {1, 2}, "Диа. 1\nтекст\n\n@DIAGRAM1:Диаграмма 1@\n@DIAGRAM2:Диаграмма 2@\n", 2},
        {"текст @DIAGRAM1:Диаграмма 1@\n", {1, 2}, "текст @DIAGRAM1:Диаграмма 1@\n\n@DIAGRAM2:Диаграмма 2@\n", 1},
        {"", {5}, "@DIAGRAM5:Диаграмма 5@\n", 1},
        {"a\r\nb\r\n", {5}, "a\r\nb\r\n\r\n@DIAGRAM5:Диаграмма 5@\r\n", 1},
        {"@DIAGRAM1:x@ @diagram2:@\n", {1, 2}, "@DIAGRAM1:x@ @diagram2:@\n", 0},
    };
    for (const auto &c : cases) {
        const auto result = uh::link_headings(QString::fromUtf8(c.text), c.positions);
        EXPECT_EQ(result, (uh::LinkedText{QString::fromUtf8(c.expected), c.added})) << c.text;
    }
}

TEST(UncaptionedHeadings, ProfileCaptionsCountAsHeadingsWithAScope) {
    const bts::ProfileDiagramVocabulary defaults;
    const auto scope = defaults.scope(1);
    const QString text = QString::fromUtf8("Задача 12 ●1\nБелые начинают\n");
    // The same text and position give two results: with the scope the line is a heading and takes
    // the link, without it position 9 is left over and goes to the end.
    EXPECT_EQ(uh::link_headings(text, {9}, scope.get()).text,
              QString::fromUtf8("@DIAGRAM9:@Задача 12 ●1\nБелые начинают\n"));
    EXPECT_EQ(uh::link_headings(text, {9}).text, text + QString::fromUtf8("\n@DIAGRAM9:Диаграмма 9@\n"));
}

TEST(UncaptionedHeadings, RefusesMoreHeadingsThanPositionsAndConflictingLinks) {
    // In the second case the counts agree, but the first heading already links to 2 where the
    // order calls for 1.
    const struct {
        const char *text;
        QList<int> positions;
        const char *message;
    } cases[] = {
        {"Диа. 1\nДиа. 2\nДиа. 3\n",
         {1, 2},
         "Diagrams without captions: 3 text headings for 2 diagrams. Check the headings and diagram positions before "
         "inserting text."},
        {"[D1] @DIAGRAM2:@Диа. 5\nДиа. 6\n",
         {1, 2},
         "An existing diagram heading link conflicts with the page order. Review it first."},
    };
    for (const auto &c : cases) {
        try {
            uh::link_headings(QString::fromUtf8(c.text), c.positions);
            // Reached only when the call did not throw, so a missing refusal is reported and not
            // passed over.
            ADD_FAILURE() << c.text;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

} // namespace
