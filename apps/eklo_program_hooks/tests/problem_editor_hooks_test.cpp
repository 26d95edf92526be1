// Every hook the problem editor's windows offer is filled by the installer that both of its host
// programs call: none is left to say "not available here".
#include "apps/eklo_program_hooks/problem_editor_hooks.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(ProblemEditorHooks, TheHostsInstallEveryHookTheEditorsWindowsOffer) {
    EXPECT_EQ(eklo::programs::missing_problem_editor_hooks(),
              (QStringList{"Open from Problems DB...", "Save to Problem DB... sources",
                           "Create and open in the book editor"}))
        << "nothing is installed before the program does it";
    eklo::programs::install_problem_editor_hooks(QCoreApplication::applicationFilePath());
    EXPECT_EQ(eklo::programs::missing_problem_editor_hooks(), QStringList());
}
