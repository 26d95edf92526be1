/*
 * Turns an exception that escaped an event handler into a text record and gives it to one
 * process-wide handler, or to the log when none is set. Reporting describes the receiver, the
 * event and the error first, then copies the handler under a mutex and calls the copy after the
 * lock is released. A failure along the way is swallowed, because the reporting function is
 * noexcept and would otherwise end the program.
 */
#include "eklo_core/event_guard.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <QVariant>
#include <mutex>

namespace eklo::core {
namespace {

std::mutex handler_mutex;

// Constructed on first use, so it is ready even for calls made during static initialisation.
// Callers hold handler_mutex while they use the reference.
EscapedExceptionHandler &current_handler() {
    static EscapedExceptionHandler handler;
    return handler;
}

} // namespace

EscapedExceptionHandler set_escaped_exception_handler(EscapedExceptionHandler handler) {
    std::lock_guard lock(handler_mutex);
    EscapedExceptionHandler previous = std::move(current_handler());
    current_handler() = std::move(handler);
    return previous;
}

void log_escaped_exception(const EscapedException &escaped) {
    static const auto log = get_logger(QStringLiteral("eklo.events"));
    log.error(QStringLiteral("An exception escaped the handler of %1 for %2: %3")
                  .arg(escaped.receiver, escaped.event, escaped.message));
}

QString describe_receiver(const QObject *receiver) {
    if (!receiver) return QStringLiteral("(no receiver)");
    QString text = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    // A widget is found by its window's title: the first titled one among it and its parents
    // (Qt Core cannot reach QWidget::window()).
    for (const QObject *up = receiver; up; up = up->parent()) {
        // An object without this property yields an invalid QVariant, whose string is empty, so
        // the search moves on to the parent.
        const QString title = up->property("windowTitle").toString();
        if (title.isEmpty()) continue;
        text += QStringLiteral(" (window \"%1\")").arg(title);
        break;
    }
    return text;
}

QString describe_event(const QEvent *event) {
    if (!event) return QStringLiteral("(no event)");
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    // Values without an enumerator give null: type 1001, one past QEvent::User, becomes "event
    // 1001".
    const char *name = types.valueToKey(int(event->type()));
    return name ? QString::fromLatin1(name) : QStringLiteral("event %1").arg(int(event->type()));
}

QString exception_message(std::exception_ptr error) {
    try {
        // The pointer must not be null. Error is caught before std::exception, its base, so that
        // its QString is used directly.
        std::rethrow_exception(std::move(error));
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void report_escaped_exception(QObject *receiver, QEvent *event, std::exception_ptr error) noexcept {
    try {
        EscapedException escaped{describe_receiver(receiver), describe_event(event), exception_message(error),
                                 receiver};
        EscapedExceptionHandler handler;
        {
            std::lock_guard lock(handler_mutex);
            // Calling a copy outside the lock lets a handler call set_escaped_exception_handler()
            // without deadlocking.
            handler = current_handler();
        }
        if (handler) handler(escaped);
        else log_escaped_exception(escaped);
    } catch (...) {
        // The report itself failed (out of memory, a handler that throws): nothing is left to tell.
    }
}

} // namespace eklo::core
