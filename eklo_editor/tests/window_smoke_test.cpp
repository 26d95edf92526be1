// The board settings window, opened modally over a settings map as the problem editor opens it,
// shown offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_editor/settings_window.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

namespace eklo::editor {
namespace {

TEST(EditorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QWidget owner;
    QVariantMap settings;
    toolkit::WindowOpeners openers;
    openers.add("SettingsWindow", [&] {
        SettingsWindow window(&owner, settings);
        window.exec();
    });
    toolkit::testing::smoke_test_windows(openers);
    EXPECT_TRUE(settings.isEmpty()) << "closing is Cancel: the map stays as it was";
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
} // namespace eklo::editor
