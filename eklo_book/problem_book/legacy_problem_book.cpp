/*
 * Estimates a problem book's page structure with the layout engine and draws the actual PDF with
 * the problem-book generator. Planning turns the problems and options into a book plan, a layout
 * definition and a page plan. Rendering plans first, stops on layout errors, and then passes the
 * problems and options to the backend through an untyped context map. The two results are
 * independent: the generator does its own pagination.
 */
#include "eklo_book/problem_book/legacy_problem_book.h"

#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/errors.h"

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

// The keys under which the rendering function packs the context and the backend unpacks it; both
// sides must use the same ones.
const QString PROBLEMS = QStringLiteral("problems");
const QString OPTIONS = QStringLiteral("options");

} // namespace

int estimated_answer_count(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options) {
    const int count = int(problems.size());
    // 1,000 problems with 2 fixed solutions give 2,000 answers.
    if (options.solution_policy == u"fixed") return count * options.fixed_solutions;
    if (options.solution_policy == u"selected") {
        int total = 0;
        // An id missing from the map yields an empty list and still counts as one answer: problems
        // with 0, 1 and 3 listed variations give 1 + 1 + 3 = 5.
        for (const ProblemSnapshot &p : problems)
            total += std::max(1, int(options.selected_solution_variations.value(QString::number(p.problem_id)).size()));
        return total;
    }
    return count;
}

LegacyProblemBookPlan plan_legacy_problem_book(const std::vector<ProblemSnapshot> &problems,
                                               const ProblemBookOptions &options, std::optional<qint64> book_id,
                                               const std::optional<layouts::BookLayoutEngine> &engine) {
    const layouts::LayoutCatalog catalog = layouts::builtin_layout_catalog();
    LegacyProblemBookPlan out;
    // The definition is stored in the result because the catalogue is local and goes away on
    // return.
    out.definition = catalog.get(options.layout_definition_id);
    out.book = build_problem_book_plan(problems, options, book_id);
    QVariantList items;
    items.reserve(qsizetype(problems.size()));
    for (const ProblemSnapshot &p : problems) items << QVariant::fromValue(p);
    // The problems are passed as items, the answers only as a number, since no answer diagrams
    // exist at this stage.
    layouts::MappingContentProvider provider(
        {{QStringLiteral("problem-set"), layouts::ContentBatch::of_items(items)},
         {QStringLiteral("answer-set"), estimated_answer_count(problems, options)}});
    out.page_plan = (engine ? *engine : layouts::BookLayoutEngine()).plan(out.book, out.definition, provider);
    return out;
}

LegacyProblemBookResult render_legacy_problem_book(const std::vector<ProblemSnapshot> &problems,
                                                   const ProblemBookOptions &options, const QString &output_path,
                                                   std::optional<qint64> book_id,
                                                   const std::optional<layouts::BookLayoutEngine> &engine) {
    const LegacyProblemBookPlan planned = plan_legacy_problem_book(problems, options, book_id, engine);
    // Issues below the error level do not stop the drawing; they stay in the returned page plan.
    if (planned.page_plan.has_errors()) {
        QStringList messages;
        for (const layouts::LayoutIssue &issue : planned.page_plan.issues)
            if (issue.level == layouts::IssueLevel::Error) messages << issue.message;
        throw core::ValueError(QStringLiteral("Book layout contains errors: ") + messages.join(QStringLiteral("; ")));
    }
    LegacyProblemBookPdfBackend backend;
    const QVariant drawn = backend.render(
        planned.book, planned.definition, planned.page_plan, output_path,
        {{PROBLEMS, QVariant::fromValue(problems)}, {OPTIONS, QVariant::fromValue(options)}});
    // The page plan comes from the engine and the PDF result from the generator, so their page
    // counts need not agree.
    return {planned.page_plan, drawn.value<PdfBuildResult>()};
}

QVariant LegacyProblemBookPdfBackend::render(const layouts::BookPlan &, const layouts::LayoutDefinition &,
                                             const layouts::LayoutPlan &, const QString &output_path,
                                             const QVariantMap &context) {
    const QVariant problems = context.value(PROBLEMS);
    const QVariant options = context.value(OPTIONS);
    // A missing key gives an invalid QVariant, which cannot be converted, so one test covers both
    // absent and wrongly typed values.
    if (!problems.canConvert<std::vector<ProblemSnapshot>>() || !options.canConvert<ProblemBookOptions>())
        throw core::ValueError(QStringLiteral("Legacy problem rendering requires problems and options"));
    // The generator works on this copy, so the caller's context keeps its options unchanged.
    ProblemBookOptions completed = options.value<ProblemBookOptions>();
    return QVariant::fromValue(
        generate_problem_book_pdf(problems.value<std::vector<ProblemSnapshot>>(), completed, output_path));
}

} // namespace eklo::book::problem_book
