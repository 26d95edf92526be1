#pragma once
// Entries and buttons whose command calls into the program hosting the window (a window of
// another package that the program installs, as the problem editor's problems browser). Each such
// entry is marked where it is made, with the check that says whether its hook is installed, so a
// host is tested against what the windows themselves offer:
//
//     QAction *open = file.command("Open from Problems DB...", [this] { open_from_db(); });
//     toolkit::mark_host_hook(open, "Open from Problems DB...", [] { return bool(browser_opener()); });
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace eklo::toolkit {

// entry: a QAction or a button; the mark lives as long as it does.
void mark_host_hook(QObject *entry, const QString &name, std::function<bool()> installed);

// The names of the marked entries and buttons of these windows (their menus and child windows
// included) whose hooks are not installed, in the windows' order, each name once.
QStringList missing_host_hooks(const QList<QWidget *> &windows);

// The names of every marked entry and button of these windows.
QStringList offered_host_hooks(const QList<QWidget *> &windows);

} // namespace eklo::toolkit
