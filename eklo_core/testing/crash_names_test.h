#pragma once
// The test mains run every program with --gtest_brief=1, which prints only failed tests, so a test
// that crashes would leave no name in the log. This writes the running test's name to stderr when the
// program dies of a signal, then lets the crash go on as before (to the sanitizers' handlers too).

namespace eklo::testing {

void name_the_test_on_crash();

} // namespace eklo::testing
