/*
 * Checks the editable text of each page, per language, that is built from the problems, the
 * options and the placements of a rendered book. No PDF is made here: the tests fill a
 * PdfBuildResult by hand, so its page numbers and slots must agree with one another. text_of and
 * languages_of then read the result page by page.
 */
#include "eklo_book/problem_book/problem_book_page_texts.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

namespace {

// A ko fought on the edge: the answer carries a replay note.
const QString KO = QStringLiteral("(;SZ[19]AW[aa][ca][bb]AB[ab];B[ba];W[aa];B[ba];W[aa])");

// Task diagrams leave the last two numbers at 0; answers pass their variation and their place
// among the answers of the problem.
DiagramPlacement placement(qint64 id, int seq, int page, int slot, const char *section, int variation = 0,
                           int solution = 0) {
    DiagramPlacement d;
    d.problem_id = id;
    d.sequence_number = seq;
    d.page_number = page;
    d.position_on_page = slot;
    d.section = QString::fromLatin1(section);
    d.variation_number = variation;
    d.solution_number = solution;
    return d;
}

QString text_of(const ProblemBookPageTexts &texts, int page, const QString &language) {
    for (const auto &[l, t] : texts.at(page)) {
        if (l == language) return t;
    }
    return QStringLiteral("<none>");
}

// Keeps the order of the entries, which is part of what the tests compare.
QStringList languages_of(const ProblemBookPageTexts &texts, int page) {
    QStringList out;
    for (const auto &entry : texts.at(page)) out << entry.first;
    return out;
}

struct Book {
    std::vector<ProblemSnapshot> problems;
    ProblemBookOptions options;
    PdfBuildResult pdf;
};

// A five-page book: title, information, one task page, one answer page and one blank page. English
// is the primary language, Russian the source and Ukrainian the secondary one. Question and source
// question are given, but nothing in Ukrainian, and several texts carry spare blanks or line ends
// that should not reach the result.
Book three_language_book() {
    Book b;
    ProblemSnapshot p;
    p.problem_id = 14;
    p.canonical_sgf = KO;
    p.title = "Ladder";
    p.question = "  Black to play.  ";
    p.source_question = "Ход чёрных.";
    p.explanation = "The ko.";
    b.problems = {p};
    b.options.title = " Ko Book ";
    b.options.author = " A. Author ";
    b.options.secondary_title = "Книга ко";
    b.options.language = "en";
    b.options.source_language = "ru";
    b.options.secondary_language = "uk";
    b.options.book_info_text = "# About\n\n";
    b.pdf.page_count = 5;
    b.pdf.book_info_page = 2;
    b.pdf.booklet_blank_pages = {5};
    b.options.booklet_blank_page_texts = {"Notes"};
    // The task sits in slot 3 although it is the only diagram of its page, which shows that
    // markers follow the slot and not a running count.
    b.pdf.placements = {placement(14, 1, 3, 3, "tasks"), placement(14, 1, 4, 1, "solutions", 1, 1)};
    return b;
}

TEST(ProblemBookPageTexts, LanguagesPerPageInTheBooksOrder) {
    const Book b = three_language_book();
    const ProblemBookPageTexts texts = build_problem_book_page_texts(b.problems, b.options, b.pdf);
    EXPECT_EQ(languages_of(texts, 1), (QStringList{"en", "ru", "uk"}));
    // Title and author are trimmed, and the text ends in exactly one line break.
    EXPECT_EQ(text_of(texts, 1, "en"), "# Ko Book\n\nA. Author\n");
    EXPECT_EQ(text_of(texts, 1, "ru"), "# Книга ко\n\nA. Author\n");
    // The information text exists in the primary language alone, so the page has a single entry.
    EXPECT_EQ(languages_of(texts, 2), QStringList{"en"});
    EXPECT_EQ(text_of(texts, 2, "en"), "# About\n");
    EXPECT_EQ(text_of(texts, 5, "en"), "Notes\n");
    EXPECT_EQ(languages_of(texts, 3), (QStringList{"en", "ru", "uk"}));
    // The problem's title is added to the English marker only; the Russian one has just the number
    // and takes its question from source_question.
    EXPECT_EQ(text_of(texts, 3, "en"), "# Problems\n\n### @DIAGRAM3:Problem 1. Ladder@\nBlack to play.\n");
    EXPECT_EQ(text_of(texts, 3, "ru"), "# Задачи\n\n### @DIAGRAM3:Задача 1@\nХод чёрных.\n");
    // No question in Ukrainian: the marker line is followed directly by the empty line.
    EXPECT_EQ(text_of(texts, 3, "uk"), "# Задачі\n\n### @DIAGRAM3:Задача 1@\n");
    // The book has five pages, so nothing may be made for a sixth.
    EXPECT_FALSE(texts.contains(6));
}

TEST(ProblemBookPageTexts, AnswersGetAFreshReplayNoteNeverADoubledOne) {
    Book b = three_language_book();
    // The note is built from the position moved to the lower left corner, and from its first
    // variation, to get the same move numbers as the answer page.
    const QString corner = eklo::shared::normalize_sgf_to_lower_left_19(KO);
    const QString note = eklo::shared::replay_footnote(
        eklo::shared::build_sgf_preview(corner, false, eklo::shared::enumerate_variation_paths(corner)[0], true), "en",
        true);
    // With an empty note the checks below would pass without showing anything.
    ASSERT_FALSE(note.isEmpty());
    // The stored explanation already ends with the note, yet the page must show it once.
    b.problems[0].explanation = "The ko.\n" + note;
    const ProblemBookPageTexts texts = build_problem_book_page_texts(b.problems, b.options, b.pdf);
    EXPECT_EQ(text_of(texts, 4, "en"), "# Solutions\n\n### @DIAGRAM1:Solution 1.1. Ladder@\nThe ko.\n" + note + u'\n');
    // An empty override wins over the explanation; the note stays.
    b.options.solution_text_overrides.insert("14:1:en", "");
    // The key names the problem, the answer and the language, so this text leaves English and
    // Ukrainian as they are.
    b.options.solution_text_overrides.insert("14:1:ru", "Ко.");
    const ProblemBookPageTexts edited = build_problem_book_page_texts(b.problems, b.options, b.pdf);
    EXPECT_EQ(text_of(edited, 4, "en"), "# Solutions\n\n### @DIAGRAM1:Solution 1.1. Ladder@\n" + note + u'\n');
    EXPECT_TRUE(text_of(edited, 4, "ru").startsWith("# Решения\n\n### @DIAGRAM1:Ответ 1.1@\nКо.\n"));
}

TEST(ProblemBookPageTexts, MarkersOfAnswerPagesCountSolutionsWithinTheProblem) {
    ProblemSnapshot p;
    p.problem_id = 3;
    p.canonical_sgf = "(;SZ[19]AB[aa](;B[bb])(;B[cc]))";
    p.title = "Snap@back";
    ProblemBookOptions options;
    PdfBuildResult pdf;
    pdf.page_count = 2;
    // The placements are out of order on purpose: slot 2 comes before slot 1, and the task after
    // both. The page text must still follow the slots. The second answer shows variation 5 but is
    // numbered 3.2, by its place among the answers.
    pdf.placements = {placement(3, 3, 2, 2, "solutions", 5, 2), placement(3, 3, 2, 1, "solutions", 1, 1),
                      placement(3, 3, 1, 1, "tasks")};
    const ProblemBookPageTexts texts = build_problem_book_page_texts({p}, options, pdf);
    // The @ of "Snap@back" is dropped, since that character ends a marker.
    EXPECT_EQ(text_of(texts, 2, "en"), "# Solutions\n\n### @DIAGRAM1:Solution 3.1. Snapback@\n\n"
                                       "### @DIAGRAM2:Solution 3.2. Snapback@\n");
    // The title page shares page 1 with nothing else here: the diagram page replaces it.
    EXPECT_EQ(text_of(texts, 1, "en"), "# Problems\n\n### @DIAGRAM1:Problem 3. Snapback@\n");
}

} // namespace
