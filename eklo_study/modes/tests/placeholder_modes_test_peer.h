#pragma once
// What tests reach of the placeholder fuseki and problems frames: the handlers their controls call.
#include "eklo_study/modes/placeholder_modes.h"

namespace eklo::study {

class PlaceholderModesTestPeer {
public:
    static void load_category(FusekiMode &mode, const QString &name) { mode._load_category(name); }
    static void load_problem_type(ProblemsMode &mode, const QString &type) { mode._load_problem_type(type); }
    static void update_stats(ProblemsMode &mode) { mode._update_stats(); }
};

} // namespace eklo::study
