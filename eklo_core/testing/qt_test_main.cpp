/*
 * Creates the application object, installs the event guard, lets GoogleTest take its flags from
 * argv, then sets up crash naming before the tests run.
 */
#include "eklo_core/event_guard.h"
#include "eklo_core/testing/crash_names_test.h"
#include "eklo_core/testing/event_guard_failure.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    eklo::core::CoreApplication app(argc, argv);
    eklo::testing::install_test_event_guard();
    ::testing::InitGoogleTest(&argc, argv);
    eklo::testing::name_the_test_on_crash();
    return RUN_ALL_TESTS();
}
