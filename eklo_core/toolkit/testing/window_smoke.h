#pragma once
// The window smoke test: every window a library lists in its WindowOpeners is opened through its
// opener, shown offscreen at its default size and checked: at least its minimumSizeHint(), not
// pinned below its sizeHint(), its frame inside the screen (1280 x 800 in the window tests), no
// shown widget reaching past its left or right edge outside a scrolled area (a row of tools wider
// than the window), a grab that is not one flat colour, and a close without an error (an escaping
// exception or an unexpected box fails the test through the test main's guard and
// ScriptedDialogs).
#include "eklo_core/toolkit/window_openers.h"

#include <QStringList>

class QWidget;

namespace eklo::toolkit::testing {

// The class name of a widget without its namespace, from its dynamic type (also for classes
// without Q_OBJECT).
QString window_class_name(const QWidget *window);

// Opens the window and runs the checks; failures are reported as test failures naming the window.
void smoke_test_window(const WindowOpener &opener);
// Every opener that is not exempt, in order.
void smoke_test_windows(const WindowOpeners &openers);

// The window classes declared in the headers under the folders (classes deriving from TopWindow,
// QDialog or QMainWindow) that the openers neither open nor exempt. A folder that holds no header
// is listed too, as "no headers under <folder>", so a wrong folder cannot pass unnoticed.
QStringList unlisted_window_classes(const WindowOpeners &openers, const QStringList &folders);

// The folder of a test's source file, given its __FILE__ and a path relative to that folder. The
// build may compile with paths relative to the build folder (ccache's base_dir), so a relative
// __FILE__ is resolved against the build folder, found above the test program.
QString source_folder(const char *file, const QString &relative = QString());

} // namespace eklo::toolkit::testing
