#pragma once
// A window's frame as a person sees it on the screen. Under a window manager (the xcb platform; see
// scripts/under-window-manager.sh) the frame exists only once the manager has taken the window, some
// turns of the event loop after it was shown; offscreen a window has no frame.
#include <QRect>

class QWidget;

namespace eklo::toolkit::testing {

// Runs the event loop, for at most ten seconds, until the window manager has framed the shown
// window and the screen fitting has done what the frame (or the program's last move or resize)
// asked for; returns the frame's geometry.
QRect settled_frame_geometry(QWidget *window);

} // namespace eklo::toolkit::testing
