#pragma once
// The application object of the suite's window programs: exceptions that escape an event handler
// are logged and shown in an error box ("Error" and the message) once control is back in the event
// loop, and the program goes on (see eklo_core/event_guard.h). Every window is kept on the screen
// (see screen_fit.h). With EKLO_SHOWN_WINDOWS_LOG set, the windows shown are logged to that file
// (see shown_windows_log.h).
//
//     eklo::toolkit::Application app(argc, argv);
#include "eklo_core/event_guard.h"

#include <QApplication>

namespace eklo::toolkit {

// Logs the exception and shows its error box over the receiver's window (one box at a time: what
// escapes while a box is open is only logged).
void show_escaped_exception(const core::EscapedException &escaped);

class Application : public core::GuardedApplication<QApplication> {
public:
    Application(int &argc, char **argv);
};

} // namespace eklo::toolkit
