/*
 * Tests the legacy problem book from estimate to finished PDF: how many answers each solution
 * policy counts, how the page plan shares out problems and answers, and what the generator and its
 * backend do with the result. The problems come from one helper that repeats a single position
 * under consecutive ids. Errors are compared as kind plus message, so a change of exception type
 * fails as well as a change of wording.
 */
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/problem_book/legacy_problem_book.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::problem_book;
using namespace eklo::book::layouts;

namespace {

// Every problem has the same SGF with two first moves, one of them marked correct. Ids run from
// first_id, while titles always start at "Problem 1".
std::vector<ProblemSnapshot> problems(int count, qint64 first_id = 1) {
    std::vector<ProblemSnapshot> out;
    for (int i = 0; i < count; ++i) {
        ProblemSnapshot p;
        p.problem_id = first_id + i;
        p.canonical_sgf = QStringLiteral("(;GM[1]SZ[19]AB[cq][dq]AW[cp][dp](;B[br]C[Correct])(;B[bq]))");
        p.title = QStringLiteral("Problem %1").arg(i + 1);
        out.push_back(p);
    }
    return out;
}

QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    return "no failure";
}

// A unit can be spread over several pages and slices, so its size is the sum over the whole plan.
int planned_items(const LayoutPlan &plan, const QString &unit) {
    int total = 0;
    for (const PlannedPage &page : plan.pages)
        for (const PageSlice &slice : page.slices)
            if (slice.unit_id == unit) total += slice.count();
    return total;
}

} // namespace

TEST(LegacyProblemBook, AnswerEstimatesFollowTheSolutionPolicy) {
    ProblemBookOptions fixed;
    fixed.solution_policy = "fixed";
    fixed.fixed_solutions = 2;
    EXPECT_EQ(estimated_answer_count(problems(10), fixed), 20);

    ProblemBookOptions selected;
    selected.solution_policy = "selected";
    // Keys are problem ids as text. The entry for 99 belongs to no problem in the book and adds
    // nothing, so the total is 2 + 1 = 3.
    selected.selected_solution_variations = {{"7", {1, 3}}, {"99", {1, 2, 3}}};
    EXPECT_EQ(estimated_answer_count(problems(2, 7), selected), 3); // 2 for problem 7, at least 1 for 8

    ProblemBookOptions variable;
    variable.solution_policy = "variable";
    // The variable policy estimates one answer per problem, although each test problem has two
    // variations.
    EXPECT_EQ(estimated_answer_count(problems(10), variable), 10);
    EXPECT_EQ(estimated_answer_count({}, fixed), 0);
}

TEST(LegacyProblemBook, TheBookIsPlannedOverTheCataloguesDefinition) {
    ProblemBookOptions o;
    o.title = "Plan";
    o.solution_policy = "fixed";
    o.fixed_solutions = 2;
    const LegacyProblemBookPlan planned = plan_legacy_problem_book(problems(7), o, 42);
    EXPECT_EQ(planned.definition, builtin_layout_catalog().get(o.layout_definition_id));
    EXPECT_EQ(planned.page_plan.layout_id, o.layout_definition_id);
    EXPECT_FALSE(planned.page_plan.has_errors());
    EXPECT_EQ(planned_items(planned.page_plan, "problem-set"), 7);
    // Two fixed solutions for each of 7 problems make 14 answers; the plan must place all of them.
    EXPECT_EQ(planned_items(planned.page_plan, "answer-set"), 14);
}

TEST(LegacyProblemBook, AMissingLayoutFailsWithTheCataloguesMessage) {
    ProblemBookOptions o;
    o.layout_definition_id = "nowhere";
    // The expected text is taken from the catalogue itself, so the test holds that planning and
    // rendering pass its error on unchanged, whatever the wording.
    const QString expected = failure([] { builtin_layout_catalog().get("nowhere"); });
    ASSERT_NE(expected, "no failure");
    EXPECT_EQ(failure([&] { plan_legacy_problem_book(problems(2), o); }), expected);
    // The output folder does not exist either. Getting the layout error shows that the layout is
    // looked up before the path causes a failure.
    EXPECT_EQ(failure([&] { render_legacy_problem_book(problems(2), o, "/nonexistent/book.pdf"); }), expected);
}

TEST(LegacyProblemBook, TheGeneratorDrawsThePlannedBook) {
    QTemporaryDir dir;
    ProblemBookOptions o;
    o.title = "Drawn";
    const QString path = dir.filePath("out/book.pdf");
    // The "out" folder is not there beforehand; rendering has to create it.
    const LegacyProblemBookResult result = render_legacy_problem_book(problems(4), o, path);
    // The result carries the same plan length that planning alone gives for these problems. The
    // PDF's own page count is only required to be positive.
    EXPECT_EQ(result.page_plan.page_count(), plan_legacy_problem_book(problems(4), o).page_plan.page_count());
    EXPECT_GT(result.pdf_result.page_count, 0);
    EXPECT_EQ(result.pdf_result.path, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(4) == "%PDF");
}

TEST(LegacyProblemBook, TheBackendNeedsProblemsAndOptions) {
    QTemporaryDir dir;
    LegacyProblemBookPdfBackend backend;
    const QString message = "ValueError: Legacy problem rendering requires problems and options";
    // Nothing given, only one of the two values, and a "problems" key that is present but holds an
    // empty QVariant. The last must count as missing, so testing for the key alone would not do.
    const QVariantMap contexts[] = {
        {},
        {{"problems", QVariant::fromValue(problems(1))}},
        {{"options", QVariant::fromValue(ProblemBookOptions{})}},
        {{"problems", QVariant()}, {"options", QVariant::fromValue(ProblemBookOptions{})}},
    };
    for (const QVariantMap &context : contexts)
        EXPECT_EQ(failure([&] { backend.render({}, {}, {}, dir.filePath("x.pdf"), context); }), message)
            << context.keys().join(',').toStdString();
    // The context is checked before any output is created.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.pdf")));
}
