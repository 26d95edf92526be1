// Every window of the recognition package, opened as the book editor opens it (over an empty data
// folder), shown offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_recognition/windows/recognition_app.h"
#include "eklo_recognition/windows/recognition_lab.h"
#include "eklo_recognition/windows/tests/lab_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace eklo::recognition;
using eklo::recognition::testing::LabFolder;

TEST(RecognitionWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    LabFolder folder;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    eklo::toolkit::WindowOpeners openers;
    openers.add("RecognitionLab", [&] { (new RecognitionLab(nullptr, std::nullopt, folder.path()))->show(); });
    openers.add("RecognitionApp", [&] {
        (new RecognitionApp(nullptr, {{"content_type", "stones_only"}, {"board_type", "corner"}}))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString windows = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral("../.."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {windows}), QStringList());
}
