#pragma once
// Keys of a window and of single widgets.
//
// bind_key: a key sequence in the words of the menus ("Ctrl+S", "Ctrl+Shift+D", "F2", "Ctrl++",
// "Escape") active while focus is anywhere in the window. on_key: a filter that sees one widget's
// key presses (and releases, when asked) before the widget; returning true ends the key's handling.
#include <QKeySequence>
#include <functional>

class QKeyEvent;
class QShortcut;
class QWidget;

namespace eklo::toolkit {

QShortcut *bind_key(QWidget *window, const QKeySequence &keys, std::function<void()> fn);
void on_key(QWidget *widget, std::function<bool(QKeyEvent &)> fn, bool releases_too = false);
// True for widgets that take typed text (line edits, editable texts, spin boxes, editable combo
// boxes), whose keys board shortcuts leave alone.
bool is_text_input(const QWidget *widget);

} // namespace eklo::toolkit
