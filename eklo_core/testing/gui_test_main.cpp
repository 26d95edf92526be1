#include "eklo_core/event_guard.h"
#include "eklo_core/testing/crash_names_test.h"
#include "eklo_core/testing/event_guard_failure.h"
#include "eklo_core/toolkit/screen_fit.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Window tests see a 1280 x 800 screen, a small laptop's, so that a window that would open past its
// edges is caught (the offscreen platform's own screen is 800 x 800). The screen file is written by
// the build's configure step; false when it is missing.
bool use_small_laptop_screen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return true;
    const QString path = QStringLiteral(EKLO_TEST_SCREEN_CONFIG);
    if (!QFileInfo(path).isReadable()) {
        std::fprintf(stderr, "The window tests' screen file %s cannot be read: configure the build folder again.\n",
                     qPrintable(path));
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!use_small_laptop_screen()) return 1;
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    eklo::testing::install_test_event_guard();
    // As in the programs (toolkit::Application).
    eklo::toolkit::install_screen_fitting();
    ::testing::InitGoogleTest(&argc, argv);
    eklo::testing::name_the_test_on_crash();
    return RUN_ALL_TESTS();
}
