// The window's side of the Tools menu's tree operations: the shift dialog (only at the start of
// the problem) and the choice of "Convert to Static".
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/tree_tool_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

namespace eklo::problems::input {

// Works only from the root node; elsewhere the user is sent back to the start and no dialog opens.
void VedavAdaredidWindow::_shift_position_dialog() {
    if (editor_->current_node != editor_->root_node.get()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Shift Position"),
                                     QStringLiteral("Go to the initial SGF position before shifting."));
        return;
    }
    auto *dialog = new ShiftPositionDialog(this);
    dialog->center_on_owner();
    const std::optional<std::pair<int, int>> shift = toolkit::ask_modal(dialog);
    // The shift is empty when the dialog was cancelled, and the window may have been closed while
    // the dialog ran.
    if (shift && !destroyed_) editor_->shift_position(shift->first, shift->second);
}

// Turns the dialog's empty answer into an empty optional, so the caller can tell a cancel from a
// chosen source.
std::optional<QString> VedavAdaredidWindow::_ask_convert_to_static_source(bool has_first_variant) {
    auto *dialog = new ConvertToStaticDialog(this, has_first_variant);
    dialog->center_on_owner();
    const QString answer = toolkit::ask_modal(dialog);
    if (answer.isEmpty()) return std::nullopt;
    return answer;
}

void VedavAdaredidWindow::convert_first_variant_to_static() {
    ProblemEditor &e = *editor_;
    if (!e.root_node || !e.current_node) {
        show_auto_close_info(QStringLiteral("Convert to Static"), QStringLiteral("Текущая позиция отсутствует."));
        return;
    }
    // Whether the root has children tells the dialog if there is a first variant to convert from.
    const std::optional<QString> source = _ask_convert_to_static_source(!e.root_node->children.empty());
    // The window is tested again because the dialog lets other events run; the editor must not be
    // reached once the window is destroyed.
    if (!source || destroyed_) return;
    e.convert_to_static(*source);
    update_status_widgets();
}

} // namespace eklo::problems::input
