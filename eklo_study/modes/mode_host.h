#pragma once
// What a mode frame needs of the start window that hosts it: that it is alive, that its size can
// be set, and its way back to the mode selector. The start window implements it; a mode keeps a
// guarded pointer to the host's widget, so a host that is gone is never called.
#include <QWidget>

namespace eklo::study {

class ModeHost {
public:
    virtual ~ModeHost() = default;
    // The host's own window widget.
    virtual QWidget *host_widget() = 0;

private:
    friend class JosekiMode; // its back action returns to the selector after setting the window's size

    // Clears the hosted mode (its frames and menu) and shows the mode selector.
    virtual void _show_mode_selector() = 0;
};

} // namespace eklo::study
