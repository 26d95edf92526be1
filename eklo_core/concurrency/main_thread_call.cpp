/*
 * Posts functions to the application object as queued events, so they run later on the main thread
 * even when the caller is already there. The overload with an owner wraps its function in a check
 * and goes through the first.
 */
#include "eklo_core/concurrency/main_thread_call.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QCoreApplication>

namespace eklo::core {

void call_on_main_thread(std::function<void()> call) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) throw RuntimeError("No Qt application to hand the call to");
    QMetaObject::invokeMethod(
        app,
        [call = std::move(call)] {
            // An exception must not unwind through the event loop; the window would vanish with it.
            try {
                call();
            } catch (const std::exception &error) {
                get_logger("eklo.core.concurrency")
                    .error(QString("Unhandled error in a main-thread call: ") + error.what());
            }
        },
        Qt::QueuedConnection);
}

void call_on_main_thread(const QPointer<QObject> &owner, std::function<void()> call) {
    call_on_main_thread([owner, call = std::move(call)] {
        // Tested when the call runs, since the owner may be destroyed after posting.
        if (owner) call();
    });
}

} // namespace eklo::core
