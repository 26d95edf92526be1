// Every window of the unified problems editor, opened as the editor opens it over a problems
// database of two problems, shown offscreen at its size and closed (see "Window smoke tests" in
// the toolkit's README).
#include "eklo_problems/unified_editor/classification_actions.h"
#include "eklo_problems/unified_editor/classifiers_editor.h"
#include "eklo_problems/unified_editor/collections_editor.h"
#include "eklo_problems/unified_editor/import_dialogs.h"
#include "eklo_problems/unified_editor/record_actions.h"
#include "eklo_problems/unified_editor/record_dialogs.h"
#include "eklo_problems/unified_editor/reference_data_actions.h"
#include "eklo_problems/unified_editor/selection_preview.h"
#include "eklo_problems/unified_editor/sources_editor.h"
#include "eklo_problems/unified_editor/split_imports.h"
#include "eklo_problems/unified_editor/split_preview_dialog.h"
#include "eklo_problems/unified_editor/store_import_dialogs.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"
#include "eklo_problems/unified_editor/tests/settings_owner_window.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace eklo::problems;

namespace {

// Adds nothing to the rows fixture except a suite name of its own.
class UnifiedEditorWindows : public eklo::problems::testing::ProblemRowsTest {};

// Registers an opener for each window under its class name, lets the smoke test run them, and then
// compares the names with the window classes found in the sources. A new window class in that
// folder therefore needs an opener here, or the last check fails.
TEST_F(UnifiedEditorWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    // Locals are destroyed in reverse order, so the owner window goes while the clock and the
    // scripted boxes still exist.
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::problems::testing::SettingsOwnerWindow owner;
    // Without this setting, selecting a row would not be enough to bring up the preview window
    // that one opener below waits for.
    owner.map.insert("problems_show_position_preview", "yes");
    // The two problems get ids 1 and 2, which the openers use as fixed numbers.
    add_problem();
    add_problem();
    QTemporaryDir dir;
    const QString sgf = dir.filePath("two.sgf");
    {
        // The inner block closes the file at its end, so the text is on disk before an opener
        // reads it.
        QFile f(sgf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The second node has a move and also new setup stones, so one line of play holds two
        // positions. That is enough for collect_split_rows to return rows.
        f.write("(;SZ[19]AB[cc]AW[dc];B[dd]AB[cp]AW[dp];W[eq])");
    }
    // The editor the other windows belong to; it is opened again whenever one has closed it.
    QPointer<UnifiedProblemsEditor> editor;
    // QPointer turns null when the editor is destroyed, and the next call then opens a new one.
    // Openers call this each time instead of keeping a reference, which would dangle once a window
    // test has closed the editor.
    const auto host = [&]() -> UnifiedProblemsEditor & {
        if (!editor) editor = UnifiedProblemsEditor::open(&owner, params(), {}, schemas);
        return *editor;
    };
    eklo::toolkit::WindowOpeners openers;
    openers.add("UnifiedProblemsEditor", [&] { host(); });
    openers.add("ProblemsSettingsDialog", [&] { host().open_settings(); });
    openers.add("ProblemViewDialog", [&] {
        host().table()->selection_set({1});
        host().view_selected();
    });
    // 390 x 420 for one image, whose side (360) the window's width gives: the group box frame takes
    // 10 pixels more than that leaves.
    openers.add_at_given_size("ProblemPreviewWindow", "390 x 420 with a 360-pixel image", [&] {
        host().table()->selection_set({2});
        // The preview appears after a delay, not inside the selection call. Advancing the virtual
        // clock by 200 milliseconds makes it appear before the opener returns.
        clock.advance(200);
    });
    // Built directly with just enough data to be shown. Openers that call a function such as
    // edit_sources take the editor's own path instead.
    openers.add("RegionDialog", [&] { (new RegionDialog(&host(), "Imported Problem", {}, {}))->show(); });
    openers.add("BatchImportDialog", [&] { (new BatchImportDialog(&host(), "SGF", {}, {}))->show(); });
    openers.add("BooksImportDialog", [&] {
        (new BooksImportDialog(&host(), {{{"book_id", 1}, {"title", "Tesuji"}, {"author", "Cho"}, {"sgf_count", 3}}},
                               {}, {}))
            ->show();
    });
    openers.add("ExternalImportDialog", [&] { (new ExternalImportDialog(&host(), "GoProblems", {}, {}))->show(); });
    openers.add("AutoTypeDetectionDialog", [&] { auto_detect_problem_types(host()); });
    openers.add("ClassifiersEditor", [&] { edit_classifiers(host()); });
    openers.add("ClassifierItemDialog", [&] {
        (new ClassifierItemDialog(&host(), "type", std::nullopt, {"tesuji", "life_and_death"}))->show();
    });
    openers.add("CollectionsEditor", [&] { edit_collections(host()); });
    openers.add("SourcesEditor", [&] { edit_sources(host()); });
    openers.add("SourceItemDialog", [&] {
        (new SourceItemDialog(&host(), QVariantMap{{"code", "gp"}, {"name", "GoProblems"}, {"source_kind", "website"}}))
            ->show();
    });
    openers.add("TrashDialog", [&] { open_trash(host()); });
    openers.add("ProblemRecordDialog", [&] {
        const auto record = host().repository().get_problem(1);
        // Inside a lambda the ASSERT macros return from the lambda only, so a missing record is
        // reported without ending the whole test.
        ASSERT_TRUE(record);
        (new ProblemRecordDialog(&host(), *record, {}))->show();
    });
    openers.add("BulkEditDialog", [&] { (new BulkEditDialog(&host(), 2, {}))->show(); });
    openers.add("HorizontalSplitPreviewDialog", [&] {
        // This preview needs real rows, which are read from the file written at the start; dir has
        // to live until then, since it removes the folder when destroyed.
        const SplitRows found = collect_split_rows({sgf});
        ASSERT_FALSE(found.rows.isEmpty());
        (new HorizontalSplitPreviewDialog(&host(), found.rows, {}, {}))->show();
    });
    // The openers hold references to the locals above, so they may run only while this function is
    // active.
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The pointer is null if a window test has already closed the editor, and deleting null does
    // nothing.
    delete editor.data();
    // The path is relative to this source file, so ".." leads from the tests to the folder with
    // the window classes.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
