#pragma once
// The window of a tool whose own window is not built yet: its title and one line saying so, so the
// editor's commands that open it stay wired and the user learns why nothing more happens.
#include "eklo_core/toolkit/top_window.h"

namespace eklo::book {

class StandInToolWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    StandInToolWindow(QWidget *master, const QString &title);
    static QString notice();
};

} // namespace eklo::book
