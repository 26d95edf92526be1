// The joseki mode's own window, opened as "eklo_study --joseki" opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_study/modes/fuseki_run_window.h"
#include "eklo_study/modes/fuseki_update_dialog.h"
#include "eklo_study/modes/fuseki_viewer_window.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/placeholder_mode_windows.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::study;

TEST(StudyModeWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    // Set before a window is opened, so that what is stored under this home goes to the temporary
    // folder. It is removed again after the run, so later tests in the same process do not see it.
    qputenv("EKLO_STUDY_HOME", dir.filePath(".eklo").toUtf8());
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    // A QPointer, because the host may already be deleted when the run ends. It then reads null
    // and is not deleted twice.
    QPointer<JosekiTestWindow> host; // the lesson form's
    eklo::toolkit::WindowOpeners openers;
    // The openers only store functions here. They capture dir and host by reference, so both must
    // live until the run below is over.
    openers.add("JosekiTestWindow", [&] {
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        (new JosekiTestWindow(options))->show();
    });
    // The form is shown by the joseki mode, so a host window with a mode has to exist first. It is
    // kept in host because the form depends on it.
    openers.add("LessonForm", [&] {
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        host = new JosekiTestWindow(options);
        host->show();
        JosekiModeTestPeer(*host->mode)
            .show_lesson_form(host, std::nullopt, QStringLiteral("teacher"), {QStringLiteral("Beginner")},
                              {QStringLiteral("Corner")}, {});
    });
    openers.add("FusekiViewerWindow", [] {
        // No server listens there: the viewer reports the failed connection and stays usable.
        const QVariantMap params{
            {"host", "127.0.0.1"}, {"port", "1"}, {"database", "eklo_games"}, {"user", "postgres"}, {"password", ""}};
        (new FusekiViewerWindow(params))->show();
    });
    openers.add("FusekiModeTestWindow", [] { (new FusekiModeTestWindow())->show(); });
    openers.add("ProblemsModeTestWindow", [] { (new ProblemsModeTestWindow())->show(); });
    openers.add("FusekiUpdateTreeDialog", [] { (new FusekiUpdateTreeDialog(nullptr))->show(); });
    openers.add("FusekiImportNDialog", [] { (new FusekiImportNDialog(nullptr))->show(); });
    openers.add("FusekiRunWindow", [] {
        auto *run = new FusekiRunWindow(nullptr, {"Updating Fuseki Tree", QSize(600, 400), "🔄 Updating Fuseki Tree...",
                                                  "Initializing...", 500, 12, true, "⏸ Interrupt"});
        // Gives the log a line, so the window is shown with content.
        run->append_log("Found 0 games to process");
        run->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // Comes before dir is destroyed, because the host works on the two databases in that folder.
    if (host) delete host.data();
    qunsetenv("EKLO_STUDY_HOME");
    // The folder above tests, which holds the modes themselves. A window class found there without
    // an opener in the list makes the comparison with the empty list fail, so a new window needs
    // an entry above.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
