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
    const QSize s = size();
    setMinimumSize(width ? 0 : s.width(), height ? 0 : s.height());
    setMaximumSize(width ? QWIDGETSIZE_MAX : s.width(), height ? QWIDGETSIZE_MAX : s.height());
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
