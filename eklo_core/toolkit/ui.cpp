/*
 * Queues functions on a QObject's event loop and rings a bell whose sound a handler can replace.
 */
#include "eklo_core/toolkit/ui.h"

#include <QApplication>

namespace eklo::toolkit {

namespace {
std::function<void()> &bell_handler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

void post_to_ui(QObject *context, std::function<void()> fn) {
    // Queued even on context's own thread, so fn never runs inside this call.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void bell() {
    if (bell_handler()) bell_handler()();
    else QApplication::beep();
}

std::function<void()> set_bell_handler(std::function<void()> handler) {
    std::function<void()> previous = std::move(bell_handler());
    bell_handler() = std::move(handler);
    return previous;
}

} // namespace eklo::toolkit
