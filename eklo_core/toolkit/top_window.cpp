#include "eklo_core/toolkit/top_window.h"

#include "eklo_core/toolkit/geometry.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace eklo::toolkit {

TopWindow::TopWindow(QWidget *owner) : QMainWindow(owner, Qt::Window) {}

TopWindow::~TopWindow() {
    scheduler().cancel_all(this);
    geometry_debounce_.reset();
}

QString TopWindow::geometry_string() const { return format_geometry(size(), pos()); }

bool TopWindow::set_geometry_string(const QString &geometry) {
    const auto g = parse_geometry(geometry);
    if (!g) return false;
    if (g->size) resize(*g->size);
    if (g->pos) move(*g->pos);
    return true;
}

void TopWindow::set_resizable(bool width, bool height) {
    fixed_width_ = !width;
    fixed_height_ = !height;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    pin_fixed_sides();
}

void TopWindow::pin_fixed_sides() {
    if (!fixed_width_ && !fixed_height_) return;
    // Before layout a window is some 100 x 30: pinning that size would show a blank strip.
    const bool sized_by_program = testAttribute(Qt::WA_Resized);
    if (!sized_by_program && !isVisible()) adjustSize();
    const QSize s = size().expandedTo(minimumSizeHint());
    setMinimumSize(fixed_width_ ? s.width() : minimumWidth(), fixed_height_ ? s.height() : minimumHeight());
    setMaximumSize(fixed_width_ ? s.width() : QWIDGETSIZE_MAX, fixed_height_ ? s.height() : QWIDGETSIZE_MAX);
    // Only the program's own resize() counts as a chosen size, as it does for Qt's first show.
    if (!sized_by_program) setAttribute(Qt::WA_Resized, false);
}

void TopWindow::center_on_owner() {
    QRect area;
    if (QWidget *owner = parentWidget()) area = owner->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    if (area.isEmpty()) return;
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TopWindow::destroy_window() {
    if (destroyed_) return;
    destroyed_ = true;
    scheduler().cancel_all(this);
    if (geometry_debounce_) geometry_debounce_->cancel();
    emit closed();
    // Closed the way Qt closes windows, so that the last window closed still ends the application;
    // inside closeEvent() this returns at once and the event is accepted there.
    close();
    deleteLater();
}

void TopWindow::closeEvent(QCloseEvent *e) {
    if (!destroyed_) {
        // The handler decides; it may keep the window open ("Save changes?" answered Cancel).
        if (close_handler_) {
            auto fn = close_handler_;
            fn();
        } else {
            destroy_window();
        }
    }
    if (destroyed_) e->accept();
    else e->ignore();
}

void TopWindow::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // Content added after set_resizable() may need more than the pinned size.
    const QSize hint = minimumSizeHint();
    if (!hint.isValid() || !(fixed_width_ || fixed_height_)) return;
    if ((fixed_width_ && width() < hint.width()) || (fixed_height_ && height() < hint.height())) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size().expandedTo(hint));
        pin_fixed_sides();
    }
}

void TopWindow::track_geometry(std::function<void(const QString &)> save, int delay_ms) {
    save_geometry_ = std::move(save);
    geometry_debounce_ = std::make_unique<Debouncer>(this, delay_ms, [this] {
        if (save_geometry_ && !destroyed_) save_geometry_(geometry_string());
    });
}

void TopWindow::geometry_changed() {
    if (geometry_debounce_ && isVisible() && !destroyed_) geometry_debounce_->trigger();
}

void TopWindow::moveEvent(QMoveEvent *e) {
    QMainWindow::moveEvent(e);
    geometry_changed();
}

void TopWindow::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    geometry_changed();
}

void TopWindow::show_modal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void TopWindow::wait_closed() {
    if (destroyed_) return;
    QPointer<TopWindow> self(this);
    QEventLoop loop;
    connect(this, &TopWindow::closed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace eklo::toolkit
