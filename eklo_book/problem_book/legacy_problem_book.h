#pragma once
// The problem-book generator under the layout model: a problem book as a book plan planned by the
// layout engine (for the structure preview and editor), and the generator as a render backend
// that draws the book by its own pagination.
#include "eklo_book/layouts/layout_planner.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QMetaType>

#include <optional>
#include <vector>

namespace eklo::book::problem_book {

struct LegacyProblemBookResult {
    layouts::LayoutPlan page_plan;
    PdfBuildResult pdf_result;
};

struct LegacyProblemBookPlan {
    layouts::BookPlan book;
    layouts::LayoutDefinition definition;
    layouts::LayoutPlan page_plan;
};

// The number of answer diagrams the options' solution policy gives: "fixed" the problems times
// `fixed_solutions`, "selected" the listed variations of each problem (at least 1 each), otherwise
// one per problem.
int estimated_answer_count(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options);

// The book plan of build_problem_book_plan planned over the catalogue's definition named by the
// options (loaded afresh, without style overrides): "problem-set" holds the problems as items,
// "answer-set" the estimated answer count. The catalogue's lookup failure passes on.
LegacyProblemBookPlan plan_legacy_problem_book(const std::vector<ProblemSnapshot> &problems,
                                               const ProblemBookOptions &options,
                                               std::optional<qint64> book_id = std::nullopt,
                                               const std::optional<layouts::BookLayoutEngine> &engine = std::nullopt);

// Plans, refuses a plan with errors (core::ValueError "Book layout contains errors: ...", the
// generator not called), then draws with the generator.
LegacyProblemBookResult
render_legacy_problem_book(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options,
                           const QString &output_path, std::optional<qint64> book_id = std::nullopt,
                           const std::optional<layouts::BookLayoutEngine> &engine = std::nullopt);

// The generator as a render backend: the context's "problems" (std::vector<ProblemSnapshot>) and
// "options" (ProblemBookOptions) are drawn; the plan it is given plays no part. Returns the
// PdfBuildResult in the QVariant; core::ValueError "Legacy problem rendering requires problems and
// options" when either is missing.
class LegacyProblemBookPdfBackend : public layouts::RenderBackend {
public:
    QVariant render(const layouts::BookPlan &book, const layouts::LayoutDefinition &definition,
                    const layouts::LayoutPlan &plan, const QString &output_path, const QVariantMap &context) override;
};

} // namespace eklo::book::problem_book

Q_DECLARE_METATYPE(std::vector<eklo::book::problem_book::ProblemSnapshot>)
Q_DECLARE_METATYPE(eklo::book::problem_book::ProblemBookOptions)
Q_DECLARE_METATYPE(eklo::book::problem_book::PdfBuildResult)
