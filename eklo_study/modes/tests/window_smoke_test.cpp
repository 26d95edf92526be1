// The joseki mode's own window, opened as "eklo_study --joseki" opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_study/modes/joseki_test_window.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::study;

TEST(StudyModeWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    qputenv("EKLO_STUDY_HOME", dir.filePath(".eklo").toUtf8());
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    eklo::toolkit::WindowOpeners openers;
    openers.add("JosekiTestWindow", [&] {
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        (new JosekiTestWindow(options))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    qunsetenv("EKLO_STUDY_HOME");
    const QString folder = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
