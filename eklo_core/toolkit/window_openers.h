#pragma once
// The list of the top-level windows and dialogs a library can make, each with the opener its
// programs use, so that a smoke test opens every one of them (see "Window smoke tests" in the
// toolkit's README). A library that adds a window adds its opener here in the same change:
//
//     WindowOpeners openers;
//     openers.add("ProblemSettingsDialog", [&] { reader_peer.problem_settings(); });
//     openers.exempt("PhotoWindow", "needs a camera picture the fixtures do not have");
#include <QString>
#include <functional>
#include <vector>

namespace eklo::toolkit {

struct WindowOpener {
    // The window's class name without its namespace ("ProblemSettingsDialog"), or the window title
    // of a window that is a plain TopWindow.
    QString window;
    // Opens the window as the program does (a menu action, a button, the program's open_* call);
    // it may also run the window modally until the smoke test closes it.
    std::function<void()> open;
    // Not empty: the window is not opened, and this says why.
    QString exempt_reason;
    // Not empty: the window opens at a size its description gives, below its minimumSizeHint() (its
    // content is cut at that size); the other checks still run. Says which size and why.
    QString given_size_reason;
};

class WindowOpeners {
public:
    WindowOpeners &add(const QString &window, std::function<void()> open);
    // A window whose described default size is smaller than its content needs.
    WindowOpeners &add_at_given_size(const QString &window, const QString &reason, std::function<void()> open);
    WindowOpeners &exempt(const QString &window, const QString &reason);
    const std::vector<WindowOpener> &all() const { return openers_; }
    bool lists(const QString &window) const;

private:
    std::vector<WindowOpener> openers_;
};

} // namespace eklo::toolkit
