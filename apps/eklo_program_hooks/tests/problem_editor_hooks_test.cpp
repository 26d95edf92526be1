// Every hook the problem editor's windows offer is filled by the installer that both of its host
// programs call: none is left to say "not available here". What is checked comes from the windows
// themselves: the entries and buttons they mark as calling into their host.
#include "apps/eklo_program_hooks/problem_editor_hooks.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/host_hooks.h"
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace eklo::problems;

TEST(ProblemEditorHooks, TheHostsInstallEveryHookTheEditorsWindowsOffer) {
    QTemporaryDir dir;
    // The editor's own window and the dialogs its entries open.
    auto editor = std::make_unique<input::VedavAdaredidWindow>(
        nullptr, QVariantMap{}, input::SettingsLocation{dir.filePath("data"), dir.filePath("work")});
    auto corner_save = std::make_unique<input::CornerSaveDialog>(nullptr, input::CornerSaveDialogContext{});
    auto problem_book = std::make_unique<problem_book::ProblemBookDialog>(nullptr, nullptr, QVariantList{1});
    const QList<QWidget *> windows{editor.get(), corner_save.get(), problem_book.get()};

    const QStringList offered = eklo::toolkit::offered_host_hooks(windows);
    EXPECT_EQ(offered, (QStringList{"Open from Problems DB...", "Save to Problem DB... sources",
                                    "Create and open in the book editor"}));
    EXPECT_EQ(eklo::toolkit::missing_host_hooks(windows), offered) << "nothing is installed before the program does it";
    eklo::programs::install_problem_editor_hooks(QCoreApplication::applicationFilePath());
    EXPECT_EQ(eklo::toolkit::missing_host_hooks(windows), QStringList());
}
