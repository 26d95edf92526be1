// The window's answers to the Lizzie hand-off (input_window/lizzie_mixin.h): its dialogs, its
// thread and its settings.
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_problems/input_problems/ui/lizzie_player_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

namespace eklo::problems::input {

// The Lizzie code reaches the window through these small overrides, which pass its questions to
// the toolkit's dialogs with this window as parent and its calls to the UI thread. lizzie_context
// hands over the book, diagram and variation numbers widened to 64 bits, and a number that is not
// set stays empty instead of becoming 0. The player choice is prepared from the game's root node
// and the editor's settings.
input_window::LizzieIntegrationMixin::LizzieContext VedavAdaredidWindow::lizzie_context() const {
    const auto wide = [](const std::optional<int> &v) { return v ? std::optional<qint64>(*v) : std::nullopt; };
    return {wide(editor_->book_id), wide(dia_id), wide(n_var)};
}

bool VedavAdaredidWindow::lizzie_post(std::function<void()> call) {
    // Dropped by the toolkit when the window is gone by the time it would run.
    toolkit::post_to_ui(this, std::move(call));
    // True says that the call was queued, not that it has run.
    return true;
}

void VedavAdaredidWindow::lizzie_persist_settings(bool owner) {
    // The flag picks the way of saving: _persist_input_settings for the owner,
    // save_settings_to_file otherwise.
    if (owner) _persist_input_settings();
    else save_settings_to_file();
}

void VedavAdaredidWindow::lizzie_error(const QString &text) {
    toolkit::dialogs().show_error(this, QStringLiteral("Lizzie"), text);
}

bool VedavAdaredidWindow::lizzie_ask_yes_no(const QString &title, const QString &text) {
    return toolkit::dialogs().ask_yes_no(this, title, text);
}

QString VedavAdaredidWindow::lizzie_ask_open_file(const QString &title, const QList<QPair<QString, QString>> &types,
                                                  const QString &initial_dir) {
    toolkit::FileRequest request;
    request.title = title;
    request.types = types;
    request.initial_dir = initial_dir;
    return toolkit::dialogs().ask_open_file(this, request);
}

std::optional<QString> VedavAdaredidWindow::lizzie_ask_string(const QString &title, const QString &prompt,
                                                              const QString &initial) {
    return toolkit::dialogs().ask_string(this, title, prompt, initial);
}

QString VedavAdaredidWindow::lizzie_ask_directory(const QString &title, const QString &initial_dir) {
    return toolkit::dialogs().ask_directory(this, title, initial_dir);
}

std::optional<input_window::LizziePlayerChoice> VedavAdaredidWindow::_ask_lizzie_player_to_play() {
    // The dialog's starting state is worked out afresh from the root node and settings on each
    // call.
    return ask_lizzie_player(this,
                             input_window::lizzie_player_dialog_state(editor_->root_node.get(), editor_->settings));
}

} // namespace eklo::problems::input
