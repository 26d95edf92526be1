#pragma once
// The base of the suite's top-level windows.
//
// A window with an owner stays above it (transient) and is destroyed with it. Closing through the
// window manager runs the close handler (by default destroy_window()). destroy_window() cancels
// every pending timer of the window and its widgets at once, so none of them runs afterwards, and
// deletes the window when control returns to the event loop. Geometry is read and written as
// "WxH+X+Y"; track_geometry() saves it a delay after the window's own last move or resize.
// show_modal() grabs input for the window; wait_closed() returns once it is closed.
#include "eklo_core/toolkit/scheduler.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <type_traits>

namespace eklo::toolkit {

class TopWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TopWindow(QWidget *owner = nullptr);
    ~TopWindow() override;

    QString geometry_string() const;
    // False (and nothing changed) for a text that is not a geometry.
    bool set_geometry_string(const QString &geometry);
    void set_min_size(int width, int height) { setMinimumSize(width, height); }
    // A fixed side is pinned at the size the window will have: the size set by the program, or the
    // laid-out size (adjustSize()) when none was set, never below minimumSizeHint(). Content added
    // afterwards is taken into account again when the window is shown.
    void set_resizable(bool width, bool height);
    // Centres on the owner, or on the screen without one.
    void center_on_owner();

    void on_close_request(std::function<void()> fn) { close_handler_ = std::move(fn); }
    void destroy_window();
    bool is_destroyed() const { return destroyed_; }

    void track_geometry(std::function<void(const QString &)> save, int delay_ms = 500);

    void show_modal();
    void wait_closed();

    TimerId after(int ms, std::function<void()> fn) { return scheduler().after(this, ms, std::move(fn)); }
    TimerId after_idle(std::function<void()> fn) { return scheduler().after_idle(this, std::move(fn)); }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void geometry_changed();
    void pin_fixed_sides();
    std::function<void()> close_handler_;
    std::function<void(const QString &)> save_geometry_;
    std::unique_ptr<Debouncer> geometry_debounce_;
    bool destroyed_ = false;
    bool fixed_width_ = false;
    bool fixed_height_ = false;
};

// Shows a dialog window modally, waits until it closes and gives its result(), taken as it closes
// (the window itself may be gone by the time the wait returns).
template <class Dialog>
auto ask_modal(Dialog *dialog) -> std::decay_t<decltype(dialog->result())> {
    std::decay_t<decltype(dialog->result())> result{};
    QObject::connect(dialog, &TopWindow::closed, dialog, [&result, dialog] { result = dialog->result(); });
    dialog->show_modal();
    dialog->wait_closed();
    return result;
}

} // namespace eklo::toolkit
