// Every window of the solver package, opened as its callers open it, shown offscreen and closed
// (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_solver/ui/solver_app.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace eklo::solver {
namespace {

TEST(SolverWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    toolkit::WindowOpeners openers;
    openers.add("SolverApp", [] {
        auto *window = new SolverApp;
        ASSERT_TRUE(window->load_from_sgf_content("(;SZ[9]AB[cc][dd]AW[ee];B[ff])", "Book #3, page 7"));
        window->show();
    });
    toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
} // namespace eklo::solver
