#pragma once
// The preview of full-board files split into top and bottom problems: the parts as a table, the
// focused part drawn on a 19 x 19 board, and the classification of the parts to import. Modal;
// the choice is read from result() once closed (none after Cancel or the close button).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/unified_editor/import_dialogs.h"
#include "eklo_problems/unified_editor/split_imports.h"

#include <optional>

class QLabel;

namespace eklo::toolkit {
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::problems {

struct SplitChoice {
    QList<int> rows; // ascending
    ImportChoice choice;
};

class HorizontalSplitPreviewDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    HorizontalSplitPreviewDialog(QWidget *parent, QList<SplitRow> rows, const ClassifierOptions &problem_types,
                                 const ClassifierOptions &problem_goals, int error_count = 0, int empty_count = 0);
    const std::optional<SplitChoice> &result() const { return result_; }

    void select_all();
    void clear_selection();
    // Warns or asks as needed; closes with the choice or stays open.
    void import_selected();
    void cancel();
    void redraw();

    toolkit::TreeTable *table() const { return table_; }
    toolkit::TagCanvas *canvas() const { return canvas_; }
    QLabel *head() const { return head_; }
    QLabel *legend() const { return legend_; }
    const ClassificationFields &fields() const { return fields_; }
    int focused_row() const { return focused_; }

private:
    QList<int> chosen() const;
    void selection_changed();

    QList<SplitRow> rows_;
    std::optional<SplitChoice> result_;
    toolkit::TreeTable *table_ = nullptr;
    toolkit::TagCanvas *canvas_ = nullptr;
    QLabel *head_ = nullptr, *legend_ = nullptr;
    ClassificationFields fields_;
    int focused_ = 0;
};

} // namespace eklo::problems
