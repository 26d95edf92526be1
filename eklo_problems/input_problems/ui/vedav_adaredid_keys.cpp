// The problem editor's keys: window-wide shortcuts, board shortcuts that leave text inputs alone,
// F10 through the File menu's book-save entry, and the first focus.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>

namespace eklo::problems::input {

void VedavAdaredidWindow::bind_events() {
    if (!canvas) {
        after(60, [this] { bind_events(); });
        return;
    }
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) on_mouse_click(hit.pos.x(), hit.pos.y());
    });
    canvas->bind(toolkit::CanvasEvent::Motion, [this](const toolkit::CanvasHit &) { on_mouse_move(); });
    canvas->on_resize([this](QSize size) { on_canvas_resize(size); });
    // Keys pressed in any widget of the window reach the window's shortcuts first, as one binding
    // on the whole window; the guard below decides which of them the widget keeps.
    qApp->installEventFilter(this);
}

bool VedavAdaredidWindow::_event_from_text_input(const QWidget *widget) {
    if (!widget) return false;
    // Drop-down lists count even when read-only: their letters select entries.
    return toolkit::is_text_input(widget) || qobject_cast<const QComboBox *>(widget) != nullptr;
}

bool VedavAdaredidWindow::eventFilter(QObject *watched, QEvent *event) {
    // The split's own size changes hold the sash at the board.
    if (_paned && watched == static_cast<QObject *>(_paned) && event->type() == QEvent::Resize) _on_paned_configure();
    if (event->type() != QEvent::KeyPress || destroyed_) return TopWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this) return TopWindow::eventFilter(watched, event);
    // A key a text input passed on reaches its parents too: it still came from the text input.
    const QWidget *focus = QApplication::focusWidget();
    const bool from_text = _event_from_text_input(widget) ||
                           (focus && widget->isAncestorOf(focus) && _event_from_text_input(focus));
    return on_key_press(static_cast<QKeyEvent *>(event), from_text);
}

bool VedavAdaredidWindow::on_key_press(QKeyEvent *e, bool from_text) {
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // Unguarded: they act whichever widget has the focus.
    if (ctrl && e->key() == Qt::Key_S) {
        if (shift && _problem_db_problem_id && _problem_db_save_callback) save_to_unified_problem_db();
        else if (editor_->settings.contains("weiqi101_problem_id")) _save_to_weiqi101();
        else editor_->smart_save();
        return true;
    }
    if (!ctrl && !(mods & Qt::AltModifier)) {
        switch (e->key()) {
        case Qt::Key_F6: editor_->open_previous_sgf(); return true;
        case Qt::Key_F7: editor_->open_next_sgf(); return true;
        case Qt::Key_F10: _save_to_book_db_shortcut(); return true;
        default: break;
        }
    }
    if (from_text) return false;
    // Board shortcuts; letters in either case, so Shift and Caps Lock change nothing.
    if (ctrl) {
        switch (e->key()) {
        case Qt::Key_Z: editor_->undo_action(); return true;
        case Qt::Key_Y: editor_->redo_action(); return true;
        case Qt::Key_N: new_problem(); return true;
        case Qt::Key_L: _cycle_language(); return true;
        default: return false;
        }
    }
    if (mods == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Left: editor_->step_back(); return true;
        case Qt::Key_Right: editor_->step_forward(); return true;
        case Qt::Key_Up: editor_->prev_variant(); return true;
        case Qt::Key_Down: editor_->next_variant(); return true;
        case Qt::Key_Home: editor_->goto_start(); return true;
        case Qt::Key_End: editor_->goto_end(); return true;
        default: break;
        }
    }
    if (mods & Qt::AltModifier) return false;
    const QString text = e->text();
    return text.size() == 1 && text.front().isLetter() && editor_->select_child_by_letter(text.front());
}

void VedavAdaredidWindow::_save_to_book_db_shortcut() {
    if (!_file_menu || !_menu_index_save_book) return;
    const QList<QAction *> actions = _file_menu->actions();
    if (*_menu_index_save_book < 0 || *_menu_index_save_book >= actions.size()) return;
    // A disabled entry (no book context) does nothing, as choosing it would.
    actions[*_menu_index_save_book]->trigger();
}

void VedavAdaredidWindow::_ensure_initial_focus() {
    if (destroyed_) return;
    try {
        if (isMinimized()) showNormal();
        else show();
        raise();
        activateWindow();
        if (canvas) canvas->setFocus();
    } catch (const std::exception &e) {
        core::get_logger("eklo.problems.input")
            .debug(QStringLiteral("Initial focus failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace eklo::problems::input
