// Every window of the book generator, opened as the book viewer opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;

TEST(GeneratorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 7, &settings, "/books/Тесуджи.pdf", 11, "uk", {}};
    eklo::toolkit::WindowOpeners openers;
    openers.add("WUDBookGeneratorWindow", [&] { get_wud_book_generator(viewer); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
