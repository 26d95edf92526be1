#include "eklo_core/testing/crash_names_test.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace eklo::testing {

namespace {

constexpr std::array crash_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Written only between tests, read by the handler: no allocation happens while a signal is handled.
char running_test[512] = "(before the first test)";
std::array<struct sigaction, crash_signals.size()> earlier_actions{};

void write_out(const char *text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

const char *signal_name(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void on_crash(int signal, siginfo_t *info, void *context) {
    write_out("\n*** ");
    write_out(signal_name(signal));
    write_out(" in test ");
    write_out(running_test);
    write_out("\n");
    for (size_t i = 0; i < crash_signals.size(); ++i) {
        if (crash_signals[i] != signal) continue;
        const struct sigaction &earlier = earlier_actions[i];
        // Put back first: a handler that returns sends the repeated fault straight to it.
        sigaction(signal, &earlier, nullptr);
        if ((earlier.sa_flags & SA_SIGINFO) != 0 && earlier.sa_sigaction != nullptr) {
            earlier.sa_sigaction(signal, info, context);
            return;
        }
        if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN) {
            earlier.sa_handler(signal);
            return;
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

class RunningTestName : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override {
        std::snprintf(running_test, sizeof running_test, "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const ::testing::TestInfo &test) override {
        std::snprintf(running_test, sizeof running_test, "(after %s.%s)", test.test_suite_name(), test.name());
    }
};

} // namespace

void name_the_test_on_crash() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestName);
    // A stack of its own, so that a test dying of a too deep recursion is named too; a sanitizer's
    // stack, when there is one, is kept.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        static char handler_stack[64 * 1024];
        stack_t own{};
        own.ss_sp = handler_stack;
        own.ss_size = sizeof handler_stack;
        sigaltstack(&own, nullptr);
    }
    for (size_t i = 0; i < crash_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(crash_signals[i], &action, &earlier_actions[i]);
    }
}

} // namespace eklo::testing
