// The mapping room's windows opened offscreen over a drawn book: the mapping window, its visual
// batch, the visual match window and the workflow mapping window. Each deletes itself once closed,
// so the test holds none of them; a window left open by a failed check is closed at the end.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_pages.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

// Makes visual_match_batch callable from the test body, which needs it to open the batch window
// from a real mapping window.
class BatchOwner : public DgrMappingDialog {
public:
    using DgrMappingDialog::DgrMappingDialog;
    using DgrMappingDialog::visual_match_batch;
};

TEST(MappingWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("DGR");
    QDir().mkpath(folder);
    dgr::testing::DrawnBook book;
    // 801 and 802 are the keys under which the drawn diagrams are fetched below, so each of the
    // two files on disk holds a diagram that also stands on the drawn pages.
    book.draw({{{2, 1}, 801}, {{2, 2}, 802}});
    const QString first = dgr::testing::write_dgr(QDir(folder).filePath("bk-1-1.DGR"), book.diagrams.at(801));
    dgr::testing::write_dgr(QDir(folder).filePath("bk-1-2.DGR"), book.diagrams.at(802));

    MappingViewer viewer;
    viewer.book_id = 9;
    viewer.page_count = 4;
    viewer.current_page_index = 2;
    // The callbacks capture the book by reference, and the windows are built from this viewer. The
    // book must therefore outlive the windows, which is why leftovers are destroyed before the
    // test body ends.
    viewer.load_targets = [&] { return LoadedTargets{{{1, 2}}, book.targets}; };
    viewer.render_page = [](int) {
        QImage image(600, 800, QImage::Format_RGB888);
        image.fill(Qt::white);
        return image;
    };
    viewer.render_page_bgr = [&](int page) { return book.page(page); };
    viewer.placements = [&](int page) { return book.placements_of(page); };
    viewer.goto_page = [](int) {};
    MappingWindowArgs args;
    args.folder = folder;
    args.template_text = DEFAULT_TEMPLATE;

    VisualMatchViewer match_viewer;
    match_viewer.book_id = 9;
    match_viewer.page_count = 4;
    match_viewer.current_page = 2;
    match_viewer.render_page_bgr = viewer.render_page_bgr;
    match_viewer.placements = viewer.placements;
    match_viewer.goto_page = [](int) {};

    toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    // A QPointer turns null when its widget is destroyed, so windows that deleted themselves on
    // closing can be told from those a failed check left open.
    QList<QPointer<QWidget>> opened;
    // The batch window belongs to a mapping window, which stays open until the end.
    QPointer<BatchOwner> owner;
    toolkit::WindowOpeners openers;
    openers.add("DgrMappingDialog", [&] {
        auto *window = new DgrMappingDialog(viewer, args);
        opened << window;
        window->show();
        // the files' suggested places make a new mapping: closing asks whether to keep it
        boxes.expect(toolkit::testing::DialogCall::YesNoCancel, "Mapping").answer_with(false);
    });
    openers.add("VisualBatchDialog", [&] {
        owner = new BatchOwner(viewer, args);
        opened << owner.data();
        owner->show();
        // The batch window is reached only through its owner. The owner goes into the list of
        // opened windows, the batch window itself does not.
        owner->visual_match_batch();
    });
    openers.add("DgrVisualMatchDialog", [&] {
        VisualMatchArgs match;
        // One candidate is enough here: the window only has to open with something to show, and no
        // match result is checked.
        match.candidate_paths = {first};
        auto *window = new DgrVisualMatchDialog(match_viewer, match);
        opened << window;
        window->show();
    });
    openers.add("WorkflowMappingDialog", [&] {
        WorkflowMappingArgs workflow;
        for (const QString &name : {QStringLiteral("bk-1-1.DGR"), QStringLiteral("bk-1-2.DGR")}) {
            dgr_workflows::WorkflowSource source;
            source.path = QDir(folder).filePath(name);
            workflow.sources << source;
        }
        workflow.targets = book.targets;
        workflow.all_targets = book.targets;
        workflow.mode = QStringLiteral("tasks");
        workflow.workflow_folder = folder;
        opened << open_workflow_mapping_window(viewer, workflow, nullptr);
    });
    // An exempt class needs no opener, yet counts as accounted for in the search of the source
    // folder at the end. The text names where the class is opened instead.
    openers.exempt("AutoSequenceDialog", "opened by its own smoke test over a running sequence");
    openers.exempt("FastCellMap", "opened by its own smoke test over a frame's cell features");
    // The openers run inside this call, not where they are added, so the locals they capture by
    // reference must still exist here.
    toolkit::testing::smoke_test_windows(openers);
    for (const QPointer<QWidget> &window : opened)
        if (window) window->deleteLater();
    // deleteLater only posts an event, and no event loop runs after this point in the test.
    // Sending the deferred deletes by hand destroys the leftovers while the book, viewer and
    // dialog script they may use are still alive.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The parent of this tests folder is the folder of the windows themselves. A window class
    // added there with neither an opener nor an exemption appears in the list and fails the test.
    const QString room = toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {room}), QStringList());
}

} // namespace
} // namespace eklo::book::editor
