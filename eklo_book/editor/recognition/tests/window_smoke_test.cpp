// Every window of the recognition room, opened as the book editor opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/editor/recognition/batch_quick_settings.h"
#include "eklo_book/editor/recognition/recognition_links_dialog.h"
#include "eklo_book/editor/recognition/recognition_send_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;

// The openers below capture these locals by reference and run only when called, so
// smoke_test_windows has to be called in this scope, while settings, quick_settings, send, viewer
// and placement are still alive. Each window gets root as its parent.
TEST(RecognitionWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QTemporaryDir dir;
    QWidget root;
    BookEditorSettings settings(dir.filePath("book_editor_config.json"));

    QVariantMap quick_settings{{"board_type", "side"}, {"board_width", 11}};
    RecognitionSendContext send;
    send.profiles = {"Corner"};
    // The callback ignores the name it is given and answers 13 x 13 for any profile, so a name
    // added to the list above needs no entry here.
    send.profile_settings = [](const QString &) { return QVariantMap{{"board_width", 13}, {"board_height", 13}}; };
    send.page_count = 12;
    send.current_page = 4;
    send.book_id = 7;
    // Both paths lie in the temporary directory, so the dialog is not pointed at the user's own
    // files.
    send.env_file = dir.filePath(".env");
    send.key_store = dir.filePath("keys.dpapi");
    Placement placement;
    placement.link_id = 10;
    placement.page = 1;
    placement.position = 1;
    recognition_links::Viewer viewer;
    viewer.book_id = 5;
    viewer.settings_manager = &settings;
    // One placement, link 10 on page 1, gives the dialog something to list.
    viewer.load_placements = [&] { return QList<Placement>{placement}; };
    viewer.goto_page = [](int) {};

    eklo::toolkit::WindowOpeners openers;
    openers.add("BatchQuickSettingsWindow",
                [&] { (new BatchQuickSettingsWindow(quick_settings, "book_3_p004_01", dir.path(), &root))->show(); });
    openers.add("RecognitionSendDialog", [&] { (new RecognitionSendDialog(settings, send, &root))->show(); });
    openers.add("RecognitionLinksDialog", [&] { (new RecognitionLinksDialog(viewer, &root))->show(); });
    openers.exempt("BoardGeometryDialog", "opened by its own smoke test over the Lab's bench (board geometry tests)");
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // The scan starts one folder above this test and its result must be empty: a window class it
    // reports as unlisted fails the test until it is added or exempted above.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
