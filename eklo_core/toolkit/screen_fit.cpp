#include "eklo_core/toolkit/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QWidget>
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

} // namespace

void fit_to_screen(QWidget *window) {
    if (!is_fitted_kind(window)) return;
    const QRect area = available_area_for(window);
    QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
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
    if (fitted.size() != inner.size()) window->resize(fitted.size());
    // A window's position is that of its frame.
    window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

namespace {

class ScreenFitting : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
        if (!watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || fitting_) return false;
        if (type == QEvent::Show) {
            fit_now(window);
            return false;
        }
        // The user's own moves and resizes come from the window system; only the program's are fitted,
        // once the window has handled the event (its handler sees the size it was sent).
        if (event->spontaneous() || !window->isVisible() || pending_.contains(window)) return false;
        pending_.insert(window);
        QPointer<QWidget> guarded(window);
        QTimer::singleShot(0, this, [this, guarded, window] {
            pending_.remove(window);
            if (guarded && guarded->isVisible()) fit_now(guarded);
        });
        return false;
    }

private:
    void fit_now(QWidget *window) {
        fitting_ = true;
        fit_to_screen(window);
        fitting_ = false;
    }

    bool fitting_ = false;
    QSet<const QWidget *> pending_;
};

} // namespace

void install_screen_fitting() {
    static QPointer<QObject> installed;
    if (installed || !qApp) return;
    installed = new ScreenFitting(qApp);
    qApp->installEventFilter(installed);
}

} // namespace eklo::toolkit
