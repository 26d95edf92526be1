#include "eklo_core/toolkit/testing/window_frame.h"

#include "eklo_core/toolkit/screen_fit.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace eklo::toolkit::testing {

namespace {

// A bound for a failing test only: a framed window settles in a few turns of the event loop, and
// a busy machine (the whole suite on every core) may take seconds to answer.
constexpr int framing_wait_ms = 10000;

bool framed_by_a_window_manager(const QWidget *window) {
    return QGuiApplication::platformName() == QLatin1String("xcb") && window->isWindow() &&
           !(window->windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)) &&
           window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

} // namespace

QRect settled_frame_geometry(QWidget *window) {
    if (!window) return {};
    QWindow *handle = window->windowHandle();
    const bool framed = handle && window->isVisible() && framed_by_a_window_manager(window);
    static_cast<void>(QTest::qWaitFor(
        [&] { return screen_fit_settled(window) && (!framed || !handle->frameMargins().isNull()); }, framing_wait_ms));
    return framed ? handle->frameGeometry() : window->frameGeometry();
}

} // namespace eklo::toolkit::testing
