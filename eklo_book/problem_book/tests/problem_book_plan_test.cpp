/*
 * Feeds small SGF strings, built in memory, through the planning functions and checks windows,
 * overflow reports, chosen answers, slot edits and the finished plan. The helpers make the inputs
 * and turn results into values that compare easily: a thrown error becomes one string, and a list
 * of chosen slots becomes its variation numbers. No state is shared between tests, but inside a
 * test one options object is often changed step by step, so an assertion depends on the
 * assignments above it.
 */
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::problem_book;

namespace {

// A 19x19 problem with a black stone in the lower-left corner and `count` one-move answers;
// the answer `correct` (1-based, 0 for none) says so in its comment.
QString branching(int count, int correct = 0) {
    QString sgf = "(;GM[1]SZ[19]AB[cq]";
    for (int i = 1; i <= count; ++i) {
        // The column letter wraps after 19 answers, so answer 20 plays at "ar" again like answer
        // 1. This keeps every move on the board even for the 51-answer inputs, and repeated moves
        // still count as separate answers.
        sgf += QStringLiteral("(;B[%1r]%2)")
                   .arg(QChar(char16_t(u'a' + (i - 1) % 19)))
                   .arg(i == correct ? QStringLiteral("C[Correct]") : QString());
    }
    return sgf + ")";
}

ProblemSnapshot problem(qint64 id, const QString &sgf) {
    ProblemSnapshot p;
    p.problem_id = id;
    p.canonical_sgf = sgf;
    return p;
}

ProblemBookOptions options() {
    ProblemBookOptions o;
    o.title = "Book";
    return o;
}

// Returning "no failure" makes an absent error show up as an ordinary string mismatch. Only the
// project's own errors are caught; another exception type escapes and fails the test.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

QList<int> numbers(const std::vector<SolutionSlot> &chosen) {
    QList<int> out;
    for (const SolutionSlot &s : chosen) out << s.variation_number;
    return out;
}

} // namespace

TEST(ProblemBookPlan, WindowsSitAtTheBottomLeftOfTheDiagramBoard) {
    ProblemBookOptions o = options();
    // The top edge is board height minus window height: 19 - 10 = 9 here, where the 9x9 problem
    // sits on a 19x19 board, and 13 - 6 = 7 below. The side window spans all 13 columns, so the
    // width of 4 has no effect there.
    EXPECT_EQ(diagram_viewport("(;SZ[9]AB[aa])", o), (Viewport{0, 9, 10, 10}));
    o.task_diagram_area = "side";
    o.task_diagram_height = 6;
    o.task_diagram_width = 4;
    EXPECT_EQ(diagram_viewport("(;SZ[13]AB[aa])", o), (Viewport{0, 7, 13, 6}));
    o.task_diagram_area = "full_board";
    EXPECT_EQ(diagram_viewport("(;SZ[13]AB[aa])", o), std::nullopt);
    const std::vector<ProblemSnapshot> top = {problem(1, "(;SZ[19]AB[da][ea])"), problem(2, branching(2))};
    EXPECT_TRUE(task_overflow_problem_ids(top, o).empty());
    o.task_diagram_area = "corner";
    // The corner window is now 4 wide and 6 high. Problem 1 has stones in the top row and falls
    // outside; the stone of problem 2 at "cq", third column and third row from the bottom, fits.
    EXPECT_EQ(task_overflow_problem_ids(top, o), std::vector<qint64>{1});
    // an answer move far up the board
    const std::vector<ProblemSnapshot> answers = {problem(3, "(;SZ[19]AB[cq](;B[cc]))")};
    // The task check looks at the starting stones only, so the far answer at "cc" is reported just
    // by the checks that follow the answers.
    EXPECT_TRUE(task_overflow_problem_ids(answers, o).empty());
    EXPECT_EQ(diagram_overflow_problem_ids(answers, o), std::vector<qint64>{3});
    EXPECT_EQ(selected_solution_overflows(answers, o).at(0).toObject()["problem_id"].toInt(), 3);
    EXPECT_EQ(failure([&] { diagram_viewport("(;SZ[21]AB[aa])", o); }),
              "ValueError: Cannot place 21x21 board on a 19x19 book board");
}

TEST(ProblemBookPlan, RequiredSizesAndTheLargestTask) {
    // The size counts columns from the left and rows from the bottom, and is at least 2 each way.
    // "as" needs 1 by 1 and so gives 2 by 2.
    EXPECT_EQ(required_bottom_left_size("(;SZ[19]AB[as])", {}), std::pair(2, 2));
    EXPECT_EQ(required_bottom_left_size("(;SZ[19])", {}), std::pair(2, 2));
    EXPECT_EQ(required_bottom_left_size("(;SZ[13])", {}, true), std::pair(13, 2));
    // Path {0} adds the move "gq" to the stone "eo": the move sets the width (g is column 7) and
    // the stone sets the height (o is row 5 from the bottom).
    EXPECT_EQ(required_bottom_left_size("(;SZ[19]AB[eo](;W[gq]))", {0}), std::pair(7, 5));
    // a 9x9 problem moves down to the corner first
    EXPECT_EQ(required_bottom_left_size("(;SZ[9]AB[ee])", {}), std::pair(5, 5));
    // Width and height are maximised separately: "eo" needs 5 by 5 and "hr" 8 by 2, giving 8 by 5,
    // which neither problem needs alone.
    const QJsonObject m = maximum_task_diagram_size({problem(1, "(;SZ[19]AB[eo])"), problem(2, "(;SZ[19]AB[hr])")});
    EXPECT_EQ(m["width"].toInt(), 8);
    EXPECT_EQ(m["height"].toInt(), 5);
    EXPECT_EQ(m["width_problem_ids"].toArray(), QJsonArray{2});
    EXPECT_EQ(m["height_problem_ids"].toArray(), QJsonArray{1});
    EXPECT_EQ(failure([] { maximum_task_diagram_size({}); }), "ValueError: At least one problem is required.");
    EXPECT_EQ(failure([] { maximum_task_diagram_size({}, "top"); }), "ValueError: Unknown diagram area: top");
}

TEST(ProblemBookPlan, AnswerSelection) {
    ProblemBookOptions o = options();
    EXPECT_EQ(numbers(solution_paths(problem(1, branching(5, 4)), o)), (QList<int>{4}));
    o.prefer_commented_correct_answer = false;
    EXPECT_EQ(numbers(solution_paths(problem(1, branching(5, 4)), o)), (QList<int>{1}));
    o.prefer_commented_correct_answer = true;
    o.solution_policy = "fixed";
    o.fixed_solutions = 3;
    // The commented answer comes first, then the remaining places are filled in tree order.
    EXPECT_EQ(numbers(solution_paths(problem(1, branching(5, 4)), o)), (QList<int>{4, 1, 2}));
    EXPECT_EQ(failure([&] { solution_paths(problem(9, branching(2)), o); }),
              "ValueError: Problem #9 has 2 solution(s), but the book requires 3 for every problem.");
    EXPECT_EQ(fixed_solution_shortages({problem(9, branching(2)), problem(8, branching(3))}, o),
              (QJsonArray{QJsonObject{{"problem_id", 9}, {"available", 2}, {"required", 3}}}));

    // A saved choice overrides the fixed count of 3 and may repeat an answer. Variation numbers
    // start at 1 but path indexes at 0, so variation 2 has path {1}.
    o.selected_solution_variations["1"] = {2, 2};
    const auto saved = solution_paths(problem(1, branching(5)), o);
    EXPECT_EQ(numbers(saved), (QList<int>{2, 2}));
    EXPECT_EQ(saved[0].path, (VariationPath{1}));
    o.selected_solution_variations["1"] = {0, 7};
    EXPECT_EQ(failure([&] { solution_paths(problem(1, branching(5)), o); }),
              "ValueError: Problem #1 no longer contains saved answer slot(s): Var 0, Var 7. Select a replacement "
              "manually.");
    // An empty saved list means no answers at all, unlike an absent entry, which falls back to the
    // policy.
    o.selected_solution_variations["1"] = {};
    EXPECT_TRUE(solution_paths(problem(1, branching(5)), o).empty());

    EXPECT_EQ(failure([&] { solution_paths(problem(5, branching(51)), o); }),
              "ValueError: Problem #5 has more than 50 solution paths.");
    o.solution_policy = "selected";
    EXPECT_EQ(solution_paths(problem(5, branching(50)), o).size(), 1u);

    const auto details = solution_variation_details(problem(2, branching(3, 2)), o);
    ASSERT_EQ(details.size(), 3u);
    EXPECT_TRUE(details[1].selected);
    EXPECT_FALSE(details[0].selected);
    EXPECT_EQ(details[0].area, "corner");
    EXPECT_EQ(details[0].width, 8);
}

TEST(ProblemBookPlan, ReplacementsAndSlots) {
    EXPECT_TRUE(replacement_solution_variations("not sgf", 0).isEmpty());
    EXPECT_EQ(replacement_solution_variations(branching(5, 3), 3), (QList<int>{3, 1, 2}));
    EXPECT_EQ(
        failure([] { replacement_solution_variations(branching(2), 3); }),
        "ValueError: The replacement problem has 2 solution(s), but this book has 3 answer slot(s) for the task.");
    EXPECT_EQ(failure([] { replacement_solution_variations(branching(51), 1); }),
              "ValueError: The replacement problem has more than 50 solution paths.");
    // The position is a zero-based index and the new answer goes after it. The error text counts
    // from 1, so index 2 is reported as slot 3.
    EXPECT_EQ(insert_solution_slot({1, 3}, 1, 2), (QList<int>{1, 3, 2}));
    EXPECT_EQ(failure([] { insert_solution_slot({1, 3}, 2, 2); }), "IndexError: Answer slot 3 does not exist");
    // Slot 3 is the one free slot of four, and the anchor is the slot before it, 2. There is no
    // anchor when slot 1 is free or when several slots are.
    EXPECT_EQ(insertion_anchor_for_single_free_slot({1, 2, 4}, 4), 2);
    EXPECT_EQ(insertion_anchor_for_single_free_slot({2, 3, 4}, 4), std::nullopt);
    EXPECT_EQ(insertion_anchor_for_single_free_slot({1, 2}, 4), std::nullopt);
}

TEST(ProblemBookPlan, BookPlanOfTwoUnits) {
    ProblemBookOptions o = options();
    o.language = "uk";
    o.answer_placement = "after_task_page";
    const auto plan = build_problem_book_plan({problem(5, branching(1)), problem(3, branching(1))}, o, 42);
    EXPECT_EQ(plan.id, "problem-book-42");
    EXPECT_EQ(plan.layout_id, "classic_go_book");
    EXPECT_EQ(plan.metadata["generator"].toString(), "eklo_book.problem_book");
    ASSERT_EQ(plan.chapters.size(), 1u);
    const auto &sections = plan.chapters[0].sections;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Задачі");
    EXPECT_EQ(sections[1].title, "Розв’язання");
    const auto &tasks = sections[0].units[0];
    EXPECT_EQ(tasks.id, "problem-set");
    // The ids keep the order in which the problems were passed and are not sorted.
    EXPECT_EQ(tasks.source["problem_ids"].toArray(), (QJsonArray{5, 3}));
    EXPECT_EQ(tasks.options["rows"].toInt(), 5);
    EXPECT_EQ(tasks.options["columns"].toInt(), 3);
    const auto &answers = sections[1].units[0];
    EXPECT_EQ(answers.kind, eklo::book::layouts::ContentKind::PROBLEM_ANSWERS);
    EXPECT_EQ(answers.options["placement"].toString(), "after_task_page");
    EXPECT_EQ(answers.options["rows"].toInt(), 4);
    EXPECT_EQ(build_problem_book_plan({}, options()).id, "problem-book-draft");
}
