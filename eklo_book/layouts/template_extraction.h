#pragma once
// Candidate page templates inferred from stored page markup: pages of the same arrangement of
// diagram boxes (and text band) are grouped, their boxes averaged into block rectangles in
// millimetres and a text rectangle found in the free page area, each group one free-mode template.
#include "eklo_book/layouts/layout_model.h"

#include <array>
#include <optional>
#include <vector>

namespace eklo::book::layouts {

// A diagram box in page coordinates (origin top left, y downwards), in its sample's size units.
struct MarkupDiagram {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const MarkupDiagram &) const = default;
};

struct PageMarkupSample {
    int page_number = 0;
    double width = 595;
    double height = 842;
    int text_length = 0; // characters of the page's longest text
    std::vector<MarkupDiagram> diagrams = {};
    bool operator==(const PageMarkupSample &) const = default;
};

struct ExtractedTemplateCandidate {
    PageTemplate page_template = {};
    std::vector<int> page_numbers = {};
    double confidence = 0;
    QStringList notes = {};
};

// (x, y, width, height), fractions of the page.
using UnitRect = std::array<double, 4>;

// Groups of sorted values, a new one whenever a value exceeds the group's last by more than 0.12.
int value_group_count(std::vector<double> values);
// The largest place for text above, below, left or right of the diagrams, if any is big enough.
std::optional<UnitRect> free_text_rect(const std::vector<UnitRect> &diagrams);

std::vector<ExtractedTemplateCandidate> extract_template_candidates(const std::vector<PageMarkupSample> &samples,
                                                                    const LayoutDefinition &definition);

} // namespace eklo::book::layouts
