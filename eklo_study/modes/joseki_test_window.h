#pragma once
// The joseki mode started alone: a window "Eklo Study - Joseki Mode Test" of 900x700 with one
// frame that fills it and a mode built in it with an empty display map and no start window (its
// back entry then closes the program).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/modes/joseki_mode.h"

namespace eklo::study {

class JosekiTestWindow : public toolkit::TopWindow {
public:
    explicit JosekiTestWindow(JosekiModeOptions options = {});
    JosekiMode *mode = nullptr;
};

} // namespace eklo::study
