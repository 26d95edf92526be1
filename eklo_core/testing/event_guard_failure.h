#pragma once
// The test mains' escaped-exception handler: an exception that escapes an event handler fails the
// running test, naming the handler's receiver and event.
#include "eklo_core/event_guard.h"

namespace eklo::testing {

void fail_test_on_escaped_exception(const core::EscapedException &escaped);
void install_test_event_guard();

} // namespace eklo::testing
