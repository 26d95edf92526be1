#pragma once
// Data-driven choice of the page template for a content unit and for each of its pages: an
// explicit template on the unit, else the first matching selection rule of the book and the unit,
// else the template the unit inherits.
#include "eklo_book/layouts/layout_plan.h"

#include <QJsonArray>

namespace eklo::book::layouts {

struct TemplateSelectionContext {
    int item_count = 0;
    int text_chars = 0;
    int diagram_count = 0;
    int page_number = 1;
    QString page_side() const { return page_number % 2 ? QStringLiteral("recto") : QStringLiteral("verso"); }
};

struct TemplateSelectionResult {
    const PageTemplate *page_template = nullptr; // points into the definition
    QString rule_id = {};
    QString reason = {};
};

struct TemplateSelectionRule {
    QString id = {};
    QString template_id = {};
    int priority = 100;
    bool enabled = true;
    std::optional<ContentKind> content_kind = {};
    std::optional<int> min_items = {}, max_items = {};
    std::optional<int> min_text_chars = {}, max_text_chars = {};
    std::optional<int> min_diagrams = {}, max_diagrams = {};
    QString page_side = QStringLiteral("any");

    // Validated; throws core::ValueError. A null priority counts as the default 100.
    static TemplateSelectionRule from_mapping(const QJsonObject &value);
    void validate() const;
    bool matches(ContentKind kind, const TemplateSelectionContext &context) const;
};

class TemplateSelector {
public:
    TemplateSelectionResult select_result(const BookPlan &book, const LayoutDefinition &definition,
                                          const Chapter &chapter, const Section &section, const ContentUnit &unit,
                                          const ContentBatch &batch, int next_page_number) const;
    const PageTemplate &select(const BookPlan &book, const LayoutDefinition &definition, const Chapter &chapter,
                               const Section &section, const ContentUnit &unit, const ContentBatch &batch,
                               int next_page_number) const {
        return *select_result(book, definition, chapter, section, unit, batch, next_page_number).page_template;
    }
    static TemplateSelectionContext context(const ContentBatch &batch, int next_page_number);
};

// Preset name -> rule objects in stored form, in their order.
std::vector<std::pair<QString, QJsonArray>> builtin_rule_presets();

} // namespace eklo::book::layouts
