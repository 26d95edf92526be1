#pragma once
// Exceptions never leave an event handler. Qt does not carry an exception through its event loop:
// a slot, timer or event override that throws may abort the program or leave it half-updated. The
// suite's programs and test mains run on GuardedApplication, whose notify() catches whatever
// escapes a handler and hands it to the escaped-exception handler: by default it is logged; the
// window toolkit's application also shows an error box, and the test mains fail the running test,
// naming the receiver and the event. The program then goes on.
//
//     eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
#include <QCoreApplication>
#include <QString>
#include <exception>
#include <functional>

class QEvent;
class QObject;

namespace eklo::core {

struct EscapedException {
    QString receiver; // class, object name and window title, as describe_receiver() gives them
    QString event;    // the event's type name ("MouseButtonRelease", "Timer", "MetaCall", ...)
    QString message;  // the exception's message
    QObject *receiver_object = nullptr;
};

using EscapedExceptionHandler = std::function<void(const EscapedException &)>;

// Replaces the handler and returns the one it replaces; an empty handler restores the default.
EscapedExceptionHandler set_escaped_exception_handler(EscapedExceptionHandler handler);
// Logs the exception (the default handler does only this).
void log_escaped_exception(const EscapedException &escaped);
// Describes the exception in flight and passes it to the handler; never throws.
void report_escaped_exception(QObject *receiver, QEvent *event, std::exception_ptr error) noexcept;

QString describe_receiver(const QObject *receiver);
QString describe_event(const QEvent *event);
QString exception_message(std::exception_ptr error);

template <class Base>
class GuardedApplication : public Base {
public:
    using Base::Base;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return Base::notify(receiver, event);
        } catch (...) {
            report_escaped_exception(receiver, event, std::current_exception());
            return false;
        }
    }
};

using CoreApplication = GuardedApplication<QCoreApplication>;

} // namespace eklo::core
