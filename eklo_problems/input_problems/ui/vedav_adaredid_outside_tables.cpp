// File ▸ "Save to 101weiqi DB" and "Save to goproblems DB": the edited SGF into the outside site's
// mirror table (the rules are input_window/outside_problem_tables.h).
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/outside_problem_tables.h"

namespace eklo::problems::input {

bool VedavAdaredidWindow::_save_to_weiqi101() {
    const bool saved = save_to_outside_table(*editor_, *this, weiqi101_table());
    update_status_widgets();
    return saved;
}

bool VedavAdaredidWindow::_save_to_goproblems() {
    const bool saved = save_to_outside_table(*editor_, *this, goproblems_table());
    update_status_widgets();
    return saved;
}

} // namespace eklo::problems::input
