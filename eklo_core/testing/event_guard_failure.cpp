/*
 * Turns an escaped exception into a GoogleTest failure; ADD_FAILURE is non-fatal, so the test is
 * marked failed but keeps running. Installing must precede the events to be covered.
 */
#include "eklo_core/testing/event_guard_failure.h"

#include <gtest/gtest.h>

namespace eklo::testing {

void fail_test_on_escaped_exception(const core::EscapedException &escaped) {
    ADD_FAILURE() << "An exception escaped an event handler: receiver " << escaped.receiver.toStdString() << ", event "
                  << escaped.event.toStdString() << ": " << escaped.message.toStdString();
}

void install_test_event_guard() { core::set_escaped_exception_handler(fail_test_on_escaped_exception); }

} // namespace eklo::testing
