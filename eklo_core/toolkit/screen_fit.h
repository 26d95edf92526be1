#pragma once
// Keeps the suite's top-level windows and dialogs on the screen. A size and place chosen by a window
// (its default, a stored geometry from a larger screen, a spot beside another window) is applied
// first; then the size is clamped to the screen's available area and the frame moved inside it, so
// that the title bar, the menus and the buttons can always be reached. A main window whose content
// cannot shrink that far gets its content in a scroll area first (its central widget becomes the
// scroll area, named "screen_fit_scroll", holding the old one).
//
// install_screen_fitting() makes the application fit every window as it is shown, again once a
// window manager has framed it (the frame's size is known only then), and whenever the program moves
// or resizes a shown one (the user's own drags are left alone); fit_to_screen() is for code that
// wants the fitted geometry at once.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace eklo::toolkit {

// The window's inner geometry moved (and shrunk where it must) so that it lies inside area with its
// frame margins around it. An empty area changes nothing.
QRect fitted_geometry(const QRect &inner, const QMargins &frame, const QRect &area);

// The available area of the screen the window is on, or the nearest one to it, or the primary.
QRect available_area_for(const QWidget *window);

// The inner size a window can have on the screen it is on: the available area less its frame.
QSize room_on_screen(const QWidget *window);

// Gives a window that has no place of its own one beside `anchor` (a window already shown),
// top-aligned with it: to the right of the anchor's frame when it fits on the anchor's screen, else
// to its left, else against the screen's edge on the roomier side. Nothing without an anchor.
void place_beside(QWidget *window, const QWidget *anchor);

// Fits a top-level window now. Popups, tool tips and hidden child widgets are left alone.
void fit_to_screen(QWidget *window);

// Installs the application-wide fitting (once; later calls do nothing).
void install_screen_fitting();

// Whether the application-wide fitting has fitted the window with the frame it has now and has no
// fit of it left to do (true without the fitting).
bool screen_fit_settled(QWidget *window);

} // namespace eklo::toolkit
