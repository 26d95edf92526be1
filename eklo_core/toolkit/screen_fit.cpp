#include "eklo_core/toolkit/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>

namespace eklo::toolkit {

QRect fitted_geometry(const QRect &inner, const QMargins &frame, const QRect &area) {
    if (area.isEmpty()) return inner;
    const int width = std::clamp(inner.width(), 1, std::max(1, area.width() - frame.left() - frame.right()));
    const int height = std::clamp(inner.height(), 1, std::max(1, area.height() - frame.top() - frame.bottom()));
    const int outer_width = width + frame.left() + frame.right();
    const int outer_height = height + frame.top() + frame.bottom();
    // Left and top win where the frame alone is wider than the area: the title bar stays reachable.
    const int x = std::max(area.left(), std::min(inner.x() - frame.left(), area.left() + area.width() - outer_width));
    const int y = std::max(area.top(), std::min(inner.y() - frame.top(), area.top() + area.height() - outer_height));
    return {x + frame.left(), y + frame.top(), width, height};
}

namespace {

long long distance_to(const QRect &area, const QPoint &point) {
    const long long dx = point.x() < area.left() ? area.left() - point.x() : std::max(0, point.x() - area.right());
    const long long dy = point.y() < area.top() ? area.top() - point.y() : std::max(0, point.y() - area.bottom());
    return dx * dx + dy * dy;
}

bool is_fitted_kind(const QWidget *window) {
    if (!window || !window->isWindow()) return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: break;
    }
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

} // namespace

QRect available_area_for(const QWidget *window) {
    const QPoint centre = window ? window->frameGeometry().center() : QPoint();
    if (QScreen *at = QGuiApplication::screenAt(centre)) return at->availableGeometry();
    // Off every screen: the nearest one.
    const QScreen *nearest = nullptr;
    long long best = LLONG_MAX;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const long long d = distance_to(screen->availableGeometry(), centre);
        if (d < best) {
            best = d;
            nearest = screen;
        }
    }
    if (!nearest) nearest = QGuiApplication::primaryScreen();
    return nearest ? nearest->availableGeometry() : QRect();
}

namespace {

// A main window whose content needs more than the screen holds gets its content in a scroll area,
// so that every field and button stays in reach instead of being squeezed or cut.
void scroll_content_beyond(QWidget *window, const QSize &room) {
    auto *main = qobject_cast<QMainWindow *>(window);
    if (!main) return;
    QWidget *content = main->centralWidget();
    if (!content || qobject_cast<QAbstractScrollArea *>(content)) return;
    const QSize least = main->minimumSizeHint();
    if (!least.isValid() || (least.width() <= room.width() && least.height() <= room.height())) return;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("screen_fit_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    main->takeCentralWidget();
    scroll->setWidget(content);
    main->setCentralWidget(scroll);
    content->show();
    if (QLayout *layout = main->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

QMargins frame_margins_of(const QWidget *window) {
    // The native window's margins are asked of the window system; the widget's own copy is brought
    // up to date only by the next move or resize.
    if (const QWindow *handle = window->windowHandle()) return handle->frameMargins();
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

QSize room_on_screen(const QWidget *window) {
    const QRect area = available_area_for(window);
    if (area.isEmpty() || !window) return area.size();
    const QMargins frame = frame_margins_of(window);
    return {std::max(1, area.width() - frame.left() - frame.right()),
            std::max(1, area.height() - frame.top() - frame.bottom())};
}

void place_beside(QWidget *window, const QWidget *anchor) {
    if (!window || !anchor || !anchor->isVisible()) return;
    const QRect beside = anchor->frameGeometry();
    const QRect area = available_area_for(anchor);
    // The window is framed as the anchor is.
    const QMargins frame = frame_margins_of(anchor);
    const int outer_width = window->width() + frame.left() + frame.right();
    const int room_right = area.right() - beside.right();
    const int room_left = beside.left() - area.left();
    int x = 0;
    if (outer_width <= room_right) x = beside.right() + 1;
    else if (outer_width <= room_left) x = beside.left() - outer_width;
    // Too wide for either side: against the screen's edge on the roomier side, covering the
    // anchor only as far as it must.
    else if (room_right >= room_left) x = std::max(area.left(), area.right() + 1 - outer_width);
    else x = area.left();
    // Before it is framed a window's position may count from its inner corner: the frame's own
    // margins keep it off the anchor either way.
    window->move(x + frame.left(), beside.top());
}

void fit_to_screen(QWidget *window) {
    if (!is_fitted_kind(window)) return;
    const QRect area = available_area_for(window);
    QRect inner = window->geometry();
    const QMargins frame = frame_margins_of(window);
    if (!area.isEmpty()) {
        scroll_content_beyond(
            window, QSize(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom()));
        inner = window->geometry();
    }
    const QRect fitted = fitted_geometry(inner, frame, area);
    if (fitted == inner) return;
    if (fitted.width() < window->minimumWidth() || fitted.height() < window->minimumHeight())
        window->setMinimumSize(std::min(window->minimumWidth(), fitted.width()),
                               std::min(window->minimumHeight(), fitted.height()));
    if (!frame.isNull()) {
        // The widget's own copy of its frame may still be the one from before the window manager
        // framed it, and move() counts with that copy: the inner geometry is placed instead.
        window->setGeometry(fitted);
        return;
    }
    if (fitted.size() != inner.size()) window->resize(fitted.size());
    // Before the frame is known the position asked for is that of the frame, so that a window
    // manager puts the frame (its title bar) where the window would go.
    window->move(fitted.topLeft());
}

namespace {

class ScreenFitting : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose) {
            // A window manager frames a window before it shows it, and a frame that did not move the
            // window sends no move: its exposure is where the frame is known.
            if (auto *handle = qobject_cast<QWindow *>(watched))
                if (QWidget *window = widget_of(handle)) refit_if_framed_anew(window);
            return false;
        }
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
        if (!watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || fitting_) return false;
        if (type == QEvent::Show) {
            fit_now(window);
            return false;
        }
        // The user's own moves and resizes come from the window system and are left alone; only the
        // program's are fitted, and those of a window manager that has just framed the window.
        if (event->spontaneous()) {
            refit_if_framed_anew(window);
            refit_late_answer(window);
            return false;
        }
        remember_request(window);
        resend_stale_request(window);
        fit_later(window);
        return false;
    }

    // Fitted with the frame it has now, and no answer of the window system to an earlier request
    // (a window manager answers in order, some turns of the event loop late) has put it past the
    // screen's edges since.
    bool settled(QWidget *window) const {
        if (pending_.contains(window)) return false;
        if (!window->isVisible() || !is_fitted_kind(window)) return true;
        const auto known = fits_.constFind(window);
        if (known == fits_.constEnd()) return false;
        const QMargins frame = frame_margins_of(window);
        // Where the window system last said the window is: an answer equal to the one before it
        // moves the native window without sending the widget an event.
        const QRect inner = window->windowHandle() ? window->windowHandle()->geometry() : window->geometry();
        return known->frame == frame &&
               (known->geometry == inner || fitted_geometry(inner, frame, available_area_for(window)) == inner);
    }

private:
    static QWidget *widget_of(const QWindow *handle) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->windowHandle() == handle) return window;
        return nullptr;
    }

    // A program's resize asks the window system for the new size at the native window's last
    // reported position, and a move for the new place at its last reported size: while an earlier
    // request is still unanswered (a window manager answers some turns later) that undoes it. The
    // widget's own geometry is what the program asked for in all.
    static void resend_stale_request(QWidget *window) {
        QWindow *handle = window->windowHandle();
        if (!handle || !window->isVisible() || !is_fitted_kind(window)) return;
        if (handle->geometry() != window->geometry()) handle->setGeometry(window->geometry());
    }

    // The place and size the program last asked for, as the window manager will answer it.
    void remember_request(QWidget *window) {
        forget_on_destruction(window);
        requests_.insert(window, window->geometry());
    }

    // A window manager answers in order and some turns late: the answer to a request the program
    // made while a fit's own request was still unanswered comes after the fit's, and the fit that
    // followed the program's request may have run in between and seen the fit's place. An answer
    // that puts the window where the program last asked, past the screen's edges, is fitted again.
    // (A user's drag ends where the program never asked, and is left alone.)
    void refit_late_answer(QWidget *window) {
        if (fitting_ || !window->isVisible() || !is_fitted_kind(window)) return;
        const auto asked = requests_.constFind(window);
        if (asked == requests_.constEnd() || *asked != window->geometry()) return;
        if (fitted_geometry(window->geometry(), frame_margins_of(window), available_area_for(window)) ==
            window->geometry())
            return;
        fit_later(window);
    }

    void forget_on_destruction(QWidget *window) {
        if (tracked_.contains(window)) return;
        tracked_.insert(window);
        connect(window, &QObject::destroyed, this, [this, window] {
            tracked_.remove(window);
            fits_.remove(window);
            requests_.remove(window);
        });
    }

    // While a window manager takes a window (reparents it into its frame, places it, maps it) the
    // window passes through places and margins of no meaning; once it is exposed they are final.
    void refit_if_framed_anew(QWidget *window) {
        if (fitting_ || !window->isVisible() || !is_fitted_kind(window)) return;
        if (const QWindow *handle = window->windowHandle(); !handle || !handle->isExposed()) return;
        const auto known = fits_.constFind(window);
        if (known != fits_.constEnd() && known->frame == frame_margins_of(window)) return;
        fit_later(window);
    }

    // Once the window has handled the event (its handler sees the size it was sent).
    void fit_later(QWidget *window) {
        if (!window->isVisible() || pending_.contains(window)) return;
        pending_.insert(window);
        QPointer<QWidget> guarded(window);
        QTimer::singleShot(0, this, [this, guarded, window] {
            pending_.remove(window);
            if (guarded && guarded->isVisible()) fit_now(guarded);
        });
    }

    void fit_now(QWidget *window) {
        fitting_ = true;
        fit_to_screen(window);
        fitting_ = false;
        forget_on_destruction(window);
        fits_.insert(window, {frame_margins_of(window), window->geometry()});
    }

    bool fitting_ = false;
    QSet<const QWidget *> pending_;
    // The frame margins each window was last fitted with, and the inner geometry that fit left.
    struct Fit {
        QMargins frame;
        QRect geometry;
    };
    QHash<const QWidget *, Fit> fits_;
    // The inner geometry of each window's last move or resize by the program.
    QHash<const QWidget *, QRect> requests_;
    QSet<const QWidget *> tracked_;
};

QPointer<ScreenFitting> &installed_fitting() {
    static QPointer<ScreenFitting> installed;
    return installed;
}

} // namespace

void install_screen_fitting() {
    QPointer<ScreenFitting> &installed = installed_fitting();
    if (installed || !qApp) return;
    installed = new ScreenFitting(qApp);
    qApp->installEventFilter(installed);
}

bool screen_fit_settled(QWidget *window) {
    const QPointer<ScreenFitting> &installed = installed_fitting();
    return !installed || installed->settled(window);
}

} // namespace eklo::toolkit
