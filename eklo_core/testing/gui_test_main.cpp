#include "eklo_core/event_guard.h"
#include "eklo_core/testing/event_guard_failure.h"
#include "eklo_core/toolkit/screen_fit.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

namespace {

// Window tests see a 1280 x 800 screen, a small laptop's, so that a window that would open past its
// edges is caught (the offscreen platform's own screen is 800 x 800).
void use_small_laptop_screen() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return;
    const QString path = QDir::temp().filePath(QStringLiteral("eklo-test-screen-1280x800.json"));
    // Renamed into place whole: test programs running side by side read it at start.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(R"({"screens":[{"name":"laptop","x":0,"y":0,"width":1280,"height":800,)"
                   R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        file.commit();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}

} // namespace

int main(int argc, char **argv) {
    use_small_laptop_screen();
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    eklo::testing::install_test_event_guard();
    // As in the programs (toolkit::Application).
    eklo::toolkit::install_screen_fitting();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
