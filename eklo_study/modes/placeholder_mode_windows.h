#pragma once
// The placeholder fuseki and problems frames started alone ("eklo_study --fuseki-frame",
// "--problems-frame"): a main window holding a frame that fills it, the mode built in that frame
// with an empty settings map.
#include "eklo_core/toolkit/top_window.h"

namespace eklo::study {

class FusekiMode;
class ProblemsMode;

class FusekiModeTestWindow : public toolkit::TopWindow {
public:
    explicit FusekiModeTestWindow(QWidget *owner = nullptr);
    FusekiMode *mode = nullptr;
};

class ProblemsModeTestWindow : public toolkit::TopWindow {
public:
    explicit ProblemsModeTestWindow(QWidget *owner = nullptr);
    ProblemsMode *mode = nullptr;
};

} // namespace eklo::study
