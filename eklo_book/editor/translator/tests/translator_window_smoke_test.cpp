// Every window of the translator room, opened as the book editor opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/editor/translator/book31_translator_dialog.h"
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translation_corrections_dialog.h"
#include "eklo_book/editor/translator/translator_log_window.h"
#include "eklo_book/editor/translator/translator_settings_dialog.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>

using namespace eklo::book;
using namespace eklo::book::translator;
using eklo::book::testing::TranslatorWindow;

// One opener is registered per window class, and `smoke_test_windows` gets the full list. The last
// check then compares that list with the window classes in the source folder.
TEST_F(TranslatorWindow, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    // The openers capture this pointer by reference, so it is declared before them. Each
    // assignment builds the new translator first and then deletes the previous one.
    std::unique_ptr<TranslatorDialog> translator;
    eklo::toolkit::WindowOpeners openers;
    openers.add("TranslatorDialog", [&] {
        translator = std::make_unique<TranslatorDialog>(viewer);
        translator->show();
    });
    // The settings window is built over a fresh translator on which this opener does not call
    // `show()`.
    openers.add("TranslatorSettingsDialog", [&] {
        translator = std::make_unique<TranslatorDialog>(viewer);
        (new TranslatorSettingsDialog(*translator))->show();
    });
    openers.add("CorrectionsDialog", [&] {
        translator = std::make_unique<TranslatorDialog>(viewer);
        translator->open_corrections_window();
    });
    // The log window reads the translator's own journal, so the translator has to stay alive
    // behind it.
    openers.add("ActivityLogWindow", [&] {
        translator = std::make_unique<TranslatorDialog>(viewer);
        show_log(translator.get(), *translator->journal);
    });
    std::unique_ptr<Book31TranslatorDialog> scanned;
    QTemporaryDir work;
    openers.add("Book31TranslatorDialog", [&] {
        scanned = std::make_unique<Book31TranslatorDialog>(
            viewer, Book31Setup{work.filePath("source"), work.filePath("pilot"), work.filePath("work"), {}, {}});
        scanned->show();
    });
    // The proofreading windows are opened over their own host by the proofreading window tests.
    for (const char *name : {"ProofreadDialog", "RulesDialog", "RuleEditor", "BatchDialog", "TeachDialog"})
        openers.exempt(name, "opened by eklo_book_proofread_ui_tests");
    eklo::toolkit::testing::smoke_test_windows(openers);
    translator.reset();
    // Locals are destroyed in reverse order, so without this reset `work` would remove its folder
    // while the dialog still existed.
    scanned.reset();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // A window class in the folder that is neither added nor exempted above makes this list
    // non-empty and fails the test.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
