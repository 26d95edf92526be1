/*
 * Checks how problems are divided into pages before anything is drawn. The planner gets problems
 * and options and returns the ordered pages with their cards; shape and card_counts reduce that
 * plan to a string and a list of numbers that are easy to compare. The planner may also change the
 * options it is given, so tests read them back.
 */
#include "eklo_book/problem_book/problem_book_pages.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

namespace {

// Two one-move variations per problem, so a test can tell one answer per problem from one answer
// per variation.
std::vector<ProblemSnapshot> problems(int n) {
    std::vector<ProblemSnapshot> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].problem_id = 100 + i;
        out[size_t(i)].canonical_sgf = "(;SZ[19]AB[cq](;B[bp])(;B[br]))";
    }
    return out;
}

ProblemBookOptions options(const QString &format) {
    ProblemBookOptions o;
    o.title = "Book";
    o.page_format = format;
    return o;
}

// One letter per page: T title, I information, F preface, A author, P tasks, S solutions, B blank.
QString shape(const BookPagePlan &plan) {
    QString out;
    // The letter is picked by the numeric value of the kind, so the string must keep the order of
    // that enumeration.
    for (const BookPage &p : plan.pages) out += QString("TIFAPSB").at(int(p.kind));
    return out;
}

// Pages without cards are left out, so the list covers task and answer pages in book order.
std::vector<int> card_counts(const BookPagePlan &plan) {
    std::vector<int> out;
    for (const BookPage &p : plan.pages)
        if (!p.cards.empty()) out.push_back(int(p.cards.size()));
    return out;
}

} // namespace

TEST(ProblemBookPages, PageOrders) {
    const auto twenty = problems(20);
    ProblemBookOptions a4 = options("A4");
    const BookPagePlan book = plan_problem_book_pages(twenty, a4);
    EXPECT_EQ(shape(book), "TIPPSS");
    // Twenty tasks fill 15 + 5, and twenty answers 12 + 8: without a selection a problem gets one
    // answer, although its SGF holds two. The six pages of A4 are not padded.
    EXPECT_EQ(card_counts(book), (std::vector<int>{15, 5, 12, 8}));
    EXPECT_EQ(book.tasks_start_page, 3);
    EXPECT_EQ(book.solutions_start_page, 5);
    EXPECT_TRUE(book.booklet_blank_pages.empty());

    ProblemBookOptions a5 = options("A5");
    a5.booklet_blank_page_texts = {"one", "two", "three", "four"};
    const BookPagePlan small = plan_problem_book_pages(twenty, a5);
    // Tasks take 8 + 8 + 4 and answers four pages of up to 6, which with title and information
    // makes 9 pages. Three blank ones bring that to 12, a multiple of four.
    EXPECT_EQ(shape(small), "TIPPPSSSSBBB");
    EXPECT_EQ(small.booklet_blank_pages, (std::vector<int>{10, 11, 12}));
    EXPECT_FALSE(small.pages.back().shows_number);
    EXPECT_FALSE(small.pages.front().shows_number);
    // The planner cut the list in the caller's options to the number of blank pages.
    EXPECT_EQ(a5.booklet_blank_page_texts, (QStringList{"one", "two", "three"}));

    ProblemBookOptions interleaved = options("A5");
    interleaved.answer_placement = "after_task_page";
    const BookPagePlan mixed = plan_problem_book_pages(problems(10), interleaved);
    EXPECT_EQ(shape(mixed), "TIPSSPSB");
    EXPECT_EQ(mixed.tasks_start_page, 3);
    EXPECT_EQ(mixed.solutions_start_page, 4);
    // Eight tasks are followed by their own answers, 6 + 2, before the last two tasks and theirs.
    EXPECT_EQ(card_counts(mixed), (std::vector<int>{8, 6, 2, 2, 2}));
    EXPECT_EQ(mixed.booklet_blank_pages, std::vector<int>{8});
    interleaved.preface_enabled = true;
    interleaved.author_page_enabled = true;
    const BookPagePlan front = plan_problem_book_pages(problems(10), interleaved);
    // Two more front pages turn 7 pages into 9, so three blanks are needed instead of one.
    EXPECT_EQ(shape(front), "TIFAPSSPSBBB");
    EXPECT_EQ(front.preface_page, 3);
    EXPECT_EQ(front.author_page, 4);
}

TEST(ProblemBookPages, SlotsNumbersAndAnswerOrdinals) {
    auto list = problems(2);
    ProblemBookOptions o = options("A4");
    o.start_number = 41;
    // A selection keeps its order and its duplicates: problem 100 gets three answers, while the
    // empty list gives problem 101 none instead of the default.
    o.selected_solution_variations["100"] = {2, 1, 2};
    o.selected_solution_variations["101"] = {};
    const BookPagePlan plan = plan_problem_book_pages(list, o);
    EXPECT_EQ(shape(plan), "TIPS");
    const auto &tasks = plan.pages[2].cards;
    EXPECT_EQ(tasks[1].sequence_number, 42);
    EXPECT_EQ(tasks[1].position_on_page, 2);
    const auto &answers = plan.pages[3].cards;
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2].variation_number, 2);
    EXPECT_EQ(answers[2].solution_number, 3);
    // Variation numbers start at 1 and path indexes at 0, so variation 2 is path {1}.
    EXPECT_EQ(answers[2].path, (VariationPath{1}));

    o.selected_solution_variations["100"] = {};
    const BookPagePlan none = plan_problem_book_pages(list, o);
    EXPECT_EQ(shape(none), "TIP");
    // Without answers the start page points one past the last page, 3 + 1.
    EXPECT_EQ(none.solutions_start_page, 4);
    EXPECT_THROW(plan_problem_book_pages({}, o), eklo::core::ValueError);
}
