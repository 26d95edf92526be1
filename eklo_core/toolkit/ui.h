#pragma once
// Handing work to the window thread, and the bell.
#include <QObject>
#include <functional>

namespace eklo::toolkit {

// From any thread: runs fn on context's thread (the window thread for a widget) when its event loop
// gets to it; dropped when context is destroyed first.
void post_to_ui(QObject *context, std::function<void()> fn);

// Rings the bell (a refused key, a locked text). Tests replace the handler to count rings.
void bell();
// Returns the previous handler; an empty handler restores the system bell.
std::function<void()> set_bell_handler(std::function<void()> handler);

} // namespace eklo::toolkit
