#pragma once
// "PDF — Style Groups": the font groups of the current text file's page range, each given a
// paragraph style, previewed on the text and applied into a styled copy with the rules saved for
// the book or for the material block's layout.
#include "eklo_book/editor/wud_text/style_groups_review.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <memory>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace eklo::book::generator {

class StyleGroupsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `on_applied` gets the styled file and the merged rules after a successful apply.
    StyleGroupsDialog(QWidget *owner, const QString &title, std::unique_ptr<editor::wud_text::StyleGroupsReview> review,
                      std::function<void(const editor::wud_text::StyleGroupsReview::Applied &)> on_applied);

    // Gives the box's style to the selected groups and refreshes the preview.
    void assign_selected();
    // Applies under the guard: a failure is shown and the dialog stays open.
    void save_rules_and_apply();

    QTableWidget *table = nullptr;
    QComboBox *style_box = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *assign_button = nullptr;
    QPushButton *apply_button = nullptr;

private:
    bool _material_text_workflow = true;
    void fill_rows();
    std::unique_ptr<editor::wud_text::StyleGroupsReview> review_;
    std::function<void(const editor::wud_text::StyleGroupsReview::Applied &)> on_applied_;
};

} // namespace eklo::book::generator
