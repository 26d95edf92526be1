#pragma once
// The heuristic content measurer: how the items of a flow, storyboard or free unit fall onto
// pages, estimated from character counts, a nominal character width and fixed heights per
// diagram (no font file, no drawing), so the same input always gives the same pages.
#include "eklo_book/layouts/layout_planner.h"
#include "eklo_book/layouts/page_sizes.h"

namespace eklo::book::layouts {

class HeuristicContentMeasurer : public ContentMeasurer {
public:
    // Throws core::ValueError when a key the measurer reads holds no number.
    std::vector<PageMeasurement> measure(const LayoutDefinition &definition, const PageTemplate &page_template,
                                         const ContentUnit &unit, const ContentBatch &batch) override;

    // The printable width and height of the definition's page (each at least 20 mm).
    static PageSizeMM printable_area(const LayoutDefinition &definition);
    // Estimated height in millimetres of one flow item on a printable width.
    static double estimated_item_height(const LayoutDefinition &definition, const ContentUnit &unit,
                                        const QVariant &item, double printable_width);
};

// The layout engine whose planner measures with a HeuristicContentMeasurer.
BookLayoutEngine measured_layout_engine();

} // namespace eklo::book::layouts
