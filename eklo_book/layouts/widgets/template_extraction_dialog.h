#pragma once
// Reviewing extracted page-template candidates: a list with pages and confidence, a drawing of the
// selected one, its geometry adjusted in the visual geometry editor, "Save Candidate" handing it to
// the opener (which asks for id and name and stores it).
#include "eklo_book/layouts/template_extraction.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>

class QLabel;
class QPushButton;

namespace eklo::toolkit {
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::book::layouts {

class VisualGeometryEditor;

class TemplateExtractionDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    using AcceptCandidate = std::function<void(const ExtractedTemplateCandidate &candidate)>;
    TemplateExtractionDialog(QWidget *parent, LayoutDefinition definition,
                             std::vector<ExtractedTemplateCandidate> candidates, AcceptCandidate on_accept);

    const std::vector<ExtractedTemplateCandidate> &candidates() const { return candidates_; }
    int selected_index() const;
    // "1, 2, 3" for at most twelve pages, else the first twelve and ", ...".
    static QString pages_text(const std::vector<int> &pages);

    toolkit::TreeTable *candidate_list() const { return list_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    QLabel *notes_label() const { return notes_; }
    QPushButton *edit_button() const { return edit_; }
    QPushButton *save_button() const { return save_; }
    QPushButton *close_button() const { return close_; }

    // Opens the geometry editor on the selected candidate (null without a selection).
    VisualGeometryEditor *edit_geometry();
    void save_candidate();
    void redraw();

private:
    void geometry_accepted(int index, const QJsonObject &rects);

    LayoutDefinition definition_;
    std::vector<ExtractedTemplateCandidate> candidates_;
    AcceptCandidate on_accept_;
    toolkit::TreeTable *list_;
    toolkit::TagCanvas *canvas_;
    QLabel *notes_;
    QPushButton *edit_;
    QPushButton *save_;
    QPushButton *close_;
};

TemplateExtractionDialog *show_template_extraction(QWidget *parent, const LayoutDefinition &definition,
                                                   const std::vector<ExtractedTemplateCandidate> &candidates,
                                                   TemplateExtractionDialog::AcceptCandidate on_accept);

} // namespace eklo::book::layouts
