#pragma once
// The bulk level bar under a contents tree: the count of selected rows, a choice of "H1" to "H6"
// and "Set level for selected", which hands the selected rows and the chosen level to the caller's
// apply operation (the contents window and the generator's contents preview pass their own).
#include "eklo_core/toolkit/tree_table.h"

#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace eklo::book::editor::toc_level_tools {

struct LevelBar {
    QWidget *bar = nullptr;
    QLabel *count = nullptr;      // "Selected: {n}"
    QComboBox *level = nullptr;   // "H1" .. "H6", read-only
    QPushButton *apply = nullptr; // disabled while nothing is selected
};

using ApplyLevel = std::function<void(const QStringList &rows, int level)>;

// Switches `tree` to multiple selection and adds the bar to `parent` (right after `tree` when the
// parent's layout is a box layout holding it, else at the end). The count and the button follow
// every change of the selection, beside the tree's own selection handlers.
LevelBar add_level_controls(QWidget *parent, toolkit::TreeTable *tree, ApplyLevel apply);

} // namespace eklo::book::editor::toc_level_tools
