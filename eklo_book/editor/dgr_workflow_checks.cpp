/*
 * Answers the repair, linking and visual check commands with one shared notice. Linking goes a
 * step further: choose_scope receives a builder for a panel whose Start button reads the scope
 * options before the notice appears.
 */
#include "eklo_book/editor/dgr_workflow_checks.h"

#include "eklo_book/editor/dgr_auto_link_scope.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor::dgr_workflows {
namespace {
void not_built(QWidget *parent, const QString &title) {
    toolkit::dialogs().show_message(parent, toolkit::MessageKind::Info, title, NOT_BUILT_YET);
}
} // namespace

void SequenceRepairActions::repair_sequence() { not_built(host_.window(), QStringLiteral("Repair sequence")); }
void SequenceRepairActions::undo_sequence_repair() {
    not_built(host_.window(), QStringLiteral("Undo sequence repair"));
}

void SequenceRepairActions::auto_link_diagrams() {
    choose_scope(host_, [](DgrWorkflowHost &owner) -> QWidget * {
        auto *dialog = new QDialog(owner.window());
        // The panel is shown without blocking and nothing here deletes it, so closing must free
        // it.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Auto-link diagrams"));
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(
            new QLabel(QStringLiteral("Automatic linking by image similarity is not built yet."), dialog));
        add_scope_controls(dialog, owner);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
        auto *start = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::ActionRole);
        // Using the dialog as context ends the connection with it. The host is captured by
        // reference and must outlive the panel.
        QObject::connect(start, &QPushButton::clicked, dialog, [dialog, &owner] {
            owner.guard([dialog] {
                // The returned options are unused; the call is kept for its checks, which come
                // before the notice.
                scope_options(dialog); // the panel's checks still run
                not_built(dialog, QStringLiteral("Auto-link diagrams"));
            });
        });
        // The Close button has the reject role, so it arrives here as rejected.
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        layout->addWidget(buttons);
        dialog->show();
        return dialog;
    });
}

void WorkflowVisualChecks::check_assigned() { not_built(host_.window(), QStringLiteral("Check assigned diagrams")); }

} // namespace eklo::book::editor::dgr_workflows
