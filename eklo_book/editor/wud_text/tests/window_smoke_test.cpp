// Every window of the text room, opened as the book editor opens it, shown offscreen and closed
// (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/editor/wud_text/specialized_text_cleaner_windows.h"
#include "eklo_book/editor/wud_text/text_cleaner.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

TEST(TextRoomWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    // Comes first so that it outlives the windows; no dialog call is scripted, because opening and
    // closing them should ask nothing.
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QTemporaryDir dir;
    const QString path = dir.filePath("wud_extra_text_book3_p001_002_raw.txt");
    eklo::core::write_file_atomic(path, "@1\nодин\n\n@2\nдва\n");
    TextFileEditorOptions options;
    options.path = path;
    options.title = "Clean Text";
    options.next_clean = [] {};
    // Parent of the windows opened below. The openers capture it and the options by reference, so
    // both are declared before them.
    QWidget root;
    eklo::toolkit::WindowOpeners openers;
    openers.add("TextFileEditor", [&] { (new TextFileEditor(options, &root))->show(); });
    namespace tc = eklo::book::editor::text_cleaners;
    openers.add("OneKyuCleanerDialog", [&] { tc::show_1kyu_cleaner(&root); });
    openers.add("MeijinCleanerDialog", [&] { tc::show_meijin_cleaner(&root); });
    openers.add("MavLifeDeathCleanerDialog", [&] { tc::show_mav_life_death_cleaner(&root); });
    // The base class has no window of its own to open, but it must be named here, or the scan at
    // the end would report it.
    openers.exempt("SpecializedCleanerDialog", "the base of the three cleaner windows, opened as each of them");
    openers.add("TextCleanerWindow", [&] { show_text_cleaner(&root); });
    openers.add("PageSequenceDialog", [&] { (new PageSequenceDialog(&root, {40, 100, 13, 5}))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // Compares the window classes found in the sources one folder up with the list above. A new
    // window class there fails the test until it is added or exempted.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
