// The frame-options commands of the workflow window on a small test window: selection of frames,
// assigning styles and import types through the options bar, and the sidecar of a mapping file.
#include "dgr_workflow_test_host.h"
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The link id is given by the caller so that a test can recognise a frame by it alone.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    return t;
}

class FrameOptionsWindow : public ::testing::Test {
protected:
    // Only 1.dgr has a frame, 3:1, while 2.dgr has none. A plan is put in the cache at the end so
    // that the tests can see whether a command drops it.
    void SetUp() override {
        host.frames = {frame(3, 1, 31), frame(3, 2, 32), frame(4, 1, 41)};
        host.range_sources = {{"/dgr/1.dgr", 1, 0, {}, {}, {}, {}}, {"/dgr/2.dgr", 1, 1, {}, {}, {}, {}}};
        host.map = {{"1.dgr", QVariantMap{{"page", 3}, {"position", 1}}}};
        host.fill();
        bar = actions.add_frame_controls(&host);
        host.layout()->addWidget(bar);
        host.cached_plan = ImportPlan{};
    }
    // Finds a button by its exact caption, and gives null when there is none.
    QPushButton *button(const QString &text) const {
        for (auto *b : bar->findChildren<QPushButton *>())
            if (b->text() == text) return b;
        return nullptr;
    }
    testing::TestWorkflowHost host;
    // Built from the host, so it has to be declared after it; it is also destroyed before it.
    WorkflowFrameOptions actions{host};
    QWidget *bar = nullptr;
};

TEST_F(FrameOptionsWindow, SelectedRowsGiveTheirFrames) {
    host.table->selection_set({"0", "1", "frame:4:1"});
    const QList<BookTarget> frames = actions.selected_frames();
    ASSERT_EQ(frames.size(), 2); // the unassigned source 2.dgr has no frame
    EXPECT_EQ(frames[0].link_id, 31);
    EXPECT_EQ(frames[1].link_id, 41);
    // A selection that leads to no frame at all is an error, whereas an unassigned row among
    // others is merely skipped.
    host.table->selection_set({"1"});
    EXPECT_THROW(actions.selected_frames(), core::ValueError);
}

// Options are kept per frame under "page:position" and merged: 4:1 gets its style in the first
// step and keeps it when the import type is added in the second.
TEST_F(FrameOptionsWindow, AssignedOptionsAreSavedForTheSelectedFrames) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "DGR workflow");
    boxes.expect(DialogCall::Info, "DGR workflow");
    host.table->selection_set({"0", "frame:4:1"});
    actions.style_choice()->setCurrentText("D1");
    QTest::mouseClick(button("Assign D style"), Qt::LeftButton);
    actions.type_choice()->setCurrentText(STATIC);
    host.table->selection_set({"frame:4:1"});
    QTest::mouseClick(button("Assign import type"), Qt::LeftButton);
    EXPECT_EQ(
        actions.all_frame_options(),
        (FrameOptionsMap{{"3:1", QJsonObject{{"style", "D1"}, {"style_source", "manual"}}},
                         {"4:1", QJsonObject{{"style", "D1"}, {"style_source", "manual"}, {"import_type", STATIC}}}}));
    EXPECT_EQ(actions.option_columns(frame(4, 1, 41)), (std::pair<QString, QString>{"D1", STATIC}));
    // A frame without saved options shows the defaults, D3 and the dynamic type.
    EXPECT_EQ(actions.option_columns(frame(3, 2, 32)), (std::pair<QString, QString>{"D3", DYNAMIC}));
    // The file's type is that of its frame 3:1, which was given a style but no type, so the
    // default applies.
    EXPECT_EQ(actions.source_import_types().value("1.dgr"), DYNAMIC);
    // The old plan no longer fits the changed options and has to be gone.
    EXPECT_FALSE(host.cached_plan);
    EXPECT_EQ(host.remembered, 2);
    EXPECT_EQ(host.ensured, 2);
    EXPECT_EQ(boxes.calls()[0].message,
              QStringLiteral("Frame options saved. Save mapping also writes its frame-options "
                             "sidecar. Import uses the selected type."));
}

// A refused command must leave both the options and the cached plan untouched; guard turns the
// error into the message box expected here.
TEST_F(FrameOptionsWindow, RefusalsLeaveTheOptionsAsTheyWere) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "DGR workflow");
    boxes.expect(DialogCall::Error, "DGR workflow");
    host.table->selection_set({"frame:4:1"});
    host.guard([&] { actions.assign_frame_option("style", "D4"); });
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Invalid frame option."));

    QTemporaryDir dir;
    const QString mapping = dir.filePath("map.json");
    QFile file(mapping);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    // The sidecar is stored for book 8, and loading it is refused before any of its options are
    // taken over.
    save_frame_sidecar(mapping, 8, FrameOptionsMap{{"3:1", QJsonObject{{"style", "D0"}}}});
    host.guard([&] { actions.load_frame_sidecar(mapping); });
    EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Frame options belong to another book."));
    EXPECT_TRUE(actions.all_frame_options().isEmpty());
    EXPECT_TRUE(host.cached_plan);

    // The same sidecar written again for book 7 is accepted, so the book number was the only
    // obstacle.
    save_frame_sidecar(mapping, 7, FrameOptionsMap{{"3:1", QJsonObject{{"style", "D0"}}}});
    actions.load_frame_sidecar(mapping);
    EXPECT_EQ(actions.frame_options(frame(3, 1, 31)).value("style").toString(), QStringLiteral("D0"));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
