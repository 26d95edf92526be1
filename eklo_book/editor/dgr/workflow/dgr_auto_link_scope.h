#pragma once
// The part of the book that automatic linking searches and the folder it searches in, chosen in
// a panel of the automatic linking window without touching the workflow's own range.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_host.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QGroupBox>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace eklo::book::editor::dgr_workflows {

struct AutoLinkScope {
    QList<BookTarget> targets;
    QString search_folder;
    bool restart = false;
};

// mode "selected": the frames at `selected`; "pages": the frames on pages first..last (whole
// numbers, else ValueError); anything else: all. ValueError when nothing is left.
QList<BookTarget> select_targets(const QList<BookTarget> &targets, const QString &mode,
                                 const std::optional<Frame> &selected, const QString &first, const QString &last);

// Opens the automatic linking window over the owner; it returns that window.
using AutoLinkOpener = std::function<QWidget *(DgrWorkflowHost &owner)>;
// Prepares the owner's mapping for automatic linking and brings its analysis up to date without
// proposals; a folder whose every file went to "Done" goes on without sources.
void prepare_for_auto_link(DgrWorkflowHost &owner);
// Prepares the owner's mapping and analysis for automatic linking, then opens the window.
QWidget *choose_scope(DgrWorkflowHost &owner, const AutoLinkOpener &open);

class AutoLinkScopePanel : public QGroupBox {
public:
    AutoLinkScopePanel(DgrWorkflowHost &owner, QWidget *parent);
    AutoLinkScope options() const;

    QRadioButton *all_button, *selected_button, *pages_button;
    QLineEdit *first_entry, *last_entry, *folder_entry;
    QCheckBox *restart_check;

private:
    void browse();

    DgrWorkflowHost &owner_;
    std::optional<Frame> selected_;
    QButtonGroup *modes_;
};

// Adds the panel to the dialog (appended to its layout) while the dialog builds itself.
AutoLinkScopePanel *add_scope_controls(QWidget *dialog, DgrWorkflowHost &owner);
// The options of the dialog's panel; ValueError for a bad range or folder.
AutoLinkScope scope_options(QWidget *dialog);

} // namespace eklo::book::editor::dgr_workflows
