#pragma once
// A page plan shown as fixed-size page cards, without geometry or PDF: each card gives the page's
// template, chapter, section, item ranges, fill and continuation; the side panel shows the
// selected page's details and the plan's notices.
#include "eklo_book/layouts/layout_model.h"
#include "eklo_book/layouts/layout_plan.h"
#include "eklo_core/toolkit/top_window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::toolkit {
class Notebook;
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::book::layouts {

class LayoutPlanPreview : public toolkit::TopWindow {
    Q_OBJECT
public:
    static constexpr int CARD_WIDTH = 178;
    static constexpr int CARD_HEIGHT = 230;
    static constexpr int CARD_GAP = 18;

    // The definition must hold every template named by a non-blank page of the plan.
    LayoutPlanPreview(QWidget *parent, BookPlan book, LayoutDefinition definition, LayoutPlan plan);

    int selected_index() const { return selected_; }
    // Stores the index and redraws (outline and details follow).
    void select_page(int index);
    void redraw();

    // Card and detail texts, as drawn.
    static QString card_text(const PlannedPage &page);
    QString detail_text(int index) const;
    static QString notice_location(const LayoutIssue &issue);
    // Columns for a canvas of the given width.
    static int column_count(int canvas_width);

    QLabel *title_label() const { return title_; }
    QLabel *summary_label() const { return summary_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    toolkit::Notebook *notebook() const { return notebook_; }
    QPlainTextEdit *details() const { return details_; }
    toolkit::TreeTable *notice_table() const { return notices_; }
    QPushButton *close_button() const { return close_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void draw_card(int index, double x, double y);
    void scrolled();

    BookPlan book_;
    LayoutDefinition definition_;
    LayoutPlan plan_;
    int selected_ = 0;
    std::pair<int, int> drawn_rows_ = {0, 0}; // first and last row with cards on the canvas
    std::vector<QString> wrapped_cards_;
    QLabel *title_;
    QLabel *summary_;
    toolkit::TagCanvas *canvas_;
    toolkit::Notebook *notebook_;
    QPlainTextEdit *details_;
    toolkit::TreeTable *notices_;
    QPushButton *close_;
};

// Builds the preview over the parent window, shows it and returns it.
LayoutPlanPreview *show_layout_plan_preview(QWidget *parent, const BookPlan &book, const LayoutDefinition &definition,
                                            const LayoutPlan &plan);

} // namespace eklo::book::layouts
