#pragma once
// The pagination planner: a book plan and its layout definition become planned pages (grid pages
// counted from the grid sizes, other pages estimated by a measurer or left for measuring) and
// issues; the layout engine plans, refuses plans with errors and hands the plan to a backend.
#include "eklo_book/layouts/layout_plan.h"
#include "eklo_book/layouts/template_selection.h"

#include <memory>

namespace eklo::book::layouts {

class LayoutPlanner {
public:
    explicit LayoutPlanner(std::shared_ptr<ContentMeasurer> measurer = nullptr) : measurer_(std::move(measurer)) {}

    // Throws for an invalid plan or definition, a failing selection, a page choice that changes the
    // layout mode and grid sizes that are missing or outside 1..20.
    LayoutPlan plan(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider) const;

    // Items one page of a grid template holds for the unit (rows x columns).
    static int grid_capacity(const LayoutDefinition &definition, const PageTemplate &page_template,
                             const ContentUnit &unit);
    static ContentBatch batch_slice(const ContentBatch &batch, int start, int end) { return batch.slice(start, end); }

private:
    std::shared_ptr<ContentMeasurer> measurer_;
    TemplateSelector selector_;
};

class BookLayoutEngine {
public:
    explicit BookLayoutEngine(LayoutPlanner planner = LayoutPlanner()) : planner_(std::move(planner)) {}

    LayoutPlan plan(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider) const {
        return planner_.plan(book, definition, provider);
    }
    // Throws core::ValueError "Book layout contains errors: ..." without calling the backend.
    QVariant render(const BookPlan &book, const LayoutDefinition &definition, ContentProvider &provider,
                    RenderBackend &backend, const QString &output_path, const QVariantMap &context = {}) const;

private:
    LayoutPlanner planner_;
};

} // namespace eklo::book::layouts
