#pragma once
// Calls scheduled on the Qt main thread with zero delay: from any thread, the function runs at the
// main event loop's next turn, in the order the calls were made.
#include <QObject>
#include <QPointer>
#include <functional>

namespace eklo::core {

void call_on_main_thread(std::function<void()> call);
// As above, but the call is dropped when `owner` has been destroyed by the time it would run. Make
// the QPointer on the owner's thread (a worker gets it from whoever started it), never from a raw
// pointer in the worker.
void call_on_main_thread(const QPointer<QObject> &owner, std::function<void()> call);

} // namespace eklo::core
