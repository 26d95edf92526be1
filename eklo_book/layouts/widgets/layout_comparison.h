#pragma once
// The page templates that accept one content unit side by side: pages, average fill and geometry
// issues of each, the unit's first page drawn under the selected one; the chosen id goes back.
#include "eklo_book/layouts/page_geometry.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace eklo::toolkit {
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::book::layouts {

struct LayoutVariantSummary {
    QString template_id = {};
    QString template_name = {};
    int page_count = 0;
    double average_fill = 0;
    std::vector<GeometryIssue> issues = {};
    std::optional<GeometryPage> first_page = {};
};

class LayoutComparison : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptTemplate = std::function<void(const QString &template_id)>;
    LayoutComparison(QWidget *parent, std::vector<LayoutVariantSummary> summaries, AcceptTemplate on_accept);

    QString chosen_template() const { return chosen_; }
    toolkit::TreeTable *variant_list() const { return list_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    QLabel *detail_label() const { return detail_; }
    QPushButton *use_button() const { return use_; }
    QPushButton *cancel_button() const { return cancel_; }
    void redraw();

private:
    void selected();
    const LayoutVariantSummary *chosen_summary() const;

    std::vector<LayoutVariantSummary> summaries_;
    AcceptTemplate on_accept_;
    QString chosen_;
    toolkit::TreeTable *list_;
    toolkit::TagCanvas *canvas_;
    QLabel *detail_;
    QPushButton *use_;
    QPushButton *cancel_;
};

LayoutComparison *show_layout_comparison(QWidget *parent, const std::vector<LayoutVariantSummary> &summaries,
                                         LayoutComparison::AcceptTemplate on_accept);

} // namespace eklo::book::layouts
