/*
 * Connects escaped exceptions to the user: the Application constructor registers the handler,
 * which logs at once but leaves the error box to a queued call. The constructor also installs
 * screen fitting and, if its variable is set, the window log.
 */
#include "eklo_core/toolkit/application.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/shown_windows_log.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace eklo::toolkit {

void show_escaped_exception(const core::EscapedException &escaped) {
    core::log_escaped_exception(escaped);
    static bool box_open = false;
    if (box_open || !qApp) return;
    // Becomes null if the window is destroyed before the queued call runs; the box then gets no
    // parent.
    QPointer<QWidget> owner;
    if (auto *widget = qobject_cast<QWidget *>(escaped.receiver_object)) owner = widget->window();
    const QString message = escaped.message;
    // Not inside the failed handler: a paint or layout event must not open a nested event loop.
    QTimer::singleShot(0, qApp, [owner, message] {
        box_open = true;
        dialogs().show_error(owner.data(), QStringLiteral("Error"), message);
        box_open = false;
    });
}

Application::Application(int &argc, char **argv) : GuardedApplication(argc, argv) {
    core::set_escaped_exception_handler(show_escaped_exception);
    install_screen_fitting();
    if (const QString log = qEnvironmentVariable(SHOWN_WINDOWS_LOG_ENV); !log.isEmpty()) log_shown_windows(log);
}

} // namespace eklo::toolkit
