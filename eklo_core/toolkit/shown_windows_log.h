#pragma once
// A log of the top-level windows a program shows, one line each as it is shown, for checks from
// outside the program (the README test starts the programs offscreen, where no window can be seen):
//   window <class> <title>      a main window (a QMainWindow)
//   dialog <class> <title>      any other top-level window
//   error box <title>: <text>   a message box with the warning or the error icon
//   box <title>: <text>         any other message box
// Application starts it when EKLO_SHOWN_WINDOWS_LOG names a file; lines are appended and flushed
// at once, so a program that crashes afterwards still leaves them.
#include <QString>

class QObject;
class QWidget;

namespace eklo::toolkit {

inline constexpr char SHOWN_WINDOWS_LOG_ENV[] = "EKLO_SHOWN_WINDOWS_LOG";

// The log line of a window being shown.
QString shown_window_line(const QWidget *window);

// Appends a line to the file for every top-level window the application shows from now on, until
// the returned filter (owned by the application) is deleted.
QObject *log_shown_windows(const QString &path);

} // namespace eklo::toolkit
