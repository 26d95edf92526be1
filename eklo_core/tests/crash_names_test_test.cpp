#include <csignal>
#include <gtest/gtest.h>

namespace {

// The test mains name the test a program dies in: with --gtest_brief=1 nothing else in the log would.
// (A death test forks here: its child keeps the name the parent recorded.)
TEST(CrashNamesTest, AProgramDyingOfASignalNamesTheRunningTest) {
    EXPECT_DEATH(std::raise(SIGSEGV), "SIGSEGV in test CrashNamesTest.AProgramDyingOfASignalNamesTheRunningTest");
    EXPECT_DEATH(std::abort(), "SIGABRT in test CrashNamesTest.AProgramDyingOfASignalNamesTheRunningTest");
}

} // namespace
